/*
 * Turns an input byte into a row that holds an option text for compile, the kind of run, and a
 * function that sets the same option on an Asm. Rows are found by position alone, so each row's
 * byte field has to equal its index. For a Source row the fuzz target first passes the text to
 * compile and, after a success, calls configure on a new Asm before it loads the file.
 */
#include "modes.h"

#include "asm.h"

namespace lumox_fuzz {

namespace {

// Stands in where a row sets nothing on the facade; the fuzz target calls configure without a null
// check, so a Source row needs a function here.
void plain(Asm&) {}

} // namespace

// Every row of the entry's option table alone, plus the queries and the path-free file modes.
const Mode modes[] = {
    {0, "--bin", Source, plain},
    {1, "--hex", Source, plain},
    {2, "--prl", Source, plain},
    {3, "--cmd", Source, plain},
    {4, "--plus3dos", Source, plain},
    {5, "--tap", Source, plain},
    {6, "--tzx", Source, plain},
    {7, "--cdt", Source, plain},
    {8, "--tapbas", Source, plain},
    {9, "--tzxbas", Source, plain},
    {10, "--cdtbas", Source, plain},
    {11, "--amsdos", Source, plain},
    {12, "--msx", Source, plain},
    {13, "--public", Source, plain},
    {14, "--name", Source, plain},
    {15, "-v", Source, [](Asm& a) { a.verbose(); }},
    {16, "-d", Source, [](Asm& a) { a.setdebugtype(Asm::ListPass2); }},
    {17, "-1", Source, [](Asm& a) { a.setdebugtype(Asm::ListBothPasses); }},
    {18, "--err", Source, [](Asm& a) { a.errtostdout(); }},
    {19, "--nocase", Source, [](Asm& a) { a.caseinsensitive(); }},
    {20, "--alocal", Source, [](Asm& a) { a.autolocal(); }},
    {21, "-B", Source, [](Asm& a) { a.bracketonly(); }},
    {22, "--bracket", Source, [](Asm& a) { a.bracketonly(); }},
    {23, "-8", Source, [](Asm& a) { a.warn8080(); }},
    {24, "--w8080", Source, [](Asm& a) { a.warn8080(); }},
    {25, "--86", Source, [](Asm& a) { a.set86(); }},
    {26, "-I", Source, plain},
    {27, "-E", Source, plain},
    {28, "--equ", Source, plain},
    {29, "--", Source, plain},
    {30, "", Source, plain},
    {31, "-x", Source, plain},
    {32, "--version", Query, plain},
    {33, "--machine", Query, plain},
    {34, "--binfile", BinfileNull, plain},
    {35, "--binfile", BinfileEmpty, plain},
    {36, "--binfile", BinfileFolder, plain},
};
// Computed from the array, so an appended row also changes the divisor in modeof.
const std::size_t modecount = sizeof modes / sizeof modes[0];

Mode const& modeof(std::uint8_t first) {
    // With 37 rows, byte 36 stays 36, 37 wraps to row 0 and 255 to row 33, so the index stays
    // inside the table.
    return modes[first % modecount];
}

} // namespace lumox_fuzz
