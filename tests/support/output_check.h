// Shared pieces of the output tests: byte vectors, writers run on memory streams, and an
// assembler whose image is written directly, for sizes no short source reaches. Free of
// GoogleTest: the fuzz target runs every output path through it too.
#ifndef LUMOX_TEST_OUTPUT_CHECK_H
#define LUMOX_TEST_OUTPUT_CHECK_H

#include "asm_fixture.h"
#include "internal_fault.h"

#include "lumox2.h"

#include <cstdlib>
#include <exception>
#include <initializer_list>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace lumox_test {

typedef std::vector<unsigned char> Bytes;
typedef void (Asm::*Writer)(std::ostream&);

inline Bytes bytesof(std::string const& s) {
    return Bytes(s.begin(), s.end());
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (Bytes const& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct Placed {
    Asm assembler;
    Asm::In& in() { return AsmTestAccess::in(assembler); }
    void put(unsigned at, Bytes const& bytes) {
        in().location = static_cast<address>(at);
        for (unsigned char b : bytes)
            in().gendata(b);
    }
    // A pattern that no two neighbouring bytes share.
    void fill(unsigned from, unsigned count) {
        in().location = static_cast<address>(from);
        for (unsigned i = 0; i < count; ++i)
            in().gendata(static_cast<byte>(i * 7 + 3));
    }
    void entry(address e) {
        in().entrypoint = e;
        in().hasentrypoint = true;
    }
};

inline Bytes emit(Asm& assembler, Writer writer) {
    std::ostringstream out;
    (assembler.*writer)(out);
    return bytesof(out.str());
}

const std::vector<Writer> allwriters = {
    &Asm::emitobject, &Asm::emitplus3dos, &Asm::emittap,    &Asm::emittzx, &Asm::emitcdt,
    &Asm::emitcdtbas, &Asm::emittapbas,   &Asm::emittzxbas, &Asm::emithex, &Asm::emitamsdos,
    &Asm::emitprl,    &Asm::emitcmd,      &Asm::emitmsx};

// What the output paths of one assembly ended with: refusals are the what() texts of a source's
// std::exception (a format too small for the code); faults those of internal faults.
struct OutputRun {
    std::vector<std::string> refusals;
    std::vector<std::string> faults;
    void add(std::exception const& e) {
        (internalfault(e) ? faults : refusals).push_back(e.what());
    }
};

// Runs every writer, the hand-over and the symbol listings of an assembled source into memory.
// Anything outside std::exception escapes to the caller.
inline OutputRun runoutputs(Asm& assembler) {
    OutputRun run;
    // The writers report progress on the standard streams.
    std::ostringstream noise;
    Redirect mout(std::cout, noise.rdbuf());
    Redirect merr(std::cerr, noise.rdbuf());
    for (Writer w : allwriters) {
        std::ostringstream out;
        try {
            (assembler.*w)(out);
        } catch (std::exception const& e) {
            run.add(e);
        }
    }
    COMPILED_INFO info;
    try {
        char mode[] = "--bin";
        assembler.emitbytes(&info, mode);
        assembler.dumpsymbol(&info);
        std::ostringstream pub;
        assembler.dumppublic(pub);
    } catch (std::exception const& e) {
        run.add(e);
    }
    std::free(info.czCompiled);
    std::free(info.arrSourceSymbols);
    return run;
}

} // namespace lumox_test

#endif
