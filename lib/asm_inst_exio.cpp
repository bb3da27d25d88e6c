// EX, IN and OUT.
#include "asm_in.h"

#include <string>

using namespace lumox_impl;

namespace {

// Encodes the exchange and port instructions, reading the operands from the tokenizer and writing
// bytes through gencode. The type of the first operand, or of the one inside the brackets, picks
// the form, and an operand that fits no form throws. With mode86 set, some forms get an 8086
// opcode instead, while those without one go through no86 before any byte is written. showcode
// follows the bytes, since it lists them and checks the address wrap.
TypeToken const TypeOpen = static_cast<TypeToken>('(');
TypeToken const TypeOpenBracket = static_cast<TypeToken>('[');

} // namespace

void Asm::In::parseEX(Tokenizer& tz) {
    TypeToken const firsttype = tz.gettype();
    switch (static_cast<int>(firsttype)) {
    case TypeOpen:
        if (bracketonlymode) throw InvalidOperand;
        [[fallthrough]];
    case TypeOpenBracket: {
        // Remembers which bracket opened, so that the closing one has to match it.
        bool const bracket = firsttype == TypeOpenBracket;
        if (tz.gettype() != TypeSP) throw InvalidOperand;
        expectcloseindir(tz, bracket);
        expectcomma(tz);
        Token const reg = tz.gettoken();
        byte prefix;
        switch (reg.type()) {
        case TypeHL: prefix = NoPrefix; break;
        case TypeIX: prefix = prefixIX; break;
        case TypeIY: prefix = prefixIY; break;
        default: throw InvalidOperand;
        }
        // The 8086 cannot exchange with the stack top in one instruction.
        no86();
        // The index prefix has to come before the opcode: HL gives E3 alone, IX and IY give their
        // prefix and then E3.
        if (prefix != NoPrefix) gencode(prefix);
        gencode(0xE3);
        showcode([&] { return "EX (SP), " + reg.str(); });
        if (prefix != NoPrefix) no8080();
        break;
    }
    case TypeAF:
        expectcomma(tz);
        if (tz.gettype() != TypeAFp) throw InvalidOperand;
        no86();
        gencode(0x08);
        showcode([] { return "EX AF, AF'"; });
        no8080();
        break;
    case TypeDE:
        expectcomma(tz);
        // Operand order is fixed: EX HL, DE ends in the default case.
        if (tz.gettype() != TypeHL) throw InvalidOperand;
        if (mode86)
            gencode(0x87, 0xD3); // XCHG DX,BX
        else
            gencode(0xEB);
        showcode([] { return "EX DE, HL"; });
        break;
    default: throw InvalidOperand;
    }
    checkendline(tz);
}

void Asm::In::parseIN(Tokenizer& tz) {
    Token const reg = tz.gettoken();
    switch (reg.type()) {
    case TypeA: {
        expectcomma(tz);
        bool const bracket = parseopenindir(tz);
        // C inside the brackets means the register, so it is tested before an expression is tried.
        // Any other token is put back, as parseexpr has to start from it.
        if (tz.gettype() == TypeC) {
            no86();
            expectcloseindir(tz, bracket);
            gencodeED(0x78);
            showcode([] { return "IN A, (C)"; });
            no8080();
        } else {
            tz.ungettoken();
            // Only the low byte of the port value is encoded: 0FEh gives DB FE on the Z80.
            byte const n = lobyte(parseexpr(false, tz));
            gencode(mode86 ? 0xE4 : 0xDB, n); // IN AL,n
            showcode([&] { return "IN A, (" + hex2str(n) + ")"; });
            expectcloseindir(tz, bracket);
        }
        checkendline(tz);
        break;
    }
    case TypeB:
    case TypeC:
    case TypeD:
    case TypeE:
    case TypeH:
    case TypeL: {
        expectcomma(tz);
        bool const bracket = parseopenindir(tz);
        expectC(tz);
        expectcloseindir(tz, bracket);
        checkendline(tz);
        no86();
        // The register code fills bits 3 to 5 of the opcode: E is 3, so IN E, (C) is ED 58.
        gencodeED(static_cast<byte>(0x40 + 8 * getregb(reg.type())));
        showcode([&] { return "IN " + reg.str() + ", (C)"; });
        no8080();
        break;
    }
    default: throw InvalidOperand;
    }
}

void Asm::In::parseOUT(Tokenizer& tz) {
    bool const bracket = parseopenindir(tz);
    if (tz.gettype() == TypeC) {
        expectcloseindir(tz, bracket);
        expectcomma(tz);
        Token const reg = tz.gettoken();
        regbCode const rb = getregb(reg.type());
        // Rejects anything that is not an 8-bit register before a byte is written.
        if (rb == regbNone) throw InvalidOperand;
        checkendline(tz);
        no86();
        // Same layout as the IN opcodes with bit 0 set: OUT (C), E is ED 59.
        gencodeED(static_cast<byte>(0x41 + 8 * rb));
        showcode([&] { return "OUT (C), " + reg.str(); });
        no8080();
        return;
    }
    tz.ungettoken();
    // The port is evaluated before the rest of the line is read, but its byte is written only
    // after the bracket, the comma, A and the line end have been checked.
    byte const n = lobyte(parseexpr(false, tz));
    expectcloseindir(tz, bracket);
    expectcomma(tz);
    expectA(tz);
    checkendline(tz);
    gencode(mode86 ? 0xE6 : 0xD3, n); // OUT n,AL
    // The listing text is fixed apart from the number, so it shows round brackets even where the
    // source used square ones.
    showcode([&] { return "OUT (" + hex2str(n) + "), A"; });
}
