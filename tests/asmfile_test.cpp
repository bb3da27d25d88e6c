#include "asm_fixture.h"
#include "asmfile.h"
#include "asmfile_scan.h"
#include "errorsbuf.h"
#include "lumoxtypes.h"
#include "small_stack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sched.h>
#endif

namespace fs = std::filesystem;

namespace {

// A plain copy of one recorded error. It has equality, so a whole list can be compared with the
// expected one in a single EXPECT_EQ, order included.
struct Entry {
    int line;
    std::string file;
    std::string desc;
    bool operator==(Entry const& o) const {
        return line == o.line && file == o.file && desc == o.desc;
    }
};

// GoogleTest finds this operator by argument lookup and uses it to print entries in failure
// messages; without it they would show as raw bytes.
std::ostream& operator<<(std::ostream& os, Entry const& e) {
    return os << "(" << e.line << ", " << e.file << ", [" << e.desc << "])";
}

// Copies the global list in recording order, so the result stays valid after a later Clear.
std::vector<Entry> entries() {
    std::vector<Entry> r;
    for (ErrorInfo const& e : CompilationErrors::errorsList)
        r.push_back({e.line, e.file, e.desc});
    return r;
}

// One walked statement: its recorded location, its text and its printed tokens.
struct Walked {
    Entry where;
    std::string text;
    std::string tokens;
};

// Collects every statement that nextline stops at, which leaves out blank ones. It moves the
// cursor of af to the end and empties the global error list, so entries() must be read before
// calling it.
std::vector<Walked> walk(AsmFile& af) {
    std::vector<Walked> r;
    std::ostringstream out;
    af.beginline();
    while (af.nextline()) {
        // Without this, e.front() below would be the location of the first statement on every
        // round.
        CompilationErrors::Clear();
        af.showcurrentlineinfo(out);
        std::ostringstream tokens;
        tokens << af.getcurrentline();
        std::vector<Entry> const e = entries();
        r.push_back({e.empty() ? Entry{} : e.front(), af.getcurrenttext(), tokens.str()});
    }
    CompilationErrors::Clear();
    // For a statement that exists, the location goes to the error list and nothing to the stream;
    // the stream is used only when the cursor is past the end.
    EXPECT_EQ(out.str(), "");
    return r;
}

// A fresh folder that is the current directory during the test, so that relative names resolve
// in it as they do for the assembler.
class LineStore : public ::testing::Test {
protected:
    // The random number keeps test processes running at the same time out of each other's folder.
    // The old current directory is saved before the change, because TearDown has to go back to it.
    void SetUp() override {
        std::random_device rd;
        folder = fs::temp_directory_path() / ("lumox_asmfile_" + std::to_string(rd()));
        fs::create_directories(folder);
        previous = fs::current_path();
        fs::current_path(folder);
        CompilationErrors::Clear();
    }
    void TearDown() override {
        CompilationErrors::Clear();
        // Leaves the folder before deleting it, since Windows does not remove a directory that is
        // some process's current one.
        fs::current_path(previous);
        std::error_code ec;
        // The error_code overload does not throw, so a file that cannot be deleted leaves litter
        // behind but does not fail the test.
        fs::remove_all(folder, ec);
    }

    // Creates missing parent folders, so a name such as "sub/inc.asm" needs no preparation. Binary
    // mode keeps "\r\n", lone '\r' and NUL bytes exactly as the test spells them on every
    // platform.
    void write(std::string const& name, std::string const& text) {
        fs::path const p = folder / name;
        fs::create_directories(p.parent_path());
        std::ofstream os(p, std::ios::binary);
        os << text;
    }

    void load(AsmFile& af, std::string const& text, bool nocase = false) {
        write("main.asm", text);
        af.loadfile("main.asm", nocase, verbose);
    }

    // The message of what loading main.asm with this text throws, or "(loaded)".
    std::string loaderror(std::string const& text) {
        // Each call uses a fresh AsmFile, but the entries recorded by the failed load stay in the
        // global list for the caller to check. The caller clears that list beforehand.
        AsmFile af;
        try {
            load(af, text);
        } catch (std::exception const& e) {
            return e.what();
        }
        return "(loaded)";
    }

    fs::path folder;
    fs::path previous;
    std::ostringstream verbose;
    std::ostringstream errors;
};

void expectwalk(std::vector<Walked> const& w, std::vector<Walked> const& expected) {
    // A fatal assertion returns from this helper only, not from the calling test; it is fatal here
    // because the loop indexes both vectors by the same i.
    ASSERT_EQ(w.size(), expected.size());
    for (std::size_t i = 0; i < w.size(); ++i) {
        EXPECT_EQ(w[i].where, expected[i].where) << "statement " << i;
        EXPECT_EQ(w[i].text, expected[i].text) << "statement " << i;
        EXPECT_EQ(w[i].tokens, expected[i].tokens) << "statement " << i;
    }
}

} // namespace

