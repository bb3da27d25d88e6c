#include "tokenstore.h"

#include <stdexcept>

void TokenStore::kindoutofrange() {
    throw std::logic_error("Token kind out of range");
}

std::uint32_t TokenStore::storetext(std::string_view text) {
    std::size_t const at = texts.size();
    std::uint32_t const len = static_cast<std::uint32_t>(text.size());
    char lenbytes[sizeof len];
    std::memcpy(lenbytes, &len, sizeof len);
    texts.insert(texts.end(), lenbytes, lenbytes + sizeof len);
    texts.insert(texts.end(), text.begin(), text.end());
    // The next text begins at an even place.
    if (len % 2 != 0) texts.push_back('\0');
    return static_cast<std::uint32_t>(at / 2);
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
        texts.resize(e.textbyte());
        break;
    }
    entries.resize(index);
}
