// The line store's own view of a source text: its statements, where their texts end, and the
// scan that turns a file's text into statements and tokens. Private to asmfile.cpp and
// asmfile_scan.cpp.
#ifndef LUMOX_ASMFILE_SCAN_H
#define LUMOX_ASMFILE_SCAN_H

#include "platform.h"
#include "token.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace linestore {

// One statement of a file: its kind and a place in the file's text, in four bytes. The text of a
// statement of kind text runs from its place to where statementend says; its physical line
// follows from the place.
class Statement {
public:
    enum class Kind : std::uint32_t {
        // Tokens scanned from the text at its place.
        text,
        // A line that is only a comment: no tokens, its place that of the ';'.
        blank,
        // The end of an included file's lines: one token, placed at the start of its file.
        endofinclude,
    };

    static Statement oftext(std::size_t place) { return Statement(Kind::text, place); }
    static Statement blankat(std::size_t place) { return Statement(Kind::blank, place); }
    static Statement endofinclude() { return Statement(Kind::endofinclude, 0); }

    Kind kind() const { return static_cast<Kind>(bits >> placebits); }
    std::uint32_t place() const { return bits & placemask; }

    // The kind takes the top two bits: a place needs 30 as long as texts stay within this.
    static const unsigned placebits = 30;
    static constexpr std::size_t textlimit = std::size_t(1) << placebits;

private:
    static const std::uint32_t placemask = (std::uint32_t(1) << placebits) - 1;
    Statement(Kind kind, std::size_t place)
        : bits(static_cast<std::uint32_t>(kind) << placebits |
               (static_cast<std::uint32_t>(place) & placemask)) {}
    std::uint32_t bits;
};

static_assert(sizeof(Statement) == 4, "a file keeps four bytes for each statement");

// A statement's tokens in its token store.
struct TokenRun {
    std::uint32_t first;
    std::uint32_t count;
};

// The first c in [begin, end), or end.
inline std::size_t findin(std::string const& text, char c, std::size_t begin, std::size_t end) {
    if (begin >= end) return end;
    void const* p = std::memchr(text.data() + begin, c, end - begin);
    return p ? static_cast<std::size_t>(static_cast<char const*>(p) - text.data()) : end;
}

// Where a piece of text from begin that stops at stop ends: a '\r' just before the line end (a
// '\n', or the end of the text) is dropped.
inline std::size_t pieceend(std::string const& text, std::size_t begin, std::size_t stop) {
    bool const lineend = stop == text.size() || text[stop] == '\n';
    return lineend && stop > begin && text[stop - 1] == '\r' ? stop - 1 : stop;
}

// Where the text of a statement that begins at begin ends, and the character that stops it: the
// first ':' (which splits a line), ';' (a comment), NUL or line end, less a '\r' before the line
// end. The statement split and the stored texts both end statements here.
struct StatementEnd {
    std::size_t end;
    std::size_t stop;
};
StatementEnd statementend(std::string const& text, std::size_t begin);

// A statement's text as the engine is handed it: with a line end, " \n" for a blank, nothing for
// the end-of-include marker.
void statementtext(std::string const& text, Statement st, std::string& r);

// A range of whole lines of a text scanned into a token store of its own: its statements, each
// with how many tokens it has (they follow one another in the store), and the fault that ended
// the range, if any.
struct ScannedRange {
    std::size_t begin;
    std::size_t end;
    std::shared_ptr<TokenStore> tokens;
    struct Scanned {
        Statement statement;
        std::uint32_t count;
    };
    std::vector<Scanned> statements;
    std::exception_ptr fault;
    // Where the statement that failed begins.
    std::uint32_t faultat;
};

// A file's text scanned into statements and tokens, in source order.
class ScannedText {
public:
    ScannedText(std::vector<ScannedRange> scanned, std::size_t threads)
        : ranges(std::move(scanned)), threadsstarted(threads) {}

    // The threads started to scan it, the caller's counted.
    std::size_t threads() const { return threadsstarted; }

    std::size_t statements() const {
        std::size_t n = 0;
        for (ScannedRange const& range : ranges)
            n += range.statements.size();
        return n;
    }
    // The token stores in source order; walk numbers them from 0.
    std::vector<std::shared_ptr<TokenStore>> stores() const {
        std::vector<std::shared_ptr<TokenStore>> r;
        for (ScannedRange const& range : ranges)
            r.push_back(range.tokens);
        return r;
    }

    // Calls each(store, tokens, statement, run) for each statement in source order, store the
    // number of its token store, tokens the store. A scan fault is thrown when the walk comes to
    // it, so that the statements before it go first. at is set to the place of the statement being
    // walked: of the one that failed when the walk throws a scan fault. A store's statements are
    // freed once walked.
    template <typename Each>
    void walk(std::uint32_t& at, Each each);

private:
    std::vector<ScannedRange> ranges;
    std::size_t threadsstarted;
};

// Scans a whole text, on several threads when it is large; returns once they have all finished.
// The threads are no more than maxthreads, the CPUs the caller may run on unless given (0, unknown,
// counts as 1).
ScannedText scantext(std::string const& text, bool nocase,
                     unsigned maxthreads = platform::usablecpus());

template <typename Each>
void ScannedText::walk(std::uint32_t& at, Each each) {
    for (std::size_t store = 0; store < ranges.size(); ++store) {
        ScannedRange& range = ranges[store];
        TokenStore const& tokens = *range.tokens;
        std::uint32_t first = 0;
        for (ScannedRange::Scanned const& s : range.statements) {
            at = s.statement.place();
            each(store, tokens, s.statement, TokenRun{first, s.count});
            first += s.count;
        }
        std::vector<ScannedRange::Scanned>().swap(range.statements);
        if (range.fault) {
            at = range.faultat;
            std::rethrow_exception(range.fault);
        }
    }
}

} // namespace linestore

#endif
