// JP, JR, DJNZ, CALL, RET, RST and IM.
#include "encoder_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace encoder_check;

namespace {

// Checks jumps, calls, returns, restarts and interrupt modes, with most of the care given to
// relative distances. A distance is counted from the end of the generated code, so it depends on
// the output mode: two bytes for JR and DJNZ on the Z80, four for DJNZ in 86 mode. Tests with
// labels rely on two passes, since a forward target is not known in the first. These eight
// conditions serve JP, CALL and RET; JR accepts the first four alone, so its loop has its own
// list.
char const* const conditions[] = {"NZ", "Z", "NC", "C", "PO", "PE", "P", "M"};

} // namespace

TEST(JumpEncoding, EveryFormMatchesBinutils) {
    std::vector<Form> forms = {
        {"JP 0", ""},
        {"JP 0x1234", ""},
        {"JP 0xFFFF", ""},
        {"CALL 0x8000", ""},
        {"RET", ""},
        {"JP (HL)", ""},
        {"JP (IX)", ""},
        {"JP (IY)", ""},
        {"JP [HL]", "JP (HL)"},
        {"JP [IX]", "JP (IX)"},
        {"JP [IY]", "JP (IY)"},
        {"IM 0", ""},
        {"IM 1", ""},
        {"IM 2", ""},
    };
    // RET stands apart because its condition is the whole operand, with no comma or address after
    // it.
    for (char const* cc : conditions) {
        std::string const c = cc;
        forms.push_back({"JP " + c + ",0x1234", ""});
        forms.push_back({"CALL " + c + ",0xABCD", ""});
        forms.push_back({"RET " + c, ""});
    }
    // This gives the eight restart addresses 0, 8 and so on to 56. They are written in decimal, so
    // no hex notation has to be agreed between the two assemblers.
    for (int p = 0; p <= 0x38; p += 8)
        forms.push_back({"RST " + std::to_string(p), ""});
    // Own address, next instruction and both ends of the range.
    for (char const* target : {"$", "$+2", "$+129", "$-126"}) {
        // The distance is target minus address minus 2: $ gives -2, $+2 gives 0, $+129 gives 127
        // and $-126 gives -128.
        std::string const t = target;
        forms.push_back({"JR " + t, ""});
        forms.push_back({"DJNZ " + t, ""});
        // The parity and sign conditions are absent because JR has no encoding for them.
        for (char const* cc : {"NZ", "Z", "NC", "C"})
            forms.push_back({"JR " + std::string(cc) + "," + t, ""});
    }
    crosscheck(forms);
}

TEST(JumpEncoding, RelativeTargets) {
    AsmFixture fx;
    struct Case {
        std::string source;
        Bytes bytes;
    };
    // FWD is at 3 and the JR ends at 2, so the distance is 1. DJNZ stands at 101H and ends at
    // 103H, so reaching 100H takes -3, or FD. In JR C,$ the C is the carry condition.
    std::vector<Case> const cases = {
        // A forward target is 0 in pass 1 and must not fail there.
        {"\tJR FWD\n\tNOP\nFWD:\tNOP\n", {0x18, 0x01, 0x00, 0x00}},
        {"\tORG 100H\nBACK:\tNOP\n\tDJNZ BACK\n", {0x00, 0x10, 0xFD}},
        {"\tJR C,$\n", {0x38, 0xFE}},
    };
    for (Case const& c : cases) {
        AsmRun r = fx.run(c.source);
        ASSERT_TRUE(r.ok()) << c.source << r.message;
        EXPECT_EQ(hexbytes(c.bytes), hexbytes(r.bytes)) << c.source;
    }
}

TEST(JumpEncoding, RelativeOutOfRange) {
    AsmFixture fx;
    struct Case {
        std::string source;
        Mode mode;
    };
    // The first cases are one step past the limits: $+130 is 128 away and $-127 is -129. At
    // 0FFF0H, JR 2 is -65520 away, where wrapping would have given a valid 16. FAR is at 202, 200
    // bytes past the end of its JR. In 86 mode DJNZ $+132 is 128 and $-125 is -129.
    std::vector<Case> const cases = {
        {atorg("JR $+130"), Mode::z80},
        {atorg("JR $-127"), Mode::z80},
        {atorg("DJNZ $+130"), Mode::z80},
        {atorg("JR NZ,$-127"), Mode::z80},
        {atorg("JR C,$+130"), Mode::z80},
        // The difference is not wrapped at 16 bits.
        {"\tORG 0FFF0H\n\tJR 2\n", Mode::z80},
        {"\tJR $-2\n", Mode::z80},
        // Forward targets are known only in pass 2.
        {"\tJR FAR\n\tDEFS 200\nFAR:\tNOP\n", Mode::z80},
        {atorg("JR $+130"), Mode::x86},
        // DJNZ becomes 4 bytes: its range is measured from their end.
        {atorg("DJNZ $+132"), Mode::x86},
        {atorg("DJNZ $-125"), Mode::x86},
    };
    for (Case const& c : cases) {
        AsmRun r = fx.run(c.source, configure(c.mode));
        EXPECT_EQ("Relative jump out of range", r.message) << c.source;
        // Nothing of the failing statement was emitted.
        EXPECT_EQ(r.in().instrstart, r.in().location) << c.source;
    }
    // These are the last targets that fit in 86 mode: 131-4 is 127, or 7F, and -124-4 is -128, or
    // 80. The second $ means the start of the second statement, not that of the first.
    AsmRun r = fx.run(atorg("DJNZ $+131\n\tDJNZ $-124"), configure(Mode::x86));
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ("FE CD 75 7F FE CD 75 80", hexbytes(r.bytes));
}

