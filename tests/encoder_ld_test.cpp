// LD in every form: 8-bit, 16-bit, index registers and halves, I and R.
#include "encoder_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace encoder_check;

namespace {

// Checks LD, the instruction with the most operand combinations, by generating the regular forms
// in loops and listing the exceptions by hand. The register and displacement lists feed those
// loops, and the results are compared with binutils. Values, bracket modes, messages, 86
// translations, 8080 warnings and listing lines have literal tables instead. The hardest point is
// what parentheses mean: memory where the destination has such a form, otherwise a plain value,
// and in bracket-only mode a plain value throughout. Adding a combination therefore means checking
// both the generated forms and the error table.
std::vector<std::string> const regs = {"A", "B", "C", "D", "E", "H", "L"};
// (IX) alone, the ends of the signed range and values between.
std::vector<std::string> const displacements = {"", "+0", "+5", "+127", "-1", "-128"};

} // namespace

TEST(LdEncoding, EightBitFormsMatchBinutils) {
    std::vector<Form> forms;
    for (std::string const& d : regs) {
        // Seven destinations by seven sources give all 49 register copies, including a register
        // copied to itself.
        for (std::string const& s : regs)
            forms.push_back({"LD " + d + "," + s, ""});
        // (HL) is paired with registers on both sides but never with itself, because LD (HL),(HL)
        // is an error.
        forms.push_back({"LD " + d + ",(HL)", ""});
        forms.push_back({"LD (HL)," + d, ""});
        // The three values are the lowest and highest byte and one in between.
        for (char const* n : {"0", "0x5A", "0xFF"})
            forms.push_back({"LD " + d + "," + n, ""});
        for (char const* ix : {"IX", "IY"})
            for (std::string const& disp : displacements) {
                // The operand text is built once and used as source and as destination. For IX and
                // -128 it is (IX-128); an empty displacement gives (IX).
                std::string const mem = "(" + std::string(ix) + disp + ")";
                forms.push_back({"LD " + d + "," + mem, ""});
                forms.push_back({"LD " + mem + "," + d, ""});
            }
    }
    for (char const* ix : {"IX", "IY"}) {
        std::string const i = ix;
        // Storing a constant puts two bytes after the opcode, displacement first and value second,
        // so each displacement is tried with a fixed 0x81.
        for (std::string const& disp : displacements)
            forms.push_back({"LD (" + i + disp + "),0x81", ""});
        for (char const* half : {"H", "L"}) {
            std::string const h = i + half;
            // H and L are left out because the index prefix turns them into the halves themselves;
            // LD IXH,H is an invalid instruction in the messages test.
            for (char const* r : {"A", "B", "C", "D", "E"}) {
                forms.push_back({"LD " + h + "," + r, ""});
                forms.push_back({"LD " + std::string(r) + "," + h, ""});
            }
            // Both halves must belong to the same index register, since one prefix covers source
            // and destination. LD IXH,IYL is expected to fail.
            forms.push_back({"LD " + h + "," + i + "H", ""});
            forms.push_back({"LD " + h + "," + i + "L", ""});
            forms.push_back({"LD " + h + ",0x3C", ""});
        }
        // Square brackets, which binutils does not read.
        forms.push_back({"LD A,[" + i + "+5]", "LD A,(" + i + "+5)"});
        // The brackets are tried on both sides and with a constant, and for each the parenthesised
        // spelling is what binutils reads.
        forms.push_back({"LD [" + i + "-3],B", "LD (" + i + "-3),B"});
        forms.push_back({"LD [" + i + "],0x10", "LD (" + i + "),0x10"});
        // +128..+255 reach the same bytes as -128..-1.
        forms.push_back({"LD A,(" + i + "+200)", "LD A,(" + i + "-56)"});
        // Offsets above 127 are compared with their negative twins: 255-256 is -1, 128-256 is -128
        // and 0x90, or 144, less 256 is -112.
        forms.push_back({"LD (" + i + "+255),C", "LD (" + i + "-1),C"});
        forms.push_back({"LD (" + i + "+128),0x77", "LD (" + i + "-128),0x77"});
        forms.push_back({"LD E,(" + i + "+0x90)", "LD E,(" + i + "-112)"});
    }
    // These forms exist for A alone, apart from the store of a constant through HL, so they are
    // listed and not generated.
    for (char const* f : {"LD A,(BC)", "LD A,(DE)", "LD A,(0x1234)", "LD (BC),A", "LD (DE),A",
                          "LD (0xFFFF),A", "LD A,I", "LD A,R", "LD I,A", "LD R,A", "LD (HL),0x42"})
        forms.push_back({f, ""});
    // A bracketed register pair and a bracketed address are read by different branches of the
    // syntax, so both appear.
    forms.push_back({"LD A,[BC]", "LD A,(BC)"});
    forms.push_back({"LD [DE],A", "LD (DE),A"});
    forms.push_back({"LD A,[0x4000]", "LD A,(0x4000)"});
    crosscheck(forms);
}

