/*
 * Runs the assembler in-process on sources kept in a throwaway folder and turns the outcome into
 * plain values that tests can compare. A run clears the static error list, switches the working
 * directory and both standard streams, then loads and processes the file. Standard exceptions
 * become fields of the result. The directory, the streams and the error list are process-wide, so
 * runs must not overlap in one process.
 */
#include "asm_fixture.h"

#include "internal_fault.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace lumox_test {

namespace {

// create_directory returns false for a name that already exists, so a collision leads to another
// attempt with a new serial and random value.
fs::path makefolder() {
    static std::atomic<unsigned> serial(0);
    std::random_device rd;
    auto const stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path const base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::ostringstream name;
        name << "lumox_fx_" << rd() << '_' << stamp << '_' << serial++;
        fs::path p = base / name.str();
        std::error_code ec;
        if (fs::create_directory(p, ec)) return p;
    }
    throw std::runtime_error("cannot create a temporary folder");
}

// The run reads relative names (INCLUDE, INCBIN) from the folder, as the library entry does.
class ChangeDir {
public:
    explicit ChangeDir(fs::path const& to) : saved(fs::current_path()) { fs::current_path(to); }
    ~ChangeDir() {
        // The error_code overload keeps a failed restore from throwing out of the destructor.
        std::error_code ec;
        fs::current_path(saved, ec);
    }
    ChangeDir(ChangeDir const&) = delete;
    ChangeDir& operator=(ChangeDir const&) = delete;

private:
    fs::path saved;
};

} // namespace

AsmFixture::AsmFixture() : folder(makefolder()) {}

AsmFixture::~AsmFixture() {
    std::error_code ec;
    fs::remove_all(folder, ec);
}

std::string AsmFixture::write(std::string const& name, std::string const& text) {
    fs::path const p = folder / name;
    // A name such as "sub/inc.asm" gets its subfolder created first.
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::out | std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + p.string());
    return p.string();
}

AsmRun AsmFixture::run(std::string const& source, std::function<void(Asm&)> const& configure) {
    write("main.asm", source);
    return runfile("main.asm", configure);
}

AsmRun AsmFixture::runfile(std::string const& name, std::function<void(Asm&)> const& configure) {
    AsmRun r;
    std::ostringstream out;
    std::ostringstream err;
    CompilationErrors::Clear();
    {
        // Destruction runs in reverse: the streams get their own buffers back first, then the
        // directory is restored, all before out and err go away.
        ChangeDir cd(folder);
        Redirect rout(std::cout, out.rdbuf());
        Redirect rerr(std::cerr, err.rdbuf());
        try {
            r.assembler.reset(new Asm);
            if (configure) configure(*r.assembler);
            r.assembler->loadfile(name);
            r.assembler->processfile();
        } catch (std::exception const& e) {
            r.failed = true;
            r.internal = internalfault(e);
            r.message = e.what();
        }
        std::cout.flush();
        std::cerr.flush();
    }
    r.listing = out.str();
    r.errtext = err.str();
    // Copied because the next run clears the shared list.
    for (ErrorInfo const& e : CompilationErrors::errorsList)
        r.errors.push_back(ErrorEntry{e.line, e.file, std::string(e.desc)});
    // Null when constructing the Asm threw; after a later failure the image is still collected.
    if (r.assembler) {
        Asm::In& in = AsmTestAccess::in(*r.assembler);
        r.minused = in.minused;
        r.maxused = in.maxused;
        // maxused is inclusive, hence the + 1: 1000H to 1002H gives three bytes.
        if (in.minused <= in.maxused)
            r.bytes.assign(in.image + in.minused, in.image + in.maxused + 1);
    }
    return r;
}

std::string hexbytes(std::vector<unsigned char> const& bytes) {
    static char const digits[] = "0123456789ABCDEF";
    std::string s;
    for (unsigned char b : bytes) {
        if (!s.empty()) s += ' ';
        // High nibble first: 0x3E gives '3', then 'E'.
        s += digits[b >> 4];
        s += digits[b & 0x0F];
    }
    return s;
}

void expectfailures(std::vector<FailingSource> const& cases) {
    for (FailingSource const& c : cases) {
        AsmFixture fx;
        AsmRun r = fx.run(c.source);
        ASSERT_TRUE(r.failed) << c.source;
        EXPECT_FALSE(r.internal) << c.source << ": " << r.message;
        EXPECT_EQ(r.message, c.message) << c.source;
        EXPECT_EQ(r.in().pass, c.pass) << c.source;
        // Guards the errors[0] access below.
        ASSERT_FALSE(r.errors.empty()) << c.source;
        EXPECT_EQ(r.errors[0].line, c.line) << c.source;
    }
}

} // namespace lumox_test
