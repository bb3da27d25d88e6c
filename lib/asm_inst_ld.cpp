// LD instructions.
#include "asm_in.h"

#include <string>

using namespace lumox_impl;

namespace {

TypeToken const TypeOpen = static_cast<TypeToken>('(');
TypeToken const TypeOpenBracket = static_cast<TypeToken>('[');

// The 8086 register of a pair: BC is CX, DE is DX, HL is BX, SP is SP.
byte pair86(regwCode rw) {
    // The pair codes run BC 0, DE 1, HL 2, SP 3 and the 8086 numbers AX 0, CX 1, DX 2, BX 3, SP 4,
    // so one step up is enough: HL, 2, becomes BX, 3.
    return static_cast<byte>(rw + 1);
}

// ModR/M of a direct [nn] operand with the register in the reg field.
byte direct86(byte reg) {
    // Mode 00 with r/m 110 means a bare 16-bit address, so the caller must send the address word
    // right after this byte. For BX, 3, the result is 0x1E.
    return static_cast<byte>(0x06 | (reg << 3));
}

// ModR/M of [BX] with the register in the reg field.
byte atbx86(regbCode rb) {
    return static_cast<byte>(0x07 | (getregb86(rb) << 3));
}

// The caller has read the first token of the expression: the expression starts one back.
address exprfromlast(Asm::In& in, Tokenizer& tz) {
    tz.ungettoken();
    return in.parseexpr(false, tz);
}

// MOV SI,CX or MOV SI,DX: the 8086 addresses memory through SI, not CX or DX.
void genSIfrom86(Asm::In& in, regwCode rw) {
    // 0x89 stores the reg field into r/m: 0xCE is CX to SI, 0xD6 is DX to SI. Whatever SI held is
    // lost, and a pair other than BC is taken as DE.
    in.gencode(0x89, rw == regBC ? 0xCE : 0xD6);
}

} // namespace

// The destination's first token picks the handler. Index halves travel as H or L plus a prefix,
// and IX and IY as HL plus a prefix, because the Z80 encodes them that way.
void Asm::In::parseLD(Tokenizer& tz) {
    TypeToken const tt = tz.gettype();
    switch (static_cast<int>(tt)) {
    case TypeOpen:
        if (bracketonlymode) throw InvalidOperand;
        parseLD_(tz, false);
        break;
    case TypeOpenBracket: parseLD_(tz, true); break;
    case TypeA: parseLDA(tz); break;
    case TypeB:
    case TypeC:
    case TypeD:
    case TypeE:
    case TypeH:
    case TypeL: parseLDsimple(tz, getregb(tt), NoPrefix); break;
    case TypeIXH: parseLDsimple(tz, regH, prefixIX); break;
    case TypeIXL: parseLDsimple(tz, regL, prefixIX); break;
    case TypeIYH: parseLDsimple(tz, regH, prefixIY); break;
    case TypeIYL: parseLDsimple(tz, regL, prefixIY); break;
    case TypeBC: parseLDdouble(tz, regBC, NoPrefix); break;
    case TypeDE: parseLDdouble(tz, regDE, NoPrefix); break;
    case TypeHL: parseLDdouble(tz, regHL, NoPrefix); break;
    case TypeIX: parseLDdouble(tz, regHL, prefixIX); break;
    case TypeIY: parseLDdouble(tz, regHL, prefixIY); break;
    case TypeSP: parseLDSP(tz); break;
    case TypeI: parseLDIorR(tz, codeLDIA); break;
    case TypeR: parseLDIorR(tz, codeLDRA); break;
    default: throw InvalidOperand;
    }
}

