/*
 * Checks the lexer from its keyword table up to the token lists built on it. One list of keywords
 * in numbering order drives the table tests, and small helpers turn a scanned text into one
 * readable line or into its error text, so that most lexer cases are just a pair of strings. The
 * later tests are about the token list itself: a cursor that can be moved back, copies that share
 * their tokens until one of them is added to, and runs taken from a store of scanned tokens. Wrong
 * source text is expected as a runtime_error, wrong use of the classes as a logic_error.
 */
#include "token.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Every keyword in numbering order, starting at TypeFirstName.
const std::vector<std::string> keywords = {
    // operators
    "MOD", "SHL", "<<", "SHR", ">>", "NOT", "EQ", "LT", "LE", "<=", "GT", "GE", ">=", "NE",
    "!=", "NUL", "DEFINED", "HIGH", "LOW", "&&", "||", "##",
    // mnemonics
    "ADC", "ADD", "AND", "BIT", "CALL", "CCF", "CP", "CPD", "CPDR", "CPI", "CPIR", "CPL", "DAA",
    "DEC", "DI", "DJNZ", "EI", "EX", "EXX", "HALT", "IM", "IN", "INC", "IND", "INDR", "INI", "INIR",
    "JP", "JR", "LD", "LDD", "LDDR", "LDI", "LDIR", "NEG", "NOP", "OR", "OTDR", "OTIR", "OUT",
    "OUTD", "OUTI", "POP", "PUSH", "RES", "RET", "RETI", "RETN", "RL", "RLA", "RLC", "RLCA", "RLD",
    "RR", "RRA", "RRC", "RRCA", "RRD", "RST", "SBC", "SCF", "SET", "SLA", "SLL", "SRA", "SRL",
    "SUB", "XOR",
    // registers
    "A", "AF", "AF'", "B", "BC", "D", "E", "DE", "H", "L", "HL", "SP", "IX", "IXH", "IXL", "IY",
    "IYH", "IYL", "I", "R",
    // conditions
    "NZ", "Z", "NC", "C", "PO", "PE", "P", "M",
    // directives
    "DEFB", "DB", "DEFM", "DEFW", "DW", "DEFS", "DS", "EQU", "DEFL", "ORG", "INCLUDE", "INCBIN",
    "IF", "ELSE", "ENDIF", "PUBLIC", "END", "LOCAL", "PROC", "ENDP", "MACRO", "ENDM", "EXITM",
    "REPT", "IRP", ".ERROR", ".WARNING", ".SHIFT"};

// Changes the ASCII letters only, in its own copy of the string; the signs in names such as AF' or
// << stay as they are.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Readable and unambiguous: keywords and one-character tokens by name, the rest tagged.
std::string describe(Token const& t) {
    // The tags keep apart what would print alike: the keyword LD is "LD", an identifier spelled
    // that way is "id:LD". Numbers are shown in decimal, unlike Token::str, and the brackets make
    // an empty literal visible.
    switch (t.type()) {
    case TypeIdentifier: return "id:" + t.str();
    case TypeLiteral: return "lit:[" + t.str() + "]";
    case TypeNumber: return "n:" + std::to_string(t.num());
    default: return t.str();
    }
}

// Joins the described tokens with single blanks. An empty text gives an empty string.
std::string scan(std::string const& text, bool nocase = false) {
    Tokenizer tz(text, nocase);
    std::string r;
    // TypeEndLine is also what gettoken returns once the list is used up, so the loop ends for a
    // text without a line feed too.
    for (Token t = tz.gettoken(); t.type() != TypeEndLine; t = tz.gettoken())
        r += (r.empty() ? "" : " ") + describe(t);
    return r;
}

std::string scanerror(std::string const& text) {
    try {
        // Building the tokenizer scans the whole text, so an error shows without a token being
        // read.
        Tokenizer tz(text, false);
    } catch (std::runtime_error const& e) {
        return e.what();
    }
    // A marker rather than an empty string, so a missing error is plain in the failure output.
    return "(no error)";
}

} // namespace

