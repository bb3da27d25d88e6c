// Macros, REPT and IRP: definition, argument splitting, substitution, pasting, .SHIFT, EXITM,
// expansion frames, listing texts and the locations recorded for errors in expansions.
#include "asm_fixture.h"
#include "small_stack.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

using lumox_test::AsmFixture;
using lumox_test::AsmRun;
using lumox_test::hexbytes;
using lumox_test::listpass2;

namespace {

// Line numbers of the recorded error locations, oldest first.
std::vector<int> errorlines(AsmRun const& r) {
    std::vector<int> lines;
    for (auto const& e : r.errors)
        lines.push_back(e.line);
    return lines;
}

// True when every fragment appears in the text, each after the previous one.
bool inorder(std::string const& text, std::vector<std::string> const& fragments,
             std::string* missing) {
    std::size_t pos = 0;
    for (std::string const& p : fragments) {
        std::size_t const at = text.find(p, pos);
        if (at == std::string::npos) {
            *missing = p;
            return false;
        }
        pos = at + p.size();
    }
    return true;
}

} // namespace

// --- what gets assembled: (source, bytes) ---

struct BytesCase {
    char const* name;
    char const* source;
    char const* bytes;
    bool nocase;
};

void PrintTo(BytesCase const& c, std::ostream* os) {
    *os << c.name;
}

class MacroAssembles : public ::testing::TestWithParam<BytesCase> {};

