// A C++ host that shows the library's listing, verbose lines and warnings in a window of its own
// captures them by redirecting std::cout and std::cerr, which the library shares with it through
// the platform's C++ runtime. Whatever format state the host left on those streams, the texts are
// the library's, and the host's state is as it left it afterwards.
#include "shared_library.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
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
        stream << std::hex << std::showbase << std::uppercase << std::setfill('*');
        stream.width(12);
        flags = stream.flags();
    }
    ~Captured() {
        stream.rdbuf(saved);
        stream.copyfmt(savedformat);
    }
    std::string str() const { return text.str(); }
    int flushes() const { return text.flushes; }
    void expectstateunchanged() const {
        EXPECT_EQ(stream.flags(), flags);
        EXPECT_EQ(stream.width(), 12);
        EXPECT_EQ(stream.fill(), '*');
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