TEST(KeywordTable, EveryRowHasItsNumberAndWrittenForm) {
    // The numbers run from TypeFirstName to TypeLastName without a gap: 405 - 260 + 1 = 146 names.
    // A wrong length has to stop the test here, as the casts below would produce values outside
    // the table.
    ASSERT_EQ(keywords.size(), static_cast<std::size_t>(TypeLastName - TypeFirstName + 1));
    for (std::size_t k = 0; k < keywords.size(); ++k) {
        // The position gives the number: the 22 operators take 260 to 281, so index 22, ADC, is
        // 282.
        TypeToken const tt = static_cast<TypeToken>(TypeFirstName + static_cast<int>(k));
        std::string const& name = keywords[k];
        EXPECT_EQ(gettokenname(tt), name) << "value " << tt;
        EXPECT_EQ(Token(tt).str(), name);
        // The lexer reaches every row, word forms in any case.
        bool const takesname = tt == TypeINCLUDE || tt == TypeINCBIN;
        // After these four keywords the lexer also produces a literal. It is there even when
        // .ERROR or .WARNING has no text, so one more token has to be read before the end.
        bool const takestext = takesname || tt == Type_ERROR || tt == Type_WARNING;
        // INCLUDE and INCBIN without a file name are an error, so they are given one.
        std::string const rest = takesname ? " f\n" : "\n";
        Tokenizer tz(name + rest, false);
        EXPECT_EQ(tz.gettoken().type(), tt) << name;
        if (takestext) {
            EXPECT_EQ(tz.gettoken().type(), TypeLiteral) << name;
        }
        // The end follows directly, so the name was read as one token: "<<" has not become two
        // "<".
        EXPECT_EQ(tz.gettoken().type(), TypeEndLine) << name;
        // The second round runs in lower case with folding on. Operator signs are the same in both
        // rounds.
        Tokenizer lowertz(lower(name) + rest, true);
        EXPECT_EQ(lowertz.gettoken().type(), tt) << lower(name);
    }
}

TEST(KeywordTable, FixedValuesOtherFilesRelyOn) {
    // A name inserted in the middle of the table shifts the numbers after it. The rows therefore
    // pin both sides of several group borders, such as XOR 349 and A 350, or M 377 and DEFB 378.
    struct Row {
        TypeToken tt;
        int value;
    } const rows[] = {
        {TypeUndef, 0},        {TypeEndLine, 1},    {TypeIdentifier, 256},
        {TypeLiteral, 257},    {TypeNumber, 258},   {TypeEndOfInclude, 259},
        {TypeFirstName, 260},  {TypeSHL, 261},      {TypeShlOp, 262},
        {TypeLeOp, 269},       {TypeBoolAnd, 279},  {TypeBoolOr, 280},
        {TypeSharpSharp, 281}, {TypeADC, 282},      {TypeLD, 311},
        {TypeXOR, 349},        {TypeA, 350},        {TypeAF, 351},
        {TypeAFp, 352},        {TypeHL, 360},       {TypeIX, 362},
        {TypeIY, 365},         {TypeR, 369},        {TypeNZ, 370},
        {TypeC, 373},          {TypeM, 377},        {TypeDEFB, 378},
        {TypeEQU, 385},        {TypeORG, 387},      {TypeINCLUDE, 388},
        {TypeINCBIN, 389},     {TypeIF, 390},       {TypeMACRO, 398},
        {TypeENDM, 399},       {TypeREPT, 401},     {TypeIRP, 402},
        {Type_ERROR, 403},     {Type_WARNING, 404}, {Type_SHIFT, 405},
        {TypeLastName, 405},
    };
    for (Row const& r : rows)
        EXPECT_EQ(static_cast<int>(r.tt), r.value);
}

TEST(KeywordTable, NamesOfValuesOutsideTheTable) {
    // Below 256 a type is the code of its own character.
    EXPECT_EQ(gettokenname(static_cast<TypeToken>(',')), ",");
    EXPECT_EQ(gettokenname(static_cast<TypeToken>(')')), ")");
    // Outside the keyword range the name is one character, the low byte of the number: 256 gives
    // 0, and 259 gives 3. The expected string is built with a length because a literal holding
    // only a zero character would compare as empty.
    EXPECT_EQ(gettokenname(TypeIdentifier), std::string(1, '\0'));
    EXPECT_EQ(gettokenname(TypeEndOfInclude), std::string(1, '\3'));
    EXPECT_EQ(Token(TypeEndOfInclude).str(), std::string(1, '\3'));
}

