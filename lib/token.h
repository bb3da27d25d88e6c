// Tokens, the keyword table and the lexer that turns one statement into a Tokenizer.
#ifndef LUMOX_TOKEN_H
#define LUMOX_TOKEN_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// One numbering for the whole library: one-character tokens are their character code (',' is 44)
// and have no enumerator; keywords run from TypeFirstName to TypeLastName in keyword-table order.
enum TypeToken : std::int32_t {
    TypeUndef = 0,
    TypeEndLine = 1,

    TypeIdentifier = 256,
    TypeLiteral = 257,
    TypeNumber = 258,
    TypeEndOfInclude = 259,

    // Operators.
    TypeMOD = 260,
    TypeSHL,
    TypeShlOp, // <<
    TypeSHR,
    TypeShrOp, // >>
    TypeNOT,
    TypeEQ,
    TypeLT,
    TypeLE,
    TypeLeOp, // <=
    TypeGT,
    TypeGE,
    TypeGeOp, // >=
    TypeNE,
    TypeNeOp, // !=
    TypeNUL,
    TypeDEFINED,
    TypeHIGH,
    TypeLOW,
    TypeBoolAnd,    // &&
    TypeBoolOr,     // ||
    TypeSharpSharp, // ##

    // Instruction mnemonics.
    TypeADC = 282,
    TypeADD,
    TypeAND,
    TypeBIT,
    TypeCALL,
    TypeCCF,
    TypeCP,
    TypeCPD,
    TypeCPDR,
    TypeCPI,
    TypeCPIR,
    TypeCPL,
    TypeDAA,
    TypeDEC,
    TypeDI,
    TypeDJNZ,
    TypeEI,
    TypeEX,
    TypeEXX,
    TypeHALT,
    TypeIM,
    TypeIN,
    TypeINC,
    TypeIND,
    TypeINDR,
    TypeINI,
    TypeINIR,
    TypeJP,
    TypeJR,
    TypeLD,
    TypeLDD,
    TypeLDDR,
    TypeLDI,
    TypeLDIR,
    TypeNEG,
    TypeNOP,
    TypeOR,
    TypeOTDR,
    TypeOTIR,
    TypeOUT,
    TypeOUTD,
    TypeOUTI,
    TypePOP,
    TypePUSH,
    TypeRES,
    TypeRET,
    TypeRETI,
    TypeRETN,
    TypeRL,
    TypeRLA,
    TypeRLC,
    TypeRLCA,
    TypeRLD,
    TypeRR,
    TypeRRA,
    TypeRRC,
    TypeRRCA,
    TypeRRD,
    TypeRST,
    TypeSBC,
    TypeSCF,
    TypeSET,
    TypeSLA,
    TypeSLL,
    TypeSRA,
    TypeSRL,
    TypeSUB,
    TypeXOR,

    // Registers. There is no register C of its own: the condition C serves for both.
    TypeA = 350,
    TypeAF,
    TypeAFp, // AF'
    TypeB,
    TypeBC,
    TypeD,
    TypeE,
    TypeDE,
    TypeH,
    TypeL,
    TypeHL,
    TypeSP,
    TypeIX,
    TypeIXH,
    TypeIXL,
    TypeIY,
    TypeIYH,
    TypeIYL,
    TypeI,
    TypeR,

    // Conditions.
    TypeNZ = 370,
    TypeZ,
    TypeNC,
    TypeC,
    TypePO,
    TypePE,
    TypeP,
    TypeM,

    // Directives.
    TypeDEFB = 378,
    TypeDB,
    TypeDEFM,
    TypeDEFW,
    TypeDW,
    TypeDEFS,
    TypeDS,
    TypeEQU,
    TypeDEFL,
    TypeORG,
    TypeINCLUDE,
    TypeINCBIN,
    TypeIF,
    TypeELSE,
    TypeENDIF,
    TypePUBLIC,
    TypeEND,
    TypeLOCAL,
    TypePROC,
    TypeENDP,
    TypeMACRO,
    TypeENDM,
    TypeEXITM,
    TypeREPT,
    TypeIRP,
    Type_ERROR,
    Type_WARNING,
    Type_SHIFT,

    TypeFirstName = TypeMOD,
    TypeLastName = Type_SHIFT
};

// The written form of a keyword value; for any other value the one-character string of its low 8
// bits.
std::string gettokenname(TypeToken tt);

class Token {
public:
    Token() : tt(TypeUndef), number(0) {}
    Token(TypeToken ttn) : tt(ttn), number(0) {}
    Token(unsigned short n) : tt(TypeNumber), number(n) {}
    Token(TypeToken ttn, std::string const& sn) : tt(ttn), s(sn), number(0) {}
    Token(TypeToken ttn, char const* text, std::size_t length)
        : tt(ttn), s(text, length), number(0) {}

    TypeToken type() const { return tt; }
    // Throws std::logic_error unless the kind is TypeNumber.
    unsigned short num() const;
    std::string str() const;

    TypeToken tt;
    // Identifier or literal text; empty for every other kind.
    std::string s;
    unsigned short number;
};

std::ostream& operator<<(std::ostream& os, Token const& tok);

