// Expression evaluator: operators, precedence, value forms, required and ignored operands,
// and the nesting bound.
#include "asm_fixture.h"

#include <gtest/gtest.h>

#include <string>

using lumox_test::AsmFixture;
using lumox_test::AsmRun;
using lumox_test::expectfailures;
using lumox_test::FailingSource;

namespace {

// Assembles "RESULT EQU <expr>" after the given prologue; the value is RESULT after pass 2.
AsmRun evalsource(AsmFixture& fx, std::string const& expr, std::string const& prologue = "") {
    return fx.run(prologue + "RESULT EQU " + expr + "\n");
}

unsigned resultvalue(AsmRun const& r) {
    return r.in().symboltable["RESULT"].getvalue();
}

struct ValueCase {
    char const* expr;
    unsigned value;
};

TEST(ExprValues, OperatorsAndPrecedence) {
    static ValueCase const cases[] = {
        // arithmetic wraps modulo 65536
        {"1+2*3", 7},
        {"10 - 2 - 3", 5},
        {"100 / 10 / 5", 2},
        {"0FFFFh + 2", 1},
        {"0 - 1", 0xFFFF},
        {"300h * 100h", 0},
        {"7 / 2", 3},
        {"7 MOD 3", 1},
        {"7 % 4", 3},
        {"(-1) / 2", 0x7FFF}, // unsigned quotient
        {"(-1) MOD 10", 5},   // 65535 mod 10
        // shifts: the count is taken modulo 32 on a 32-bit value, then cut to 16 bits
        {"1 SHL 15", 0x8000},
        {"1 SHL 16", 0},
        {"1 SHL 32", 1},
        {"1 << 4", 16},
        {"8000h SHR 15", 1},
        {"0FFFFh SHR 1", 0x7FFF},
        {"0FFFFh >> 33", 0x7FFF},
        {"1 SHL 2 * 3", 12}, // same level, left to right
        {"1 + 2 SHL 2", 9},  // shifts bind like '*'
        // prefix operators take a whole relational expression
        {"-1+2", 0xFFFD},
        {"(-1)+2", 1},
        {"2*(-3)", 0xFFFA},
        {"- -1", 1},
        {"+5", 5},
        {"-1/2", 0},
        {"-1 < 0", 0},
        {"NOT 0 AND 5", 5},
        {"NOT 1", 0xFFFE},
        {"~0", 0xFFFF},
        {"!5", 0},
        {"!0", 0xFFFF},
        {"! 1 = 2", 0xFFFF}, // !(1 = 2)
        // relational operators compare unsigned and chain left to right
        {"0FFFFh > 1", 0xFFFF},
        {"1 < 2 < 3", 0},
        {"3 = 3", 0xFFFF},
        {"3 EQ 4", 0},
        {"2 LT 3", 0xFFFF},
        {"3 <= 3", 0xFFFF},
        {"4 LE 3", 0},
        {"4 GT 3", 0xFFFF},
        {"3 >= 4", 0},
        {"3 GE 3", 0xFFFF},
        {"3 != 3", 0},
        {"3 NE 4", 0xFFFF},
        {"2 + 3 = 5", 0xFFFF},
        // bitwise levels: AND binds tighter than OR and XOR, looser than the comparisons
        {"1 OR 2", 3},
        {"3 | 4", 7},
        {"6 XOR 3", 5},
        {"6 AND 3", 2},
        {"6 & 3", 2},
        {"1 OR 2 AND 0", 1},
        {"1 XOR 3 AND 1", 0},
        {"2 AND 3 = 3", 2},
        {"5 OR -1", 0xFFFF}, // a prefix operator may follow OR
        // logical operators reduce to truth values only when present
        {"5", 5},
        {"5 && 3", 0xFFFF},
        {"5 && 0", 0},
        {"0 || 0", 0},
        {"0 || 7", 0xFFFF},
        {"1 || 0 && 0", 0xFFFF}, // && binds tighter
        {"0 && 1 || 1", 0xFFFF},
        {"6 && 3 AND 4", 0}, // 3 AND 4 is 0
        // HIGH and LOW apply to the whole rest of the expression
        {"HIGH 1234h", 0x12},
        {"LOW 1234h", 0x34},
        {"HIGH 1234h + 1", 0x12},
        {"HIGH 12FFh + 1", 0x13},
        {"(HIGH 1234h) + 1", 0x13},
        {"HIGH LOW 1234h", 0},
        {"LOW -1", 0xFF},
        {"HIGH 1 || 0", 0xFF}, // HIGH (1 || 0)
        // value forms
        {"'A'", 0x41},
        {"'A' + 1", 0x42},
        {"\"\\xE9\"", 0xFFE9}, // bytes of 80h and above are sign-extended
        {"'\\'", 0x5C},
        {"NUL", 0xFFFF},
        {"NUL X, 5", 0}, // NUL swallows the rest of the statement
        {"1 + NUL", 0x0000},
        {"((((7))))", 7},
    };
    for (ValueCase const& c : cases) {
        AsmFixture fx;
        AsmRun r = evalsource(fx, c.expr);
        ASSERT_TRUE(r.ok()) << c.expr << ": " << r.message;
        EXPECT_EQ(resultvalue(r), c.value) << c.expr;
    }
}

TEST(ExprValues, DollarIsTheStartOfTheStatement) {
    AsmFixture fx;
    AsmRun r = fx.run(" ORG 105h\n DEFB LOW $, LOW $, LOW ($+1)\nRESULT EQU $ + 2\n");
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(lumox_test::hexbytes(r.bytes), "05 05 06");
    EXPECT_EQ(resultvalue(r), 0x10Au);
}

struct ErrorCase {
    char const* expr;
    char const* message;
    int pass; // the pass that fails
};

TEST(ExprErrors, MessagesAndPass) {
    static ErrorCase const cases[] = {
        {"2*-3", "Value expected but '-' found", 1},
        {"5+-1", "Value expected but '-' found", 1},
        {"1 < NOT 0", "Value expected but 'NOT' found", 1},
        {"1 + HIGH 2", "Value expected but 'HIGH' found", 1},
        {"1 AND HIGH 2", "Value expected but 'HIGH' found", 1},
        {"", "Value expected but '(eol)' found", 1},
        {"1 +", "Value expected but '(eol)' found", 1},
        {"[1]", "Value expected but '[' found", 1},
        {"LD", "Value expected but 'LD' found", 1},
        {"(1+2", "Expected ')' but '(eol)' found", 1},
        {"(1 2)", "Expected ')' but '0002' found", 1},
        {"DEFINED(X)", "Identifier expected but '(' found", 1},
        {"DEFINED 5", "Identifier expected but '0005' found", 1},
        {"'AB'", "Invalid literal, length 1 required", 1},
        {"''", "Invalid literal, length 1 required", 1},
        {"0 && 'AB'", "Invalid literal, length 1 required", 1}, // even when ignored
        // the line store ends the statement at ':', so a conditional in source meets the end
        {"1 ? 2 : 3", "Expected ':' but '(eol)' found", 1},
        // not required: tolerated in pass 1, refused in pass 2
        {"UNDEF", "Symbol 'UNDEF' is undefined", 2},
        {"UNDEF + 1", "Symbol 'UNDEF' is undefined", 2},
        {"7 / 0", "Division by zero", 2},
        {"7 MOD 0", "Division by zero", 2},
        {"7 % 0", "Division by zero", 2},
        {"1 && 7/0", "Division by zero", 2},
    };
    std::vector<FailingSource> sources;
    for (ErrorCase const& c : cases)
        sources.push_back({" NOP\nRESULT EQU " + std::string(c.expr) + "\n", c.message, c.pass, 2});
    expectfailures(sources);
}

TEST(ExprRequired, RequiredExpressionsFailInPass1) {
    // (source, message, pass, line)
    expectfailures({
        {" ORG UNDEF\n", "Symbol 'UNDEF' is undefined", 1, 1},
        {" IF UNDEF\n ENDIF\n", "Symbol 'UNDEF' is undefined", 1, 1},
        {" ORG 7/0\n", "Division by zero", 1, 1},
        {" ORG FWD\nFWD EQU 10h\n", "Symbol 'FWD' is undefined", 1, 1},
        // the same operands in an ordinary expression wait for pass 2
        {" DEFW UNDEF\n", "Symbol 'UNDEF' is undefined", 2, 1},
        {" DEFW 7/0\n", "Division by zero", 2, 1},
        // a forward divisor is 0 in pass 1 and still 0 in pass 2
        {" DEFW 7/FWD\nFWD EQU 0\n", "Division by zero", 2, 1},
    });
}

TEST(ExprIgnored, DecidedOperandsNeverFail) {
    static ValueCase const cases[] = {
        {"0 && UNDEF", 0},          {"1 || UNDEF", 0xFFFF}, {"0 && 7/0", 0},
        {"1 || 7 MOD 0", 0xFFFF},   {"0 && 1 && UNDEF", 0}, {"1 || 0 || UNDEF", 0xFFFF},
        {"0 && (UNDEF || 1/0)", 0}, {"DEFINED UNDEF", 0},
    };
    for (ValueCase const& c : cases) {
        AsmFixture fx;
        AsmRun r = evalsource(fx, c.expr);
        ASSERT_TRUE(r.ok()) << c.expr << ": " << r.message;
        EXPECT_EQ(resultvalue(r), c.value) << c.expr;
        // mentioning a name creates its entry, undefined
        if (lumox_impl::VarData const* const undef = r.in().symboltable.find("UNDEF")) {
            EXPECT_EQ(undef->def(), lumox_impl::DefUndefined) << c.expr;
        }
    }
}

TEST(ExprForward, ForwardDivisorKnownInPass2) {
    AsmFixture fx;
    AsmRun r = fx.run("RESULT EQU 70 / FWD\nFWD EQU 7\n");
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(resultvalue(r), 10u);
}

// The conditional cannot be written in source (':' ends a statement), so these cases go straight
// to the evaluator on a statement text.
class DirectEval : public ::testing::Test {
protected:
    Asm assembler;
    Asm::In& in = AsmTestAccess::in(assembler);