TEST(TokenValue, PrintedFormsAndMembers) {
    // Numbers print as four hexadecimal digits with leading zeros, so 10 is 000A.
    EXPECT_EQ(Token(static_cast<unsigned short>(10)).str(), "000A");
    EXPECT_EQ(Token(static_cast<unsigned short>(65535)).str(), "FFFF");
    EXPECT_EQ(Token(TypeIdentifier, "Label1").str(), "Label1");
    EXPECT_EQ(Token(TypeLiteral, "a\"b").str(), "a\"b");
    // SHL and << are separate types, each printing the form it was written in.
    EXPECT_EQ(Token(TypeSHL).str(), "SHL");
    EXPECT_EQ(Token(TypeShlOp).str(), "<<");
    EXPECT_EQ(Token().str(), "(undef)");
    EXPECT_EQ(Token(TypeEndLine).str(), "(eol)");

    Token const kind(TypeLD);
    Token const text(TypeIdentifier, "X");
    // A token without a number has 0 in the field, and a keyword has an empty text. The field
    // alone can't tell 0 from no number; the type does.
    EXPECT_EQ(kind.number, 0);
    EXPECT_EQ(text.number, 0);
    EXPECT_TRUE(kind.s.empty());
    EXPECT_EQ(Token().type(), TypeUndef);

    Token const n(static_cast<unsigned short>(0x1234));
    Token copy(TypeLD);
    // Assignment replaces the type along with the number: the keyword LD becomes the number 1234h.
    copy = n;
    EXPECT_EQ(copy.type(), TypeNumber);
    EXPECT_EQ(copy.num(), 0x1234);
    Token const copiedtext(text);
    EXPECT_EQ(copiedtext.type(), TypeIdentifier);
    EXPECT_EQ(copiedtext.s, "X");

    std::ostringstream os;
    os << n << '|' << text;
    // The stream operator prints the same form as str.
    EXPECT_EQ(os.str(), "1234|X");
}

TEST(TokenValue, NumOfANonNumberIsAnInternalError) {
    EXPECT_THROW(Token(TypeLD).num(), std::logic_error);
    // The text "5" is not converted. Only the type decides whether num may be called.
    EXPECT_THROW(Token(TypeIdentifier, "5").num(), std::logic_error);
}

