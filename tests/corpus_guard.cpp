// The generated 37,599-line benchmark corpus assembles through the shared library to exactly the
// bytes GNU as gives for the same file, and to a known digest, so a faster engine cannot drift.
#include "shared_library.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "z80_oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// bench/gencorpus.py 37599 (default layout and seed, a source whose MD5 is
// 0a04c27f10e5dc02ffc6ad10c35810be): GNU as (z80-unknown-coff-as -march=z80+xyhl+sli, then
// objcopy -O binary) gives 65,280 code bytes whose MD5 is corpusmd5.
char const* const corpuslines = "37599";
char const* const corpusmd5 = "fefbfa639f95f70c872000ea53b7e356";

TEST(CorpusGuard, MatchesGnuAsAndKnownDigest) {
    fs::path const generator = LUMOX_GENCORPUS;
    // The generator is part of the tree: a missing one must not pass quietly.
    ASSERT_TRUE(fs::is_regular_file(generator))
        << "corpus generator not found at " << generator.string();
    LUMOX_REQUIRE_TOOL("python3");
    LUMOX_REQUIRE_TOOL("z80-unknown-coff-as");
    LUMOX_REQUIRE_TOOL("md5sum");
    ASSERT_NE(lumox_test::libcompile(), nullptr)
        << "cannot load " << lumox_test::libraryname << " or its export";

    lumox_test::TempDir dir;
    fs::path const source = dir.path / "corpus.asm";
    std::string output;
    ASSERT_EQ(lumox_test::runtool("python3 \"" + generator.string() + "\" " + corpuslines +
                                      " -o \"" + source.string() + "\"",
                                  dir.path / "gen.txt", output),
              0)
        << output;

    fs::path const startdir = fs::current_path();
    lumox_test::Result r;
    lumox_test::run(r, "--binfile", source.string().c_str());
    // A "--binfile" call leaves the working directory in the source's folder.
    fs::current_path(startdir);
    ASSERT_EQ(r.ret, 0) << r.file() << ":" << r.iErrFileLine << ": " << r.message();
    std::string const code = r.code().substr(2);

    oracle::Output const gnu = oracle::z80asfile(source);
    ASSERT_TRUE(gnu.ok) << gnu.diagnostics;
    std::string const expected(gnu.bytes.begin(), gnu.bytes.end());
    // The first difference, rather than two 64 KiB dumps.
    auto const diff = std::mismatch(code.begin(), code.end(), expected.begin(), expected.end());
    EXPECT_TRUE(diff.first == code.end() && diff.second == expected.end())
        << "sizes " << code.size() << " and " << expected.size() << ", first difference at offset "
        << (diff.first - code.begin());

    fs::path const binary = dir.path / "code.bin";
    std::ofstream(binary, std::ios::binary) << code;
    ASSERT_EQ(
        lumox_test::runtool("md5sum \"" + binary.string() + "\"", dir.path / "md5.txt", output), 0)
        << output;
    EXPECT_EQ(output.substr(0, output.find(' ')), corpusmd5);
}

} // namespace
