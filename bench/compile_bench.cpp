// In-process cost of `compile`: a 10-line source given as text, and the 37,599-line generated
// corpus given as a file. Generates the corpus into a temporary folder at start.
#include "lumox2.h"
#include "shared_library.h"
#include "temp_dir.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Assembled with "--bin", so this text itself is the source. Each line ends in \n and the labels
// start at column one.
char const* const tenlines = "\torg 8000h\n"
                             "start:\tld hl, 4000h\n"
                             "\tld de, 4001h\n"
                             "\tld bc, 17FFh\n"
                             "\tld (hl), 0\n"
                             "\tldir\n"
                             "loop:\tdjnz loop\n"
                             "\tcall done\n"
                             "\tjr start\n"
                             "done:\tret\n";

void compileonce(benchmark::State& state, char const* mode, char const* text) {
    for (auto _ : state) {
        // Built anew on every pass, because the library overwrites the record's pointer fields
        // without freeing what they held. Its construction and destruction therefore count towards
        // the measured time.
        lumox_test::Result r;
        r.ret = compile(mode, text, &r);
        if (r.ret != 0) {
            // SkipWithError only marks the run as failed and does not leave the loop, hence the
            // break after it.
            state.SkipWithError(("compile failed: " + r.message()).c_str());
            break;
        }
        benchmark::DoNotOptimize(r.czCompiled);
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already taken out the flags it knows, so whatever is left is a mistake and
    // stops the run before the corpus is generated.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    fs::path const generator = LUMOX_GENCORPUS;
    lumox_test::TempDir dir;
    std::string const corpus = (dir.path / "corpus37599.asm").string();
    // Both paths are quoted so that a folder name with spaces reaches the shell as one argument.
    std::string const command =
        "python3 \"" + generator.string() + "\" 37599 -o \"" + corpus + "\"";
    if (!fs::is_regular_file(generator) || std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "cannot generate the corpus with %s\n", generator.string().c_str());
        return 1;
    }

    benchmark::RegisterBenchmark("compile/10 lines", compileonce, "--bin", tenlines)
        ->Unit(benchmark::kMicrosecond);
    // Registration stores the pointer, not the characters, so corpus and dir must live until
    // RunSpecifiedBenchmarks returns.
    benchmark::RegisterBenchmark("compile/37599 lines --binfile", compileonce, "--binfile",
                                 corpus.c_str())
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
