// Code hand-over into the result record and the symbol listings.
#include "asm_in.h"

#include "lumox2.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>
#include <vector>

using lumox_impl::tablabel;

namespace {

typedef std::pair<const std::string, lumox_impl::VarData> SymbolEntry;

} // namespace

address Asm::In::getcodesize() const {
    return static_cast<address>(getfullcodesize());
}

std::uint32_t Asm::In::getfullcodesize() const {
    // A fresh state has minused 0xFFFF above maxused 0: nothing written.
    if (minused > maxused) return 0;
    return static_cast<std::uint32_t>(maxused) - minused + 1;
}

void Asm::In::dumpsymbol(COMPILED_INFO* info) {
    // In byte order of the names. The first eight bytes, read as one big-endian number, order
    // most pairs without a string comparison.
    std::vector<std::pair<std::uint64_t, SymbolEntry const*>> listed;
    for (auto const& entry : symboltable) {
        if (entry.second.def() != lumox_impl::DefInPass2) continue;
        std::uint64_t key = 0;
        for (std::size_t i = 0; i < 8; ++i)
            key = key << 8 |
                  (i < entry.first.size() ? static_cast<unsigned char>(entry.first[i]) : 0);
        listed.emplace_back(key, &entry);
    }
    std::sort(listed.begin(), listed.end(), [](auto const& a, auto const& b) {
        return a.first != b.first ? a.first < b.first : a.second->first < b.second->first;
    });
    // Written straight into the host's buffer, measured first: no growing string, no copy.
    std::size_t size = 0;
    for (auto const& item : listed) {
        std::size_t const l = item.second->first.size();
        size += l + (l <= 7 ? 2 : 1) + 11;
    }
    if (size == 0) return;
    // The host releases it with free().
    char* listing = static_cast<char*>(std::malloc(size + 1));
    if (!listing) throw std::bad_alloc();
    char* out = listing;
    for (auto const& item : listed) {
        // As tablabel and hex4str write them.
        std::string const& name = item.second->first;
        std::size_t const l = name.size();
        std::memcpy(out, name.data(), l);
        out += l;
        if (l <= 7) *out++ = '\t';
        *out++ = l <= 15 ? '\t' : ' ';
        std::memcpy(out, "EQU 0x", 6);
        out += 6;
        address const v = item.second->second.getvalue();
        for (int shift = 12; shift >= 0; shift -= 4)
            *out++ = "0123456789ABCDEF"[(v >> shift) & 0xF];
        *out++ = '\n';
    }
    *out = '\0';
    info->arrSourceSymbols = listing;
}

void Asm::In::dumppublic(std::ostream& out) {
    for (std::string const& name : publicnames) {
        lumox_impl::VarData const* const entry = symboltable.find(name);
        if (!entry) continue;
        out << tablabel(name) << "EQU 0" << Hex4(entry->getvalue()) << "H" << std::endl;
    }
}

void Asm::emitbytes(COMPILED_INFO* info, char*) {
    // The full count: a program covering all 65536 addresses is handed over whole.
    std::uint32_t const size = pin->getfullcodesize();
    address const start = pin->GetMinused();
    char* block = static_cast<char*>(std::malloc(size + 2));
    // Leave the record untouched on failure, as on any other failed call.
    if (!block) throw std::bad_alloc();
    block[0] = static_cast<char>(lobyte(start));
    block[1] = static_cast<char>(hibyte(start));
    if (size != 0) std::memcpy(block + 2, pin->GetMem() + start, size);
    info->czCompiled = block;
    info->iCompiledSize = static_cast<int>(size);
}

void Asm::dumpsymbol(COMPILED_INFO* info) {
    pin->dumpsymbol(info);
}
void Asm::dumppublic(std::ostream& out) {
    pin->dumppublic(out);
}