TEST(Lexer, Forms) {
    // Operators take the longest match from the left: "x<<=y" is "<<" then "=", not "<" and "<=".
    // A quote directly after AF belongs to the register name, while a blank between them starts a
    // literal. Digits in the first column are a line number and are dropped, so "0FFH" there loses
    // its 0 and leaves the identifier FFH; with a blank in front it is the number 255.
    struct Case {
        // Numbers starting with a digit keep their low 16 bits, 70000 - 65536 = 4464, but from
        // 4294967296 on, which needs more than 32 bits, they become 65535. '$' inside a number or
        // name is skipped: "$1$2" is 12h = 18 and "A$B" is AB, yet "L$D" remains an identifier
        // instead of becoming LD. "%12" stops at the first digit that is not binary. After '&' the
        // letters H, O and X choose the base, but B is a digit: "&B1" is B1h = 177.
        const char* text;
        // An octal escape takes up to three digits: "\0101" is character 8 followed by a 1, "\18"
        // is character 1 followed by an 8, and "\777" keeps its low eight bits, FFh. Between
        // single quotes a doubled quote stands for one. In file names a backslash is an ordinary
        // character, and a name without quotes ends at a blank. The text of .ERROR and .WARNING
        // starts after the blanks and runs through ';' and quotes up to and including the line
        // feed, but is empty when nothing else follows.
        const char* tokens;
    } const cases[] = {
        // statements and operators
        {"LD A,(IX+5)\n", "LD A , ( IX + n:5 )"},
        {"ld a,(ix+5)\n", "LD A , ( IX + n:5 )"},
        {"EX AF,AF'\n", "EX AF , AF'"},
        {"ex af,af'\n", "EX AF , AF'"},
        {"EX AF,AF 'x'\n", "EX AF , AF lit:[x]"},
        {"!x != y\n", "! id:x != id:y"},
        {"< << <= > >> >= | || = ~ * / [ ] :\n", "< << <= > >> >= | || = ~ * / [ ] :"},
        {"x<<=y\n", "id:x << = id:y"},
        {"LD A,B;rest 'of \"line\n", "LD A , B"},
        {"\tnop ; comment\n", "NOP"},
        {"", ""},
        // a leading line number is dropped
        {"10 NOP\n", "NOP"},
        {"10\n", ""},
        {" 10 NOP\n", "n:10 NOP"},
        {"0FFH\n", "id:FFH"},
        // numbers starting with a digit
        {" 0FFH 0ffh 0x1F 0X1f\n", "n:255 n:255 n:31 n:31"},
        {" 1010B 17O 17Q 17o 99D 1$000\n", "n:10 n:15 n:15 n:15 n:99 n:1000"},
        {" 70000 65535 65536 4294967296 99999999999\n", "n:4464 n:65535 n:0 n:65535 n:65535"},
        {" 0x1B 0B 1b\n", "n:27 n:0 n:1"},
        // hexadecimal after '$' and '#'
        {"$FFFF $ABC $abc $1$2\n", "n:65535 n:2748 n:2748 n:18"},
        {"$ $+2 $$12\n", "$ $ + n:2 $ n:18"},
        {"#FF #$12 ## #)\n", "n:255 n:18 ## # )"},
        // binary after '%'
        {"%1010 %12 % 1 %0000000000000001111\n", "n:10 n:1 n:2 % n:1 n:15"},
        // ampersand forms
        {"&HFF &hff &o17 &x101 &B1 &1f\n", "n:255 n:255 n:15 n:5 n:177 n:31"},
        {"&& &G & 1\n", "&& & id:G & n:1"},
        {"&\n", "&"},
        // identifiers
        {"A$B AB$C L$D AF$ L$D$\n", "id:AB id:ABC id:LD id:AF id:LD"},
        {"? ?X @1 _tmp .loop . a.b?c@d_e\n", "? id:?X id:@1 id:_tmp id:.loop id:. id:a.b?c@d_e"},
        {"?+1\n", "? + n:1"},
        {".error\n", ".ERROR lit:[]"},
        {"Label LD\n", "id:Label LD"},
        // string literals
        {"\"a\\tb\"\n", "lit:[a\tb]"},
        {"\"\\101\\x41\\X4a\"\n", "lit:[AAJ]"},
        {"\"\\0101\"\n", "lit:[\b1]"},
        {"\"\\7x\\18\"\n", "lit:[\ax\0018]"},
        {"\"\\777\\q\\\\\\\"\\'\\a\\n\\r\"\n", "lit:[\xffq\\\"'\a\n\r]"},
        {"'it''s' '' \"\"\n", "lit:[it's] lit:[] lit:[]"},
        {"'a'y\n", "lit:[a] id:y"},
        {"'a'\n", "lit:[a]"},
        {"'\"' \"'\"\n", "lit:[\"] lit:[']"},
        // file names and messages
        {"INCLUDE \"my file.asm\"\n", "INCLUDE lit:[my file.asm]"},
        {"INCLUDE 'a;b'\n", "INCLUDE lit:[a;b]"},
        {"INCLUDE data.asm extra\n", "INCLUDE lit:[data.asm] id:extra"},
        {"INCLUDE\tc:\\x\\y.bin\n", "INCLUDE lit:[c:\\x\\y.bin]"},
        {"incbin \"\\x\" , 2\n", "INCBIN lit:[\\x] , n:2"},
        {"INCBIN x.bin", "INCBIN lit:[x.bin]"},
        {"LD A,INCLUDE x\n", "LD A , INCLUDE lit:[x]"},
        {".ERROR  some text ; here \n", ".ERROR lit:[some text ; here \n]"},
        {".WARNING\n", ".WARNING lit:[]"},
        {".warning \"x\n", ".WARNING lit:[\"x\n]"},
    };
    // Folding is off, yet "ld a,(ix+5)" gives keywords: those are recognised in either case
    // regardless of the flag.
    for (Case const& c : cases)
        EXPECT_EQ(scan(c.text), c.tokens) << "text: " << c.text;
    // A \x without digits is the character 0; the quotation mark after it still closes.
    EXPECT_EQ(scan("\"a\\x\" 'b'\n"), std::string("lit:[a") + '\0' + "] lit:[b]");
}

