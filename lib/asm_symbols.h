// Symbol table entries.
#ifndef LUMOX_ASM_SYMBOLS_H
#define LUMOX_ASM_SYMBOLS_H

#include "lumoxtypes.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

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

// The symbol table: a map from name to entry. Entries stay in definition order and never move,
// so a reference to one stays valid while others are added; they are found through an
// open-addressed index of their hashes, small enough to stay in the cache.
class SymbolTable {
public:
    typedef std::pair<const std::string, VarData> value_type;
    typedef std::deque<value_type>::iterator iterator;
    typedef std::deque<value_type>::const_iterator const_iterator;

    SymbolTable() = default;
    // The index points into its own entries: a copy would point into another table's.
    SymbolTable(SymbolTable const&) = delete;
    SymbolTable& operator=(SymbolTable const&) = delete;

    iterator begin() { return entries.begin(); }
    iterator end() { return entries.end(); }
    const_iterator begin() const { return entries.begin(); }
    const_iterator end() const { return entries.end(); }
    bool empty() const { return entries.empty(); }
    std::size_t size() const { return entries.size(); }

    iterator find(std::string const& name);
    const_iterator find(std::string const& name) const;
    std::size_t count(std::string const& name) const { return find(name) == end() ? 0 : 1; }
    // Adds an undefined entry for a new name.
    VarData& operator[](std::string const& name);
    // Throws std::out_of_range for a name not in the table.
    VarData& at(std::string const& name);
    VarData const& at(std::string const& name) const;
    // Adds the entry unless the name is there; the iterator names the name's entry.
    std::pair<iterator, bool> emplace(std::string const& name, VarData const& data);

private:
    // Eight bytes, so that the index stays small in the cache.
    struct Slot {
        std::uint32_t hash;
        // Entry index + 1; 0 for a free slot.
        std::uint32_t entry;
    };
    value_type& itemof(Slot const& slot) const { return *items[slot.entry - 1]; }
    static std::uint32_t hashof(std::string const& name);
    // The slot holding the name, or the free slot where it would go.
    std::size_t slotof(std::string const& name, std::uint32_t hash) const;
    // The name's slot, its entry added first when missing.
    Slot& slotfor(std::string const& name, VarData const& data, bool& added);
    void grow();

    std::deque<value_type> entries;
    // The entries by index, reached without the deque's index arithmetic.
    std::vector<value_type*> items;
    // A power of two in size, at most half full.
    std::vector<Slot> slots;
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
