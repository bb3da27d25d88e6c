// Macro definitions and the frames of macro, REPT and IRP expansions.
#ifndef LUMOX_ASM_MACRO_H
#define LUMOX_ASM_MACRO_H

namespace lumox_impl {}

#endif
