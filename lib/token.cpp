#include "token.h"

#include "lumoxtypes.h"

#include <cstring>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string_view>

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
    // The slot is the top bits of the key's product, as many as index the slots.
    static const unsigned shift = 54;
    static_assert(std::size_t(1) << (64 - shift) == size, "the hash reaches every slot, no more");
    static std::size_t slotof(std::uint64_t k) {
        return static_cast<std::size_t>((k * 0x9E3779B97F4A7C15u) >> shift);
    }
    struct Slot {
        // 0: free; no written form is empty.
        std::uint64_t key;
        TypeToken tt;
    };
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

// The classes of each character code, looked up once per character instead of compared. Codes
// 128 to 255 belong to none of them.
enum CharClass : unsigned char {
    ccLetter = 1,
    ccDigit = 2,
    ccHex = 4,
    ccSpace = 8,
    ccBeginId = 16,
    ccId = 32,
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
        bool const beginid = letter || c == '.' || c == '?' || c == '@' || c == '_';
        bool const id = beginid || digit || c == '$';
        t.of[c] = static_cast<unsigned char>((letter ? ccLetter : 0) | (digit ? ccDigit : 0) |
                                             (hex ? ccHex : 0) | (space ? ccSpace : 0) |
                                             (beginid ? ccBeginId : 0) | (id ? ccId : 0));
    }
    return t;
}

// Computed at compile time, so static initialisers of other files can already scan text.
constexpr CharClasses charclasses = makecharclasses();

inline bool inclass(char c, unsigned cc) {
    return (charclasses.of[static_cast<unsigned char>(c)] & cc) != 0;
}

inline bool isdigit10(char c) {
    return inclass(c, ccDigit);
}
inline bool ishexdigit(char c) {
    return inclass(c, ccHex);
}
inline bool isbinarydigit(char c) {
    return c == '0' || c == '1';
}
inline bool isoctaldigit(char c) {
    return c >= '0' && c <= '7';
}
inline bool isspacechar(char c) {
    return inclass(c, ccSpace);
}
inline bool ischarbeginidentifier(char c) {
    return inclass(c, ccBeginId);
}
inline bool ischaridentifier(char c) {
    return inclass(c, ccId);
}
// A number runs over letters, digits and '$'.
inline bool isnumberchar(char c) {
    return c == '$' || inclass(c, ccLetter | ccDigit);
}

// The value of a digit or a letter, A standing for 10 and Z for 35.
unsigned digitvalue(char c) {
    if (isdigit10(c)) return static_cast<unsigned>(c - '0');
    return static_cast<unsigned>(upper(c) - 'A' + 10);
}

// Adds a digit or letter to a value read in a base, or throws invalidnumber for one the base has
// not. Range is the caller's concern:
// the value saturates at 0xFFFFFFFF, which still tells every range test apart.
inline void adddigit(std::uint64_t& value, char c, unsigned base) {
    unsigned const d = digitvalue(c);
    if (d >= base) throw invalidnumber;
    value = value * base + d;
    if (value > 0xFFFFFFFFu) value = 0xFFFFFFFFu;
}

// The statement text being read. Reading a character steps the cursor on; putting it back steps
// it back, and at the end of the text nothing is read, so nothing is put back.
struct Cursor {
    char const* p;
    char const* const end;
    bool const nocase;
    // The statement's line feed follows end without being in the text.
    bool const linefeed;
    // Room for a token text that is not a piece of the statement: escapes resolved, '$' dropped
    // or letters raised. Made on first use, as most statements need none, and reused from token
    // to token; apart, so that the cursor stays in registers.
    std::optional<std::string>& room;

    bool atend() const { return p == end; }
    // Whether the next character passes a test; it stays unread.
    template <typename Test>
    bool nextis(Test test) const {
        return p != end && test(*p);
    }
    // Reads the next character if it is c.
    bool accept(char c) {
        if (p == end || *p != c) return false;
        ++p;
        return true;
    }
};

