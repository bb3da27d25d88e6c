// The modes of the fuzz target: an input's first byte names one by its row in the table.
#ifndef LUMOX_FUZZ_MODES_H
#define LUMOX_FUZZ_MODES_H

#include <cstddef>
#include <cstdint>

class Asm;

namespace lumox_fuzz {

enum Kind {
    Source,
    // Answers without assembling.
    Query,
    // "--binfile" with one fixed path: the text is ignored. Only names that can never be a
    // source are used, so the fuzzer reads no file and leaves the working directory alone.
    BinfileNull,
    BinfileEmpty,
    BinfileFolder,
};

struct Mode {
    std::uint8_t byte;
    const char* text;
    Kind kind;
    // Sets the facade as the option sets the entry.
    void (*configure)(Asm&);
};

// Committed inputs keep the mode they were found with: rows are only ever appended, each with
// the next byte, and fuzz/modes_test.cpp pins every row.
extern const Mode modes[];
extern const std::size_t modecount;

// A byte past the last row folds onto the table. Appending a row moves such bytes, so no
// committed input starts with one.
Mode const& modeof(std::uint8_t first);

} // namespace lumox_fuzz

#endif
