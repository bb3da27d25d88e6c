#include "tokenstore.h"

#include <stdexcept>

void TokenStore::kindoutofrange() {
    throw std::logic_error("Token kind out of range");
}

std::uint32_t TokenStore::storetext(std::string_view text) {
    std::size_t const at = texts.size();
    std::uint32_t const len = static_cast<std::uint32_t>(text.size());
    // The next text begins at an even place.
    std::size_t const room = sizeof len + text.size() + text.size() % 2;
    if (at / 2 + room / 2 >= notext || text.size() > 0xFFFFFFFFu)
        throw std::length_error("Token texts larger than 4 GiB");
    char lenbytes[sizeof len];
    std::memcpy(lenbytes, &len, sizeof len);
    // Appended without filling first; a failure leaves texts as they were.
    try {
        texts.insert(texts.end(), lenbytes, lenbytes + sizeof len);
        texts.insert(texts.end(), text.begin(), text.end());
        if (len % 2 != 0) texts.push_back('\0');
    } catch (...) {
        texts.resize(at);
        throw;
    }
    return static_cast<std::uint32_t>(at / 2);
}

void TokenStore::append(TokenStore const& from, std::uint32_t first, std::uint32_t count) {
    std::uint32_t const before = size();
    // All or none, as the lists built on a store take it whole. No reserve for count: a statement
    // built from many short appends would then copy its entries at every one of them.
    try {
        for (std::uint32_t i = first; i < first + count; ++i) {
            Entry const& e = from.entries[i];
            if (!e.textstored()) {
                entries.push_back(e);
                continue;
            }
            entries.push_back(textentry(e.kind, storetext(from.text(i))));
        }
    } catch (...) {
        truncate(before);
        throw;
    }
}

void TokenStore::truncate(std::uint32_t index) {
    for (std::uint32_t i = index; i < entries.size(); ++i) {
        Entry const& e = entries[i];
        if (!e.textstored()) continue;
        texts.resize(e.textbyte());
        break;
    }
    entries.resize(index);
}
