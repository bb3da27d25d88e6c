// ADD, ADC and SBC of register pairs, PUSH and POP, INC and DEC.
#include "encoder_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace encoder_check;

// Checks how the assembler encodes, translates, lists and refuses 16-bit arithmetic, stack and
// increment statements. Accepted spellings are built as strings and passed together to a
// cross-check against binutils. The other expectations are literal tables handed to shared
// checkers: bytes and disassembly for the 86 translation, a flag for the 8080 warning, and the
// text of messages and listing lines. A change to the syntax of a form usually touches several
// tables at once, because the same statement appears in the encoding, warning and listing tests.
TEST(Arith16Encoding, EveryFormMatchesBinutils) {
    std::vector<Form> forms;
    // HL is left out because the fourth pair of each ADD is the destination itself: ADD IX,IX
    // exists, while ADD IX,HL is an error in the messages test. The list after this loop adds
    // those self-additions by hand.
    for (char const* rr : {"BC", "DE", "SP"}) {
        std::string const r = rr;
        forms.push_back({"ADD HL," + r, ""});
        forms.push_back({"ADD IX," + r, ""});
        forms.push_back({"ADD IY," + r, ""});
        forms.push_back({"ADC HL," + r, ""});
        forms.push_back({"SBC HL," + r, ""});
    }
    for (char const* f : {"ADD HL,HL", "ADD IX,IX", "ADD IY,IY", "ADC HL,HL", "SBC HL,HL",
                          // The 8-bit forms continue in the byte arithmetic.
                          "ADD A,B", "ADC A,(HL)", "SBC A,0x12", "ADD A,(IX+3)", "ADC A,IYL"})
        forms.push_back({f, ""});
    // The stack instructions take AF where the arithmetic takes SP, so PUSH SP is expected to
    // fail.
    for (char const* rr : {"AF", "BC", "DE", "HL", "IX", "IY"}) {
        forms.push_back({"PUSH " + std::string(rr), ""});
        forms.push_back({"POP " + std::string(rr), ""});
    }
    for (char const* op : {"INC", "DEC"}) {
        std::string const o = op;
        for (char const* r : {"A", "B", "C", "D", "E", "H", "L", "(HL)", "IXH", "IXL", "IYH", "IYL",
                              "BC", "DE", "HL", "SP", "IX", "IY"})
            forms.push_back({o + " " + r, ""});
        // An empty displacement must give the same byte as +0, and +127 and -128 are the ends of
        // the signed byte.
        for (char const* ix : {"IX", "IY"})
            for (char const* d : {"", "+0", "+9", "+127", "-1", "-128"})
                forms.push_back({o + " (" + ix + d + ")", ""});
        forms.push_back({o + " [HL]", o + " (HL)"});
        forms.push_back({o + " [IY+4]", o + " (IY+4)"});
        // +128..+255 reach the same bytes as -128..-1.
        forms.push_back({o + " (IX+130)", o + " (IX-126)"});
        forms.push_back({o + " (IY+255)", o + " (IY-1)"});
    }
    crosscheck(forms);
}

TEST(Arith16Encoding, BracketOnlyMode) {
    AsmFixture fx;
    // The text holds three statements, so the bytes run on: 34 for INC [HL], FD 35 02 for DEC
    // [IY+2], DD 34 00 for INC [IX], whose missing displacement becomes 00.
    AsmRun r = fx.run(atorg("INC [HL]\n\tDEC [IY+2]\n\tINC [IX]"), configure(Mode::bracket));
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ("34 FD 35 02 DD 34 00", hexbytes(r.bytes));
}

