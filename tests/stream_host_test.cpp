// A C++ host that shows the library's listing, verbose lines and warnings in a window of its own
// captures them by redirecting std::cout and std::cerr, which the library shares with it through
// the platform's C++ runtime. Whatever format state the host left on those streams, the texts are
// the library's, and the host's stream objects never change, not even during a call.
#include "shared_library.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iomanip>
#include <iostream>
#include <locale>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A host's window: keeps the text and counts the flushes.
class Window : public std::stringbuf {
public:
    int flushes = 0;

protected:
    int sync() override {
        ++flushes;
        return 0;
    }
};

// Redirects one stream for the test's lifetime, with a host's format state on it.
class Captured {
public:
    explicit Captured(std::ostream& os) : stream(os), saved(os.rdbuf(&text)), savedformat(nullptr) {
        savedformat.copyfmt(stream);
        stream << std::hex << std::showbase << std::uppercase << std::setfill('*')
               << std::setprecision(3);
        stream.width(12);
        flags = stream.flags();
    }
    ~Captured() {
        stream.rdbuf(saved);
        stream.copyfmt(savedformat);
    }
    std::string str() const { return text.str(); }
    int flushes() const { return text.flushes; }
    // Safe from another thread while the library runs: it only reads the stream object.
    bool stateunchanged() const {
        return stream.flags() == flags && stream.width() == 12 && stream.precision() == 3 &&
               stream.fill() == '*' && stream.getloc() == std::locale::classic() &&
               stream.rdbuf() == &text;
    }
    void expectstateunchanged() const {
        EXPECT_EQ(stream.flags(), flags);
        EXPECT_EQ(stream.width(), 12);
        EXPECT_EQ(stream.precision(), 3);
        EXPECT_EQ(stream.fill(), '*');
        EXPECT_EQ(stream.getloc(), std::locale::classic());
        EXPECT_EQ(stream.rdbuf(), &text);
    }

private:
    std::ostream& stream;
    Window text;
    std::streambuf* saved;
    std::ios savedformat;
    std::ios::fmtflags flags;
};

class StreamHost : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        GTEST_SKIP()
            << "the Windows DLL carries a C++ runtime, and so standard streams, of its own";
#endif
        ASSERT_NE(lumox_test::libcompile(), nullptr)
            << "cannot load " << lumox_test::libraryname << " or its export";
    }
};

TEST_F(StreamHost, ListingAndWarningReachTheHostsRedirectedStreams) {
    std::string out, err;
    {
        Captured const cout(std::cout);
        Captured const cerr(std::cerr);
        lumox_test::Result r;
        lumox_test::run(r, "-d", "\tNOP\n");
        EXPECT_EQ(r.ret, 0) << r.message();
        lumox_test::Result w;
        lumox_test::run(w, "", "\tcp (5)\n");
        EXPECT_EQ(w.ret, 0) << w.message();
        cout.expectstateunchanged();
        cerr.expectstateunchanged();
        out = cout.str();
        err = cerr.str();
    }
    EXPECT_EQ(out, "0000:00\t\tNOP\n");
    EXPECT_EQ(err, "WARNING: looks like a non existent instruction\n");
}

TEST_F(StreamHost, VerboseCountsAreDecimalWhateverTheHostsFlags) {
    std::string source;
    for (int i = 0; i < 200; ++i)
        source += "\tNOP\n";
    std::string err;
    {
        Captured const cerr(std::cerr);
        lumox_test::Result r;
        lumox_test::run(r, "-v", source.c_str());
        EXPECT_EQ(r.ret, 0) << r.message();
        cerr.expectstateunchanged();
        err = cerr.str();
    }
    // The file name is the library's temporary folder, random letters and digits that may well
    // read "0x" or "0X": only what follows the name is checked.
    std::istringstream lines(err);
    std::string line;
    std::vector<std::string> counts;
    while (std::getline(lines, line)) {
        EXPECT_EQ(line.find('*'), std::string::npos) << err;
        auto const in = line.rfind(" in ");
        if (line.compare(0, 13, "Loading file:") == 0 ||
            line.compare(0, 22, "Finished loading file:") == 0) {
            ASSERT_NE(in, std::string::npos) << err;
            counts.push_back(line.substr(in + 4));
        }
    }
    EXPECT_EQ(counts, (std::vector<std::string>{"0", "200"})) << err;
}

