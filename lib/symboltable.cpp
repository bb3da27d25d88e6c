// The symbol table's hash index.
#include "symboltable.h"

#include <cstring>

namespace lumox_impl {

namespace {

std::uint64_t load64(char const* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

std::uint32_t load32(char const* p) {
    std::uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

std::uint64_t mixin(std::uint64_t h, std::uint64_t w) {
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 32);
}

} // namespace

std::uint32_t SymbolTable::hashof(std::string const& name) {
    // Eight bytes at a time (the last word overlapping the one before), then a final mix so that
    // the low bits, which pick the slot, depend on every byte.
    char const* p = name.data();
    std::size_t const n = name.size();
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8)
            h = mixin(h, load64(p + i));
        h = mixin(h, load64(p + n - 8));
    } else if (n >= 4) {
        h = mixin(h, static_cast<std::uint64_t>(load32(p)) << 32 | load32(p + n - 4));
    } else if (n > 0) {
        h = mixin(h, static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) << 8 |
                         static_cast<std::uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16);
    }
    h *= 0xC4CEB9FE1A85EC53ull;
    return static_cast<std::uint32_t>(h ^ (h >> 29));
}

std::size_t SymbolTable::slotof(std::string const& name, std::uint32_t hash) const {
    std::size_t const mask = slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot const& slot = slots[i];
        if (slot.entry == 0) return i;
        if (slot.hash == hash && itemof(slot).first == name) return i;
    }
}

void SymbolTable::grow() {
    std::vector<Slot> old(slots.empty() ? 64 : 2 * slots.size(), Slot{0, 0});
    old.swap(slots);
    std::size_t const mask = slots.size() - 1;
    for (Slot const& slot : old) {
        if (slot.entry == 0) continue;
        std::size_t i = slot.hash & mask;
        while (slots[i].entry != 0)
            i = (i + 1) & mask;
        slots[i] = slot;
    }
}

VarData const* SymbolTable::find(std::string const& name) const {
    if (slots.empty()) return nullptr;
    Slot const& slot = slots[slotof(name, hashof(name))];
    return slot.entry == 0 ? nullptr : &itemof(slot).second;
}

VarData& SymbolTable::operator[](std::string const& name) {
    if (slots.empty()) grow();
    std::uint32_t const hash = hashof(name);
    std::size_t i = slotof(name, hash);
    if (slots[i].entry == 0) {
        // The table grows only when a name is added: a lookup never pays for the count.
        if (2 * (entries.size() + 1) > slots.size()) {
            grow();
            i = slotof(name, hash);
        }
        entries.emplace_back(name, VarData());
        try {
            items.push_back(&entries.back());
        } catch (...) {
            // Entry numbers count items: an entry without one would shift every later number.
            entries.pop_back();
            throw;
        }
        slots[i] = Slot{hash, static_cast<std::uint32_t>(items.size())};
    }
    return itemof(slots[i]).second;
}

} // namespace lumox_impl