// ADD IX,HL gives the operand message in 86 mode too, so the operand pair is tested before the
// mode. The bracket messages have two wordings: an index register closed at once by the wrong
// bracket gives the unquoted one, (HL] the quoted one. Keep both as they are.
TEST(Arith16Errors, Messages) {
    checkerrors({
        {"ADD B,A", "Invalid operand", Mode::z80},
        {"ADD B", "Invalid operand", Mode::z80},
        {"ADC IX,BC", "Invalid operand", Mode::z80},
        {"SBC IY,DE", "Invalid operand", Mode::z80},
        {"ADD IX,HL", "Invalid operand", Mode::z80},
        {"ADD IY,IX", "Invalid operand", Mode::z80},
        {"ADD HL,IY", "Invalid operand", Mode::z80},
        {"ADD HL,AF", "Invalid operand", Mode::z80},
        {"SBC HL,5", "Invalid operand", Mode::z80},
        {"ADD IX,HL", "Invalid operand", Mode::x86},
        {"ADD HL BC", "Expected ',' but 'BC' found", Mode::z80},
        {"ADC A B", "Expected ',' but 'B' found", Mode::z80},
        {"ADD HL,BC,1", "End line expected but ',' found", Mode::z80},
        {"PUSH SP", "Invalid operand", Mode::z80},
        {"POP AF'", "Invalid operand", Mode::z80},
        {"PUSH 5", "Invalid operand", Mode::z80},
        {"POP (HL)", "Invalid operand", Mode::z80},
        {"PUSH BC,DE", "End line expected but ',' found", Mode::z80},
        {"INC (BC)", "Invalid operand", Mode::z80},
        {"INC (5)", "Invalid operand", Mode::z80},
        {"DEC [SP]", "Invalid operand", Mode::z80},
        {"INC AF", "Invalid operand", Mode::z80},
        {"DEC I", "Invalid operand", Mode::z80},
        {"INC 5", "Invalid operand", Mode::z80},
        {"INC (HL)", "Invalid operand", Mode::bracket},
        {"INC (HL]", "Expected ')' but ']' found", Mode::z80},
        {"INC (IX+300)", "Offset out of range", Mode::z80},
        {"DEC [IX)", "Expected ] but ) found", Mode::z80},
        {"DEC (IY]", "Expected ) but ] found", Mode::z80},
        {"DEC (IX*2)", "Offset expression expected but '*' found", Mode::z80},
        {"INC A,B", "End line expected but ',' found", Mode::z80},
        {"DEC HL,1", "End line expected but ',' found", Mode::z80},
    });
}

// The pairs map BC to cx, DE to dx and HL to bx, with B, D and H in the high halves. In 01 CB the
// second byte is 11 001 011: source cx, destination bx. PUSH AF needs the swaps because lahf
// leaves the flags in ah while A lives in al; the word on the stack must have A on top, and the
// second xchg puts A back.
TEST(Arith1686, Translations) {
    check86({
        {"ADD HL,BC", {0x01, 0xCB}, {"add bx,cx"}},
        {"ADD HL,DE", {0x01, 0xD3}, {"add bx,dx"}},
        {"ADD HL,HL", {0x01, 0xDB}, {"add bx,bx"}},
        {"ADD HL,SP", {0x01, 0xE3}, {"add bx,sp"}},
        {"ADC HL,BC", {0x11, 0xCB}, {"adc bx,cx"}},
        {"ADC HL,HL", {0x11, 0xDB}, {"adc bx,bx"}},
        {"SBC HL,DE", {0x19, 0xD3}, {"sbb bx,dx"}},
        {"SBC HL,SP", {0x19, 0xE3}, {"sbb bx,sp"}},
        {"PUSH BC", {0x51}, {"push cx"}},
        {"PUSH DE", {0x52}, {"push dx"}},
        {"PUSH HL", {0x53}, {"push bx"}},
        {"PUSH AF",
         {0x9F, 0x86, 0xC4, 0x50, 0x86, 0xC4},
         {"lahf", "xchg ah,al", "push ax", "xchg ah,al"}},
        {"POP BC", {0x59}, {"pop cx"}},
        {"POP DE", {0x5A}, {"pop dx"}},
        {"POP HL", {0x5B}, {"pop bx"}},
        {"POP AF", {0x58, 0x86, 0xC4, 0x9E}, {"pop ax", "xchg ah,al", "sahf"}},
        {"INC A", {0xFE, 0xC0}, {"inc al"}},
        {"INC B", {0xFE, 0xC5}, {"inc ch"}},
        {"DEC B", {0xFE, 0xCD}, {"dec ch"}},
        {"INC H", {0xFE, 0xC7}, {"inc bh"}},
        {"DEC L", {0xFE, 0xCB}, {"dec bl"}},
        {"DEC E", {0xFE, 0xCA}, {"dec dl"}},
        {"INC (HL)", {0xFE, 0x07}, {"inc BYTE PTR [bx]"}},
        {"DEC [HL]", {0xFE, 0x0F}, {"dec BYTE PTR [bx]"}},
        {"INC BC", {0x41}, {"inc cx"}},
        {"INC SP", {0x44}, {"inc sp"}},
        {"DEC DE", {0x4A}, {"dec dx"}},
        {"DEC HL", {0x4B}, {"dec bx"}},
    });
}

