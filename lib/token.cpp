/*
 * Turns a statement's text into tokens and lets tokenizers view runs of them in a shared store.
 * TokenStore::scan reads punctuation, numbers and words straight from the text and hands other
 * characters to parsetoken, which picks a parser by the first character. Words are looked up in a
 * hash table built from one keyword list, which also gives the names for printing. A Tokenizer
 * holds a store, its first index, a count and a read position; copies share the store, and
 * appending makes a private one where the shared one can't be extended.
 */
#include "token.h"

#include "lumoxtypes.h"

#include <cstring>
#include <iostream>
#include <stdexcept>

namespace {

// One row ties a written form to its token kind. The list serves both directions, text to kind and
// kind to text, so operators such as "<<" have rows too, although the word lookup never meets
// them.
struct NameType {
    const char* name;
    TypeToken tt;
};

// Constant-initialised, so it is complete before any dynamic initialiser of the library runs.
constexpr NameType nt[] = {
    {"MOD", TypeMOD},
    {"SHL", TypeSHL},
    {"<<", TypeShlOp},
    {"SHR", TypeSHR},
    {">>", TypeShrOp},
    {"NOT", TypeNOT},
    {"EQ", TypeEQ},
    {"LT", TypeLT},
    {"LE", TypeLE},
    {"<=", TypeLeOp},
    {"GT", TypeGT},
    {"GE", TypeGE},
    {">=", TypeGeOp},
    {"NE", TypeNE},
    {"!=", TypeNeOp},
    {"NUL", TypeNUL},
    {"DEFINED", TypeDEFINED},
    {"HIGH", TypeHIGH},
    {"LOW", TypeLOW},
    {"&&", TypeBoolAnd},
    {"||", TypeBoolOr},
    {"##", TypeSharpSharp},

    {"ADC", TypeADC},
    {"ADD", TypeADD},
    {"AND", TypeAND},
    {"BIT", TypeBIT},
    {"CALL", TypeCALL},
    {"CCF", TypeCCF},
    {"CP", TypeCP},
    {"CPD", TypeCPD},
    {"CPDR", TypeCPDR},
    {"CPI", TypeCPI},
    {"CPIR", TypeCPIR},
    {"CPL", TypeCPL},
    {"DAA", TypeDAA},
    {"DEC", TypeDEC},
    {"DI", TypeDI},
    {"DJNZ", TypeDJNZ},
    {"EI", TypeEI},
    {"EX", TypeEX},
    {"EXX", TypeEXX},
    {"HALT", TypeHALT},
    {"IM", TypeIM},
    {"IN", TypeIN},
    {"INC", TypeINC},
    {"IND", TypeIND},
    {"INDR", TypeINDR},
    {"INI", TypeINI},
    {"INIR", TypeINIR},
    {"JP", TypeJP},
    {"JR", TypeJR},
    {"LD", TypeLD},
    {"LDD", TypeLDD},
    {"LDDR", TypeLDDR},
    {"LDI", TypeLDI},
    {"LDIR", TypeLDIR},
    {"NEG", TypeNEG},
    {"NOP", TypeNOP},
    {"OR", TypeOR},
    {"OTDR", TypeOTDR},
    {"OTIR", TypeOTIR},
    {"OUT", TypeOUT},
    {"OUTD", TypeOUTD},
    {"OUTI", TypeOUTI},
    {"POP", TypePOP},
    {"PUSH", TypePUSH},
    {"RES", TypeRES},
    {"RET", TypeRET},
    {"RETI", TypeRETI},
    {"RETN", TypeRETN},
    {"RL", TypeRL},
    {"RLA", TypeRLA},
    {"RLC", TypeRLC},
    {"RLCA", TypeRLCA},
    {"RLD", TypeRLD},
    {"RR", TypeRR},
    {"RRA", TypeRRA},
    {"RRC", TypeRRC},
    {"RRCA", TypeRRCA},
    {"RRD", TypeRRD},
    {"RST", TypeRST},
    {"SBC", TypeSBC},
    {"SCF", TypeSCF},
    {"SET", TypeSET},
    {"SLA", TypeSLA},
    {"SLL", TypeSLL},
    {"SRA", TypeSRA},
    {"SRL", TypeSRL},
    {"SUB", TypeSUB},
    {"XOR", TypeXOR},

    {"A", TypeA},
    {"AF", TypeAF},
    {"AF'", TypeAFp},
    {"B", TypeB},
    {"BC", TypeBC},
    {"D", TypeD},
    {"E", TypeE},
    {"DE", TypeDE},
    {"H", TypeH},
    {"L", TypeL},
    {"HL", TypeHL},
    {"SP", TypeSP},
    {"IX", TypeIX},
    {"IXH", TypeIXH},
    {"IXL", TypeIXL},
    {"IY", TypeIY},
    {"IYH", TypeIYH},
    {"IYL", TypeIYL},
    {"I", TypeI},
    {"R", TypeR},

    {"NZ", TypeNZ},
    {"Z", TypeZ},
    {"NC", TypeNC},
    {"C", TypeC},
    {"PO", TypePO},
    {"PE", TypePE},
    {"P", TypeP},
    {"M", TypeM},

    {"DEFB", TypeDEFB},
    {"DB", TypeDB},
    {"DEFM", TypeDEFM},
    {"DEFW", TypeDEFW},
    {"DW", TypeDW},
    {"DEFS", TypeDEFS},
    {"DS", TypeDS},
    {"EQU", TypeEQU},
    {"DEFL", TypeDEFL},
    {"ORG", TypeORG},
    {"INCLUDE", TypeINCLUDE},
    {"INCBIN", TypeINCBIN},
    {"IF", TypeIF},
    {"ELSE", TypeELSE},
    {"ENDIF", TypeENDIF},
    {"PUBLIC", TypePUBLIC},
    {"END", TypeEND},
    {"LOCAL", TypeLOCAL},
    {"PROC", TypePROC},
    {"ENDP", TypeENDP},
    {"MACRO", TypeMACRO},
    {"ENDM", TypeENDM},
    {"EXITM", TypeEXITM},
    {"REPT", TypeREPT},
    {"IRP", TypeIRP},
    {".ERROR", Type_ERROR},
    {".WARNING", Type_WARNING},
    {".SHIFT", Type_SHIFT},
};

// Together with the duplicate check in KeywordMaps, an equal count means that no kind is left out.
// A new kind needs its row in nt, or the build stops here.
static_assert(sizeof(nt) / sizeof(nt[0]) == TypeLastName - TypeFirstName + 1,
              "one keyword row per keyword value");

// Handles ASCII letters only and ignores the locale; other characters, codes above 127 included,
// pass unchanged.
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Keyword lookup without building a string: an open-addressed table of the written forms, each
// packed into one number.
class KeywordTable {
public:
    // The longest written form (".WARNING"); any longer word is no keyword.
    static const std::size_t maxlength = 8;

