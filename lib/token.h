// Token kinds and values, the lexer that scans a statement into a TokenStore, and the Tokenizer
// that reads the tokens of one statement.
#ifndef LUMOX_TOKEN_H
#define LUMOX_TOKEN_H

#include "tokenstore.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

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

// The lexer: scans one statement text onto the end of a store and returns how many tokens it
// appended. Throws the lexer's errors, and then appends none. With nocase identifiers are
// upper-cased.
std::uint32_t scanstatement(TokenStore& tokens, char const* text, std::size_t length, bool nocase);
// The same for a statement whose line feed follows the text but is not part of it, as with the
// pieces of a source line: the line feed ends the message of .ERROR and .WARNING, as it would if
// it were in the text; every other token reads the same without it.
std::uint32_t scanlinestatement(TokenStore& tokens, char const* text, std::size_t length,
                                bool nocase);

// A token as a store keeps it, and back.
inline Token storedtoken(TokenStore const& tokens, std::uint32_t index) {
    TypeToken const tt = tokens.type(index);
    if (!tokens.hastext(index)) {
        Token tok(tt);
        tok.number = tokens.number(index);
        return tok;
    }
    std::string_view const text = tokens.text(index);
    return text.empty() ? Token(tt) : Token(tt, text.data(), text.size());
}
// Throws std::logic_error for a token with both a number and a text.
void storetoken(TokenStore& tokens, Token const& tok);

// The tokens of one statement with a read cursor: a run of a TokenStore. A list scanned or built
// here owns its store, which its copies share until one of them is built on; a list set to a run
// of a store kept elsewhere (a line of the line store) is a view of it and owns nothing, so that
// store must outlive it. The list never holds the closing TypeEndLine; reading past its end yields
// TypeEndLine as often as asked.
class Tokenizer {
public:
    Tokenizer() : Tokenizer(false) {}
    explicit Tokenizer(bool nocasen)
        : store(nullptr), first(0), count(0), current(0), pastend(0), nocase(nocasen) {}
    explicit Tokenizer(TypeToken ttok);
    // Scans a statement text; throws the lexer's errors (no list survives a failed scan).
    Tokenizer(std::string const& line, bool nocasen);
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
        return tokenat(first + current++);
    }
    // Reads like gettoken, but only the kind: nothing is copied.
    TypeToken gettype() {
        if (current >= count) {
            ++pastend;
            return TypeEndLine;
        }
        return store->type(first + current++);
    }
    // Makes this a view of count tokens of a store from first on, rewound: nothing is copied, and
    // the list it held before is let go.
    void setrun(TokenStore const& viewed, std::uint32_t firstn, std::uint32_t countn,
                bool nocasen) {
        if (own) own.reset();
        store = &viewed;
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
    // Builds a list before any token has been read from it. A view, or a list whose store another
    // copy shares, first takes a store of its own with its tokens.
    void push_back(Token const& tok);
    // The same for count tokens of another store from first on, copied as stored.
    void append(TokenStore const& from, std::uint32_t firstn, std::uint32_t countn);
    void reset();
    bool empty() const { return count == 0; }
    std::uint32_t size() const { return count; }
    bool endswithparen() const;
    bool getnocase() const { return nocase; }

    friend std::ostream& operator<<(std::ostream& os, Tokenizer const& tz);

private:
    Token tokenat(std::uint32_t index) const { return storedtoken(*store, index); }
    // The store to build on: the list's own, unshared, taken with its tokens first if need be.
    TokenStore& buildstore();
    [[noreturn]] static void ungetfailure();
    [[noreturn]] static void underflow();

    // What the list reads: own, or the store it views.
    TokenStore const* store;
    // The list's own store, which holds the list and nothing else; none for a view.
    std::shared_ptr<TokenStore> own;
    std::uint32_t first;
    std::uint32_t count;
    // The cursor: an index into the run.
    std::uint32_t current;
    int pastend;
    bool nocase;
};

std::ostream& operator<<(std::ostream& os, Tokenizer const& tz);

#endif