// An IDE logs from its UI thread while a worker assembles: the UI thread's std::cout and std::cerr
// keep the state it set on them all through the calls, which read and write nothing of theirs.
TEST_F(StreamHost, AnotherThreadSeesTheHostsOwnStreamsDuringCalls) {
    std::string listing, verbose, warnings;
    for (int i = 0; i < 50; ++i) {
        listing += "\tNOP\n";
        verbose += "\tNOP\n";
        warnings += "\tEX (SP),IX\n";
    }
    std::string out, err;
    long reads = 0, changed = 0;
    {
        Captured const cout(std::cout);
        Captured const cerr(std::cerr);
        std::atomic<bool> calling{true};
        std::thread host([&] {
            while (calling.load()) {
                ++reads;
                if (!cout.stateunchanged() || !cerr.stateunchanged()) ++changed;
            }
        });
        for (int i = 0; i < 20; ++i) {
            lumox_test::Result l, v, w;
            lumox_test::run(l, "-d", listing.c_str());
            lumox_test::run(v, "-v", verbose.c_str());
            lumox_test::run(w, "--w8080", warnings.c_str());
            EXPECT_EQ(l.ret + v.ret + w.ret, 0) << l.message() << v.message() << w.message();
        }
        calling = false;
        host.join();
        out = cout.str();
        err = cerr.str();
    }
    EXPECT_GT(reads, 0);
    EXPECT_EQ(changed, 0) << "of " << reads << " reads";
    // The listing's addresses and the verbose counts in the default format.
    EXPECT_NE(out.find("0031:00\t\tNOP\n"), std::string::npos) << out.substr(0, 200);
    EXPECT_NE(err.find(" in 50\n"), std::string::npos) << err.substr(0, 400);
    std::string const warning = "WARNING: not a 8080 instruction\n";
    std::size_t found = 0;
    for (std::size_t at = err.find(warning); at != std::string::npos;
         at = err.find(warning, at + 1))
        ++found;
    // Once per pass for each of the 50 statements, in each of the 20 calls.
    EXPECT_EQ(found, 2u * 50u * 20u);
    EXPECT_EQ(out.find('*'), std::string::npos);
    EXPECT_EQ(err.find('*'), std::string::npos);
}

// A locale that groups digits: "200" would read "2,0,0".
struct Grouping : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    std::string do_grouping() const override { return "\1"; }
};

// New stream objects take the global locale: the library's texts keep the classic one.
TEST_F(StreamHost, TheHostsGlobalLocaleDoesNotReachTheTexts) {
    std::locale const saved =
        std::locale::global(std::locale(std::locale::classic(), new Grouping));
    std::string err;
    {
        Captured const cerr(std::cerr);
        lumox_test::Result r;
        lumox_test::run(r, "-v",
                        "\tNOP\n\tNOP\n\tNOP\n\tNOP\n\tNOP\n\tNOP\n\tNOP\n\tNOP\n\tNOP\n\tNOP\n");
        EXPECT_EQ(r.ret, 0) << r.message();
        err = cerr.str();
    }
    std::locale::global(saved);
    EXPECT_NE(err.find(" in 10\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("1,0"), std::string::npos) << err;
}

// std::cerr is tied to std::cout: a warning flushes the host's standard output first, as it did
// when the library wrote through the host's std::cerr.
TEST_F(StreamHost, AWarningFlushesTheHostsStandardOutputFirst) {
    ASSERT_EQ(std::cerr.tie(), &std::cout);
    Captured const cout(std::cout);
    Captured const cerr(std::cerr);
    lumox_test::Result r;
    lumox_test::run(r, "--w8080", "\tEX (SP),IX\n");
    EXPECT_EQ(r.ret, 0) << r.message();
    EXPECT_EQ(cout.str(), "");
    EXPECT_GE(cout.flushes(), 1);
    EXPECT_NE(cerr.str().find("WARNING"), std::string::npos);
}

// std::cerr flushes after every write (unitbuf), the library's writes included: the verbose
// lines of a load that fails, which no std::endl follows, are not held back past the call.
TEST_F(StreamHost, TheHostsErrorStreamStillFlushesEveryWrite) {
    Captured const cerr(std::cerr);
    ASSERT_TRUE(std::cerr.flags() & std::ios::unitbuf);
    lumox_test::Result r;
    lumox_test::run(r, "-v", "\tINCLUDE missing_file.asm\n");
    EXPECT_EQ(r.ret, 1);
    EXPECT_NE(cerr.str().find("Loading file: "), std::string::npos) << cerr.str();
    EXPECT_GE(cerr.flushes(), 1);
}

} // namespace