void Asm::In::parseLDA(Tokenizer& tz) {
    expectcomma(tz);
    Token const tok = tz.gettoken();
    switch (static_cast<int>(tok.type())) {
    case TypeA:
    case TypeB:
    case TypeC:
    case TypeD:
    case TypeE:
    case TypeH:
    case TypeL:
        checkendline(tz);
        parseLDAr(getregb(tok.type()));
        return;
    case TypeOpen:
        // In bracket-only mode a parenthesis starts an immediate.
        if (bracketonlymode)
            parseLDsimplen(tz, regA, NoPrefix);
        else
            parseLDA_(tz, false);
        return;
    case TypeOpenBracket: parseLDA_(tz, true); return;
    case TypeIXH:
    case TypeIXL:
    case TypeIYH:
    case TypeIYL: {
        no86();
        bool const isix = tok.type() == TypeIXH || tok.type() == TypeIXL;
        bool const ishigh = tok.type() == TypeIXH || tok.type() == TypeIYH;
        gencode(isix ? prefixIX : prefixIY, ishigh ? 0x7C : 0x7D);
        showcode([&] { return "LD A, " + tok.str(); });
        checkendline(tz);
        no8080();
        return;
    }
    case TypeI:
    case TypeR:
        no86();
        gencodeED(tok.type() == TypeI ? 0x57 : 0x5F);
        showcode([&] { return "LD A, " + tok.str(); });
        checkendline(tz);
        no8080();
        return;
    default: parseLDsimplen(tz, regA, NoPrefix); return;
    }
}

// The Z80 form adds the source to 0x78, so LD A,A is 0x7F. In the 8086 form r/m stays 0, which is
// AL.
void Asm::In::parseLDAr(regbCode rb) {
    if (mode86)
        gencode(0x88, static_cast<byte>(0xC0 | (getregb86(rb) << 3))); // MOV AL,r
    else
        gencode(static_cast<byte>(0x78 + rb));
    showcode([&] { return "LD A, " + getregbname(rb, NoPrefix, false, 0); });
}

void Asm::In::parseLDA_(Tokenizer& tz, bool bracket) {
    Token const tok = tz.gettoken();
    switch (tok.type()) {
    case TypeBC:
    case TypeDE:
    case TypeHL:
        expectcloseindir(tz, bracket);
        if (tok.type() == TypeHL) {
            if (mode86)
                gencode(0x8A, 0x07); // MOV AL,[BX]
            else
                gencode(0x7E);
        } else {
            regwCode const rw = tok.type() == TypeBC ? regBC : regDE;
            if (mode86) {
                genSIfrom86(*this, rw);
                gencode(0x8A, 0x04); // MOV AL,[SI]
            } else {
                gencode(rw == regBC ? 0x0A : 0x1A);
            }
        }
        showcode([&] { return "LD A, (" + tok.str() + ")"; });
        checkendline(tz);
        return;
    case TypeIX: parseLDA_IrPlus_(tz, bracket, prefixIX); return;
    case TypeIY: parseLDA_IrPlus_(tz, bracket, prefixIY); return;
    default: parseLDA_nn_(tz, bracket); return;
    }
}

void Asm::In::parseLDA_IrPlus_(Tokenizer& tz, bool bracket, byte prefix) {
    no86();
    // parsedesp takes the closing parenthesis or bracket too, so nothing but the line end is left
    // to check. The displacement goes last: LD A,(IX+5) is DD 7E 05.
    byte const desp = parsedesp(tz, bracket);
    gencode(prefix, 0x7E, desp);
    showcode([&] { return "LD A, " + nameIdesp(prefix, true, desp); });
    no8080();
    checkendline(tz);
}

void Asm::In::parseLDA_nn_(Tokenizer& tz, bool bracket) {
    address const addr = exprfromlast(*this, tz);
    expectcloseindir(tz, bracket);
    // Both opcodes take the address word directly behind them, without a ModR/M byte, so the next
    // call serves both modes.
    gencode(mode86 ? 0xA0 : 0x3A);
    gencodeword(addr);
    showcode([&] { return "LD A, (" + hex4str(addr) + ")"; });
    checkendline(tz);
}