// Compares two entry points of the scanner: scanlinestatement on the bare text against
// scanstatement on the text with its line feed. The list includes unfinished literals, a missing
// file name and a bad character, since errors have to agree as well.
TEST(Lexer, ALineFeedAfterTheTextEndsOnlyAMessage) {
    // A statement scanned without its line feed, as the line store's pieces are, reads as the same
    // text with it.
    std::string const texts[] = {"LD A,(IX+5)",
                                 ".ERROR  some text ; here ",
                                 ".WARNING",
                                 ".error   ",
                                 ".warning \"x",
                                 "INCLUDE data.asm extra",
                                 "INCBIN 'x.bin'",
                                 "EX AF,AF'",
                                 "'it''s' \"a\\tb\"",
                                 " 10 NOP",
                                 "10",
                                 "nop ; comment",
                                 "",
                                 "LD A,B;.ERROR x",
                                 "&",
                                 "#",
                                 "$",
                                 "?",
                                 "0FFH",
                                 "'abc",
                                 "\"abc\\",
                                 "INCLUDE",
                                 "INCLUDE 'abc",
                                 "^"};
    for (std::string const& text : texts) {
        std::string const withfeed = text + "\n";
        // Separate stores, so that both runs start at index 0 and can be compared token by token.
        TokenStore expected;
        TokenStore got;
        // Stays in place when nothing is thrown, so a text that fails in only one of the two runs
        // is noticed.
        std::string expectederror = "(none)";
        std::string goterror = "(none)";
        try {
            scanstatement(expected, withfeed.data(), withfeed.size(), true);
        } catch (std::runtime_error const& e) {
            expectederror = e.what();
        }
        try {
            scanlinestatement(got, text.data(), text.size(), true);
        } catch (std::runtime_error const& e) {
            goterror = e.what();
        }
        EXPECT_EQ(goterror, expectederror) << text;
        // Checked after errors too: both runs must leave the same number of tokens behind. The
        // loop indexes both stores by one size, so a difference has to stop the test.
        ASSERT_EQ(got.size(), expected.size()) << text;
        for (std::uint32_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got.type(i), expected.type(i)) << text;
            EXPECT_EQ(got.number(i), expected.number(i)) << text;
            EXPECT_EQ(got.text(i), expected.text(i)) << text;
        }
    }
    TokenStore store;
    std::string const message = ".ERROR  some text ";
    // The result is the number of tokens added: the keyword and its text. The end of the line is
    // not stored as a token.
    EXPECT_EQ(scanlinestatement(store, message.data(), message.size(), false), 2u);
    // The line feed that the text lacks is supplied in the message, as if it had been scanned with
    // one.
    EXPECT_EQ(store.text(1), "some text \n");
    // Without it, the message ends where the text does.
    EXPECT_EQ(scanstatement(store, message.data(), message.size(), false), 2u);
    EXPECT_EQ(store.text(3), "some text ");
}

TEST(Lexer, NocaseFoldsIdentifiersOnly) {
    // Label becomes LABEL, while the literal and the message keep their case.
    EXPECT_EQ(scan("Label ld 'Text' .Error Msg\n", true),
              "id:LABEL LD lit:[Text] .ERROR lit:[Msg\n]");
    EXPECT_EQ(scan("Label ld 'Text'\n", false), "id:Label LD lit:[Text]");
    // A file name keeps its case as well, since it may matter to the file system. x$y loses its
    // '$' and is folded.
    EXPECT_EQ(scan("include Inc.Asm x$y\n", true), "INCLUDE lit:[Inc.Asm] id:XY");
    EXPECT_TRUE(Tokenizer("x\n", true).getnocase());
    EXPECT_FALSE(Tokenizer("x\n", false).getnocase());
}

