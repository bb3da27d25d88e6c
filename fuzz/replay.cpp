// Replays inputs through the fuzz target without libFuzzer: every file named, and every file of
// every folder named, once. Like libFuzzer it stops the run when memory use passes a bound, so
// a runaway input fails instead of taking the machine down.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// Far above what any committed input holds here, Release or sanitizers (under 600 MB).
const long RssLimitMb = 1024;

// Filled completely before the watcher thread starts and left unchanged afterwards, so both
// threads read it without a lock. Only the index below changes, hence the atomic.
std::vector<std::string> inputs;
std::atomic<std::size_t> current(0);

// The second number in statm is the resident page count: 262144 pages of 4096 bytes give 262144 *
// 4 / 1024 = 1024 MB. An unreadable file gives 0, which never trips the limit.
long residentmb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    if (!(statm >> pages >> resident)) return 0;
    return resident * (sysconf(_SC_PAGESIZE) / 1024) / 1024;
}

void watchmemory() {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        long const mb = residentmb();
        if (mb > RssLimitMb) {
            std::fprintf(stderr, "replay: %s: %ld MB resident, more than %ld MB\n",
                         inputs[current.load()].c_str(), mb, RssLimitMb);
            std::fflush(stderr);
            // Ends the process at once, without destructors or exit handlers, because the main
            // thread is still busy inside the target.
            _exit(1);
        }
    }
}

bool collect(std::string const& arg) {
    std::error_code ec;
    // A path that does not exist also counts as a file here and is reported when main tries to
    // read it.
    if (!fs::is_directory(arg, ec)) {
        inputs.push_back(arg);
        return true;
    }
    std::vector<std::string> files;
    for (fs::directory_entry const& e : fs::directory_iterator(arg, ec))
        if (e.is_regular_file(ec)) files.push_back(e.path().string());
    if (ec) return false;
    // Directory order is unspecified; sorting makes each replay run in the same order.
    std::sort(files.begin(), files.end());
    inputs.insert(inputs.end(), files.begin(), files.end());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!collect(argv[i])) {
            std::fprintf(stderr, "replay: cannot list %s\n", argv[i]);
            return 1;
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "usage: %s FILE-OR-FOLDER...\n", argv[0]);
        return 1;
    }
    // Detached because its loop never returns and could not be joined.
    std::thread(watchmemory).detach();
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        current = i;
        std::ifstream in(inputs[i], std::ios::binary);
        std::string const bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "replay: cannot read %s\n", inputs[i].c_str());
            return 1;
        }
        // Printed before the call, so that if the target aborts, the log already names the input.
        std::fprintf(stderr, "replay: %s\n", inputs[i].c_str());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::fprintf(stderr, "replay: %zu inputs ran\n", inputs.size());
    return 0;
}
