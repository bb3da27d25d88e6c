// Encoder codes: registers, pairs, conditions, byte operations, code generation mode, prefixes,
// the operand texts of the listing and the 8086 register and condition mapping.
#ifndef LUMOX_ASM_CODES_H
#define LUMOX_ASM_CODES_H

#include "lumoxtypes.h"
#include "token.h"

#include <string>

namespace lumox_impl {

// The values are the register field of the Z80 opcodes.
enum regbCode {
    regB = 0,
    regC = 1,
    regD = 2,
    regE = 3,
    regH = 4,    // IXH / IYH under a prefix
    regL = 5,    // IXL / IYL under a prefix
    reg_HL_ = 6, // (IX+d) / (IY+d) under a prefix
    regA = 7,
    regbNone = 8
};

// The pair field of the Z80 opcodes.
enum regwCode { regBC = 0, regDE = 1, regHL = 2, regSPorAF = 3 };

// The condition field of the Z80 opcodes.
enum flagCode {
    flagNZ = 0,
    flagZ = 1,
    flagNC = 2,
    flagC = 3,
    flagPO = 4,
    flagPE = 5,
    flagP = 6,
    flagM = 7,
    flagNone = 8
};

// The arithmetic field of the Z80 opcodes.
enum TypeByteInst {
    instADD = 0,
    instADC = 1,
    instSUB = 2,
    instSBC = 3,
    instAND = 4,
    instXOR = 5,
    instOR = 6,
    instCP = 7
};

enum GenCodeMode { genZ80 = 0, gen86 = 1 };

constexpr byte prefixIX = 0xDD;
constexpr byte prefixIY = 0xFD;
constexpr byte NoPrefix = 0x00;

// Second argument of regwName: how pair 3 is shown.
constexpr bool nameSP = true;
constexpr bool nameAF = false;

constexpr byte codeADDHL = 0x09;
constexpr byte codeADCHL = 0x4A;
constexpr byte codeSBCHL = 0x42;
constexpr byte codeLDIA = 0x47;
constexpr byte codeLDRA = 0x4F;
constexpr byte codeRST00 = 0xC7;
constexpr byte codeDJNZ = 0x10;

// Token to code. The token C is the register for getregb and the condition for getflag.
regbCode getregb(TypeToken tt);
flagCode getflag(TypeToken tt);

// Operand texts of the listing.
std::string nameHLpref(byte prefix);
std::string regwName(regwCode rw, bool usesp, byte prefix);
std::string byteinstName(TypeByteInst ti);
std::string nameIdesp(byte prefix, bool hasdesp, byte desp);
std::string getregbname(regbCode rb, byte prefix, bool hasdesp, byte desp);

// Opcodes of the 8-bit arithmetic family: register/memory form and immediate form.
byte getbaseByteInst(TypeByteInst ti, GenCodeMode mode);
byte getByteInstInmediate(TypeByteInst ti, GenCodeMode mode);

// 8086 mapping: register number of a ModR/M field, low nibble of the short conditional jump.
byte getregb86(regbCode rb);
byte getflag86(flagCode fc);
byte invertflag86(byte nibble);

} // namespace lumox_impl

#endif