TEST(JumpEncoding, OutOfRangeWritesTheDistanceToTheListing) {
    AsmFixture fx;
    AsmRun r = fx.run("\tJR 1000H\n", lumox_test::listpass2);
    EXPECT_EQ("Relative jump out of range", r.message);
    EXPECT_NE(std::string::npos, r.listing.find("addr= 4096 current= 0 dif= 4094\n")) << r.listing;
    AsmRun back = fx.run("\tORG 100H\n\tJR 0\n", lumox_test::listpass2);
    EXPECT_NE(std::string::npos, back.listing.find("addr= 0 current= 256 dif= -258\n"))
        << back.listing;
}

TEST(JumpEncoding, BracketOnlyModeTakesParenthesesAsExpressions) {
    AsmFixture fx;
    // In this mode (1234H) is just a value, so the first line is a plain jump, C3 34 12. The
    // default mode refuses the same text as an operand, as the messages test shows. Jumps through
    // a register need the square brackets.
    AsmRun r = fx.run("\tJP (1234H)\n\tJP [HL]\n\tJP [IY]\n", configure(Mode::bracket));
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ("C3 34 12 E9 FD E9", hexbytes(r.bytes));
}

// JP (IX+0) fails because the jump takes the bare register, so even a zero displacement is an
// error. RST 40H is the first multiple of 8 past the last restart, 38H. The value of RST or IM
// selects the opcode, so an undefined symbol there is an error of its own.
TEST(JumpErrors, Messages) {
    checkerrors({
        {"JR PE,$", "Invalid flag for JR", Mode::z80},
        {"JR M,$", "Invalid flag for JR", Mode::z80},
        {"RST 7", "Invalid RST value", Mode::z80},
        {"RST 40H", "Invalid RST value", Mode::z80},
        {"IM 3", "Invalid IM value", Mode::z80},
        {"JP (BC)", "Invalid operand", Mode::z80},
        {"JP (1234H)", "Invalid operand", Mode::z80},
        {"JP [5]", "Invalid operand", Mode::z80},
        {"JP (HL]", "Expected ')' but ']' found", Mode::z80},
        {"JP [IX)", "Expected ']' but ')' found", Mode::z80},
        {"JP (IX+0)", "Expected ')' but '+' found", Mode::z80},
        {"JP (HL),1", "End line expected but ',' found", Mode::z80},
        {"JP NZ 1000H", "Expected ',' but '1000' found", Mode::z80},
        {"CALL Z", "Expected ',' but '(eol)' found", Mode::z80},
        {"JR NC 5", "Expected ',' but '0005' found", Mode::z80},
        {"RET 5", "End line expected but '0005' found", Mode::z80},
        {"RET NZ,1", "End line expected but ',' found", Mode::z80},
        {"JP 1000H,1", "End line expected but ',' found", Mode::z80},
        {"IM 1 2", "End line expected but '0002' found", Mode::z80},
        {"RST NOWHERE", "Symbol 'NOWHERE' is undefined", Mode::z80},
        {"IM NOWHERE", "Symbol 'NOWHERE' is undefined", Mode::z80},
        // The value tests come before the mode.
        {"RST 7", "Invalid RST value", Mode::x86},
        {"IM 3", "Invalid IM value", Mode::x86},
        {"JR PO,$", "Invalid flag for JR", Mode::x86},
    });
}

