// Robustness: generated and hand-picked hostile sources must end with code or with a
// std::exception carrying a message; never a crash, a hang, a foreign exception or an internal
// fault.
#include "asm_fixture.h"
#include "output_check.h"

#include "lumox2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

using lumox_test::AsmFixture;
using lumox_test::AsmRun;

namespace {

#ifdef _WIN32
// The counts say how many sources runcases() generates. SettingCases is spread over the eight
// settings in turn, so even 300 cases run each of them at least 37 times.
const int PlainCases = 700;
const int SettingCases = 300;
#else
const int PlainCases = 2500;
const int SettingCases = 1500;
#endif

// The words the assembler knows, so that generated lines reach past the lexer.
const std::vector<std::string> mnemonics = {
    "ADC",  "ADD",  "AND",  "BIT",  "CALL", "CCF",  "CP",  "CPD",  "CPDR", "CPI",  "CPIR", "CPL",
    "DAA",  "DEC",  "DI",   "DJNZ", "EI",   "EX",   "EXX", "HALT", "IM",   "IN",   "INC",  "IND",
    "INDR", "INI",  "INIR", "JP",   "JR",   "LD",   "LDD", "LDDR", "LDI",  "LDIR", "NEG",  "NOP",
    "OR",   "OTDR", "OTIR", "OUT",  "OUTD", "OUTI", "POP", "PUSH", "RES",  "RET",  "RETI", "RETN",
    "RL",   "RLA",  "RLC",  "RLCA", "RLD",  "RR",   "RRA", "RRC",  "RRCA", "RRD",  "RST",  "SBC",
    "SCF",  "SET",  "SLA",  "SLL",  "SRA",  "SRL",  "SUB", "XOR"};
const std::vector<std::string> registers = {"A",   "AF",  "AF'", "B",  "BC",  "D",   "E",   "DE",
                                            "H",   "L",   "HL",  "SP", "IX",  "IXH", "IXL", "IY",
                                            "IYH", "IYL", "I",   "R",  "ixl", "hl"};
const std::vector<std::string> conditions = {"NZ", "Z", "NC", "C", "PO", "PE", "P", "M"};
const std::vector<std::string> binaryops = {
    "+",  "-",  "*",  "/",  "MOD", "SHL", "<<", "SHR", ">>", "EQ", "LT",  "LE", "<=",  "GT", "GE",
    ">=", "NE", "!=", "&&", "||",  "=",   "<",  ">",   "|",  "&",  "AND", "OR", "XOR", "##"};
const std::vector<std::string> unaryops = {"-",    "+",   "NOT", "~",      "!",
                                           "HIGH", "LOW", "NUL", "DEFINED"};
// Numbers in every lexical form; the second list holds malformed and out-of-range ones.
const std::vector<std::string> numbers = {"0",
                                          "1",
                                          "7",
                                          "255",
                                          "256",
                                          "65535",
                                          "65536",
                                          "99999999999",
                                          "0FFh",
                                          "0ffH",
                                          "0x1F",
                                          "0xFFFF",
                                          "#1F",
                                          "#FFFF",
                                          "$1F",
                                          "$FFFF",
                                          "%101",
                                          "&1F",
                                          "&h1F",
                                          "&o17",
                                          "&x101",
                                          "17o",
                                          "17q",
                                          "101b",
                                          "99d",
                                          "1$2",
                                          "0$FF$h",
                                          "1Ah",
                                          "00000000000000000000000000001",
                                          "$",
                                          "080H",
                                          "-32768",
                                          "32767"};
const std::vector<std::string> badnumbers = {
    "0X",  "0x10000", "#10000", "#",    "$10000", "%", "%11111111111111111",
    "&O9", "&",       "&&",     "102b", "8o",     "1G"};
const std::vector<std::string> strings = {
    "\"\"",        "\"A\"",      "\"AB\"",    "\"\\a\\n\\r\\t\"",
    "\"\\x4\"",    "\"\\x41g\"", "\"\\101\"", "\"\\777\"",
    "\"\\q\\\\\"", "\"\\\"\"",   "'x'",       "''",
    "'it''s'",     "''''",       "\"\\x\"",   "'\\'",
    "\"\\0\"",     "\"\\xFF\""};
const std::vector<std::string> chars = {"'x'",       "'\"'",     "''''", "\"\\n\"", "\"\\x41\"",
                                        "\"\\377\"", "\"\\\\\"", "'A'",  "\"\\0\""};
const std::vector<std::string> badstrings = {"\"\\", "\"open", "'open", "'"};
// With so few names, definitions, references, LOCAL and IRP collide often. PAR1 and PAR2 are also
// the parameter names line() gives to macros, so bodies come to use their arguments.
const std::vector<std::string> labels = {
    "LBL0", "lbl1", "Q_2", "@X", "?Y", ".Z", "A$B", "LONGNAME_ABCDEFGHIJKLMNOPQRSTUVWXYZ",
    "PAR1", "PAR2"};
// These names go with the files prepare() writes: self.asm and loop1.asm lead into endless
// inclusion, sub is a folder, and missing.dat is not written at all.
const std::vector<std::string> files = {"inc.asm",   "bin.dat",   "empty.dat",   "missing.dat",
                                        "self.asm",  "loop1.asm", "sub",         "\"inc.asm\"",
                                        "'bin.dat'", "main.asm",  "sub/inc.asm", "inc.asm ;"};
const std::vector<std::string> badfiles = {"\"unclosed", "", "'x"};
// Tokens out of place; the second list holds characters the lexer rejects.
const std::vector<std::string> junk = {"(",  ")", "[", "]",  ",",   ":", "\t", "\r", "\v",
                                       "\f", "!", "?", "##", "AF'", "=", "~",  "$",  "."};
// statementline() also puts these behind a ';', so they occur in sources that are not hostile too.
const std::vector<std::string> badchars = {"'", "\"",   "\\",   "{",    "}",   "^",
                                           "`", "\x01", "\x7F", "\xC3", "\xFF"};
// Instruction shapes that mostly assemble: e expression, r 8-bit register, q pair, x indexed
// operand, c condition, n small number.
const std::vector<std::string> shapes = {
    "LD r,r",    "LD r,e",   "LD r,x",     "LD x,r",     "LD x,e",    "LD q,e",   "LD q,(e)",
    "LD (e),q",  "LD A,(e)", "LD (e),A",   "LD A,(BC)",  "LD (DE),A", "LD SP,HL", "LD SP,IX",
    "LD A,I",    "LD R,A",   "LD (HL),e",  "ADD A,r",    "ADD A,e",   "ADD HL,q", "ADD IX,q",
    "ADC HL,q",  "SBC HL,q", "SUB e",      "AND x",      "OR r",      "XOR e",    "CP x",
    "INC r",     "INC q",    "DEC x",      "INC IXH",    "DEC IYL",   "JP e",     "JP c,e",
    "JP (HL)",   "JP (IX)",  "JR e",       "JR c,e",     "DJNZ e",    "CALL e",   "CALL c,e",
    "RET",       "RET c",    "RST n",      "RST e",      "IM n",      "PUSH q",   "POP AF",
    "EX AF,AF'", "EX DE,HL", "EX (SP),HL", "EX (SP),IY", "IN A,(e)",  "IN r,(C)", "OUT (e),A",
    "OUT (C),r", "BIT n,x",  "SET n,r",    "RES n,x",    "RLC x",     "SRL r",    "SLL x",
    "RL r",      "RR x",     "SRA r",      "SLA x",      "NOP",       "HALT",     "EXX",
    "LDIR",      "CPDR",     "OTIR",       "INIR",       "NEG",       "RETN",     "RLD",
    "DAA"};

// Builds random assembler source by recursion through a small grammar: line() makes blocks whose
// bodies are lines again, statement() and directive() make single statements, and expr() makes
// values. All choices come from the one rng, so a single added, dropped or reordered draw changes
// what follows in the run. Depth arguments keep the recursion finite, and macros and openlow keep
// generated macro bodies from calling each other in a circle.
class Gen {
public:
    explicit Gen(unsigned seed) : rng(seed) {}

