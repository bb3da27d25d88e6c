// Operand-less, 8-bit arithmetic, rotate, shift and bit instructions.
#include "asm_in.h"

#include <stdexcept>

using namespace lumox_impl;

namespace {

// One row of the table below. Where code86 is two bytes they are packed, so CPL's 0xF6D0 goes out
// as F6 D0, while 0x27 for DAA goes out as a single byte.
class SimpleInst {
public:
    SimpleInst() : code(0), edprefix(false), valid8080(false), code86(0) {}
    SimpleInst(byte code_, bool edprefix_, bool valid8080_, unsigned short code86_)
        : code(code_), edprefix(edprefix_), valid8080(valid8080_), code86(code86_) {}
    byte code; // after 0xED when edprefix
    bool edprefix;
    bool valid8080;
    unsigned short code86; // high byte first, only when not 0; 0: no 8086 form
};

// Indexed by the instruction's token kind; empty for every other kind.
struct SimpleTable {
    SimpleInst const* find(TypeToken tt) const {
        // A kind outside the array, negative or past TypeLastName, is refused before filled is
        // read. The pointer leads into the table, which keeps ownership.
        return tt >= 0 && tt <= TypeLastName && filled[tt] ? &rows[tt] : nullptr;
    }
    void insert(TypeToken tt, SimpleInst const& si) {
        rows[tt] = si;
        filled[tt] = true;
    }
    SimpleInst rows[TypeLastName + 1] = {};
    // An explicit mark is needed, as code 0 cannot stand for an empty row: it is NOP.
    bool filled[TypeLastName + 1] = {};
};

// Objects of one source file are constructed in order of definition, so this table must stand
// above InitSimple::instance; the other way round its construction would wipe the rows just
// inserted.
SimpleTable simpleinst;

class InitSimple {
public:
    InitSimple();
    static InitSimple instance;
};

InitSimple::InitSimple() {
    struct Row {
        TypeToken tt;
        byte code;
        bool edprefix;
        bool valid8080;
        unsigned short code86;
    };
    // clang-format off
    static Row const rows[] = {
        {TypeCCF,  0x3F, false, true,  0xF5},   // CMC
        {TypeCPD,  0xA9, true,  false, 0},
        {TypeCPDR, 0xB9, true,  false, 0},
        {TypeCPI,  0xA1, true,  false, 0},
        {TypeCPIR, 0xB1, true,  false, 0},
        {TypeCPL,  0x2F, false, true,  0xF6D0}, // NOT AL
        {TypeDAA,  0x27, false, true,  0x27},   // DAA
        {TypeDI,   0xF3, false, true,  0xFA},   // CLI
        {TypeEI,   0xFB, false, true,  0xFB},   // STI
        {TypeEXX,  0xD9, false, false, 0},
        {TypeHALT, 0x76, false, true,  0xF4},   // HLT
        {TypeIND,  0xAA, true,  false, 0},
        {TypeINDR, 0xBA, true,  false, 0},
        {TypeINI,  0xA2, true,  false, 0},
        {TypeINIR, 0xB2, true,  false, 0},
        {TypeLDD,  0xA8, true,  false, 0},
        {TypeLDDR, 0xB8, true,  false, 0},
        {TypeLDI,  0xA0, true,  false, 0},
        {TypeLDIR, 0xB0, true,  false, 0},
        {TypeNEG,  0x44, true,  false, 0},
        {TypeNOP,  0x00, false, true,  0x90},   // NOP
        {TypeOTDR, 0xBB, true,  false, 0},
        {TypeOTIR, 0xB3, true,  false, 0},
        {TypeOUTD, 0xAB, true,  false, 0},
        {TypeOUTI, 0xA3, true,  false, 0},
        {TypeRETI, 0x4D, true,  false, 0},
        {TypeRETN, 0x45, true,  false, 0},
        {TypeRLA,  0x17, false, true,  0xD0D0}, // RCL AL,1
        {TypeRLCA, 0x07, false, true,  0xD0C0}, // ROL AL,1
        {TypeRLD,  0x6F, true,  false, 0},
        {TypeRRA,  0x1F, false, true,  0xD0D8}, // RCR AL,1
        {TypeRRCA, 0x0F, false, true,  0xD0C8}, // ROR AL,1
        {TypeRRD,  0x67, true,  false, 0},
        {TypeSCF,  0x37, false, true,  0xF9},   // STC
    };
    // clang-format on
    for (Row const& r : rows)
        simpleinst.insert(r.tt, SimpleInst(r.code, r.edprefix, r.valid8080, r.code86));
}

// Constructed after simpleinst, which it fills.
InitSimple InitSimple::instance;

// Both 8086 tables below have eight entries and are indexed by ti directly, so this must run
// before the lookup.
void checkinst(TypeByteInst ti) {
    if (ti < instADD || ti > instCP) throw InvalidInstructionType;
}

} // namespace