    // A word of up to eight characters, upper-cased and packed into one number, first character
    // highest: the key compares whole words at once.
    // len from 1 to maxlength.
    static std::uint64_t key(const char* text, std::size_t len) {
        std::uint64_t k = 0;
        for (std::size_t i = 0; i < len; ++i)
            k = k << 8 | static_cast<unsigned char>(upper(text[i]));
        // Moves short words to the top bytes: "A" becomes 0x41 shifted left by 56 bits. The unused
        // low bytes are zero, so "A" and "AF" get different keys. An empty word would shift by 64
        // bits, which C++ leaves undefined, hence the lower limit on len.
        return k << 8 * (maxlength - len);
    }

    void insert(const char* name, TypeToken tt) {
        std::uint64_t const k = key(name, std::strlen(name));
        std::size_t i = slotof(k);
        // Linear probing: stops at a free slot or at the same key, whose entry is then replaced.
        // For a new key the loop ends only because the table keeps free slots.
        while (slots[i].key != 0 && slots[i].key != k)
            i = (i + 1) % size;
        slots[i] = Slot{k, tt};
    }
    TypeToken find(std::uint64_t k) const {
        // A free slot ends the search, since insert would have put the word there or earlier in
        // the run. This holds because entries are never removed.
        for (std::size_t i = slotof(k); slots[i].key != 0; i = (i + 1) % size)
            if (slots[i].key == k) return slots[i].tt;
        return TypeUndef;
    }

private:
    // A power of two well above the 146 rows keeps the probe runs short.
    static const std::size_t size = 1024;
    static std::size_t slotof(std::uint64_t k) {
        // The product wraps modulo 2^64 and its top ten bits (64 - 54) give a slot from 0 to 1023.
        // The shift is tied to size: change one and the other must follow.
        return static_cast<std::size_t>((k * 0x9E3779B97F4A7C15u) >> 54);
    }
    struct Slot {
        // 0: free; no written form is empty.
        std::uint64_t key;
        TypeToken tt;
    };
    // The empty initialiser is needed: it zeroes the keys, and zero is what marks a slot as free.
    Slot slots[size] = {};
};

// Holds both lookups, filled in one pass over nt so that they agree. The pointers in invmap refer
// to string literals, which live as long as the program, so nothing has to be freed.
struct KeywordMaps {
    KeywordTable tmap;
    // Written forms indexed by value - TypeFirstName.
    const char* invmap[TypeLastName - TypeFirstName + 1] = {};
    KeywordMaps();
};

// Every value from TypeFirstName to TypeLastName must be assigned exactly once.
KeywordMaps::KeywordMaps() {
    // Indexed by the kind itself, so the two range checks in the loop must come before it is
    // touched.
    bool used[TypeLastName + 1] = {};
    // Duplicates and gaps are only noted at first, so that all of them are printed before the
    // constructor throws.
    bool checkfailed = false;
    for (NameType const& row : nt) {
        if (row.tt < TypeFirstName) throw std::logic_error("tt >= TypeFirstName");
        if (row.tt > TypeLastName) throw std::logic_error("tt <= TypeLastName");
        if (used[row.tt]) {
            std::cerr << "Type " << static_cast<int>(row.tt) << " duplicated" << std::endl;
            checkfailed = true;
        }
        used[row.tt] = true;
        tmap.insert(row.name, row.tt);
        invmap[row.tt - TypeFirstName] = row.name;
    }
    // Finds kinds without a row; for these, invmap would still hold a null pointer.
    for (int i = TypeFirstName; i <= TypeLastName; ++i) {
        if (!used[i]) {
            std::cerr << "Type " << i << " unasigned" << std::endl;
            checkfailed = true;
        }
    }
    if (checkfailed) throw std::logic_error("! checkfailed");
}

// Built on first use, so static initialisers of other files may already name tokens.
KeywordMaps const& maps() {
    // A function-local static is initialised once, by the first caller, even when several threads
    // arrive together. It is const, so later readers need no lock.
    static KeywordMaps const instance;
    return instance;
}

class mapiniter {
public:
    // Constructing the static instance builds the tables during start-up, so a bad keyword list
    // shows at once and not at the first statement scanned.
    mapiniter() { maps(); }
    static mapiniter instance;
};

mapiniter mapiniter::instance;

// The logic errors stand for wrong use of the tokenizer, the runtime errors for bad source text. A
// throw copies the object, so these constants are never altered.
const std::logic_error tokenizerunderflow("Tokenizer underflowed");
const std::logic_error missingfilename("Missing filename");
const std::runtime_error unclosed("Unclosed literal");
const std::runtime_error invalidhex("Invalid hexadecimal number");
const std::runtime_error invalidnumber("Inavlid numeric format");
const std::runtime_error outofrange("Number out of range");
const std::runtime_error needfilename("Filename required");
const std::runtime_error invalidfilename("Invalid file name");

class UnexpectedChar : public std::runtime_error {
public:
    explicit UnexpectedChar(char c) : std::runtime_error("Unexpected character: " + chartostr(c)) {}

private:
    static std::string chartostr(char c) {
        unsigned char u = static_cast<unsigned char>(c);
        // Only printable ASCII is shown as itself; other codes go through hex2str, so a control
        // character can't garble the message.
        if (u >= 32 && u <= 126) return std::string("'") + c + "'";
        return "&" + hex2str(u);
    }
};

inline TypeToken getliteraltoken(const char* text, std::size_t len) {
    // Must come before key, which packs at most eight characters. A longer word gets TypeUndef,
    // the same answer as an unknown short one.
    if (len > KeywordTable::maxlength) return TypeUndef;
    return maps().tmap.find(KeywordTable::key(text, len));
}

// Character classes: codes 128 to 255 belong to none of them.
// The classes of each character code, looked up once per character instead of compared.
enum CharClass : unsigned char {
    // Each class has its own bit, so one lookup can test several at once, as isnumberchar does
    // with letters and digits.
    ccLetter = 1,
    ccDigit = 2,
    ccHex = 4,
    ccSpace = 8,
    ccBeginId = 16,
    ccId = 32,
    ccSingle = 64,
};

struct CharClasses {
    unsigned char of[256];
};

constexpr CharClasses makecharclasses() {
    CharClasses t{};
    for (int c = 0; c < 256; ++c) {
        bool const letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        bool const digit = c >= '0' && c <= '9';
        bool const hex = digit || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        bool const space =
            c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
        // '$' may continue an identifier but not begin one, because a leading '$' starts a
        // hexadecimal number or stands alone.
        bool const beginid = letter || c == '.' || c == '?' || c == '@' || c == '_';
        bool const id = beginid || digit || c == '$';
        // Only characters that never start a longer token belong here. '<' and '&' are left out
        // because they may open "<<" or "&&" and need a parser.
        bool const single = c == '(' || c == ')' || c == '*' || c == '+' || c == ',' || c == '-' ||
                            c == '/' || c == ':' || c == '=' || c == '[' || c == ']' || c == '~';
        t.of[c] = static_cast<unsigned char>((letter ? ccLetter : 0) | (digit ? ccDigit : 0) |
                                             (hex ? ccHex : 0) | (space ? ccSpace : 0) |
                                             (beginid ? ccBeginId : 0) | (id ? ccId : 0) |
                                             (single ? ccSingle : 0));
    }
    return t;
}

// Computed at compile time, so static initialisers of other files can already scan text.
constexpr CharClasses charclasses = makecharclasses();

// The end of the text (-1) belongs to no class.
inline bool inclass(int c, unsigned cc) {
    // The range test comes first because c may be -1, which would read before the start of the
    // table.
    return c >= 0 && c < 256 && (charclasses.of[c] & cc) != 0;
}

// The classes of a character read from a text.
inline unsigned classof(char c) {
    // Where char is signed, a byte such as 0xE9 is negative; the cast keeps the index between 0
    // and 255.
    return charclasses.of[static_cast<unsigned char>(c)];
}

bool isdigit10(int c) {
    return inclass(c, ccDigit);
}
bool ishexdigit(int c) {
    return inclass(c, ccHex);
}
bool isspacechar(int c) {
    return inclass(c, ccSpace);
}

int digitvalue(int c) {
    if (isdigit10(c)) return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    // 99 is above each base used here (2, 8, 10 and 16), so digitsvalue refuses it with the same
    // comparison that refuses a 9 in octal.
    return 99;
}

// A character stream over the statement text with one character of put-back.
class CharStream {
public:
    // Lies outside 0 to 255, the range of real characters, so neither a zero byte nor byte 255 in
    // the text is taken for the end.
    static const int eof = -1;
    CharStream(char const* text, std::size_t length) : s(text), size(length), pos(0) {}
    int get() {
        if (pos >= size) {
            pos = size + 1; // remembers that the end was read, so unget puts nothing back
            return eof;
        }
        return static_cast<unsigned char>(s[pos++]);
    }
    int peek() const { return pos < size ? static_cast<unsigned char>(s[pos]) : eof; }
    // The next character's place in the text.
    char const* here() const { return s + (pos < size ? pos : size); }
    void unget() {
        // After a read at the end pos is size + 1, so this step only returns to size. Without it,
        // unget after eof would hand out the last character twice.
        if (pos > size)
            pos = size;
        else if (pos > 0)
            --pos;
    }
    std::string rest() {
        std::string r = pos < size ? std::string(s + pos, size - pos) : std::string();
        pos = size;
        return r;
    }

private:
    char const* s;
    std::size_t size;
    std::size_t pos;
};

// Value of digits in a base, or invalidnumber. Range is the caller's concern: saturates at
// 0xFFFFFFFF, which still tells every range test apart.
std::uint32_t digitsvalue(char const* digits, std::size_t length, unsigned base) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        unsigned d = static_cast<unsigned>(digitvalue(static_cast<unsigned char>(digits[i])));
        // The first digit too large for the base fails the whole number: "12" in base 2 stops at
        // the 2.
        if (d >= base) throw invalidnumber;
        value = value * base + d;
        // Capping at each step keeps value below 2^32, so the next multiplication can't overflow
        // 64 bits however long the text is.
        if (value > 0xFFFFFFFFu) value = 0xFFFFFFFFu;
    }
    return static_cast<std::uint32_t>(value);
}