TEST_F(LineStore, StatementsCommentsAndLineNumbers) {
    AsmFile af;
    // The explicit length 10 keeps the NUL inside the string, which would otherwise end after
    // "DI". The rest of that line is dropped from the NUL on: neither ":junk" nor the '^', which
    // the lexer would reject, shows up in the walk.
    load(af, "  LD A,B : INC A ; two statements\n"
             "\n"
             ":::\n"
             "; comment only\n"
             "lbl: NOP\r\n" +
                 std::string("DI\0:junk^\n", 10) + "last: :RET");
    expectwalk(walk(af), {
                             {{1, "main.asm", "LD A,B "}, "  LD A,B \n", "LD A , B "},
                             {{1, "main.asm", "INC A "}, " INC A \n", "INC A "},
                             {{5, "main.asm", "lbl"}, "lbl\n", "lbl "},
                             {{5, "main.asm", "NOP"}, " NOP\n", "NOP "},
                             {{6, "main.asm", "DI"}, "DI\n", "DI "},
                             {{7, "main.asm", "last"}, "last\n", "last "},
                             {{7, "main.asm", "RET"}, "RET\n", "RET "},
                         });
    // The comment-only line is a blank statement that the walk skips.
    af.setline(2);
    EXPECT_EQ(af.getcurrenttext(), " \n");
    EXPECT_TRUE(af.getcurrentline().empty());
    std::ostringstream out;
    af.showcurrentlineinfo(out);
    EXPECT_EQ(entries(), (std::vector<Entry>{{4, "main.asm", ""}}));
    EXPECT_EQ(errors.str(), "");
}

// A statement's text runs to the character that ends its piece; only a '\r' before the line end
// (or the end of the file) is dropped.
TEST_F(LineStore, StatementTextsEndWhereTheirPieceEnds) {
    AsmFile af;
    load(af, "LD A,B\r:INC A\r\nDI\r;c\n\n\n  ; note\nNOP\r");
    expectwalk(walk(af), {
                             {{1, "main.asm", "LD A,B\r"}, "LD A,B\r\n", "LD A , B "},
                             {{1, "main.asm", "INC A"}, "INC A\n", "INC A "},
                             {{2, "main.asm", "DI\r"}, "DI\r\n", "DI "},
                             {{6, "main.asm", "NOP"}, "NOP\n", "NOP "},
                         });
}

TEST_F(LineStore, NocaseReachesEveryStatementAndIncludedFiles) {
    write("inc.asm", "Lower: xor a\n");
    AsmFile af;
    load(af, "Label: ld a,b\nINCLUDE inc.asm\n", true);
    std::vector<Walked> const w = walk(af);
    // Label, LD, INCLUDE, the two statements of inc.asm, and the marker that ends the included
    // file.
    ASSERT_EQ(w.size(), 6u);
    EXPECT_EQ(w[0].tokens, "LABEL ");
    EXPECT_EQ(w[1].tokens, "LD A , B ");
    EXPECT_EQ(w[3].tokens, "LOWER ");
    EXPECT_EQ(w[4].tokens, "XOR A ");
    // nocase changes the tokens only; the stored text keeps the case of the source.
    EXPECT_EQ(w[3].text, "Lower\n");
}

TEST_F(LineStore, LoadErrorsRecordOneEntryPerIncludeLevel) {
    write("inc.asm", "NOP\n");
    write("bad.asm", "NOP\n\n  LD A,#10000 ; too big\n");
    write("self.asm", "NOP\nINCLUDE self.asm\n");
    write("a.asm", "INCLUDE b.asm\n");
    write("sub/inside.asm", "NOP\n");
    write("b.asm", "NOP\nINCLUDE a.asm\n");
    // No closing quote, and far longer than an ordinary line: the recorded description must hold
    // all of it, without the two leading blanks that substr(2) removes below.
    std::string const longline = "  DEFM '" + std::string(600, 'x');
    struct Case {
        // Lines are cut at ';' and ':' before the lexer runs, even inside quotes, so 'a;b' reaches
        // it as an unclosed literal.
        std::string source;
        std::string message;
        // Innermost file first, then one INCLUDE line for each level out to main.asm. The
        // description is the whole source line without leading blanks, comment included, unlike a
        // walk, which gives the single statement.
        std::vector<Entry> recorded;
    } const cases[] = {
        {"NOP\n  DEFM 'a;b' ; c\n", "Unclosed literal", {{2, "main.asm", "DEFM 'a;b' ; c"}}},
        {"  DEFM \"x:y\"\n", "Unclosed literal", {{1, "main.asm", "DEFM \"x:y\""}}},
        {"LD A,^\r\n", "Unexpected character: '^'", {{1, "main.asm", "LD A,^"}}},
        {"NOP\n" + longline + "\n", "Unclosed literal", {{2, "main.asm", longline.substr(2)}}},
        {"NOP\nINCLUDE nothere.asm\n",
         "File 'nothere.asm' not found",
         {{2, "main.asm", "INCLUDE nothere.asm"}}},
        // A drive letter is split off at its ':' before the lexer sees the name.
        {"INCLUDE c:\\dir\\x.asm\n",
         "File 'c' not found",
         {{1, "main.asm", "INCLUDE c:\\dir\\x.asm"}}},
        // A folder is never loaded as an empty source.
        {"NOP\nINCLUDE sub\n", "File 'sub' not found", {{2, "main.asm", "INCLUDE sub"}}},
        {"INCLUDE inc.asm extra\n",
         "Unexpected extra after INCLUDE file name",
         {{1, "main.asm", "INCLUDE inc.asm extra"}}},
        {"INCLUDE 'inc.asm',5\n",
         "Unexpected , after INCLUDE file name",
         {{1, "main.asm", "INCLUDE 'inc.asm',5"}}},
        {"\tINCLUDE\n", "Filename required", {{1, "main.asm", "INCLUDE"}}},
        {"NOP\nNOP\n INCLUDE bad.asm ; here\n",
         "Number out of range",
         {{3, "bad.asm", "LD A,#10000 ; too big"}, {3, "main.asm", "INCLUDE bad.asm ; here"}}},
        {"INCLUDE main.asm\n",
         "File 'main.asm' includes itself",
         {{1, "main.asm", "INCLUDE main.asm"}}},
        {"INCLUDE self.asm\n",
         "File 'self.asm' includes itself",
         {{2, "self.asm", "INCLUDE self.asm"}, {1, "main.asm", "INCLUDE self.asm"}}},
        {"INCLUDE a.asm\n",
         "File 'a.asm' includes itself",
         {{2, "b.asm", "INCLUDE a.asm"},
          {1, "a.asm", "INCLUDE b.asm"},
          {1, "main.asm", "INCLUDE a.asm"}}},
    };
    for (Case const& c : cases) {
        // Entries of the previous case would otherwise still be in the list, as loaderror does not
        // clear it.
        CompilationErrors::Clear();
        EXPECT_EQ(loaderror(c.source), c.message) << c.source;
        EXPECT_EQ(entries(), c.recorded) << c.source;
    }
}

