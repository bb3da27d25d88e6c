// A C++ host that shows the library's listing, verbose lines and warnings in a window of its own
// captures them by redirecting std::cout and std::cerr, which the library shares with it through
// the platform's C++ runtime. Whatever format state the host left on those streams, the texts are
// the library's, and the host's stream objects keep the state the host gave them: the one change,
// at the end of a call, is a stream left bad where its buffer refused a write or a flush, as the
// host's own write would have left it.
#include "shared_library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <locale>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Redirects one stream into a host's window for the test's lifetime, with a host's format state
// on it.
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
    std::stringbuf text;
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
// keep the state it set on them all through the calls, which write only into their buffers.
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

// A locale that groups digits: "10" would read "1,0".
struct Grouping : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    std::string do_grouping() const override { return "\1"; }
};

// The order in which the host's buffers first saw each kind of event ("cout-flush"), across the
// buffers of one call.
std::vector<std::string> journal;

void note(std::string const& event) {
    if (std::find(journal.begin(), journal.end(), event) == journal.end()) journal.push_back(event);
}

// A host's buffer: keeps what reaches it and notes its writes and flushes. One that refuses takes
// nothing, as on a full disk or a closed pipe; one whose flush fails takes every character and
// cannot pass them on, as stdio on /dev/full. Having no put area, it sees every write.
class Tape : public std::streambuf {
public:
    explicit Tape(char const* name) : name(name) {}
    std::string text;
    bool refuses = false;
    bool flushfails = false;
    // What the host does at the buffer's first write, as another thread of its might.
    void (*atfirstwrite)() = nullptr;

protected:
    int overflow(int c) override {
        if (refuses || traits_type::eq_int_type(c, traits_type::eof())) return traits_type::eof();
        written();
        text.push_back(traits_type::to_char_type(c));
        return c;
    }
    std::streamsize xsputn(char const* s, std::streamsize n) override {
        if (refuses) return 0;
        written();
        text.append(s, static_cast<std::size_t>(n));
        return n;
    }
    int sync() override {
        note(name + "-flush");
        return flushfails ? -1 : 0;
    }

private:
    void written() {
        note(name + "-write");
        if (atfirstwrite) std::exchange(atfirstwrite, nullptr)();
    }
    std::string name;
};

// The host of one row: std::cout and std::cerr on tapes of their own, and a third stream of the
// host's, "log", which a row may tie std::cerr to.
struct Host {
    Tape out{"cout"}, err{"cerr"}, logtape{"log"};
    std::ostream log{&logtape};
};

std::string quoted(std::string const& text) {
    std::string q = "\"";
    for (char c : text)
        q += c == '\n' ? std::string("\\n") : c == '\t' ? std::string("\\t") : std::string(1, c);
    return q + "\"";
}

std::string statename(std::ios const& s) {
    if (s.rdstate() == std::ios::goodbit) return "good";
    std::string name;
    if (s.rdstate() & std::ios::badbit) name += "bad";
    if (s.rdstate() & std::ios::failbit) name += name.empty() ? "fail" : "|fail";
    return name;
}

// The temporary source's folder is random: verbose lines name the file alone.
std::string scratchless(std::string text) {
    return std::regex_replace(text, std::regex("[^ \n]*dummy\\.asm"), "dummy.asm");
}

// What the host sees after the call: the outcome, each stream's state and text, and the order of
// the first writes and flushes.
std::string seen(Host const& host, lumox_test::Result const& r) {
    std::string s = "ret " + std::to_string(r.ret);
    if (r.ret == 0) {
        std::string code = r.code();
        s += " code";
        char hex[4];
        for (unsigned char c : code) {
            std::snprintf(hex, sizeof hex, " %02X", c);
            s += hex;
        }
    } else {
        s += ": " + quoted(r.message());
    }
    s += "\ncout " + statename(std::cout) + " " + quoted(host.out.text);
    s += "\ncerr " + statename(std::cerr) + " " + quoted(scratchless(host.err.text));
    if (!host.logtape.text.empty() || std::cerr.tie() == &host.log || std::cout.tie() == &host.log)
        s += "\nlog " + statename(host.log) + " " + quoted(host.logtape.text);
    s += "\norder";
    for (std::string const& event : journal)
        s += " " + event;
    return s;
}

