// The assembler object: one per compilation. Everything lives in Asm::In (lib/asm_in.h).
#ifndef LUMOX_ASM_H
#define LUMOX_ASM_H

#include <string>

class Asm {
public:
    enum DebugType { ListNone = 0, ListPass2 = 1, ListBothPasses = 2 };

    Asm();
    ~Asm();
    Asm(Asm const&) = delete;
    Asm& operator=(Asm const&) = delete;

    // --- settings, loading and passes (owner: engine core) ---

    // --- output: hand-over, symbol listings and writers (owner: output) ---

    class In;

private:
    In* pin;
};

#endif