// A large source is scanned in ranges at once; what loading gives must not show it: statements,
// their lines and texts in source order, INCLUDE files where they stand, and of several faults the
// first in source order.
class LargeSource : public LineStore {
protected:
    // Above 1 MiB, so that the scan may take eight threads.
    static constexpr int lines = 64000;
    // Line i (from 1): a label and an instruction, so that ranges split between statements too.
    static std::string line(int i) {
        return "l" + std::to_string(i) + ": ld a," + std::to_string(i % 256);
    }
    // Builds the whole text, with the lines named by their number from 1 in replaced swapped for
    // others. A replacement must be a single line, or the numbers of the lines after it would
    // shift.
    static std::string source(std::map<int, std::string> const& replaced = {}) {
        std::string text;
        for (int i = 1; i <= lines; ++i) {
            auto const it = replaced.find(i);
            text += (it != replaced.end() ? it->second : line(i)) + "\r\n";
        }
        return text;
    }
};

TEST_F(LargeSource, StatementsStayInSourceOrder) {
    write("inc.asm", "inner: nop\n");
    AsmFile af;
    load(af, source({{25000, "\tINCLUDE inc.asm ; in the middle"}}));
    std::vector<Walked> const w = walk(af);
    ASSERT_EQ(w.size(), 2u * lines - 2 + 4);
    std::size_t k = 0;
    for (int i = 1; i <= lines; ++i) {
        std::string const l = "l" + std::to_string(i);
        if (i == 25000) {
            EXPECT_EQ(w[k].where.line, i);
            EXPECT_EQ(w[k].tokens, "INCLUDE inc.asm ");
            EXPECT_EQ(w[k + 1].where, (Entry{1, "inc.asm", "inner"}));
            EXPECT_EQ(w[k + 2].tokens, "NOP ");
            EXPECT_EQ(w[k + 3].text, "");
            // Steps over those four statements, so that k again points at the label of the next
            // line.
            k += 4;
            continue;
        }
        // Fatal on purpose: one statement too many or too few would shift all later ones and
        // report tens of thousands of failures.
        ASSERT_EQ(w[k].where, (Entry{i, "main.asm", l})) << "line " << i;
        ASSERT_EQ(w[k].text, l + "\n") << "line " << i;
        ASSERT_EQ(w[k + 1].tokens, "LD A , " + hex4str(static_cast<unsigned short>(i % 256)) + " ")
            << "line " << i;
        k += 2;
    }
}

// Most cases plant two faults far apart, where the later one may be met first when ranges are
// scanned at once. The earlier must win even when it shows only on opening an INCLUDE file, or
// lies inside that file. The last case puts the fault on the final line.
TEST_F(LargeSource, TheFirstFaultInSourceOrderIsReported) {
    write("bad.asm", "NOP\n  LD A,^\n");
    struct Case {
        std::map<int, std::string> replaced;
        std::string message;
        std::vector<Entry> recorded;
    } const cases[] = {
        {{{39000, "  ld a,^"}}, "Unexpected character: '^'", {{39000, "main.asm", "ld a,^"}}},
        {{{20000, "  DEFM 'x"}, {39000, "  ld a,^"}},
         "Unclosed literal",
         {{20000, "main.asm", "DEFM 'x"}}},
        {{{10, "INCLUDE none.asm"}, {39000, "  ld a,^"}},
         "File 'none.asm' not found",
         {{10, "main.asm", "INCLUDE none.asm"}}},
        {{{30000, "INCLUDE bad.asm"}, {39000, "  DEFM 'x"}},
         "Unexpected character: '^'",
         {{2, "bad.asm", "LD A,^"}, {30000, "main.asm", "INCLUDE bad.asm"}}},
        {{{lines, "  ld a,^"}}, "Unexpected character: '^'", {{lines, "main.asm", "ld a,^"}}},
    };
    for (Case const& c : cases) {
        CompilationErrors::Clear();
        EXPECT_EQ(loaderror(source(c.replaced)), c.message) << c.message;
        EXPECT_EQ(entries(), c.recorded) << c.message;
    }
}