TEST(Lexer, Errors) {
    // Numbers with a prefix '$', '#', '%' or "&H" are refused above 65535, unlike the plain
    // decimal ones, which wrap. A digit that doesn't fit the base is a format error: 9 in "19O", 2
    // in "102B". The blank in front of these digits keeps them from being dropped as a line
    // number.
    struct Case {
        const char* text;
        // In "'it''" the last two quotes stand for one quote character, so the literal never
        // closes. An unexpected character is quoted if it is printable ASCII and otherwise given
        // as two hexadecimal digits, as in &7F or &E9.
        const char* message;
    } const cases[] = {
        {" 0x\n", "Invalid hexadecimal number"}, {" 0X\n", "Invalid hexadecimal number"},
        {" 12AB\n", "Inavlid numeric format"},   {" 0x12H\n", "Inavlid numeric format"},
        {" 19O\n", "Inavlid numeric format"},    {" 102B\n", "Inavlid numeric format"},
        {" 1G\n", "Inavlid numeric format"},     {"&H\n", "Inavlid numeric format"},
        {"&O8\n", "Inavlid numeric format"},     {"&X12\n", "Inavlid numeric format"},
        {"&h\n", "Inavlid numeric format"},      {"$10000\n", "Number out of range"},
        {"#10000\n", "Number out of range"},     {"%10000000000000000\n", "Number out of range"},
        {"&H10000\n", "Number out of range"},    {"$FFFFFFFFFFFFFFFFFFFF\n", "Number out of range"},
        {"\"abc\n", "Unclosed literal"},         {"\"abc\\", "Unclosed literal"},
        {"\"abc\\\"", "Unclosed literal"},       {"'abc\n", "Unclosed literal"},
        {"'it''\n", "Unclosed literal"},         {"INCLUDE\n", "Filename required"},
        {"INCBIN   ", "Filename required"},      {"INCLUDE \"abc\n", "Invalid file name"},
        {"INCLUDE 'abc\n", "Invalid file name"}, {"LD A,^\n", "Unexpected character: '^'"},
        {"\\\n", "Unexpected character: '\\'"},  {"`\n", "Unexpected character: '`'"},
        {"{\n", "Unexpected character: '{'"},    {"\x01\n", "Unexpected character: &01"},
        {"\xE9\n", "Unexpected character: &E9"}, {"\x7F\n", "Unexpected character: &7F"},
        {"\x80\n", "Unexpected character: &80"}, {"ab\xFF\n", "Unexpected character: &FF"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(scanerror(c.text), c.message) << "text: " << c.text;
    // Kept out of the table because the text contains a zero character: as a C string it would end
    // after "A ". The explicit length of 5 keeps the rest.
    EXPECT_EQ(scanerror(std::string("A \0 B", 5)), "Unexpected character: &00");
}

TEST(Tokenizer, ReadingPastTheEndAndBack) {
    Tokenizer tz("LD A,B\n", false);
    // Four reads use up LD, A, the comma and B.
    for (int i = 0; i < 4; ++i)
        tz.gettoken();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tz.gettoken().type(), TypeEndLine);
    // Three reads past the end are undone by three ungets, without moving the cursor.
    for (int i = 0; i < 3; ++i)
        tz.ungettoken();
    EXPECT_EQ(tz.gettoken().type(), TypeEndLine);
    // The first unget undoes the read past the end, the second steps back over B.
    tz.ungettoken();
    tz.ungettoken();
    EXPECT_EQ(tz.gettoken().type(), TypeB);
    // B has been read again, so four steps lead back to the start.
    for (int i = 0; i < 4; ++i)
        tz.ungettoken();
    EXPECT_EQ(tz.gettoken().type(), TypeLD);
    tz.ungettoken();
    EXPECT_THROW(tz.ungettoken(), std::logic_error);

    tz.gettoken();
    // One token had been read, so an unget would have been allowed; after reset there is nothing
    // left to undo.
    tz.reset();
    try {
        tz.ungettoken();
        // Records the failure without leaving the test, so the checks on the empty list still run.
        ADD_FAILURE() << "no underflow";
    } catch (std::logic_error const& e) {
        EXPECT_STREQ(e.what(), "Tokenizer underflowed");
    }

    Tokenizer empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.gettoken().type(), TypeEndLine);
    // In an empty list the read past the end is counted too: it can be undone once, and the next
    // unget underflows.
    empty.ungettoken();
    EXPECT_THROW(empty.ungettoken(), std::logic_error);
}

