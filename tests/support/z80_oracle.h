// Reference tools for the encoder tests: binutils-z80 assembles Z80 source, host objdump
// disassembles 8086 bytes. Both are absent on Windows builds; callers skip with a visible message.
#ifndef LUMOX_TESTS_Z80_ORACLE_H
#define LUMOX_TESTS_Z80_ORACLE_H

#include <filesystem>
#include <string>
#include <vector>

namespace oracle {

struct Output {
    bool ok = false;                  // the tool ran and succeeded
    std::vector<unsigned char> bytes; // assembled code (z80as)
    std::vector<std::string> lines;   // instruction texts (objdump86)
    std::string diagnostics;          // the tool's messages when it failed
};

// z80-unknown-coff-as -march=z80+xyhl+sli and z80-unknown-coff-objcopy are usable.
bool z80available();
// Assembles the source (one statement per line; lines are indented by the caller) to raw bytes.
Output z80as(std::string const& source);
// Assembles a source file as it stands.
Output z80asfile(std::filesystem::path const& source);

// objdump -D -b binary -m i8086 is usable.
bool objdump86available();
// Disassembles the bytes in Intel syntax; one text per instruction with blanks collapsed,
// e.g. "add al,ch".
Output objdump86(std::vector<unsigned char> const& bytes);

} // namespace oracle

#endif
