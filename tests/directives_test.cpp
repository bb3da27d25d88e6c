// Statement dispatch, the engine's own directives and conditional assembly.
#include "asm_fixture.h"

#include <gtest/gtest.h>

using lumox_test::AsmFixture;
using lumox_test::AsmRun;
using lumox_test::hexbytes;
using lumox_test::listpass2;

namespace {

// Throws for an unknown name instead of dereferencing null; GoogleTest reports the exception as a
// failure of the running test.
address value(AsmRun const& r, std::string const& name) {
    lumox_impl::VarData const* const entry = r.in().symboltable.find(name);
    if (!entry) throw std::runtime_error("no symbol " + name);
    return entry->getvalue();
}

} // namespace

// --- what gets assembled: (source, bytes) ---

struct BytesCase {
    // Also becomes the test's name through the generator at the end of the instantiation, so it
    // must be unique in the list and hold only letters, digits and underscores.
    char const* name;
    char const* source;
    char const* bytes;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BytesCase. Without it a failure would print the struct as raw bytes.
void PrintTo(BytesCase const& c, std::ostream* os) {
    *os << c.name;
}

class Assembles : public ::testing::TestWithParam<BytesCase> {};

TEST_P(Assembles, Bytes) {
    BytesCase const& c = GetParam();
    AsmFixture fx;
    // The END sits between two DEFBs: the 1 must be written, while the 3 after it must not, nor
    // the DEFB 2 that follows the INCLUDE in the main source.
    fx.write("inc.asm", "\tDEFB 1\n\tEND\n\tDEFB 3\n");
    AsmRun r = fx.run(c.source);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(c.bytes, hexbytes(r.bytes));
}

// A skipped branch steps over REPT, MACRO and IRP blocks up to their own ENDM, so an ELSE or ENDIF
// inside one does not end the branch, and nested blocks need one ENDM each. An IF nested in a
// skipped branch is paired with its own ELSE and ENDIF. If a false IF has no ENDIF inside a macro
// body, skipping stops with the body: MAC1 writes 01, and the DEFB 5 after the call is still
// assembled, giving 01 05.
INSTANTIATE_TEST_SUITE_P(
    Directives, Assembles,
    ::testing::Values(
        BytesCase{"FalseIfTakesElse", "\tIF 0\n\tDEFB 1\n\tELSE\n\tDEFB 2\n\tENDIF\n\tDEFB 3\n",
                  "02 03"},
        BytesCase{"TrueIfSkipsElse", "\tIF 1\n\tDEFB 1\n\tELSE\n\tDEFB 2\n\tENDIF\n\tDEFB 3\n",
                  "01 03"},
        BytesCase{"NestedIfInSkippedBranchIsNotEvaluated",
                  "\tIF 0\n\tIF 1\n\tDEFB 1\n\tELSE\n\tDEFB 2\n\tENDIF\n\tDEFB 3\n"
                  "\tELSE\n\tDEFB 4\n\tENDIF\n",
                  "04"},
        BytesCase{"NestedIfInSkippedElse",
                  "\tIF 1\n\tDEFB 1\n\tELSE\n\tIF 1\n\tDEFB 2\n\tELSE\n\tDEFB 3\n\tENDIF\n"
                  "\tDEFB 4\n\tENDIF\n\tDEFB 5\n",
                  "01 05"},
        BytesCase{"NestedAssembledIfs",
                  "\tIF 1\n\tIF 0\n\tDEFB 1\n\tELSE\n\tDEFB 2\n\tENDIF\n\tDEFB 3\n\tENDIF\n",
                  "02 03"},
        BytesCase{"IfOnAnEarlierEqu", "ON EQU 1\n\tIF ON\n\tDEFB 1\n\tENDIF\n", "01"},
        BytesCase{"LabelledLinesInSkippedBranch",
                  "\tIF 0\nAA\tIF 1\nBB\tENDIF\nCC\tDEFB 1\n\tENDIF\n\tDEFB 2\n", "02"},
        BytesCase{"SkippedReptWithEndifInside",
                  "\tIF 0\n\tREPT 2\n\tENDIF\n\tENDM\n\tDEFB 1\n\tENDIF\n\tDEFB 5\n", "05"},
        BytesCase{"SkippedEmptyRept", "\tIF 0\n\tREPT 2\n\tENDM\n\tDEFB 1\n\tENDIF\n\tDEFB 5\n",
                  "05"},
        BytesCase{"SkippedReptOpeningWithRept",
                  "\tIF 0\n\tREPT 1\n\tREPT 2\n\tELSE\n\tENDM\n\tENDIF\n\tENDM\n\tDEFB 1\n"
                  "\tENDIF\n\tDEFB 5\n",
                  "05"},
        BytesCase{"SkippedMacroDefinition",
                  "\tIF 0\nMAC1\tMACRO\n\tELSE\n\tENDIF\n\tENDM\n\tDEFB 1\n\tELSE\n\tDEFB 2\n"
                  "\tENDIF\n",
                  "02"},
        BytesCase{"SkippedKeywordFirstMacroAndIrp",
                  "\tIF 0\n\tMACRO MAC2\n\tENDIF\n\tENDM\n\tIRP X,1,2\n\tENDIF\n\tENDM\n"
                  "\tENDIF\n\tDEFB 5\n",
                  "05"},
        BytesCase{"SkippedBranchEndsAtTheEndOfAMacroBody",
                  "MAC1\tMACRO\n\tDEFB 1\n\tIF 0\n\tDEFB 2\n\tENDM\n\tMAC1\n\tDEFB 5\n", "01 05"},
        BytesCase{"EndStopsTheSource", "\tDEFB 7\n\tEND\n\tDEFB 8\n", "07"},
        BytesCase{"EndInIncludedFileStopsTheMainFile", "\tINCLUDE inc.asm\n\tDEFB 2\n", "01"},
        BytesCase{"OrgTakesARequiredValueAndIgnoresTheRest", "\tORG 100H 200H\n\tDEFB 1\n", "01"},
        BytesCase{"ColonSeparatedStatements", "LBL: DEFB 1 : DEFB 2\n", "01 02"},
        BytesCase{"EmptyAndCommentLines", "\n;comment\n  \n:\n\tDEFB 1\n", "01"}),
    [](::testing::TestParamInfo<BytesCase> const& info) { return std::string(info.param.name); });

// --- failures: (source, message, line, statement) ---

struct FailCase {
    // Used as the test name as well, under the same limits as in BytesCase.
    char const* name;
    char const* source;
    char const* message;
    int line;
    // The statement as the error reports it, without its leading tab. A colon ends a statement, so
    // XX: EQU 5 is reported as EQU 5, whereas a label without a colon belongs to the statement, as
    // in XX, tab, IF 1.
    char const* desc;
};

void PrintTo(FailCase const& c, std::ostream* os) {
    *os << c.name;
}

class Fails : public ::testing::TestWithParam<FailCase> {};

TEST_P(Fails, MessageAndLocation) {
    FailCase const& c = GetParam();
    AsmFixture fx;
    // The file has to exist so that the labelled INCLUDE can fail only because of its label, not
    // because of a missing file.
    fx.write("inc.asm", "\tDEFB 1\n");
    AsmRun r = fx.run(c.source);
    ASSERT_FALSE(r.ok());
    EXPECT_FALSE(r.internal) << r.message;
    EXPECT_EQ(c.message, r.message);
    ASSERT_FALSE(r.errors.empty()) << r.errtext;
    EXPECT_EQ(c.line, r.errors[0].line);
    EXPECT_EQ("main.asm", r.errors[0].file);
    EXPECT_EQ(c.desc, r.errors[0].desc);
}

INSTANTIATE_TEST_SUITE_P(
    Dispatch, Fails,
    ::testing::Values(
        FailCase{"EquFirst", "\tNOP\n\tEQU 5\n", "EQU without label", 2, "EQU 5"},
        FailCase{"DeflFirst", "\tDEFL 5\n", "DEFL without label", 1, "DEFL 5"},
        FailCase{"EquAfterColon", "XX: EQU 5\n", "EQU without label", 1, "EQU 5"},
        FailCase{"DeflAfterColon", "XX: DEFL 5\n", "DEFL without label", 1, "DEFL 5"},
        FailCase{"MacroWithoutName", "\tMACRO\n", "Identifier expected but '(eol)' found", 1,
                 "MACRO"},
        FailCase{"MacroAfterColon", "XX: MACRO\n", "Identifier expected but '(eol)' found", 1,
                 "MACRO"},
        FailCase{"MacroWithNumber", "\tMACRO 5\n", "Identifier expected but '0005' found", 1,
                 "MACRO 5"},
        FailCase{"NumberAsInstruction", "\t256\n", "Unexpected '0100' used as instruction", 1,
                 "256"},
        FailCase{"RegisterAsInstruction", "\tA\n", "Unexpected 'A' used as instruction", 1, "A"},
        FailCase{"ExitmOutside", "\tEXITM\n", "Unexpected 'EXITM' used as instruction", 1, "EXITM"},
        FailCase{"LabelledIf", "XX\tIF 1\n", "Unexpected 'IF' used as instruction", 1, "XX\tIF 1"},
        FailCase{"LabelledElse", "XX\tELSE\n", "Unexpected 'ELSE' used as instruction", 1,
                 "XX\tELSE"},
        FailCase{"LabelledEndif", "XX\tENDIF\n", "Unexpected 'ENDIF' used as instruction", 1,
                 "XX\tENDIF"},
        FailCase{"LabelledPublic", "XX\tPUBLIC YY\n", "Unexpected 'PUBLIC' used as instruction", 1,
                 "XX\tPUBLIC YY"},
        FailCase{"LabelledInclude", "XX\tINCLUDE inc.asm\n",
                 "Unexpected 'INCLUDE' used as instruction", 1, "XX\tINCLUDE inc.asm"},
        FailCase{"NotAMacroAfterLabel", "XX\tFOO 1\n", "Macro name expected but 'FOO' found", 1,
                 "XX\tFOO 1"},
        FailCase{"EndmOutside", "\tENDM\n", "ENDM outside of macro", 1, "ENDM"},
        FailCase{"ShiftOutside", "\t.SHIFT\n", ".SHIFT outside MACRO", 1, ".SHIFT"},
        FailCase{"ErrorDirective", "\tNOP\n\t.ERROR  stop here\n", ".ERROR directive: stop here\n",
                 2, ".ERROR  stop here"},
        FailCase{"EndifWithoutIf", "\tENDIF\n", "ENDIF without IF", 1, "ENDIF"},
        FailCase{"ElseWithoutIf", "\tELSE\n", "ELSE without IF", 1, "ELSE"},
        FailCase{"SecondElseAfterClose", "\tIF 1\n\tENDIF\n\tELSE\n", "ELSE without IF", 3, "ELSE"},
        FailCase{"FalseIfWithoutEndifAtTheIf", "\tNOP\n\tIF 0\n\tNOP\n\tNOP\n", "IF without ENDIF",
                 2, "IF 0"},
        FailCase{"NestedFalseIfWithoutEndif", "\tIF 0\n\tIF 1\n\tENDIF\n", "IF without ENDIF", 1,
                 "IF 0"},
        FailCase{"ElseWithoutEndifAtTheElse", "\tIF 1\n\tNOP\n\tELSE\n\tNOP\n",
                 "ELSE without ENDIF", 3, "ELSE"},
        FailCase{"IfExtraToken", "\tIF 1 2\n\tENDIF\n", "End line expected but '0002' found", 1,
                 "IF 1 2"},
        FailCase{"ElseExtraToken", "\tIF 1\n\tELSE 2\n\tENDIF\n",
                 "End line expected but '0002' found", 2, "ELSE 2"},
        FailCase{"EndifExtraToken", "\tIF 1\n\tENDIF X\n", "End line expected but 'X' found", 2,
                 "ENDIF X"},
        FailCase{"IfNeedsItsValueInPass1", "\tIF LATER\n\tENDIF\nLATER EQU 1\n",
                 "Symbol 'LATER' is undefined", 1, "IF LATER"},
        FailCase{"EquExtraToken", "XX EQU 1 2\n", "End line expected but '0002' found", 1,
                 "XX EQU 1 2"},
        FailCase{"EndExtraToken", "\tEND 1 2\n", "End line expected but '0002' found", 1,
                 "END 1 2"},
        FailCase{"PublicTrailingComma", "\tPUBLIC AA,\n", "Expected 'identifier' but '(eol)' found",
                 1, "PUBLIC AA,"},
        FailCase{"PublicNumber", "\tPUBLIC 5\n", "Expected 'identifier' but '0005' found", 1,
                 "PUBLIC 5"},
        FailCase{"PublicMissingComma", "\tPUBLIC AA BB\n", "Expected ',' but 'BB' found", 1,
                 "PUBLIC AA BB"}),
    [](::testing::TestParamInfo<FailCase> const& info) { return std::string(info.param.name); });

// The pass number is still 1 after the failure, which shows that the directive takes effect at
// once and is not held back until pass 2.
TEST(Dispatch, ErrorDirectiveStopsPass1) {
    AsmFixture fx;
    AsmRun r = fx.run("\t.ERROR boom\n");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(1, r.in().pass);
}

// The same source is run with and without autolocal mode, so the rejection is tied to the mode and
// not to the underscore as such. In the plain run _X is never defined, and PUBLIC accepts it all
// the same.
TEST(Dispatch, PublicOfAnAutoLocalName) {
    AsmFixture fx;
    AsmRun r = fx.run("\tPUBLIC _X\n", [](Asm& a) { a.autolocal(); });
    ASSERT_FALSE(r.ok());
    EXPECT_EQ("Invalid use of name in autolocal mode", r.message);
    AsmRun plain = fx.run("\tPUBLIC _X\n");
    EXPECT_TRUE(plain.ok()) << plain.message;
}

// --- labels, ORG, EQU, DEFL, PUBLIC, END ---

TEST(Labels, ColonOrNotTheLabelTakesTheInstructionAddress) {
    AsmFixture fx;
    // The three spellings must give one and the same listing, including the label line before its
    // instruction. The leading NOP makes the expected address 1, so that a label left at 0 would
    // be noticed.
    for (char const* src : {"\tNOP\nXX: NOP\n", "\tNOP\nXX NOP\n", "\tNOP\nXX\n\tNOP\n"}) {
        AsmRun r = fx.run(src, listpass2);
        ASSERT_TRUE(r.ok()) << r.message;
        EXPECT_EQ(1, value(r, "XX")) << src;
        EXPECT_EQ("0000:00\t\tNOP\n0001:\t\tlabel XX\n0001:00\t\tNOP\n", r.listing) << src;
    }
}

// The macro lookup comes before the label reading, even when a colon follows: MAC0: NOP expands
// the macro to 09 and then assembles the NOP to 00. A name that is no macro, such as XX, is a
// label, and the macro call may follow it on the same line.
TEST(Labels, AMacroNameStartingAStatementIsACall) {
    AsmFixture fx;
    std::string const defs = "MAC1\tMACRO VV\n\tDEFB VV\n\tENDM\nMAC0\tMACRO\n\tDEFB 9\n\tENDM\n";
    struct Case {
        char const* calls;
        char const* bytes;
    };
    Case const cases[] = {
        {"\tMAC1 7\n", "07"},
        {"MAC0: NOP\n", "09 00"},
        {"\tNOP\nXX\tMAC1 7\n", "00 07"},
    };
    for (Case const& c : cases) {
        AsmRun r = fx.run(defs + c.calls);
        ASSERT_TRUE(r.ok()) << c.calls << r.message;
        EXPECT_EQ(c.bytes, hexbytes(r.bytes)) << c.calls;
    }
    AsmRun labelled = fx.run(defs + "\tNOP\nXX\tMAC1 7\n");
    // The label takes the address where the expansion starts, 1 after the NOP.
    EXPECT_EQ(1, value(labelled, "XX"));
}

// Without a colon the label belongs to the ORG and takes the new address, 8000H, instead of the
// current one, 1.
TEST(Labels, OrgWithLabel) {
    AsmFixture fx;
    AsmRun with = fx.run("\tNOP\nXX ORG 8000H\n\tNOP\n");
    ASSERT_TRUE(with.ok()) << with.message;
    EXPECT_EQ(0x8000, value(with, "XX"));
    EXPECT_EQ(0x00, with.at(0x8000));
    // The highest used address is inclusive: the single NOP at 8000H gives 8000H, not 8001H.
    EXPECT_EQ(0x8000u, with.maxused);

    // With a colon the label is a statement of its own, before the ORG.
    AsmRun colon = fx.run("\tNOP\nXX: ORG 8000H\n\tNOP\n");
    ASSERT_TRUE(colon.ok()) << colon.message;
    EXPECT_EQ(1, value(colon, "XX"));
}

// The label is a finished statement by the time the EQU fails, so it keeps the address 1 rather
// than the value 5. The symbol table can still be read after a failed run.
TEST(Labels, ColonBeforeEquDefinesTheLabelFirst) {
    AsmFixture fx;
    AsmRun r = fx.run("\tNOP\nXX: EQU 5\n");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ("EQU without label", r.message);
    EXPECT_EQ(1, value(r, "XX"));
}

// The DEFB takes two bytes, so LATER is 2 and KK is 3. EQU may therefore refer to a label defined
// further down, unlike the condition of an IF. DEFL may redefine its name from its own old value,
// which takes VV from 1 to 2.
TEST(Labels, EquAndDeflValues) {
    AsmFixture fx;
    AsmRun r = fx.run("KK EQU LATER+1\nVV DEFL 1\nVV DEFL VV+1\n\tDEFB KK, VV\nLATER:\n");
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(3, value(r, "KK"));
    EXPECT_EQ(2, value(r, "VV"));
    EXPECT_EQ("03 02", hexbytes(r.bytes));
}

// BB is declared twice but collected once. A name that is never defined is kept too and does not
// make the run fail.
TEST(Labels, PublicNamesCollectOnceEach) {
    AsmFixture fx;
    AsmRun r = fx.run("\tPUBLIC AA, BB\n\tPUBLIC BB\n\tPUBLIC NEVERDEFINED\nAA:\n");
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ((std::set<std::string>{"AA", "BB", "NEVERDEFINED"}), r.in().publicnames);
}

// The flag separates END without a value from an entry point of 0, so it has to be checked before
// the address is used.
TEST(Labels, EndGivesTheEntryPoint) {
    AsmFixture fx;
    AsmRun with = fx.run("\tNOP\n\tEND 8000H\n");
    ASSERT_TRUE(with.ok()) << with.message;
    EXPECT_TRUE(with.in().hasentrypoint);
    EXPECT_EQ(0x8000, with.in().entrypoint);

    AsmRun without = fx.run("\tNOP\n\tEND\n");
    ASSERT_TRUE(without.ok()) << without.message;
    EXPECT_FALSE(without.in().hasentrypoint);
}

// --- listing texts ---

struct ListCase {
    char const* name;
    char const* source;
    // The complete pass 2 listing, compared for equality, so an unexpected line fails the case
    // just as a missing one does.
    char const* listing;
};

void PrintTo(ListCase const& c, std::ostream* os) {
    *os << c.name;
}

class Lists : public ::testing::TestWithParam<ListCase> {};

TEST_P(Lists, Pass2Listing) {
    ListCase const& c = GetParam();
    AsmFixture fx;
    // Holds a single NOP, so the included line is easy to tell from the INCLUDE line and the end
    // marker around it.
    fx.write("inc.asm", "\tNOP\n");
    AsmRun r = fx.run(c.source, listpass2);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(c.listing, r.listing);
}

// Skipped lines are shown after a dash and a space. IF and ENDIF lines nested in a skipped part
// are left out, while a nested ELSE is listed only when the skipped part is itself an ELSE branch.
// An INCLUDE in a skipped branch is still opened, so its lines appear with dashes. EQU pads by
// name length: 7 characters get two tabs, 8 get one and 16 get a space. DEFL does not follow that
// rule: the 13 characters of VARIABLE_NAME are still followed by two tabs.
INSTANTIATE_TEST_SUITE_P(
    Directives, Lists,
    ::testing::Values(
        ListCase{"FalseIfElse", "\tIF 0\n\tNOP\n\tDEFB 1\n\tELSE\n\tNOP\n\tENDIF\n",
                 "\t\tIF (false)\n- \tNOP\n- \tDEFB 1\n\t\tELSE (true)\n0000:00\t\tNOP\n"
                 "\t\tENDIF\n"},
        ListCase{"TrueIfElse", "\tIF 1\n\tNOP\n\tELSE\n\tDEFB 1\n\tENDIF\n",
                 "\t\tIF (true)\n0000:00\t\tNOP\n\t\tELSE (false)\n- \tDEFB 1\n\t\tENDIF\n"},
        ListCase{"NestedInSkippedIf", "\tIF 0\n\tIF 1\n\tNOP\n\tELSE\n\tNOP\n\tENDIF\n\tENDIF\n",
                 "\t\tIF (false)\n- \tNOP\n- \tNOP\n\t\tENDIF\n"},
        ListCase{"ElseLinesInSkippedElseAreListed",
                 "\tIF 1\n\tELSE\n\tIF 1\n\tNOP\n\tELSE\n\tENDIF\n\tENDIF\n",
                 "\t\tIF (true)\n\t\tELSE (false)\n- \tNOP\n- \tELSE\n\t\tENDIF\n"},
        ListCase{"SkippedBlocksAreNotListed", "\tIF 0\n\tREPT 2\n\tNOP\n\tENDM\n\tENDIF\n",
                 "\t\tIF (false)\n\t\tENDIF\n"},
        ListCase{"Org", "\tORG 8000H\n", "\t\tORG 8000\n"},
        ListCase{"OrgWithLabel", "HERE ORG 8000H\n", "\t\tORG 8000\n8000:\t\tlabel HERE\n"},
        ListCase{"Equ", "SEVEN77 EQU 5\nEIGHT888 EQU 0ABCDH\nSIXTEEN_CHARS_XX EQU 1\n",
                 "SEVEN77\t\tEQU 0005\nEIGHT888\tEQU ABCD\nSIXTEEN_CHARS_XX EQU 0001\n"},
        ListCase{"Defl", "VARIABLE_NAME DEFL 3\n", "VARIABLE_NAME\t\tDEFL 0003\n"},
        ListCase{"Public", "\tPUBLIC AA, BB,CC\n", "\t\tPUBLIC AA, BB, CC\n"},
        ListCase{"End", "\tNOP\n\tEND\n", "0000:00\t\tNOP\n0001:\t\tEND\n"},
        ListCase{"EndWithEntry", "\tORG 100H\n\tEND 8000H\n", "\t\tORG 0100\n0100:\t\tEND 8000\n"},
        ListCase{"Include", "\tINCLUDE inc.asm\n",
                 "\t\tINCLUDE inc.asm\n0000:00\t\tNOP\n\t\tEnd of INCLUDE\n"},
        ListCase{"SkippedEndOfInclude", "\tIF 0\n\tINCLUDE inc.asm\n\tENDIF\n",
                 "\t\tIF (false)\n- \tINCLUDE inc.asm\n- \tNOP\n- \n\t\tENDIF\n"},
        ListCase{"LabelAlone", "THERE\n", "0000:\t\tlabel THERE\n"}),
    [](::testing::TestParamInfo<ListCase> const& info) { return std::string(info.param.name); });

// The word "local" before the value sets this line apart from the listing of an ordinary EQU. Only
// that line is searched for, so the listing of PROC, LOCAL and ENDP is left open here.
TEST(Directives, LocalEquIsListedAsLocal) {
    AsmFixture fx;
    AsmRun r = fx.run("\tPROC\n\tLOCAL QQ\nQQ EQU 5\n\tENDP\n", listpass2);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_NE(std::string::npos, r.listing.find("QQ\t\tEQU local 0005\n")) << r.listing;
}

// The text appears once for each pass, hence twice, and every warning is followed by an empty
// line. It does not make the run fail.
TEST(Directives, WarningInBothPasses) {
    AsmFixture fx;
    AsmRun r = fx.run("\t.WARNING careful\n");
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ("WARNING: careful\n\nWARNING: careful\n\n", r.errtext);
}
