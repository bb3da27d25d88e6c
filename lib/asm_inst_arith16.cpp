// 16-bit arithmetic, PUSH and POP, INC and DEC.
#include "asm_in.h"

#include <string>

using namespace lumox_impl;

namespace {

// The tokenizer gives a punctuation token its character code as type, so these casts make '(' and
// '[' usable as case labels next to the register tokens.
TypeToken const TypeOpen = static_cast<TypeToken>('(');
TypeToken const TypeOpenBracket = static_cast<TypeToken>('[');

// One row for each 16-bit operation that has HL as destination. The key is the Z80 opcode with BC
// as source; the other sources are reached by adding 16 per pair.
struct Arith16 {
    byte basecode;
    byte opcode86; // ADD, ADC or SBB r/m16,r16
    // True when the Z80 opcode must follow 0xED: ADD HL,rr is a single byte, ADC and SBC need two.
    bool edprefix;
    char const* name;
};

Arith16 const arith16[] = {
    {codeADDHL, 0x01, false, "ADD"},
    {codeADCHL, 0x11, true, "ADC"},
    {codeSBCHL, 0x19, true, "SBC"},
};

// The returned reference points into the static table, so it stays valid. A base code without a
// row throws, which spares the caller a null check.
Arith16 const& getarith16(byte basecode) {
    for (Arith16 const& a : arith16)
        if (a.basecode == basecode) return a;
    throw UnexpectedRegisterCode;
}

// The 8086 register of a pair in PUSH and POP: AF is AX, BC is CX, DE is DX, HL is BX.
byte stackreg86(regwCode rw) {
    // The wrap exists for pair code 3: (3 + 1) % 4 = 0 is AX, while DE gives (1 + 1) % 4 = 2, DX.
    // Code 3 means AF here and SP elsewhere, so this mapping must not serve instructions that take
    // SP.
    return static_cast<byte>((rw + 1) % 4);
}

} // namespace

void Asm::In::parseADD(Tokenizer& tz) {
    parsearith(tz, instADD, codeADDHL, true);
}

void Asm::In::parseADC(Tokenizer& tz) {
    parsearith(tz, instADC, codeADCHL, false);
}

void Asm::In::parseSBC(Tokenizer& tz) {
    parsearith(tz, instSBC, codeSBCHL, false);
}

// A,operand goes to the 8-bit encoder; HL (and for ADD the index registers) to the 16-bit one.
void Asm::In::parsearith(Tokenizer& tz, TypeByteInst inst8, byte code16, bool indexed) {
    switch (tz.gettype()) {
    case TypeA:
        // The destination A is implied by the opcode, so only the comma is consumed and
        // dobyteparam starts at the source operand.
        expectcomma(tz);
        dobyteparam(tz, inst8);
        break;
    case TypeHL: parseADDADCSBCHL(tz, NoPrefix, code16); break;
    case TypeIX:
        if (!indexed) throw InvalidOperand;
        parseADDADCSBCHL(tz, prefixIX, code16);
        break;
    case TypeIY:
        if (!indexed) throw InvalidOperand;
        parseADDADCSBCHL(tz, prefixIY, code16);
        break;
    default: throw InvalidOperand;
    }
}

