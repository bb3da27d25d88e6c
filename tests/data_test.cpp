// DEFB, DEFW, DEFS and INCBIN: bytes written, listing texts, the file search and the errors.
#include "asm_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using lumox_test::AsmFixture;
using lumox_test::AsmRun;
using lumox_test::hexbytes;
using lumox_test::listpass2;

namespace {

// Gives raw file content the same spaced hex form that hexbytes gives assembled bytes, so the two
// compare as strings and a mismatch prints readably. Going through unsigned char makes the byte
// \xFF come out as FF whatever the signedness of char.
std::string hexof(std::string const& s) {
    return hexbytes(std::vector<unsigned char>(s.begin(), s.end()));
}

// One directive without its final newline, which the test adds. The bytes are the whole output as
// spaced upper-case hex, so a surplus byte fails the case too.
struct DataCase {
    char const* source;
    char const* bytes;
    // The listing line of the directive, exactly.
    char const* listed;
};

class DataBytes : public ::testing::TestWithParam<DataCase> {};

// The listing is searched for the expected fragment rather than compared whole, so a continuation
// line has to be part of that fragment to be checked.
TEST_P(DataBytes, WritesAndLists) {
    DataCase const& c = GetParam();
    AsmFixture fx;
    AsmRun r = fx.run(std::string(c.source) + "\n", listpass2);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(c.bytes, hexbytes(r.bytes));
    EXPECT_NE(std::string::npos, r.listing.find(c.listed)) << r.listing;
    // Truncating a value to a byte is silent.
    EXPECT_EQ("", r.errtext);
}

// A listing line holds at most four bytes: the six of "ABCDEF" give 0000:41424344 with the text,
// then 0004:4546 alone. A single byte is followed by two tabs, more by one, to keep the text
// aligned. Values keep their low bits: 300 is 12CH and is stored as 2C, and -1 is stored as FF.
// Words go low byte first, so 1234H becomes 34 12, and the DEFW text counts words, not bytes.
INSTANTIATE_TEST_SUITE_P(
    Directives, DataBytes,
    ::testing::Values(DataCase{"DEFB 1, 2, 3", "01 02 03", "0000:010203\tDEFB of 3 bytes\n"},
                      DataCase{"DEFB \"AB\", 0", "41 42 00", "0000:414200\tDEFB of 3 bytes\n"},
                      DataCase{"DB 'AB', 0", "41 42 00", "0000:414200\tDEFB of 3 bytes\n"},
                      DataCase{"DEFM \"AB\", 0", "41 42 00", "0000:414200\tDEFB of 3 bytes\n"},
                      // One character is a value and takes part in arithmetic.
                      DataCase{"DEFB 'A' + 1", "42", "0000:42\t\tDEFB of 1 bytes\n"},
                      DataCase{"DEFB 1, \"\", 2", "01 02", "0000:0102\tDEFB of 2 bytes\n"},
                      DataCase{"DEFB 300, -1", "2C FF", "0000:2CFF\tDEFB of 2 bytes\n"},
                      // Character codes above 127 are bytes, not negative numbers.
                      DataCase{"DEFB \"\xE9\xFF\"", "E9 FF", "0000:E9FF\tDEFB of 2 bytes\n"},
                      DataCase{"DEFB \"ABCDEF\"", "41 42 43 44 45 46",
                               "0000:41424344\tDEFB of 6 bytes\n0004:4546\n"},
                      DataCase{"DEFW 1234H", "34 12", "0000:3412\tDEFW of 1 words\n"},
                      DataCase{"DW 1, 0FFFFH, -2", "01 00 FF FF FE FF",
                               "0000:0100FFFF\tDEFW of 3 words\n0004:FEFF\n"},
                      DataCase{"DEFW 'A'", "41 00", "0000:4100\tDEFW of 1 words\n"},
                      DataCase{"DEFS 3", "00 00 00",
                               "0000:000000\tDEFS of 3 bytes with value 00\n"},
                      DataCase{"DS 2, 0FFH", "FF FF", "0000:FFFF\tDEFS of 2 bytes with value FF\n"},
                      DataCase{"DEFS 1, 1234H", "34", "0000:34\t\tDEFS of 1 bytes with value 34\n"},
                      DataCase{"DEFS 5, 'x'", "78 78 78 78 78",
                               "0000:78787878\tDEFS of 5 bytes with value 78\n0004:78\n"}));

// With nothing written, the line has neither address nor bytes, only the tab and the text. The
// whole listing is compared here, so an extra line would fail. DEFS 0, 7 still shows its value,
// 07, although no byte receives it.
TEST(DataEmpty, ItemsWithoutBytesListTheTextAlone) {
    struct Case {
        char const* source;
        char const* listed;
    } const cases[] = {
        {"DEFS 0\n", "\tDEFS of 0 bytes with value 00\n"},
        {"DEFS 0, 7\n", "\tDEFS of 0 bytes with value 07\n"},
        {"DEFB \"\"\n", "\tDEFB of 0 bytes\n"},
    };
    for (Case const& c : cases) {
        AsmFixture fx;
        AsmRun r = fx.run(c.source, listpass2);
        ASSERT_TRUE(r.ok()) << c.source << r.message;
        EXPECT_TRUE(r.bytes.empty()) << c.source;
        EXPECT_EQ(c.listed, r.listing) << c.source;
    }
}

// The DEFW fills 0 to 3, the DEFB 4 and 5, and the DEFS 6 and 7, so AFTER is 8. The dollar sign
// stands for the address where the statement starts, not that of its own item: it gives 0000 in
// the DEFW although its word lies at 2, and 04 in the DEFB although its byte lies at 5.
TEST(DataValues, ForwardReferencesAndLocationCounter) {
    AsmFixture fx;
    // Data values may use labels defined further down; DEFS moves the location counter.
    AsmRun r = fx.run("DEFW AFTER, $\n"
                      "DEFB AFTER, $\n"
                      "DEFS 2, AFTER\n"
                      "AFTER: DEFB $\n");
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ("08 00 00 00 08 04 08 08 08", hexbytes(r.bytes));
}

// Three bytes from FFFE land at FFFE, FFFF and 0000. Passing the limit is a warning only, so the
// run still has to succeed.
TEST(DataValues, DefsCountWrapsPastTheEndOfMemory) {
    AsmFixture fx;
    AsmRun r = fx.run("ORG 0FFFEH\nDEFS 3, 0AAH\n");
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(0xAA, r.at(0xFFFE));
    EXPECT_EQ(0xAA, r.at(0xFFFF));
    EXPECT_EQ(0xAA, r.at(0x0000));
    EXPECT_NE(std::string::npos, r.errtext.find("WARNING: 64KB limit passed inside instruction"))
        << r.errtext;
}

// The message must match exactly, and the line counts from 1 in the source text.
struct DataError {
    char const* source;
    char const* message;
    int line;
};

class DataErrors : public ::testing::TestWithParam<DataError> {};

// Only the first error record is checked for its line. The list is asserted non-empty before it is
// indexed, because a plain EXPECT would go on to read a missing element.
TEST_P(DataErrors, FailsAtTheStatement) {
    DataError const& c = GetParam();
    AsmFixture fx;
    AsmRun r = fx.run(c.source);
    ASSERT_TRUE(r.failed) << c.source;
    EXPECT_FALSE(r.internal);
    EXPECT_EQ(c.message, r.message);
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(c.line, r.errors[0].line);
}

INSTANTIATE_TEST_SUITE_P(
    Directives, DataErrors,
    ::testing::Values(DataError{"NOP\nDEFB 1 2\n", "Expected ',' but '0002' found", 2},
                      DataError{"NOP\nDEFB 1,\n", "Value expected but '(eol)' found", 2},
                      // Nothing may follow a string inside its item.
                      DataError{"DEFB \"AB\" + 1\n", "Expected ',' but '+' found", 1},
                      DataError{"NOP\nDEFW 1 2\n", "Expected ',' but '0002' found", 2},
                      DataError{"DEFW \"AB\"\n", "Invalid literal, length 1 required", 1},
                      DataError{"DEFS 2 3\n", "Expected ',' but '0003' found", 1},
                      DataError{"DEFS 2, 1, 3\n", "End line expected but ',' found", 1},
                      // The count must be known in pass 1.
                      DataError{"NOP\nDEFS N\nN EQU 2\n", "Symbol 'N' is undefined", 2},
                      // A value need not be known in pass 1, but must be in pass 2.
                      DataError{"DEFS 1, NEVER\n", "Symbol 'NEVER' is undefined", 1},
                      DataError{"DEFB NEVER\n", "Symbol 'NEVER' is undefined", 1},
                      DataError{"NOP\nINCBIN missing.bin\n", "File 'missing.bin' not found", 2},
                      DataError{"INCBIN \"missing.bin\" 1\n", "End line expected but '0001' found",
                                1}));

TEST(DataErrors, BytesBeforeTheFailureStay) {
    AsmFixture fx;
    AsmRun r = fx.run("DEFB 1, 2, NEVER\n");
    ASSERT_TRUE(r.failed);
    // Pass 2 wrote the first two items before the undefined one stopped it.
    EXPECT_EQ(1, r.at(0));
    EXPECT_EQ(2, r.at(1));
}

// --- INCBIN ---

std::string pattern(std::size_t n) {
    std::string s;
    // The i / 256 term shifts the sequence by one every 256 bytes, so successive blocks differ:
    // offset 0 gives 00, offset 256 gives 01 and offset 1024 gives 04. Without it, a 1024-byte
    // block that was repeated, or swapped with another, would go unnoticed.
    for (std::size_t i = 0; i < n; ++i)
        s += static_cast<char>((i * 7 + i / 256) & 0xFF);
    return s;
}

// The content is built with an explicit length of 6 because its first byte is zero and would
// otherwise end the string. Starting at 0100, six bytes put AFTER at 0106, whose low byte is the
// final 06.
TEST(Incbin, WritesTheFileAndListsOnlyItsLine) {
    // Bytes that a text-mode read would alter or stop at.
    std::string const content("\x00\x1A\r\n\xFF\n", 6);
    AsmFixture fx;
    fx.write("data.bin", content);
    AsmRun r = fx.run("ORG 100H\nINCBIN data.bin\nAFTER: DEFB AFTER\n", listpass2);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(0x100u, r.minused);
    EXPECT_EQ(hexof(content) + " 06", hexbytes(r.bytes));
    EXPECT_NE(std::string::npos,
              r.listing.find("\t\tORG 0100\n\t\tINCBIN data.bin\n0106:\t\tlabel AFTER\n"))
        << r.listing;
}

// The EE after the INCBIN shows that the location counter advanced by exactly the file size. For
// size 0 it is the only byte of output.
TEST(Incbin, ReadsFilesOfAnySize) {
    // Sizes around the 1024-byte read block.
    for (std::size_t size : {0u, 1u, 1023u, 1024u, 1025u, 2500u}) {
        std::string const content = pattern(size);
        AsmFixture fx;
        fx.write("data.bin", content);
        AsmRun r = fx.run("ORG 8000H\nINCBIN 'data.bin'\nDEFB 0EEH\n");
        ASSERT_TRUE(r.ok()) << size << ": " << r.message;
        EXPECT_EQ(hexof(content + "\xEE"), hexbytes(r.bytes)) << size;
    }
}

// The same overrun that makes DEFS warn stays silent here. FFFE plus 4 is 10002H, so the location
// counter ends at 2.
TEST(Incbin, WrapsPastTheEndWithoutWarning) {
    AsmFixture fx;
    fx.write("four.bin", "\x01\x02\x03\x04");
    AsmRun r = fx.run("ORG 0FFFEH\nINCBIN four.bin\n");
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(1, r.at(0xFFFE));
    EXPECT_EQ(2, r.at(0xFFFF));
    EXPECT_EQ(3, r.at(0x0000));
    EXPECT_EQ(4, r.at(0x0001));
    EXPECT_EQ(2u, r.in().location);
    EXPECT_EQ("", r.errtext);
}

// Each copy of x.bin holds a different byte, so the single output byte tells which one was chosen:
// 00 beside the source, 01 in one, 02 in two.
TEST(Incbin, SearchesTheIncludeDirectoriesInOrder) {
    struct Case {
        char const* what;
        // A file x.bin beside the source too.
        bool own;
        std::vector<std::string> dirs;
        char const* bytes;
    } const cases[] = {
        {"own name before any directory", true, {"one", "two"}, "00"},
        {"first directory that has it", false, {"empty", "two", "one"}, "02"},
        {"separator already given", false, {"empty/", "one/"}, "01"},
    };
    for (Case const& c : cases) {
        AsmFixture fx;
        fx.write("one/x.bin", "\x01");
        fx.write("two/x.bin", "\x02");
        fx.write("empty/other.bin", "\x09");
        // The length constructor is needed: the literal "\0" would convert to an empty string and
        // write an empty file.
        if (c.own) fx.write("x.bin", std::string(1, '\0'));
        AsmRun r = fx.run("INCBIN x.bin\n", [&](Asm& a) {
            for (std::string const& d : c.dirs)
                a.addincludedir(d);
        });
        ASSERT_TRUE(r.ok()) << c.what << ": " << r.message;
        EXPECT_EQ(c.bytes, hexbytes(r.bytes)) << c.what;
    }
}

// The name is searched with its folder part, so the x.bin in one does not satisfy sub/x.bin.
TEST(Incbin, NotFoundNamesTheFileAsWritten) {
    AsmFixture fx;
    fx.write("one/x.bin", "\x01");
    AsmRun r = fx.run("INCBIN sub/x.bin\n", [](Asm& a) { a.addincludedir("one"); });
    ASSERT_TRUE(r.failed);
    EXPECT_EQ("File 'sub/x.bin' not found", r.message);
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(1, r.errors[0].line);
}

TEST(Incbin, FolderIsNotAFile) {
    AsmFixture fx;
    fx.write("folder/inside.bin", "\x01");
    AsmRun r = fx.run("INCBIN folder\n");
    ASSERT_TRUE(r.failed);
    EXPECT_FALSE(r.internal);
    // Never read as an empty file, on any platform.
    EXPECT_EQ("File 'folder' not found", r.message);
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(1, r.errors[0].line);
}

// A device or a pipe would be read without end (or block); a read that fails is reported.
TEST(Incbin, OnlyRegularFilesAreRead) {
    AsmFixture fx;
    fx.write("real.bin", "\x07");
    // An empty message marks a case that must succeed, and only then are the bytes compared.
    struct Case {
        std::string name;
        std::string message;
        // Empty when the INCBIN fails.
        std::string bytes;
    };
    std::vector<Case> cases;
#ifdef _WIN32
    for (std::string name : {"NUL", "CON", "sub\\NUL"})
        cases.push_back({name, "File '" + name + "' not found", ""});
#else
    std::string const pipe = fx.dir().string() + "/pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string const dir = fx.dir().string() + "/";
    // The link itself has a harmless name, so the file type has to be judged on what the link
    // leads to.
    ASSERT_EQ(::symlink("/dev/zero", (dir + "zero.bin").c_str()), 0);
    ASSERT_EQ(::symlink("real.bin", (dir + "link.bin").c_str()), 0);
    for (std::string name : {"/dev/zero", "/dev/null", "pipe", "zero.bin"})
        cases.push_back({name, "File '" + name + "' not found", ""});
    // A link to a regular file is that file.
    cases.push_back({"link.bin", "", "07"});
#endif
#ifdef __linux__
    // Linux presents this entry as a regular file, so it passes the type test, but reading it at
    // offset 0 fails because no memory is mapped there. That reaches the read error rather than
    // the "not found" one.
    cases.push_back({"/proc/self/mem", "Error reading INCBIN file", ""});
#endif
    // One fixture serves all the cases, since the pipe and the links exist only in its folder.
    for (Case const& c : cases) {
        AsmRun r = fx.run("\tNOP\n\tINCBIN " + c.name + "\n");
        if (c.message.empty()) {
            ASSERT_TRUE(r.ok()) << c.name << ": " << r.message;
            EXPECT_EQ("00 " + c.bytes, hexbytes(r.bytes)) << c.name;
            continue;
        }
        ASSERT_TRUE(r.failed) << c.name;
        EXPECT_FALSE(r.internal) << c.name;
        EXPECT_EQ(c.message, r.message);
        ASSERT_FALSE(r.errors.empty()) << c.name;
        EXPECT_EQ(2, r.errors[0].line) << c.name;
        EXPECT_EQ("INCBIN " + c.name, r.errors[0].desc);
    }
}

} // namespace
