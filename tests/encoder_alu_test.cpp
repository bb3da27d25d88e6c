// Operand-less, 8-bit arithmetic, rotate, shift and bit instructions, with their operand readers:
// Z80 bytes against binutils-z80, 8086 translations against objdump, 8080 warnings, listing
// texts and errors.
#include "asm_codes.h"
#include "encoder_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace encoder_check;
using namespace lumox_impl;

namespace {

// Compared verbatim with the recorded message, so the order tests can tell a refusal by mode from
// a syntax or range error on the same statement.
char const* const not86 = "Instruction not valid in 86 mode";

// Setup callback handed to AsmFixture::run in the same place where other tests pass a lambda
// taking Asm&.
std::function<void(Asm&)> const mode86 = configure(Mode::x86);

// Replaces the first occurrence only and returns the string unchanged when `from` is absent, so
// callers can apply it to operands without square brackets too.
std::string replaced(std::string s, std::string const& from, std::string const& to) {
    std::string::size_type const p = s.find(from);
    if (p != std::string::npos) s.replace(p, from.size(), to);
    return s;
}

// Index operands as written here and for binutils, which refuses +128..+255 (the processor
// reads them as -128..-1) and knows no square brackets.
std::vector<Form> indexed(std::string const& ix) {
    std::vector<Form> v;
    struct D {
        char const* src;
        char const* ref;
    };
    // Each pair lacks the register name. The reference column is the signed value of the
    // displacement byte: +200 becomes 200 - 256 = -56, and 0FEH (254) becomes -2. A leading minus
    // applies to the whole expression after it, so (-2+1) means -(2+1) = -3, not -1.
    static D const disps[] = {
        {"()", "(+0)"},       {"(+0)", "(+0)"},     {"(+1)", "(+1)"},    {"(+5)", "(+5)"},
        {"(+127)", "(+127)"}, {"(-1)", "(-1)"},     {"(-5)", "(-5)"},    {"(-128)", "(-128)"},
        {"(-0)", "(+0)"},     {"(+128)", "(-128)"}, {"(+200)", "(-56)"}, {"(+255)", "(-1)"},
        {"[+3]", "(+3)"},     {"[]", "(+0)"},       {"(+2*8)", "(+16)"}, {"(-2+1)", "(-3)"},
        {"(+0FEH)", "(-2)"},
    };
    for (D const& d : disps) {
        std::string s = d.src, r = d.ref;
        // Position 1 is just behind the opening bracket, so "[+3]" becomes "[ix+3]" and its
        // reference "(+3)" becomes "(ix+3)".
        s.insert(1, ix);
        r.insert(1, ix);
        v.push_back({s, r});
    }
    return v;
}

// (hl) appears in both bracket styles; withoperands rewrites the square one for the reference
// assembler.
char const* const regs8[] = {"b", "c", "d", "e", "h", "l", "a", "(hl)", "[hl]"};
char const* const halves[] = {"ixh", "ixl", "iyh", "iyl"};
// The order is significant: forms86 uses the index into this array for its own mnemonic and opcode
// tables. Each entry ends in a blank or comma so that an operand can be appended directly.
char const* const aluops[] = {"add a,", "adc a,", "sub ", "sbc a,", "and ", "xor ", "or ", "cp "};
char const* const cbops[] = {"rlc ", "rrc ", "rl ", "rr ", "sla ", "sra ", "sll ", "srl "};
char const* const bitops[] = {"bit ", "res ", "set "};
// The 8080 test walks this list as well and expects a warning for every name it does not list as
// an 8080 instruction, so a name added here has to be classified there too.
char const* const simples[] = {
    "ccf",  "cpd",  "cpdr", "cpi", "cpir", "cpl", "daa",  "di",   "ei",  "exx",  "halt", "ind",
    "indr", "ini",  "inir", "ldd", "lddr", "ldi", "ldir", "neg",  "nop", "otdr", "otir", "outd",
    "outi", "reti", "retn", "rla", "rlca", "rld", "rra",  "rrca", "rrd", "scf"};

// Appends every operand kind to one instruction prefix. `halvestoo` adds ixh, ixl, iyh and iyl,
// which the CB-prefixed instructions refuse; `allindexed` chooses between the full displacement
// list and a sample of it.
std::vector<Form> withoperands(std::string const& op, bool halvestoo, bool allindexed) {
    std::vector<Form> v;
    for (char const* r : regs8)
        v.push_back({op + r, replaced(op + r, "[hl]", "(hl)")});
    if (halvestoo)
        for (char const* h : halves)
            v.push_back({op + h, op + h});
    for (char const* ix : {"ix", "iy"}) {
        std::vector<Form> const ixs = indexed(ix);
        // The sample takes entries 2, 6, 10 and 14, that is (+1), (-5), (+200) and (+2*8): a
        // positive, a negative, a wrapped and a computed displacement for each index register.
        for (std::size_t i = 0; i < ixs.size(); ++i)
            if (allindexed || i % 4 == 2) v.push_back({op + ixs[i].src, op + ixs[i].gas});
    }
    return v;
}

std::vector<Form> allforms() {
    std::vector<Form> v;
    for (char const* s : simples)
        v.push_back({s, s});
    for (char const* op : aluops) {
        std::string const o = op;
        std::vector<Form> const f = withoperands(o, true, true);
        v.insert(v.end(), f.begin(), f.end());
        // Immediates: any value, only its low byte is kept.
        struct I {
            char const* src;
            char const* ref;
        };
        // 300 is 12CH, so 2CH = 44 remains, and -1 leaves 0FFH = 255. "(5)+1" starts like a memory
        // operand but has to be read on as the value 6.
        static I const imms[] = {{"0", "0"},    {"5", "5"},    {"255", "255"}, {"0FFH", "255"},
                                 {"300", "44"}, {"-1", "255"}, {"2*3+1", "7"}, {"(5)+1", "6"},
                                 {"'A'", "65"}, {"(5)", "5"}};
        for (I const& i : imms)
            v.push_back({o + i.src, o + i.ref});
    }
    for (char const* op : cbops) {
        std::vector<Form> const f = withoperands(op, false, true);
        v.insert(v.end(), f.begin(), f.end());
    }
    // Three instructions times eight bit numbers already give 24 prefixes, so the sampled
    // displacements keep the list at 24 * 17 = 408 forms instead of 24 * 43 = 1032.
    for (char const* op : bitops)
        for (int b = 0; b < 8; ++b) {
            // The single character conversion holds because b stays within 0 to 7. The trailing
            // comma lets withoperands treat "bit 3," like any other instruction prefix.
            std::string const o = std::string(op) + char('0' + b) + ",";
            std::vector<Form> const f = withoperands(o, false, false);
            v.insert(v.end(), f.begin(), f.end());
        }
    // Upper case and expressions for the bit number.
    v.push_back({"BIT 7,(IX+3)", "bit 7,(ix+3)"});
    v.push_back({"SET 2*3,A", "set 6,a"});
    v.push_back({"Res 0,(Iy-1)", "res 0,(iy-1)"});
    return v;
}

// The listing line of a statement: address, bytes, one or two tabs, text.
std::string listingline(unsigned addr, Bytes const& bytes, std::string const& text) {
    std::string hex;
    // Converting one byte at a time keeps out the blanks that hexbytes puts between the bytes of a
    // longer sequence: DD BE FF has to appear as DDBEFF in the listing.
    for (unsigned char b : bytes)
        hex += hexbytes({b});
    // Four digits, the colon and the terminating zero take six characters; a larger address would
    // be cut by snprintf rather than written past the buffer.
    char a[8];
    std::snprintf(a, sizeof a, "%04X:", addr);
    return std::string(a) + hex + (bytes.size() == 1 ? "\t\t" : "\t") + text + "\n";
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Z80 bytes of every form, compared with binutils-z80.

TEST(AluOracle, EveryFormMatchesBinutils) {
    crosscheck(allforms());
}

// ---------------------------------------------------------------------------------------------
// 86 mode: translations byte for byte, read back by objdump; every other form rejected.

namespace {

// Each case holds the Z80 statement, the 8086 bytes expected for it and the text objdump should
// show for those bytes. The fixed list covers the operand-less statements; the loop below builds
// the arithmetic ones from tables.
std::vector<X86Case> forms86() {
    std::vector<X86Case> v = {
        {"ccf", {0xF5}, {"cmc"}},
        {"cpl", {0xF6, 0xD0}, {"not al"}},
        {"daa", {0x27}, {"daa"}},
        {"di", {0xFA}, {"cli"}},
        {"ei", {0xFB}, {"sti"}},
        {"halt", {0xF4}, {"hlt"}},
        {"nop", {0x90}, {"nop"}},
        {"rla", {0xD0, 0xD0}, {"rcl al,1"}},
        {"rlca", {0xD0, 0xC0}, {"rol al,1"}},
        {"rra", {0xD0, 0xD8}, {"rcr al,1"}},
        {"rrca", {0xD0, 0xC8}, {"ror al,1"}},
        {"scf", {0xF9}, {"stc"}},
    };
    struct R {
        char const* z80;
        unsigned char num;
        char const* name;
    };
    // The number is the 8086 register code that goes into the ModRM byte. HL lives in BX, hence h
    // is bh and l is bl, and (hl) further down becomes [bx].
    static R const regs[] = {{"a", 0, "al"}, {"c", 1, "cl"}, {"e", 2, "dl"}, {"l", 3, "bl"},
                             {"b", 5, "ch"}, {"d", 6, "dh"}, {"h", 7, "bh"}};
    static char const* const mnem[] = {"add", "adc", "sub", "sbb", "and", "xor", "or", "cmp"};
    // Opcodes of the form "r/m8, r8", in the order of aluops. The next table holds the "al, imm8"
    // opcodes in the same order, each 4 higher: cp has 38H here and 3CH there.
    static unsigned char const rm[] = {0x00, 0x10, 0x28, 0x18, 0x20, 0x30, 0x08, 0x38};
    static unsigned char const imm[] = {0x04, 0x14, 0x2C, 0x1C, 0x24, 0x34, 0x0C, 0x3C};
    for (int op = 0; op < 8; ++op) {
        std::string const z = aluops[op];
        std::string const m = mnem[op];
        // The ModRM byte has mode 11, the source register in bits 3 to 5 and AL (0) as
        // destination. For b that is C0H | 5 << 3 = E8H, so "add a,b" gives 00 E8.
        for (R const& r : regs)
            v.push_back({z + r.z80,
                         {rm[op], static_cast<unsigned char>(0xC0 | r.num << 3)},
                         {m + " al," + r.name}});
        // Adding 2 to the opcode reverses the direction, making AL the destination and the ModRM
        // operand the source. ModRM 07H is mode 00, register AL, memory [bx]; "cp (hl)" therefore
        // gives 3A 07.
        v.push_back({z + "(hl)",
                     {static_cast<unsigned char>(rm[op] + 2), 0x07},
                     {m + " al,BYTE PTR [bx]"}});
        v.push_back({z + "0F0H", {imm[op], 0xF0}, {m + " al,0xf0"}});
        // The immediate is cut to its low byte in this mode as well: 300 leaves 2CH.
        v.push_back({z + "300", {imm[op], 0x2C}, {m + " al,0x2c"}});
    }
    return v;
}

} // namespace

TEST(Alu86, TranslationsMatchTablesAndObjdump) {
    check86(forms86());
}

// cpl takes one byte on the Z80 but two on the 8086, so the label has to be 2. Counting the Z80
// length would make the last word 01 00 while the instruction bytes still looked right.
TEST(Alu86, LocationCounterFollowsTheTranslation) {
    AsmFixture fx;
    AsmRun const r = fx.run("\tcpl\nhere:\tadd a,b\n\tdefw here\n", mode86);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(hexbytes(r.bytes), "F6 D0 00 E8 02 00");
}

// The operands are mostly well-formed Z80 ones, so the refusal comes from the mode. [iy+200] is
// included because its displacement is in range and must not be reported as an offset error.
TEST(Alu86, FormsWithout8086CounterpartAreRejected) {
    std::vector<std::string> rejected;
    for (char const* s :
         {"cpd", "cpdr", "cpi", "cpir", "exx",  "ind",  "indr", "ini",  "inir", "ldd", "lddr",
          "ldi", "ldir", "neg", "otdr", "otir", "outd", "outi", "reti", "retn", "rld", "rrd"})
        rejected.push_back(s);
    for (char const* op : aluops)
        for (char const* o : {"ixh", "ixl", "iyh", "iyl", "(ix+1)", "(iy-1)", "(ix)", "[iy+200]"})
            rejected.push_back(std::string(op) + o);
    for (char const* op : cbops)
        for (char const* o : {"b", "a", "(hl)", "(ix+2)", "(iy-2)"})
            rejected.push_back(std::string(op) + o);
    for (char const* op : bitops)
        for (char const* o : {"0,b", "7,a", "3,(hl)", "1,(ix+5)", "6,(iy)"})
            rejected.push_back(std::string(op) + o);
    // The whole CB family goes before its operand is even read.
    rejected.push_back("rl 5");
    rejected.push_back("srl ixh");
    check86rejected(rejected);
}

// ---------------------------------------------------------------------------------------------
// 8080 warnings: given in both passes by the forms the 8080 lacks, never by the others.

TEST(Alu8080, WarningsInBothPassesExactlyForMissingForms) {
    std::vector<W8080Case> cases;
    for (char const* s : simples) {
        std::string const n = s;
        // The same twelve operand-less statements that forms86 translates. A name missing from
        // this condition is expected to warn.
        bool const on8080 = n == "ccf" || n == "cpl" || n == "daa" || n == "di" || n == "ei" ||
                            n == "halt" || n == "nop" || n == "rla" || n == "rlca" || n == "rra" ||
                            n == "rrca" || n == "scf";
        cases.push_back({n, !on8080});
    }
    for (char const* op : aluops) {
        // The parenthesised 5 belongs to the silent group because it assembles as an immediate,
        // which the 8080 has.
        for (char const* o : {"b", "a", "h", "(hl)", "5", "(5)"})
            cases.push_back({std::string(op) + o, false});
        for (char const* o : {"ixh", "iyl", "(ix+1)", "(iy-128)"})
            cases.push_back({std::string(op) + o, true});
    }
    for (char const* op : cbops)
        for (char const* o : {"b", "(hl)", "(ix+2)"})
            cases.push_back({std::string(op) + o, true});
    for (char const* op : bitops)
        for (char const* o : {"0,c", "7,(hl)", "4,(iy+3)"})
            cases.push_back({std::string(op) + o, true});

    check8080(cases);
    // Without the option nothing warns.
    AsmFixture fx;
    // One statement each from the ED, CB and DD prefixed groups, all of which warn when the 8080
    // check is on. The bytes are compared as well, to show that the statements really were
    // assembled.
    AsmRun const r = fx.run("\tneg\n\tsll b\n\tcp (ix+1)\n");
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(hexbytes(r.bytes), "ED 44 CB 30 DD BE 01");
    EXPECT_EQ(r.errtext, "");
}

// ---------------------------------------------------------------------------------------------
// Listing texts are rebuilt from the codes.

TEST(AluListing, TextsAreCanonical) {
    // `bytes` serves twice, for the emitted code and for the hex column of the listing line;
    // `text` is what the assembler prints, not what the source said.
    struct L {
        std::string src;
        Bytes bytes;
        std::string text;
        bool in86;
    };
    // The text shows the stored byte, not the source expression: (ix-1) prints as IX+FF, 300 as 2C
    // and bit number 1+1 as 2. Square brackets turn round, a missing displacement prints as +00,
    // and a blank follows the comma. In the DD CB and FD CB forms the displacement comes before
    // the final opcode byte.
    std::vector<L> const cases = {
        {"ldir", {0xED, 0xB0}, "LDIR", false},
        {"Nop", {0x00}, "NOP", false},
        {"xor a", {0xAF}, "XOR A", false},
        {"sub (hl)", {0x96}, "SUB (HL)", false},
        {"cp [hl]", {0xBE}, "CP (HL)", false},
        {"cp (ix-1)", {0xDD, 0xBE, 0xFF}, "CP (IX+FF)", false},
        {"and (iy-3)", {0xFD, 0xA6, 0xFD}, "AND (IY+FD)", false},
        {"or (ix)", {0xDD, 0xB6, 0x00}, "OR (IX+00)", false},
        {"cp (iy-128)", {0xFD, 0xBE, 0x80}, "CP (IY+80)", false},
        {"add a,ixh", {0xDD, 0x84}, "ADD A, IXH", false},
        {"adc a,5", {0xCE, 0x05}, "ADC A, 05", false},
        {"sbc a,(iy+16)", {0xFD, 0x9E, 0x10}, "SBC A, (IY+10)", false},
        {"cp iyl", {0xFD, 0xBD}, "CP IYL", false},
        {"add a,300", {0xC6, 0x2C}, "ADD A, 2C", false},
        {"cp 300", {0xFE, 0x2C}, "CP 2C", false},
        {"srl (hl)", {0xCB, 0x3E}, "SRL (HL)", false},
        {"sll b", {0xCB, 0x30}, "SLL B", false},
        {"sra (ix-2)", {0xDD, 0xCB, 0xFE, 0x2E}, "SRA (IX+FE)", false},
        {"bit 3,(hl)", {0xCB, 0x5E}, "BIT 3, (HL)", false},
        {"bit 7,(ix+3)", {0xDD, 0xCB, 0x03, 0x7E}, "BIT 7, (IX+03)", false},
        {"res 7,(iy+10)", {0xFD, 0xCB, 0x0A, 0xBE}, "RES 7, (IY+0A)", false},
        {"set 0,c", {0xCB, 0xC1}, "SET 0, C", false},
        {"set 1+1,a", {0xCB, 0xD7}, "SET 2, A", false},
        // 86 mode: 8086 bytes beside the Z80 text.
        {"cp (hl)", {0x3A, 0x07}, "CP (HL)", true},
        {"add a,b", {0x00, 0xE8}, "ADD A, B", true},
        {"and 0F0H", {0x24, 0xF0}, "AND F0", true},
        {"cpl", {0xF6, 0xD0}, "CPL", true},
    };
    AsmFixture fx;
    for (L const& c : cases) {
        // The org gives every statement the address 0100, which the expected line is built with.
        // The listing is searched for that line instead of being compared whole, since the org
        // statement precedes it in the source.
        AsmRun const r = fx.run("\torg 100h\n\t" + c.src + "\n", [&c](Asm& a) {
            a.setdebugtype(Asm::ListPass2);
            if (c.in86) a.set86();
        });
        ASSERT_TRUE(r.ok()) << c.src << ": " << r.message;
        EXPECT_EQ(hexbytes(r.bytes), hexbytes(c.bytes)) << c.src;
        EXPECT_NE(r.listing.find(listingline(0x100, c.bytes, c.text)), std::string::npos)
            << c.src << "\n"
            << r.listing;
    }
}

// ---------------------------------------------------------------------------------------------
// Errors: exact messages, recorded at the failing statement, nothing emitted.

TEST(AluErrors, MessagesAndLocation) {
    struct E {
        std::string src;
        std::string message;
    };
    // Numbers are shown in messages as four hex digits, reserved names in upper case and other
    // identifiers as written. After a plus the value must lie in 0 to 255, and the expression is
    // evaluated first, so (ix+2-3) fails with -1; after a minus 128 is still accepted and 129 is
    // not. A square bracket cannot open a value, so [5] fails where (5) is an immediate.
    std::vector<E> const cases = {
        {"nop 5", "End line expected but '0005' found"},
        {"ldir,", "End line expected but ',' found"},
        {"sub a,b", "End line expected but ',' found"},
        {"xor b c", "End line expected but 'C' found"},
        {"cp 5 6", "End line expected but '0006' found"},
        {"cp (ix*2)", "Offset expression expected but '*' found"},
        {"cp (ix 5)", "Offset expression expected but '0005' found"},
        {"cp (ix+1]", "Expected ')' but ']' found"},
        {"cp [ix+1)", "Expected ']' but ')' found"},
        {"cp [ix)", "Expected ] but ) found"},
        {"cp (ix]", "Expected ) but ] found"},
        {"cp (hl]", "Expected ')' but ']' found"},
        {"cp [hl)", "Expected ']' but ')' found"},
        {"cp [5]", "Expected ']' but '0005' found"},
        {"cp [bc]", "Expected ']' but 'BC' found"},
        {"cp (ix+256)", "Offset out of range"},
        {"cp (ix-129)", "Offset out of range"},
        {"cp (ix+-1)", "Offset out of range"},
        {"cp (ix+2-3)", "Offset out of range"},
        {"and", "Value expected but '(eol)' found"},
        {"rl ixh", "Invalid operand"},
        {"rlc iyl", "Invalid operand"},
        {"res 0,5", "Invalid operand"},
        {"rlc (5)", "Invalid operand"},
        {"sll", "Invalid operand"},
        {"bit 8,a", "Bit position out of range"},
        {"set -1,a", "Bit position out of range"},
        {"bit 1 a", "Expected ',' but 'A' found"},
        {"bit 1", "Expected ',' but '(eol)' found"},
        {"set 0,a,b", "End line expected but ',' found"},
        {"srl (iy+2) x", "End line expected but 'x' found"},
        {"bit 2,ixh", "Invalid operand"},
    };
    AsmFixture fx;
    for (E const& e : cases) {
        AsmRun const r = fx.run("\tnop\n\t" + e.src + "\n\tnop\n");
        EXPECT_EQ(r.message, e.message) << e.src;
        // An internal fault would also produce a message, so the flag is checked apart from the
        // text.
        EXPECT_FALSE(r.internal) << e.src;
        EXPECT_EQ(hexbytes(r.bytes), "00") << e.src;
        // Has to be fatal, because the next check indexes the first element.
        ASSERT_FALSE(r.errors.empty()) << e.src;
        EXPECT_EQ(r.errors[0].line, 2) << e.src;
    }
}

// Each source could be faulted for more than one reason or is a plain mode refusal; the message
// shows which check comes first. For arithmetic the operand and the line end are read before the
// mode is looked at, so "sub (ix+1) x" complains about x, while the rotates refuse the mode first.
TEST(AluErrors, CheckOrderIn86Mode) {
    struct E {
        std::string src;
        std::string message;
    };
    // The bit number and the end of an operand-less statement are checked before the mode.
    std::vector<E> const cases = {
        {"bit 8,a", "Bit position out of range"},
        {"bit 1 a", "Expected ',' but 'A' found"},
        {"bit 1,a", not86},
        {"ldir 5", "End line expected but '0005' found"},
        {"rl 5", not86},
        {"sub (ix+1) x", "End line expected but 'x' found"},
        {"sub (ix+256)", "Offset out of range"},
        {"sub (ix+1)", not86},
    };
    AsmFixture fx;
    for (E const& e : cases) {
        AsmRun const r = fx.run("\t" + e.src + "\n", mode86);
        EXPECT_EQ(r.message, e.message) << e.src;
        EXPECT_TRUE(r.bytes.empty()) << e.src;
    }
}

// ---------------------------------------------------------------------------------------------
// A value wholly in parentheses looks like a memory operand: pass 2 warns, the code is the
// immediate form.

TEST(AluParenWarning, OnlyInPass2AndOnlyForWhollyParenthesisedValues) {
    struct P {
        std::string src;
        std::string bytes;
        bool warns;
        bool bracketonly;
    };
    // In the third case lbl is defined after its use, so its value 4 is settled by pass 2 and
    // gives 4 + 1 = 5. "(5)+1" does not warn because the parentheses close before the expression
    // ends. In bracket-only mode round brackets are ordinary grouping, so there is nothing to warn
    // about.
    std::vector<P> const cases = {
        {"\tcp (5)\n", "FE 05", true, false},
        {"\tadd a,(5)\n", "C6 05", true, false},
        {"\tsub (lbl+1)\nlbl equ 4\n", "D6 05", true, false},
        {"\tcp (5)+1\n", "FE 06", false, false},
        {"\tcp 5\n", "FE 05", false, false},
        {"\tcp (5)\n", "FE 05", false, true},
        {"\tcp [hl]\n", "BE", false, true},
    };
    AsmFixture fx;
    for (P const& p : cases) {
        AsmRun const r = fx.run(p.src, [&p](Asm& a) {
            if (p.bracketonly) a.bracketonly();
        });
        ASSERT_TRUE(r.ok()) << p.src << ": " << r.message;
        EXPECT_EQ(hexbytes(r.bytes), p.bytes) << p.src;
        // Exactly one warning is expected, which fails if both passes report it.
        EXPECT_EQ(nonexistentwarnings(r), p.warns ? 1 : 0) << p.src << r.errtext;
        EXPECT_TRUE(r.errors.empty()) << p.src;
    }
    // In bracket-only mode (HL) is an expression, and HL no value.
    AsmRun const r = fx.run("\tcp (hl)\n", [](Asm& a) { a.bracketonly(); });
    EXPECT_EQ(r.message, "Value expected but 'HL' found");
}

// ---------------------------------------------------------------------------------------------
// The readers and texts on their own.

namespace {

// Owns the assembler whose inner object in() refers to, so a reference from in() must not outlive
// the Reader. Modes set through it persist, which is why each test creates its own.
struct Reader {
    Asm assembler;
    Asm::In& in() { return AsmTestAccess::in(assembler); }
};

// Collects the return value and the output arguments of parsebyteparam, plus the following token
// as evidence of how far the reader advanced.
struct ByteParam {
    bool isreg;
    regbCode rb;
    byte prefix;
    bool hasdesp;
    byte desp;
    Token next; // what the tokenizer reads afterwards
};

ByteParam readbyteparam(Asm::In& in, std::string const& text, byte prevprefix) {
    Tokenizer tz(" " + text + "\n", false);
    ByteParam p{};
    // The first token is read while the arguments are evaluated, so the reader gets its type and a
    // tokenizer already standing behind it. That is the calling convention parsebyteparam relies
    // on.
    p.isreg =
        in.parsebyteparam(tz, tz.gettoken().type(), p.rb, p.prefix, p.hasdesp, p.desp, prevprefix);
    // For "(5)" the reader has consumed the parenthesis and this returns 0005; for "5" it consumed
    // nothing more and this returns the end of line.
    p.next = tz.gettoken();
    return p;
}

} // namespace

TEST(OperandReaders, ByteParamForms) {
    Reader rd;
    struct C {
        std::string text;
        byte prevprefix;
        bool isreg;
        regbCode rb;
        byte prefix;
        bool hasdesp;
        byte desp;
        std::string next;
    };
    // An index half reports H or L together with a prefix; an indexed memory operand reports the
    // (HL) code with prefix and displacement. The displacement comes back as a raw byte: -128 is
    // 80H and -(2+1) is FDH.
    std::vector<C> const cases = {
        {"a", NoPrefix, true, regA, NoPrefix, false, 0, "(eol)"},
        {"c,1", NoPrefix, true, regC, NoPrefix, false, 0, ","},
        {"l", NoPrefix, true, regL, NoPrefix, false, 0, "(eol)"},
        {"ixh", NoPrefix, true, regH, prefixIX, false, 0, "(eol)"},
        {"iyl", NoPrefix, true, regL, prefixIY, false, 0, "(eol)"},
        // The other operand already chose the prefix: it is emitted once.
        {"ixl", prefixIX, true, regL, NoPrefix, false, 0, "(eol)"},
        {"iyh", prefixIY, true, regH, NoPrefix, false, 0, "(eol)"},
        {"b", prefixIX, true, regB, NoPrefix, false, 0, "(eol)"},
        {"(hl)", NoPrefix, true, reg_HL_, NoPrefix, false, 0, "(eol)"},
        {"[hl]", NoPrefix, true, reg_HL_, NoPrefix, false, 0, "(eol)"},
        {"(ix)", NoPrefix, true, reg_HL_, prefixIX, true, 0x00, "(eol)"},
        {"[ix]", NoPrefix, true, reg_HL_, prefixIX, true, 0x00, "(eol)"},
        {"(ix+255)", NoPrefix, true, reg_HL_, prefixIX, true, 0xFF, "(eol)"},
        {"(iy-128)", NoPrefix, true, reg_HL_, prefixIY, true, 0x80, "(eol)"},
        {"(iy-0)", NoPrefix, true, reg_HL_, prefixIY, true, 0x00, "(eol)"},
        {"(ix-2+1)", NoPrefix, true, reg_HL_, prefixIX, true, 0xFD, "(eol)"},
        // Values: the caller evaluates them from their first token.
        {"(5)", NoPrefix, false, regbNone, NoPrefix, false, 0, "0005"},
        {"5", NoPrefix, false, regbNone, NoPrefix, false, 0, "(eol)"},
        {"(5)", prefixIX, false, regbNone, NoPrefix, false, 0, "0005"},
        {"i", NoPrefix, false, regbNone, NoPrefix, false, 0, "(eol)"},
        {"hl", NoPrefix, false, regbNone, NoPrefix, false, 0, "(eol)"},
    };
    for (C const& c : cases) {
        ByteParam const p = readbyteparam(rd.in(), c.text, c.prevprefix);
        EXPECT_EQ(p.isreg, c.isreg) << c.text;
        // For a value the register code carries no meaning and is not compared. Prefix and
        // displacement are still checked below, as they must stay neutral.
        if (c.isreg) {
            EXPECT_EQ(p.rb, c.rb) << c.text;
        }
        EXPECT_EQ(p.prefix, c.prefix) << c.text;
        EXPECT_EQ(p.hasdesp, c.hasdesp) << c.text;
        EXPECT_EQ(p.desp, c.desp) << c.text;
        EXPECT_EQ(p.next.str(), c.next) << c.text;
    }
}

// One prefix governs the whole instruction. With it in force a plain h or l would be read as an
// index half, and a half of the other register would need a second prefix. Memory operands are
// refused beside a half as well, even with the same index register, since the prefix then changes
// the memory operand instead of the half.
TEST(OperandReaders, IndexHalfMixesAreInvalid) {
    Reader rd;
    struct C {
        std::string text;
        byte prevprefix;
    };
    std::vector<C> const cases = {
        {"h", prefixIX},    {"l", prefixIY},      {"iyh", prefixIX},    {"ixl", prefixIY},
        {"(hl)", prefixIX}, {"(ix+1)", prefixIX}, {"(iy-1)", prefixIY}, {"[ix]", prefixIY},
    };
    for (C const& c : cases) {
        // Caught by hand because the message matters too. Only runtime_error is accepted: a
        // logic_error, used for internal faults, would escape and fail the test.
        try {
            readbyteparam(rd.in(), c.text, c.prevprefix);
            ADD_FAILURE() << c.text << " accepted";
        } catch (std::runtime_error const& e) {
            EXPECT_STREQ(e.what(), "Invalid instruction") << c.text;
        }
    }
}

TEST(OperandReaders, BracketOnlyMode) {
    Reader rd;
    // Stays set for every later read through this Reader, including the two parseopenindir calls
    // at the end.
    rd.in().bracketonly();
    ByteParam const paren = readbyteparam(rd.in(), "(hl)", NoPrefix);
    EXPECT_FALSE(paren.isreg);
    // The round bracket has been consumed and HL is left for the expression evaluator, which then
    // refuses it as a value.
    EXPECT_EQ(paren.next.str(), "HL");
    ByteParam const bracket = readbyteparam(rd.in(), "[hl]", NoPrefix);
    EXPECT_TRUE(bracket.isreg);
    EXPECT_EQ(bracket.rb, reg_HL_);
    ByteParam const ix = readbyteparam(rd.in(), "[ix+2]", NoPrefix);
    EXPECT_TRUE(ix.isreg);
    EXPECT_EQ(ix.desp, 2);

    Tokenizer ok(" [\n", false);
    EXPECT_TRUE(rd.in().parseopenindir(ok));
    Tokenizer bad(" (\n", false);
    try {
        rd.in().parseopenindir(bad);
        ADD_FAILURE() << "( accepted";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "Expected '[' but '(' found");
    }
}

TEST(OperandReaders, SmallReaders) {
    Reader rd;
    Asm::In& in = rd.in();
    // All the calls below share this one tokenizer and take one token each, so their order has to
    // follow the text.
    Tokenizer good(" ( [ , a c ) ]\n", false);
    // The result tells which bracket was opened: false for a round one, true for a square one. The
    // same flag goes to expectcloseindir and parsedesp to demand the matching end.
    EXPECT_FALSE(in.parseopenindir(good));
    EXPECT_TRUE(in.parseopenindir(good));
    EXPECT_NO_THROW(in.expectcomma(good));
    EXPECT_NO_THROW(in.expectA(good));
    EXPECT_NO_THROW(in.expectC(good));
    EXPECT_NO_THROW(in.expectcloseindir(good, false));
    EXPECT_NO_THROW(in.expectcloseindir(good, true));

    struct C {
        std::function<void(Tokenizer&)> read;
        std::string text;
        std::string message;
    };
    // The lambdas refer to `in`, which belongs to rd and so outlives the table. parsedesp starts
    // behind the index register, where a bracket is a legal end; its mismatch message has no
    // quotes, unlike the one from expectcloseindir.
    std::vector<C> const cases = {
        {[&in](Tokenizer& t) { in.expectcomma(t); }, "", "Expected ',' but '(eol)' found"},
        {[&in](Tokenizer& t) { in.expectA(t); }, "b", "Expected 'A' but 'B' found"},
        {[&in](Tokenizer& t) { in.expectC(t); }, "nc", "Expected 'C' but 'NC' found"},
        {[&in](Tokenizer& t) { in.expectcloseindir(t, true); }, ")", "Expected ']' but ')' found"},
        {[&in](Tokenizer& t) { in.expectcloseindir(t, false); }, "]", "Expected ')' but ']' found"},
        {[&in](Tokenizer& t) { in.parseopenindir(t); }, "lbl", "Expected ( or [ but 'lbl' found"},
        {[&in](Tokenizer& t) { in.parsedesp(t, true); }, ")", "Expected ] but ) found"},
        {[&in](Tokenizer& t) { in.parsedesp(t, false); }, "]", "Expected ) but ] found"},
        {[&in](Tokenizer& t) { in.parsedesp(t, false); }, "*2)",
         "Offset expression expected but '*' found"},
    };
    for (C const& c : cases) {
        Tokenizer tz(" " + c.text + "\n", false);
        try {
            c.read(tz);
            ADD_FAILURE() << c.text << " accepted";
        } catch (std::runtime_error const& e) {
            EXPECT_EQ(e.what(), c.message) << c.text;
        }
    }
}

TEST(OperandTexts, Names) {
    // The token C names both a register and the carry condition. The tokenizer cannot tell them
    // apart, so the caller chooses by using getregb or getflag.
    EXPECT_EQ(getregb(TypeC), regC);
    EXPECT_EQ(getregb(TypeA), regA);
    EXPECT_EQ(getregb(TypeIXH), regbNone);
    EXPECT_EQ(getregb(static_cast<TypeToken>('(')), regbNone);
    EXPECT_EQ(getflag(TypeC), flagC);
    EXPECT_EQ(getflag(TypeM), flagM);
    EXPECT_EQ(getflag(TypeNZ), flagNZ);
    EXPECT_EQ(getflag(TypeA), flagNone);

    // SP and AF share one register code, so the second argument decides the name. It has no effect
    // on the other pairs, and a prefix replaces HL by the index register.
    EXPECT_EQ(regwName(regSPorAF, nameSP, NoPrefix), "SP");
    EXPECT_EQ(regwName(regSPorAF, nameAF, NoPrefix), "AF");
    EXPECT_EQ(regwName(regHL, nameSP, prefixIY), "IY");
    EXPECT_EQ(regwName(regDE, nameSP, NoPrefix), "DE");
    EXPECT_EQ(nameIdesp(prefixIX, true, 0xFB), "(IX+FB)");
    EXPECT_EQ(nameIdesp(NoPrefix, false, 0), "(HL)");
    EXPECT_EQ(getregbname(regH, prefixIY, false, 0), "IYH");
    EXPECT_EQ(getregbname(regL, prefixIX, false, 0), "IXL");
    EXPECT_EQ(getregbname(regL, NoPrefix, false, 0), "L");
    EXPECT_EQ(getregbname(reg_HL_, prefixIY, true, 0x80), "(IY+80)");
    EXPECT_EQ(getregbname(regA, NoPrefix, false, 0), "A");
    std::string names;
    // Joining the names checks their order along with their spelling. ADD, ADC and SBC carry the
    // accumulator in the name, the others do not.
    for (int i = instADD; i <= instCP; ++i)
        names += byteinstName(static_cast<TypeByteInst>(i)) + "|";
    EXPECT_EQ(names, "ADD A,|ADC A,|SUB|SBC A,|AND|XOR|OR|CP|");
}

// These functions are meant to receive codes already validated by the readers, so a bad one is a
// logic_error, not the runtime_error given for faulty source text. 12H merely stands for a byte
// that is no prefix.
TEST(OperandTexts, CodesOutsideTheirRangeAreInternalFaults) {
    struct C {
        std::function<void()> call;
        std::string message;
    };
    std::vector<C> const cases = {
        {[] { nameHLpref(0x12); }, "Invalid use of prefix"},
        {[] { regwName(static_cast<regwCode>(4), nameSP, NoPrefix); }, "Invalid register used"},
        {[] { byteinstName(static_cast<TypeByteInst>(8)); }, "Invalid instruction type"},
        {[] { getregbname(regH, 0x12, false, 0); }, "Unexpected prefix"},
        {[] { getflag86(flagNone); }, "Inalid flag specified for conversion"},
    };
    for (C const& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.message << " not thrown";
        } catch (std::logic_error const& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    // Only the exception type is checked here: (HL) has no 8086 register number, regbNone has no
    // name, and a displacement cannot go with a plain register such as B.
    EXPECT_THROW(getregb86(reg_HL_), std::logic_error);
    EXPECT_THROW(getregbname(regbNone, NoPrefix, false, 0), std::logic_error);
    EXPECT_THROW(getregbname(regB, prefixIX, true, 1), std::logic_error);
    Reader rd;
    regbCode rb;
    byte prefix, desp;
    bool hasdesp;
    Tokenizer tz(" a\n", false);
    // The operand "a" is valid, so the exception can only come from the previous prefix.
    EXPECT_THROW(rd.in().parsebyteparam(tz, tz.gettoken().type(), rb, prefix, hasdesp, desp, 0x12),
                 std::logic_error);
}

TEST(Mapping86, RegistersAndConditions) {
    std::string regs;
    // The results are the register numbers forms86 uses: B is CH (5), C is CL (1), and so on to A
    // as AL (0).
    for (regbCode r : {regB, regC, regD, regE, regH, regL, regA})
        regs += std::to_string(getregb86(r)) + " ";
    EXPECT_EQ(regs, "5 1 6 2 7 3 0 ");
    std::string flags;
    // Walks the flag codes from NZ to M, so it depends on their being consecutive. Each result is
    // the low half of an 8086 conditional jump opcode: NZ gives 5, as in 75H for jnz.
    for (int f = flagNZ; f <= flagM; ++f)
        flags += hex2str(getflag86(static_cast<flagCode>(f))) + " ";
    EXPECT_EQ(flags, "05 04 03 02 0B 0A 09 08 ");
    std::string inverted;
    // Opposite conditions differ in the lowest bit only, so 5 (not zero) turns into 4 (zero) and
    // 0BH into 0AH.
    for (byte n : {0x5, 0x4, 0x3, 0x2, 0xB, 0xA, 0x9, 0x8})
        inverted += hex2str(invertflag86(n)) + " ";
    EXPECT_EQ(inverted, "04 05 02 03 0A 0B 08 09 ");
}

TEST(Mapping86, OpcodeTables) {
    std::string z80, z80imm, i86, i86imm;
    // Two hex digits per instruction are joined in enum order, so a swapped pair shows up as well
    // as a wrong value. On the Z80 the bases rise by 8 and each immediate opcode is its base plus
    // 46H (80H to C6H). The 8086 numbers its operations differently, so its bases do not rise
    // evenly, but each immediate opcode is its base plus 4.
    for (int i = instADD; i <= instCP; ++i) {
        TypeByteInst const ti = static_cast<TypeByteInst>(i);
        z80 += hex2str(getbaseByteInst(ti, genZ80));
        z80imm += hex2str(getByteInstInmediate(ti, genZ80));
        i86 += hex2str(getbaseByteInst(ti, gen86));
        i86imm += hex2str(getByteInstInmediate(ti, gen86));
    }
    EXPECT_EQ(z80, "80889098A0A8B0B8");
    EXPECT_EQ(z80imm, "C6CED6DEE6EEF6FE");
    EXPECT_EQ(i86, "0010281820300838");
    EXPECT_EQ(i86imm, "04142C1C24340C3C");
}
