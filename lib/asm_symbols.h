// Symbol table entries.
#ifndef LUMOX_ASM_SYMBOLS_H
#define LUMOX_ASM_SYMBOLS_H

#include "lumoxtypes.h"

#include <string>
#include <utility>

namespace lumox_impl {

// The numbers are fixed: the symbol dumps test for DefInPass2 by value.
enum Defined { DefUndefined = 0, DefByDEFL = 1, DefPredefined = 2, DefInPass1 = 3, DefInPass2 = 4 };

class VarData {
public:
    explicit VarData(bool islocal = false)
        : symvalue(0), defstate(DefUndefined), localflag(islocal) {}
    VarData(address value, Defined state) : symvalue(value), defstate(state), localflag(false) {}

    // The local flag belongs to the entry, not to its contents.
    void set(address value, Defined state) {
        symvalue = value;
        defstate = state;
    }
    void clear() { set(0, DefUndefined); }

    Defined def() const { return defstate; }
    address getvalue() const { return symvalue; }
    bool islocal() const { return localflag; }

private:
    address symvalue;
    Defined defstate;
    bool localflag;
};

// Run on every entry at the start of a pass: DEFL values must be rebuilt in source order.
class ClearDefl {
public:
    void operator()(std::pair<const std::string, VarData>& entry) const {
        if (entry.second.def() == DefByDEFL) entry.second.clear();
    }
};

} // namespace lumox_impl

#endif