TEST_F(LineStore, MainFileNotFoundRecordsNothing) {
    AsmFile af;
    try {
        af.loadfile("missing.asm", false, verbose);
        ADD_FAILURE() << "loaded";
    } catch (FileNotFound const& e) {
        EXPECT_STREQ(e.what(), "File 'missing.asm' not found");
    }
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(verbose.str(), "Loading file: missing.asm in 0\n");
}

TEST_F(LineStore, IncludeAndReloadWalkOrderAndMessages) {
    write("inc.asm", "DI\nINCLUDE deep.asm\n");
    write("deep.asm", "EI");
    AsmFile af;
    load(af, "NOP\nINCLUDE inc.asm\nHALT\nINCLUDE \"inc.asm\"\n");
    // The numbers count the statements stored so far. NOP and INCLUDE take 0 and 1, so inc.asm
    // starts at 2; a "Finished" line comes before the end marker is stored, so deep.asm finishes
    // at 5 and its marker takes index 5. The second INCLUDE of inc.asm repeats its statements,
    // those of deep.asm among them, without loading deep.asm again.
    EXPECT_EQ(verbose.str(), "Loading file: main.asm in 0\n"
                             "Loading file: inc.asm in 2\n"
                             "Loading file: deep.asm in 4\n"
                             "Finished loading file: deep.asm in 5\n"
                             "Finished loading file: inc.asm in 6\n"
                             "Reloading file: inc.asm in 9\n"
                             "Finished reloading file: inc.asm in 13\n"
                             "Finished loading file: main.asm in 14\n");
    EXPECT_EQ(errors.str(), "");
    std::string const marker = std::string(1, '\3') + " ";
    expectwalk(
        walk(af),
        {
            {{1, "main.asm", "NOP"}, "NOP\n", "NOP "},
            {{2, "main.asm", "INCLUDE inc.asm"}, "INCLUDE inc.asm\n", "INCLUDE inc.asm "},
            {{1, "inc.asm", "DI"}, "DI\n", "DI "},
            {{2, "inc.asm", "INCLUDE deep.asm"}, "INCLUDE deep.asm\n", "INCLUDE deep.asm "},
            {{1, "deep.asm", "EI"}, "EI\n", "EI "},
            {{1, "inc.asm", ""}, "", marker},
            {{1, "main.asm", ""}, "", marker},
            {{3, "main.asm", "HALT"}, "HALT\n", "HALT "},
            {{4, "main.asm", "INCLUDE \"inc.asm\""}, "INCLUDE \"inc.asm\"\n", "INCLUDE inc.asm "},
            {{1, "inc.asm", "DI"}, "DI\n", "DI "},
            {{2, "inc.asm", "INCLUDE deep.asm"}, "INCLUDE deep.asm\n", "INCLUDE deep.asm "},
            {{1, "deep.asm", "EI"}, "EI\n", "EI "},
            {{1, "inc.asm", ""}, "", marker},
            {{1, "main.asm", ""}, "", marker},
        });
    // The stored INCLUDE statement is handed to the engine from its first token.
    af.setline(1);
    EXPECT_EQ(af.getcurrentline().gettoken().type(), TypeINCLUDE);
    // Index 5 is the end marker of deep.asm, after NOP, INCLUDE, DI, INCLUDE and EI.
    af.setline(5);
    EXPECT_EQ(af.getcurrentline().gettoken().type(), TypeEndOfInclude);
}

