// A private temporary folder, removed with everything in it at the end of its scope.
#ifndef LUMOX_TESTS_TEMP_DIR_H
#define LUMOX_TESTS_TEMP_DIR_H

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace lumox_test {

// One per call or test: test executables run in parallel.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        std::mt19937_64 gen((static_cast<unsigned long long>(rd()) << 32) ^ rd());
        for (;;) {
            path = std::filesystem::temp_directory_path() / ("lumox_test_" + std::to_string(gen()));
            if (std::filesystem::create_directory(path)) break;
        }
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(TempDir const&) = delete;
    TempDir& operator=(TempDir const&) = delete;
    // The quoted path of a file in the folder, for a command line.
    std::string file(char const* name) const { return "\"" + (path / name).string() + "\""; }
    std::filesystem::path path;
};

} // namespace lumox_test

#endif
