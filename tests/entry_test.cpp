// A host program's view of the library: load the shared library at run time and call `compile`
// through the public header only.
#include "shared_library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

using lumox_test::libcompile;
using lumox_test::libraryname;
using lumox_test::Result;
using lumox_test::run;

#ifdef _WIN32
void setenvvar(const char* name, const char* value) {
    // The Windows runtime removes a variable that is set to an empty string, so null and "" both
    // unset it here.
    _putenv_s(name, value ? value : "");
}
#else
void setenvvar(const char* name, const char* value) {
    // Null removes the variable, while "" would leave it set but empty. The last argument of
    // setenv lets it replace an existing value.
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}
#endif

// Builds expected code byte by byte, because a string literal converted to std::string would stop
// at the first zero byte and machine code often holds zeros.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list)
        s += static_cast<char>(b);
    return s;
}

// A fresh folder that restores the working directory and TEMP when the test ends.
class EntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes the framework skip the test body, so the tests can call run
        // without checking for the library themselves.
        ASSERT_NE(libcompile(), nullptr) << "cannot load " << libraryname << " or its export";
        // A --binfile call moves the working directory of the whole process, so the folder is
        // noted before a test can change it.
        startdir = fs::current_path();
        const char* temp = std::getenv("TEMP");
        // An unset TEMP and an empty one must be told apart for the restore. The value is copied
        // because a later change of the environment may invalidate the pointer from getenv.
        hadtemp = temp != nullptr;
        if (temp) oldtemp = temp;
        // The test name keeps the folders of different tests apart. The random part may repeat
        // from run to run, since nothing here seeds rand, which is why leftovers are removed
        // before the folder is created.
        dir = fs::temp_directory_path() /
              ("lumox2-entry-" + std::to_string(std::rand()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // Leave the scratch folder before deleting it, because Windows refuses to remove a current
        // directory. The error_code overload keeps a failed removal from throwing out of the
        // teardown.
        fs::current_path(startdir);
        setenvvar("TEMP", hadtemp ? oldtemp.c_str() : nullptr);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void write(const fs::path& name, const std::string& content) {
        // Makes the subfolders a name asks for: "sub/prog.asm" first creates dir/sub.
        fs::create_directories((dir / name).parent_path());
        // The temporary stream closes at the end of this statement, so the content is in the file
        // before compile opens it. Binary mode keeps "\n" a single byte on Windows.
        std::ofstream(dir / name, std::ios::binary) << content;
    }

    fs::path startdir;
    fs::path dir;
    bool hadtemp = false;
    std::string oldtemp;
};

// Seven bytes of code at 40000: xor a, inc a, ld (hl),a and ret take one byte each, ld hl,16384
// takes three.
const char* const example = "org 40000\nxor a\nld hl, 16384\ninc a\nld(hl), a\nret";

TEST_F(EntryTest, QueriesAnswerWithoutCompiling) {
    Result version;
    run(version, "--version", nullptr);
    EXPECT_EQ(version.ret, 0);
    ASSERT_NE(version.czCompiled, nullptr);
    EXPECT_STREQ(version.czCompiled, "v1.02");
    // A query hands over plain text in czCompiled and no size, so -1 tells it apart from a
    // compiled program, which starts with its address.
    EXPECT_EQ(version.iCompiledSize, -1);
    EXPECT_EQ(version.iErrFileLine, -1);
    EXPECT_EQ(version.czErrFileName, nullptr);
    EXPECT_EQ(version.czErrMessage, nullptr);
    EXPECT_EQ(version.arrSourceSymbols, nullptr);

    Result machine;
    run(machine, "--machine", nullptr);
    EXPECT_EQ(machine.ret, 0);
    ASSERT_NE(machine.czCompiled, nullptr);
    // The library is loaded into this process, so its pointer width has to equal that of the test
    // program.
    EXPECT_STREQ(machine.czCompiled, sizeof(void*) == 4 ? "x86" : "x64");
    // The width the build system found for the toolchain: a 32-bit build must answer "x86".
    EXPECT_STREQ(machine.czCompiled, LUMOX_POINTER_BYTES == 4 ? "x86" : "x64");
}

TEST_F(EntryTest, ExampleProgramHandsOverAddressAndCode) {
    // The empty mode and the output format options must all hand over the same bytes as --bin.
    for (const char* mode : {"--bin", "", "--tap", "--hex"}) {
        Result r;
        run(r, mode, example);
        EXPECT_EQ(r.ret, 0) << mode << ": " << r.message();
        EXPECT_EQ(r.iCompiledSize, 7) << mode;
        // The load address comes first, low byte first: 40000 is 9C40h, stored as 40 9C.
        // iCompiledSize leaves these two bytes out, so nine bytes go with a size of 7.
        EXPECT_EQ(r.code(), bytes({0x40, 0x9C, 0xAF, 0x21, 0x00, 0x40, 0x3C, 0x77, 0xC9})) << mode;
        EXPECT_EQ(r.czErrMessage, nullptr) << mode;
        EXPECT_EQ(r.arrSourceSymbols, nullptr) << mode; // no symbol defined
    }
}

TEST_F(EntryTest, SymbolListingIsHandedOver) {
    Result r;
    run(r, "--bin", "\torg 8000h\nstart:\tnop\n");
    ASSERT_EQ(r.ret, 0) << r.message();
    ASSERT_NE(r.arrSourceSymbols, nullptr);
    EXPECT_STREQ(r.arrSourceSymbols, "start\t\tEQU 0x8000\n");
}

TEST_F(EntryTest, UndefinedSymbolReportsMessageLineAndFile) {
    Result r;
    // Preset a non-null pointer and a size that this source could not give, so that the checks
    // below can tell an untouched field from a reset one.
    r.czCompiled = static_cast<char*>(std::malloc(1));
    r.iCompiledSize = 42;
    run(r, "--bin", "\torg 8000h\n\tnop\n\tld a, nowhere\n\tret\n");
    EXPECT_EQ(r.ret, 1);
    EXPECT_EQ(r.message(), "Symbol 'nowhere' is undefined in \"ld a, nowhere\"\n");
    EXPECT_EQ(r.iErrFileLine, 3);
    // Source passed as text is reported under the name dummy.asm. Only the last path component is
    // compared, so the test does not depend on the folder in front of it.
    EXPECT_EQ(fs::path(r.file()).filename().string(), "dummy.asm");
    // Fields a failing call does not write keep what the caller put there.
    EXPECT_EQ(r.iCompiledSize, 42);
    EXPECT_NE(r.czCompiled, nullptr);
    EXPECT_EQ(r.arrSourceSymbols, nullptr);
}

TEST_F(EntryTest, BadModesReportWithoutLocation) {
    // 42 characters in all, to show that a long option comes back whole in the message.
    const std::string longmode = "--" + std::string(40, 'x');
    struct Case {
        std::string mode;
        std::string message;
    } const cases[] = {
        {"-q", "Invalid option: -q\n"},
        {"-", "Invalid option: -\n"},
        {"--NOCASE", "Invalid option: --NOCASE\n"},
        {longmode, "Invalid option: " + longmode + "\n"},
        {"--name", "Option --name requires argument\n"},
        {"-I", "Option -I requires argument\n"},
        {"--equ", "Option --equ requires argument\n"},
    };
    for (const Case& c : cases) {
        Result r;
        // The source is valid, so the failure can come only from the mode. An option that needs an
        // argument does not take the source text for it.
        run(r, c.mode.c_str(), example);
        EXPECT_EQ(r.ret, 1) << c.mode;
        EXPECT_EQ(r.message(), c.message);
        EXPECT_EQ(r.iErrFileLine, -1) << c.mode;
        EXPECT_EQ(r.file(), "<without information>") << c.mode;
    }
}

// The modes the header lists as changing nothing of this code: the listings and messages, the
// assembly options, and the output formats, which through compile write no file.
TEST_F(EntryTest, EveryOptionWithoutArgumentIsAMode) {
    for (const char* mode :
         {"",         "-d",        "-1",         "-v",      "--err",    "--nocase",  "--alocal",
          "-B",       "--bracket", "-8",         "--w8080", "--bin",    "--binfile", "--hex",
          "--prl",    "--cmd",     "--plus3dos", "--tap",   "--tzx",    "--cdt",     "--tapbas",
          "--tzxbas", "--cdtbas",  "--amsdos",   "--msx",   "--public", "--"}) {
        if (std::string(mode) == "--binfile") {
            write("main.asm", " org 40000\n xor a\n ret\n");
            fs::current_path(dir);
        }
        Result r;
        run(r, mode, std::string(mode) == "--binfile" ? "main.asm" : " org 40000\n xor a\n ret\n");
        EXPECT_EQ(r.ret, 0) << mode << ": " << r.message();
        EXPECT_EQ(r.code(), bytes({0x40, 0x9C, 0xAF, 0xC9})) << mode;
    }
}

TEST_F(EntryTest, OptionModesChangeAssembly) {
    Result nocase;
    run(nocase, "--nocase", "\torg 8000h\nStart:\tjp START\n");
    EXPECT_EQ(nocase.ret, 0) << nocase.message();
    // Start is at 8000h and START resolves to it, so the jump is C3 00 80 after the address bytes
    // 00 80.
    EXPECT_EQ(nocase.code(), bytes({0x00, 0x80, 0xC3, 0x00, 0x80}));

    Result cased;
    run(cased, "--bin", "\torg 8000h\nStart:\tjp START\n");
    EXPECT_EQ(cased.ret, 1);
    EXPECT_EQ(cased.message(), "Symbol 'START' is undefined in \"jp START\"\n");

    Result mode86;
    // An IX instruction is an error in 86 mode and stops the call, whereas under --w8080 the next
    // test expects assembly to go on past it.
    run(mode86, "--86", "\tld ix, 0\n");
    EXPECT_EQ(mode86.ret, 1);
    EXPECT_EQ(mode86.message(), "Instruction not valid in 86 mode in \"ld ix, 0\"\n");
}

TEST_F(EntryTest, ErrorAfterWarningsIsReportedAtItsOwnStatement) {
    struct Case {
        const char* mode;
        const char* source;
        int line;
        const char* message;
    } const cases[] = {
        {"--w8080", "\tnop\n\tld ix, 0\n\tnop\n\tld a, nowhere\n", 4,
         "Symbol 'nowhere' is undefined in \"ld a, nowhere\"\n"},
        {"--w8080", "\tLD IX,0\n\tNOP\n\tLD A,(\n", 3,
         "Value expected but '(eol)' found in \"LD A,(\"\n"},
        {"--bin", "\tNOP\n\t.WARNING first\n\tNOP\n\tLD A,(\n", 4,
         "Value expected but '(eol)' found in \"LD A,(\"\n"},
        {"--bin", "\tORG 0FFFEh\n\tLD HL,1234h\n\tLD A,(\n", 3,
         "Value expected but '(eol)' found in \"LD A,(\"\n"},
    };
    for (const Case& c : cases) {
        Result r;
        run(r, c.mode, c.source);
        EXPECT_EQ(r.ret, 1) << c.source;
        // In the first case this must be 4, the line of the undefined symbol, and not 2, the line
        // of the IX instruction.
        EXPECT_EQ(r.iErrFileLine, c.line) << c.source;
        EXPECT_EQ(r.message(), c.message);
        EXPECT_EQ(fs::path(r.file()).filename().string(), "dummy.asm") << c.source;
    }
}

// Faults of the source that share a text with an internal check are still located.
TEST_F(EntryTest, SourceFaultsNearInternalChecksAreLocated) {
    struct Case {
        const char* source;
        int line;
        const char* message;
    } const cases[] = {
        {"\tNOP\n\tLOCAL X\n", 2, "Trying to use a non existent local level in \"LOCAL X\"\n"},
        {"MM\tMACRO\n\tEND\n\tENDM\n\tMM\n", 4, "Unexpected MACRO without ENDM in \"MM\"\n"},
        {"MM\tMACRO\n\tINCBIN a ## b\n\tENDM\n\tNOP\n\tMM\n", 5, "Missing filename in \"MM\"\n"},
    };
    for (const Case& c : cases) {
        Result r;
        run(r, "--bin", c.source);
        EXPECT_EQ(r.ret, 1) << c.source;
        EXPECT_EQ(r.iErrFileLine, c.line) << c.source;
        EXPECT_EQ(r.message(), c.message);
        EXPECT_EQ(fs::path(r.file()).filename().string(), "dummy.asm") << c.source;
    }
}

TEST_F(EntryTest, LongMessageIsCutTo1023Characters) {
    const std::string name(1500, 'q');
    Result r;
    run(r, "--bin", ("\tld a, " + name + "\n").c_str());
    EXPECT_EQ(r.ret, 1);
    const std::string full = "Symbol '" + name + "' is undefined";
    // "Symbol '" takes 8 characters, so 1015 of the 1500 letters remain. The closing quote, the
    // rest of the text and the final newline are all cut off.
    EXPECT_EQ(r.message(), full.substr(0, 1023));
}

TEST_F(EntryTest, BinfileMissingFile) {
    // SetUp has just created an empty folder, so this file cannot exist.
    const std::string missing = (dir / "none.asm").string();
    Result r;
    run(r, "--binfile", missing.c_str());
    EXPECT_EQ(r.ret, 1);
    EXPECT_EQ(r.message(), "File '" + missing + "' not found\n");
    EXPECT_EQ(r.iErrFileLine, -1);
    EXPECT_EQ(r.file(), "<without information>");
}

// A path that names no regular file fails before the working directory moves, also where the
// error list still holds an earlier call's location.
TEST_F(EntryTest, BinfileNeedsARegularFile) {
    write("sub/prog.asm", "\torg 8000h\n\tnop\n");
    std::string const noname = "Option --binfile requires argument\n";
    auto notfound = [](std::string const& name) { return "File '" + name + "' not found\n"; };
    struct Case {
        // A plain pointer rather than std::string, so that a null path can be passed on. Null and
        // "" both count as a missing argument.
        const char* path;
        std::string message;
    };
    std::vector<Case> cases = {
        {nullptr, noname},
        {"", noname},
        {"sub/", notfound("sub/")},
        {"sub", notfound("sub")},
        {"sub/none.asm", notfound("sub/none.asm")},
#ifdef _WIN32
        {"sub\\", notfound("sub\\")},
        {"NUL", notfound("NUL")},
        {"sub\\NUL", notfound("sub\\NUL")},
#else
        {"/dev/zero", notfound("/dev/zero")},
        {"pipe", notfound("pipe")},
#endif
    };
#ifndef _WIN32
    // Opening a pipe for reading waits for a writer and none comes here, so a library that opened
    // the path before checking its kind would hang this test.
    ASSERT_EQ(::mkfifo((dir / "pipe").string().c_str(), 0600), 0);
#endif
    for (Case const& c : cases) {
        std::string const name = c.path ? c.path : "(null)";
        // The relative paths of the table are resolved against this folder, and the check at the
        // end of the loop compares with it.
        fs::current_path(dir);
        Result earlier;
        run(earlier, "--bin", "\tnop\n\tld a, nowhere\n");
        ASSERT_EQ(earlier.ret, 1);
        Result r;
        run(r, "--binfile", c.path);
        EXPECT_EQ(r.ret, 1) << name;
        EXPECT_EQ(r.message(), c.message) << name;
        EXPECT_EQ(r.iErrFileLine, -1) << name;
        EXPECT_EQ(r.file(), "<without information>") << name;
        EXPECT_EQ(r.czCompiled, nullptr) << name;
        // equivalent asks whether both paths lead to the same folder, so a symbolic link or
        // another spelling of the temporary path does no harm.
        EXPECT_TRUE(fs::equivalent(fs::current_path(), dir)) << name;
    }
    // The same folder with a file name compiles.
    Result ok;
    run(ok, "--binfile", "sub/prog.asm");
    EXPECT_EQ(ok.ret, 0) << ok.message();
    EXPECT_EQ(ok.code(), bytes({0x00, 0x80, 0x00}));
}

TEST_F(EntryTest, BinfileFindsRelativeIncludesAndStaysInTheFolder) {
    write("src/prog.asm", "\torg 8000h\n\tINCLUDE \"part.asm\"\n\tINCBIN \"data.bin\"\n");
    write("src/part.asm", "\tnop\n");
    write("src/data.bin", "\x01\x02");
    const std::string absolute = (dir / "src" / "prog.asm").string();
    Result r;
    // The working directory is not src before this call, so the relative INCLUDE and INCBIN names
    // are found only because the call moves into the folder of the source.
    run(r, "--binfile", absolute.c_str());
    EXPECT_EQ(r.ret, 0) << r.message();
    // After the address 8000h come the nop of part.asm and then the two bytes of data.bin, in the
    // order of the statements.
    EXPECT_EQ(r.code(), bytes({0x00, 0x80, 0x00, 0x01, 0x02}));
    EXPECT_TRUE(fs::equivalent(fs::current_path(), dir / "src"));
}

TEST_F(EntryTest, BinfileRelativePathInSubfolder) {
    write("sub/prog.asm", "\torg 8000h\n\tINCLUDE \"part.asm\"\n");
    write("sub/part.asm", "\tret\n");
    fs::current_path(dir);
    Result r;
    run(r, "--binfile", "sub/prog.asm");
    EXPECT_EQ(r.ret, 0) << r.message();
    EXPECT_EQ(r.code(), bytes({0x00, 0x80, 0xC9}));
    EXPECT_TRUE(fs::equivalent(fs::current_path(), dir / "sub"));

    // A name without a folder part keeps the working directory.
    Result plain;
    // This depends on the call above having left the process in sub, where the bare name prog.asm
    // can be found.
    run(plain, "--binfile", "prog.asm");
    EXPECT_EQ(plain.ret, 0) << plain.message();
    EXPECT_TRUE(fs::equivalent(fs::current_path(), dir / "sub"));
}

// A source path is a file name even where it looks like an option or holds a drive-like colon.
TEST_F(EntryTest, BinfilePathsAreFileNames) {
    struct Case {
        std::string path;
        std::string source;
        std::string code;
        fs::path folder;
    } const cases[] = {
        {"sub/-prog.asm", "\torg 8000h\n\tret\n", bytes({0x00, 0x80, 0xC9}), "sub"},
        {"--hex", "\torg 8000h\n\tnop\n", bytes({0x00, 0x80, 0x00}), "."},
        {"-d", "\torg 8000h\n\thalt\n", bytes({0x00, 0x80, 0x76}), "."},
#ifndef _WIN32
        {"d:x/prog.asm", "\torg 8000h\n\tdi\n", bytes({0x00, 0x80, 0xF3}), "d:x"},
#endif
    };
    for (const Case& c : cases) {
        write(c.path, c.source);
        // The previous case may have moved the process into its own folder, so each case starts
        // again from dir.
        fs::current_path(dir);
        Result r;
        run(r, "--binfile", c.path.c_str());
        EXPECT_EQ(r.ret, 0) << c.path << ": " << r.message();
        EXPECT_EQ(r.code(), c.code) << c.path;
        EXPECT_TRUE(fs::equivalent(fs::current_path(), dir / c.folder)) << c.path;
    }
}

TEST_F(EntryTest, UnwritableTempFolderIsReported) {
    setenvvar("TEMP", (dir / "does" / "not" / "exist").string().c_str());
    Result r;
    r.iErrFileLine = 42;
    run(r, "--bin", example);
    EXPECT_EQ(r.ret, 1);
    EXPECT_NE(r.message().find("temporary"), std::string::npos) << r.message();
    EXPECT_EQ(r.czCompiled, nullptr);
    // No location at all: the fields keep what the caller put there.
    EXPECT_EQ(r.czErrFileName, nullptr);
    EXPECT_EQ(r.iErrFileLine, 42);
}

TEST_F(EntryTest, TempUnset) {
    setenvvar("TEMP", nullptr);
    Result r;
    run(r, "--bin", example);
#ifdef _WIN32
    EXPECT_EQ(r.ret, 1);
    EXPECT_NE(r.message().find("TEMP"), std::string::npos) << r.message();
#else
    // POSIX falls back to TMPDIR and /tmp.
    EXPECT_EQ(r.ret, 0) << r.message();
    EXPECT_EQ(r.iCompiledSize, 7);
#endif
}

TEST_F(EntryTest, ScratchFolderIsRemoved) {
    // dir is still empty at this point, so whatever the call leaves behind in TEMP shows up in the
    // check below.
    setenvvar("TEMP", dir.string().c_str());
    Result r;
    run(r, "--bin", example);
    EXPECT_EQ(r.ret, 0) << r.message();
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(EntryTest, ManyCallsFromTwoThreads) {
    // Each thread alternates a good and a failing call, so results mixed up between threads would
    // show as a wrong return value, size or line.
    auto worker = [](int* failures) {
        for (int i = 0; i < 50; ++i) {
            Result ok;
            run(ok, "--bin", example);
            Result bad;
            run(bad, "--bin", "\tnop\n\tld a, nowhere\n");
            if (ok.ret != 0 || ok.iCompiledSize != 7 || bad.ret != 1 || bad.iErrFileLine != 2)
                ++*failures;
        }
    };
    // Each thread has its own counter, and both are read only after the joins, so no lock or
    // atomic is needed.
    int f1 = 0, f2 = 0;
    std::thread t1(worker, &f1), t2(worker, &f2);
    t1.join();
    t2.join();
    EXPECT_EQ(f1 + f2, 0);
}

} // namespace