TEST_P(MacroAssembles, Bytes) {
    BytesCase const& c = GetParam();
    AsmFixture fx;
    AsmRun r = fx.run(c.source, [&c](Asm& a) {
        if (c.nocase) a.caseinsensitive();
    });
    ASSERT_TRUE(r.ok()) << r.message << "\n" << r.errtext;
    EXPECT_EQ(c.bytes, hexbytes(r.bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Definitions, MacroAssembles,
    ::testing::Values(
        BytesCase{"NameFirstForm", "MAC1\tMACRO XX,YY\n\tDB XX,YY\n\tENDM\n\tMAC1 1,2\n", "01 02",
                  false},
        BytesCase{"KeywordFirstForm", "\tMACRO MAC1, XX, YY\n\tDB XX,YY\n\tENDM\n\tMAC1 1,2\n",
                  "01 02", false},
        BytesCase{"NoParams", "MAC1\tMACRO\n\tNOP\n\tENDM\n\tMAC1\n\tMAC1\n", "00 00", false},
        BytesCase{"LabelledCall", "MAC1\tMACRO XX\n\tDB XX\n\tENDM\nHERE\tMAC1 HERE+4\n", "04",
                  false},
        // The first FOO is a label: no macro of that name exists yet in the pass.
        BytesCase{"NameBeforeDefinitionIsNoCall",
                  "FOO\n\tDB FOO+1\nFOO\tMACRO\n\tDB 9\n\tENDM\n\tFOO\n", "01 09", false},
        BytesCase{"RedefinedLaterInThePass",
                  "MAC1\tMACRO\n\tDB 1\n\tENDM\n\tMAC1\nMAC1\tMACRO\n\tDB 2\n\tENDM\n\tMAC1\n",
                  "01 02", false},
        // The running expansion keeps the body it started with.
        BytesCase{"RedefinedInsideItsOwnExpansion",
                  "MAC1\tMACRO\n\tDB 1\nMAC1\tMACRO\n\tDB 2\n\tENDM\n\tDB 3\n\tENDM\n"
                  "\tMAC1\n\tMAC1\n",
                  "01 03 02", false},
        BytesCase{"DefinitionInsideAMacroBody",
                  "OUTER\tMACRO\nINNER\tMACRO\n\tDB 7\n\tENDM\n\tENDM\n\tOUTER\n\tINNER\n", "07",
                  false},
        BytesCase{"MacroCallingMacro",
                  "INNER\tMACRO VV\n\tDB VV\n\tENDM\nOUTER\tMACRO VV\n\tINNER VV+1\n\tDB VV\n"
                  "\tENDM\n\tOUTER 5\n",
                  "06 05", false},
        BytesCase{"RecursionEndedByIf",
                  "CNT\tMACRO NN\n\tIF NN\n\tDB NN\n\tCNT NN-1\n\tENDIF\n\tENDM\n\tCNT 3\n",
                  "03 02 01", false}));

INSTANTIATE_TEST_SUITE_P(
    Substitution, MacroAssembles,
    ::testing::Values(
        // Inserted tokens obey the usual precedence: 2*3+1.
        BytesCase{"ArgumentTokensInserted", "MAC1\tMACRO PP\n\tLD A,PP+1\n\tENDM\n\tMAC1 2*3\n",
                  "3E 07", false},
        BytesCase{"MissingArgumentIsNothing",
                  "MAC1\tMACRO XX,YY\n\tLD A,XX YY\n\tENDM\n\tMAC1 4\n\tMAC1 4,+1\n", "3E 04 3E 05",
                  false},
        BytesCase{"CommaInsideParenthesesSplits",
                  "MAC1\tMACRO XX,YY\n\tDB XX),(YY\n\tENDM\n\tMAC1 (1,2)\n", "01 02", false},
        BytesCase{"NulOnEmptyAndMissingArguments",
                  "MAC1\tMACRO XX,YY\n\tIF NUL XX\n\tDB 1\n\tELSE\n\tDB 2\n\tENDIF\n"
                  "\tIF NUL YY\n\tDB 3\n\tELSE\n\tDB 4\n\tENDIF\n\tENDM\n\tMAC1 ,5\n\tMAC1 6\n",
                  "01 04 02 03", false},
        BytesCase{"OnlyWholeIdentifiersOutsideLiterals",
                  "PPX\tEQU 9\nMAC1\tMACRO PP\n\tDB 'PP',PPX,PP\n\tENDM\n\tMAC1 1\n", "50 50 09 01",
                  false},
        // XX becomes the token YY, which is not substituted again.
        BytesCase{"NoRescan", "YY\tEQU 3\nMAC1\tMACRO XX,YY\n\tDB XX\n\tENDM\n\tMAC1 YY,7\n", "03",
                  false},
        BytesCase{"ParameterNamesAreCaseSensitive",
                  "PP\tEQU 1\nMAC1\tMACRO pp\n\tDB pp+PP\n\tENDM\n\tMAC1 5\n", "06", false},
        BytesCase{"RepeatedParameterNameMeansTheFirst",
                  "MAC1\tMACRO XX,XX\n\tDB XX\n\tENDM\n\tMAC1 1,2\n", "01", false},
        BytesCase{"NocaseUppercasesBothSides",
                  "PP\tEQU 1\nMAC1\tMACRO pp\n\tDB pp+PP\n\tENDM\n\tMAC1 5\n", "0A", true},
        BytesCase{"PastedNumberGivesHexDigits",
                  "MAC1\tMACRO PP\nLBL ## PP\tEQU 77H\n\tENDM\n\tMAC1 10\n\tDB LBL000A\n", "77",
                  false},
        BytesCase{"PastingChains",
                  "MAC1\tMACRO PP\nXY ## PP ## ZZ\tEQU 3\n\tENDM\n\tMAC1 QQ\n\tDB XYQQZZ\n", "03",
                  false},
        // HL pasted from H and L is an identifier, not the register.
        BytesCase{"PastedKeywordIsIdentifier",
                  "MAC1\tMACRO\nH ## L\tEQU 6\n\tDB H ## L\n\tENDM\n\tMAC1\n", "06", false}));

INSTANTIATE_TEST_SUITE_P(
    ShiftAndExit, MacroAssembles,
    ::testing::Values(
        BytesCase{"ShiftInMacro",
                  "MAC1\tMACRO PP\n\tDB PP\n\t.SHIFT\n\tDB PP\n\tENDM\n\tMAC1 1,2\n", "01 02",
                  false},
        BytesCase{"ShiftPastTheLastArgumentKeepsTheList",
                  "MAC1\tMACRO PP\n\t.SHIFT\n\t.SHIFT\n\tIF NUL PP\n\tDB 1\n\tENDIF\n\tENDM\n"
                  "\tMAC1 7\n",
                  "01", false},
        // Each replayed line sees the arguments as they stand at that moment.
        BytesCase{"ShiftInReptReachesMacroArguments",
                  "MAC1\tMACRO PP\n\tREPT 3\n\tDB PP\n\t.SHIFT\n\tENDM\n\tENDM\n\tMAC1 1,2,3\n",
                  "01 02 03", false},
        BytesCase{"ShiftInIrpInReptInMacro",
                  "MAC1\tMACRO PP\n\tREPT 2\n\tIRP VV, 0\n\tDB PP+VV\n\t.SHIFT\n\tENDM\n\tENDM\n"
                  "\tENDM\n\tMAC1 4,5,6\n",
                  "04 05", false},
        BytesCase{"ExitmInsideIfEndsMacro",
                  "MAC1\tMACRO\n\tDB 1\n\tIF 1\n\tEXITM\n\tENDIF\n\tDB 2\n\tENDM\n\tMAC1\n"
                  "\tDB 3\n",
                  "01 03", false},
        BytesCase{"ExitmEndsWholeRept",
                  "\tREPT 5, II\n\tDB II\n\tIF II EQ 2\n\tEXITM\n\tENDIF\n\tENDM\n\tDB 9\n",
                  "00 01 02 09", false},
        BytesCase{"ExitmEndsWholeIrp",
                  "\tIRP VV, 1, 2, 3\n\tDB VV\n\tIF VV EQ 2\n\tEXITM\n\tENDIF\n\tENDM\n\tDB 9\n",
                  "01 02 09", false},
        BytesCase{"ExitmInReptEndsOnlyTheRept",
                  "MAC1\tMACRO\n\tREPT 3\n\tDB 1\n\tEXITM\n\tENDM\n\tDB 2\n\tENDM\n\tMAC1\n",
                  "01 02", false},
        // The open IF of the body is dropped with the expansion.
        BytesCase{"IfLeftOpenInBody",
                  "MAC1\tMACRO\n\tIF 1\n\tDB 1\n\tENDM\n\tMAC1\n\tIF 1\n\tMAC1\n\tENDIF\n", "01 01",
                  false},
        BytesCase{"FalseIfEndingAtEndm", "\tREPT 2\n\tDB 1\n\tIF 0\n\tDB 2\n\tENDM\n\tDB 3\n",
                  "01 01 03", false}));

INSTANTIATE_TEST_SUITE_P(
    ReptIrp, MacroAssembles,
    ::testing::Values(
        BytesCase{"CounterInitialAndStep",
                  "II\tEQU 99H\n\tREPT 3, II, 10, 5\n\tDB II\n\tENDM\n"
                  "\tDB II\n",
                  "0A 0F 14 99", false},
        BytesCase{"CounterDefaults", "\tREPT 3, II\n\tDB II\n\tENDM\n", "00 01 02", false},
        BytesCase{"CounterWrapsAround", "\tREPT 2, II, 0FFFFH, 2\n\tDW II\n\tENDM\n", "FF FF 01 00",
                  false},
        BytesCase{"ReptZeroAssemblesNothing", "\tREPT 0\n\tDB 1\n\tENDM\n\tDB 2\n", "02", false},
        BytesCase{"ReptZeroPassesNestedBlocks",
                  "\tREPT 0\n\tREPT 2\n\tDB 1\n\tENDM\nXX\tIRP VV,1\n\tENDM\n\tENDM\n\tDB 2\n",
                  "02", false},
        BytesCase{"EmptyReptBody", "\tREPT 3\n\tENDM\n\tDB 2\n", "02", false},
        BytesCase{"NestedRepts", "\tREPT 2, II\n\tREPT 2, JJ\n\tDB II*16+JJ\n\tENDM\n\tENDM\n",
                  "00 01 10 11", false},
        BytesCase{"IrpRegisters", "\tIRP RG, BC, DE\n\tPUSH RG\n\tENDM\n", "C5 D5", false},
        BytesCase{"IrpItemsOfSeveralTokens", "\tIRP VV, 1+1, 2*3\n\tDB VV\n\tENDM\n", "02 06",
                  false},
        BytesCase{"IrpEmptyItem", "\tIRP VV, +1,,+2\n\tDB 5 VV\n\tENDM\n", "06 05 07", false},
        BytesCase{"IrpInMacroAfterMacroArguments",
                  "MAC1\tMACRO PP\n\tIRP VV, PP, 5\n\tDB VV\n\tENDM\n\tENDM\n\tMAC1 3\n", "03 05",
                  false},
        // The macro pastes before the IRP variable is substituted.
        BytesCase{"PastingInIrpInMacroComesFirst",
                  "MAC1\tMACRO\n\tIRP VV, 1\nLBL ## VV\tEQU 4\n\tENDM\n\tENDM\n\tMAC1\n"
                  "\tDB LBLVV\n",
                  "04", false},
        BytesCase{"MacroCalledFromRept",
                  "MAC1\tMACRO PP\n\tDB PP\n\tENDM\n\tREPT 2, II\n\tMAC1 II+1\n\tENDM\n", "01 02",
                  false}));

INSTANTIATE_TEST_SUITE_P(
    Locals, MacroAssembles,
    ::testing::Values(
        // Each call has its own LL; the forward JR resolves in pass 2 under the same name.
        BytesCase{"LocalInMacroCalledTwice",
                  "MAC1\tMACRO\n\tLOCAL LL\n\tJR LL\n\tNOP\nLL:\tNOP\n\tENDM\n\tMAC1\n\tMAC1\n"
                  "LL:\tDB LL\n",
                  "18 01 00 00 18 01 00 00 08", false},
        BytesCase{"LocalInIrpBody", "\tIRP VV, 1\n\tLOCAL LL\nLL:\tDB VV\n\tENDM\nLL:\tDB LL\n",
                  "01 01", false},
        // The expansion closes only its own levels: the PROC around the call stays open.
        BytesCase{"OuterProcSurvivesExpansion",
                  "MAC1\tMACRO\n\tNOP\n\tENDM\n\tPROC\n\tLOCAL LL\n\tMAC1\nLL:\tDB LL\n\tENDP\n"
                  "LL:\tDB LL\n",
                  "00 01 02", false},
        // A PROC left open in the body closes with the expansion.
        BytesCase{"ProcLeftOpenInBody",
                  "MAC1\tMACRO\n\tPROC\n\tLOCAL LL\nLL:\tNOP\n\tENDM\n\tMAC1\nLL:\tDB LL\n",
                  "00 01", false}));

// --- what fails: (source, message, recorded lines) ---

struct FailCase {
    char const* name;
    char const* source;
    char const* message;
    std::vector<int> lines;
    bool internal;
};

void PrintTo(FailCase const& c, std::ostream* os) {
    *os << c.name;
}

class MacroFails : public ::testing::TestWithParam<FailCase> {};

TEST_P(MacroFails, MessageAndLocations) {
    FailCase const& c = GetParam();
    AsmFixture fx;
    // Automatic locals only change names that begin with '_'.
    AsmRun r = fx.run(c.source, [](Asm& a) { a.autolocal(); });
    ASSERT_TRUE(r.failed);
    EXPECT_EQ(c.message, r.message);
    EXPECT_EQ(c.lines, errorlines(r));
    EXPECT_EQ(c.internal, r.internal);
}

INSTANTIATE_TEST_SUITE_P(Definitions, MacroFails,
                         ::testing::Values(FailCase{"KeywordFirstNeedsComma",
                                                    "\tNOP\n\tMACRO MAC1 XX\n\tENDM\n",
                                                    "Expected ',' but 'XX' found",
                                                    {2},
                                                    false},
                                           FailCase{"ParamsNeedCommas",
                                                    "MAC1\tMACRO XX YY\n\tENDM\n",
                                                    "Expected ',' but 'YY' found",
                                                    {1},
                                                    false},
                                           FailCase{"MissingEndm",
                                                    "\tNOP\nMAC1\tMACRO\n\tNOP\n\tREPT 2\n\tENDM\n",
                                                    "MACRO without ENDM",
                                                    {2},
                                                    false},
                                           FailCase{"AutolocalMacroName",
                                                    "_MAC\tMACRO\n\tENDM\n",
                                                    "Invalid use of name in autolocal mode",
                                                    {1},
                                                    false}));

INSTANTIATE_TEST_SUITE_P(
    Expansions, MacroFails,
    ::testing::Values(
        // The call statement first, then the failing body line.
        FailCase{"ErrorInBody",
                 "MAC1\tMACRO\n\tNOP\n\tLD A,(IX+300)\n\tENDM\n\tNOP\n\tMAC1\n",
                 "Offset out of range",
                 {6, 3},
                 false},
        FailCase{"ErrorInNestedMacro",
                 "INNER\tMACRO\n\tDB 1/0\n\tENDM\nOUTER\tMACRO\n\tNOP\n\tINNER\n\tENDM\n"
                 "\tOUTER\n",
                 "Division by zero",
                 {6, 8, 2},
                 false},
        FailCase{"ErrorInReptInMacro",
                 "MAC1\tMACRO\n\tREPT 2\n\tDB 1/0\n\tENDM\n\tENDM\n\tMAC1\n",
                 "Division by zero",
                 {6, 3},
                 false},
        FailCase{"SharpSharpFirst",
                 "MAC1\tMACRO\n\t## XX\n\tENDM\n\tMAC1\n",
                 "Invalid use of ##",
                 {4, 2},
                 false},
        FailCase{"SharpSharpLast",
                 "MAC1\tMACRO\n\tDB XX ##\n\tENDM\n\tMAC1\n",
                 "Invalid use of ##",
                 {4, 2},
                 false},
        FailCase{"EndInMacroBody",
                 "MAC1\tMACRO\n\tEND\n\tENDM\n\tMAC1\n",
                 "Unexpected MACRO without ENDM",
                 {4},
                 false},
        FailCase{"EndInNestedMacroBody",
                 "IN1\tMACRO\n\tEND\n\tENDM\nOUT1\tMACRO\n\tIN1\n\tENDM\n\tNOP\n\tOUT1\n",
                 "Unexpected MACRO without ENDM",
                 {5, 8},
                 false},
        // Pasting leaves INCBIN an identifier where its file name should be.
        FailCase{"IncbinNamePastedInBody",
                 "MAC1\tMACRO\n\tINCBIN a ## b\n\tENDM\n\tMAC1\n",
                 "Missing filename",
                 {4, 2},
                 false},

        // The expansion put the cursor back on its call: later lines are located as usual.
        FailCase{"ErrorAfterExpansion",
                 "MAC1\tMACRO\n\tNOP\n\tENDM\n\tMAC1 1\n\tDB 1/0\n",
                 "Division by zero",
                 {5},
                 false},
        FailCase{"ShiftInReptOutsideMacro",
                 "\tREPT 1\n\t.SHIFT\n\tENDM\n",
                 ".SHIFT outside MACRO",
                 {2},
                 false},
        FailCase{"ShiftAfterLabel",
                 "MAC1\tMACRO\nXX\t.SHIFT\n\tENDM\n\tMAC1\n",
                 ".SHIFT outside MACRO",
                 {4, 2},
                 false},
        FailCase{"ShiftOutsideExpansion", "\t.SHIFT\n", ".SHIFT outside MACRO", {1}, false},
        FailCase{"ExitmOutsideExpansion",
                 "\tEXITM\n",
                 "Unexpected 'EXITM' used as instruction",
                 {1},
                 false},
        // One local level serves every iteration of a REPT.
        FailCase{"LocalRedefinedInReptIterations",
                 "\tREPT 2\n\tLOCAL LL\nLL:\tNOP\n\tENDM\n",
                 "Invalid definition, previously defined as EQU or label",
                 {3},
                 false},
        FailCase{"RecursionWithoutEnd", "\tNOP\nREC\tMACRO\n\tREC\n\tENDM\n\tREC\n",
                 "Macro, REPT or IRP expansions nested deeper than 256 levels",
                 [] {
                     std::vector<int> v(256, 3);
                     v[255] = 5;
                     v.push_back(3);
                     return v;
                 }(),
                 false}));

INSTANTIATE_TEST_SUITE_P(
    ReptIrp, MacroFails,
    ::testing::Values(
        FailCase{"ReptWithoutEndm", "\tNOP\n\tREPT 2\n\tNOP\n", "REPT without ENDM", {2}, false},
        FailCase{
            "ReptZeroWithoutEndm", "\tNOP\n\tREPT 0\n\tNOP\n", "REPT without ENDM", {2}, false},
        FailCase{"ExitmWithoutEndm", "\tREPT 2\n\tEXITM\n\tNOP\n", "REPT without ENDM", {1}, false},
        FailCase{"EndInReptBody", "\tREPT 2\n\tEND\n\tENDM\n", "REPT without ENDM", {1}, false},
        FailCase{"EndInIrpBody", "\tIRP VV, 1\n\tEND\n\tENDM\n", "IRP without ENDM", {1}, false},
        FailCase{
            "IrpWithoutEndm", "\tNOP\n\tIRP VV, 1, 2\n\tNOP\n", "IRP without ENDM", {2}, false},
        FailCase{"IrpWithoutItems", "\tIRP VV,\n\tENDM\n", "IRP without parameters", {1}, false},
        FailCase{
            "IrpWithoutComma", "\tIRP VV\n\tENDM\n", "Expected ',' but '(eol)' found", {1}, false},
        FailCase{"ReptWrongSeparator",
                 "\tREPT 2 3\n\tENDM\n",
                 "Expected ',' but '0003' found",
                 {1},
                 false},
        FailCase{"ReptTooManyOperands",
                 "\tREPT 2, II, 1, 1, 1\n\tENDM\n",
                 "End line expected but ',' found",
                 {1},
                 false},
        FailCase{"ReptWrongSeparatorAfterInitial",
                 "\tREPT 2, II, 1 2\n\tENDM\n",
                 "Expected ',' but '0002' found",
                 {1},
                 false},
        FailCase{"ReptAutolocalVariable",
                 "\tREPT 2, _II\n\tENDM\n",
                 "Invalid use of name in autolocal mode",
                 {1},
                 false},
        FailCase{"ReptCountMustBeKnownInPass1",
                 "\tREPT CNT\n\tENDM\nCNT\tEQU 2\n",
                 "Symbol 'CNT' is undefined",
                 {1},
                 false}));

// Messages whose expected-token name is left open: only the kind of failure is fixed.
TEST(MacroFailsLoosely, NonIdentifierParameterOrVariable) {
    for (char const* src :
         {"MAC1\tMACRO XX,5\n\tENDM\n", "\tREPT 2, 5\n\tENDM\n", "\tIRP 5, 1\n\tENDM\n"}) {
        AsmFixture fx;
        AsmRun r = fx.run(src);
        ASSERT_TRUE(r.failed) << src;
        EXPECT_FALSE(r.internal) << src;
        EXPECT_EQ(0u, r.message.find("Expected '")) << r.message;
        EXPECT_EQ(std::vector<int>{1}, errorlines(r)) << src;
    }
}

TEST(MacroErrors, ExpansionErrorIsAnnouncedOnTheErrorStream) {
    AsmFixture fx;
    AsmRun r = fx.run("MAC1\tMACRO\n\tDB 1/0\n\tENDM\n\tMAC1\n");
    ASSERT_TRUE(r.failed);
    EXPECT_NE(std::string::npos, r.errtext.find("ERROR expanding macro")) << r.errtext;
    ASSERT_EQ(2u, r.errors.size());
    EXPECT_EQ("MAC1", r.errors[0].desc);
    EXPECT_EQ("DB 1/0", r.errors[1].desc);
}

// --- state after expansions ---

TEST(MacroState, FramesRestoreEverything) {
    AsmFixture fx;
    AsmRun r = fx.run("II\tEQU 7\nMAC1\tMACRO\n\tPROC\n\tIF 1\n\tREPT 2, II\n\tENDM\n\tENDM\n"
                      "\tMAC1\n\tDB II\n");
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ("07", hexbytes(r.bytes));
    EXPECT_EQ(nullptr, r.in().getmframe());
    EXPECT_TRUE(r.in().localstack.empty());
    EXPECT_EQ(0, r.in().iflevel);
}

TEST(MacroState, FramesUnwindOnError) {
    AsmFixture fx;
    AsmRun r = fx.run("MAC1\tMACRO\n\tREPT 2\n\tIRP VV, 1\n\tPROC\n\tDB 1/0\n\tENDM\n\tENDM\n"
                      "\tENDM\n\tMAC1\n");
    ASSERT_TRUE(r.failed);
    EXPECT_EQ(nullptr, r.in().getmframe());
    EXPECT_TRUE(r.in().localstack.empty());
}

// Pass 1 and pass 2 generate the same local names in the same order, so each expansion's local
// is found again under its name; a forward reference gets its pass-1 value.
TEST(MacroState, LocalNamesPairAcrossPasses) {
    AsmFixture fx;
    AsmRun r = fx.run("MAC1\tMACRO VV\n\tLOCAL LL\n\tDW LL\nLL:\tDB VV\n\tENDM\n"
                      "\tMAC1 1\n\tREPT 2, II\n\tMAC1 II\n\tENDM\n");
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ("02 00 01 05 00 00 08 00 01", hexbytes(r.bytes));
    auto const& table = r.in().symboltable;
    // 00000000: the first call's LL; 00000001: the REPT counter; 00000002 and 3: LL of the
    // two calls inside the REPT.
    std::vector<std::pair<std::string, address>> const expected = {
        {"00000000", 2}, {"00000002", 5}, {"00000003", 8}};
    for (auto const& e : expected) {
        lumox_impl::VarData const* const entry = table.find(e.first);
        ASSERT_NE(nullptr, entry) << e.first;
        EXPECT_EQ(e.second, entry->getvalue()) << e.first;
        EXPECT_EQ(lumox_impl::DefInPass2, entry->def()) << e.first;
    }
    // The outer LL was never defined and is undefined again after every expansion.
    lumox_impl::VarData const* const outer = table.find("LL");
    EXPECT_TRUE(outer == nullptr || outer->def() == lumox_impl::DefUndefined);
}

// An automatic level opened in a body ends with the expansion: each call has its own _LL.
TEST(MacroState, AutolocalLevelEndsWithExpansion) {
    AsmFixture fx;
    AsmRun r = fx.run("MAC1\tMACRO\n_LL:\tDB 1\n\tJR _LL\n\tENDM\n\tMAC1\n\tMAC1\n",
                      [](Asm& a) { a.autolocal(); });
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ("01 18 FD 01 18 FD", hexbytes(r.bytes));
    EXPECT_TRUE(r.in().localstack.empty());
}

TEST(MacroState, TableKeepsTheDefinitionLine) {
    AsmFixture fx;
    AsmRun r = fx.run("MAC1\tMACRO\n\tNOP\n\tENDM\n\tMAC1\n");
    ASSERT_TRUE(r.ok()) << r.message;
    ASSERT_NE(nullptr, r.in().getmacro("MAC1"));
    EXPECT_EQ(0u, r.in().getmacro("MAC1")->getline());
    EXPECT_EQ(nullptr, r.in().getmacro("MAC2"));
}

// --- listing texts ---

struct ListingCase {
    char const* name;
    char const* source;
    std::vector<std::string> fragments;
};

void PrintTo(ListingCase const& c, std::ostream* os) {
    *os << c.name;
}

class MacroListing : public ::testing::TestWithParam<ListingCase> {};

TEST_P(MacroListing, Texts) {
    ListingCase const& c = GetParam();
    AsmFixture fx;
    AsmRun r = fx.run(c.source, listpass2);
    ASSERT_TRUE(r.ok()) << r.message;
    std::string missing;
    EXPECT_TRUE(inorder(r.listing, c.fragments, &missing)) << "missing " << missing << " in\n"
                                                           << r.listing;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, MacroListing,
    ::testing::Values(
        ListingCase{"DefinitionAndCall",
                    "MAC1\tMACRO XX,YY\n\tDB XX\n\tENDM\n\tMAC1 1,2,3\n",
                    {"Defining MACRO MAC1\n", "Params: XX, YY\n", "Expanding MACRO MAC1\n",
                     "XX= 0001 \n", "YY= 0002 \n", "(none)= 0003 \n", "DB XX \n",
                     "ENDM \n\t\tENDM\n", "End of MACRO MAC1\n"}},
        ListingCase{"NoParamsAndExitm",
                    "MAC1\tMACRO\n\tEXITM\n\tENDM\n\tMAC1 (1,2),\n",
                    {"Defining MACRO MAC1\n", "No params.\n", "Expanding MACRO MAC1\n",
                     // The final comma adds no argument.
                     "(none)= ( 0001 \n(none)= 0002 ) \nEXITM \n\t\tEXITM\n",
                     "End of MACRO MAC1\n"}},
        ListingCase{"ReptZero", "\tREPT 0\n\tENDM\n", {"\t\tREPT 0\n"}},
        ListingCase{"ReptEnds",
                    "\tREPT 2\n\tNOP\n\tENDM\n\tREPT 3\n\tEXITM\n\tENDM\n",
                    {"\t\tREPT 2\n", "NOP", "NOP", "\t\tENDM\n", "\t\tREPT 3\n", "\t\tEXITM\n"}},
        ListingCase{
            "IrpListsSubstitutedLines",
            "\tIRP RG, BC, DE\n\tPUSH RG\n\tENDM\n",
            {"\t\tIRP\n", "PUSH BC \n", "PUSH BC", "PUSH DE \n", "PUSH DE", "\t\tENDM\n"}}));

// --- long parameter and argument lists ---

namespace {

// "P0,P1,..." for a prefix, else the numbers themselves, each taken modulo 256.
std::string itemlist(std::string const& prefix, int count) {
    std::string s;
    for (int i = 0; i < count; ++i)
        s += (i ? "," : "") +
             (prefix.empty() ? std::to_string(i & 0xFF) : prefix + std::to_string(i));
    return s;
}

} // namespace

// Every shift and every parameter lookup must cost the same however long the lists are.
TEST(MacroLongLists, ShiftsAndLookupsAtScale) {
    std::vector<unsigned char> everyparam = {39999 & 0xFF, 0, 20000 & 0xFF};
    for (int i = 0; i < 40000; ++i)
        everyparam.push_back(static_cast<unsigned char>(i));
    struct Case {
        char const* name;
        std::string source;
        std::vector<unsigned char> bytes;
    } const cases[] = {
        // The last shifts find no argument left, and PP stands for nothing.
        {"ShiftThroughEveryArgument",
         "MAC1\tMACRO PP\n\tDB PP\n\tREPT 65534\n\t.SHIFT\n\tENDM\n\tDB PP\n"
         "\tREPT 2\n\t.SHIFT\n\tENDM\n\tIF NUL PP\n\tDB 0AAH\n\tENDIF\n\tENDM\n\tMAC1 " +
             itemlist("", 65535) + "\n",
         {0x00, 65534 & 0xFF, 0xAA}},
        {"FortyThousandParameters",
         "MAC1\tMACRO " + itemlist("P", 40000) + "\n\tDB P39999,P0,P20000\n\tDB " +
             itemlist("P", 40000) + "\n\tENDM\n\tMAC1 " + itemlist("", 40000) + "\n",
         everyparam},
    };
    for (Case const& c : cases) {
        AsmFixture fx;
        AsmRun r = fx.run(c.source);
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.message;
        EXPECT_TRUE(c.bytes == r.bytes) << c.name << ": " << r.bytes.size() << " bytes";
    }
}

// --- argument lists ---

// The arguments of a call are runs of one store: split at the commas, copied into a statement,
// listed, and measured as a statement holds them.
TEST(MacroArgsType, RunsSplitCopiedListedAndMeasured) {
    Tokenizer call(" XA, XB XC,, 'TEXT', 7\n", false);
    lumox_impl::MacroArgs args;
    lumox_impl::getmacroparams(args, call);
    ASSERT_EQ(5u, args.size());
    std::ostringstream listed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        args.list(listed, i);
        listed << '|';
    }
    EXPECT_EQ("XA |XB XC ||TEXT |0007 |", listed.str());

    Tokenizer statement(false);
    args.appendto(statement, 1);
    args.appendto(statement, 2);
    args.appendto(statement, 4);
    EXPECT_EQ("XB", statement.gettoken().str());
    EXPECT_EQ("XC", statement.gettoken().str());
    Token const seven = statement.gettoken();
    EXPECT_EQ(TypeNumber, seven.type());
    EXPECT_EQ(7, seven.num());
    EXPECT_EQ(TypeEndLine, statement.gettype());

    // A text is counted with its characters; an argument of nothing adds nothing.
    EXPECT_EQ(2 * args.storedsize(0), args.storedsize(1));
    EXPECT_EQ(0u, args.storedsize(2));
    EXPECT_EQ(args.storedsize(0) + 2, args.storedsize(3));
    EXPECT_LT(args.storedsize(4), args.storedsize(0));
    std::size_t total = 0;
    for (std::size_t i = 0; i < args.size(); ++i)
        total += args.storedsize(i);
    EXPECT_GE(args.heldsize(), total);

    // An IRP holds one item at a time.
    lumox_impl::MacroArgs one;
    one.assign(args, 1);
    one.assign(args, 3);
    ASSERT_EQ(1u, one.size());
    std::ostringstream item;
    one.list(item, 0);
    EXPECT_EQ("TEXT ", item.str());
    EXPECT_EQ(args.storedsize(3), one.storedsize(0));
    EXPECT_LT(one.heldsize(), args.heldsize());
}

// --- size of substituted statements ---

namespace {

std::string times(std::string const& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

const char* const toolarge = "Macro arguments make the expansion larger than 16 MiB";

} // namespace

// Arguments that grow without end fail early; statements of the source keep their size.
TEST(MacroSubstSize, GrowthFailsAndSourceSizesPass) {
    // A literal of 17 MiB: one token that takes more than the bound.
    std::string const huge = "\"" + std::string(std::size_t(17) << 20, 'A') + "\"";
    std::string const sum = times("1+", 10000) + "1";
    // A name of 100 characters fills the bound with fewer tokens than numbers do.
    std::string const name = "LONG" + std::string(96, 'Z');
    // A megabyte of DEFB items.
    std::string const megaitems = "255" + times(",255", 262143);
    struct Case {
        char const* name;
        std::string source;
        // Empty when the source assembles.
        char const* message;
        int line;
    } const cases[] = {
        {"ArgumentDoublesAtEveryLevel", "A1\tMACRO X\n\tA1 X X\n\tENDM\n\tA1 1\n", toolarge, 2},
        {"PastedNameDoublesAtEveryLevel", "A1\tMACRO X\n\tA1 X##X\n\tENDM\n\tA1 Y\n", toolarge, 2},
        // Grown to 1,024 tokens, then passed on unchanged through the deeper levels.
        {"GrownArgumentPassedDown",
         "GROW\tMACRO X,N\n\tIF N\n\tGROW X X,N-1\n\tELSE\n\tDEEP X,240\n\tENDIF\n\tENDM\n"
         "DEEP\tMACRO X,N\n\tIF N\n\tDEEP X,N-1\n\tENDIF\n\tENDM\n\tGROW " +
             name + ",10\n",
         toolarge, 10},
        {"IrpItemUsedTooOften",
         "\tIRP X," + times(name + " ", 40) + "\n\tDB " + times("X+", 8000) + "0\n\tENDM\n",
         toolarge, 2},
        // The unused argument leaves no room: the line may keep its size, and no more.
        {"SourceLineGrowsPastItsSize",
         "MM\tMACRO X,UNUSED\n\tDB " + sum + "+X\n\tENDM\n\tMM " + times("1+", 1000) + "1," + huge +
             "\n",
         toolarge, 4},
        {"LongLineInRept", "\tREPT 1\n\t.WARNING " + huge + "\n\tENDM\n", "", 0},
        // The call and its arguments already hold more than the bound; the body adds nothing.
        {"HugeCallInRept",
         "MM\tMACRO PP\n\tDB PP\n\tENDM\n\tREPT 1\n\tMM " + times("1,", 30000) + huge +
             "\n\tENDM\n",
         "", 0},
        {"LongLineInNestedMacros",
         "IN1\tMACRO X\n\tDB " + sum +
             "+X\n\tENDM\nOUT1\tMACRO X,UNUSED\n\tIN1 X\n\tENDM\n"
             "\tOUT1 5," +
             huge + "\n",
         "", 0},
        {"LongLiteralArgument",
         "TT\tMACRO SS\n\tDB SS\n\tENDM\n\tTT \"" + times("A", 1000000) + "\"\n", "", 0},
        {"MegabyteLineInRept", "\tREPT 1\n\tDB " + megaitems + "\n\tENDM\n", "", 0},
        // The argument makes the line longer than in the source, far within the bound.
        {"MegabyteLineGrownInMacro",
         "MM\tMACRO PP\n\tDB PP," + megaitems + "\n\tENDM\n\tMM 1+2*3\n", "", 0},
    };
    for (Case const& c : cases) {
        AsmFixture fx;
        AsmRun r = fx.run(c.source);
        if (*c.message == '\0') {
            EXPECT_TRUE(r.ok()) << c.name << ": " << r.message;
            continue;
        }
        ASSERT_TRUE(r.failed) << c.name;
        EXPECT_EQ(c.message, r.message) << c.name;
        EXPECT_FALSE(r.internal) << c.name;
        ASSERT_FALSE(r.errors.empty()) << c.name;
        EXPECT_EQ(c.line, r.errors[0].line) << c.name;
        EXPECT_EQ("main.asm", r.errors[0].file) << c.name;
    }
}

// The doubling stops while all levels together are still within the bound: one recorded location
// per expansion level and one for the failing body line.
TEST(MacroSubstSize, DoublingStopsWithinTheBound) {
    AsmFixture fx;
    AsmRun r = fx.run("A1\tMACRO X\n\tA1 X X\n\tENDM\n\tA1 1\n");
    ASSERT_TRUE(r.failed);
    std::size_t const levels = r.errors.size() - 1;
    ASSERT_GE(levels, 2u);
    // Level n holds its argument of 2^(n-1) tokens and the statement that called level n + 1.
    lumox_impl::MacroArgs one;
    one.newarg();
    one.push_back(Token(1));
    std::size_t const number = one.storedsize(0);
    EXPECT_LE(((std::size_t(1) << levels) - 1) * number, lumox_impl::MaxSubstSize);
    EXPECT_EQ(4, r.errors[levels - 1].line);
    EXPECT_EQ("A1 1", r.errors[levels - 1].desc);
}

// A statement of about 350 KB, grown by its argument: counted as the tokens it holds it is far
// within the bound.
TEST(MacroSubstSize, LongBodyLineWithAnExpressionArgument) {
    std::string const items = times(",0", 174758);
    std::string const source = "mm macro pp\n db pp" + items + "\n endm\n mm 1+2*3\n";
    ASSERT_EQ(349551u, source.size());
    AsmFixture fx;
    AsmRun r = fx.run(source);
    ASSERT_TRUE(r.ok()) << r.message;
    AsmRun direct = fx.run(" db 1+2*3" + items + "\n");
    ASSERT_TRUE(direct.ok()) << direct.message;
    EXPECT_TRUE(direct.bytes == r.bytes) << r.bytes.size() << " bytes";
}

// --- nesting bound on a host thread with the Windows default stack ---

namespace {

struct DepthRun {
    unsigned depth;
    bool failed = false;
    std::string message;
};

// REC NN counts down, one expansion level per call; runs on a thread with a 1 MiB stack.
DepthRun onsmallstack(unsigned depth) {
    DepthRun d;
    d.depth = depth;
    lumox_test::onsmallstack([&d] {
        std::string const src = "REC\tMACRO NN\n\tIF NN\n\tDB 1\n\tREC NN-1\n\tENDIF\n\tENDM\n"
                                "\tREC " +
                                std::to_string(d.depth) + "\n";
        AsmFixture fx;
        AsmRun r = fx.run(src);
        d.failed = r.failed;
        d.message = r.message;
    });
    return d;
}

} // namespace

// REC n nests n + 1 expansions: the last one finds NN = 0.
TEST(MacroNesting, LimitHoldsOnOneMebibyteStack) {
    DepthRun const atlimit = onsmallstack(255);
    EXPECT_FALSE(atlimit.failed) << atlimit.message;
    DepthRun const past = onsmallstack(256);
    EXPECT_TRUE(past.failed);
    EXPECT_EQ("Macro, REPT or IRP expansions nested deeper than 256 levels", past.message);
}

TEST(MacroNesting, ReptAndIrpLevelsCountToo) {
    std::string body;
    std::string ends;
    // 128 REPT and 128 IRP levels: exactly the limit; one more REPT is one too many.
    for (int i = 0; i < 128; ++i) {
        // Each IRP its own variable, or the outer one would substitute the inner one's name.
        body += "\tREPT 1\n\tIRP VAR" + std::to_string(i) + ", 1\n";
        ends += "\tENDM\n\tENDM\n";
    }
    AsmFixture fx;
    AsmRun ok = fx.run(body + "\tDB 5\n" + ends);
    ASSERT_TRUE(ok.ok()) << ok.message;
    EXPECT_EQ("05", hexbytes(ok.bytes));
    AsmRun deep = fx.run(body + "\tREPT 1\n\tDB 5\n\tENDM\n" + ends);
    ASSERT_TRUE(deep.failed);
    EXPECT_EQ("Macro, REPT or IRP expansions nested deeper than 256 levels", deep.message);
    EXPECT_EQ(std::vector<int>{257}, errorlines(deep));
}