TEST(LdEncoding, SixteenBitFormsMatchBinutils) {
    std::vector<Form> forms;
    // Each register gets a constant, a load and a store. AF is missing because LD has no form for
    // it.
    for (char const* rr : {"BC", "DE", "HL", "SP", "IX", "IY"}) {
        std::string const r = rr;
        forms.push_back({"LD " + r + ",0", ""});
        forms.push_back({"LD " + r + ",0xBEEF", ""});
        // A load from an address and a load of a constant differ in nothing but the parentheses,
        // so a mistake in reading them would show here as a wrong opcode.
        forms.push_back({"LD " + r + ",(0x1234)", ""});
        forms.push_back({"LD " + r + ",[0x5678]", "LD " + r + ",(0x5678)"});
        forms.push_back({"LD (0xABCD)," + r, ""});
        forms.push_back({"LD [0x0102]," + r, "LD (0x0102)," + r});
    }
    // SP is the one 16-bit register that can be loaded from another, and HL, IX and IY are the
    // possible sources.
    for (char const* f : {"LD SP,HL", "LD SP,IX", "LD SP,IY"})
        forms.push_back({f, ""});
    crosscheck(forms);
}

// Covers what the comparison with binutils leaves out: values that do not fit, and the same text
// read in two modes. Each case therefore carries its own mode and its expected bytes.
TEST(LdEncoding, ValuesAndModes) {
    struct Case {
        std::string src;
        Mode mode;
        Bytes bytes;
    };
    // 300 is 12CH, so the byte kept is 2C, and -1 is stored as FF. In (IX-2+1) the minus applies
    // to 2+1, which gives -3, or FD. LD A,(5) is a memory load, 3A, in the default mode and a
    // constant, 3E, in bracket mode. LD IX,(5)+1 in bracket mode is the constant 6.
    std::vector<Case> const cases = {
        {"LD A,300", Mode::z80, {0x3E, 0x2C}},
        {"LD B,-1", Mode::z80, {0x06, 0xFF}},
        {"LD (IX+1),-2", Mode::z80, {0xDD, 0x36, 0x01, 0xFE}},
        {"LD A,(IX-0)", Mode::z80, {0xDD, 0x7E, 0x00}},
        // The sign covers the whole expression.
        {"LD A,(IX-2+1)", Mode::z80, {0xDD, 0x7E, 0xFD}},
        {"LD HL,(2)", Mode::z80, {0x2A, 0x02, 0x00}},
        {"LD A,(5)", Mode::z80, {0x3A, 0x05, 0x00}},
        {"LD (IX+1),(5)", Mode::z80, {0xDD, 0x36, 0x01, 0x05}},
        // Only square brackets mark memory operands in bracket-only mode.
        {"LD A,(5)", Mode::bracket, {0x3E, 0x05}},
        {"LD B,(5)", Mode::bracket, {0x06, 0x05}},
        {"LD HL,(5)", Mode::bracket, {0x21, 0x05, 0x00}},
        {"LD SP,(5)", Mode::bracket, {0x31, 0x05, 0x00}},
        {"LD IX,(5)+1", Mode::bracket, {0xDD, 0x21, 0x06, 0x00}},
        {"LD A,[5]", Mode::bracket, {0x3A, 0x05, 0x00}},
        {"LD [HL],A", Mode::bracket, {0x77}},
        {"LD A,[HL]", Mode::bracket, {0x7E}},
        {"LD [IX+1],(5)", Mode::bracket, {0xDD, 0x36, 0x01, 0x05}},
        {"LD [BC],A", Mode::bracket, {0x02}},
        {"LD SP,[5]", Mode::bracket, {0xED, 0x7B, 0x05, 0x00}},
    };
    AsmFixture fx;
    for (Case const& c : cases) {
        AsmRun r = assemble(fx, c.src, c.mode);
        // The assertion ends the test at the first case that fails to assemble, so its bytes are
        // not compared; the source in the message tells which case it was.
        ASSERT_TRUE(r.ok()) << c.src << ": " << r.message;
        EXPECT_EQ(hexbytes(c.bytes), hexbytes(r.bytes)) << c.src;
    }
}