// rb may also be reg_HL_, which makes the destination (HL); prevprefix is the index prefix of a
// destination half. The comma is still unread on entry.
void Asm::In::parseLDsimple(Tokenizer& tz, regbCode rb, byte prevprefix) {
    expectcomma(tz);
    TypeToken const tt = tz.gettype();
    regbCode src;
    byte prefix;
    bool hasdesp;
    byte desp;
    // False means the source is no register or memory operand; the cursor then stands behind its
    // first token, as parseLDsimplen needs it.
    if (!parsebyteparam(tz, tt, src, prefix, hasdesp, desp, prevprefix)) {
        parseLDsimplen(tz, rb, prevprefix);
        return;
    }
    checkendline(tz);
    // 0x76 is HALT; an index half cannot stand beside H, L or (HL), which its prefix would change.
    bool const srchalf = prefix != NoPrefix && (src == regH || src == regL);
    // LD (HL),(HL) would come to 0x40 + 48 + 6 = 0x76. LD H,IXL would come out as DD 65, which the
    // processor runs as LD IXH,IXL. LD H,(IX+1) stays legal because its source is reg_HL_, not a
    // half.
    if ((rb == reg_HL_ && src == reg_HL_) ||
        (srchalf && (rb == regH || rb == regL || rb == reg_HL_)))
        throw InvalidInstruction;
    if (prefix != NoPrefix) {
        no86();
        gencode(prefix);
    }
    if (prevprefix != NoPrefix) {
        no86();
        gencode(prevprefix);
    }
    if (!mode86) {
        // Destination and source share the opcode as 3-bit fields: LD D,E is 0x40 + 16 + 3 = 0x53.
        // With an index prefix the displacement follows the opcode, as in DD 46 05 for LD
        // B,(IX+5).
        gencode(static_cast<byte>(0x40 + 8 * rb + src));
        if (hasdesp) gencode(desp);
    } else if (rb == reg_HL_) {
        gencode(0x88, atbx86(src)); // MOV [BX],r
    } else if (src == reg_HL_) {
        gencode(0x8A, atbx86(rb)); // MOV r,[BX]
    } else {
        gencode(0x8A, static_cast<byte>(0xC0 | (getregb86(rb) << 3) | getregb86(src))); // MOV r,r'
    }
    // A source without a prefix of its own still runs under the destination's, so it has to be
    // named by that one.
    byte const srcprefix = prefix != NoPrefix ? prefix : prevprefix;
    showcode([&] {
        return "LD " + getregbname(rb, prevprefix, false, 0) + ", " +
               getregbname(src, srcprefix, hasdesp, desp);
    });
    if (prefix != NoPrefix || prevprefix != NoPrefix) no8080();
}

// The first token of the value must have been read already, since dobyteinmediate steps back over
// it. The Z80 opcode is 0x06 + 8 * rb: B gives 0x06, (HL) 0x36 and A 0x3E.
void Asm::In::parseLDsimplen(Tokenizer& tz, regbCode rb, byte prefix) {
    if (prefix != NoPrefix) no86();
    byte value;
    if (!mode86)
        value = dobyteinmediate(tz, static_cast<byte>(0x06 + 8 * rb), prefix);
    else if (rb == reg_HL_)
        value = dobyteinmediate(tz, 0x07, 0xC6); // MOV byte [BX],n: C6 goes out as the prefix
    else
        value = dobyteinmediate(tz, static_cast<byte>(0xB0 + getregb86(rb)), NoPrefix);
    showcode([&] { return "LD " + getregbname(rb, prefix, false, 0) + ", " + hex2str(value); });
    if (prefix != NoPrefix) no8080();
}

void Asm::In::parseLDdouble(Tokenizer& tz, regwCode regcode, byte prefix) {
    expectcomma(tz);
    TypeToken const tt = tz.gettype();
    if (tt == TypeOpenBracket || (tt == TypeOpen && !bracketonlymode)) {
        parseLDdouble_nn_(tz, regcode, tt == TypeOpenBracket, prefix);
        return;
    }
    parseLDdoublenn(tz, regcode, prefix);
}