// The prefix names the destination: none for HL, otherwise IX or IY. Every operand check and the
// end-of-line check come before the first gencode, so a rejected line leaves no partial
// instruction.
void Asm::In::parseADDADCSBCHL(Tokenizer& tz, byte prefix, byte basecode) {
    Arith16 const& inst = getarith16(basecode);
    expectcomma(tz);
    regwCode rr;
    switch (tz.gettype()) {
    case TypeBC: rr = regBC; break;
    case TypeDE: rr = regDE; break;
    case TypeSP: rr = regSPorAF; break;
    // The source pair 2 is the destination itself: ADD IX,IX but never ADD IX,HL.
    case TypeHL:
        if (prefix != NoPrefix) throw InvalidOperand;
        rr = regHL;
        break;
    case TypeIX:
        if (prefix != prefixIX) throw InvalidOperand;
        rr = regHL;
        break;
    case TypeIY:
        if (prefix != prefixIY) throw InvalidOperand;
        rr = regHL;
        break;
    default: throw InvalidOperand;
    }
    checkendline(tz);
    if (prefix != NoPrefix) {
        no86();
        gencode(prefix);
    }
    // ModR/M 0xCB is register mode with reg 1 (CX) and r/m 3 (BX), and each further pair adds 8.
    // ADD HL,DE gives 0xCB + 8 = 0xD3, so 01 D3, ADD BX,DX.
    if (mode86) {
        // BX in the r/m field, the source in the reg field.
        gencode(inst.opcode86, static_cast<byte>(0xCB + 8 * rr));
    } else {
        if (inst.edprefix) gencode(0xED);
        // The pair sits in bits 5-4: ADD HL,SP is 0x09 + 16 * 3 = 0x39.
        gencode(static_cast<byte>(basecode + 16 * rr));
    }
    // Only pair 2 is renamed by the prefix, so ADD IX,BC lists BC unchanged while ADD IX,IX lists
    // the index register twice.
    showcode([&] {
        return std::string(inst.name) + " " + nameHLpref(prefix) + ", " +
               regwName(rr, nameSP, rr == regHL ? prefix : NoPrefix);
    });
    // The 8080 has plain ADD HL,rr, as DAD, but neither the 0xED forms nor the index registers.
    if (inst.edprefix || prefix != NoPrefix) no8080();
}

void Asm::In::parsePUSHPOP(Tokenizer& tz, bool isPUSH) {
    // The whole token is kept, not just its type, because the listing prints its text.
    Token const tok = tz.gettoken();
    regwCode rr;
    byte prefix = NoPrefix;
    switch (tok.type()) {
    case TypeAF: rr = regSPorAF; break;
    case TypeBC: rr = regBC; break;
    case TypeDE: rr = regDE; break;
    case TypeHL: rr = regHL; break;
    case TypeIX:
        rr = regHL;
        prefix = prefixIX;
        break;
    case TypeIY:
        rr = regHL;
        prefix = prefixIY;
        break;
    default: throw InvalidOperand;
    }
    checkendline(tz);
    if (prefix != NoPrefix) {
        no86();
        gencode(prefix);
    }
    if (!mode86) {
        // PUSH DE is 0xC5 + 16 = 0xD5. PUSH IX uses the code of HL behind its prefix: DD E5.
        gencode(static_cast<byte>((isPUSH ? 0xC5 : 0xC1) + 16 * rr));
    } else if (rr == regSPorAF) {
        // The flags travel through AH and are stacked in the low byte, as the Z80 stacks AF.
        if (isPUSH) {
            // LAHF leaves A in AL and the flags in AH; the exchange swaps them, so PUSH AX stores
            // A as the high byte.
            gencode(0x9F, 0x86, 0xC4, 0x50); // LAHF; XCHG AL,AH; PUSH AX
            // A second exchange brings A back to AL, since PUSH AF must leave the accumulator
            // unchanged.
            gencode(0x86, 0xC4);             // XCHG AL,AH
        } else {
            // The reverse of PUSH: after the exchange A is in AL and the flags are in AH, where
            // SAHF reads them.
            gencode(0x58, 0x86, 0xC4, 0x9E); // POP AX; XCHG AL,AH; SAHF
        }
    } else {
        gencode(static_cast<byte>((isPUSH ? 0x50 : 0x58) + stackreg86(rr)));
    }
    showcode([&] { return std::string(isPUSH ? "PUSH " : "POP ") + tok.str(); });
    if (prefix != NoPrefix) no8080();
}

void Asm::In::parsePUSH(Tokenizer& tz) {
    parsePUSHPOP(tz, true);
}

void Asm::In::parsePOP(Tokenizer& tz) {
    parsePUSHPOP(tz, false);
}

void Asm::In::parseINC(Tokenizer& tz) {
    parseINCDEC(tz, true);
}

void Asm::In::parseDEC(Tokenizer& tz) {
    parseINCDEC(tz, false);
}