TEST(LdEncoding, ParenthesisedImmediateWarnsInPass2) {
    struct Case {
        std::string src;
        Mode mode;
        Bytes bytes;
        bool warns;
    };
    std::vector<Case> const cases = {
        {"LD B,(5)", Mode::z80, {0x06, 0x05}, true},
        {"LD (HL),(5)", Mode::z80, {0x36, 0x05}, true},
        {"LD IXH,(LABEL)", Mode::z80, {0xDD, 0x26, 0x00}, true},
        {"LD B,(5)+1", Mode::z80, {0x06, 0x06}, false},
        {"LD B,5", Mode::z80, {0x06, 0x05}, false},
        {"LD B,(5)", Mode::bracket, {0x06, 0x05}, false},
        {"LD A,(5)", Mode::bracket, {0x3E, 0x05}, false},
    };
    AsmFixture fx;
    for (Case const& c : cases) {
        AsmRun r = fx.run(atorg(c.src) + "LABEL EQU 0\n", configure(c.mode));
        ASSERT_TRUE(r.ok()) << c.src << ": " << r.message;
        EXPECT_EQ(hexbytes(c.bytes), hexbytes(r.bytes)) << c.src;
        // Once: only pass 2 tests for it.
        EXPECT_EQ(c.warns ? 1 : 0, nonexistentwarnings(r)) << c.src << "\n" << r.errtext;
    }
}