// Puts back everything a row changes on the host's streams and the global locale.
class HostStreamsSaved {
public:
    HostStreamsSaved() : outbuf(std::cout.rdbuf()), errbuf(std::cerr.rdbuf()) {
        outformat.copyfmt(std::cout);
        errformat.copyfmt(std::cerr);
    }
    ~HostStreamsSaved() {
        restore(std::cout, outbuf, outformat);
        restore(std::cerr, errbuf, errformat);
        std::locale::global(globallocale);
    }

private:
    static void restore(std::ostream& s, std::streambuf* buf, std::ios const& format) {
        s.exceptions(std::ios::goodbit);
        s.rdbuf(buf);
        s.copyfmt(format);
    }
    std::streambuf* outbuf;
    std::streambuf* errbuf;
    std::ios outformat{nullptr};
    std::ios errformat{nullptr};
    std::locale globallocale;
};

struct HostRow {
    char const* name;
    void (*setup)(Host&);
    char const* mode;
    char const* source;
    char const* expected;
};

char const* const warning = "\tEX (SP),IX\n";
char const* const missinginclude = "\tINCLUDE missing_file.asm\n";
char const* const nop = "\tNOP\n";

// An earlier write of the host's failed, and it then asked for exceptions, which throws at once.
void setbadwithmask(Host&) {
    std::cout.setstate(std::ios::badbit);
    try {
        std::cout.exceptions(std::ios::badbit);
    } catch (std::ios_base::failure const&) {
    }
}