TEST_F(LineStore, IncludeDirectories) {
    write("sub/inc.asm", "INC A\n");
    write("other/x.asm", "INC B\n");
    write("other/inc.asm", "INC C\n");
    write("cwd.asm", "INC D\n");
    write("other/cwd.asm", "INC E\n");
    AsmFile af;
    af.addincludedir("");
    af.addincludedir("sub"); // stored with '/' appended
    af.addincludedir("other/");
    load(af, "INCLUDE inc.asm\nINCLUDE x.asm\nINCLUDE cwd.asm\n");
    std::vector<Walked> const w = walk(af);
    // Each INCLUDE gives three statements, itself, the INC line and the end marker, so the
    // included lines are at 1, 4 and 7.
    ASSERT_EQ(w.size(), 9u);
    EXPECT_EQ(w[1].tokens, "INC A "); // the first directory added wins
    // The location keeps the name as written in the INCLUDE, without the directory where the file
    // was found.
    EXPECT_EQ(w[1].where, (Entry{1, "inc.asm", "INC A"}));
    EXPECT_EQ(w[4].tokens, "INC B ");
    EXPECT_EQ(w[4].where.file, "x.asm");
    EXPECT_EQ(w[7].tokens, "INC D "); // the name as given comes before any directory

    std::ifstream bin;
    // Binary files go through the same directory search: x.asm exists only in other/.
    af.openis(bin, "x.asm", std::ios::in | std::ios::binary);
    std::string content;
    std::getline(bin, content);
    EXPECT_EQ(content, "INC B");
    // A stream already open is left on its file and the misuse recorded.
    af.openis(bin, "inc.asm", std::ios::in);
    std::vector<Entry> const e = entries();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].desc, "openis");
    EXPECT_NE(e[0].file.find("asmfile"), std::string::npos);
    std::getline(bin, content);
    // The stream had one line, already read, so this read meets the end of x.asm. Had openis
    // switched it to inc.asm, it would have read "INC A" up to its newline without reaching the
    // end.
    EXPECT_TRUE(bin.eof());

    std::ifstream none;
    EXPECT_THROW(af.openis(none, "nowhere.bin", std::ios::in), FileNotFound);
}

TEST_F(LineStore, WalkingTheCursor) {
    AsmFile empty;
    empty.beginline();
    EXPECT_TRUE(empty.passeof());
    EXPECT_FALSE(empty.nextline());
    EXPECT_TRUE(empty.passeof());

    AsmFile af;
    load(af, "; only a comment\nNOP\n\nHALT\n;\n");
    af.beginline();
    EXPECT_TRUE(af.passeof());
    EXPECT_EQ(af.getline(), 0xFFFFFFFFu);
    ASSERT_TRUE(af.nextline());
    EXPECT_EQ(af.getline(), 1u); // the blank statement of line 1 is skipped
    ASSERT_TRUE(af.nextline());
    EXPECT_EQ(af.getcurrenttext(), "HALT\n");
    EXPECT_FALSE(af.nextline());
    EXPECT_TRUE(af.passeof());
    EXPECT_EQ(af.getline(), 4u);
    EXPECT_FALSE(af.nextline());
    EXPECT_EQ(af.getline(), 4u);
    af.prevline(); // steps back without skipping
    EXPECT_EQ(af.getcurrenttext(), " \n");
    af.prevline();
    EXPECT_EQ(af.getcurrenttext(), "HALT\n");
    af.setendline();
    EXPECT_FALSE(af.nextline());
    af.setline(1);
    EXPECT_FALSE(af.passeof());
    EXPECT_EQ(af.getcurrenttext(), "NOP\n");

    // The stored tokens are handed out rewound each time, as a list of the caller's own: moving
    // the cursor and reading the next line leave a list handed out before where it was.
    Tokenizer first = af.getcurrentline();
    first.gettoken();
    first.gettoken();
    Tokenizer again = af.getcurrentline();
    EXPECT_EQ(again.gettoken().type(), TypeNOP);
    ASSERT_TRUE(af.nextline());
    EXPECT_EQ(af.getcurrentline().gettoken().type(), TypeHALT);
    EXPECT_EQ(first.gettoken().type(), TypeEndLine);
    for (int i = 0; i < 3; ++i)
        first.ungettoken();
    EXPECT_EQ(first.gettoken().type(), TypeNOP);
    EXPECT_EQ(again.gettoken().type(), TypeEndLine);

    std::ostringstream out;
    af.setendline();
    af.showcurrentlineinfo(out);
    EXPECT_EQ(out.str(), " detected after end of file");
    EXPECT_TRUE(entries().empty());
}

TEST_F(LineStore, IndexChecksRecordTheOperationAndThrow) {
    AsmFile af;
    load(af, "NOP\n");
    std::ostringstream out;
    struct Case {
        const char* operation;
        // Each call sets the position it needs, so no case depends on where the one before left
        // the cursor.
        std::function<void()> call;
    } const cases[] = {
        {"prevline",
         [&] {
             // Statement 0 is the first one, so there is nothing to step back to.
             af.setline(0);
             af.prevline();
         }},
        {"getcurrentline",
         [&] {
             af.beginline();
             af.getcurrentline();
         }},
        {"getcurrenttext",
         [&] {
             af.setendline();
             af.getcurrenttext();
         }},
        {"showlineinfo", [&] { af.showlineinfo(out, 1); }},
    };
    for (Case const& c : cases) {
        CompilationErrors::Clear();
        EXPECT_THROW(c.call(), std::logic_error) << c.operation;
        std::vector<Entry> const e = entries();
        ASSERT_EQ(e.size(), 1u) << c.operation;
        EXPECT_EQ(e[0].desc, c.operation);
        // For these checks the entry holds a place in the library's own source, where the check
        // failed, not one in main.asm.
        EXPECT_GT(e[0].line, 0);
        EXPECT_NE(e[0].file.find("asmfile"), std::string::npos) << e[0].file;
    }
    EXPECT_EQ(out.str(), "");
}