// "Invalid operand" and "Invalid instruction" are not interchangeable. A source refused for an
// (IX+d) destination gives the first, as in LD (IX+1),(HL). Refused pairs among registers, halves
// and (HL) give the second, as in LD IXH,H.
TEST(LdErrors, Messages) {
    // The range depends on the sign: after a plus 0 to 255 pass, after a minus up to 128. So
    // (IX+2-3) fails, its sum being -1, while (IX-2+1) is accepted elsewhere. HL has a memory
    // form, so in LD HL,(2)+1 the parenthesis ends the operand and the plus is left over; LD
    // B,(5)+1 is a valid constant.
    checkerrors({
        {"LD (IX+1),IXH", "Invalid operand", Mode::z80},
        {"LD (IX+1),(HL)", "Invalid operand", Mode::z80},
        {"LD (IY+1),(IX+2)", "Invalid operand", Mode::z80},
        {"LD (1234H),B", "Invalid operand", Mode::z80},
        {"LD (0),AF", "Invalid operand", Mode::z80},
        {"LD AF,BC", "Invalid operand", Mode::z80},
        {"LD 5,A", "Invalid operand", Mode::z80},
        {"LD (HL),A", "Invalid operand", Mode::bracket},
        {"LD (HL),(HL)", "Invalid instruction", Mode::z80},
        {"LD (HL),(IX+1)", "Invalid instruction", Mode::z80},
        {"LD IXH,IYL", "Invalid instruction", Mode::z80},
        {"LD IYL,IXH", "Invalid instruction", Mode::z80},
        {"LD IXH,H", "Invalid instruction", Mode::z80},
        {"LD IXL,(HL)", "Invalid instruction", Mode::z80},
        {"LD IYH,(IX+1)", "Invalid instruction", Mode::z80},
        {"LD L,IXL", "Invalid instruction", Mode::z80},
        {"LD H,IYH", "Invalid instruction", Mode::z80},
        {"LD (HL),IXH", "Invalid instruction", Mode::z80},
        {"LD HL,(2)+1", "End line expected but '+' found", Mode::z80},
        {"LD A,B,C", "End line expected but ',' found", Mode::z80},
        {"LD A,(BC) 1", "End line expected but '0001' found", Mode::z80},
        {"LD SP,HL,1", "End line expected but ',' found", Mode::z80},
        {"LD A,[BC)", "Expected ']' but ')' found", Mode::z80},
        {"LD B,(IX+1]", "Expected ')' but ']' found", Mode::z80},
        {"LD (1234H],A", "Expected ')' but ']' found", Mode::z80},
        {"LD B,[5]", "Expected ']' but '0005' found", Mode::z80},
        {"LD (BC),B", "Expected 'A' but 'B' found", Mode::z80},
        {"LD I,B", "Expected 'A' but 'B' found", Mode::z80},
        {"LD R,5", "Expected 'A' but '0005' found", Mode::z80},
        {"LD A B", "Expected ',' but 'B' found", Mode::z80},
        {"LD HL", "Expected ',' but '(eol)' found", Mode::z80},
        {"LD A,(IX+256)", "Offset out of range", Mode::z80},
        {"LD (IY-129),A", "Offset out of range", Mode::z80},
        {"LD (IX+-1),A", "Offset out of range", Mode::z80},
        {"LD B,(IX+2-3)", "Offset out of range", Mode::z80},
        {"LD A,(IX*2)", "Offset expression expected but '*' found", Mode::z80},
        {"LD A,[IX)", "Expected ] but ) found", Mode::z80},
        {"LD (IY],A", "Expected ) but ] found", Mode::z80},
        {"LD B,NOWHERE", "Symbol 'NOWHERE' is undefined", Mode::z80},
        // The 86 rejection comes first in these forms.
        {"LD A,IXH,1", "Instruction not valid in 86 mode", Mode::x86},
        {"LD A,(IX+999)", "Instruction not valid in 86 mode", Mode::x86},
        {"LD IXH,5 6", "Instruction not valid in 86 mode", Mode::x86},
        {"LD (0),IX 1", "Instruction not valid in 86 mode", Mode::x86},
        {"LD SP,IY,1", "Instruction not valid in 86 mode", Mode::x86},
        // Here the end of the statement is checked first.
        {"LD I,A,1", "End line expected but ',' found", Mode::x86},
        {"LD IX,0,1", "End line expected but ',' found", Mode::x86},
    });
}