void Asm::In::parseLDdouble_nn_(Tokenizer& tz, regwCode regcode, bool bracket, byte prefix) {
    address const addr = parseexpr(false, tz);
    expectcloseindir(tz, bracket);
    checkendline(tz);
    if (prefix != NoPrefix) {
        no86();
        gencode(prefix);
    }
    // HL has the short opcode 0x2A, which the 8080 shares; under an index prefix it loads IX or
    // IY. The others need ED and 0x4B + 16 * regcode: BC 4B, DE 5B, SP 7B.
    if (mode86)
        gencode(0x8B, direct86(pair86(regcode))); // MOV rr,[nn]
    else if (regcode == regHL)
        gencode(0x2A);
    else
        gencodeED(static_cast<byte>(0x4B + 16 * regcode));
    gencodeword(addr);
    showcode(
        [&] { return "LD " + regwName(regcode, nameSP, prefix) + ", (" + hex4str(addr) + ")"; });
    if (prefix != NoPrefix || regcode != regHL) no8080();
}

void Asm::In::parseLDdoublenn(Tokenizer& tz, regwCode regcode, byte prefix) {
    address const value = exprfromlast(*this, tz);
    checkendline(tz);
    if (prefix != NoPrefix) {
        no86();
        gencode(prefix);
    }
    if (mode86)
        gencode(static_cast<byte>(0xB8 + pair86(regcode))); // MOV rr,nn
    else
        gencode(static_cast<byte>(0x01 + 16 * regcode));
    gencodeword(value);
    showcode([&] { return "LD " + regwName(regcode, nameSP, prefix) + ", " + hex4str(value); });
    if (prefix != NoPrefix) no8080();
}

// SP goes through the pair helpers as regSPorAF, code 3, and nameSP makes them list it as SP. Only
// HL, IX and IY as sources need opcodes of their own.
void Asm::In::parseLDSP(Tokenizer& tz) {
    expectcomma(tz);
    Token const tok = tz.gettoken();
    switch (static_cast<int>(tok.type())) {
    case TypeOpen:
        if (bracketonlymode)
            parseLDdoublenn(tz, regSPorAF, NoPrefix);
        else
            parseLDdouble_nn_(tz, regSPorAF, false, NoPrefix);
        return;
    case TypeOpenBracket: parseLDdouble_nn_(tz, regSPorAF, true, NoPrefix); return;
    case TypeHL:
        if (mode86)
            gencode(0x89, 0xDC); // MOV SP,BX
        else
            gencode(0xF9);
        showcode([] { return "LD SP, HL"; });
        checkendline(tz);
        return;
    case TypeIX:
    case TypeIY:
        no86();
        gencode(tok.type() == TypeIX ? prefixIX : prefixIY, 0xF9);
        showcode([&] { return "LD SP, " + tok.str(); });
        no8080();
        checkendline(tz);
        return;
    default: parseLDdoublenn(tz, regSPorAF, NoPrefix); return;
    }
}

void Asm::In::parseLD_(Tokenizer& tz, bool bracket) {
    Token const tok = tz.gettoken();
    switch (tok.type()) {
    case TypeBC:
    case TypeDE: {
        expectcloseindir(tz, bracket);
        expectcomma(tz);
        expectA(tz);
        checkendline(tz);
        regwCode const rw = tok.type() == TypeBC ? regBC : regDE;
        if (mode86) {
            genSIfrom86(*this, rw);
            gencode(0x88, 0x04); // MOV [SI],AL
        } else {
            gencode(rw == regBC ? 0x02 : 0x12);
        }
        showcode([&] { return "LD (" + tok.str() + "), A"; });
        return;
    }
    case TypeHL:
        expectcloseindir(tz, bracket);
        // (HL) counts as byte register 6, so register and immediate sources go through the general
        // load; the comma is left for it to read.
        parseLDsimple(tz, reg_HL_, NoPrefix);
        return;
    case TypeIX: parseLD_IrPlus(tz, bracket, prefixIX); return;
    case TypeIY: parseLD_IrPlus(tz, bracket, prefixIY); return;
    default: parseLD_nn_(tz, bracket); return;
    }
}