    // A blank first: the scanner drops leading digits as a line number.
    address eval(std::string const& text, bool required, TypeToken* next = nullptr) {
        Tokenizer tz(" " + text + "\n", false);
        address const value = in.parseexpr(required, tz);
        if (next) *next = tz.gettoken().type();
        return value;
    }
    std::string failure(std::string const& text, bool required = false) {
        try {
            eval(text, required);
        } catch (std::exception const& e) {
            return e.what();
        }
        return "(no error)";
    }
};

TEST_F(DirectEval, Conditional) {
    in.pass = 2;
    static ValueCase const cases[] = {
        {"1 ? 2 : 3", 2},
        {"0 ? 2 : 3", 3},
        {"0 ? 1 : 0 ? 5 : 6", 6}, // right associative
        {"1 ? 0 ? 7 : 8 : 9", 8},
        {"1 + 1 ? 5 : 6", 5},
        {"2 - 2 ? 5 : 6", 6},
        {"(0 ? 1 : 2) + 1", 3},
        {"1 ? HIGH 1234h : 0", 0x12},
        {"0 ? 0 : LOW 1234h", 0x34},
        {"1 ? -1 : 0", 0xFFFF},
        // the branch not taken is ignored
        {"0 ? UNDEF : 3", 3},
        {"1 ? 2 : UNDEF", 2},
        {"1 ? 2 : 1/0", 2},
        {"0 ? 1/0 : 4", 4},
        {"0 && (1 ? UNDEF : 0)", 0},
    };
    for (ValueCase const& c : cases)
        EXPECT_EQ(eval(c.expr, false), c.value) << c.expr;

    EXPECT_EQ(failure("1 ? UNDEF : 3"), "Symbol 'UNDEF' is undefined");
    EXPECT_EQ(failure("0 ? 3 : 1/0"), "Division by zero");
    EXPECT_EQ(failure("1 ? 2 3"), "Expected ':' but '0003' found");
    EXPECT_EQ(failure("1 ? 2"), "Expected ':' but '(eol)' found");
    EXPECT_EQ(failure("1 ? : 2"), "Value expected but ':' found");
}

TEST_F(DirectEval, StopsOnTheFirstForeignToken) {
    in.pass = 2;
    TypeToken next = TypeUndef;
    EXPECT_EQ(eval("1+2, 3", false, &next), 3u);
    EXPECT_EQ(next, static_cast<TypeToken>(','));
    EXPECT_EQ(eval("(4)) + 1", false, &next), 4u);
    EXPECT_EQ(next, static_cast<TypeToken>(')'));
    EXPECT_EQ(eval("5 A", false, &next), 5u);
    EXPECT_EQ(next, TypeA);
    EXPECT_EQ(eval("NUL X, 5", false, &next), 0u);
    EXPECT_EQ(next, TypeEndLine);
    EXPECT_EQ(eval("NUL", false, &next), 0xFFFFu);
    EXPECT_EQ(next, TypeEndLine);
}

TEST_F(DirectEval, PassAndRequiredDecideUndefinedAndDivision) {
    struct Case {
        int pass;
        bool required;
        bool fails;
    };
    static Case const cases[] = {
        {0, false, false}, {1, false, false}, {2, false, true},
        {0, true, true},   {1, true, true},   {2, true, true},
    };
    for (Case const& c : cases) {
        in.pass = c.pass;
        for (char const* expr : {"UNDEF", "7 / 0", "7 MOD 0"}) {
            std::string const what = failure(expr, c.required);
            EXPECT_EQ(what != "(no error)", c.fails)
                << expr << " pass " << c.pass << " required " << c.required << ": " << what;
        }
        // an ignored operand never fails
        EXPECT_EQ(failure("0 && UNDEF / 0", c.required), "(no error)");
    }
}

// Deep nesting must end in a clear error instead of exhausting the host's stack.
TEST(ExprNesting, BoundedAt256Levels) {
    auto parens = [](int n) { return std::string(n, '(') + "1" + std::string(n, ')'); };
    auto minuses = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += "- ";
        return s + "1";
    };
    struct Case {
        std::string expr;
        bool ok;
        unsigned value;
    };
    Case const cases[] = {
        {parens(256), true, 1},           {parens(257), false, 0},
        {minuses(256), true, 1},          {minuses(257), false, 0},
        {"HIGH " + parens(255), true, 0}, {"HIGH " + parens(256), false, 0},
        {parens(10000), false, 0},
    };
    for (Case const& c : cases) {
        AsmFixture fx;
        AsmRun r = evalsource(fx, c.expr);
        if (c.ok) {
            ASSERT_TRUE(r.ok()) << c.expr.size() << ": " << r.message;
            EXPECT_EQ(resultvalue(r), c.value);
        } else {
            ASSERT_TRUE(r.failed) << c.expr.size();
            EXPECT_FALSE(r.internal);
            EXPECT_EQ(r.message, "Expression nested too deeply");
            EXPECT_EQ(r.in().exprdepth, 0);
        }
    }
}

TEST_F(DirectEval, NestingCountRecoversAfterAnError) {
    in.pass = 2;
    std::string deep;
    for (int i = 0; i < 300; ++i)
        deep += "0 ? 1 : ";
    deep += "2";
    EXPECT_EQ(failure(deep), "Expression nested too deeply");
    EXPECT_EQ(in.exprdepth, 0);
    std::string ok;
    for (int i = 0; i < 200; ++i)
        ok += "0 ? 1 : ";
    EXPECT_EQ(eval(ok + "2", false), 2u);
    EXPECT_EQ(failure("((1 +"), "Value expected but '(eol)' found");
    EXPECT_EQ(in.exprdepth, 0);
}

} // namespace