// The token lists of many statements in one place: kinds and numbers in one array, the texts of
// identifiers and literals in one buffer, so a stored list costs no allocation of its own.
class TokenStore {
public:
    std::uint32_t size() const { return static_cast<std::uint32_t>(entries.size()); }
    void push_back(Token const& tok);
    // The same from its parts; an empty text is none. Only identifiers and literals have a
    // text, only numbers a number.
    void push(TypeToken tt, unsigned short number, char const* text, std::size_t length) {
        if (tt < 0 || tt > 0xFFFF) kindoutofrange();
        std::uint32_t payload = number;
        if (hastext(tt)) {
            if (number != 0) mixedtoken();
            payload = length != 0 ? pushtext(text, length) : notext;
        } else if (length != 0) {
            mixedtoken();
        }
        entries.push_back(Entry{static_cast<std::uint16_t>(tt), static_cast<std::uint16_t>(payload),
                                static_cast<std::uint16_t>(payload >> 16)});
    }
    Token get(std::uint32_t index) const {
        Entry const& e = entries[index];
        TypeToken const tt = static_cast<TypeToken>(e.tt);
        if (!hastext(tt)) {
            Token tok(tt);
            tok.number = e.lo;
            return tok;
        }
        std::uint32_t const at = e.text();
        if (at == notext) return Token(tt);
        std::uint32_t len;
        std::memcpy(&len, &texts[at], sizeof len);
        return Token(tt, &texts[at + sizeof len], len);
    }
    TypeToken type(std::uint32_t index) const { return static_cast<TypeToken>(entries[index].tt); }
    // Scans a statement text onto the end; returns how many tokens it added. Throws the lexer's
    // errors, and then adds none.
    std::uint32_t scan(char const* text, std::size_t length, bool nocase);
    std::uint32_t scan(std::string const& line, bool nocase) {
        return scan(line.data(), line.size(), nocase);
    }
    // Drops the tokens from index on, with their texts.
    void truncate(std::uint32_t index);
    // Room for about this many tokens and text bytes, so loading does not copy while it grows.
    void reserve(std::size_t ntokens, std::size_t ntextbytes) {
        entries.reserve(ntokens);
        texts.reserve(ntextbytes);
    }

private:
    static const std::uint32_t notext = 0xFFFFFFFF;
    [[noreturn]] static void kindoutofrange();
    // Stores a text; returns its offset.
    std::uint32_t pushtext(char const* text, std::size_t length);
    static bool hastext(TypeToken tt) { return tt == TypeIdentifier || tt == TypeLiteral; }
    [[noreturn]] static void mixedtoken();
    // Six bytes: every kind fits in 16 bits, and a token has a number or a text, never both.
    struct Entry {
        std::uint16_t tt;
        // An identifier's or literal's text: the offset in texts of its 4-byte length, its
        // characters following, or notext; for a number its value in lo. Halves keep the
        // entry at two-byte alignment.
        std::uint16_t lo;
        std::uint16_t hi;
        std::uint32_t text() const {
            return static_cast<std::uint32_t>(lo) | static_cast<std::uint32_t>(hi) << 16;
        }
    };
    static_assert(sizeof(Entry) == 6, "token entries stay at six bytes");
    std::vector<Entry> entries;
    std::vector<char> texts;
};

// The tokens of one statement with a read cursor: a run of a TokenStore, which copies share.
// The list never holds the closing TypeEndLine; reading past its end yields TypeEndLine as often
// as asked.
class Tokenizer {
public:
    Tokenizer();
    explicit Tokenizer(bool nocasen);
    explicit Tokenizer(TypeToken ttok);
    // Scans a statement text; throws the lexer's errors (no list survives a failed scan).
    Tokenizer(std::string const& line, bool nocasen);
    // The tokens from first, count of them, of a store.
    Tokenizer(std::shared_ptr<TokenStore> const& shared, std::uint32_t firstn, std::uint32_t countn,
              bool nocasen);
    // Copies put the cursor on the first token.
    Tokenizer(Tokenizer const& tz);
    Tokenizer(Tokenizer&& tz) noexcept;
    Tokenizer& operator=(Tokenizer const& tz);
    Tokenizer& operator=(Tokenizer&& tz) noexcept;

    Token gettoken() {
        if (current >= count) {
            ++pastend;
            return Token(TypeEndLine);
        }
        return store->get(first + current++);
    }
    // Reads like gettoken, but only the kind: nothing is copied.
    TypeToken gettype() {
        if (current >= count) {
            ++pastend;
            return TypeEndLine;
        }
        return store->type(first + current++);
    }
    // Makes this the list of another run and rewinds it; the store is shared, not copied.
    void setrun(std::shared_ptr<TokenStore> const& shared, std::uint32_t firstn,
                std::uint32_t countn, bool nocasen) {
        if (store != shared) setstore(shared);
        first = firstn;
        count = countn;
        current = 0;
        pastend = 0;
        nocase = nocasen;
    }
    // Undoes one gettoken, reads past the end included; throws "Tokenizer underflowed" at the
    // start.
    void ungettoken() {
        if (pastend > 0) {
            if (current != count) ungetfailure();
            --pastend;
            return;
        }
        if (current == 0) underflow();
        --current;
    }
    // Reads the next token, which must be a literal (the file name after INCLUDE or INCBIN).
    std::string getincludefile();
    // Builds a list before any token has been read from it.
    void push_back(Token const& tok);
    void reset();
    bool empty() const { return count == 0; }
    std::uint32_t size() const { return count; }
    bool endswithparen() const;
    bool getnocase() const { return nocase; }

    friend std::ostream& operator<<(std::ostream& os, Tokenizer const& tz);

private:
    // Out of line: a new store is rare, and copying the pointer would cost every call its
    // registers.
    void setstore(std::shared_ptr<TokenStore> const& shared);
    [[noreturn]] static void ungetfailure();
    [[noreturn]] static void underflow();

    std::shared_ptr<TokenStore> store;
    std::uint32_t first;
    std::uint32_t count;
    // The cursor: an index into the run.
    std::uint32_t current;
    int pastend;
    bool nocase;
};

std::ostream& operator<<(std::ostream& os, Tokenizer const& tz);

#endif
