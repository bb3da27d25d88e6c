// Mapping of Z80 registers and conditions to their 8086 counterparts:
// BC = CX, DE = DX, HL = BX, A = AL.
#include "asm_codes.h"
#include "asm_errors.h"

#include <stdexcept>

namespace lumox_impl {

byte getregb86(regbCode rb) {
    switch (rb) {
    case regA: return 0; // AL
    case regC: return 1; // CL
    case regE: return 2; // DL
    case regL: return 3; // BL
    case regB: return 5; // CH
    case regD: return 6; // DH
    case regH: return 7; // BH
    default:
        // (HL) is [BX], a memory operand: callers encode it themselves.
        throw std::logic_error("No 8086 register for this operand");
    }
}

byte getflag86(flagCode fc) {
    // Low nibble of the 8086 short conditional jump 0x70 + nibble.
    static byte const nibble[8] = {
        0x5, // NZ: JNZ
        0x4, // Z: JZ
        0x3, // NC: JNC
        0x2, // C: JC
        0xB, // PO: JPO
        0xA, // PE: JPE
        0x9, // P: JNS
        0x8, // M: JS
    };
    if (fc < flagNZ || fc > flagM) throw InvalidFlagConvert;
    return nibble[fc];
}

// The 8086 encodes opposite conditions in adjacent opcodes.
byte invertflag86(byte nibble) {
    return static_cast<byte>(nibble ^ 1);
}

} // namespace lumox_impl