    std::string source() {
        // Names start again at MAC0 for each source. openlow needs no reset, because line()
        // restores it when a definition ends.
        macros = 0;
        // Most sources lex cleanly, so that the run gets past the first line.
        hostile = chance(25);
        std::string s;
        int const lines = 1 + pick(14);
        for (int i = 0; i < lines; ++i)
            s += line(0);
        return mutate(s);
    }

    // A short source for the included file: no INCLUDE of its own.
    std::string includesource() {
        // Works as a switch: at 100 statement() makes no macro calls, as the included file defines
        // no macros itself. source() sets the counter back to 0.
        macros = 100;
        hostile = chance(10);
        std::string s;
        int const lines = pick(5);
        // Passing depth 2 is what keeps INCLUDE out, as statement() offers it only below 2.
        for (int i = 0; i < lines; ++i)
            s += statementline(2);
        return s;
    }

    // Gives 0 to n - 1, both included; n must be at least 1, as the distribution is undefined for
    // an empty range. mt19937 yields the same numbers everywhere, but uniform_int_distribution may
    // map them differently in another standard library, so a seed is sure to repeat a run only
    // with the same toolchain.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    bool chance(int percent) { return pick(100) < percent; }

private:
    std::mt19937 rng;
    int macros = 0;
    // Lowest index of a definition still being written: its body calls only below it.
    int openlow = 1 << 30;
    // Set at the start of a source or include file, before any line is made, because atom(),
    // statement(), file() and mutate() read it.
    bool hostile = false;

