// Macro definitions and the frames of macro, REPT and IRP expansions.
#ifndef LUMOX_ASM_MACRO_H
#define LUMOX_ASM_MACRO_H

#include <string>
#include <vector>

namespace lumox_impl {

class MacroBase {
public:
    std::vector<std::string> params;
};

class Macro : public MacroBase {
public:
    unsigned defline = 0;
    unsigned endmline = 0;
    unsigned getline() const { return defline; }
};

class MacroFrameBase;

} // namespace lumox_impl

#endif