std::uint32_t digitsvalue(std::string const& digits, unsigned base) {
    return digitsvalue(digits.data(), digits.size(), base);
}

Token rangedvalue(std::string const& digits, unsigned base) {
    std::uint32_t v = digitsvalue(digits, base);
    // Prefixed numbers are checked, while those read by numbervalue wrap: #10000 raises
    // outofrange, but decimal 65536 becomes 0.
    if (v > 0xFFFF) throw outofrange;
    return Token(static_cast<unsigned short>(v));
}

// Collects characters accepted by the predicate, dropping '$'; the first other one is put back.
template <typename Pred>
std::string collect(CharStream& cs, Pred accept) {
    std::string r;
    for (;;) {
        int c = cs.get();
        if (c == CharStream::eof) break;
        // Tested before the predicate, so '$' works as a separator between digits: #12$34 is read
        // as 1234 hexadecimal.
        if (c == '$') continue;
        if (!accept(c)) {
            cs.unget();
            break;
        }
        r += static_cast<char>(c);
    }
    return r;
}

// The '!' has already been read on entry. The next character is only peeked at, so one that isn't
// part of the token stays in the stream; parseless, parsegreat and parseor work the same way.
Token parsenot(CharStream& cs) {
    if (cs.peek() == '=') {
        cs.get();
        return Token(TypeNeOp);
    }
    return Token(static_cast<TypeToken>('!'));
}