TEST(Arith1686, RejectedForms) {
    // These use IX, IY or their halves, which have no counterpart in the register mapping of the
    // translation.
    check86rejected({"ADD IX,BC", "ADD IY,IY", "PUSH IX", "POP IY", "INC IX", "DEC IY",
                     "INC (IX+1)", "DEC (IY)", "DEC IXH", "INC IYL"});
}

TEST(Arith168080, Warnings) {
    // True marks a form the 8080 lacks: index registers, and ADC or SBC on HL.
    check8080({
        {"ADC HL,BC", true},
        {"SBC HL,DE", true},
        {"ADD IX,BC", true},
        {"ADD IY,SP", true},
        {"PUSH IX", true},
        {"POP IY", true},
        {"INC (IX+1)", true},
        {"DEC IXH", true},
        {"INC IX", true},
        {"DEC IY", true},
        {"ADD HL,BC", false},
        {"PUSH AF", false},
        {"POP HL", false},
        {"INC A", false},
        {"DEC (HL)", false},
        {"INC SP", false},
        {"DEC BC", false},
        {"ADD A,B", false},
    });
    // Index forms cannot appear in this mode, since the translation refuses them.
    check8080({{"ADC HL,BC", true}, {"SBC HL,SP", true}, {"ADD HL,DE", false}}, Mode::x86w8080);
}

TEST(Arith16Listing, Texts) {
    // One byte is followed by two tabs and longer code by one, which lines the text up at column
    // 16. PUSH AF in 86 mode makes six bytes, but its line shows the first four.
    checklisting({
        {"ADD IX,IX", "1000:DD29\tADD IX, IX", Mode::z80},
        {"ADD HL,SP", "1000:39\t\tADD HL, SP", Mode::z80},
        {"ADC HL,DE", "1000:ED5A\tADC HL, DE", Mode::z80},
        {"sbc hl,hl", "1000:ED62\tSBC HL, HL", Mode::z80},
        {"ADD IY,BC", "1000:FD09\tADD IY, BC", Mode::z80},
        {"PUSH AF", "1000:F5\t\tPUSH AF", Mode::z80},
        {"pop iy", "1000:FDE1\tPOP IY", Mode::z80},
        {"INC (IX)", "1000:DD3400\tINC (IX+00)", Mode::z80},
        {"DEC (IY-2)", "1000:FD35FE\tDEC (IY+FE)", Mode::z80},
        {"DEC IYL", "1000:FD2D\tDEC IYL", Mode::z80},
        {"INC SP", "1000:33\t\tINC SP", Mode::z80},
        {"DEC IX", "1000:DD2B\tDEC IX", Mode::z80},
        {"INC [HL]", "1000:34\t\tINC (HL)", Mode::z80},
        {"PUSH AF", "1000:9F86C450\tPUSH AF", Mode::x86},
        {"INC B", "1000:FEC5\tINC B", Mode::x86},
        {"ADD HL,BC", "1000:01CB\tADD HL, BC", Mode::x86},
    });
}
