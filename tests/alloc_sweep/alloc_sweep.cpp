// Memory exhausted inside a call: each allocation of one call is refused in turn, through a malloc
// of this program's own that interposes glibc's for the whole process, the library included. Every
// outcome must be the unfailed call's success or a failure that says so, with nothing left behind:
// no allocation of the call still live once the record is freed, no scratch folder under TEMP.
// glibc only (its __libc_* entries), and no sanitizer, which brings a malloc of its own.
#include "shared_library.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <malloc.h>
#include <regex>
#include <streambuf>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

extern "C" {
void* __libc_malloc(std::size_t size) noexcept;
void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
void* __libc_realloc(void* ptr, std::size_t size) noexcept;
void __libc_free(void* ptr) noexcept;
void* __libc_memalign(std::size_t alignment, std::size_t size) noexcept;
}

namespace {

// Nothing here may allocate: the table of live pointers is fixed, open addressing with
// tombstones, emptied before every armed call. The calls run on this thread alone (their sources
// are far too small for the library's scan threads).
constexpr std::size_t Slots = std::size_t(1) << 16;
void* slots[Slots];
char tombstonemark;
void* const tombstone = &tombstonemark;

struct Counter {
    bool armed;
    // Allocations seen while armed; the one numbered failat is refused (0: none).
    unsigned long count;
    unsigned long failat;
    std::size_t live;
    bool overflow;
} counter;

std::size_t slotof(void* p) {
    auto const v = reinterpret_cast<std::uintptr_t>(p);
    return static_cast<std::size_t>((v >> 4) * 0x9E3779B97F4A7C15ull) & (Slots - 1);
}

void track(void* p) {
    if (!p) return;
    std::size_t i = slotof(p);
    for (std::size_t n = 0; n < Slots; ++n, i = (i + 1) & (Slots - 1)) {
        if (slots[i] == nullptr || slots[i] == tombstone) {
            slots[i] = p;
            ++counter.live;
            return;
        }
    }
    counter.overflow = true;
}

// Whether p was an allocation of an armed call, which it no longer is.
bool untrack(void* p) {
    if (!p || counter.live == 0) return false;
    std::size_t i = slotof(p);
    for (std::size_t n = 0; n < Slots && slots[i] != nullptr; ++n, i = (i + 1) & (Slots - 1)) {
        if (slots[i] == p) {
            slots[i] = tombstone;
            --counter.live;
            return true;
        }
    }
    return false;
}

bool refuse() {
    if (!counter.armed) return false;
    return ++counter.count == counter.failat;
}

void* tracked(void* p) {
    if (counter.armed) track(p);
    return p;
}

void* aligned(std::size_t alignment, std::size_t size) {
    if (refuse()) {
        errno = ENOMEM;
        return nullptr;
    }
    return tracked(__libc_memalign(alignment, size));
}

} // namespace

extern "C" {

void* malloc(std::size_t size) noexcept {
    if (refuse()) {
        errno = ENOMEM;
        return nullptr;
    }
    return tracked(__libc_malloc(size));
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    if (refuse()) {
        errno = ENOMEM;
        return nullptr;
    }
    return tracked(__libc_calloc(count, size));
}

void* realloc(void* ptr, std::size_t size) noexcept {
    if (refuse()) {
        errno = ENOMEM;
        return nullptr;
    }
    void* const p = __libc_realloc(ptr, size);
    // A refused realloc keeps the old block; realloc(ptr, 0) frees it and returns null.
    if (p == nullptr && size != 0) return nullptr;
    bool const wastracked = untrack(ptr);
    if (counter.armed || wastracked) track(p);
    return p;
}

void free(void* ptr) noexcept {
    untrack(ptr);
    __libc_free(ptr);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    void* const p = aligned(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    return aligned(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
    return aligned(alignment, size);
}

void* valloc(std::size_t size) noexcept {
    return aligned(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)), size);
}

void* pvalloc(std::size_t size) noexcept {
    std::size_t const page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return aligned(page, (size + page - 1) / page * page);
}

} // extern "C"

