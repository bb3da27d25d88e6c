// Private state of the assembler, shared by every lib/asm_*.cpp file.
// Each section is owned by one concern; add members to your own section only.
#ifndef LUMOX_ASM_IN_H
#define LUMOX_ASM_IN_H

#include "asm.h"
#include "asm_codes.h"
#include "asm_errors.h"
#include "asm_local.h"
#include "asm_macro.h"
#include "asm_symbols.h"
#include "asmfile.h"
#include "lumoxtypes.h"
#include "token.h"

#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>

class Asm::In {
public:
    // --- fields (owner: engine core; declaration order matters for destruction) ---

    // --- passes, image primitives, listing, diagnostics (owner: engine core) ---

    // --- statement dispatch, directives, conditionals (owner: engine core) ---

    // --- symbols (owner: symbols) ---

    // --- expressions (owner: expressions) ---

    // --- local scopes (owner: locals) ---

    // --- data directives and INCBIN (owner: data) ---

    // --- macros, REPT, IRP (owner: macros) ---

    // --- operand readers and instruction texts (owner: encoder A) ---

    // --- simple, 8-bit arithmetic, rotate, bit (owner: encoder A) ---

    // --- jumps, calls, returns, RST, IM (owner: encoder B) ---

    // --- LD (owner: encoder B) ---

    // --- 16-bit arithmetic, PUSH, POP, INC, DEC (owner: encoder B) ---

    // --- EX, IN, OUT (owner: encoder B) ---

    // --- output: hand-over, symbol listings, writers (owner: output) ---
};

#endif
