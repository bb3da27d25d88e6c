// Symbol table rules: definitions, redefinitions, forward references, predefinitions.
#include "asm_in.h"

#include <cstring>
#include <stdexcept>

using namespace lumox_impl;

namespace lumox_impl {

namespace {

// memcpy allows a read from any position in the name, aligned or not.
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

// The multiplication pushes differences towards the high bits; the shift folds them back into the
// low half for the next round.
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
    // The length goes into the seed, since the overlapping reads below can give the same words for
    // names of different length.
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    if (n >= 8) {
        // The strict comparison leaves the last word to the read below. For 20 bytes the reads
        // start at 0, 8 and 12; for exactly 8 bytes the loop does not run.
        for (std::size_t i = 0; i + 8 < n; i += 8)
            h = mixin(h, load64(p + i));
        h = mixin(h, load64(p + n - 8));
    } else if (n >= 4) {
        // Two overlapping halves cover 4 to 7 bytes: with 5 bytes they are 0-3 and 1-4.
        h = mixin(h, static_cast<std::uint64_t>(load32(p)) << 32 | load32(p + n - 4));
    } else if (n > 0) {
        // First, middle and last byte cover every name of 1 to 3 bytes; for a single byte all
        // three are the same one.
        h = mixin(h, static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) << 8 |
                         static_cast<std::uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16);
    }
    h *= 0xC4CEB9FE1A85EC53ull;
    return static_cast<std::uint32_t>(h ^ (h >> 29));
}

// Linear probing from the hash's own position, wrapping at the end. It needs a non-empty index
// with at least one free slot, or the search would not end; slotfor keeps half of the slots free.
std::size_t SymbolTable::slotof(std::string const& name, std::uint32_t hash) const {
    std::size_t const mask = slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot const& slot = slots[i];
        if (slot.entry == 0) return i;
        // The stored hash is compared first, so the string comparison runs only for likely
        // matches.
        if (slot.hash == hash && itemof(slot).first == name) return i;
    }
}

// Starts at 64 slots and then doubles, which keeps the size a power of two for the mask. Only
// slots move: the hashes are stored and the names are unique, so no name is hashed or compared
// again.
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

SymbolTable::iterator SymbolTable::find(std::string const& name) {
    // Before the first insertion there may be no slots at all, and slotof cannot search an empty
    // index.
    if (entries.empty()) return end();
    Slot const& slot = slots[slotof(name, hashof(name))];
    return slot.entry == 0 ? end() : entries.begin() + (slot.entry - 1);
}

SymbolTable::const_iterator SymbolTable::find(std::string const& name) const {
    if (entries.empty()) return end();
    Slot const& slot = slots[slotof(name, hashof(name))];
    return slot.entry == 0 ? end() : entries.begin() + (slot.entry - 1);
}

// The returned reference is good only until the next insertion, which may replace the index.
SymbolTable::Slot& SymbolTable::slotfor(std::string const& name, VarData const& data, bool& added) {
    if (slots.empty()) grow();
    std::uint32_t const hash = hashof(name);
    std::size_t i = slotof(name, hash);
    added = slots[i].entry == 0;
    if (added) {
        // The table grows only when a name is added: a lookup never pays for the count.
        if (2 * (entries.size() + 1) > slots.size()) {
            grow();
            i = slotof(name, hash);
        }
        // Appending to a deque leaves the existing elements in place, so the pointers in items
        // stay valid. The size after the append is the new index + 1, which is what a slot stores.
        entries.emplace_back(name, data);
        items.push_back(&entries.back());
        slots[i] = Slot{hash, static_cast<std::uint32_t>(entries.size())};
    }
    return slots[i];
}

std::pair<SymbolTable::iterator, bool> SymbolTable::emplace(std::string const& name,
                                                            VarData const& data) {
    bool added;
    Slot const& slot = slotfor(name, data, added);
    return {entries.begin() + (slot.entry - 1), added};
}

VarData& SymbolTable::operator[](std::string const& name) {
    bool added;
    return itemof(slotfor(name, VarData(), added)).second;
}

VarData& SymbolTable::at(std::string const& name) {
    auto const it = find(name);
    if (it == end()) throw std::out_of_range("SymbolTable::at");
    return it->second;
}

VarData const& SymbolTable::at(std::string const& name) const {
    auto const it = find(name);
    if (it == end()) throw std::out_of_range("SymbolTable::at");
    return it->second;
}

} // namespace lumox_impl