namespace {

namespace fs = std::filesystem;

// Swallows the error lines of the failed calls, without allocating.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(char const*, std::streamsize n) override { return n; }
};

struct Outcome {
    int ret = -1;
    // The code with its load address, or a query's answer.
    std::string code;
    std::string symbols;
    bool hasmessage = false;
    std::string message;
    std::string file;
    int line = -1;
    unsigned long allocations = 0;
    std::size_t live = 0;
    bool overflow = false;
};

// One call with its failat-th allocation refused (0: none), its record freed before the count of
// what is still live.
Outcome sweepcall(char const* mode, char const* text, unsigned long failat) {
    Outcome o;
    {
        lumox_test::Result r;
        std::memset(slots, 0, sizeof slots);
        counter = Counter{true, 0, failat, 0, false};
        lumox_test::run(r, mode, text);
        counter.armed = false;
        o.ret = r.ret;
        o.code = r.iCompiledSize >= 0 ? r.code() : r.czCompiled ? r.czCompiled : "";
        o.symbols = r.arrSourceSymbols ? r.arrSourceSymbols : "";
        o.hasmessage = r.czErrMessage != nullptr;
        o.message = r.message();
        // The scratch folder's name is new in every call.
        o.file = std::regex_replace(r.file(), std::regex("/lumox2-[A-Za-z0-9]{6}/"), "/lumox2-*/");
        o.line = r.iErrFileLine;
        o.allocations = counter.count;
    }
    o.live = counter.live;
    o.overflow = counter.overflow;
    return o;
}

struct SweepCase {
    char const* name;
    char const* mode;
    // The first is compiled: the text itself, or with "--binfile" the path of that file, written
    // into the case's folder with the others.
    std::vector<std::pair<char const*, std::string>> files;
    // The unfailed call's outcome: a success, or a source error with its message.
    char const* message;
};

void PrintTo(SweepCase const& c, std::ostream* os) {
    *os << c.name;
}

class AllocationSweep : public ::testing::TestWithParam<SweepCase> {
protected:
    void SetUp() override {
        ASSERT_NE(lumox_test::libcompile(), nullptr)
            << "cannot load " << lumox_test::libraryname << " or its export";
        startdir = fs::current_path();
        root = fs::temp_directory_path() /
               ("lumox2-sweep-" + std::to_string(::getpid()) + "-" + GetParam().name);
        fs::remove_all(root);
        fs::create_directories(root / "src");
        fs::create_directories(root / "temp");
        char const* temp = std::getenv("TEMP");
        hadtemp = temp != nullptr;
        if (temp) oldtemp = temp;
        ::setenv("TEMP", (root / "temp").c_str(), 1);
        savedcerr = std::cerr.rdbuf(&swallowed);
    }
    void TearDown() override {
        std::cerr.rdbuf(savedcerr);
        if (hadtemp)
            ::setenv("TEMP", oldtemp.c_str(), 1);
        else
            ::unsetenv("TEMP");
        std::error_code ec;
        fs::current_path(startdir, ec);
        fs::remove_all(root, ec);
    }

    fs::path startdir;
    fs::path root;
    bool hadtemp = false;
    std::string oldtemp;
    NullBuffer swallowed;
    std::streambuf* savedcerr = nullptr;
};