namespace lumox_impl {

// The Z80 puts the operation in bits 5-3: SUB is 2 and gives 0x90, to which the caller adds the
// operand's register code. The 8086 orders its operations differently, so it needs a table, where
// entry 2 is 0x28.
byte getbaseByteInst(TypeByteInst ti, GenCodeMode mode) {
    // r/m8,r8 forms: ADD, ADC, SUB, SBB, AND, XOR, OR, CMP
    static byte const byte86[8] = {0x00, 0x10, 0x28, 0x18, 0x20, 0x30, 0x08, 0x38};
    checkinst(ti);
    switch (mode) {
    case genZ80: return static_cast<byte>(0x80 | (ti << 3));
    case gen86: return byte86[ti];
    default: throw UnexistentMode;
    }
}

byte getByteInstInmediate(TypeByteInst ti, GenCodeMode mode) {
    // AL,imm8 forms
    static byte const byte86[8] = {0x04, 0x14, 0x2C, 0x1C, 0x24, 0x34, 0x0C, 0x3C};
    checkinst(ti);
    switch (mode) {
    case genZ80: return static_cast<byte>(0xC6 | (ti << 3));
    case gen86: return byte86[ti];
    default: throw UnexistentMode;
    }
}

} // namespace lumox_impl

// False leaves the tokenizer untouched, so the caller can still try the token as something else.
bool Asm::In::parsesimple(Tokenizer& tz, Token const& tok) {
    SimpleInst const* const found = simpleinst.find(tok.type());
    if (!found) return false;
    SimpleInst const& si = *found;
    checkendline(tz);
    if (mode86) {
        if (si.code86 == 0) no86();
        if (hibyte(si.code86) != 0) gencode(hibyte(si.code86));
        gencode(lobyte(si.code86));
    } else if (si.edprefix) {
        gencodeED(si.code);
    } else {
        gencode(si.code);
    }
    showcode([&] { return tok.str(); });
    if (!si.valid8080) no8080();
    return true;
}

void Asm::In::dobyteparam(Tokenizer& tz, TypeByteInst ti) {
    TypeToken const tt = tz.gettype();
    regbCode rb = regbNone;
    byte prefix = NoPrefix;
    bool hasdesp = false;
    byte desp = 0;
    if (parsebyteparam(tz, tt, rb, prefix, hasdesp, desp, NoPrefix)) {
        checkendline(tz);
        if (prefix != NoPrefix) {
            no86();
            gencode(prefix);
        }
        if (mode86) {
            byte const op = getbaseByteInst(ti, gen86);
            // Adding 2 swaps direction, from r/m8,r8 to r8,r/m8, so that AL and not memory
            // receives the result: XOR (HL) is 32 07.
            if (rb == reg_HL_)
                gencode(static_cast<byte>(op + 2), 0x07); // op AL,[BX]
            else
                gencode(op, static_cast<byte>(0xC0 | (getregb86(rb) << 3))); // op AL,r8
        } else {
            // CP (HL) is 0xB8 | 6 = 0xBE. An indexed operand uses the same opcode between prefix
            // and displacement: CP (IX+3) is DD BE 03.
            gencode(static_cast<byte>(getbaseByteInst(ti, genZ80) | rb));
        }
        if (hasdesp) gencode(desp);
        showcode([&] { return byteinstName(ti) + " " + getregbname(rb, prefix, hasdesp, desp); });
    } else {
        byte const value = dobyteinmediate(tz, getByteInstInmediate(ti, codemode), NoPrefix);
        showcode([&] { return byteinstName(ti) + " " + hex2str(value); });
    }
    if (prefix != NoPrefix) no8080();
}