    // Returns a reference into v, which must not be empty. When v is a temporary, as in shape(),
    // the reference is good only to the end of that full expression.
    template <typename T>
    T const& one(std::vector<T> const& v) {
        return v[static_cast<std::size_t>(pick(static_cast<int>(v.size())))];
    }

    std::string macroname(int i) { return "MAC" + std::to_string(i); }

    std::string atom() {
        // Hostile sources swap in a malformed token for one atom in ten. In the others the &&
        // stops before chance(), so no draw is used.
        if (hostile && chance(10)) return chance(50) ? one(badnumbers) : one(badstrings);
        switch (pick(10)) {
        case 0:
        case 1:
        case 2:
        case 3: return one(numbers);
        case 4: return one(chars);
        case 5: return chance(20) ? one(strings) : one(chars);
        case 6:
        case 7: return one(labels);
        case 8: return "$";
        default: return chance(20) ? one(registers) : one(numbers);
        }
    }

    std::string expr(int depth) {
        // Depths 0 to 3 may still branch and depth 4 is always an atom, so at most four operators
        // or brackets nest. Callers pass 1 or 2 to get shorter operands.
        if (depth > 3) return atom();
        switch (pick(8)) {
        case 0: return one(unaryops) + " " + expr(depth + 1);
        case 1:
        // The evaluation order of the operands of + is unspecified, so another compiler may draw
        // the right side first and build a different text from the same seed.
        case 2: return expr(depth + 1) + " " + one(binaryops) + " " + expr(depth + 1);
        case 3: return "(" + expr(depth + 1) + ")";
        case 4: return chance(20) ? "[" + expr(depth + 1) + "]" : "(" + expr(depth + 1) + ")";
        case 5:
            // A ':' also ends the statement in a source line, so the operator is rare.
            if (chance(80)) return atom();
            return expr(depth + 1) + " ? " + expr(depth + 1) + " : " + expr(depth + 1);
        default: return atom();
        }
    }

    // Operands are drawn without regard to the mnemonic, so many combinations are wrong and
    // exercise the error paths. Well-formed instructions come mainly from shape().
    std::string operand() {
        std::string const ix = chance(50) ? "IX" : "IY";
        switch (pick(12)) {
        case 0:
        case 1: return one(registers);
        case 2: return one(conditions);
        case 3: return "(HL)";
        case 4: return "(" + ix + (chance(50) ? "+" : "-") + expr(2) + ")";
        case 5: return "[" + ix + "+" + expr(2) + "]";
        case 6: return "(" + ix + ")";
        case 7: return "(" + expr(1) + ")";
        case 8: return "(C)";
        case 9: return "(" + one(registers) + ")";
        default: return expr(1);
        }
    }

