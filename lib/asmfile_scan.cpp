// The scan of a file's text into statements and tokens, on several threads for a large text.
//
// Who runs what: scantext cuts the text into ranges of whole lines, each with a token store of its
// own, and starts one thread for each 128 KiB of text from 256 KiB on, eight at most and no more
// than the CPUs the caller may run on (or the cap its caller gives), the calling thread counting
// as one.
// Every thread, the caller's too, takes the next range not yet taken until none is left. A range
// is scanned by one thread alone, which fills its store and statement list apart and hands them
// back once done; the text is only read. A thread that cannot be started leaves its share to those
// running.
// How a fault travels back: a thread throws nothing. The fault that ends a range's scan is kept in
// the range with the place of the statement that failed, and the statements before it stay;
// ScannedText::walk throws it when the walk in source order comes to it, so that what the caller
// does with earlier statements (following an INCLUDE, which may fail too) goes first.
// The join: scantext returns only after every thread it started has finished, whatever happened,
// so the caller alone touches the ranges from then on.
#include "asmfile_scan.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

namespace linestore {

namespace {

// The characters where a statement piece ends: ':' splits a line, ';' (a comment) and NUL end
// its statements, '\n' ends it.
struct StopChars {
    bool of[256];
};

constexpr StopChars makestopchars() {
    StopChars t{};
    t.of[static_cast<unsigned char>(':')] = true;
    t.of[static_cast<unsigned char>(';')] = true;
    t.of[0] = true;
    t.of[static_cast<unsigned char>('\n')] = true;
    return t;
}

constexpr StopChars stopchars = makestopchars();

// The first stop character from p on; a string's closing NUL ends the walk at its end. Out of line,
// so that the walk keeps its pointer in a register.
__attribute__((noinline)) char const* skiptostop(char const* p) {
    while (!stopchars.of[static_cast<unsigned char>(*p)])
        ++p;
    return p;
}

} // namespace

StatementEnd statementend(std::string const& text, std::size_t begin) {
    char const* const t = text.data();
    std::size_t const stop = static_cast<std::size_t>(skiptostop(t + begin) - t);
    return StatementEnd{pieceend(text, begin, stop), stop};
}

void statementtext(std::string const& text, Statement st, std::string& r) {
    switch (st.kind()) {
    case Statement::Kind::text: {
        std::size_t const begin = st.place();
        r.assign(text, begin, statementend(text, begin).end - begin).push_back('\n');
        return;
    }
    case Statement::Kind::blank: r = " \n"; return;
    case Statement::Kind::endofinclude: r.clear(); return;
    }
}

namespace {

// The statements of each physical line of [begin, end); end is the end of the text or just after
// a line end. Lines are cut at the first NUL and at the comment and split at ':'; a line that is
// only a comment is one blank. add(statement, length of its text) is called for each.
template <typename Add>
void splitstatements(std::string const& text, std::size_t begin, std::size_t end, Add add) {
    std::size_t const size = text.size();
    for (std::size_t pos = begin; pos < end; ++pos) {
        std::size_t const linebegin = pos;
        for (;;) {
            StatementEnd const piece = statementend(text, pos);
            char const c = piece.stop < size ? text[piece.stop] : '\n';
            if (c == ';' && piece.stop == linebegin)
                add(Statement::blankat(piece.stop), 0);
            else if (piece.end > pos)
                add(Statement::oftext(pos), piece.end - pos);
            if (c == ':') {
                pos = piece.stop + 1;
                continue;
            }
            // ';' or NUL: nothing more on this line.
            pos = c == '\n' ? piece.stop : findin(text, '\n', piece.stop, end);
            break;
        }
    }
}

// Scans the statements of a range. Runs on a thread of its own: it throws nothing, a fault is
// kept in the range. The store and the statements are filled here, off the range, and handed back
// at the end: the ranges and their stores lie side by side, and threads writing to neighbours
// would share cache lines.
void scanrange(std::string const& text, ScannedRange& range, bool nocase) noexcept {
    TokenStore tokens(std::move(*range.tokens));
    std::vector<ScannedRange::Scanned> statements(std::move(range.statements));
    std::uint32_t current = static_cast<std::uint32_t>(range.begin);
    try {
        splitstatements(text, range.begin, range.end, [&](Statement st, std::size_t length) {
            current = st.place();
            // The engine is handed a statement as ended by its line feed, which a message
            // (.ERROR, .WARNING) keeps: the lexer is told so rather than given a copy.
            std::uint32_t const count =
                st.kind() == Statement::Kind::text
                    ? scanlinestatement(tokens, text.data() + st.place(), length, nocase)
                    : 0;
            statements.push_back(ScannedRange::Scanned{st, count});
        });
    } catch (...) {
        range.fault = std::current_exception();
        range.faultat = current;
    }
    *range.tokens = std::move(tokens);
    range.statements = std::move(statements);
}

// Large texts are scanned in ranges of whole lines on several threads, which take the next range
// as they come free: starting a thread costs about as much as scanning a range. Measured on the
// benchmark corpora, a thread pays from about two ranges of text on.
const std::size_t ScanRangeSize = 64 * 1024;
const std::size_t TextPerThread = 2 * ScanRangeSize;
const std::size_t MaxScanRanges = 256;
const unsigned MaxScanThreads = 8;

void scanshared(std::string const& text, std::vector<ScannedRange>& ranges,
                std::atomic<std::size_t>& next, bool nocase) noexcept {
    for (std::size_t i; (i = next.fetch_add(1)) < ranges.size();)
        scanrange(text, ranges[i], nocase);
}

// Ranges of whole lines of about ScanRangeSize, at most MaxScanRanges; none for an empty text.
std::vector<ScannedRange> cutranges(std::string const& text) {
    std::size_t const wanted =
        std::min(MaxScanRanges, std::max<std::size_t>(1, text.size() / ScanRangeSize));
    std::vector<ScannedRange> ranges;
    ranges.reserve(wanted);
    std::size_t begin = 0;
    for (std::size_t i = 1; i <= wanted && begin < text.size(); ++i) {
        std::size_t end = text.size();
        if (i < wanted) {
            end = findin(text, '\n', std::max(begin, text.size() / wanted * i), text.size());
            if (end < text.size()) ++end;
        }
        ranges.push_back(ScannedRange{begin, end, std::make_shared<TokenStore>(), {}, nullptr, 0});
        // Room taken here, so that the threads seldom grow it while they fill it. A token takes
        // at least one character; typical sources need one every 3 or 4.
        std::size_t const bytes = end - begin;
        ranges.back().tokens->reserve(bytes / 3 + 1, bytes / 2 + 1);
        ranges.back().statements.reserve(bytes / 8 + 1);
        begin = end;
    }
    return ranges;
}

} // namespace

ScannedText scantext(std::string const& text, bool nocase, unsigned maxthreads) {
    std::vector<ScannedRange> ranges = cutranges(text);
    std::size_t const wanted =
        std::min<std::size_t>({std::max(1u, maxthreads), MaxScanThreads, ranges.size(),
                               std::max<std::size_t>(1, text.size() / TextPerThread)});
    std::atomic<std::size_t> next(0);
    std::vector<std::thread> helpers;
    // Reserved before any thread starts: once one runs, nothing here may throw past the joins. An
    // empty text has no range, so wanted may be 0.
    helpers.reserve(wanted > 0 ? wanted - 1 : 0);
    try {
        for (std::size_t t = 1; t < wanted; ++t)
            helpers.emplace_back(scanshared, std::cref(text), std::ref(ranges), std::ref(next),
                                 nocase);
    } catch (...) {
        // No more threads to be had (std::system_error, or no memory for one): those running
        // and this one share the ranges. Nothing may leave here while threads run.
    }
    scanshared(text, ranges, next, nocase);
    for (std::thread& t : helpers)
        t.join();
    return ScannedText(std::move(ranges), helpers.size() + 1);
}

} // namespace linestore