// The 86 has short conditional jumps only, so JP, CALL and RET with a condition become the
// opposite test over an unconditional instruction. JP NZ,1100H is je over three bytes, then a jump
// counted from 1005H: 1100H-1005H is FB, against FD for the plain JP, which ends at 1003H. RET
// skips one byte. JR keeps its own condition because its range already fits. DJNZ counts from its
// end, so $ is -4, or FC.
TEST(Jump86, Translations) {
    // Statements at 1000H; objdump reads the bytes as if they started at 0.
    check86({
        {"JP 1100H", {0xE9, 0xFD, 0x00}, {"jmp 0x100"}},
        {"JP NZ,1100H", {0x74, 0x03, 0xE9, 0xFB, 0x00}, {"je 0x5", "jmp 0x100"}},
        {"JP Z,1000H", {0x75, 0x03, 0xE9, 0xFB, 0xFF}, {"jne 0x5", "jmp 0x0"}},
        {"JP NC,1000H", {0x72, 0x03, 0xE9, 0xFB, 0xFF}, {"jb 0x5", "jmp 0x0"}},
        {"JP C,1000H", {0x73, 0x03, 0xE9, 0xFB, 0xFF}, {"jae 0x5", "jmp 0x0"}},
        {"JP PO,1000H", {0x7A, 0x03, 0xE9, 0xFB, 0xFF}, {"jp 0x5", "jmp 0x0"}},
        {"JP PE,1000H", {0x7B, 0x03, 0xE9, 0xFB, 0xFF}, {"jnp 0x5", "jmp 0x0"}},
        {"JP P,1000H", {0x78, 0x03, 0xE9, 0xFB, 0xFF}, {"js 0x5", "jmp 0x0"}},
        {"JP M,1000H", {0x79, 0x03, 0xE9, 0xFB, 0xFF}, {"jns 0x5", "jmp 0x0"}},
        {"CALL 1100H", {0xE8, 0xFD, 0x00}, {"call 0x100"}},
        {"CALL PE,1100H", {0x7B, 0x03, 0xE8, 0xFB, 0x00}, {"jnp 0x5", "call 0x100"}},
        {"RET", {0xC3}, {"ret"}},
        {"RET Z", {0x75, 0x01, 0xC3}, {"jne 0x3", "ret"}},
        {"RET M", {0x79, 0x01, 0xC3}, {"jns 0x3", "ret"}},
        {"JP (HL)", {0xFF, 0xE3}, {"jmp bx"}},
        {"JP [HL]", {0xFF, 0xE3}, {"jmp bx"}},
        {"JR $", {0xEB, 0xFE}, {"jmp 0x0"}},
        {"JR NZ,$", {0x75, 0xFE}, {"jne 0x0"}},
        {"JR Z,$+129", {0x74, 0x7F}, {"je 0x81"}},
        {"JR NC,$+2", {0x73, 0x00}, {"jae 0x2"}},
        {"JR C,$-126", {0x72, 0x80}, {"jb 0xffffff82"}},
        {"DJNZ $", {0xFE, 0xCD, 0x75, 0xFC}, {"dec ch", "jne 0x0"}},
    });
}

TEST(Jump86, RejectedForms) {
    // Both RST values are valid ones, so the refusal comes from the mode and not from the value
    // test. JP (HL) is absent because it translates to a jump through bx.
    check86rejected({"RST 0", "RST 38H", "IM 1", "JP (IX)", "JP [IY]"});
}

TEST(Jump8080, Warnings) {
    // Absolute jumps, calls and returns with any condition exist on the 8080; relative jumps, IM
    // and jumps through IX or IY do not.
    check8080({
        {"JR $", true},
        {"JR NZ,$", true},
        {"DJNZ $", true},
        {"IM 0", true},
        {"JP (IX)", true},
        {"JP [IY]", true},
        {"JP 0", false},
        {"JP PE,0", false},
        {"CALL 0", false},
        {"CALL NC,0", false},
        {"RET", false},
        {"RET Z", false},
        {"RST 8", false},
        {"JP (HL)", false},
    });
    // Both options: the translation is made and JR still warns; DJNZ does not in this mode.
    check8080({{"JR $", true}, {"JR C,$", true}, {"DJNZ $", false}, {"JP (HL)", false}},
              Mode::x86w8080);
}

TEST(JumpListing, Texts) {
    // Relative jumps list the target address and not the distance: JR NC,$+5 has the byte 03 but
    // prints 1005. RST prints two hex digits and IM one.
    checklisting({
        {"JP C,0", "1000:DA0000\tJP C, 0000", Mode::z80},
        {"jp nz,0abcdh", "1000:C2CDAB\tJP NZ, ABCD", Mode::z80},
        {"CALL M,0x1234", "1000:FC3412\tCALL M, 1234", Mode::z80},
        {"CALL 5", "1000:CD0500\tCALL 0005", Mode::z80},
        {"JP [IX]", "1000:DDE9\tJP (IX)", Mode::z80},
        {"JP (HL)", "1000:E9\t\tJP (HL)", Mode::z80},
        {"RET", "1000:C9\t\tRET", Mode::z80},
        {"RET P", "1000:F0\t\tRET P", Mode::z80},
        {"RST 38H", "1000:FF\t\tRST 38", Mode::z80},
        {"RST 8", "1000:CF\t\tRST 08", Mode::z80},
        {"IM 2", "1000:ED5E\tIM 2", Mode::z80},
        {"JR NC,$+5", "1000:3003\tJR NC, 1005", Mode::z80},
        {"JR $", "1000:18FE\tJR 1000", Mode::z80},
        {"DJNZ $", "1000:10FE\tDJNZ 1000", Mode::z80},
        {"DJNZ $", "1000:FECD75FC\tDJNZ 1000", Mode::x86},
        {"JP (IY)", "1000:FDE9\tJP (IY)", Mode::z80},
        {"JP (HL)", "1000:FFE3\tJP (HL)", Mode::x86},
        {"RET NZ", "1000:7401C3\tRET NZ", Mode::x86},
    });
}
