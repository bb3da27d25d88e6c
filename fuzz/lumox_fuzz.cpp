// Fuzz target for `compile`: the first byte picks the mode, the rest is the source text. Besides
// sanitizer reports it stops on dishonest results: an internal fault, a failure without a
// message, an error placed on a line whose prefix assembles, a success without code, a moved
// working directory, error locations kept after the call. After a good assembly every writer runs
// too, through the engine facade.
#include "asm.h"
#include "errorsbuf.h"
#include "internal_fault.h"
#include "lumox2.h"
#include "modes.h"
#include "output_check.h"
#include "platform.h"

#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <streambuf>
#include <string>

namespace {

using namespace lumox_fuzz;

// Swallows everything: the engine writes listings, warnings and progress to the standard streams.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

[[noreturn]] void finding(const char* what, Mode const& mode, std::string const& detail) {
    std::fprintf(stderr, "lumox_fuzz: %s (mode byte %u, \"%s\"): %s\n", what,
                 static_cast<unsigned>(mode.byte), mode.text, detail.c_str());
    std::abort();
}

std::string workdir() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

void release(COMPILED_INFO& info) {
    std::free(info.czCompiled);
    std::free(info.czErrFileName);
    std::free(info.czErrMessage);
    std::free(info.arrSourceSymbols);
}

struct Outcome {
    int result;
    int line;
    std::string file;
    std::string message;
};

Outcome run(Mode const& mode, const char* text) {
    COMPILED_INFO info;
    std::string const before = workdir();
    int const result = compile(mode.text, text, &info);
    Outcome o{result, info.iErrFileLine, info.czErrFileName ? info.czErrFileName : "",
              info.czErrMessage ? info.czErrMessage : ""};
    bool const codeless = result == 0 && mode.kind != Query && !info.czCompiled;
    release(info);
    if (workdir() != before) finding("working directory changed", mode, before);
    // The host keeps no locations, and so no memory, from a finished call.
    if (!CompilationErrors::errorsList.empty())
        finding("the error list keeps entries after the call", mode,
                std::to_string(CompilationErrors::errorsList.size()));
    if (result != 0 && result != 1) finding("result neither 0 nor 1", mode, std::to_string(result));
    if (result == 1 && o.message.empty()) finding("failure without a message", mode, "");
    if (lumox_test::internalfaultmessage(o.message)) finding("internal fault", mode, o.message);
    if (codeless) finding("success without a code block", mode, "");
    return o;
}

// The text up to and including its line-th line, or the whole text when it is shorter.
std::string firstlines(std::string const& text, int line) {
    std::size_t end = 0;
    for (int n = 0; n < line; ++n) {
        end = text.find('\n', end);
        if (end == std::string::npos) return text;
        ++end;
    }
    return text.substr(0, end);
}

bool endswith(std::string const& s, std::string const& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// An error is reported at its own statement: the source cut after the reported line fails too.
void checkplace(Mode const& mode, std::string const& text, Outcome const& o) {
    // Only the scratch source's own lines can be cut; a text naming it may include itself.
    if (o.line < 1 || !endswith(o.file, "dummy.asm")) return;
    if (text.find("dummy") != std::string::npos) return;
    // An error inside an expansion is placed at the body line of the macro, which may be
    // complete in the prefix and called only later.
    std::string upper(text);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.find("MACRO") != std::string::npos) return;
    std::string const prefix = firstlines(text, o.line);
    if (prefix.size() == text.size()) return;
    if (run(mode, prefix.c_str()).result == 0)
        finding("error reported at a line whose prefix assembles", mode,
                "line " + std::to_string(o.line) + ": " + o.message);
}

// The same source through the facade, then every output path.
void checkoutputs(Mode const& mode, std::string const& text) {
    CompilationErrors::Clear();
    platform::ScratchFile scratch;
    std::string error;
    if (!scratch.create("dummy.asm", text, error)) return;
    Asm assembler;
    try {
        mode.configure(assembler);
        assembler.loadfile(scratch.path());
        assembler.processfile();
    } catch (std::exception const& e) {
        finding("compile succeeded but the facade run failed", mode, e.what());
    }
    lumox_test::OutputRun const run = lumox_test::runoutputs(assembler);
    for (std::string const& refusal : run.refusals)
        if (refusal.empty()) finding("an output path failed without a message", mode, "");
    for (std::string const& fault : run.faults)
        finding("an output path ended in an internal fault", mode, fault);
    // The facade, unlike compile, leaves what its writers recorded: the next input's check of
    // the list must see only what its own call left.
    CompilationErrors::Clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Mode const& mode = modeof(data[0]);
    // compile reads the text up to its first NUL.
    std::string const input(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string const text(input.c_str());

    static NullBuffer null;
    lumox_test::Redirect mout(std::cout, &null);
    lumox_test::Redirect merr(std::cerr, &null);
    lumox_test::Redirect mlog(std::clog, &null);

    switch (mode.kind) {
    case Query: run(mode, text.c_str()); break;
    case BinfileNull:
    case BinfileEmpty:
    case BinfileFolder: {
        const char* const path = mode.kind == BinfileNull    ? nullptr
                                 : mode.kind == BinfileEmpty ? ""
                                                             : "./";
        if (run(mode, path).result == 0) finding("no source file, yet success", mode, "");
        break;
    }
    case Source: {
        Outcome const o = run(mode, text.c_str());
        if (o.result == 1)
            checkplace(mode, text, o);
        else
            checkoutputs(mode, text);
        break;
    }
    }
    return 0;
}