TEST(Tokenizer, CopiesStartAtTheFirstToken) {
    Tokenizer tz("PUSH HL\n", true);
    tz.gettoken();
    tz.gettoken();
    // The third read is already past the end. The copy must take over neither this position nor
    // the count of such reads.
    tz.gettoken();
    Tokenizer copy(tz);
    EXPECT_TRUE(copy.getnocase());
    EXPECT_EQ(copy.gettoken().type(), TypePUSH);
    // The copy has a cursor of its own: reading it leaves the source where it was.
    EXPECT_EQ(tz.gettoken().type(), TypeEndLine);
    // Two reads past the end have been made by now. Two ungets undo them and the third steps back
    // over HL.
    for (int i = 0; i < 3; ++i)
        tz.ungettoken();
    EXPECT_EQ(tz.gettoken().type(), TypeHL);

    Tokenizer assigned;
    // The source has just read HL, but the assigned list starts at PUSH.
    assigned = tz;
    EXPECT_EQ(assigned.gettoken().type(), TypePUSH);
    assigned.ungettoken();
    // The one token read has been given back, so a further unget fails only if the cursor began at
    // the first token.
    EXPECT_THROW(assigned.ungettoken(), std::logic_error);

    // A move takes the list and leaves the source empty, the cursor on the first token.
    Tokenizer moved(std::move(assigned));
    EXPECT_TRUE(assigned.empty());
    EXPECT_TRUE(moved.getnocase());
    EXPECT_EQ(moved.gettoken().type(), TypePUSH);
    Tokenizer target("NOP\n", false);
    // The move replaces the old NOP and also the case flag, which was false in the target.
    target = std::move(moved);
    EXPECT_TRUE(moved.empty());
    // The source had read PUSH before the move. Its cursor has to go back with the list, or it
    // would point past the end of an empty one.
    EXPECT_EQ(moved.gettoken().type(), TypeEndLine);
    EXPECT_TRUE(target.getnocase());
    EXPECT_EQ(target.gettoken().type(), TypePUSH);
    EXPECT_EQ(target.gettoken().type(), TypeHL);
}

TEST(Tokenizer, BuiltTokenByToken) {
    Tokenizer tz(true);
    EXPECT_TRUE(tz.empty());
    EXPECT_TRUE(tz.getnocase());
    // The question needs a last token, so an empty list is a misuse and not simply false.
    EXPECT_THROW(tz.endswithparen(), std::logic_error);
    tz.push_back(Token(TypeJP));
    tz.push_back(Token(static_cast<TypeToken>('(')));
    tz.push_back(Token(TypeHL));
    // Only the last token counts; the '(' inside the list doesn't matter.
    EXPECT_FALSE(tz.endswithparen());
    tz.push_back(Token(static_cast<TypeToken>(')')));
    EXPECT_TRUE(tz.endswithparen());
    EXPECT_FALSE(tz.empty());
    EXPECT_EQ(tz.gettoken().type(), TypeJP);
    // Only identifiers and literals carry a text, and they carry no number.
    Token numbered(TypeIdentifier, "X");
    // The constructors don't build an identifier with a number, so the field is set by hand to
    // reach the check in push_back.
    numbered.number = 1;
    EXPECT_THROW(tz.push_back(numbered), std::logic_error);
    EXPECT_THROW(tz.push_back(Token(TypeLD, "X")), std::logic_error);
    // The two refused tokens have left nothing behind.
    EXPECT_EQ(tz.size(), 4u);

    // A type alone makes a list of that one token, with folding off.
    Tokenizer marker(TypeEndOfInclude);
    EXPECT_FALSE(marker.getnocase());
    EXPECT_EQ(marker.gettoken().type(), TypeEndOfInclude);
    EXPECT_EQ(marker.gettoken().type(), TypeEndLine);
}