// Copies into A use 88 and copies into other registers 8A, which swaps the direction. LD A,B and
// LD B,A thus share the second byte E8, 11 101 000, naming ch and al. An 86 in 16-bit mode cannot
// address memory through cx or dx, so (BC) and (DE) are first copied to si, and si loses its old
// value. (HL) needs no copy because bx can address memory. A has a short form for fixed addresses,
// A0 and A2.
TEST(Ld86, Translations) {
    check86({
        {"LD A,B", {0x88, 0xE8}, {"mov al,ch"}},
        {"LD A,A", {0x88, 0xC0}, {"mov al,al"}},
        {"LD A,H", {0x88, 0xF8}, {"mov al,bh"}},
        {"LD B,A", {0x8A, 0xE8}, {"mov ch,al"}},
        {"LD C,E", {0x8A, 0xCA}, {"mov cl,dl"}},
        {"LD H,L", {0x8A, 0xFB}, {"mov bh,bl"}},
        {"LD D,(HL)", {0x8A, 0x37}, {"mov dh,BYTE PTR [bx]"}},
        {"LD (HL),E", {0x88, 0x17}, {"mov BYTE PTR [bx],dl"}},
        {"LD A,(HL)", {0x8A, 0x07}, {"mov al,BYTE PTR [bx]"}},
        {"LD A,(BC)", {0x89, 0xCE, 0x8A, 0x04}, {"mov si,cx", "mov al,BYTE PTR [si]"}},
        {"LD A,(DE)", {0x89, 0xD6, 0x8A, 0x04}, {"mov si,dx", "mov al,BYTE PTR [si]"}},
        {"LD (BC),A", {0x89, 0xCE, 0x88, 0x04}, {"mov si,cx", "mov BYTE PTR [si],al"}},
        {"LD (DE),A", {0x89, 0xD6, 0x88, 0x04}, {"mov si,dx", "mov BYTE PTR [si],al"}},
        {"LD A,(1234H)", {0xA0, 0x34, 0x12}, {"mov al,ds:0x1234"}},
        {"LD (1234H),A", {0xA2, 0x34, 0x12}, {"mov ds:0x1234,al"}},
        {"LD A,5", {0xB0, 0x05}, {"mov al,0x5"}},
        {"LD B,5", {0xB5, 0x05}, {"mov ch,0x5"}},
        {"LD L,0FFH", {0xB3, 0xFF}, {"mov bl,0xff"}},
        {"LD (HL),5", {0xC6, 0x07, 0x05}, {"mov BYTE PTR [bx],0x5"}},
        {"LD BC,1234H", {0xB9, 0x34, 0x12}, {"mov cx,0x1234"}},
        {"LD DE,1234H", {0xBA, 0x34, 0x12}, {"mov dx,0x1234"}},
        {"LD HL,1234H", {0xBB, 0x34, 0x12}, {"mov bx,0x1234"}},
        {"LD SP,1234H", {0xBC, 0x34, 0x12}, {"mov sp,0x1234"}},
        {"LD BC,(1234H)", {0x8B, 0x0E, 0x34, 0x12}, {"mov cx,WORD PTR ds:0x1234"}},
        {"LD DE,(1234H)", {0x8B, 0x16, 0x34, 0x12}, {"mov dx,WORD PTR ds:0x1234"}},
        {"LD HL,(1234H)", {0x8B, 0x1E, 0x34, 0x12}, {"mov bx,WORD PTR ds:0x1234"}},
        {"LD SP,(1234H)", {0x8B, 0x26, 0x34, 0x12}, {"mov sp,WORD PTR ds:0x1234"}},
        {"LD (1234H),BC", {0x89, 0x0E, 0x34, 0x12}, {"mov WORD PTR ds:0x1234,cx"}},
        {"LD (1234H),DE", {0x89, 0x16, 0x34, 0x12}, {"mov WORD PTR ds:0x1234,dx"}},
        {"LD (1234H),HL", {0x89, 0x1E, 0x34, 0x12}, {"mov WORD PTR ds:0x1234,bx"}},
        {"LD (1234H),SP", {0x89, 0x26, 0x34, 0x12}, {"mov WORD PTR ds:0x1234,sp"}},
        {"LD SP,HL", {0x89, 0xDC}, {"mov sp,bx"}},
    });
}

// The refusal covers I, R, the index registers and their halves, wherever they stand: as source,
// destination or address. Keep at least one entry for each of these positions.
TEST(Ld86, RejectedForms) {
    check86rejected({"LD IX,0", "LD IY,(0)", "LD (0),IX", "LD SP,IY", "LD A,I", "LD A,R", "LD I,A",
                     "LD R,A", "LD A,IXH", "LD A,(IX+1)", "LD B,(IY-1)", "LD (IX+1),A", "LD (IY),5",
                     "LD IXH,5", "LD IYL,B", "LD B,IXL", "LD IXH,IXL"});
}

TEST(Ld8080, Warnings) {
    check8080({
        {"LD A,I", true},      {"LD A,R", true},      {"LD I,A", true},      {"LD R,A", true},
        {"LD A,IXH", true},    {"LD A,(IX+1)", true}, {"LD B,(IY+1)", true}, {"LD (IX+1),A", true},
        {"LD (IY+1),5", true}, {"LD IXH,5", true},    {"LD IXL,B", true},    {"LD B,IYL", true},
        {"LD IXH,IXL", true},  {"LD IX,0", true},     {"LD IY,(0)", true},   {"LD BC,(0)", true},
        {"LD DE,(0)", true},   {"LD SP,(0)", true},   {"LD (0),BC", true},   {"LD (0),DE", true},
        {"LD (0),SP", true},   {"LD (0),IX", true},   {"LD SP,IX", true},    {"LD A,B", false},
        {"LD A,(0)", false},   {"LD HL,(0)", false},  {"LD (0),HL", false},  {"LD SP,HL", false},
        {"LD (BC),A", false},  {"LD A,(DE)", false},  {"LD (HL),5", false},  {"LD B,5", false},
        {"LD HL,0", false},    {"LD (0),A", false},   {"LD E,(HL)", false},  {"LD SP,0", false},
    });
    // LD BC,(0) and LD (0),SP do translate to 86 code, so these cases show that a successful
    // translation still gives the 8080 warning.
    check8080({{"LD BC,(0)", true}, {"LD (0),SP", true}, {"LD HL,(0)", false}, {"LD A,B", false}},
              Mode::x86w8080);
}