// Reads a double-quoted text with backslash escapes, after the opening quote. The text may be
// empty, but reaching the end without a closing quote raises unclosed, also right after a
// backslash.
Token parsestringc(CharStream& cs) {
    std::string r;
    for (;;) {
        int c = cs.get();
        if (c == CharStream::eof) throw unclosed;
        if (c == '"') break;
        if (c != '\\') {
            r += static_cast<char>(c);
            continue;
        }
        c = cs.get();
        switch (c) {
        case CharStream::eof: throw unclosed;
        case 'a': r += '\a'; break;
        case 'n': r += '\n'; break;
        case 'r': r += '\r'; break;
        case 't': r += '\t'; break;
        case 'x':
        case 'X': {
            unsigned v = 0;
            // Takes at most two hexadecimal digits: "\x414" is the character 0x41 followed by '4'.
            // With no digit after the x, the value stays 0.
            for (int i = 0; i < 2 && ishexdigit(cs.peek()); ++i)
                v = v * 16 + static_cast<unsigned>(digitvalue(cs.get()));
            r += static_cast<char>(v);
            break;
        }
        default:
            if (c >= '0' && c <= '7') {
                unsigned v = static_cast<unsigned>(c - '0');
                // The first octal digit is in v already, so two more make the usual maximum of
                // three.
                for (int i = 0; i < 2 && cs.peek() >= '0' && cs.peek() <= '7'; ++i)
                    v = v * 8 + static_cast<unsigned>(cs.get() - '0');
                // Three octal digits can exceed a byte: "\777" is 511 and is cut to 255.
                r += static_cast<char>(v & 0xFF);
            } else {
                // Any other escaped character stands for itself, which is how a quote or a
                // backslash gets into the text.
                r += static_cast<char>(c);
            }
        }
    }
    return Token(TypeLiteral, r);
}

Token parsesharp(CharStream& cs) {
    if (cs.peek() == '#') {
        cs.get();
        return Token(TypeSharpSharp);
    }
    std::string digits = collect(cs, ishexdigit);
    if (digits.empty()) return Token(static_cast<TypeToken>('#'));
    return rangedvalue(digits, 16);
}