// The cursor's room, emptied. Given the room, not the cursor, which so stays in registers.
std::string& emptied(std::optional<std::string>& room) {
    if (!room) room.emplace();
    room->clear();
    return *room;
}

// A token as read: its text, for an identifier or a literal, lies in the statement or in the
// cursor's room, and even when empty it points there; any other token has a null text.
struct Lexeme {
    TypeToken tt;
    unsigned short number;
    std::string_view text;
};

inline Lexeme kindof(TypeToken tt) {
    return Lexeme{tt, 0, {}};
}
// One-character tokens are their character code.
inline Lexeme charkind(char c) {
    return kindof(static_cast<TypeToken>(static_cast<unsigned char>(c)));
}
inline Lexeme literal(std::string_view text) {
    return Lexeme{TypeLiteral, 0, text};
}

// The digits of a number after its prefix, read from p on: the characters that test accepts,
// every '$' among them dropped; the first other one ends them. Taken and given back by value, so
// that the scan loop's cursor stays in registers.
struct Digits {
    std::uint32_t value;
    std::size_t count;
    // Where they end.
    char const* next;
};

template <typename Test>
Digits collectdigits(char const* p, char const* end, unsigned base, Test test) {
    std::uint64_t value = 0;
    std::size_t count = 0;
    for (; p != end; ++p) {
        char const c = *p;
        if (c == '$') continue;
        if (!test(c)) break;
        adddigit(value, c, base);
        ++count;
    }
    return Digits{static_cast<std::uint32_t>(value), count, p};
}

// A number after "$", "#", "%" or "&", which has a range; the cursor moves past its digits.
Lexeme rangedvalue(Cursor& cs, Digits digits) {
    cs.p = digits.next;
    if (digits.value > 0xFFFF) throw outofrange;
    return Lexeme{TypeNumber, static_cast<unsigned short>(digits.value), {}};
}

// Each reader below is called with the cursor just after the character that chose it.

Lexeme parsenot(Cursor& cs) {
    return cs.accept('=') ? kindof(TypeNeOp) : charkind('!');
}

Lexeme parsestringc(Cursor& cs) {
    // Without a backslash the literal is a piece of the statement.
    char const* const begin = cs.p;
    while (!cs.atend() && *cs.p != '"' && *cs.p != '\\')
        ++cs.p;
    if (cs.atend()) throw unclosed;
    if (*cs.p == '"')
        return literal(std::string_view(begin, static_cast<std::size_t>(cs.p++ - begin)));
    std::string& r = emptied(cs.room);
    r.assign(begin, cs.p);
    for (;;) {
        if (cs.atend()) throw unclosed;
        char c = *cs.p++;
        if (c == '"') break;
        if (c != '\\') {
            r += c;
            continue;
        }
        if (cs.atend()) throw unclosed;
        c = *cs.p++;
        switch (c) {
        case 'a': r += '\a'; break;
        case 'n': r += '\n'; break;
        case 'r': r += '\r'; break;
        case 't': r += '\t'; break;
        case 'x':
        case 'X': {
            unsigned v = 0;
            for (int i = 0; i < 2 && cs.nextis(ishexdigit); ++i)
                v = v * 16 + digitvalue(*cs.p++);
            r += static_cast<char>(v);
            break;
        }
        default:
            if (isoctaldigit(c)) {
                unsigned v = static_cast<unsigned>(c - '0');
                for (int i = 0; i < 2 && cs.nextis(isoctaldigit); ++i)
                    v = v * 8 + static_cast<unsigned>(*cs.p++ - '0');
                r += static_cast<char>(v & 0xFF);
            } else {
                r += c;
            }
        }
    }
    return literal(r);
}

Lexeme parsesharp(Cursor& cs) {
    if (cs.accept('#')) return kindof(TypeSharpSharp);
    Digits const digits = collectdigits(cs.p, cs.end, 16, ishexdigit);
    if (digits.count != 0) return rangedvalue(cs, digits);
    cs.p = digits.next;
    return charkind('#');
}

Lexeme parsedollar(Cursor& cs) {
    if (!cs.nextis(ishexdigit)) return charkind('$');
    return rangedvalue(cs, collectdigits(cs.p, cs.end, 16, ishexdigit));
}

