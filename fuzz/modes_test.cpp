// The committed inputs keep the mode they were found with: every row of the mode table is
// pinned here, and every committed input starts with the byte of a pinned row.
#include "modes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace lumox_fuzz;

namespace {

struct Pin {
    unsigned byte;
    const char* text;
    Kind kind;
};

// Append a pin with each new row; no other line here may change.
const Pin pins[] = {
    {0, "--bin", Source},
    {1, "--hex", Source},
    {2, "--prl", Source},
    {3, "--cmd", Source},
    {4, "--plus3dos", Source},
    {5, "--tap", Source},
    {6, "--tzx", Source},
    {7, "--cdt", Source},
    {8, "--tapbas", Source},
    {9, "--tzxbas", Source},
    {10, "--cdtbas", Source},
    {11, "--amsdos", Source},
    {12, "--msx", Source},
    {13, "--public", Source},
    {14, "--name", Source},
    {15, "-v", Source},
    {16, "-d", Source},
    {17, "-1", Source},
    {18, "--err", Source},
    {19, "--nocase", Source},
    {20, "--alocal", Source},
    {21, "-B", Source},
    {22, "--bracket", Source},
    {23, "-8", Source},
    {24, "--w8080", Source},
    {25, "--86", Source},
    {26, "-I", Source},
    {27, "-E", Source},
    {28, "--equ", Source},
    {29, "--", Source},
    {30, "", Source},
    {31, "-x", Source},
    {32, "--version", Query},
    {33, "--machine", Query},
    {34, "--binfile", BinfileNull},
    {35, "--binfile", BinfileEmpty},
    {36, "--binfile", BinfileFolder},
};
const std::size_t pincount = sizeof pins / sizeof pins[0];

TEST(FuzzModes, EveryByteOfTheTableKeepsItsMode) {
    ASSERT_EQ(modecount, pincount) << "a new row needs its pin";
    for (std::size_t i = 0; i < pincount; ++i) {
        Pin const& pin = pins[i];
        ASSERT_EQ(pin.byte, i) << "pins are listed by byte";
        Mode const& mode = modeof(static_cast<std::uint8_t>(pin.byte));
        EXPECT_EQ(mode.byte, pin.byte);
        EXPECT_STREQ(mode.text, pin.text) << "byte " << pin.byte;
        EXPECT_EQ(mode.kind, pin.kind) << "byte " << pin.byte;
    }
}

// A byte past the table folds, and so would move with the next row.
TEST(FuzzModes, CommittedInputsStartWithTheByteOfARow) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (const char* folder : {"corpus", "regress"})
        for (fs::directory_entry const& e :
             fs::directory_iterator(fs::path(LUMOX_FUZZ_DIR) / folder))
            if (e.is_regular_file()) files.push_back(e.path());
    ASSERT_FALSE(files.empty());
    std::sort(files.begin(), files.end());
    for (fs::path const& file : files) {
        std::ifstream in(file, std::ios::binary);
        int const first = in.get();
        if (first == std::char_traits<char>::eof()) continue;
        EXPECT_LT(static_cast<std::size_t>(first), pincount)
            << file.string() << ": its first byte " << first
            << " is past the table, where a new row moves its mode; start it with the byte of its "
               "row, "
            << first % pincount << " while the table has " << pincount << " rows";
    }
}

} // namespace