Token parsedollar(CharStream& cs) {
    // Decided by a peek, so that in a case like "$+2" the '+' is still there for the next token.
    if (!ishexdigit(cs.peek())) return Token(static_cast<TypeToken>('$'));
    return rangedvalue(collect(cs, ishexdigit), 16);
}

Token parsepercent(CharStream& cs) {
    int c = cs.peek();
    if (c != '0' && c != '1') return Token(static_cast<TypeToken>('%'));
    // Collects binary digits only, and the peek above has made sure that there is at least one.
    return rangedvalue(collect(cs, [](int ch) { return ch == '0' || ch == '1'; }), 2);
}

Token parseampersand(CharStream& cs) {
    int c = cs.get();
    unsigned base = 16;
    switch (c) {
    case CharStream::eof: return Token(static_cast<TypeToken>('&'));
    case '&': return Token(TypeBoolAnd);
    case 'H':
    case 'h': break;
    case 'O':
    case 'o': base = 8; break;
    case 'X':
    case 'x': base = 2; break;
    default:
        // This character may already be the first digit, so it goes back before collecting: &FF is
        // 255. The letters H, O and X are prefixes and stay consumed.
        cs.unget();
        if (!ishexdigit(c)) return Token(static_cast<TypeToken>('&'));
    }
    // Hexadecimal digits are collected whatever the base, so &O19 arrives whole and raises
    // invalidnumber for its 9 instead of splitting into two tokens.
    std::string digits = collect(cs, ishexdigit);
    // Reached when a prefix has no digits after it, as in &H alone.
    if (digits.empty()) throw invalidnumber;
    return rangedvalue(digits, base);
}

Token parsestringasm(CharStream& cs) {
    std::string r;
    for (;;) {
        int c = cs.get();
        if (c == CharStream::eof) throw unclosed;
        if (c == '\'') {
            // A doubled quote stands for one quote and a single one ends the text: 'it''s' gives
            // it's. Backslashes have no special meaning in this form.
            if (cs.peek() != '\'') break;
            cs.get();
        }
        r += static_cast<char>(c);
    }
    return Token(TypeLiteral, r);
}

Token parseless(CharStream& cs) {
    switch (cs.peek()) {
    case '<': cs.get(); return Token(TypeShlOp);
    case '=': cs.get(); return Token(TypeLeOp);
    default: return Token(static_cast<TypeToken>('<'));
    }
}

Token parsegreat(CharStream& cs) {
    switch (cs.peek()) {
    case '=': cs.get(); return Token(TypeGeOp);
    case '>': cs.get(); return Token(TypeShrOp);
    default: return Token(static_cast<TypeToken>('>'));
    }
}

Token parseor(CharStream& cs) {
    if (cs.peek() == '|') {
        cs.get();
        return Token(TypeBoolOr);
    }
    return Token(static_cast<TypeToken>('|'));
}

// No range error here: the value is taken modulo 65536. The text holds no '$'.
unsigned short numbervalue(char const* text, std::size_t len) {
    unsigned base = 10;
    // The prefix is tested before the suffix because hexadecimal digits may end in B or D: 0x1B is
    // 27, not a binary number.
    if (len >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text += 2;
        len -= 2;
        if (len == 0) throw invalidhex;
        base = 16;
    } else {
        // The last character may name the base: 101B is 5, 17Q is 15 and 0FFH is 255. len must not
        // be 0. Both callers pass a text that starts with a digit, so at least one digit remains
        // once the suffix is taken off.
        switch (text[len - 1]) {
        case 'B':
        case 'b': base = 2; break;
        case 'D':
        case 'd': base = 10; break;
        case 'H':
        case 'h': base = 16; break;
        case 'O':
        case 'o':
        case 'Q':
        case 'q': base = 8; break;
        default: base = 0; break;
        }
        if (base != 0)
            --len;
        else
            base = 10;
    }
    // Plain decimal digits, the common case, without the general digit walk.
    if (base == 10 && len <= 4) {
        unsigned value = 0;
        std::size_t i = 0;
        for (; i < len && text[i] >= '0' && text[i] <= '9'; ++i)
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
        // A character that isn't a digit stops the loop early; the text then goes to digitsvalue,
        // which raises invalidnumber for something like 12Z.
        if (i == len) return static_cast<unsigned short>(value);
    }
    return static_cast<unsigned short>(digitsvalue(text, len, base) & 0xFFFF);
}

// The same for a text that may hold '$', which is dropped.
unsigned short numbervalue(char const* begin, std::size_t len, bool dollar) {
    // A copy is made only when there is a '$' to drop, as in 1$000, which is read as 1000.
    if (!dollar) return numbervalue(begin, len);
    std::string copy;
    for (std::size_t i = 0; i < len; ++i)
        if (begin[i] != '$') copy += begin[i];
    return numbervalue(copy.data(), copy.size());
}

// A number runs over letters, digits and '$'.
inline bool isnumberchar(int c) {
    // Letters are taken even if they can't be digits, so 12XY is one faulty number and not a
    // number followed by a word.
    return c == '$' || inclass(c, ccLetter | ccDigit);
}

// The first digit has been read; the text is read in place.
Token parsedigit(CharStream& cs) {
    // The first digit is already consumed, so the number begins one character before the stream's
    // position.
    char const* const begin = cs.here() - 1;
    bool dollar = false;
    for (int c = cs.peek(); isnumberchar(c); c = cs.peek()) {
        dollar = dollar || c == '$';
        cs.get();
    }
    return Token(numbervalue(begin, static_cast<std::size_t>(cs.here() - begin), dollar));
}

