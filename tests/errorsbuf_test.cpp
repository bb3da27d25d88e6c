/*
 * Exercises the static error list of CompilationErrors, first directly and then through compile.
 * Add appends a record, the three readers answer from the first record without removing it, and
 * Clear empties the list. Because the list outlives a single test, the fixture clears it on both
 * sides. The last test plants an old record before each compile call and expects the call to
 * report only its own result and leave the list empty.
 */
#include "errorsbuf.h"

// The entry of the static core, which shares this test's error list (not the shared library's).
#define LUMOX2_BUILD
#include "lumox2.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class ErrorList : public ::testing::Test {
protected:
    void SetUp() override { CompilationErrors::Clear(); }
    void TearDown() override { CompilationErrors::Clear(); }
};

} // namespace

TEST_F(ErrorList, EmptyListAnswers) {
    EXPECT_EQ(CompilationErrors::GetErrorFullDesc(), "");
    EXPECT_EQ(CompilationErrors::GetErrorFileLine(), -1);
    EXPECT_EQ(CompilationErrors::GetErrorFileName(), "<without information>");
    CompilationErrors::Clear();
    EXPECT_TRUE(CompilationErrors::errorsList.empty());
}

TEST_F(ErrorList, ReadersReportTheFirstRecordUntilCleared) {
    CompilationErrors::Add(3, "inc.asm", "NOP\n");
    CompilationErrors::Add(7, "main.asm", "INCLUDE inc.asm\n");
    for (int i = 0; i < 2; ++i) { // reading removes nothing
        // The line end passed to Add is gone from the stored text.
        EXPECT_EQ(CompilationErrors::GetErrorFullDesc(), "NOP");
        EXPECT_EQ(CompilationErrors::GetErrorFileLine(), 3);
        EXPECT_EQ(CompilationErrors::GetErrorFileName(), "inc.asm");
    }
    ASSERT_EQ(CompilationErrors::errorsList.size(), 2u);
    EXPECT_EQ(CompilationErrors::errorsList.back().line, 7);
    EXPECT_STREQ(CompilationErrors::errorsList.back().desc, "INCLUDE inc.asm");

    CompilationErrors::Clear();
    EXPECT_EQ(CompilationErrors::GetErrorFullDesc(), "");
    EXPECT_EQ(CompilationErrors::GetErrorFileLine(), -1);
    EXPECT_EQ(CompilationErrors::GetErrorFileName(), "<without information>");
}

TEST_F(ErrorList, DescriptionCleaning) {
    // Cleaning drops leading spaces, then the tabs right after them, then one final newline. So "
    // \t \tX" loses two spaces and a tab and keeps " \tX". The cut to 1023 comes after this: two
    // spaces and 1100 letters still give 1023 letters.
    struct Case {
        std::string desc;
        std::string stored;
    } const cases[] = {
        {"  \t\tLD A,B\n", "LD A,B"},
        {"\t  X", "  X"},
        {"  \t \tX", " \tX"},
        {"X\r\n", "X\r"},
        {"A\nB\n", "A\nB"},
        {"X\n\n", "X\n"},
        {"  \t\t ", " "},
        {" \t\t", ""},
        {"\n", ""},
        {"  \n", ""},
        {"X  \n", "X  "},
        {std::string(2000, 'x'), std::string(1023, 'x')},
        {"  " + std::string(1100, 'y') + "\n", std::string(1023, 'y')},
    };
    for (Case const& c : cases) {
        CompilationErrors::Clear();
        CompilationErrors::Add(1, "f", c.desc.c_str());
        EXPECT_EQ(CompilationErrors::GetErrorFullDesc(), c.stored) << "desc: [" << c.desc << "]";
    }
    CompilationErrors::Clear();
    CompilationErrors::Add(0, "", "");
    EXPECT_EQ(CompilationErrors::GetErrorFullDesc(), "");
    EXPECT_EQ(CompilationErrors::GetErrorFileLine(), 0);
    EXPECT_EQ(CompilationErrors::GetErrorFileName(), "");
}

TEST_F(ErrorList, SecondOverloadStoresUncleaned) {
    // This overload keeps blanks and the newline as given, and the readers do not return its first
    // argument. The limit of 1023 characters still applies.
    CompilationErrors::Add("File already open", 42, "asmfile.cpp", "  X\n");
    EXPECT_EQ(CompilationErrors::GetErrorFullDesc(), "  X\n");
    EXPECT_EQ(CompilationErrors::GetErrorFileLine(), 42);
    EXPECT_EQ(CompilationErrors::GetErrorFileName(), "asmfile.cpp");
    CompilationErrors::Clear();
    std::string const longdesc(1500, 'z');
    CompilationErrors::Add("m", 1, "f", longdesc.c_str());
    EXPECT_EQ(CompilationErrors::GetErrorFullDesc(), std::string(1023, 'z'));
}

TEST(ErrorInfoValue, DefaultAndCopy) {
    ErrorInfo const empty;
    EXPECT_EQ(empty.line, 0);
    EXPECT_EQ(empty.file, "");
    EXPECT_STREQ(empty.desc, "");

    ErrorInfo one;
    one.line = 5;
    one.file = "a.asm";
    std::string const text(1023, 'q');
    text.copy(one.desc, text.size());
    // std::string::copy writes no terminator, so it is set by hand behind the 1023 characters.
    one.desc[1023] = '\0';
    ErrorInfo copy(one);
    // Changing the original after the copy shows that the copy holds its own characters.
    one.desc[0] = 'r';
    EXPECT_EQ(copy.line, 5);
    EXPECT_EQ(copy.file, "a.asm");
    EXPECT_EQ(std::string(copy.desc), text);
}

// Whatever a call recorded was read into its result: the host keeps none of it afterwards.
TEST_F(ErrorList, CompileLeavesTheListEmpty) {
    struct Case {
        const char* source;
        int ret;
        int line;
    } const cases[] = {
        {"\tNOP\n\tENDIF\n", 1, 2},
        {"MM\tMACRO\n\tENDIF\n\tENDM\n\tNOP\n\tMM\n", 1, 5},
        {"\tINCLUDE nowhere.asm\n", 1, 1},
        {"\tREPT 100\n\tLD A,(5)\n\tENDM\n", 0, -1},
    };
    for (Case const& c : cases) {
        CompilationErrors::Add(9, "stale.asm", "stale");
        COMPILED_INFO r;
        EXPECT_EQ(c.ret, compile("--bin", c.source, &r)) << c.source;
        EXPECT_EQ(c.line, r.iErrFileLine) << c.source;
        EXPECT_TRUE(CompilationErrors::errorsList.empty()) << c.source;
        // The caller owns the buffers of the result and releases them with free, which ignores
        // null pointers.
        std::free(r.czCompiled);
        std::free(r.czErrFileName);
        std::free(r.czErrMessage);
        std::free(r.arrSourceSymbols);
    }
}
