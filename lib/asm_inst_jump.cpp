// Jumps, calls, returns, RST and IM.
#include "asm_in.h"

#include <string>

using namespace lumox_impl;

namespace {

TypeToken const TypeOpen = static_cast<TypeToken>('(');
TypeToken const TypeOpenBracket = static_cast<TypeToken>('[');

// Opcodes of an absolute transfer: JP or CALL.
struct TransferCodes {
    byte plain;
    byte condbase; // ORed with the condition shifted into bits 5-3
    byte code86;   // 8086 JMP or CALL with a 16-bit relative word
    char const* name;
};

TransferCodes const jpcodes = {0xC3, 0xC2, 0xE9, "JP"};
TransferCodes const callcodes = {0xCD, 0xC4, 0xE8, "CALL"};

byte condcode(byte base, flagCode fc) {
    return static_cast<byte>(base | (fc << 3));
}

// The 8086 has no conditional near jump or call: skip the unconditional one on the opposite
// condition.
byte skipover86(flagCode fc) {
    return static_cast<byte>(0x70 | invertflag86(getflag86(fc)));
}

// JP cc,nn and CALL cc,nn; the cursor stands after the first operand token, of kind first.
void dotransfer(Asm::In& in, Tokenizer& tz, TypeToken first, TransferCodes const& codes) {
    flagCode const fc = getflag(first);
    if (fc != flagNone)
        in.expectcomma(tz);
    else
        tz.ungettoken(); // the first token begins the target
    address const target = in.parseexpr(false, tz);
    in.checkendline(tz);
    if (!in.mode86) {
        in.gencode(fc == flagNone ? codes.plain : condcode(codes.condbase, fc));
        in.gencodeword(target);
    } else if (fc == flagNone) {
        in.gencode(codes.code86);
        in.gencodeword(static_cast<address>(target - in.instrstart - 3));
    } else {
        in.gencode(skipover86(fc), 0x03, codes.code86);
        in.gencodeword(static_cast<address>(target - in.instrstart - 5));
    }
    in.showcode([&] {
        std::string text = codes.name;
        text += ' ';
        if (fc != flagNone) text += gettokenname(first) + ", ";
        return text + hex4str(target);
    });
}

// The displacement of a relative jump whose offset byte ends at location + length; 0 in pass 1,
// where forward targets are not known yet.
int reldisplacement(Asm::In& in, address target, int length) {
    if (in.pass < 2) return 0;
    // Not wrapped at 16 bits: a jump past 0xFFFF is out of range.
    int const dif = static_cast<int>(target) - static_cast<int>(in.location) - length;
    if (dif > 127 || dif < -128) {
        *in.listingout << "addr= " << target << " current= " << in.location << " dif= " << dif
                       << '\n';
        throw RelativeOutOfRange;
    }
    return dif;
}

} // namespace

void Asm::In::parseJP(Tokenizer& tz) {
    Token const tok = tz.gettoken();
    if (tok.type() == TypeOpenBracket) {
        parseJP_(tz, true);
        return;
    }
    // In bracket-only mode JP (1234) is JP 1234.
    if (tok.type() == TypeOpen && !bracketonlymode) {
        parseJP_(tz, false);
        return;
    }
    dotransfer(*this, tz, tok.type(), jpcodes);
}

void Asm::In::parseJP_(Tokenizer& tz, bool bracket) {
    TypeToken const tt = tz.gettype();
    byte prefix;
    switch (tt) {
    case TypeHL: prefix = NoPrefix; break;
    case TypeIX: prefix = prefixIX; break;
    case TypeIY: prefix = prefixIY; break;
    default: throw InvalidOperand;
    }
    expectcloseindir(tz, bracket);
    checkendline(tz);
    if (prefix != NoPrefix) {
        no86();
        gencode(prefix);
    }
    if (mode86) {
        gencode(0xFF, 0xE3); // JMP BX
        showcode([] { return "JP (HL)"; });
    } else {
        gencode(0xE9);
        showcode([&] { return "JP (" + nameHLpref(prefix) + ")"; });
    }
    if (prefix != NoPrefix) no8080();
}

void Asm::In::parseCALL(Tokenizer& tz) {
    dotransfer(*this, tz, tz.gettype(), callcodes);
}

void Asm::In::parseRET(Tokenizer& tz) {
    Token const tok = tz.gettoken();
    flagCode const fc = getflag(tok.type());
    if (fc == flagNone) tz.ungettoken();
    checkendline(tz);
    if (fc == flagNone) {
        gencode(mode86 ? 0xC3 : 0xC9);
        showcode([] { return "RET"; });
        return;
    }
    if (mode86)
        gencode(skipover86(fc), 0x01, 0xC3);
    else
        gencode(condcode(0xC0, fc));
    showcode([&] { return "RET " + tok.str(); });
}

void Asm::In::parserelative(Tokenizer& tz, byte code, std::string const& text) {
    address const target = parseexpr(false, tz);
    checkendline(tz);
    int const dif = reldisplacement(*this, target, 2);
    gencode(code, static_cast<byte>(dif & 0xFF));
    showcode([&] { return text + " " + hex4str(target); });
    no8080();
}

void Asm::In::parseJR(Tokenizer& tz) {
    Token const tok = tz.gettoken();
    flagCode const fc = getflag(tok.type());
    std::string text = "JR";
    byte code;
    if (fc == flagNone) {
        code = mode86 ? 0xEB : 0x18;
        tz.ungettoken(); // the token begins the target
    } else {
        text += " " + tok.str() + ",";
        if (fc > flagC) throw InvalidFlagJR;
        code = mode86 ? static_cast<byte>(0x70 | getflag86(fc)) : condcode(0x20, fc);
        expectcomma(tz);
    }
    parserelative(tz, code, text);
}

void Asm::In::parseDJNZ(Tokenizer& tz) {
    if (!mode86) {
        parserelative(tz, codeDJNZ, "DJNZ");
        return;
    }
    address const target = parseexpr(false, tz);
    checkendline(tz);
    // DEC CH, then JNZ: the offset byte ends 4 bytes after the start.
    int const dif = reldisplacement(*this, target, 4);
    gencode(0xFE, 0xCD, 0x75, static_cast<byte>(dif & 0xFF));
    showcode([&] { return "DJNZ " + hex4str(target); });
}

void Asm::In::parseRST(Tokenizer& tz) {
    address const value = parseexpr(true, tz);
    checkendline(tz);
    if ((value & ~0x38) != 0) throw InvalidValueRST;
    no86();
    gencode(static_cast<byte>(codeRST00 + value));
    showcode([&] { return "RST " + hex2str(lobyte(value)); });
}

void Asm::In::parseIM(Tokenizer& tz) {
    address const mode = parseexpr(true, tz);
    byte code;
    switch (mode) {
    case 0: code = 0x46; break;
    case 1: code = 0x56; break;
    case 2: code = 0x5E; break;
    default: throw InvalidValueIM;
    }
    checkendline(tz);
    no86();
    gencodeED(code);
    showcode([&] { return std::string("IM ") + static_cast<char>('0' + mode); });
    no8080();
}