bool ischarbeginidentifier(int c) {
    return inclass(c, ccBeginId);
}

bool ischaridentifier(int c) {
    return inclass(c, ccId);
}

// The kind of a word read in place: its keyword (AF' taken whole), or TypeIdentifier.
inline TypeToken wordkind(CharStream& cs, char const* begin, std::size_t len) {
    TypeToken const tt = getliteraltoken(begin, len);
    if (tt == TypeUndef) return TypeIdentifier;
    // The apostrophe isn't an identifier character, so the word ends before it. Left in the
    // stream, it would be taken for the start of a quoted text.
    if (tt == TypeAF && cs.peek() == '\'') {
        cs.get();
        return TypeAFp;
    }
    return tt;
}

// An identifier's text: '$' dropped and, without case, letters raised.
__attribute__((noinline)) std::string identifiertext(char const* begin, std::size_t len,
                                                     bool nocase) {
    // The result is never empty, since an identifier can't start with '$'.
    std::string text;
    text.reserve(len);
    for (std::size_t i = 0; i < len; ++i)
        if (begin[i] != '$') text += nocase ? upper(begin[i]) : begin[i];
    return text;
}

Token parseidentifier(CharStream& cs, int first, bool nocase) {
    // A '?' is a token of its own unless an identifier character follows, in which case it begins
    // a name such as ?loop.
    if (first == '?' && !ischaridentifier(cs.peek())) return Token(static_cast<TypeToken>('?'));
    // The word is read in place; only an identifier's text is copied out.
    char const* const begin = cs.here() - 1;
    while (ischaridentifier(cs.peek()))
        cs.get();
    std::size_t const len = static_cast<std::size_t>(cs.here() - begin);
    // The lookup sees the word as written, before any '$' is dropped, so LD$ is not the keyword
    // but an identifier with the text LD.
    TypeToken const tt = wordkind(cs, begin, len);
    if (tt != TypeIdentifier) return Token(tt);
    return Token(TypeIdentifier, identifiertext(begin, len, nocase));
}

// The characters that are a token by themselves.
bool issinglechartoken(int c) {
    return inclass(c, ccSingle);
}

// Out of line: the scanner's loop keeps its registers for the common tokens.
__attribute__((noinline)) Token parsetoken(CharStream& cs, bool nocase) {
    int c;
    // The end of the text belongs to no class, so this loop also stops there.
    do
        c = cs.get();
    while (isspacechar(c));
    switch (c) {
    case CharStream::eof: return Token(TypeEndLine);
    case '!': return parsenot(cs);
    case '"': return parsestringc(cs);
    case '#': return parsesharp(cs);
    case '$': return parsedollar(cs);
    case '%': return parsepercent(cs);
    case '&': return parseampersand(cs);
    case '\'': return parsestringasm(cs);
    // A comment counts as the end of the line: scan stops at this kind and never looks at the text
    // behind the ';'.
    case ';': return Token(TypeEndLine);
    case '<': return parseless(cs);
    case '>': return parsegreat(cs);
    case '|': return parseor(cs);
    default: break;
    }
    if (issinglechartoken(c)) return Token(static_cast<TypeToken>(c));
    if (isdigit10(c)) return parsedigit(cs);
    if (ischarbeginidentifier(c)) return parseidentifier(cs, c, nocase);
    // Left for characters that no rule accepts, such as '{' or codes above 127.
    throw UnexpectedChar(static_cast<char>(c));
}

std::string parseincludefile(CharStream& cs) {
    int c;
    do
        c = cs.get();
    while (isspacechar(c));
    if (c == CharStream::eof) throw needfilename;
    std::string name;
    // A quoted name may hold spaces and ends only at the same kind of quote, with no escapes. If
    // the closing quote is absent, invalidfilename is raised.
    if (c == '"' || c == '\'') {
        int close = c;
        for (;;) {
            c = cs.get();
            if (c == CharStream::eof) throw invalidfilename;
            if (c == close) break;
            name += static_cast<char>(c);
        }
        return name;
    }
    // A bare name runs to the next white space, so a ';' directly behind it becomes part of the
    // name.
    while (c != CharStream::eof && !isspacechar(c)) {
        name += static_cast<char>(c);
        c = cs.get();
    }
    if (c != CharStream::eof) cs.unget();
    return name;
}

// Skips leading white space and takes everything else to the end, a ';' included, so no comment
// can follow a message.
std::string parsemessage(CharStream& cs) {
    while (isspacechar(cs.peek()))
        cs.get();
    return cs.rest();
}

} // namespace

std::string gettokenname(TypeToken tt) {
    if (tt >= TypeFirstName && tt <= TypeLastName) return maps().invmap[tt - TypeFirstName];
    // Outside the keyword range, a single-character token has its character code as its kind, so
    // the kind itself yields the name.
    return std::string(1, static_cast<char>(static_cast<std::uint32_t>(tt) & 0xFF));
}

unsigned short Token::num() const {
    if (tt != TypeNumber) throw std::logic_error("tt == TypeNumber");
    return number;
}