// Each row is a host's set-up of its streams and what that host must see of one call. The
// defaults: std::cerr unit-buffered and tied to std::cout, both good, no exceptions.
HostRow const hostrows[] = {
    // std::cerr tied to std::cout: a warning flushes the host's standard output first.
    {"tied to cout (the default)", [](Host&) {}, "--w8080", warning,
     "ret 0 code 00 00 DD E3\ncout good \"\"\n"
     "cerr good \"WARNING: not a 8080 instruction\\nWARNING: not a 8080 instruction\\n\"\n"
     "order cout-flush cerr-write cerr-flush"},
    {"untied", [](Host&) { std::cerr.tie(nullptr); }, "--w8080", warning,
     "ret 0 code 00 00 DD E3\ncout good \"\"\n"
     "cerr good \"WARNING: not a 8080 instruction\\nWARNING: not a 8080 instruction\\n\"\n"
     "order cerr-write cerr-flush"},
    {"tied to a third stream", [](Host& h) { std::cerr.tie(&h.log); }, "--w8080", warning,
     "ret 0 code 00 00 DD E3\ncout good \"\"\n"
     "cerr good \"WARNING: not a 8080 instruction\\nWARNING: not a 8080 instruction\\n\"\n"
     "log good \"\"\norder log-flush cerr-write cerr-flush"},
    // unitbuf: the verbose line of a load that fails, which no std::endl follows, is flushed.
    {"unit-buffered (the default)", [](Host&) {}, "-v", missinginclude,
     "ret 1: \"File 'missing_file.asm' not found in \"INCLUDE missing_file.asm\"\\n\"\n"
     "cout good \"\"\n"
     "cerr good \"Loading file: dummy.asm in 0\\nLoading file: missing_file.asm in 1\\n\"\n"
     "order cout-flush cerr-write cerr-flush"},
    {"not unit-buffered", [](Host&) { std::cerr.unsetf(std::ios::unitbuf); }, "-v", missinginclude,
     "ret 1: \"File 'missing_file.asm' not found in \"INCLUDE missing_file.asm\"\\n\"\n"
     "cout good \"\"\n"
     "cerr good \"Loading file: dummy.asm in 0\\nLoading file: missing_file.asm in 1\\n\"\n"
     "order cout-flush cerr-write"},
    // The texts keep the default format and the classic locale.
    {"hex, fill and a grouping global locale",
     [](Host&) {
         std::locale::global(std::locale(std::locale::classic(), new Grouping));
         std::cerr << std::hex << std::showbase << std::setfill('*');
         std::cerr.width(12);
     },
     "-v", "\tNOP\n\tNOP\n\tNOP\n\tNOP\n\tNOP\n\tNOP\n\tNOP\n\tNOP\n\tNOP\n\tNOP\n",
     "ret 0 code 00 00 00 00 00 00 00 00 00 00 00 00\ncout good \"\"\n"
     "cerr good \"Loading file: dummy.asm in 0\\nFinished loading file: dummy.asm in 10\\nEntering "
     "pass 1\\nPass 1 finished\\nEntering pass 2\\nPass 2 finished\\n\"\n"
     "order cout-flush cerr-write cerr-flush"},
    // A null buffer: nothing written, the code whole, the stream as it was.
    {"cout without a buffer", [](Host&) { std::cout.rdbuf(nullptr); }, "-d", nop,
     "ret 0 code 00 00 00\ncout bad \"\"\ncerr good \"\"\norder"},
    // A stream failed before the call gets nothing, and keeps its state.
    {"cout already failed", [](Host&) { std::cout.setstate(std::ios::failbit); }, "-d", nop,
     "ret 0 code 00 00 00\ncout fail \"\"\ncerr good \"\"\norder"},
    // A stream already bad with badbit in its mask throws at its next write: so does the
    // library's, which fails the call; a call that writes nothing to it is not failed.
    {"cout already bad, badbit in its mask", setbadwithmask, "-d", nop,
     "ret 1: \"basic_ios::clear: iostream error in \"NOP\"\\n\"\ncout bad \"\"\n"
     "cerr good \"\"\norder"},
    {"cout already bad, badbit in its mask, nothing listed", setbadwithmask, "", nop,
     "ret 0 code 00 00 00\ncout bad \"\"\ncerr good \"\"\norder"},
    // A buffer that refuses a write leaves its stream bad, as the host's own write would.
    {"cout refuses", [](Host& h) { h.out.refuses = true; }, "-d", nop,
     "ret 0 code 00 00 00\ncout bad \"\"\ncerr good \"\"\norder"},
    {"cout refuses, badbit in its mask",
     [](Host& h) {
         h.out.refuses = true;
         std::cout.exceptions(std::ios::badbit);
     },
     "-d", nop,
     "ret 1: \"basic_ios::clear: iostream error in \"NOP\"\\n\"\ncout bad \"\"\n"
     "cerr good \"\"\norder"},
    {"cerr refuses", [](Host& h) { h.err.refuses = true; }, "-v", nop,
     "ret 0 code 00 00 00\ncout good \"\"\ncerr bad \"\"\norder cout-flush cerr-flush"},
    {"cerr refuses, badbit in its mask",
     [](Host& h) {
         h.err.refuses = true;
         std::cerr.exceptions(std::ios::badbit);
     },
     "-v", nop,
     "ret 1: \"basic_ios::clear: iostream error\\n\"\ncout good \"\"\ncerr bad \"\"\n"
     "order cout-flush"},
    // A unit-buffered stream whose flush fails: the write fails as a refused one does, inside the
    // call, and the process lives.
    {"cout unit-buffered, its flush fails",
     [](Host& h) {
         h.out.flushfails = true;
         std::cout << std::unitbuf;
     },
     "-d", nop,
     "ret 0 code 00 00 00\n"
     "cout bad \"0000\"\n"
     "cerr good \"\"\n"
     "order cout-write cout-flush"},
    {"cout unit-buffered, its flush fails, badbit in its mask",
     [](Host& h) {
         h.out.flushfails = true;
         std::cout << std::unitbuf;
         std::cout.exceptions(std::ios::badbit);
     },
     "-d", nop,
     "ret 1: \"basic_ios::clear: iostream error in \"NOP\"\\n\"\n"
     "cout bad \"0000\"\n"
     "cerr good \"\"\n"
     "order cout-write cout-flush"},
    {"cerr flush fails, badbit in its mask, verbose",
     [](Host& h) {
         h.err.flushfails = true;
         std::cerr.exceptions(std::ios::badbit);
     },
     "-v", nop,
     "ret 1: \"basic_ios::clear: iostream error\\n\"\n"
     "cout good \"\"\n"
     "cerr bad \"Loading file: \"\n"
     "order cout-flush cerr-write cerr-flush"},
    {"cerr flush fails, badbit in its mask, warning",
     [](Host& h) {
         h.err.flushfails = true;
         std::cerr.exceptions(std::ios::badbit);
     },
     "-8", warning,
     "ret 1: \"basic_ios::clear: iostream error in \"EX (SP),IX\"\\n\"\n"
     "cout good \"\"\n"
     "cerr bad \"WARNING: \"\n"
     "order cout-flush cerr-write cerr-flush"},
    // The host's chain of ties is followed as its own write would follow it.
    {"cout tied to a third stream", [](Host& h) { std::cout.tie(&h.log); }, "-d", nop,
     "ret 0 code 00 00 00\n"
     "cout good \"0000:00\\t\\tNOP\\n\"\n"
     "cerr good \"\"\n"
     "log good \"\"\n"
     "order log-flush cout-write cout-flush"},
    {"cerr tied to a third stream tied to cout",
     [](Host& h) {
         std::cerr.tie(&h.log);
         h.log.tie(&std::cout);
     },
     "--w8080", warning,
     "ret 0 code 00 00 DD E3\n"
     "cout good \"\"\n"
     "cerr good \"WARNING: not a 8080 instruction\\nWARNING: not a 8080 instruction\\n\"\n"
     "log good \"\"\n"
     "order cout-flush log-flush cerr-write cerr-flush"},
    {"cerr tied to a third stream whose flush fails",
     [](Host& h) {
         h.logtape.flushfails = true;
         std::cerr.tie(&h.log);
     },
     "--w8080", warning,
     "ret 0 code 00 00 DD E3\n"
     "cout good \"\"\n"
     "cerr good \"WARNING: not a 8080 instruction\\nWARNING: not a 8080 instruction\\n\"\n"
     "log bad \"\"\n"
     "order log-flush cerr-write cerr-flush"},
    // The host's own writes would flush around the circle without end; the library's do not.
    {"cout and cerr tied to each other", [](Host&) { std::cout.tie(&std::cerr); }, "--w8080",
     warning,
     "ret 0 code 00 00 DD E3\n"
     "cout good \"\"\n"
     "cerr good \"WARNING: not a 8080 instruction\\nWARNING: not a 8080 instruction\\n\"\n"
     "order cerr-write cerr-flush"},
    // The second write of a refused stream meets it bad, which sets failbit.
    {"cout refuses, failbit alone in its mask",
     [](Host& h) {
         h.out.refuses = true;
         std::cout.exceptions(std::ios::failbit);
     },
     "-d", nop,
     "ret 1: \"basic_ios::clear: iostream error in \"NOP\"\\n\"\n"
     "cout bad \"\"\n"
     "cerr good \"\"\n"
     "order"},
    // Bad before the call, and made good by the host while it runs: no write of the call failed.
    {"cout bad at the start, cleared during the call",
     [](Host& h) {
         std::cout.setstate(std::ios::badbit);
         h.err.atfirstwrite = [] { std::cout.clear(); };
     },
     "-v", nop,
     "ret 0 code 00 00 00\ncout good \"\"\n"
     "cerr good \"Loading file: dummy.asm in 0\\nFinished loading file: dummy.asm in 1\\n"
     "Entering pass 1\\nPass 1 finished\\nEntering pass 2\\nPass 2 finished\\n\"\n"
     "order cerr-write cerr-flush"},
    {"cout bad at the start", [](Host&) { std::cout.setstate(std::ios::badbit); }, "-d", nop,
     "ret 0 code 00 00 00\n"
     "cout bad \"\"\n"
     "cerr good \"\"\n"
     "order"},
};

