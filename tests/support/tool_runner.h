// Runs an independent reader (tzxlist, srec_cat) on a file and captures what it prints.
// A missing tool (a reader, or an oracle of the encoder tests) skips the test visibly, but fails
// it when the CI variable is set, where the tools are part of the environment. Windows builds
// always skip: the tools are Debian ones.
#ifndef LUMOX_TESTS_TOOL_RUNNER_H
#define LUMOX_TESTS_TOOL_RUNNER_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace lumox_test {

inline bool toolavailable(std::string const& tool) {
#ifdef _WIN32
    (void)tool;
    return false;
#else
    std::string const probe = "command -v " + tool + " >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
#endif
}

inline bool incienvironment() {
    char const* ci = std::getenv("CI");
    return ci && *ci;
}

// Runs the command line with both streams captured; returns the exit status.
inline int runtool(std::string const& commandline, std::filesystem::path const& capture,
                   std::string& output) {
    std::string const full = commandline + " >\"" + capture.string() + "\" 2>&1";
    int const status = std::system(full.c_str());
    std::ifstream in(capture, std::ios::binary);
    output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return status;
}

} // namespace lumox_test

// Use at the top of a test body, or in a helper before the part that needs the tool; `what`
// is a string literal naming it.
#ifdef _WIN32
#define LUMOX_REQUIRE(available, what) GTEST_SKIP() << what " is not run on Windows builds"
#else
#define LUMOX_REQUIRE(available, what)                                                             \
    do {                                                                                           \
        if (!(available)) {                                                                        \
            if (lumox_test::incienvironment())                                                     \
                FAIL() << what " missing: it is required when CI is set";                          \
            GTEST_SKIP() << what " missing";                                                       \
        }                                                                                          \
    } while (0)
#endif
#define LUMOX_REQUIRE_TOOL(tool) LUMOX_REQUIRE(lumox_test::toolavailable(tool), tool)

#endif