std::string Token::str() const {
    switch (tt) {
    case TypeUndef: return "(undef)";
    case TypeEndLine: return "(eol)";
    case TypeIdentifier:
    case TypeLiteral: return s;
    // Numbers are printed through hex4str whatever base they were written in, so printing doesn't
    // give back the source text.
    case TypeNumber: return hex4str(number);
    default: return gettokenname(tt);
    }
}

std::ostream& operator<<(std::ostream& os, Token const& tok) {
    return os << tok.str();
}

void TokenStore::push_back(Token const& tok) {
    push(tok.tt, tok.number, tok.s.data(), tok.s.size());
}

void TokenStore::mixedtoken() {
    throw std::logic_error("Token with both a number and a text");
}

void TokenStore::kindoutofrange() {
    throw std::logic_error("Token kind out of range");
}

std::uint32_t TokenStore::pushtext(char const* text, std::size_t length) {
    // The returned offset is where the length bytes start, not the text itself. With the length
    // stored in front, a text may contain zero bytes.
    std::uint32_t const at = static_cast<std::uint32_t>(texts.size());
    std::uint32_t const len = static_cast<std::uint32_t>(length);
    char lenbytes[sizeof len];
    // Copied bytewise because a record may start at any offset in texts, where a 32-bit integer
    // might not be aligned.
    std::memcpy(lenbytes, &len, sizeof len);
    texts.insert(texts.end(), lenbytes, lenbytes + sizeof len);
    texts.insert(texts.end(), text, text + length);
    return at;
}

void TokenStore::truncate(std::uint32_t index) {
    for (std::uint32_t i = index; i < entries.size(); ++i) {
        Entry const& e = entries[i];
        // Texts lie in the order of their entries, so the first removed entry that has one marks
        // where the tail to cut begins. Entries without a text say nothing about it and are passed
        // over.
        if (!hastext(static_cast<TypeToken>(e.tt)) || e.text() == notext) continue;
        texts.resize(e.text());
        break;
    }
    entries.resize(index);
}

// No store is made yet; with a count of 0 it isn't needed, and push_back creates one on the first
// append.
Tokenizer::Tokenizer() : first(0), count(0), current(0), pastend(0), nocase(false) {}

Tokenizer::Tokenizer(bool nocasen) : first(0), count(0), current(0), pastend(0), nocase(nocasen) {}

Tokenizer::Tokenizer(TypeToken ttok) : Tokenizer(false) {
    push_back(Token(ttok));
}

Tokenizer::Tokenizer(std::string const& line, bool nocasen)
    : store(std::make_shared<TokenStore>()), first(0), count(0), current(0), pastend(0),
      nocase(nocasen) {
    // The store is new, so the run starts at 0 and is as long as what scan appended.
    count = store->scan(line, nocase);
}

// Makes a view of tokens that are already in the shared store; none are copied, and reading starts
// at the first of them.
Tokenizer::Tokenizer(std::shared_ptr<TokenStore> const& shared, std::uint32_t firstn,
                     std::uint32_t countn, bool nocasen)
    : store(shared), first(firstn), count(countn), current(0), pastend(0), nocase(nocasen) {}

// The common tokens (punctuation, numbers, keywords and plain identifiers) are read here straight
// from the text; every other case goes through parsetoken on a stream over the rest of the text.
std::uint32_t TokenStore::scan(char const* text, std::size_t length, bool nocase) {
    // Remembered for two uses: the count returned at the end and the point to go back to when
    // scanning fails.
    std::uint32_t const first = size();
    char const* p = text;
    char const* const end = text + length;
    try {
        // A leading line number is dropped.
        while (p != end && (classof(*p) & ccDigit) != 0)
            ++p;
        for (;;) {
            while (p != end && (classof(*p) & ccSpace) != 0)
                ++p;
            if (p == end) break;
            char const c = *p;
            unsigned const cc = classof(c);
            TypeToken tt;
            if ((cc & ccSingle) != 0) {
                tt = static_cast<TypeToken>(static_cast<unsigned char>(c));
                push(tt, 0, nullptr, 0);
                ++p;
                continue;
            }
            if ((cc & ccDigit) != 0) {
                char const* const begin = p;
                bool dollar = false;
                // The first character is known to be a digit, so the run can go on over letters,
                // digits and '$' and leave the checking to numbervalue.
                for (++p; p != end && isnumberchar(static_cast<unsigned char>(*p)); ++p)
                    dollar = dollar || *p == '$';
                push(TypeNumber, numbervalue(begin, static_cast<std::size_t>(p - begin), dollar),
                     nullptr, 0);
                continue;
            }
            // '?' is left to parsetoken, because it may be a token by itself.
            if ((cc & ccBeginId) != 0 && c != '?') {
                char const* const begin = p;
                while (p != end && (classof(*p) & ccId) != 0)
                    ++p;
                std::size_t const len = static_cast<std::size_t>(p - begin);
                tt = getliteraltoken(begin, len);
                if (tt == TypeUndef) {
                    // Stored as written unless '$' is to be dropped or letters raised.
                    bool asis = true;
                    // Saves building a string for most words. Without nocase, loop1 is stored
                    // straight from the text; with it, the lower-case letters lead to a copy that
                    // reads LOOP1.
                    for (std::size_t i = 0; i < len && asis; ++i)
                        asis = begin[i] != '$' && !(nocase && begin[i] >= 'a' && begin[i] <= 'z');
                    if (asis) {
                        push(TypeIdentifier, 0, begin, len);
                    } else {
                        std::string const name = identifiertext(begin, len, nocase);
                        push(TypeIdentifier, 0, name.data(), name.size());
                    }
                    continue;
                }
                // The same rule as in wordkind, repeated because this path works on a pointer and
                // has no stream.
                if (tt == TypeAF && p != end && *p == '\'') {
                    ++p;
                    tt = TypeAFp;
                }
                push(tt, 0, nullptr, 0);
            } else {
                // The stream covers the same text from p on, so after parsing, here() is a valid
                // new value for p.
                CharStream cs(p, static_cast<std::size_t>(end - p));
                Token tok = parsetoken(cs, nocase);
                // Comes back at the end of the text or at a ';'; it ends the scan and is not
                // stored as a token.
                if (tok.type() == TypeEndLine) break;
                push_back(tok);
                tt = tok.type();
                p = cs.here();
            }
            // What follows these is not tokens: a file name, or a message to the end.
            if (tt == TypeINCLUDE || tt == TypeINCBIN || tt == Type_ERROR || tt == Type_WARNING) {
                CharStream cs(p, static_cast<std::size_t>(end - p));
                bool const file = tt == TypeINCLUDE || tt == TypeINCBIN;
                push_back(Token(TypeLiteral, file ? parseincludefile(cs) : parsemessage(cs)));
                p = cs.here();
            }
        }
    } catch (...) {
        // Takes back the tokens added by this call, so a store that also holds other runs is as it
        // was before the failed line.
        truncate(first);
        throw;
    }
    return size() - first;
}

