#include "tokenstore.h"

#include <stdexcept>

void TokenStore::kindoutofrange() {
    throw std::logic_error("Token kind out of range");
}

std::uint32_t TokenStore::storetext(std::string_view text) {
    if (text.size() >= notext - texts.size() - sizeof(std::uint32_t))
        throw std::length_error("Token texts out of range");
    std::uint32_t const at = static_cast<std::uint32_t>(texts.size());
    std::uint32_t const len = static_cast<std::uint32_t>(text.size());
    char lenbytes[sizeof len];
    std::memcpy(lenbytes, &len, sizeof len);
    texts.insert(texts.end(), lenbytes, lenbytes + sizeof len);
    texts.insert(texts.end(), text.begin(), text.end());
    return at;
}

void TokenStore::append(TokenStore const& from, std::uint32_t first, std::uint32_t count) {
    entries.reserve(entries.size() + count);
    for (std::uint32_t i = first; i < first + count; ++i) {
        Entry const& e = from.entries[i];
        if (!e.textstored()) {
            entries.push_back(e);
            continue;
        }
        std::uint32_t const at = storetext(from.text(i));
        entries.push_back(Entry{e.kind, static_cast<std::uint16_t>(at),
                                static_cast<std::uint16_t>(at >> 16 | textflag)});
    }
}

void TokenStore::truncate(std::uint32_t index) {
    for (std::uint32_t i = index; i < entries.size(); ++i) {
        Entry const& e = entries[i];
        if (!e.textstored()) continue;
        texts.resize(e.text());
        break;
    }
    entries.resize(index);
}
