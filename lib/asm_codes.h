// Encoder codes: registers, pairs, conditions, byte operations, code generation mode, prefixes.
#ifndef LUMOX_ASM_CODES_H
#define LUMOX_ASM_CODES_H

namespace lumox_impl {}

#endif