void Asm::In::parseLD_IrPlus(Tokenizer& tz, bool bracket, byte prefix) {
    byte const desp = parsedesp(tz, bracket);
    expectcomma(tz);
    TypeToken const tt = tz.gettype();
    regbCode src;
    byte srcprefix;
    bool srchasdesp;
    byte srcdesp;
    auto const dest = [&] { return "LD " + nameIdesp(prefix, true, desp) + ", "; };
    if (parsebyteparam(tz, tt, src, srcprefix, srchasdesp, srcdesp, NoPrefix)) {
        checkendline(tz);
        // 0x70 + 6 would be HALT, and under an indexed destination H and L mean the real H and L,
        // so the index halves cannot be encoded.
        if (srcprefix != NoPrefix || src == reg_HL_) throw InvalidOperand;
        no86();
        gencode(prefix, static_cast<byte>(0x70 + src), desp);
        showcode([&] { return dest() + getregbname(src, NoPrefix, false, 0); });
    } else {
        // parsebyteparam has left the cursor just behind the operand's first token.
        address const value = exprfromlast(*this, tz);
        checkendline(tz);
        no86();
        // The displacement goes before the value: LD (IX+2),7 is DD 36 02 07. A wider value is cut
        // to its low byte, in the code and in the listing.
        gencode(prefix, 0x36, desp, lobyte(value));
        showcode([&] { return dest() + hex2str(lobyte(value)); });
    }
    no8080();
}

// The source kind is examined twice: first to reject a bad one and set the prefix, then, once the
// line end is checked, to send the code. That keeps bytes from going out before the line is
// parsed.
void Asm::In::parseLD_nn_(Tokenizer& tz, bool bracket) {
    address const addr = exprfromlast(*this, tz);
    expectcloseindir(tz, bracket);
    expectcomma(tz);
    Token const tok = tz.gettoken();
    byte prefix = NoPrefix;
    switch (tok.type()) {
    case TypeA:
    case TypeBC:
    case TypeDE:
    case TypeHL:
    case TypeSP: break;
    case TypeIX:
    case TypeIY:
        prefix = tok.type() == TypeIX ? prefixIX : prefixIY;
        no86();
        break;
    default: throw InvalidOperand;
    }
    checkendline(tz);
    // A and HL keep this true, as the 8080 has STA and SHLD; the other sources clear it.
    bool is8080 = true;
    switch (tok.type()) {
    case TypeA: gencode(mode86 ? 0xA2 : 0x32); break; // MOV [nn],AL
    case TypeHL:
        if (mode86)
            gencode(0x89, direct86(pair86(regHL))); // MOV [nn],BX
        else
            gencode(0x22);
        break;
    case TypeIX:
    case TypeIY:
        gencode(prefix, 0x22);
        is8080 = false;
        break;
    default: {
        regwCode const rw = tok.type() == TypeBC ? regBC : tok.type() == TypeDE ? regDE : regSPorAF;
        if (mode86)
            gencode(0x89, direct86(pair86(rw))); // MOV [nn],rr
        else
            gencodeED(static_cast<byte>(0x43 + 16 * rw));
        is8080 = false;
        break;
    }
    }
    gencodeword(addr);
    showcode([&] { return "LD (" + hex4str(addr) + "), " + tok.str(); });
    if (!is8080) no8080();
}

// code must be codeLDIA or codeLDRA: the listing takes any other value for LD R,A.
void Asm::In::parseLDIorR(Tokenizer& tz, byte code) {
    expectcomma(tz);
    expectA(tz);
    checkendline(tz);
    no86();
    gencodeED(code);
    showcode([&] { return code == codeLDIA ? "LD I, A" : "LD R, A"; });
    no8080();
}