TEST_P(AllocationSweep, EveryRefusedAllocationFailsCleanly) {
    SweepCase const& c = GetParam();
    std::string text = c.files.front().second;
    if (std::string(c.mode) == "--binfile") {
        for (auto const& f : c.files)
            std::ofstream(root / "src" / f.first, std::ios::binary) << f.second;
        text = (root / "src" / c.files.front().first).string();
    }
    fs::path const tempdir = root / "temp";
    auto call = [&](unsigned long failat) {
        Outcome o = sweepcall(c.mode, text.c_str(), failat);
        fs::current_path(startdir);
        return o;
    };

    // Lazily built state (the library loaded, the runtime's first uses) is no leak of a call.
    call(0);
    Outcome const unfailed = call(0);
    ASSERT_EQ(unfailed.ret, *c.message ? 1 : 0) << unfailed.message;
    ASSERT_EQ(unfailed.message, c.message);
    ASSERT_EQ(unfailed.code.empty(), unfailed.ret != 0);
    ASSERT_EQ(unfailed.live, 0u);
    ASSERT_GT(unfailed.allocations, 0u);
    RecordProperty("allocations", std::to_string(unfailed.allocations));

    unsigned long n = 1;
    Outcome o;
    for (;; ++n) {
        // The allocations are the same from call to call: the sweep ends one past them.
        ASSERT_LE(n, unfailed.allocations + 1);
        o = call(n);
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " +
                     std::to_string(unfailed.allocations) + " refused");
        ASSERT_FALSE(o.overflow);
        if (o.ret == unfailed.ret && o.message == unfailed.message) {
            EXPECT_EQ(o.code, unfailed.code);
            EXPECT_EQ(o.symbols, unfailed.symbols);
            EXPECT_EQ(o.line, unfailed.line);
            // The copy of the file name is the failure's last allocation: refused, the name
            // alone is missing.
            if (o.file != unfailed.file) {
                EXPECT_EQ(o.file, "");
            }
        } else {
            EXPECT_EQ(o.ret, 1);
            // The message's buffer is the call's first allocation: refused, the call fails
            // untold. After it every failure is told, and a missing file would be a lie here,
            // every file being there.
            if (n > 1 || o.hasmessage) {
                EXPECT_TRUE(o.hasmessage);
                EXPECT_EQ(o.message.rfind("std::bad_alloc", 0), 0u) << o.message;
            }
        }
        EXPECT_EQ(o.live, 0u) << "allocations of the call still live: " << o.message;
        EXPECT_TRUE(fs::is_empty(tempdir)) << o.message;
        fs::remove_all(tempdir);
        fs::create_directories(tempdir);
        if (o.allocations < n) break;
    }
    // The last refusal came after the call's last allocation: the unfailed outcome.
    EXPECT_EQ(n, unfailed.allocations + 1);
    EXPECT_EQ(o.ret, unfailed.ret);
    EXPECT_EQ(o.file, unfailed.file);
    EXPECT_EQ(o.allocations, unfailed.allocations);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, AllocationSweep,
    ::testing::Values(
        SweepCase{"Text",
                  "",
                  {{"", "\tORG 8000h\nCOUNT\tEQU 3\nPAIR\tMACRO XX,YY\n\tDB XX,YY\n\tENDM\n"
                        "START:\tLD A,COUNT\n\tLD HL,TEXT\n\tPAIR 1,2\n\tREPT 2\n\tNOP\n\tENDM\n"
                        "\tRET\nTEXT:\tDB \"HI\",0\n"}},
                  ""},
        SweepCase{"Binfile",
                  "--binfile",
                  {{"main.asm", "\tORG 8000h\nSTART:\tLD A,1\n\tINCLUDE \"part.asm\"\n"
                                "\tINCBIN \"data.bin\"\n\tRET\n"},
                   {"part.asm", "PART:\tLD B,2\n"},
                   {"data.bin", std::string("\x01\x02\x00\xFF", 4)}},
                  ""},
        SweepCase{"Query", "--version", {{"", ""}}, ""},
        SweepCase{"SourceError",
                  "",
                  {{"", "\tORG 8000h\nNEAR\tMACRO\n\tLD A,NOPE\n\tENDM\n\tNOP\n\tNEAR\n"}},
                  "Symbol 'NOPE' is undefined in \"NEAR\"\n"}),
    [](::testing::TestParamInfo<SweepCase> const& info) { return std::string(info.param.name); });

} // namespace