TEST_F(LineStore, LocationOfOneStatementOfSeveral) {
    AsmFile af;
    load(af, "NOP\n\tNOP : NOP : LD A,(IX+1) ; third\n");
    std::ostringstream out;
    af.showlineinfo(out, 3);
    EXPECT_EQ(entries(), (std::vector<Entry>{{2, "main.asm", "LD A,(IX+1) "}}));
    EXPECT_EQ(out.str(), "");
}

TEST_F(LineStore, HandlesShareOneStore) {
    auto original = std::make_unique<AsmFile>();
    load(*original, "NOP\nHALT\n");
    original->beginline();
    original->nextline();
    original->nextline();
    AsmFile copy(*original);
    copy.beginline();
    ASSERT_TRUE(copy.nextline());
    EXPECT_EQ(copy.getcurrenttext(), "NOP\n");
    EXPECT_EQ(original->getcurrenttext(), "HALT\n");

    AsmFile second(copy);
    original.reset(); // the store lives on with its other handles
    second.setline(1);
    EXPECT_EQ(second.getcurrentline().gettoken().type(), TypeHALT);
    EXPECT_EQ(copy.getcurrenttext(), "NOP\n");
}

// A device, a pipe or a folder is no source, also behind a link: a stream would open it and read
// it without end (or block on it). A read that fails is an error, never the end of the file.
TEST_F(LineStore, OnlyRegularFilesAreRead) {
    write("sub/inc.asm", "NOP\n");
    struct Case {
        std::string name;
        std::string message;
    };
    std::vector<Case> cases;
    for (std::string name : {"sub/", "sub"})
        cases.push_back({name, "File '" + name + "' not found"});
#ifdef _WIN32
    for (std::string name : {"NUL", "CON", "sub\\NUL", "nul"})
        cases.push_back({name, "File '" + name + "' not found"});
#else
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", "zero.asm"), 0);
    for (std::string name : {"/dev/zero", "/dev/null", "pipe", "zero.asm"})
        cases.push_back({name, "File '" + name + "' not found"});
#endif
#ifdef __linux__
    // A regular file by its kind whose first read fails (nothing is mapped at address 0).
    cases.push_back({"/proc/self/mem", "Error reading file '/proc/self/mem'"});
#endif
    for (Case const& c : cases) {
        CompilationErrors::Clear();
        EXPECT_EQ(loaderror("NOP\nINCLUDE " + c.name + "\n"), c.message);
        EXPECT_EQ(entries(), (std::vector<Entry>{{2, "main.asm", "INCLUDE " + c.name}})) << c.name;

        // As the main file: the message alone, no location.
        CompilationErrors::Clear();
        AsmFile af;
        try {
            af.loadfile(c.name, false, verbose);
            ADD_FAILURE() << c.name << " loaded";
        } catch (std::runtime_error const& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_TRUE(entries().empty()) << c.name;
    }
}

TEST_F(LineStore, FilesBeyondOneGibibyteAreRefused) {
    // Sparse: the size alone decides, nothing is read.
    { std::ofstream("big.asm"); }
    // One byte over the limit of 2^30 bytes.
    fs::resize_file("big.asm", (std::uintmax_t(1) << 30) + 1);
    CompilationErrors::Clear();
    EXPECT_EQ(loaderror("NOP\nINCLUDE big.asm\n"), "File 'big.asm' too large");
    EXPECT_EQ(entries(), (std::vector<Entry>{{2, "main.asm", "INCLUDE big.asm"}}));
    fs::remove("big.asm");
}

// --- The statement record and the scan behind the store ---

using linestore::Statement;

TEST(StatementRecord, KeepsItsKindAndPlaceAtEveryPlaceOfATextWithinTheLimit) {
    using Kind = Statement::Kind;
    std::uint32_t const last = static_cast<std::uint32_t>(Statement::textlimit - 1);
    struct Case {
        Statement st;
        Kind kind;
        std::uint32_t place;
    } const cases[] = {
        {Statement::oftext(0), Kind::text, 0},
        {Statement::oftext(last), Kind::text, last},
        {Statement::blankat(7), Kind::blank, 7},
        {Statement::blankat(last), Kind::blank, last},
        {Statement::endofinclude(), Kind::endofinclude, 0},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.st.kind(), c.kind) << c.place;
        EXPECT_EQ(c.st.place(), c.place);
    }
}

