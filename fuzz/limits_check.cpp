// A fuzz target that misbehaves on purpose, for fuzz/run.sh: under the limits of the fuzz run the
// input "hang" must be reported as a timeout, "grow N" (memory growing up to N MB) and "alloc N"
// (one block of N MB) as out-of-memory. Anything else returns at once.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string const input(reinterpret_cast<const char*>(data), size);
    if (input == "hang") {
        for (volatile unsigned long spins = 0;; spins = spins + 1) {
        }
    }
    if (input.rfind("grow ", 0) == 0) {
        // Slow enough that the memory check, once a second, stops it near the limit.
        std::size_t const blockmb = 8;
        std::size_t const blocks = std::strtoul(input.c_str() + 5, nullptr, 10) / blockmb;
        std::vector<std::unique_ptr<char[]>> held;
        while (held.size() < blocks) {
            held.emplace_back(new char[blockmb << 20]);
            std::memset(held.back().get(), 1, blockmb << 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (input.rfind("alloc ", 0) == 0) {
        std::size_t const mb = std::strtoul(input.c_str() + 6, nullptr, 10);
        void* volatile block = std::malloc(mb << 20);
        std::free(block);
    }
    return 0;
}