    std::string operands(int most) {
        std::string s;
        int const n = pick(most + 1);
        for (int i = 0; i < n; ++i)
            s += (i ? "," : " ") + operand();
        return s;
    }

    std::string exprlist() {
        std::string s = " " + expr(0);
        // Adds zero to three further values, so the list holds one to four and is never empty.
        for (int n = pick(4); n > 0; --n)
            s += "," + expr(0);
        return s;
    }

    std::string directive() {
        switch (pick(16)) {
        case 0: return (chance(50) ? "DEFB" : chance(50) ? "DB" : "DEFM") + exprlist();
        case 1: return (chance(50) ? "DEFW" : "DW") + exprlist();
        case 2: {
            // Bounded fill: a hostile count is an expression, but REPT counts stay small.
            std::string const n = chance(80) ? std::to_string(pick(300)) : expr(1);
            return std::string(chance(50) ? "DEFS " : "DS ") + n +
                   (chance(40) ? "," + expr(1) : "");
        }
        case 3: return one(labels) + " EQU " + expr(0);
        case 4: return one(labels) + " DEFL " + expr(0);
        case 5: return "ORG " + (chance(70) ? one(numbers) : expr(0));
        case 6: return "PUBLIC " + one(labels) + (chance(50) ? "," + one(labels) : "");
        case 7: return chance(20) ? "END" : "END " + expr(1);
        case 8: return ".ERROR " + one(strings);
        case 9: return ".WARNING " + expr(1);
        case 10: return "INCBIN " + file();
        case 11: return "LOCAL " + one(labels) + (chance(50) ? "," + one(labels) : "");
        // PROC and ENDP are drawn singly here, so they may end up unbalanced; line() makes the
        // matched pairs.
        case 12: return "PROC";
        case 13: return "ENDP";
        case 14: return ".SHIFT";
        default: return chance(50) ? "EXITM" : one(labels) + ":";
        }
    }

    // Of ten draws, three give a mostly valid shape, one a mnemonic with random operands, three a
    // directive, one a macro call, one an INCLUDE or bare mnemonic, and one a mnemonic among stray
    // tokens.
    std::string statement(int depth) {
        switch (pick(10)) {
        case 0:
        case 1:
        case 2: return shape(one(shapes));
        case 3: return one(mnemonics) + operands(3);
        case 4:
        case 5:
        case 6: return directive();
        case 7:
            // The smaller of the two values is the number of macros that may be called here.
            // Inside the body of MAC2, openlow is 2, so only MAC0 and MAC1 are offered, even after
            // a nested definition has raised macros to 4. With none to call, a bare mnemonic is
            // used.
            if (std::min(macros, openlow) > 0 && macros < 100) {
                // Arguments never name a macro, so expansions form no recursion.
                std::string s = macroname(pick(std::min(macros, openlow)));
                for (int n = pick(4), first = 1; n > 0; --n, first = 0)
                    s += (first ? " " : chance(90) ? "," : " ") + expr(1);
                return s;
            }
            return one(mnemonics);
        // Only depths 0 and 1 may include, so deeper block bodies and the included file itself get
        // no INCLUDE.
        case 8: return depth < 2 && chance(30) ? "INCLUDE " + file() : one(mnemonics);
        default: {
            std::vector<std::string> const& extra = hostile && chance(50) ? badchars : junk;
            return one(extra) + " " + one(mnemonics) + " " + one(extra) + operand();
        }
        }
    }

    std::string file() { return hostile && chance(20) ? one(badfiles) : one(files); }

