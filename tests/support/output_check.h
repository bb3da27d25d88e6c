// Shared pieces of the output tests: byte vectors, writers run on memory streams, and an
// assembler whose image is written directly, for sizes no short source reaches.
#ifndef LUMOX_TEST_OUTPUT_CHECK_H
#define LUMOX_TEST_OUTPUT_CHECK_H

#include "asm_fixture.h"

#include <initializer_list>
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

} // namespace lumox_test

#endif
