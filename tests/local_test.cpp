// Local scopes: PROC, LOCAL, ENDP, automatic locals, generated names and the level stack.
#include "asm_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using lumox_impl::AutoLevel;
using lumox_impl::Defined;
using lumox_impl::LocalStack;
using lumox_impl::ProcLevel;
using lumox_impl::VarData;
using lumox_test::AsmFixture;
using lumox_test::AsmRun;
using lumox_test::hexbytes;
using lumox_test::listpass2;

namespace {

// Passed to AsmFixture::run as its setup step. It asks for the pass 2 listing as well, because the
// span test below reads the level messages from it.
void autolocal(Asm& a) {
    a.autolocal();
    a.setdebugtype(Asm::ListPass2);
}

// The entry of a name after the run; absent names are reported as such, not created.
::testing::AssertionResult hassymbol(AsmRun const& r, std::string const& name, unsigned value,
                                     Defined state, bool local) {
    VarData const* const entry = r.in().symboltable.find(name);
    if (!entry) return ::testing::AssertionFailure() << name << " is absent";
    VarData const& v = *entry;
    // The three properties are compared together and all printed on a mismatch, so one failure
    // shows whether the value, the state or the scope is wrong.
    if (v.getvalue() != value || v.def() != state || v.islocal() != local)
        return ::testing::AssertionFailure()
               << name << " = " << v.getvalue() << " state " << v.def() << " local " << v.islocal();
    return ::testing::AssertionSuccess();
}

// Stricter than being undefined: a name that still has an entry in state DefUndefined does not
// count as absent. Asked of the next generated number, it shows that no further local was created.
bool absent(AsmRun const& r, std::string const& name) {
    return r.in().symboltable.find(name) == nullptr;
}

TEST(Proc, SameLocalNameInTwoBlocksAndOutside) {
    AsmFixture fx;
    AsmRun r = fx.run("        JP LOOP\n" // 0000 the global one, defined last
                      "        PROC\n"
                      "        LOCAL LOOP\n"
                      "        JP LOOP\n" // 0003 forward, to this block's LOOP
                      "LOOP:   NOP\n"     // 0006
                      "        JP LOOP\n" // 0007
                      "        ENDP\n"
                      "        PROC\n"
                      "        LOCAL LOOP\n"
                      "LOOP:   NOP\n"     // 000A
                      "        JP LOOP\n" // 000B
                      "        ENDP\n"
                      "LOOP:   NOP\n"       // 000E
                      "        JP LOOP\n"); // 000F
    ASSERT_TRUE(r.ok()) << r.message;
    // C3 is JP, with its target low byte first. The jumps at 0000 and 000F reach the global at
    // 000E, those at 0003 and 0007 the first block's 0006, and the one at 000B the second block's
    // 000A.
    EXPECT_EQ("C3 0E 00 C3 06 00 00 C3 06 00 00 C3 0A 00 00 C3 0E 00", hexbytes(r.bytes));
    // Both passes number the locals alike, so pass 2 defines each generated name again.
    EXPECT_TRUE(hassymbol(r, "LOOP", 0x0E, lumox_impl::DefInPass2, false));
    EXPECT_TRUE(hassymbol(r, "00000000", 0x06, lumox_impl::DefInPass2, true));
    EXPECT_TRUE(hassymbol(r, "00000001", 0x0A, lumox_impl::DefInPass2, true));
    // Two names were made local in each of two passes. If pass 2 went on counting instead of
    // starting again at zero, this third name would exist.
    EXPECT_TRUE(absent(r, "00000002"));
}

TEST(Proc, OnlyListedNamesAreLocal) {
    AsmFixture fx;
    AsmRun r = fx.run("X EQU 5\n"
                      "PROC\n"
                      "LOCAL X\n"
                      "X EQU 7\n"
                      "GLOB: DEFB X\n"
                      "ENDP\n"
                      "DEFB X\n"
                      "DW GLOB\n",
                      listpass2);
    ASSERT_TRUE(r.ok()) << r.message;
    // 07 is the local X inside the block, 05 the global X after ENDP, and 00 00 the address of
    // GLOB, which stays visible outside because LOCAL did not list it.
    EXPECT_EQ("07 05 00 00", hexbytes(r.bytes));
    EXPECT_TRUE(hassymbol(r, "X", 5, lumox_impl::DefInPass2, false));
    EXPECT_TRUE(hassymbol(r, "GLOB", 0, lumox_impl::DefInPass2, false));
    // When its block closes, a local's entry is kept under its generated name, so the 7 can still
    // be checked here while X itself is 5 again.
    EXPECT_TRUE(hassymbol(r, "00000000", 7, lumox_impl::DefInPass2, true));
    // The listing shows the local under its source name, marked as local; the generated name does
    // not appear in this text.
    EXPECT_NE(std::string::npos,
              r.listing.find("\t\tPROC\n\t\tLOCAL X\nX\t\tEQU local 0007\n0000:\t\tlabel GLOB\n"))
        << r.listing;
    EXPECT_NE(std::string::npos, r.listing.find("\t\tENDP\n")) << r.listing;
}

TEST(Proc, LocalListsAndLabelsInTheScope) {
    AsmFixture fx;
    AsmRun r = fx.run("PROC\n"
                      "LOCAL ONE, TWO,THREE\n"
                      "LOCAL TWO\n" // already local here: no new name
                      "ONE: DEFB TWO\n"
                      "TWO: DEFB THREE\n"
                      "THREE: DEFB ONE\n"
                      "ENDP\n",
                      listpass2);
    ASSERT_TRUE(r.ok()) << r.message;
    // ONE, TWO and THREE lie at 0, 1 and 2. The first two bytes are forward references to 1 and 2,
    // the last refers back to 0.
    EXPECT_EQ("01 02 00", hexbytes(r.bytes));
    // The list is printed from its names, not copied from the source: "TWO,THREE" gains a space
    // after the comma.
    EXPECT_NE(std::string::npos, r.listing.find("\t\tLOCAL ONE, TWO, THREE\n\t\tLOCAL TWO\n"))
        << r.listing;
    EXPECT_NE(std::string::npos, r.listing.find("0000:\t\tlocal label ONE\n")) << r.listing;
    // Generated in the order the names were made local.
    EXPECT_TRUE(hassymbol(r, "00000000", 0, lumox_impl::DefInPass2, true));
    EXPECT_TRUE(hassymbol(r, "00000001", 1, lumox_impl::DefInPass2, true));
    EXPECT_TRUE(hassymbol(r, "00000002", 2, lumox_impl::DefInPass2, true));
    // Had the second LOCAL TWO made a new name, it would have taken this number, after 0, 1 and 2
    // for the first list.
    EXPECT_TRUE(absent(r, "00000003"));
    // The names had no outer symbol: they are undefined again outside.
    EXPECT_TRUE(hassymbol(r, "ONE", 0, lumox_impl::DefUndefined, false));
}

TEST(Proc, NestedBlocksRestoreTheEnclosingLocal) {
    AsmFixture fx;
    AsmRun r = fx.run("PROC\n"
                      "LOCAL V\n"
                      "V EQU 1\n"
                      "PROC\n"
                      "LOCAL V\n"
                      "V EQU 2\n"
                      "DEFB V\n"
                      "ENDP\n"
                      "DEFB V\n"
                      "ENDP\n");
    ASSERT_TRUE(r.ok()) << r.message;
    // The inner V gives 02; after the inner ENDP the name means the enclosing block's V again,
    // hence 01.
    EXPECT_EQ("02 01", hexbytes(r.bytes));
    // Numbers follow the order of the LOCAL lines, not of the ENDP lines: the outer V has number 0
    // although its block closes last.
    EXPECT_TRUE(hassymbol(r, "00000000", 1, lumox_impl::DefInPass2, true));
    EXPECT_TRUE(hassymbol(r, "00000001", 2, lumox_impl::DefInPass2, true));
}

struct LocalError {
    char const* source;
    bool autolocalmode;
    char const* message;
    // Counted from 1 and compared with the first recorded location.
    int line;
    // False in every row below: these are errors of the assembled source, not faults of the
    // assembler.
    bool internal;
};

// Holds no state of its own; the test body builds a new AsmFixture for each row, so no symbols
// carry over.
class LocalErrors : public ::testing::TestWithParam<LocalError> {};

TEST_P(LocalErrors, FailsWhereExpected) {
    LocalError const& c = GetParam();
    AsmFixture fx;
    AsmRun r = fx.run(c.source, [&](Asm& a) {
        if (c.autolocalmode) a.autolocal();
    });
    ASSERT_TRUE(r.failed) << c.source;
    EXPECT_EQ(c.message, r.message) << c.source;
    EXPECT_EQ(c.internal, r.internal) << c.source;
    // An assertion that ends the test, because the next check reads the first element.
    ASSERT_FALSE(r.errors.empty()) << c.source;
    EXPECT_EQ(c.line, r.errors[0].line) << c.source;
}

// The row with "_A: NOP" before LOCAL has an automatic level open, yet fails like the row without
// one: LOCAL closes the automatic level first and then finds no block to add X to. The rows with
// LOCAL _X and PUBLIC _X show that automatic mode refuses such names in both directives.
INSTANTIATE_TEST_SUITE_P(
    Scopes, LocalErrors,
    ::testing::Values(
        // A fault of the source, although it shares the text of the stack's internal check.
        LocalError{"NOP\nLOCAL X\n", false, "Trying to use a non existent local level", 2, false},
        LocalError{"PROC\nENDP\nLOCAL X\n", false, "Trying to use a non existent local level", 3,
                   false},
        LocalError{"LOCAL X\n", true, "Trying to use a non existent local level", 1, false},
        LocalError{"_A: NOP\nLOCAL X\n", true, "Trying to use a non existent local level", 2,
                   false},
        LocalError{"NOP\nENDP\n", false, "Unbalanced ENDP", 2, false},
        LocalError{"PROC\nENDP\nENDP\n", false, "Unbalanced ENDP", 3, false},
        LocalError{"PROC\nENDP 1\n", false, "End line expected but '0001' found", 2, false},
        LocalError{"PROC X\nENDP\n", false, "End line expected but 'X' found", 1, false},
        // An unclosed PROC is reported at its own line.
        LocalError{"NOP\nPROC\nNOP\nNOP\n", false, "Unbalanced PROC", 2, false},
        LocalError{"PROC\nPROC\nNOP\nENDP\nNOP\n", false, "Unbalanced PROC", 1, false},
        LocalError{"PROC\nLOCAL X Y\nENDP\n", false, "Expected ',' but 'Y' found", 2, false},
        LocalError{"PROC\nLOCAL X\nX: NOP\nX: NOP\nENDP\n", false,
                   "Invalid definition, previously defined as EQU or label", 4, false},
        LocalError{"PROC\nLOCAL _X\nENDP\n", true, "Invalid use of name in autolocal mode", 2,
                   false},
        LocalError{"PUBLIC _X\n", true, "Invalid use of name in autolocal mode", 1, false},
        // Outside automatic-local mode '_' names are ordinary globals.
        LocalError{"A1: NOP\n_L: NOP\nB1: NOP\n_L: NOP\n", false,
                   "Invalid definition, previously defined as EQU or label", 4, false}));

// Shares its name with the parameterised suite without a clash, since the rows of that one run
// under Scopes/LocalErrors.
TEST(LocalErrors, IdentifierExpectedNamesTheTokenFound) {
    // How the identifier kind is spelt is not fixed; the token found is.
    struct Case {
        char const* source;
        // Starts with the quote that closes the kind's name, so the comparison covers everything
        // after the spelling left open. A number is reported as four hex digits, a missing name as
        // (eol).
        char const* ending;
    } const cases[] = {
        {"PROC\nLOCAL 1\nENDP\n", "' but '0001' found"},
        {"PROC\nLOCAL X,\nENDP\n", "' but '(eol)' found"},
        {"PROC\nLOCAL\nENDP\n", "' but '(eol)' found"},
    };
    for (Case const& c : cases) {
        AsmFixture fx;
        AsmRun r = fx.run(c.source);
        ASSERT_TRUE(r.failed) << c.source;
        std::string const ending(c.ending);
        EXPECT_EQ(0u, r.message.find("Expected '")) << r.message;
        // The sizes are unsigned: with a message shorter than the ending, the subtraction below
        // would wrap around to a huge position.
        ASSERT_GE(r.message.size(), ending.size()) << r.message;
        EXPECT_EQ(ending, r.message.substr(r.message.size() - ending.size())) << r.message;
        ASSERT_FALSE(r.errors.empty());
        // In all three sources the faulty LOCAL is the second line.
        EXPECT_EQ(2, r.errors[0].line);
    }
}

TEST(AutoLocal, UnderscoreNamesBelongToTheSpanBetweenLabels) {
    AsmFixture fx;
    AsmRun r = fx.run("A1:  NOP\n"    // 0000
                      "     JP _L\n"  // 0001 before the first _L: refers to it
                      "_L:  NOP\n"    // 0004
                      "     JP _L\n"  // 0005
                      "B1:  NOP\n"    // 0008 ends the first span
                      "_L:  NOP\n"    // 0009
                      "     JP _L\n", // 000A
                      autolocal);
    ASSERT_TRUE(r.ok()) << r.message;
    // The jumps at 0001 and 0005 both go to 0004, the _L of the first span; the jump at 000A goes
    // to 0009, the _L defined after B1.
    EXPECT_EQ("00 C3 04 00 00 C3 04 00 00 00 C3 09 00", hexbytes(r.bytes));
    EXPECT_TRUE(hassymbol(r, "00000000", 4, lumox_impl::DefInPass2, true));
    EXPECT_TRUE(hassymbol(r, "00000001", 9, lumox_impl::DefInPass2, true));
    // Once the last level has closed, the plain name may have no entry or an undefined one; the
    // test accepts both.
    EXPECT_TRUE(absent(r, "_L") || hassymbol(r, "_L", 0, lumox_impl::DefUndefined, false));

    std::string const& l = r.listing;
    // The level opens at the first use of a '_' name, here the JP at 0001, before _L is defined.
    std::string::size_type const enter = l.find("Enter autolocal level\n0001:C30400");
    std::string::size_type const exit = l.find("Exit autolocal level\n0008:\t\tlabel B1\n");
    ASSERT_NE(std::string::npos, enter) << l;
    // The position also has to be valid because the search for the second span starts from it.
    ASSERT_NE(std::string::npos, exit) << l;
    EXPECT_LT(enter, exit);
    EXPECT_NE(std::string::npos, l.find("0004:\t\tlocal label _L\n")) << l;
    // The second span opens at its definition and closes at the end of the pass.
    EXPECT_NE(std::string::npos, l.find("Enter autolocal level\n0009:\t\tlocal label _L\n", exit))
        << l;
    // The last occurrence must end exactly where the listing ends, so nothing is listed after the
    // second span closes.
    EXPECT_EQ(l.size() - std::string("Exit autolocal level\n").size(),
              l.rfind("Exit autolocal level\n"))
        << l;
}

TEST(AutoLocal, ScopeDirectivesCloseTheAutomaticLevel) {
    AsmFixture fx;
    // PROC, LOCAL and ENDP each end the span of the '_' names before them.
    AsmRun r = fx.run("_A EQU 1\n"
                      "PROC\n"
                      "_A EQU 2\n"
                      "LOCAL V\n"
                      "_A EQU 3\n"
                      "V EQU _A\n"
                      "DEFB V\n"
                      "_A EQU 5\n"
                      "ENDP\n"
                      "_A EQU 4\n"
                      "DEFB _A\n",
                      autolocal);
    ASSERT_TRUE(r.ok()) << r.message;
    // 03 is V, which took the _A set after LOCAL. That _A must be read before the definition of V
    // ends its span, or V would lose the value. 04 is the _A defined after ENDP.
    EXPECT_EQ("03 04", hexbytes(r.bytes));
}

TEST(AutoLocal, ReferenceAloneDoesNotCloseTheLevel) {
    AsmFixture fx;
    AsmRun r = fx.run("_X EQU 1\n"
                      "DEFB GLOBALV, _X\n"
                      "GLOBALV EQU 2\n" // closes the level
                      "_X EQU 3\n"
                      "DEFB _X\n",
                      autolocal);
    ASSERT_TRUE(r.ok()) << r.message;
    // 02 is the forward reference to GLOBALV. Had that reference closed the level, the _X after it
    // would no longer be the 1 defined above; the definition closes it, so the next _X can be 3.
    EXPECT_EQ("02 01 03", hexbytes(r.bytes));
}

// --- the level stack itself ---

class LocalStackTest : public ::testing::Test {
protected:
    Asm assembler;
    // Refers into the assembler declared above. Members are initialised in declaration order, so
    // the two must keep this order. GoogleTest builds a new fixture object per test, which gives
    // each one its own table and counter.
    Asm::In& in = AsmTestAccess::in(assembler);
};

TEST_F(LocalStackTest, EmptyStackIsAnInternalFault) {
    LocalStack stack;
    // Operation 0 is top, 1 is pop; both must refuse an empty stack.
    for (int op = 0; op < 2; ++op) {
        try {
            if (op == 0)
                stack.top();
            else
                stack.pop();
            ADD_FAILURE() << "no exception from operation " << op;
        } catch (std::logic_error const& e) {
            // The same text as the source error for a stray LOCAL, but thrown as a logic_error; an
            // exception not derived from it would not be caught here and would fail the test.
            EXPECT_STREQ("Trying to use a non existent local level", e.what());
        }
    }
}

TEST_F(LocalStackTest, PopAndDestructionRestoreTheOuterEntries) {
    // No source is assembled here, so the test sets the pass that the levels work in.
    in.pass = 1;
    // The outer X, with value 5, which has to come back once both levels are gone.
    in.symboltable["X"] = VarData(5, lumox_impl::DefInPass1);
    {
        LocalStack stack;
        // The test does not delete the levels it creates: pop and the stack's destructor end them.
        // The 3 is the line that getline returns further down.
        stack.push(new ProcLevel(in, 3));
        stack.top()->add("X");
        // X took 00000000 and Y takes 00000001, which is why the automatic level's X becomes
        // 00000002.
        stack.top()->add("Y");
        EXPECT_TRUE(in.symboltable["X"].islocal());
        // Adding the name hides the outer 5 behind a fresh local entry that has no definition yet.
        EXPECT_EQ(lumox_impl::DefUndefined, in.symboltable["X"].def());
        in.symboltable["X"].set(9, lumox_impl::DefInPass1);

        stack.push(new AutoLevel(in));
        EXPECT_TRUE(stack.top()->is_auto());
        stack.top()->add("X");
        in.symboltable["X"].set(11, lumox_impl::DefInPass1);
        stack.pop();
        // The inner level's X went to 00000002, the PROC's local is back.
        EXPECT_EQ(11, in.symboltable["00000002"].getvalue());
        EXPECT_EQ(9, in.symboltable["X"].getvalue());
        // Checked with an assertion because the next line dereferences the same cast.
        ASSERT_NE(nullptr, dynamic_cast<ProcLevel*>(stack.top()));
        EXPECT_EQ(3u, dynamic_cast<ProcLevel*>(stack.top())->getline());
        // The stack's destructor closes what is still open.
    }
    EXPECT_EQ(5, in.symboltable["X"].getvalue());
    EXPECT_FALSE(in.symboltable["X"].islocal());
    // The PROC's X was stored under its generated name when the destructor closed the level, just
    // as pop did for the inner one.
    EXPECT_EQ(9, in.symboltable["00000000"].getvalue());
    EXPECT_TRUE(in.symboltable["00000000"].islocal());
}

TEST_F(LocalStackTest, PassTwoStartsFromWhatPassOneLearnt) {
    in.pass = 2;
    // Stands for the entry pass 1 leaves behind. The counter is still at zero, so the first name
    // added below is given this number.
    in.symboltable["00000000"] = VarData(0x1234, lumox_impl::DefInPass1);
    LocalStack stack;
    stack.push(new ProcLevel(in, 0));
    stack.top()->add("L");
    // The local starts with the value stored under its generated name, so a forward reference in
    // pass 2 can use it before the defining line is reached. It depends on both passes making
    // names local in the same order.
    EXPECT_EQ(0x1234, in.symboltable["L"].getvalue());
    EXPECT_EQ(lumox_impl::DefInPass1, in.symboltable["L"].def());
}

TEST_F(LocalStackTest, GeneratedNamesCountInHex) {
    // Chosen so that the digits include letters: names have eight upper-case hex digits, and the
    // counter's current value is used before it is advanced.
    in.localcounter = 0xFE;
    EXPECT_EQ("000000FE", in.genlocalname());
    EXPECT_EQ("000000FF", in.genlocalname());
    // Sets the counter back to zero, whatever it had reached.
    in.initlocal();
    EXPECT_EQ("00000000", in.genlocalname());
}

} // namespace