    // Copies the form and replaces each lower-case placeholder: "LD q,(e)" can become "LD
    // BC,(255)". Fixed text in a form must therefore be in capitals, or letters such as e and c
    // would be expanded. ix is drawn once, so all x operands of one form share an index register.
    std::string shape(std::string const& form) {
        std::string s;
        std::string const ix = chance(50) ? "IX" : "IY";
        for (char c : form) {
            switch (c) {
            case 'e': s += expr(1); break;
            case 'r':
                s += one(std::vector<std::string>{"A", "B", "C", "D", "E", "H", "L", "(HL)", "IXH",
                                                  "IYL", "M"});
                break;
            case 'q':
                // The same list serves every q, so some results, such as PUSH SP, are not real
                // instructions.
                s += one(std::vector<std::string>{"BC", "DE", "HL", "SP", "IX", "IY", "AF"});
                break;
            case 'x':
                s += chance(70)   ? "(" + ix + (chance(50) ? "+" : "-") + expr(2) + ")"
                     : chance(50) ? "(HL)"
                                  : "(" + ix + ")";
                break;
            case 'c': s += one(conditions); break;
            // Four in five are 0 to 7, which suit a bit number; the rest go up to 79, past the
            // range of BIT, SET and RES.
            case 'n': s += std::to_string(pick(chance(80) ? 8 : 80)); break;
            default: s += c;
            }
        }
        return s;
    }

    std::string statementline(int depth) {
        std::string s;
        if (chance(25)) s += one(labels) + (chance(50) ? ":" : "");
        s += (chance(80) ? "\t" : " ") + statement(depth);
        if (chance(10)) s += " ; " + one(badchars) + one(strings);
        return s + (chance(3) ? "\r\n" : "\n");
    }

    std::string body(int depth) {
        std::string s;
        for (int n = 1 + pick(4); n > 0; --n)
            s += line(depth + 1);
        return s;
    }

    std::string closer(std::string const& word) {
        // Now and then the block is left open or closed twice.
        if (chance(4)) return "";
        // Reached only if the closer was not left out above. The second copy is a stray ENDIF,
        // ENDM or ENDP, or closes an enclosing block too early.
        if (chance(3)) return "\t" + word + "\n\t" + word + "\n";
        return "\t" + word + "\n";
    }

    std::string line(int depth) {
        // Blocks open only at depths 0, 1 and 2, so they nest three deep at most. This also bounds
        // the growth of the text, as each body holds up to four lines.
        if (depth > 2) return statementline(depth);
        switch (pick(14)) {
        case 0: {
            std::string s = "\tIF " + expr(0) + "\n" + body(depth);
            if (chance(50)) s += "\tELSE\n" + body(depth);
            return s + closer("ENDIF");
        }
        case 1: {
            // The count is a literal from 0 to 4, not an expression: three nested REPTs then
            // repeat the innermost body at most 64 times.
            std::string s = "\tREPT " + std::to_string(pick(5)) + "\n" + body(depth);
            return s + closer("ENDM");
        }
        case 2: {
            std::string s = "\tIRP " + one(labels);
            for (int n = pick(4); n > 0; --n)
                s += "," + expr(1);
            return s + "\n" + body(depth) + closer("ENDM");
        }
        case 3: {
            // Caps a source at MAC0 to MAC99; 100 is also the value at which statement() stops
            // making calls.
            if (macros >= 100) return statementline(depth);
            // Every definition takes a fresh name: a body only calls earlier macros.
            int const index = macros++;
            // openlow is lowered to this macro's index while its body is written and put back
            // afterwards. If MAC0 holds the definition of MAC1, the minimum stays 0 and neither
            // body calls a macro, because a call of the outer macro from the inner one could close
            // a circle.
            int const savedlow = openlow;
            openlow = std::min(openlow, index);
            std::string const name = macroname(index);
            std::string s =
                chance(50) ? name + "\tMACRO" : "\tMACRO " + name + (chance(50) ? "," : "");
            // Two parameters come out as PAR2,PAR1 and a single one as PAR1. Text still ending in
            // the O of MACRO takes a space, all other text a comma: "MAC0 MACRO" grows to "MAC0
            // MACRO PAR2,PAR1". Macro names end in a digit, so they cannot be mistaken for that O.
            for (int n = pick(3); n > 0; --n)
                s += (s.back() == 'O' ? " " : ",") + std::string(n == 1 ? "PAR1" : "PAR2");
            s += "\n" + body(depth);
            openlow = savedlow;
            return s + closer("ENDM");
        }
        case 4:
            return "\tPROC\n" + (chance(50) ? "\tLOCAL " + one(labels) + "\n" : "") + body(depth) +
                   closer("ENDP");
        default: return statementline(depth);
        }
    }

