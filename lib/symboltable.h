// The symbol table: a map from name to entry, hashed for the passes.
#ifndef LUMOX_SYMBOLTABLE_H
#define LUMOX_SYMBOLTABLE_H

#include "asm_symbols.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace lumox_impl {

// Entries stay in definition order and never move, so a reference to one stays valid while others
// are added; they are found through an open-addressed index of their hashes, small enough to stay
// in the cache.
class SymbolTable {
public:
    typedef std::pair<const std::string, VarData> value_type;
    typedef std::deque<value_type>::iterator iterator;
    typedef std::deque<value_type>::const_iterator const_iterator;

    SymbolTable() = default;
    // The index points into its own entries: a copy would point into another table's.
    SymbolTable(SymbolTable const&) = delete;
    SymbolTable& operator=(SymbolTable const&) = delete;

    // In definition order.
    iterator begin() { return entries.begin(); }
    iterator end() { return entries.end(); }
    const_iterator begin() const { return entries.begin(); }
    const_iterator end() const { return entries.end(); }

    // The name's entry; a new name gets an undefined one.
    VarData& operator[](std::string const& name);
    // The name's entry, or null; nothing is added.
    VarData const* find(std::string const& name) const;

private:
    // Eight bytes, so that the index stays small in the cache.
    struct Slot {
        std::uint32_t hash;
        // Entry index + 1; 0 for a free slot.
        std::uint32_t entry;
    };
    // The one way from a slot to its entry: through items, without the deque's index arithmetic.
    value_type& itemof(Slot const& slot) const { return *items[slot.entry - 1]; }
    static std::uint32_t hashof(std::string const& name);
    // The slot holding the name, or the free slot where it would go.
    std::size_t slotof(std::string const& name, std::uint32_t hash) const;
    void grow();

    std::deque<value_type> entries;
    std::vector<value_type*> items;
    // A power of two in size, at most half full; empty until the first name is added.
    std::vector<Slot> slots;
};

} // namespace lumox_impl

#endif