TEST(Ld8080, WarningAndEndOfStatementOrder) {
    // LD A,(IX+1) and LD B,(IX+1) have different flags, and LD SP,IX differs from LD IX,(0). The
    // order depends on the path that reads the statement, so sharing code between these paths can
    // change which message comes first.
    checkwarningorder({
        {"LD A,(IX+1)", true},
        {"LD A,[IY]", true},
        {"LD SP,IX", true},
        {"LD A,IXH", false},
        {"LD A,I", false},
        {"LD B,(IX+1)", false},
        {"LD (IX+1),5", false},
        {"LD IX,(0)", false},
        {"LD (0),SP", false},
    });
}

TEST(LdListing, Texts) {
    // Values are printed as encoded and not as written: 300 becomes 2C, and an offset of -1
    // becomes +FF. Byte values have two digits and addresses four, so (5) prints as (0005) while
    // its code holds 05 00, low byte first. Square brackets come out as parentheses. In 86 mode
    // the text is still the Z80 statement, with 86 bytes in front of it.
    checklisting({
        {"LD A,(IX)", "1000:DD7E00\tLD A, (IX+00)", Mode::z80},
        {"LD (IX-1),A", "1000:DD77FF\tLD (IX+FF), A", Mode::z80},
        {"ld a,(iy-3)", "1000:FD7EFD\tLD A, (IY+FD)", Mode::z80},
        {"LD H,(IX+80H)", "1000:DD6680\tLD H, (IX+80)", Mode::z80},
        {"LD IXH,IXL", "1000:DD65\tLD IXH, IXL", Mode::z80},
        {"LD B,IYL", "1000:FD45\tLD B, IYL", Mode::z80},
        {"LD A,IXL", "1000:DD7D\tLD A, IXL", Mode::z80},
        {"LD IYH,5", "1000:FD2605\tLD IYH, 05", Mode::z80},
        {"LD (IY+5),7", "1000:FD360507\tLD (IY+05), 07", Mode::z80},
        {"LD A,300", "1000:3E2C\tLD A, 2C", Mode::z80},
        {"LD (HL),0FFH", "1000:36FF\tLD (HL), FF", Mode::z80},
        {"LD E,(HL)", "1000:5E\t\tLD E, (HL)", Mode::z80},
        {"LD (HL),c", "1000:71\t\tLD (HL), C", Mode::z80},
        {"LD A,(BC)", "1000:0A\t\tLD A, (BC)", Mode::z80},
        {"LD A,[HL]", "1000:7E\t\tLD A, (HL)", Mode::z80},
        {"LD (DE),A", "1000:12\t\tLD (DE), A", Mode::z80},
        {"LD A,(1234H)", "1000:3A3412\tLD A, (1234)", Mode::z80},
        {"LD (5),A", "1000:320500\tLD (0005), A", Mode::z80},
        {"LD (1234H),BC", "1000:ED433412\tLD (1234), BC", Mode::z80},
        {"LD BC,(1234H)", "1000:ED4B3412\tLD BC, (1234)", Mode::z80},
        {"LD (0ABCDH),IY", "1000:FD22CDAB\tLD (ABCD), IY", Mode::z80},
        {"LD IX,0BEEFH", "1000:DD21EFBE\tLD IX, BEEF", Mode::z80},
        {"LD SP,IY", "1000:FDF9\tLD SP, IY", Mode::z80},
        {"LD SP,HL", "1000:F9\t\tLD SP, HL", Mode::z80},
        {"LD A,I", "1000:ED57\tLD A, I", Mode::z80},
        {"LD R,A", "1000:ED4F\tLD R, A", Mode::z80},
        {"LD A,B", "1000:88E8\tLD A, B", Mode::x86},
        {"LD A,(BC)", "1000:89CE8A04\tLD A, (BC)", Mode::x86},
        {"LD (HL),5", "1000:C60705\tLD (HL), 05", Mode::x86},
    });
}