namespace {

// One statement as the walk of a scanned text hands it out.
struct ScannedStatement {
    Statement::Kind kind;
    std::uint32_t place;
    std::string text;
    std::string tokens;
    bool operator==(ScannedStatement const& o) const {
        return kind == o.kind && place == o.place && text == o.text && tokens == o.tokens;
    }
};

std::ostream& operator<<(std::ostream& os, ScannedStatement const& s) {
    return os << "(" << static_cast<int>(s.kind) << ", " << s.place << ", [" << s.text << "], ["
              << s.tokens << "])";
}

// The statements of a text up to its first scan fault, the message and place of that fault, and
// the threads the scan ran on.
struct ScanResult {
    std::vector<ScannedStatement> statements;
    std::string fault;
    std::uint32_t at;
    std::size_t threads;
};

ScanResult walkscanned(std::string const& text, linestore::ScannedText scanned) {
    ScanResult r{{}, "", 0, scanned.threads()};
    std::vector<std::shared_ptr<TokenStore>> const stores = scanned.stores();
    try {
        scanned.walk(r.at, [&](std::size_t store, TokenStore const& tokens, Statement st,
                               linestore::TokenRun run) {
            EXPECT_EQ(&tokens, stores[store].get());
            std::string statement;
            linestore::statementtext(text, st, statement);
            Tokenizer tz;
            tz.setrun(*stores[store], run.first, run.count, false);
            std::ostringstream printed;
            printed << tz;
            r.statements.push_back({st.kind(), st.place(), statement, printed.str()});
        });
    } catch (std::exception const& e) {
        r.fault = e.what();
    }
    return r;
}

// The scan with the thread cap scantext picks itself.
ScanResult scanwalk(std::string const& text) {
    return walkscanned(text, linestore::scantext(text, false));
}

ScanResult scanwalk(std::string const& text, unsigned maxthreads) {
    return walkscanned(text, linestore::scantext(text, false, maxthreads));
}

} // namespace

TEST(ScannedText, KindsPlacesTextsAndTokensOfEachStatement) {
    using Kind = Statement::Kind;
    std::string const text =
        "NOP\n; note\n  ; x\nA:B\r\nDI\r;c\n" + std::string("EI\0junk\n", 8) + " .ERROR stop\nlast";
    ScanResult const r = scanwalk(text);
    EXPECT_EQ(r.fault, "");
    EXPECT_EQ(r.statements, (std::vector<ScannedStatement>{
                                {Kind::text, 0, "NOP\n", "NOP "},
                                // Only a comment: a blank, at its ';'.
                                {Kind::blank, 4, " \n", ""},
                                // Blanks before the comment: a statement without tokens.
                                {Kind::text, 11, "  \n", ""},
                                {Kind::text, 17, "A\n", "A "},
                                {Kind::text, 19, "B\n", "B "},
                                {Kind::text, 22, "DI\r\n", "DI "},
                                {Kind::text, 28, "EI\n", "EI "},
                                // The message is scanned from the text with its line end.
                                {Kind::text, 36, " .ERROR stop\n", ".ERROR stop\n "},
                                {Kind::text, 49, "last\n", "last "},
                            }));

    EXPECT_TRUE(scanwalk("").statements.empty());
}

TEST(ScannedText, AFaultComesAfterTheStatementsBeforeItWithItsPlace) {
    ScanResult const r = scanwalk("NOP\n  LD A,^\nHALT\n");
    ASSERT_EQ(r.statements.size(), 1u);
    EXPECT_EQ(r.statements[0].tokens, "NOP ");
    EXPECT_EQ(r.fault, "Unexpected character: '^'");
    EXPECT_EQ(r.at, 4u);
}

// Whatever the CPUs: with a cap given the scan starts as many threads, eight at most,
// and the split, the hand-back of each range and the join give what one thread gives.
TEST_F(LargeSource, ScansOnTheThreadsForcedAsOnOne) {
    // No fault; of two faults in ranges apart the first; a fault in the last range.
    std::map<int, std::string> const replaced[] = {
        {},
        {{20000, "  DEFM 'x"}, {39000, "  ld a,^"}},
        {{lines, "  ld a,^"}},
    };
    struct Threads {
        unsigned maxthreads;
        std::size_t threads;
    } const counts[] = {{2, 2}, {3, 3}, {8, 8}, {16, 8}};
    for (std::map<int, std::string> const& r : replaced) {
        std::string const text = source(r);
        ScanResult const one = scanwalk(text, 1);
        ASSERT_EQ(one.threads, 1u);
        for (Threads const& t : counts) {
            ScanResult const many = scanwalk(text, t.maxthreads);
            EXPECT_EQ(many.threads, t.threads) << "at most " << t.maxthreads << " threads";
            auto const differs = std::mismatch(one.statements.begin(), one.statements.end(),
                                               many.statements.begin(), many.statements.end());
            EXPECT_TRUE(differs.first == one.statements.end() &&
                        differs.second == many.statements.end())
                << "at most " << t.maxthreads << " threads: statement "
                << differs.first - one.statements.begin() << " of " << one.statements.size() << ", "
                << many.statements.size() << " scanned";
            EXPECT_EQ(many.fault, one.fault) << "at most " << t.maxthreads << " threads";
            EXPECT_EQ(many.at, one.at) << "at most " << t.maxthreads << " threads";
        }
    }
}

#ifdef __linux__
namespace {

// The calling thread's CPU affinity, set back as it was on leaving.
class KeptAffinity {
public:
    KeptAffinity() : kept(::sched_getaffinity(0, sizeof original, &original) == 0) {}
    ~KeptAffinity() {
        if (kept) ::sched_setaffinity(0, sizeof original, &original);
    }
    KeptAffinity(KeptAffinity const&) = delete;
    KeptAffinity& operator=(KeptAffinity const&) = delete;

    cpu_set_t original;
    bool const kept;
};

} // namespace
#endif

