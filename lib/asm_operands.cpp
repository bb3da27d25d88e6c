// Operand readers of the encoders and the operand texts of the listing.
#include "asm_in.h"

#include <stdexcept>

using namespace lumox_impl;

namespace {

TypeToken const TypeComma = static_cast<TypeToken>(',');
TypeToken const TypeOpenBracket = static_cast<TypeToken>('[');
TypeToken const TypeCloseBracket = static_cast<TypeToken>(']');
TypeToken const TypePlus = static_cast<TypeToken>('+');

// Prefixes that a byte operand may inherit from the operand before it. Another value reaching
// parsebyteparam is a mistake in the calling code, not in the source being assembled.
bool validprefix(byte prefix) {
    return prefix == NoPrefix || prefix == prefixIX || prefix == prefixIY;
}

} // namespace

namespace lumox_impl {

// TypeC is register C here and the carry condition in getflag, so the place of the token in the
// instruction decides which reader to call. An unknown token gives regbNone and does not throw.
regbCode getregb(TypeToken tt) {
    switch (tt) {
    case TypeA: return regA;
    case TypeB: return regB;
    case TypeC: return regC;
    case TypeD: return regD;
    case TypeE: return regE;
    case TypeH: return regH;
    case TypeL: return regL;
    default: return regbNone;
    }
}

flagCode getflag(TypeToken tt) {
    switch (tt) {
    case TypeNZ: return flagNZ;
    case TypeZ: return flagZ;
    case TypeNC: return flagNC;
    case TypeC: return flagC;
    case TypePO: return flagPO;
    case TypePE: return flagPE;
    case TypeP: return flagP;
    case TypeM: return flagM;
    default: return flagNone;
    }
}

std::string nameHLpref(byte prefix) {
    switch (prefix) {
    case NoPrefix: return "HL";
    case prefixIX: return "IX";
    case prefixIY: return "IY";
    default: throw InvalidPrefixUsed;
    }
}

// Only HL has index forms, so a prefix on another pair is refused before a name is chosen.
std::string regwName(regwCode rw, bool usesp, byte prefix) {
    if (prefix != NoPrefix && rw != regHL) throw InvalidPrefixUsed;
    switch (rw) {
    case regBC: return "BC";
    case regDE: return "DE";
    case regHL: return nameHLpref(prefix);
    // One code stands for two registers; usesp tells which one the instruction means.
    case regSPorAF: return usesp ? "SP" : "AF";
    default: throw InvalidRegisterUsed;
    }
}

// ADD, ADC and SBC carry the accumulator and its comma in their text; the other five are bare
// mnemonics without a trailing space.
std::string byteinstName(TypeByteInst ti) {
    switch (ti) {
    case instADD: return "ADD A,";
    case instADC: return "ADC A,";
    case instSUB: return "SUB";
    case instSBC: return "SBC A,";
    case instAND: return "AND";
    case instXOR: return "XOR";
    case instOR: return "OR";
    case instCP: return "CP";
    default: throw InvalidInstructionType;
    }
}

// The displacement byte is shown unsigned after a plus: -1 appears as the hex of 255.
std::string nameIdesp(byte prefix, bool hasdesp, byte desp) {
    std::string name = "(" + nameHLpref(prefix);
    if (hasdesp) name += "+" + hex2str(desp);
    return name + ")";
}

std::string getregbname(regbCode rb, byte prefix, bool hasdesp, byte desp) {
    // Only (IX+d) and (IY+d) have a displacement. Another combination means inconsistent arguments
    // from the encoder, hence a logic_error.
    if (hasdesp && (rb != reg_HL_ || prefix == NoPrefix))
        throw std::logic_error("Displacement without index register");
    switch (rb) {
    case regB: return "B";
    case regC: return "C";
    case regD: return "D";
    case regE: return "E";
    case regA: return "A";
    case regH:
    case regL: {
        // The prefix turns the halves of HL into index halves: regL with prefixIX is named IXL.
        char const* const half = rb == regH ? "H" : "L";
        switch (prefix) {
        case NoPrefix: return half;
        case prefixIX: return std::string("IX") + half;
        case prefixIY: return std::string("IY") + half;
        default: throw UnexpectedPrefix;
        }
    }
    case reg_HL_: return nameIdesp(prefix, hasdesp, desp);
    default: throw InvalidRegisterUsed;
    }
}

} // namespace lumox_impl

void Asm::In::commaexpected(Tokenizer& tz) {
    // The wrong token is already consumed, so it is put back and read again to be reported in the
    // error.
    tz.ungettoken();
    throw TokenExpected(TypeComma, tz.gettoken());
}

void Asm::In::expectA(Tokenizer& tz) {
    checktoken(TypeA, tz.gettoken());
}

