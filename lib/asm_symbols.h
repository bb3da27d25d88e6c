// Symbol table entries.
#ifndef LUMOX_ASM_SYMBOLS_H
#define LUMOX_ASM_SYMBOLS_H

namespace lumox_impl {}

#endif
