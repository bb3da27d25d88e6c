// The container of stored token lists: it keeps what it is given and reads no source text.
#ifndef LUMOX_TOKENSTORE_H
#define LUMOX_TOKENSTORE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

// Numbered in token.h; the store needs only that every kind fits in 16 bits.
enum TypeToken : std::int32_t;

// The token lists of many statements in one place: kinds and numbers in one array, the texts of
// identifiers and literals in one buffer, so a stored list costs no allocation of its own. A list
// is a run of it: where the run begins and how many tokens it has.
class TokenStore {
public:
    // Cannot pass 2^32: a store holds the tokens of one text scanned, each taking at least one of
    // its characters (a file stops at 1 GiB), a file's INCLUDE markers (one per statement), or
    // those of one statement or of the arguments split from it, which substitution keeps within
    // 16 MiB or the size of the statement it came from.
    std::uint32_t size() const { return static_cast<std::uint32_t>(entries.size()); }
    // A token without a text: a number with its value, any other kind with 0.
    void push(TypeToken tt, unsigned short number) {
        entries.push_back(Entry{kindbits(tt), number, 0});
    }
    // A token with a text, an identifier or a literal; the text may be empty.
    void pushtext(TypeToken tt, std::string_view text) {
        entries.push_back(textentry(kindbits(tt), text.empty() ? notext : storetext(text)));
    }
    TypeToken type(std::uint32_t index) const {
        return static_cast<TypeToken>(entries[index].kind);
    }
    bool hastext(std::uint32_t index) const { return entries[index].hastext(); }
    // 0 for a token with a text.
    unsigned short number(std::uint32_t index) const {
        Entry const& e = entries[index];
        return e.hastext() ? 0 : e.lo;
    }
    // Empty for a token without a text. Valid until the store next grows.
    std::string_view text(std::uint32_t index) const {
        Entry const& e = entries[index];
        if (!e.textstored()) return {};
        std::size_t const at = e.textbyte();
        std::uint32_t len;
        std::memcpy(&len, &texts[at], sizeof len);
        return std::string_view(&texts[at + sizeof len], len);
    }
    // Appends count tokens of another store from first on, with their texts. Not from itself:
    // storing a text may move the texts read.
    void append(TokenStore const& from, std::uint32_t first, std::uint32_t count);
    // Drops the tokens from index on, with their texts.
    void truncate(std::uint32_t index);
    // The bytes a token takes here: its entry, and for a text that is not empty its length and
    // its characters, padded to an even count.
    static std::size_t storedsize(std::size_t textlength) {
        return sizeof(Entry) +
               (textlength == 0 ? 0 : sizeof(std::uint32_t) + textlength + textlength % 2);
    }
    // Room for about this many tokens and text bytes, so loading does not copy while it grows.
    void reserve(std::size_t ntokens, std::size_t ntextbytes) {
        entries.reserve(ntokens);
        texts.reserve(ntextbytes);
    }

private:
    // Texts begin at even places in texts and are found by the pair of bytes they begin at: 31
    // bits reach 4 GiB, and the top bit of an entry's hi half tells a text from a number.
    static const std::uint32_t notext = 0x7FFFFFFF;
    static const std::uint16_t textflag = 0x8000;
    static std::uint16_t kindbits(TypeToken tt) {
        if (tt < 0 || tt > 0xFFFF) kindoutofrange();
        return static_cast<std::uint16_t>(tt);
    }
    [[noreturn]] static void kindoutofrange();
    // Stores a text; returns the pair it begins at. Throws std::length_error past 4 GiB of
    // texts, and then stores nothing.
    std::uint32_t storetext(std::string_view text);
    // Six bytes: a token has a number or a text, never both.
    struct Entry {
        std::uint16_t kind;
        // A number in lo, hi 0; or a text, textflag in hi: the pair in texts where its 4-byte
        // length begins, its characters following, or notext. Halves keep the entry at two-byte
        // alignment.
        std::uint16_t lo;
        std::uint16_t hi;
        bool hastext() const { return (hi & textflag) != 0; }
        // Whether texts holds characters of it.
        bool textstored() const { return hastext() && text() != notext; }
        std::uint32_t text() const {
            return static_cast<std::uint32_t>(lo) | static_cast<std::uint32_t>(hi & ~textflag)
                                                        << 16;
        }
        std::size_t textbyte() const { return std::size_t(2) * text(); }
    };
    static_assert(sizeof(Entry) == 6, "token entries stay at six bytes");
    static Entry textentry(std::uint16_t kind, std::uint32_t at) {
        return Entry{kind, static_cast<std::uint16_t>(at),
                     static_cast<std::uint16_t>(at >> 16 | textflag)};
    }
    std::vector<Entry> entries;
    std::vector<char> texts;
};

#endif