// Overwrites without any redefinition check, unlike setequorlabel and setdefl. A new entry is
// never local; an existing one keeps its flag.
bool Asm::In::setvar(std::string const& name, address value, Defined state) {
    checkautolocal(name);
    auto it = symboltable.find(name);
    if (it == symboltable.end()) {
        symboltable.emplace(name, VarData(value, state));
        return false;
    }
    it->second.set(value, state);
    return it->second.islocal();
}

address Asm::In::getvalue(std::string const& name, bool required, bool ignored) {
    checkautolocal(name);
    // Looking up an unknown name also adds it to the table, as undefined.
    VarData const& var = symboltable[name];
    if (var.def() != DefUndefined) return var.getvalue();
    // Forward references compute with 0 in pass 1; pass 2 must know them.
    if (ignored || ((pass == 0 || pass == 1) && !required)) return 0;
    throw UndefinedVar(name);
}

bool Asm::In::isdefined(std::string const& name) {
    checkautolocal(name);
    Defined const state = symboltable[name].def();
    // A name still holding its pass-1 state in pass 2 lies further down: not defined yet.
    if (state == DefUndefined) return false;
    if (pass == 2 && state == DefInPass1) return false;
    return true;
}

bool Asm::In::setequorlabel(std::string const& name, address value) {
    // In automatic-local mode every ordinary definition ends the scope of the '_' names.
    if (isautolocalname(name))
        checkautolocal(name);
    else if (autolocalmode)
        finishautolocal();

    // The normal course is undefined to DefInPass1, then to DefInPass2 in the second pass. A
    // second definition within one pass finds the state already reached and is refused.
    VarData& entry = symboltable[name];
    switch (entry.def()) {
    case DefUndefined:
        // Pass 1 should have seen every definition, so a name first appearing here means that the
        // passes took different paths.
        if (pass == 2) throw UndefinedInPass1(name);
        break;
    case DefByDEFL: throw RedefinedDEFL;
    case DefPredefined: throw IsPredefined;
    case DefInPass1:
        if (pass != 2) throw RedefinedEQU;
        break;
    case DefInPass2: throw RedefinedEQU;
    }

    Defined state;
    switch (pass) {
    case 0: state = DefPredefined; break;
    case 1: state = DefInPass1; break;
    case 2: state = DefInPass2; break;
    default: throw InvalidPassValue;
    }
    // What setvar would do: the name is already in its scope, so its entry is set in place.
    entry.set(value, state);
    return entry.islocal();
}

bool Asm::In::setdefl(std::string const& name, address value) {
    if (isautolocalname(name))
        checkautolocal(name);
    else if (autolocalmode)
        finishautolocal();

    VarData& entry = symboltable[name];
    // DEFL may change its own earlier value, but not a name fixed by EQU, a label or a
    // predefinition.
    switch (entry.def()) {
    case DefPredefined:
    case DefInPass1:
    case DefInPass2: throw RedefinedEQU;
    case DefUndefined:
    case DefByDEFL: break;
    }
    entry.set(value, DefByDEFL);
    return entry.islocal();
}

void Asm::In::setlabel(std::string const& name) {
    bool const local = setequorlabel(name, location);
    if (listing())
        *listingout << Hex4(location) << ":\t\t" << (local ? "local " : "") << "label " << name
                    << std::endl;
}

// Accepts a name alone, which gets 0xFFFF, or a name, '=' and one number: X=5 stores 5.
// Expressions and trailing tokens are refused.
void Asm::In::addpredef(std::string const& predef) {
    Tokenizer tz(predef, nocase);
    Token tok = tz.gettoken();
    if (tok.type() != TypeIdentifier) throw InvalidPredefine;
    std::string const name = tok.str();

    address value = 0xFFFF;
    tok = tz.gettoken();
    switch (tok.type()) {
    case TypeEndLine: break;
    default:
        if (tok.type() != static_cast<TypeToken>('=')) throw InvalidPredefineSyntax;
        tok = tz.gettoken();
        if (tok.type() != TypeNumber) throw InvalidPredefineValue;
        value = tok.num();
        if (tz.gettype() != TypeEndLine) throw InvalidPredefineValue;
        break;
    }

    *verboseout << "Predefining: " << name << "= " << value << std::endl;
    // In pass 0 this stores DefPredefined, so predefining the same name twice throws IsPredefined.
    setequorlabel(name, value);
}