Lexeme parsepercent(Cursor& cs) {
    if (!cs.nextis(isbinarydigit)) return charkind('%');
    return rangedvalue(cs, collectdigits(cs.p, cs.end, 2, isbinarydigit));
}

Lexeme parseampersand(Cursor& cs) {
    if (cs.atend()) return charkind('&');
    unsigned base = 16;
    switch (*cs.p++) {
    case '&': return kindof(TypeBoolAnd);
    case 'H':
    case 'h': break;
    case 'O':
    case 'o': base = 8; break;
    case 'X':
    case 'x': base = 2; break;
    default:
        // Put back: the first digit, or what follows the '&'.
        --cs.p;
        if (!ishexdigit(*cs.p)) return charkind('&');
    }
    Digits const digits = collectdigits(cs.p, cs.end, base, ishexdigit);
    if (digits.count == 0) throw invalidnumber;
    return rangedvalue(cs, digits);
}

Lexeme parsestringasm(Cursor& cs) {
    // Without a doubled apostrophe the literal is a piece of the statement.
    char const* piece = cs.p;
    bool doubled = false;
    for (;;) {
        while (!cs.atend() && *cs.p != '\'')
            ++cs.p;
        if (cs.atend()) throw unclosed;
        char const* const quote = cs.p++;
        bool const again = cs.accept('\'');
        if (!again && !doubled)
            return literal(std::string_view(piece, static_cast<std::size_t>(quote - piece)));
        std::string& r = doubled ? *cs.room : emptied(cs.room);
        doubled = true;
        // A doubled apostrophe stands for one.
        r.append(piece, again ? quote + 1 : quote);
        if (!again) return literal(r);
        piece = cs.p;
    }
}

Lexeme parseless(Cursor& cs) {
    if (cs.accept('<')) return kindof(TypeShlOp);
    if (cs.accept('=')) return kindof(TypeLeOp);
    return charkind('<');
}

Lexeme parsegreat(Cursor& cs) {
    if (cs.accept('=')) return kindof(TypeGeOp);
    if (cs.accept('>')) return kindof(TypeShrOp);
    return charkind('>');
}

Lexeme parseor(Cursor& cs) {
    return cs.accept('|') ? kindof(TypeBoolOr) : charkind('|');
}

// A word without its '$' characters, in the cursor's room.
std::string_view stripdollar(Cursor& cs, std::string_view word) {
    std::string& r = emptied(cs.room);
    for (char c : word)
        if (c != '$') r += c;
    return r;
}

// The value of a number's text, which holds no '$'. No range error here: the value is taken
// modulo 65536.
unsigned short numbervalue(char const* text, std::size_t len) {
    unsigned base = 10;
    if (len >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text += 2;
        len -= 2;
        if (len == 0) throw invalidhex;
        base = 16;
    } else {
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
        for (; i < len && isdigit10(text[i]); ++i)
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
        if (i == len) return static_cast<unsigned short>(value);
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < len; ++i)
        adddigit(value, text[i], base);
    return static_cast<unsigned short>(value & 0xFFFF);
}

// The number is read in place; only one holding '$' is copied, without it.
Lexeme parsedigit(Cursor& cs) {
    char const* const begin = cs.p - 1;
    bool dollar = false;
    for (; cs.nextis(isnumberchar); ++cs.p)
        dollar = dollar || *cs.p == '$';
    std::string_view digits(begin, static_cast<std::size_t>(cs.p - begin));
    if (dollar) digits = stripdollar(cs, digits);
    return Lexeme{TypeNumber, numbervalue(digits.data(), digits.size()), {}};
}