TEST(Tokenizer, CopiesShareTheirTokensUntilOneIsBuiltOn) {
    Tokenizer built(true);
    built.push_back(Token(TypeJP));
    built.push_back(Token(TypeIdentifier, "X"));
    Tokenizer copy(built);
    Tokenizer assigned;
    assigned = built;
    // Each list built on takes tokens of its own first; the others keep theirs.
    copy.push_back(Token(static_cast<unsigned short>(5)));
    built.push_back(Token(TypeHL));
    std::ostringstream os;
    os << built << '|' << copy << '|' << assigned;
    // The 5 shows up only in the copy and HL only in built. The assigned list still ends after X.
    EXPECT_EQ(os.str(), "JP X HL |JP X 0005 |JP X ");
    // The last list left on a store builds on it in place.
    assigned.push_back(Token(TypeLiteral, "t"));
    EXPECT_EQ(assigned.size(), 3u);
    // Built has its own JP X HL, so the literal added to the other list must not appear in it.
    EXPECT_EQ(built.size(), 3u);

    // A scanned list, and a view of a store, the same.
    Tokenizer scanned("LD A,B\n", false);
    Tokenizer scannedcopy(scanned);
    scannedcopy.push_back(Token(TypeNOP));
    EXPECT_EQ(scanned.size(), 4u);
    EXPECT_EQ(scannedcopy.size(), 5u);
    TokenStore store;
    std::string const text = "PUSH HL";
    scanstatement(store, text.data(), text.size(), false);
    Tokenizer view;
    // The view covers two tokens of the store from index 0.
    view.setrun(store, 0, 2, false);
    view.push_back(Token(TypeNOP));
    std::ostringstream views;
    views << view;
    EXPECT_EQ(views.str(), "PUSH HL NOP ");
    // The NOP went to tokens of the view's own. Written to the store, it would have made the size
    // 3.
    EXPECT_EQ(store.size(), 2u);
    // Let go of by a view, a list of its own stays with its copies.
    Tokenizer keep(view);
    // The view now covers one token from index 1, HL, and gives up the three-token list it shared
    // with keep.
    view.setrun(store, 1, 1, false);
    EXPECT_EQ(view.gettoken().type(), TypeHL);
    EXPECT_EQ(keep.size(), 3u);
    EXPECT_EQ(keep.gettoken().type(), TypePUSH);

    // A run of another store appended, texts included, to a copy of keep and to keep itself.
    TokenStore other;
    std::string const more = "LD A,'x'";
    scanstatement(other, more.data(), more.size(), false);
    Tokenizer keepcopy(keep);
    // The other store holds LD, A, the comma and the literal x at 0 to 3. Two tokens from index 2
    // are the comma and x, two from index 0 are LD and A.
    keepcopy.append(other, 2, 2);
    keep.append(other, 0, 2);
    std::ostringstream appended;
    appended << keep << '|' << keepcopy;
    EXPECT_EQ(appended.str(), "PUSH HL NOP LD A |PUSH HL NOP , x ");
    // keep had already read PUSH before the append, so appending puts the cursor back on the first
    // token.
    EXPECT_EQ(keep.gettoken().type(), TypePUSH);
}

TEST(Tokenizer, IncludeFileName) {
    Tokenizer tz("INCBIN \"pic.bin\"\n", false);
    EXPECT_EQ(tz.gettoken().type(), TypeINCBIN);
    // The name is read as a token, so the cursor moves past it and the end of the line follows.
    EXPECT_EQ(tz.getincludefile(), "pic.bin");
    EXPECT_EQ(tz.gettoken().type(), TypeEndLine);

    Tokenizer noname("LD A,B\n", false);
    try {
        // Finds LD where a literal is needed. It is a logic_error because the lexer itself refuses
        // an INCLUDE or INCBIN without a name.
        noname.getincludefile();
        ADD_FAILURE() << "no error";
    } catch (std::logic_error const& e) {
        EXPECT_STREQ(e.what(), "Missing filename");
    }
    // The token stays read.
    EXPECT_EQ(noname.gettoken().type(), TypeA);
}

TEST(Tokenizer, PrintsEveryTokenFollowedByABlank) {
    Tokenizer tz("LD A,B\n", false);
    // One token is read first to show that printing starts at the first token, wherever the cursor
    // is.
    tz.gettoken();
    std::ostringstream os;
    os << tz;
    EXPECT_EQ(os.str(), "LD A , B ");
    Tokenizer mixed("db 'x', 10, lbl\n", false);
    std::ostringstream os2;
    os2 << mixed;
    // Literals print without their quotes and numbers in hexadecimal without a suffix, so the
    // output is for reading and does not scan back to the same tokens.
    EXPECT_EQ(os2.str(), "DB x , 000A , lbl ");
}
