// EX, IN and OUT.
#include "encoder_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace encoder_check;

// Checks the exchange and port instructions in each output the assembler produces: machine code,
// 86 translation, 8080 warnings, messages and listing. The main split is between a port given as a
// number, which works with A alone, and a port taken from C, which works with seven registers.
// That split decides the encoding, the accepted operands, and whether a form can be translated or
// draws a warning. The tables are literal and go to shared checkers, except for the mode test,
// which runs its own loop.
TEST(ExIoEncoding, EveryFormMatchesBinutils) {
    // The second string repeats the statement with parentheses where the first uses square
    // brackets, and stays empty where one spelling serves for both sides.
    std::vector<Form> forms = {
        {"EX AF,AF'", ""},
        {"EX DE,HL", ""},
        {"EX (SP),HL", ""},
        {"EX (SP),IX", ""},
        {"EX (SP),IY", ""},
        {"EX [SP],IY", "EX (SP),IY"},
        {"IN A,(0)", ""},
        {"IN A,(0xFE)", ""},
        {"IN A,(C)", ""},
        {"IN A,[C]", "IN A,(C)"},
        {"IN A,[0x10]", "IN A,(0x10)"},
        {"OUT (0x10),A", ""},
        {"OUT (0xFF),A", ""},
        {"OUT [0x20],A", "OUT (0x20),A"},
        {"OUT [C],B", "OUT (C),B"},
    };
    // The seven plain registers are the full set here; (HL) and IXH are refused in the messages
    // test.
    for (char const* r : {"A", "B", "C", "D", "E", "H", "L"}) {
        forms.push_back({"IN " + std::string(r) + ",(C)", ""});
        forms.push_back({"OUT (C)," + std::string(r), ""});
    }
    crosscheck(forms);
}

TEST(ExIoEncoding, PortsAndModes) {
    struct Case {
        std::string src;
        Mode mode;
        Bytes bytes;
    };
    // 1FEH is cut to FE and -1 becomes FF. In bracket mode the outer brackets mark the port and
    // inner parentheses are arithmetic, so [(5)+1] is port 6. A C between the brackets selects the
    // ED form instead of a port number.
    std::vector<Case> const cases = {
        // The port is the low byte of the value, without a range test.
        {"IN A,(1FEH)", Mode::z80, {0xDB, 0xFE}},   {"OUT (-1),A", Mode::z80, {0xD3, 0xFF}},
        {"IN A,(PORT+1)", Mode::z80, {0xDB, 0x11}}, {"IN A,[5]", Mode::bracket, {0xDB, 0x05}},
        {"IN A,[C]", Mode::bracket, {0xED, 0x78}},  {"IN E,[C]", Mode::bracket, {0xED, 0x58}},
        {"OUT [C],A", Mode::bracket, {0xED, 0x79}}, {"OUT [(5)+1],A", Mode::bracket, {0xD3, 0x06}},
        {"EX [SP],HL", Mode::bracket, {0xE3}},
    };
    AsmFixture fx;
    for (Case const& c : cases) {
        // PORT is defined after the statement that uses it, so its value of 10H is a forward
        // reference and PORT+1 gives 11. The EQU emits nothing and leaves the compared bytes
        // alone.
        AsmRun r = fx.run(atorg(c.src) + "PORT EQU 10H\n", configure(c.mode));
        ASSERT_TRUE(r.ok()) << c.src << ": " << r.message;
        EXPECT_EQ(hexbytes(c.bytes), hexbytes(r.bytes)) << c.src;
    }
}

// After a register other than A, IN accepts just C as port, hence the message for IN B,(5).
// Numbers are quoted as four hex digits, so 10H reads '0010'. In 86 mode EX (SP),IX and IN A,(C)
// are refused before the extra operand is noticed, while EX DE,HL and OUT (10H),A get as far as
// the end-of-line test.
TEST(ExIoErrors, Messages) {
    checkerrors({
        {"EX HL,DE", "Invalid operand", Mode::z80},
        {"EX DE,IX", "Invalid operand", Mode::z80},
        {"EX (HL),SP", "Invalid operand", Mode::z80},
        {"EX AF,BC", "Invalid operand", Mode::z80},
        {"EX AF,AF", "Invalid operand", Mode::z80},
        {"EX (SP),BC", "Invalid operand", Mode::z80},
        {"EX (SP),HL", "Invalid operand", Mode::bracket},
        {"EX (SP],HL", "Expected ')' but ']' found", Mode::z80},
        {"EX (SP) HL", "Expected ',' but 'HL' found", Mode::z80},
        {"EX DE,HL,1", "End line expected but ',' found", Mode::z80},
        {"EX DE,HL,1", "End line expected but ',' found", Mode::x86},
        {"EX (SP),IX,1", "Instruction not valid in 86 mode", Mode::x86},
        {"IN A,(C]", "Expected ')' but ']' found", Mode::z80},
        {"IN A,[C)", "Expected ']' but ')' found", Mode::z80},
        {"IN A,(5]", "Expected ')' but ']' found", Mode::z80},
        {"IN B,(5)", "Expected 'C' but '0005' found", Mode::z80},
        {"IN (C),A", "Invalid operand", Mode::z80},
        {"IN IXH,(C)", "Invalid operand", Mode::z80},
        {"IN A,5", "Expected ( or [ but '0005' found", Mode::z80},
        {"IN A,(5)", "Expected '[' but '(' found", Mode::bracket},
        {"IN A (5)", "Expected ',' but '(' found", Mode::z80},
        {"IN A,(5) 1", "End line expected but '0001' found", Mode::z80},
        {"IN A,(C),1", "Instruction not valid in 86 mode", Mode::x86},
        {"OUT (C),(HL)", "Invalid operand", Mode::z80},
        {"OUT (C),0", "Invalid operand", Mode::z80},
        {"OUT (C),IXH", "Invalid operand", Mode::z80},
        {"OUT (10H),B", "Expected 'A' but 'B' found", Mode::z80},
        {"OUT 10H,A", "Expected ( or [ but '0010' found", Mode::z80},
        {"OUT (10H],A", "Expected ')' but ']' found", Mode::z80},
        {"OUT (C) A", "Expected ',' but 'A' found", Mode::z80},
        {"OUT (C),A,1", "End line expected but ',' found", Mode::z80},
        {"OUT (10H),A,1", "End line expected but ',' found", Mode::x86},
    });
}