void PrintTo(HostRow const& row, std::ostream* os) {
    *os << row.name;
}

class HostStreamSetups : public StreamHost, public ::testing::WithParamInterface<HostRow> {};

TEST_P(HostStreamSetups, TheHostSeesWhatItsOwnWritesWouldLeave) {
    HostRow const& row = GetParam();
    std::string observed;
    {
        HostStreamsSaved const saved;
        Host host;
        std::cout.rdbuf(&host.out);
        std::cerr.rdbuf(&host.err);
        row.setup(host);
        journal.clear();
        lumox_test::Result r;
        EXPECT_NO_THROW(lumox_test::run(r, row.mode, row.source));
        observed = seen(host, r);
    }
    EXPECT_EQ(observed, row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, HostStreamSetups, ::testing::ValuesIn(hostrows),
                         [](::testing::TestParamInfo<HostRow> const& info) {
                             std::string name;
                             for (char const* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// The report of a source error that cannot be written (an error line, ERROR expanding macro, or
// " detected after end of file") leaves its stream bad, and the error stays the call's failure,
// with its location: the one a host shows its user, as with working streams.
TEST_F(StreamHost, ASourceErrorStaysTheFailureWhenItsReportCannotBeWritten) {
    struct Case {
        char const* mode;
        char const* source;
        bool tocout;
        char const* message;
        int line;
    } const cases[] = {
        {"", "MM MACRO\n LD A,NOPE\n ENDM\n NOP\n MM\n", false,
         "Symbol 'NOPE' is undefined in \"MM\"\n", 5},
        {"", " IF 1\n NOP\n", false, "IF without ENDIF\n", -1},
        {"--err", " IF 1\n NOP\n", true, "IF without ENDIF\n", -1},
    };
    for (Case const& c : cases) {
        for (bool const refuses : {false, true}) {
            SCOPED_TRACE(std::string(c.mode) + " " + quoted(c.source) +
                         (refuses ? ", the report refused" : ""));
            HostStreamsSaved const saved;
            Host host;
            std::cout.rdbuf(&host.out);
            std::cerr.rdbuf(&host.err);
            std::ostream& report = c.tocout ? std::cout : std::cerr;
            if (refuses) {
                (c.tocout ? host.out : host.err).refuses = true;
                report.exceptions(std::ios::badbit);
            }
            lumox_test::Result r;
            EXPECT_NO_THROW(lumox_test::run(r, c.mode, c.source));
            EXPECT_EQ(r.ret, 1);
            EXPECT_EQ(r.message(), c.message);
            EXPECT_EQ(r.iErrFileLine, c.line);
            EXPECT_EQ(report.bad(), refuses);
        }
    }
}

// A host that asks for an exception on a failed write gets a failed call and a bad stream; once it
// gives std::cout a buffer that works, the next call's listing arrives whole and leaves it good.
TEST_F(StreamHost, AFailedListingFailsTheCallAndTheNextListingIsWhole) {
    HostStreamsSaved const saved;
    Host host;
    host.out.refuses = true;
    std::cout.rdbuf(&host.out);
    std::cout.exceptions(std::ios::badbit);
    lumox_test::Result failed;
    EXPECT_NO_THROW(lumox_test::run(failed, "-d", "\tNOP\n\tNOP\n"));
    EXPECT_EQ(failed.ret, 1);
    EXPECT_EQ(failed.message(), "basic_ios::clear: iostream error in \"NOP\"\n");
    EXPECT_TRUE(std::cout.bad());

    Tape working("cout");
    std::cout.rdbuf(&working);
    ASSERT_TRUE(std::cout.good());
    std::string source, listing;
    for (int i = 0; i < 300; ++i) {
        source += "\tNOP\n";
        char line[32];
        std::snprintf(line, sizeof line, "%04X:00\t\tNOP\n", i);
        listing += line;
    }
    lumox_test::Result whole;
    EXPECT_NO_THROW(lumox_test::run(whole, "-d", source.c_str()));
    EXPECT_EQ(whole.ret, 0) << whole.message();
    EXPECT_EQ(working.text, listing);
    EXPECT_TRUE(std::cout.good());
}

} // namespace