// Shares the store instead of copying tokens. The copy starts reading at its first token, however
// far the source had got.
Tokenizer::Tokenizer(Tokenizer const& tz)
    : store(tz.store), first(tz.first), count(tz.count), current(0), pastend(0), nocase(tz.nocase) {
}

Tokenizer::Tokenizer(Tokenizer&& tz) noexcept
    : store(std::move(tz.store)), first(tz.first), count(tz.count), current(0), pastend(0),
      nocase(tz.nocase) {
    // Leaves the source as an empty run without a store, which can be filled again with push_back.
    tz.first = tz.count = tz.current = 0;
    tz.pastend = 0;
}

Tokenizer& Tokenizer::operator=(Tokenizer const& tz) {
    // Assigning an object to itself leaves the tokens alone and only rewinds it.
    if (this != &tz) {
        store = tz.store;
        first = tz.first;
        count = tz.count;
    }
    current = 0;
    pastend = 0;
    nocase = tz.nocase;
    return *this;
}

Tokenizer& Tokenizer::operator=(Tokenizer&& tz) noexcept {
    // Without this test, a self-move would hand the store to itself and then reset it, losing the
    // tokens.
    if (this != &tz) {
        store = std::move(tz.store);
        first = tz.first;
        count = tz.count;
        tz.store.reset();
        tz.first = tz.count = tz.current = 0;
        tz.pastend = 0;
    }
    current = 0;
    pastend = 0;
    nocase = tz.nocase;
    return *this;
}

void Tokenizer::setstore(std::shared_ptr<TokenStore> const& shared) {
    // The first index and the count stay as they are, so this run's tokens must be at the same
    // indices in the new store.
    store = shared;
}

void Tokenizer::ungetfailure() {
    throw std::logic_error("current == tokenlist.end ()");
}

void Tokenizer::underflow() {
    throw tokenizerunderflow;
}

std::string Tokenizer::getincludefile() {
    Token tok = gettoken();
    // scan puts the file name as a literal right behind INCLUDE or INCBIN, so this must be called
    // when that literal is the next token. Any other kind raises missingfilename.
    if (tok.type() != TypeLiteral) throw missingfilename;
    return tok.str();
}

void Tokenizer::push_back(Token const& tok) {
    // Appending in place only where nobody else reads the store and the run ends at its end.
    if (!store || store.use_count() > 1 || first + count != store->size()) {
        auto own = std::make_shared<TokenStore>();
        for (std::uint32_t i = 0; i < count; ++i)
            own->push_back(store->get(first + i));
        store = std::move(own);
        first = 0;
    }
    store->push_back(tok);
    ++count;
    // Appending also rewinds, so reading starts again at the first token.
    current = 0;
    pastend = 0;
}

void Tokenizer::reset() {
    current = 0;
    pastend = 0;
}

bool Tokenizer::endswithparen() const {
    // Needed before the index below: with a count of 0, first + count - 1 would lie before the run
    // or wrap around.
    if (count == 0) throw std::logic_error("! tokenlist.empty ()");
    return store->type(first + count - 1) == static_cast<TypeToken>(')');
}

std::ostream& operator<<(std::ostream& os, Tokenizer const& tz) {
    // Each token is followed by a space, the last one too. For an empty run the loop never touches
    // the store, which may be null then.
    for (std::uint32_t i = 0; i < tz.count; ++i)
        os << tz.store->get(tz.first + i).str() << ' ';
    return os;
}