// Sorts the operand into a byte or a pair and passes it on. The helpers check the end of the line
// and emit the code, so nothing may be generated here.
void Asm::In::parseINCDEC(Tokenizer& tz, bool isINC) {
    TypeToken const tt = tz.gettype();
    switch (static_cast<int>(tt)) {
    case TypeOpen:
        if (bracketonlymode) throw InvalidOperand;
        [[fallthrough]];
    case TypeOpenBracket: {
        bool const bracket = tt == TypeOpenBracket;
        TypeToken const reg = tz.gettype();
        switch (reg) {
        case TypeHL:
            expectcloseindir(tz, bracket);
            // reg_HL_ stands for the memory operand, not for the pair HL, which goes to
            // parseINCDECdouble.
            parseINCDECsimple(tz, isINC, reg_HL_, NoPrefix, false, 0);
            return;
        case TypeIX:
        case TypeIY: {
            byte const desp = parsedesp(tz, bracket);
            parseINCDECsimple(tz, isINC, reg_HL_, reg == TypeIX ? prefixIX : prefixIY, true, desp);
            return;
        }
        default: throw InvalidOperand;
        }
    }
    case TypeA:
    case TypeB:
    case TypeC:
    case TypeD:
    case TypeE:
    case TypeH:
    case TypeL: parseINCDECsimple(tz, isINC, getregb(tt), NoPrefix, false, 0); return;
    // An index half is encoded as H or L behind the index prefix, so INC IXH is DD 24.
    case TypeIXH: parseINCDECsimple(tz, isINC, regH, prefixIX, false, 0); return;
    case TypeIXL: parseINCDECsimple(tz, isINC, regL, prefixIX, false, 0); return;
    case TypeIYH: parseINCDECsimple(tz, isINC, regH, prefixIY, false, 0); return;
    case TypeIYL: parseINCDECsimple(tz, isINC, regL, prefixIY, false, 0); return;
    case TypeBC: parseINCDECdouble(tz, isINC, regBC, NoPrefix); return;
    case TypeDE: parseINCDECdouble(tz, isINC, regDE, NoPrefix); return;
    case TypeHL: parseINCDECdouble(tz, isINC, regHL, NoPrefix); return;
    case TypeSP: parseINCDECdouble(tz, isINC, regSPorAF, NoPrefix); return;
    case TypeIX: parseINCDECdouble(tz, isINC, regHL, prefixIX); return;
    case TypeIY: parseINCDECdouble(tz, isINC, regHL, prefixIY); return;
    default: throw InvalidOperand;
    }
}

void Asm::In::parseINCDECsimple(Tokenizer& tz, bool isINC, regbCode rb, byte prefix, bool hasdesp,
                                byte desp) {
    checkendline(tz);
    if (prefix != NoPrefix) {
        no86();
        gencode(prefix);
    }
    if (mode86) {
        // INC or DEC r/m8: FE /0 or FE /1.
        byte const modrm = rb == reg_HL_ ? byte(0x07) : static_cast<byte>(0xC0 | getregb86(rb));
        // The operation is in the reg field, bits 5-3. With B held in CH, INC B is FE C5 and DEC B
        // is FE CD.
        gencode(0xFE, static_cast<byte>(modrm | (isINC ? 0x00 : 0x08)));
    } else {
        gencode(static_cast<byte>((isINC ? 0x04 : 0x05) + 8 * rb));
    }
    // The displacement comes after the opcode: INC (IX+5) is DD 34 05.
    if (hasdesp) gencode(desp);
    showcode([&] {
        return std::string(isINC ? "INC " : "DEC ") + getregbname(rb, prefix, hasdesp, desp);
    });
    if (prefix != NoPrefix) no8080();
}

void Asm::In::parseINCDECdouble(Tokenizer& tz, bool isINC, regwCode rw, byte prefix) {
    checkendline(tz);
    if (prefix != NoPrefix) {
        no86();
        gencode(prefix);
    }
    // The 8086 bases already include the step from pair code to register number: INC DE is 0x41 +
    // 1 = 0x42, INC DX, against 0x03 + 16 = 0x13 on the Z80.
    if (mode86)
        gencode(static_cast<byte>((isINC ? 0x41 : 0x49) + rw));
    else
        gencode(static_cast<byte>((isINC ? 0x03 : 0x0B) + 16 * rw));
    showcode([&] { return std::string(isINC ? "INC " : "DEC ") + regwName(rw, nameSP, prefix); });
    if (prefix != NoPrefix) no8080();
}