// In 87 D3 the second byte is 11 010 011, which pairs dx with bx, the homes of DE and HL. A
// numeric port stays a one-byte operand.
TEST(ExIo86, Translations) {
    check86({
        {"EX DE,HL", {0x87, 0xD3}, {"xchg bx,dx"}},
        {"IN A,(0FEH)", {0xE4, 0xFE}, {"in al,0xfe"}},
        {"IN A,[7]", {0xE4, 0x07}, {"in al,0x7"}},
        {"OUT (10H),A", {0xE6, 0x10}, {"out 0x10,al"}},
    });
}

TEST(ExIo86, RejectedForms) {
    // EX DE,HL is the one exchange with a translation, and ports held in C have none, in either
    // bracket style.
    check86rejected({"EX (SP),HL", "EX [SP],IX", "EX AF,AF'", "IN A,(C)", "IN L,(C)", "OUT (C),B",
                     "OUT [C],A"});
}

TEST(ExIo8080, Warnings) {
    // EX (SP),HL and numeric ports exist on the 8080; the second register set, index registers and
    // ports in C do not.
    check8080({
        {"EX AF,AF'", true},
        {"EX (SP),IX", true},
        {"EX (SP),IY", true},
        {"IN A,(C)", true},
        {"IN B,(C)", true},
        {"OUT (C),A", true},
        {"OUT (C),L", true},
        {"EX DE,HL", false},
        {"EX (SP),HL", false},
        {"IN A,(5)", false},
        {"OUT (5),A", false},
    });
    // EX (SP),HL is missing from this list because 86 mode refuses it, although it draws no
    // warning.
    check8080({{"EX DE,HL", false}, {"IN A,(5)", false}, {"OUT (5),A", false}}, Mode::x86w8080);
}

TEST(ExIo8080, WarningAndEndOfStatementOrder) {
    // The flag tells on which side of the end-of-statement test the warning falls. IN A,(C) and IN
    // B,(C) differ, so merging their handling would change the outcome.
    checkwarningorder({
        {"EX AF,AF'", true},
        {"EX (SP),IY", true},
        {"IN A,(C)", true},
        {"IN B,(C)", false},
        {"OUT (C),A", false},
    });
}

TEST(ExIoListing, Texts) {
    // The operand is printed from the emitted byte, so 1FEH and 0FEH give the same line.
    checklisting({
        {"EX AF,AF'", "1000:08\t\tEX AF, AF'", Mode::z80},
        {"ex de,hl", "1000:EB\t\tEX DE, HL", Mode::z80},
        {"EX (SP),HL", "1000:E3\t\tEX (SP), HL", Mode::z80},
        {"EX [SP],IX", "1000:DDE3\tEX (SP), IX", Mode::z80},
        {"IN A,(0FEH)", "1000:DBFE\tIN A, (FE)", Mode::z80},
        {"IN A,(1FEH)", "1000:DBFE\tIN A, (FE)", Mode::z80},
        {"IN B,(C)", "1000:ED40\tIN B, (C)", Mode::z80},
        {"in c,(c)", "1000:ED48\tIN C, (C)", Mode::z80},
        {"IN A,[C]", "1000:ED78\tIN A, (C)", Mode::z80},
        {"OUT (C),A", "1000:ED79\tOUT (C), A", Mode::z80},
        {"out (10h),a", "1000:D310\tOUT (10), A", Mode::z80},
        {"EX DE,HL", "1000:87D3\tEX DE, HL", Mode::x86},
        {"IN A,(0FEH)", "1000:E4FE\tIN A, (FE)", Mode::x86},
    });
}