// Without a cap given, the scan takes as many threads as the CPUs the caller may run on, however
// many the machine has.
TEST_F(LargeSource, ScansOnTheCpusTheCallerMayUse) {
#ifdef __linux__
    KeptAffinity const affinity;
    if (!affinity.kept) GTEST_SKIP() << "the thread's CPU affinity cannot be read";
    std::vector<int> usable;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &affinity.original)) usable.push_back(cpu);
    std::string const text = source();
    for (std::size_t const cpus : {1u, 3u}) {
        if (usable.size() < cpus)
            GTEST_SKIP() << "the process may run on " << usable.size() << " CPUs, fewer than "
                         << cpus;
        cpu_set_t set;
        CPU_ZERO(&set);
        for (std::size_t i = 0; i < cpus; ++i)
            CPU_SET(usable[i], &set);
        if (::sched_setaffinity(0, sizeof set, &set) != 0)
            GTEST_SKIP() << "the thread's CPU affinity cannot be set";
        EXPECT_EQ(linestore::scantext(text, false).threads(), cpus) << "on " << cpus << " CPUs";
    }
#else
    GTEST_SKIP() << "a thread's CPU affinity is set on Linux only";
#endif
}

// --- INCLUDE nesting on a host thread with the Windows default stack ---

namespace {

// Nests n pairs around a 1: parens(2) is "((1))". The value is 1 at any depth.
std::string parens(int n) {
    return std::string(static_cast<std::size_t>(n), '(') + "1" +
           std::string(static_cast<std::size_t>(n), ')');
}

} // namespace

TEST(IncludeNesting, BoundedAt256LevelsOnOneMebibyteStack) {
    using lumox_test::AsmFixture;
    using lumox_test::AsmRun;
    using lumox_test::OneMebibyte;
    // The deepest file takes the other bounds to their limits: 256 nested expansions and, in the
    // last one, an expression nested 256 levels. The passes run after loading, so the chain adds
    // nothing to their stack: 640 KiB in the release build. Unoptimised instrumented frames are
    // about two and a half times larger: there it needs 1.5 MiB.
    std::string const deepest = "REC\tMACRO NN\n\tIF NN\n\tREC NN-1\n\tELSE\n\tDB " + parens(256) +
                                "\n\tENDIF\n\tENDM\n\tREC 255\n";
#ifdef __SANITIZE_ADDRESS__
    // Twice the release stack, as the 1.5 MiB needed by instrumented frames does not fit in one.
    std::size_t const deepstack = 2 * OneMebibyte;
#else
    std::size_t const deepstack = OneMebibyte;
#endif
    std::string const toodeep = "INCLUDE files nested deeper than 256 levels";
    struct Case {
        // main.asm includes f1.asm, which includes f2.asm, ... up to f<levels>.asm.
        int levels;
        // The text of the last file, f<levels>.asm; the files before it hold nothing but an
        // INCLUDE of the next.
        std::string innermost;
        std::size_t stack;
        // Empty when the chain assembles.
        std::string message;
    } const cases[] = {
        {200, "\tDB 1\n", OneMebibyte, ""},
        {256, "\tDB 1\n", OneMebibyte, ""},
        {256, deepest, deepstack, ""},
        {257, "\tDB 1\n", OneMebibyte, toodeep},
        // Without the bound this depth overflows 1 MiB of stack.
        {1000, "\tDB 1\n", OneMebibyte, toodeep},
    };
    for (Case const& c : cases) {
        // Declared outside the lambda so that the result outlives the small-stack thread's work.
        AsmRun r;
        lumox_test::onsmallstack(
            [&] {
                AsmFixture fx;
                // Stops one short of c.levels, because the last file gets c.innermost and not a
                // further INCLUDE. main.asm is not counted: f1.asm is level 1 and f256.asm the
                // last one allowed.
                for (int i = 1; i < c.levels; ++i)
                    fx.write("f" + std::to_string(i) + ".asm",
                             "\tINCLUDE f" + std::to_string(i + 1) + ".asm\n");
                fx.write("f" + std::to_string(c.levels) + ".asm", c.innermost);
                r = fx.run("\tINCLUDE f1.asm\n");
            },
            c.stack);
        if (c.message.empty()) {
            ASSERT_TRUE(r.ok()) << c.levels << ": " << r.message;
            // All chains that assemble give the single byte 1. In the deepest case REC 255 calls
            // itself down to NN = 0, which makes 256 expansions, and only the last reaches the DB.
            EXPECT_EQ(lumox_test::hexbytes(r.bytes), "01") << c.levels;
            continue;
        }
        ASSERT_TRUE(r.failed) << c.levels;
        EXPECT_FALSE(r.internal);
        EXPECT_EQ(r.message, c.message);
        // Reported at the INCLUDE that goes one level too deep, then once per level above it.
        ASSERT_EQ(r.errors.size(), 257u) << c.levels;
        EXPECT_EQ(r.errors.front().line, 1);
        EXPECT_EQ(r.errors.front().file, "f256.asm");
        EXPECT_EQ(r.errors.front().desc, "INCLUDE f257.asm");
        EXPECT_EQ(r.errors.back().file, "main.asm");
        EXPECT_EQ(r.errors.back().desc, "INCLUDE f1.asm");
    }
}
