// Shared test fixture: assembles sources written into a fresh temporary folder through the Asm
// facade and returns everything a test wants to look at.
//
//   AsmFixture fx;
//   fx.write("inc.asm", "NOP\n");                 // extra files, by name relative to the folder
//   AsmRun r = fx.run("INCLUDE inc.asm\n");       // writes main.asm there and assembles it
//   r.ok(); r.message; r.errors[0].line; r.bytes; r.listing; r.errtext;
//   fx.run(src, listpass2);                       // or any function configuring the Asm
//   AsmTestAccess::in(*r.assembler).location;      // the engine state behind the facade
#ifndef LUMOX_TESTS_ASM_FIXTURE_H
#define LUMOX_TESTS_ASM_FIXTURE_H

#include "asm.h"
#include "asm_in.h"
#include "errorsbuf.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Befriended by Asm.
struct AsmTestAccess {
    static Asm::In& in(Asm& assembler) { return *assembler.pin; }
};

namespace lumox_test {

// Puts a stream's buffer aside for the duration of a run, also when it throws.
class Redirect {
public:
    Redirect(std::ostream& os, std::streambuf* to) : stream(os), saved(os.rdbuf(to)) {}
    ~Redirect() { stream.rdbuf(saved); }
    Redirect(Redirect const&) = delete;
    Redirect& operator=(Redirect const&) = delete;

private:
    std::ostream& stream;
    std::streambuf* saved;
};

// One entry of the error location list.
struct ErrorEntry {
    int line;
    std::string file;
    std::string desc;
};

struct AsmRun {
    // what() of the exception that ended the run; empty when it ended normally.
    std::string message;
    bool failed = false;
    // The exception was an internal fault (internal_fault.h).
    bool internal = false;
    // Error list entries recorded by the run, oldest first.
    std::vector<ErrorEntry> errors;
    // Image from minused to maxused inclusive; empty when nothing was written.
    std::vector<unsigned char> bytes;
    unsigned minused = 0xFFFF;
    unsigned maxused = 0;
    // Everything written to standard output (listing) and standard error (warnings, errors,
    // verbose).
    std::string listing;
    std::string errtext;
    // The assembler, still alive for output tests.
    std::unique_ptr<Asm> assembler;

    bool ok() const { return !failed; }
    // The engine state after the run.
    Asm::In& in() const { return AsmTestAccess::in(*assembler); }
    // Image byte at an address, also outside minused..maxused.
    unsigned char at(unsigned addr) const { return in().image[addr & 0xFFFF]; }
};

class AsmFixture {
public:
    AsmFixture();
    ~AsmFixture();
    AsmFixture(AsmFixture const&) = delete;
    AsmFixture& operator=(AsmFixture const&) = delete;

    std::filesystem::path const& dir() const { return folder; }
    // Writes a file (binary, exactly these bytes) into the folder; returns its full path.
    std::string write(std::string const& name, std::string const& text);
    // Writes the source as main.asm and assembles it.
    AsmRun run(std::string const& source, std::function<void(Asm&)> const& configure = {});
    // Assembles an existing file of the folder (or any path).
    AsmRun runfile(std::string const& name, std::function<void(Asm&)> const& configure = {});

private:
    std::filesystem::path folder;
};

// Bytes as text for readable failures: "3E 05 C9".
std::string hexbytes(std::vector<unsigned char> const& bytes);

// A configuration for run: the listing of pass 2 on standard output.
inline void listpass2(Asm& a) {
    a.setdebugtype(Asm::ListPass2);
}

// A source that must fail: with this message, in this pass, first located at this line.
struct FailingSource {
    std::string source;
    std::string message;
    int pass;
    int line;
};

// Assembles each source in a fresh folder and checks how it fails (GoogleTest assertions);
// stops at the first that assembles or records no location.
void expectfailures(std::vector<FailingSource> const& cases);

} // namespace lumox_test

#endif