void Asm::In::expectC(Tokenizer& tz) {
    checktoken(TypeC, tz.gettoken());
}

void Asm::In::closeexpected(Tokenizer& tz, TypeToken close) {
    tz.ungettoken();
    throw TokenExpected(close, tz.gettoken());
}

// The result is true for '[' and false for '('. It has to be passed on as the bracket argument, so
// that the closer is checked against the opener.
bool Asm::In::parseopenindir(Tokenizer& tz) {
    Token const tok = tz.gettoken();
    if (bracketonlymode) {
        checktoken(TypeOpenBracket, tok);
        return true;
    }
    switch (static_cast<int>(tok.type())) {
    case '(': return false;
    case '[': return true;
    default: throw SomeOpenExpected(tok);
    }
}

// Reads from just after the index register through the closing bracket. A closer met at once, as
// in (IX), means displacement 0.
byte Asm::In::parsedesp(Tokenizer& tz, bool bracket) {
    Token const tok = tz.gettoken();
    switch (static_cast<int>(tok.type())) {
    case ')':
        if (bracket) throw ParenInsteadOfBracket;
        return 0;
    case ']':
        if (!bracket) throw BracketInsteadOfParen;
        return 0;
    case '+':
    case '-': {
        // The sign applies to the whole expression: (IX-2+1) is IX-3.
        address const v = parseexpr(false, tz);
        byte desp;
        if (tok.type() == TypePlus) {
            // The value is unsigned, so a negative result such as 0xFFFF is refused here too.
            if (v > 255) throw OffsetOutOfRange;
            desp = lobyte(v);
        } else {
            if (v > 128) throw OffsetOutOfRange;
            // Two's complement in one byte: (IX-5) stores 0xFB, and the limit of 128 stores 0x80.
            desp = lobyte(static_cast<address>(-v));
        }
        expectcloseindir(tz, bracket);
        return desp;
    }
    default: throw OffsetExpected(tok);
    }
}

// On false the tokenizer still stands just after tt, so the caller can go on to read an
// expression. On true, prefix holds only what this operand adds to the instruction.
bool Asm::In::parsebyteparam(Tokenizer& tz, TypeToken tt, regbCode& rb, byte& prefix, bool& hasdesp,
                             byte& desp, byte prevprefix) {
    if (!validprefix(prevprefix)) throw std::logic_error("Invalid previous prefix");
    prefix = NoPrefix;
    hasdesp = false;
    desp = 0;
    switch (static_cast<int>(tt)) {
    case TypeA:
    case TypeB:
    case TypeC:
    case TypeD:
    case TypeE: rb = getregb(tt); return true;
    case TypeH:
    case TypeL:
        // H and L cannot be mixed with an index half: the prefix would change them too.
        if (prevprefix != NoPrefix) throw InvalidInstruction;
        rb = getregb(tt);
        return true;
    case TypeIXH:
    case TypeIXL:
    case TypeIYH:
    case TypeIYL: {
        bool const isix = tt == TypeIXH || tt == TypeIXL;
        byte const own = isix ? prefixIX : prefixIY;
        // IXH together with IYL would need two different prefixes in one instruction.
        if (prevprefix != NoPrefix && prevprefix != own) throw InvalidInstruction;
        // The other operand already emits the prefix byte.
        if (prevprefix == NoPrefix) prefix = own;
        // Index halves use the codes of H and L; only the prefix byte tells them apart.
        rb = (tt == TypeIXH || tt == TypeIYH) ? regH : regL;
        return true;
    }
    case '(':
        // In bracket-only mode a parenthesis always belongs to an expression.
        if (bracketonlymode) return false;
        break;
    case '[': break;
    default: return false;
    }

    bool const bracket = tt == TypeOpenBracket;
    Token const tok = tz.gettoken();
    switch (tok.type()) {
    case TypeIX:
    case TypeIY:
        // (IX+d) shares the code of (HL). hasdesp is set even for a plain (IX), because the
        // encoding has a displacement byte there as well.
        rb = reg_HL_;
        prefix = tok.type() == TypeIX ? prefixIX : prefixIY;
        hasdesp = true;
        desp = parsedesp(tz, bracket);
        break;
    case TypeHL:
        rb = reg_HL_;
        expectcloseindir(tz, bracket);
        break;
    default:
        if (bracket) throw TokenExpected(TypeCloseBracket, tok);
        // A parenthesised expression such as (5): the caller evaluates it from the '('.
        tz.ungettoken();
        return false;
    }
    // A memory operand cannot be paired with an index half: after IXH, even (HL) is refused, since
    // the prefix would turn it into (IX+d).
    if (prevprefix != NoPrefix) throw InvalidInstruction;
    return true;
}