// The word is found in one walk and keyed afterwards; only an identifier that loses a '$' or
// has letters to raise is copied.
Lexeme parseidentifier(Cursor& cs) {
    char const* const begin = cs.p - 1;
    if (*begin == '?' && !cs.nextis(ischaridentifier)) return charkind('?');
    while (cs.nextis(ischaridentifier))
        ++cs.p;
    std::string_view word(begin, static_cast<std::size_t>(cs.p - begin));
    TypeToken const tt = getliteraltoken(word.data(), word.size());
    if (tt != TypeUndef) {
        if (tt != TypeAF) return kindof(tt);
        // AF' is the one keyword no word spells: AF with an apostrophe right after it.
        return kindof(cs.accept('\'') ? TypeAFp : TypeAF);
    }
    bool asis = true;
    for (std::size_t i = 0; i < word.size() && asis; ++i)
        asis = word[i] != '$' && !(cs.nocase && word[i] >= 'a' && word[i] <= 'z');
    if (!asis) {
        word = stripdollar(cs, word);
        if (cs.nocase)
            for (char& c : *cs.room)
                c = upper(c);
    }
    return Lexeme{TypeIdentifier, 0, word};
}

// One token, chosen by its first character; TypeEndLine at the end of the statement.
inline Lexeme parsetoken(Cursor& cs) {
    while (cs.nextis(isspacechar))
        ++cs.p;
    if (cs.atend()) return kindof(TypeEndLine);
    char const c = *cs.p++;
    switch (c) {
    case '!': return parsenot(cs);
    case '"': return parsestringc(cs);
    case '#': return parsesharp(cs);
    case '$': return parsedollar(cs);
    case '%': return parsepercent(cs);
    case '&': return parseampersand(cs);
    case '\'': return parsestringasm(cs);
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '/':
    case ':':
    case '=':
    case '[':
    case ']':
    case '~': return charkind(c);
    // A comment: nothing after it is read.
    case ';': return kindof(TypeEndLine);
    case '<': return parseless(cs);
    case '>': return parsegreat(cs);
    case '|': return parseor(cs);
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': return parsedigit(cs);
    default:
        if (ischarbeginidentifier(c)) return parseidentifier(cs);
        throw UnexpectedChar(c);
    }
}

// The file name after INCLUDE or INCBIN: quoted, or up to the next white space.
std::string_view parseincludefile(Cursor& cs) {
    while (cs.nextis(isspacechar))
        ++cs.p;
    if (cs.atend()) throw needfilename;
    char const* begin = cs.p;
    char const open = *cs.p;
    if (open == '"' || open == '\'') {
        begin = ++cs.p;
        while (!cs.atend() && *cs.p != open)
            ++cs.p;
        if (cs.atend()) throw invalidfilename;
        return std::string_view(begin, static_cast<std::size_t>(cs.p++ - begin));
    }
    while (!cs.atend() && !isspacechar(*cs.p))
        ++cs.p;
    return std::string_view(begin, static_cast<std::size_t>(cs.p - begin));
}

// The message after .ERROR or .WARNING: the rest of the statement from its first character that
// is no white space, to the statement's line feed included.
std::string_view parsemessage(Cursor& cs) {
    while (cs.nextis(isspacechar))
        ++cs.p;
    std::string_view const rest(cs.p, static_cast<std::size_t>(cs.end - cs.p));
    cs.p = cs.end;
    // An empty message skips the line feed as white space.
    if (!cs.linefeed || rest.empty()) return rest;
    std::string& r = emptied(cs.room);
    r.assign(rest.data(), rest.size()).push_back('\n');
    return r;
}

static_assert(TypeINCBIN > TypeINCLUDE && Type_ERROR > TypeINCLUDE && Type_WARNING > TypeINCLUDE,
              "the keywords that take the rest of a statement follow INCLUDE");