// The caller has read the value's first token; it is put back, read again for its kind and put
// back once more, so the expression is parsed from its start.
byte Asm::In::dobyteinmediate(Tokenizer& tz, byte code, byte prefix) {
    tz.ungettoken();
    TypeToken const first = tz.gettype();
    tz.ungettoken();
    // A value wholly in parentheses looks like a memory operand the Z80 does not have.
    bool const suspicious =
        !bracketonlymode && currentpass() >= 2 && first == static_cast<TypeToken>('(');
    address const v = parseexpr(false, tz);
    checkendline(tz);
    // SUB (5) warns from pass 2 on, but SUB (5)+1 does not, as it ends in no parenthesis.
    if (suspicious && tz.endswithparen()) emitwarning("looks like a non existent instruction");
    if (prefix != NoPrefix) {
        // parseLDsimplen also passes 0xC6 here as a prefix, which is 8086 code and must not meet
        // the Z80-only check.
        if (prefix == prefixIX || prefix == prefixIY) no86();
        gencode(prefix);
    }
    // The high byte of a wider value is dropped; the byte sent is returned so that the caller
    // lists the same one.
    gencode(code, lobyte(v));
    return lobyte(v);
}

void Asm::In::dobyteparamCB(Tokenizer& tz, byte basecode, std::string const& text) {
    no86();
    TypeToken const tt = tz.gettype();
    regbCode rb = regbNone;
    byte prefix = NoPrefix;
    bool hasdesp = false;
    byte desp = 0;
    // The CB family has no index-half forms.
    if (!parsebyteparam(tz, tt, rb, prefix, hasdesp, desp, NoPrefix) ||
        (prefix != NoPrefix && rb != reg_HL_))
        throw InvalidOperand;
    checkendline(tz);
    if (prefix != NoPrefix) gencode(prefix);
    gencode(0xCB);
    // Here the displacement goes before the last opcode byte, unlike in dobyteparam: RLC (IX+1) is
    // DD CB 01 06.
    if (hasdesp) gencode(desp);
    gencode(static_cast<byte>(basecode + rb));
    showcode([&] { return text + " " + getregbname(rb, prefix, hasdesp, desp); });
    no8080();
}

void Asm::In::dobit(Tokenizer& tz, byte basecode, std::string text) {
    address const bit = parseexpr(false, tz);
    // A bit of 8 would spill into the next family: 0x40 + 64 is 0x80, RES 0 instead of BIT. The
    // digit appended below also relies on this limit.
    if (bit > 7) throw BitOutOfRange;
    expectcomma(tz);
    text += ' ';
    text += static_cast<char>('0' + bit);
    text += ',';
    dobyteparamCB(tz, static_cast<byte>(basecode + 8 * bit), text);
}

void Asm::In::parseSUB(Tokenizer& tz) {
    dobyteparam(tz, instSUB);
}
void Asm::In::parseAND(Tokenizer& tz) {
    dobyteparam(tz, instAND);
}
void Asm::In::parseXOR(Tokenizer& tz) {
    dobyteparam(tz, instXOR);
}
void Asm::In::parseOR(Tokenizer& tz) {
    dobyteparam(tz, instOR);
}
void Asm::In::parseCP(Tokenizer& tz) {
    dobyteparam(tz, instCP);
}

void Asm::In::parseRLC(Tokenizer& tz) {
    dobyteparamCB(tz, 0x00, "RLC");
}
void Asm::In::parseRRC(Tokenizer& tz) {
    dobyteparamCB(tz, 0x08, "RRC");
}
void Asm::In::parseRL(Tokenizer& tz) {
    dobyteparamCB(tz, 0x10, "RL");
}
void Asm::In::parseRR(Tokenizer& tz) {
    dobyteparamCB(tz, 0x18, "RR");
}
void Asm::In::parseSLA(Tokenizer& tz) {
    dobyteparamCB(tz, 0x20, "SLA");
}
void Asm::In::parseSRA(Tokenizer& tz) {
    dobyteparamCB(tz, 0x28, "SRA");
}
// Base 0x30 is an undocumented Z80 group that shifts left and puts 1 in bit 0.
void Asm::In::parseSLL(Tokenizer& tz) {
    dobyteparamCB(tz, 0x30, "SLL");
}
void Asm::In::parseSRL(Tokenizer& tz) {
    dobyteparamCB(tz, 0x38, "SRL");
}

// For BIT, RES and SET the base fixes the top two bits; dobit fills in the bit number and
// dobyteparamCB the register.
void Asm::In::parseBIT(Tokenizer& tz) {
    dobit(tz, 0x40, "BIT");
}
void Asm::In::parseRES(Tokenizer& tz) {
    dobit(tz, 0x80, "RES");
}
void Asm::In::parseSET(Tokenizer& tz) {
    dobit(tz, 0xC0, "SET");
}