    std::string mutate(std::string s) {
        // Only hostile sources are damaged, and of these about four in ten; the default case below
        // leaves the rest as they are.
        if (s.empty() || !hostile) return s;
        switch (pick(10)) {
        // Cuts before a random index, so at least the last character is lost, perhaps in the
        // middle of a block or token; index 0 leaves an empty source.
        case 0: return s.substr(0, static_cast<std::size_t>(pick(static_cast<int>(s.size()))));
        case 1: {
            for (int n = 1 + pick(4); n > 0; --n)
                s[static_cast<std::size_t>(pick(static_cast<int>(s.size())))] =
                    static_cast<char>(pick(256));
            return s;
        }
        case 2: {
            std::size_t const at = static_cast<std::size_t>(pick(static_cast<int>(s.size())));
            return s.substr(0, at) + one(chance(50) ? junk : badchars) + s.substr(at);
        }
        case 3: return s + s;
        default: return s;
        }
    }
};

// The run ended in a way a host can live with: a failure is the source's, never an internal fault.
void checkrobust(AsmRun const& r, std::string const& source) {
    if (r.failed) {
        EXPECT_FALSE(r.message.empty()) << "empty message for:\n" << source;
        EXPECT_FALSE(r.internal) << "internal fault \"" << r.message << "\" for:\n" << source;
    }
    if (!r.assembler) return;
    if (r.minused > r.maxused) {
        EXPECT_TRUE(r.minused == 0xFFFF && r.maxused == 0)
            << "image range " << r.minused << ".." << r.maxused << " for:\n"
            << source;
    } else {
        EXPECT_EQ(r.bytes.size(), r.maxused - r.minused + 1u) << source;
    }
}

// After a good run every output path ends too: with output or with a std::exception.
void checkoutputs(AsmRun& r, std::string const& source) {
    if (r.failed || !r.assembler) return;
    lumox_test::OutputRun const run = lumox_test::runoutputs(*r.assembler);
    for (std::string const& refusal : run.refusals)
        EXPECT_NE(std::string(), refusal) << source;
    for (std::string const& fault : run.faults)
        ADD_FAILURE() << "internal fault in an output path: " << fault << "\n" << source;
}

using Configure = std::function<void(Asm&)>;

void prepare(AsmFixture& fx) {
    // The explicit length 4 is needed because the data contains a zero byte; built from the
    // literal alone, the string would stop after two bytes.
    fx.write("bin.dat", std::string("\x01\x02\x00\xFF", 4));
    fx.write("empty.dat", "");
    // This file includes itself and the two loop files include each other, so a source that names
    // one must end in an error instead of running on.
    fx.write("self.asm", "\tNOP\n\tINCLUDE self.asm\n");
    fx.write("loop1.asm", "\tINCLUDE loop2.asm\n");
    fx.write("loop2.asm", "\tINCLUDE loop1.asm\n");
    fx.write("sub/inc.asm", "\tNOP\n");
    fx.write("mac.asm", "MM\tMACRO\n\tDB 7\n\tENDM\n");
    // This file opens a macro without ENDM and endm.asm holds only an ENDM, for blocks that begin
    // in one file and end in another.
    fx.write("macopen.asm", "MM\tMACRO\n\tNOP\n");
    fx.write("endm.asm", "\tENDM\n");
    fx.write("inc.asm", "\tDB 5\n");
}

// Runs one source and reports anything that escaped the fixture's std::exception net.
AsmRun guardedrun(AsmFixture& fx, std::string const& source, Configure const& cfg) {
    try {
        return fx.run(source, cfg);
    } catch (...) {
        // Marks the test as failed without leaving the function, so the default AsmRun below gives
        // the caller something to check. In runcases() the loop then ends after this case.
        ADD_FAILURE() << "a foreign exception escaped for:\n" << source;
        return AsmRun();
    }
}

void runcases(unsigned seed, int count, std::vector<Configure> const& settings) {
    AsmFixture fx;
    prepare(fx);
    Gen gen(seed);
    for (int i = 0; i < count; ++i) {
        fx.write("inc.asm", gen.includesource());
        std::string const source = gen.source();
        Configure const& cfg = settings[static_cast<std::size_t>(i) % settings.size()];
        AsmRun r = guardedrun(fx, source, cfg);
        checkrobust(r, source);
        if (gen.chance(30)) checkoutputs(r, source);
        if (::testing::Test::HasFailure()) break;
    }
}

TEST(RobustnessTest, GeneratedSourcesEndCleanly) {
    // The seed is fixed, so the same build repeats the same sources. Configure() is an empty
    // std::function and means no extra settings; calling it unchecked would throw
    // std::bad_function_call.
    runcases(20240611u, PlainCases, {Configure()});
}

TEST(RobustnessTest, GeneratedSourcesEndCleanlyUnderEverySetting) {
    std::vector<Configure> const settings = {
        [](Asm& a) { a.caseinsensitive(); },
        [](Asm& a) { a.autolocal(); },
        [](Asm& a) { a.bracketonly(); },
        [](Asm& a) { a.warn8080(); },
        [](Asm& a) { a.set86(); },
        [](Asm& a) {
            a.caseinsensitive();
            a.autolocal();
            a.setdebugtype(Asm::ListBothPasses);
        },
        [](Asm& a) {
            a.bracketonly();
            a.set86();
            a.verbose();
            a.setdebugtype(Asm::ListPass2);
        },
        [](Asm& a) {
            // sub holds an inc.asm of its own, and PAR1 is also a label and macro parameter in the
            // generated text, so this line and the next set up name clashes.
            a.addincludedir("sub");
            a.addpredef("PAR1=5");
            a.setheadername("NAME");
        },
    };
    runcases(77u, SettingCases, settings);
}

// Inputs that once looked dangerous: deep nesting, wrap-around, odd files and block mixes.
struct NastyCase {
    // Becomes part of the test name through the lambda at the end of the suite, so it must be
    // unique and made of letters, digits or underscores.
    const char* name;
    std::string source;
    // 0: assembles, 1: fails, 2: either.
    int outcome;
};

std::string repeat(std::string const& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

class RobustnessNastyTest : public ::testing::TestWithParam<NastyCase> {};

TEST_P(RobustnessNastyTest, EndsCleanly) {
    NastyCase const& c = GetParam();
    AsmFixture fx;
    prepare(fx);
    AsmRun r = guardedrun(fx, c.source, Configure());
    checkrobust(r, c.source);
    checkoutputs(r, c.source);
    if (c.outcome != 2) {
        EXPECT_EQ(c.outcome == 1, r.failed) << r.message;
    }
}

// Some cases set depth against length: 100000 nested parentheses must be refused with an
// exception, while a flat sum of 100001 ones must assemble. NulInLine gives its length, 16,
// because a zero byte sits inside its first line and would end the string there. WrapPastTop
// stores from 0FFFFh, the last 16-bit address, and still has to succeed; FillWithMinusOne expects
// a count of -1 to be accepted.
INSTANTIATE_TEST_SUITE_P(
    Inputs, RobustnessNastyTest,
    ::testing::Values(
        NastyCase{"WrapPastTop", "\tORG 0FFFFh\n\tDB 1,2,3\n\tDW 1234h\n", 0},
        NastyCase{"FillPastTop", "\tORG 0FFFFh\n\tDEFS 0FFFFh,1\n\tNOP\n", 0},
        NastyCase{"IncbinPastTop", "\tORG 0FFFEh\n\tINCBIN bin.dat\n", 0},
        NastyCase{"DeepParentheses",
                  "\tDB " + repeat("(", 100000) + "1" + repeat(")", 100000) + "\n", 1},
        NastyCase{"DeepBrackets",
                  "\tLD A," + repeat("[", 100000) + "1" + repeat("]", 100000) + "\n", 1},
        NastyCase{"DeepMinus", "\tDB " + repeat("- ", 100000) + "1\n", 1},
        NastyCase{"DeepNot", "\tDB " + repeat("NOT ", 100000) + "1\n", 1},
        NastyCase{"DeepHigh", "\tDB " + repeat("HIGH ", 100000) + "1\n", 1},
        NastyCase{"DeepBang", "\tDB " + repeat("!", 100000) + "1\n", 1},
        NastyCase{"DeepNul", "\tIF " + repeat("NUL ", 100000) + "1\n\tENDIF\n", 0},
        NastyCase{"LongSum", "\tDB " + repeat("1+", 100000) + "1\n", 0},
        NastyCase{"LongOr", "\tDB " + repeat("1||", 100000) + "1\n", 0},
        NastyCase{"SelfCallingMacro", "MM\tMACRO\n\tMM\n\tENDM\n\tMM\n", 1},
        NastyCase{"SelfCallingMacroWithArgument", "MM\tMACRO PP\n\tMM PP\n\tENDM\n\tMM 1\n", 1},
        NastyCase{"ManyOpenIfs", repeat("\tIF 1\n", 100000), 1},
        NastyCase{"ManySkippedIfs", repeat("\tIF 0\n", 100000), 1},
        NastyCase{"ManyClosedIfs", repeat("\tIF 1\n", 50000) + repeat("\tENDIF\n", 50000), 0},
        NastyCase{"LongRept", "\tREPT 65535\n\tENDM\n", 0},
        NastyCase{"IncludeFolder", "\tINCLUDE sub\n", 1},
        NastyCase{"IncbinFolder", "\tINCBIN sub\n", 1},
        NastyCase{"IncludeCycle", "\tINCLUDE loop1.asm\n", 1},
        NastyCase{"NulInLine", std::string("\tNOP\0junk\n\tDB 1\n", 16), 0},
        NastyCase{"EmptySource", "", 0}, NastyCase{"OnlyCarriageReturn", "\r", 0},
        NastyCase{"LongLabel", repeat("L", 100000) + "\tNOP\n", 0},
        NastyCase{"LongString", "\tDEFB \"" + repeat("A", 100000) + "\"\n", 0},
        NastyCase{"ManyArguments",
                  "MM\tMACRO PP\n\tDB PP\n\tENDM\n\tMM " + repeat("1,", 50000) + "1\n", 0},
        NastyCase{"ShiftPastArguments",
                  "MM\tMACRO PP\n\tREPT 100\n\t.SHIFT\n\tENDM\n\tDB PP+0\n\tENDM\n\tMM 1,2\n", 0},
        NastyCase{"EndInMacroBody", "MM\tMACRO\n\tEND\n\tENDM\n\tMM\n\tDB 1\n", 1},
        NastyCase{"EndInReptBody", "\tREPT 3\n\tDB 1\n\tEND\n\tENDM\n", 1},
        NastyCase{"EndmFromInclude", "MM\tMACRO\n\tINCLUDE endm.asm\n\tMM\n", 2},
        NastyCase{"ReptClosedInInclude", "\tREPT 2\n\tINCLUDE endm.asm\n\tDB 1\n", 2},
        NastyCase{"MacroOpenInInclude", "\tINCLUDE macopen.asm\n\tNOP\n", 1},
        NastyCase{"EndpInMacroBody", "\tPROC\nMM\tMACRO\n\tENDP\n\tENDM\n\tMM\n\tENDP\n", 1},
        NastyCase{"ProcLeftOpenInMacro", "MM\tMACRO\n\tPROC\n\tENDM\n\tMM\n\tENDP\n", 1},
        NastyCase{"IfCrossingRept", "\tREPT 2\n\tIF 1\n\tENDM\n\tENDIF\n", 1},
        NastyCase{"ExitmInNestedBlocks",
                  "MM\tMACRO\n\tREPT 2\n\tIRP QQ,1,2\n\tEXITM\n\tENDM\n\tDB 3\n\tENDM\n\tENDM\n"
                  "\tMM\n",
                  0},
        NastyCase{"PasteAtEnds", "MM\tMACRO PP\nXX ## \tEQU 1\n## PP\tEQU 2\n\tENDM\n\tMM 1\n", 1},
        NastyCase{"PasteEmptyArguments", "MM\tMACRO PP,QQ\n\tDB PP ## QQ\n\tENDM\n\tMM ,\n", 1},
        NastyCase{"FillWithMinusOne", "\tDEFS -1\n", 0}),
    [](::testing::TestParamInfo<NastyCase> const& info) { return std::string(info.param.name); });

} // namespace