std::uint32_t scan(TokenStore& tokens, char const* text, std::size_t length, bool nocase,
                   bool linefeed) {
    std::uint32_t const first = tokens.size();
    std::optional<std::string> room;
    Cursor cs{text, text + length, nocase, linefeed, room};
    try {
        // A leading line number is dropped.
        while (cs.nextis(isdigit10))
            ++cs.p;
        for (;;) {
            Lexeme const lx = parsetoken(cs);
            if (lx.tt == TypeEndLine) break;
            if (lx.text.data() != nullptr)
                tokens.pushtext(lx.tt, lx.text);
            else
                tokens.push(lx.tt, lx.number);
            // What follows these is not tokens: a file name, or a message to the end. Only
            // directives come after INCLUDE in the numbering.
            if (lx.tt < TypeINCLUDE) continue;
            if (lx.tt == TypeINCLUDE || lx.tt == TypeINCBIN)
                tokens.pushtext(TypeLiteral, parseincludefile(cs));
            else if (lx.tt == Type_ERROR || lx.tt == Type_WARNING)
                tokens.pushtext(TypeLiteral, parsemessage(cs));
        }
    } catch (...) {
        tokens.truncate(first);
        throw;
    }
    return tokens.size() - first;
}

} // namespace

std::uint32_t scanstatement(TokenStore& tokens, char const* text, std::size_t length, bool nocase) {
    return scan(tokens, text, length, nocase, false);
}

std::uint32_t scanlinestatement(TokenStore& tokens, char const* text, std::size_t length,
                                bool nocase) {
    return scan(tokens, text, length, nocase, true);
}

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

Tokenizer::Tokenizer(TypeToken ttok) : Tokenizer(false) {
    push_back(Token(ttok));
}

Tokenizer::Tokenizer(std::string const& line, bool nocasen)
    : store(nullptr), own(std::make_shared<TokenStore>()), first(0), count(0), current(0),
      pastend(0), nocase(nocasen) {
    store = own.get();
    count = scanstatement(*own, line.data(), line.size(), nocase);
}

Tokenizer::Tokenizer(Tokenizer const& tz)
    : store(tz.store), own(tz.own), first(tz.first), count(tz.count), current(0), pastend(0),
      nocase(tz.nocase) {}

Tokenizer::Tokenizer(Tokenizer&& tz) noexcept
    : store(tz.store), own(std::move(tz.own)), first(tz.first), count(tz.count), current(0),
      pastend(0), nocase(tz.nocase) {
    tz.store = nullptr;
    tz.first = tz.count = tz.current = 0;
    tz.pastend = 0;
}

Tokenizer& Tokenizer::operator=(Tokenizer const& tz) {
    if (this != &tz) {
        store = tz.store;
        own = tz.own;
        first = tz.first;
        count = tz.count;
    }
    current = 0;
    pastend = 0;
    nocase = tz.nocase;
    return *this;
}

Tokenizer& Tokenizer::operator=(Tokenizer&& tz) noexcept {
    if (this != &tz) {
        store = tz.store;
        own = std::move(tz.own);
        first = tz.first;
        count = tz.count;
        tz.store = nullptr;
        tz.first = tz.count = tz.current = 0;
        tz.pastend = 0;
    }
    current = 0;
    pastend = 0;
    nocase = tz.nocase;
    return *this;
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

void storetoken(TokenStore& tokens, Token const& tok) {
    bool const hastext = tok.tt == TypeIdentifier || tok.tt == TypeLiteral;
    if ((hastext && tok.number != 0) || (!hastext && !tok.s.empty()))
        throw std::logic_error("Token with both a number and a text");
    if (hastext)
        tokens.pushtext(tok.tt, tok.s);
    else
        tokens.push(tok.tt, tok.number);
}

TokenStore& Tokenizer::buildstore() {
    // Appending in place only to a store of its own that no copy shares; such a list is all of
    // its store.
    if (!own || own.use_count() > 1) {
        auto fresh = std::make_shared<TokenStore>();
        if (count != 0) fresh->append(*store, first, count);
        own = std::move(fresh);
        store = own.get();
        first = 0;
    }
    current = 0;
    pastend = 0;
    return *own;
}

void Tokenizer::push_back(Token const& tok) {
    storetoken(buildstore(), tok);
    ++count;
}

void Tokenizer::append(TokenStore const& from, std::uint32_t firstn, std::uint32_t countn) {
    buildstore().append(from, firstn, countn);
    count += countn;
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
    for (std::uint32_t i = 0; i < tz.count; ++i)
        os << tz.tokenat(tz.first + i).str() << ' ';
    return os;
}
