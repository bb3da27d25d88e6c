#include "asmfile.h"

#include "asm_errors.h"
#include "errorsbuf.h"
#include "platform.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Records where an index check of the store failed, then stops the compilation.
[[noreturn]] void indexfailure(int line, const char* operation) {
    CompilationErrors::Add(line, __FILE__, operation);
    throw std::logic_error(std::string("Line store index out of range in ") + operation);
}

#define CHECKINDEX(cond, operation)                                                                \
    do {                                                                                           \
        if (!(cond)) indexfailure(__LINE__, operation);                                            \
    } while (0)

// One statement of a file, tokenised once at load time: where its text begins in the file's buffer.
// The text runs to the next character that ends a piece and the physical line follows from the
// place, so neither is kept; its tokens are in the file's store, the line index holds where.
struct Statement {
    std::uint32_t textbegin;
};

// A statement's tokens in its file's store.
struct TokenRun {
    std::uint32_t first;
    std::uint32_t count;
};

// Statement texts that are not a piece of the file's buffer. A line that is only a comment is one
// blank: the place of its ';' with this flag (texts stay below 1 GiB).
const std::uint32_t blankflag = 0x80000000u;
const std::uint32_t markertext = 0xFFFFFFFEu; // the end-of-include marker: no text at all

bool isblank(std::uint32_t textbegin) {
    return textbegin != markertext && (textbegin & blankflag) != 0;
}

// The first c in [begin, end), or end.
std::size_t findin(std::string const& text, char c, std::size_t begin, std::size_t end) {
    if (begin >= end) return end;
    void const* p = std::memchr(text.data() + begin, c, end - begin);
    return p ? static_cast<std::size_t>(static_cast<char const*>(p) - text.data()) : end;
}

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

// Where a piece from begin that stops at stop ends: a '\r' just before the line end (a '\n', or
// the end of the text) is dropped.
std::size_t pieceend(std::string const& text, std::size_t begin, std::size_t stop) {
    bool const lineend = stop == text.size() || text[stop] == '\n';
    return lineend && stop > begin && text[stop - 1] == '\r' ? stop - 1 : stop;
}

// A message takes the rest of its statement: its keyword stands just before the last token.
bool hasmessage(TokenStore const& tokens, std::uint32_t firsttoken) {
    std::uint32_t const end = tokens.size();
    if (end < firsttoken + 2) return false;
    TypeToken const tt = tokens.type(end - 2);
    return tt == Type_ERROR || tt == Type_WARNING;
}

// Statement texts keep a line end; the marker has no text.
void statementtext(std::string const& text, std::uint32_t textbegin, std::uint32_t textlength,
                   std::string& r) {
    if (textbegin == markertext)
        r.clear();
    else if (isblank(textbegin))
        r = " \n";
    else
        r.assign(text, textbegin, textlength).push_back('\n');
}

// A statement as scanning leaves it: where its text begins and how many tokens it has, which
// follow the previous statement's in the store of its range.
struct Piece {
    std::uint32_t textbegin;
    std::uint32_t count;
};

// The statements of a range of whole lines of a file, scanned into a store of their own: the
// ranges of a large file are scanned at the same time. A scan error ends the range; it is raised
// when the walk in source order comes to it, so that everything before it goes first.
struct ScanRange {
    std::size_t begin;
    std::size_t end;
    std::shared_ptr<TokenStore> tokens;
    std::vector<Piece> pieces;
    std::exception_ptr error;
    // Where the statement that failed begins.
    std::uint32_t errorat;
};

const std::uint32_t nomarkers = 0xFFFFFFFFu;

class FileRef {
public:
    FileRef(std::string const& name, std::uint32_t begin)
        : filename(name), lbegin(begin), lend(begin), finished(false) {}

    void pushstatement(std::uint32_t textbegin) { vline.push_back(Statement{textbegin}); }
    // The marker line after the lines of an included file; its token goes to the store given.
    void pushmarker(TokenStore& markers) {
        vline.push_back(Statement{markertext});
        markers.push(TypeEndOfInclude, 0);
    }
    void reserve(std::size_t statements) { vline.reserve(statements); }
    void setend(std::uint32_t end) {
        lend = end;
        finished = true;
    }
    std::uint32_t linebegin() const { return lbegin; }
    std::uint32_t lineend() const { return lend; }
    // Still loading: its INCLUDE statements are being followed.
    bool loading() const { return !finished; }
    std::string const& name() const { return filename; }
    std::size_t numlines() const { return vline.size(); }

    // The physical line of statement l, from 0; the marker's is 0.
    unsigned numline(std::size_t l) const {
        CHECKINDEX(l < vline.size(), "numline");
        std::uint32_t const begin = vline[l].textbegin;
        return begin == markertext ? 0 : lineof(begin & ~blankflag);
    }
    // The physical line holding a place in the text.
    unsigned lineof(std::uint32_t place) const {
        std::vector<std::uint32_t> const& starts = linebegins();
        return static_cast<unsigned>(std::upper_bound(starts.begin(), starts.end(), place) -
                                     starts.begin() - 1);
    }
    // A physical line in the form the error list records it: without its line end.
    std::string linetext(unsigned line) const {
        std::size_t const begin = linebegins()[line];
        return text.substr(begin,
                           pieceend(text, begin, findin(text, '\n', begin, text.size())) - begin);
    }
    std::string getstrline(std::size_t l) const {
        if (l >= vline.size())
            throw std::logic_error("Line store index out of range in getstrline");
        std::uint32_t const begin = vline[l].textbegin;
        std::string r;
        statementtext(text, begin, begin < text.size() ? piecelength(begin) : 0, r);
        return r;
    }

    // The whole file as read.
    std::string text;

private:
    // Where each physical line begins. Asked only to place an error, so it is built then.
    std::vector<std::uint32_t> const& linebegins() const {
        if (linestarts.empty()) {
            linestarts.push_back(0);
            for (std::size_t pos = 0; (pos = findin(text, '\n', pos, text.size())) < text.size();)
                linestarts.push_back(static_cast<std::uint32_t>(++pos));
        }
        return linestarts;
    }
    // A statement's text runs to the next character that ends a piece, without a '\r' before the
    // line end, as the split left it.
    std::uint32_t piecelength(std::uint32_t begin) const {
        char const* const t = text.data();
        std::size_t const stop = static_cast<std::size_t>(skiptostop(t + begin) - t);
        return static_cast<std::uint32_t>(pieceend(text, begin, stop) - begin);
    }
    std::string filename;
    std::vector<Statement> vline;
    // Built by linebegins.
    mutable std::vector<std::uint32_t> linestarts;
    std::uint32_t lbegin;
    std::uint32_t lend;
    bool finished;

public:
    // The store of the file's end-of-include markers, once there is one.
    std::uint32_t markerstore = nomarkers;
};

// A line of the whole source: the token store and the run of it that the line holds, and its
// statement in its file.
class LineContent {
public:
    LineContent(unsigned store, unsigned line, std::uint32_t first, std::uint32_t count)
        : storenum(store), fileline(line), firsttoken(first), tokencount(count) {}
    unsigned getstorenum() const { return storenum; }
    unsigned getfileline() const { return fileline; }
    std::uint32_t getfirsttoken() const { return firsttoken; }
    std::uint32_t gettokencount() const { return tokencount; }

private:
    unsigned storenum;
    unsigned fileline;
    std::uint32_t firsttoken;
    std::uint32_t tokencount;
};

// A token store of a file: one for each range scanned, and one for its end-of-include markers.
struct StoreRef {
    std::shared_ptr<TokenStore> tokens;
    std::uint32_t filenum;
    bool nocase;
};

const std::uint32_t beforefirst = 0xFFFFFFFFu;

// Each nested load costs about a KiB of stack; the catalogue's message names the bound.
const int MaxIncludeNesting = 256;

// Texts and token texts are indexed by 32-bit offsets, and a token text costs up to three times
// its source: 1 GiB keeps every offset in range, on 32-bit hosts too.
const std::size_t MaxFileSize = std::size_t(1) << 30;

// Where the statements of each physical line of [begin, end) lie; end is the end of the text or
// just after a line end. Lines are cut at the first NUL and at the comment, split at ':', a '\r'
// before the line end dropped. Pieces are offsets into the text; a line that is only a comment
// is one blank. add(begin, length) is called for each.
template <typename Add>
void splitstatements(std::string const& text, std::size_t begin, std::size_t end, Add add) {
    char const* const t = text.data();
    std::size_t const size = text.size();
    for (std::size_t pos = begin; pos < end; ++pos) {
        std::size_t const linebegin = pos;
        std::size_t piece = pos;
        for (;;) {
            pos = static_cast<std::size_t>(skiptostop(t + pos) - t);
            char const c = pos < size ? t[pos] : '\n';
            if (c == ':') {
                if (pos > piece)
                    add(static_cast<std::uint32_t>(piece), static_cast<std::uint32_t>(pos - piece));
                piece = ++pos;
                continue;
            }
            if (c == '\n') {
                std::size_t const last = pieceend(text, piece, pos);
                if (last > piece)
                    add(static_cast<std::uint32_t>(piece),
                        static_cast<std::uint32_t>(last - piece));
                break;
            }
            // ';' or NUL: nothing more on this line.
            if (c == ';' && pos == linebegin)
                add(static_cast<std::uint32_t>(pos) | blankflag, 0);
            else if (pos > piece)
                add(static_cast<std::uint32_t>(piece), static_cast<std::uint32_t>(pos - piece));
            pos = findin(text, '\n', pos, end);
            break;
        }
    }
}

// Scans the statements of a range. Runs on a thread of its own: it throws nothing, an error is
// kept in the range.
void scanrange(std::string const& text, ScanRange& range, bool nocase) noexcept {
    std::uint32_t current = static_cast<std::uint32_t>(range.begin);
    try {
        TokenStore& tokens = *range.tokens;
        // The statement being scanned again as a message, kept to reuse its room.
        std::string work;
        splitstatements(
            text, range.begin, range.end, [&](std::uint32_t textbegin, std::uint32_t length) {
                current = textbegin & ~blankflag;
                std::uint32_t const first = tokens.size();
                // Scanned in place: the line end of the statement text matters only
                // to a message, which runs to the end of the text, so such a
                // statement is scanned again from its full text.
                std::uint32_t count =
                    isblank(textbegin)
                        ? 0
                        : scanstatement(tokens, text.data() + textbegin, length, nocase);
                if (hasmessage(tokens, first)) {
                    tokens.truncate(first);
                    statementtext(text, textbegin, length, work);
                    count = scanstatement(tokens, work.data(), work.size(), nocase);
                }
                range.pieces.push_back(Piece{textbegin, count});
            });
    } catch (...) {
        range.error = std::current_exception();
        range.errorat = current;
    }
}

// Large texts are scanned in ranges of whole lines on several threads, which take the next range
// as they come free: starting a thread costs about as much as scanning a range. Measured on the
// benchmark corpora, a thread pays from about two ranges of text on.
const std::size_t ScanRangeSize = 64 * 1024;
const std::size_t TextPerThread = 2 * ScanRangeSize;
const std::size_t MaxScanRanges = 256;
const unsigned MaxScanThreads = 8;

void scanshared(std::string const& text, std::vector<ScanRange>& ranges,
                std::atomic<std::size_t>& next, bool nocase) noexcept {
    for (std::size_t i; (i = next.fetch_add(1)) < ranges.size();)
        scanrange(text, ranges[i], nocase);
}

std::vector<ScanRange> scanranges(std::string const& text, bool nocase) {
    std::size_t const wanted =
        std::min(MaxScanRanges, std::max<std::size_t>(1, text.size() / ScanRangeSize));
    std::vector<ScanRange> ranges;
    ranges.reserve(wanted);
    std::size_t begin = 0;
    for (std::size_t i = 1; i <= wanted && begin < text.size(); ++i) {
        std::size_t end = text.size();
        if (i < wanted) {
            end = findin(text, '\n', std::max(begin, text.size() / wanted * i), text.size());
            if (end < text.size()) ++end;
        }
        ranges.push_back(ScanRange{begin, end, std::make_shared<TokenStore>(), {}, nullptr, 0});
        // Room taken here, so that the threads that fill it need no heap of their own. A token
        // takes at least one character; typical sources need one every 3 or 4.
        std::size_t const bytes = end - begin;
        ranges.back().tokens->reserve(bytes / 3 + 1, bytes / 2 + 1);
        ranges.back().pieces.reserve(bytes / 8 + 1);
        begin = end;
    }
    unsigned const hardware = std::max(1u, std::thread::hardware_concurrency());
    std::size_t const threadcount =
        std::min<std::size_t>({hardware, MaxScanThreads, ranges.size(),
                               std::max<std::size_t>(1, text.size() / TextPerThread)});
    // An empty text has no range.
    std::size_t const helpers = threadcount > 0 ? threadcount - 1 : 0;
    std::atomic<std::size_t> next(0);
    std::vector<std::thread> threads;
    // Reserved before any thread starts: once one runs, nothing here may throw past the joins.
    threads.reserve(helpers);
    try {
        for (std::size_t t = 0; t < helpers; ++t)
            threads.emplace_back(scanshared, std::cref(text), std::ref(ranges), std::ref(next),
                                 nocase);
    } catch (...) {
        // No more threads to be had (std::system_error, or no memory for one): those running
        // and this one share the ranges. Nothing may leave here while threads run.
    }
    scanshared(text, ranges, next, nocase);
    for (std::thread& t : threads)
        t.join();
    return ranges;
}

} // namespace

FileNotFound::FileNotFound(std::string const& name)
    : std::runtime_error("File '" + name + "' not found") {}

InvalidInclude::InvalidInclude(Token const& tok)
    : std::runtime_error("Unexpected " + tok.str() + " after INCLUDE file name") {}

FileReadError::FileReadError(std::string const& name)
    : std::runtime_error("Error reading file '" + name + "'") {}

FileTooLarge::FileTooLarge(std::string const& name)
    : std::runtime_error("File '" + name + "' too large") {}

class AsmFile::In {
public:
    In() : refcount(1) {}
    In(In const&) = delete;
    In& operator=(In const&) = delete;

    void addref() { ++refcount; }
    void delref() {
        if (--refcount == 0) delete this;
    }

    std::uint32_t numlines() const { return static_cast<std::uint32_t>(vlinecont.size()); }
    std::size_t numfiles() const { return vfileref.size(); }

    FileRef& getfile(std::size_t n) {
        CHECKINDEX(n < vfileref.size(), "getfile");
        return *vfileref[n];
    }
    FileRef const& getfile(std::size_t n) const {
        CHECKINDEX(n < vfileref.size(), "getfile");
        return *vfileref[n];
    }
    LineContent& getline(std::uint32_t n) {
        CHECKINDEX(n < vlinecont.size(), "getline");
        return vlinecont[n];
    }
    LineContent const& getline(std::uint32_t n) const {
        CHECKINDEX(n < vlinecont.size(), "getline");
        return vlinecont[n];
    }

    // For n below numlines(): the passes ask on every line.
    bool lineempty(std::uint32_t n) const { return vlinecont[n].gettokencount() == 0; }
    // Points the list at the tokens of line n, below numlines().
    void gettkz(std::uint32_t n, Tokenizer& tz) const {
        LineContent const& lc = vlinecont[n];
        StoreRef const& store = vstore[lc.getstorenum()];
        tz.setrun(*store.tokens, lc.getfirsttoken(), lc.gettokencount(), store.nocase);
    }
    FileRef const& fileof(LineContent const& lc) const {
        return getfile(vstore[lc.getstorenum()].filenum);
    }
    std::string getstrline(std::uint32_t n) const {
        CHECKINDEX(n < vlinecont.size(), "getstrline");
        LineContent const& lc = vlinecont[n];
        return fileof(lc).getstrline(lc.getfileline());
    }

    void addincludedir(std::string const& dirname);
    void openis(std::ifstream& is, std::string const& filename, std::ios::openmode mode) const;
    void pushline(std::size_t storenum, std::size_t fileline, TokenRun run);
    std::uint32_t addstore(std::shared_ptr<TokenStore> const& tokens, std::size_t filenum,
                           bool nocase);
    void copyfile(FileRef const& fr, std::ostream& outverb);
    // Follows the INCLUDE statement just stored, then marks the end of its lines.
    void loadinclude(std::size_t filenum, std::uint32_t storenum, TokenRun run, bool nocase,
                     std::ostream& outverb, std::ostream& outerr, int depth);
    // depth: the INCLUDE levels above this file.
    void loadfile(std::string const& filename, bool nocase, std::ostream& outverb,
                  std::ostream& outerr, int depth);
    void showlineinfo(std::ostream& os, std::uint32_t nline) const;

private:
    ~In() = default;

    int refcount;
    std::vector<LineContent> vlinecont;
    std::vector<StoreRef> vstore;
    // Each file on the heap: one being loaded keeps its place while nested loads add more.
    std::vector<std::unique_ptr<FileRef>> vfileref;
    std::vector<std::string> includedir;
};

void AsmFile::In::addincludedir(std::string const& dirname) {
    if (dirname.empty()) return;
    char last = dirname.back();
    includedir.push_back(last == '\\' || last == '/' ? dirname : dirname + '/');
}

namespace {

// Only a regular file is a source or binary file: a stream may open a folder (empty), a device or
// a pipe (without end, or blocking).
void openfile(std::ifstream& is, std::string const& path, std::ios::openmode mode) {
    if (!platform::isregularfile(path)) return;
    is.clear();
    is.open(path, mode);
}

} // namespace

void AsmFile::In::openis(std::ifstream& is, std::string const& filename,
                         std::ios::openmode mode) const {
    if (is.is_open()) {
        CompilationErrors::Add("File already open", __LINE__, __FILE__, "openis");
        return;
    }
    openfile(is, filename, mode);
    for (std::size_t i = 0; !is.is_open() && i < includedir.size(); ++i)
        openfile(is, includedir[i] + filename, mode);
    if (!is.is_open()) throw FileNotFound(filename);
}

void AsmFile::In::pushline(std::size_t storenum, std::size_t fileline, TokenRun run) {
    CHECKINDEX(storenum < vstore.size() && fileline < getfile(vstore[storenum].filenum).numlines(),
               "pushline");
    vlinecont.emplace_back(static_cast<unsigned>(storenum), static_cast<unsigned>(fileline),
                           run.first, run.count);
}

std::uint32_t AsmFile::In::addstore(std::shared_ptr<TokenStore> const& tokens, std::size_t filenum,
                                    bool nocase) {
    vstore.push_back(StoreRef{tokens, static_cast<std::uint32_t>(filenum), nocase});
    return static_cast<std::uint32_t>(vstore.size() - 1);
}

void AsmFile::In::copyfile(FileRef const& fr, std::ostream& outverb) {
    outverb << "Reloading file: " << fr.name() << " in " << numlines() << '\n';
    vlinecont.reserve(vlinecont.size() + (fr.lineend() - fr.linebegin()));
    for (std::uint32_t l = fr.linebegin(); l < fr.lineend(); ++l)
        vlinecont.push_back(vlinecont[l]);
    outverb << "Finished reloading file: " << fr.name() << " in " << numlines() << '\n';
}

void AsmFile::In::loadinclude(std::size_t filenum, std::uint32_t storenum, TokenRun run,
                              bool nocase, std::ostream& outverb, std::ostream& outerr, int depth) {
    FileRef& fr = getfile(filenum);
    Tokenizer tz;
    tz.setrun(*vstore[storenum].tokens, run.first, run.count, nocase);
    tz.gettoken();
    std::string incname = tz.getincludefile();
    Token after = tz.gettoken();
    if (after.type() != TypeEndLine) throw InvalidInclude(after);
    if (depth >= MaxIncludeNesting) throw lumox_impl::IncludeNestingTooDeep;
    loadfile(incname, nocase, outverb, outerr, depth + 1);
    // The file's markers share one store of their own.
    if (fr.markerstore == nomarkers)
        fr.markerstore = addstore(std::make_shared<TokenStore>(), filenum, nocase);
    TokenStore& markers = *vstore[fr.markerstore].tokens;
    std::uint32_t const first = markers.size();
    fr.pushmarker(markers);
    pushline(fr.markerstore, fr.numlines() - 1, TokenRun{first, 1});
}

void AsmFile::In::loadfile(std::string const& filename, bool nocase, std::ostream& outverb,
                           std::ostream& outerr, int depth) {
    for (auto const& file : vfileref) {
        FileRef const& fr = *file;
        if (fr.name() != filename) continue;
        // Its lines are not all there yet, and following the INCLUDE again would never end.
        if (fr.loading()) throw std::runtime_error("File '" + filename + "' includes itself");
        copyfile(fr, outverb);
        return;
    }

    outverb << "Loading file: " << filename << " in " << numlines() << '\n';
    std::ifstream is;
    openis(is, filename, std::ios::in);
    // Index, not reference: nested loads grow the file list.
    std::size_t const filenum = vfileref.size();
    vfileref.push_back(std::make_unique<FileRef>(filename, numlines()));
    FileRef& fr = *vfileref[filenum];
    std::string& text = fr.text;
    {
        // Where the size cannot be learnt the text grows as it is read.
        std::streamoff const size = is.seekg(0, std::ios::end).tellg();
        is.clear();
        is.seekg(0, std::ios::beg);
        is.clear();
        if (size > static_cast<std::streamoff>(MaxFileSize)) throw FileTooLarge(filename);
        if (size > 0) {
            // Straight into the text, without a copy through a buffer.
            text.resize(static_cast<std::size_t>(size));
            is.read(&text[0], size);
            text.resize(static_cast<std::size_t>(is.gcount()));
        }
        // Whatever the size did not cover, through a buffer off the stack: loads nest deeply.
        if (is.peek() != std::ifstream::traits_type::eof()) {
            std::vector<char> chunk(65536);
            while (is.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) ||
                   is.gcount() > 0) {
                text.append(chunk.data(), static_cast<std::size_t>(is.gcount()));
                if (text.size() > MaxFileSize) throw FileTooLarge(filename);
            }
        }
    }
    bool const readfailed = is.bad();
    // As line-by-line reading would: a line the failure cut short is not taken.
    if (readfailed) {
        std::size_t const lastend = text.rfind('\n');
        text.erase(lastend == std::string::npos ? 0 : lastend + 1);
    }
    std::vector<ScanRange> ranges = scanranges(text, nocase);
    std::size_t statements = 0;
    for (ScanRange const& range : ranges)
        statements += range.pieces.size();
    fr.reserve(statements);
    if (vlinecont.capacity() < vlinecont.size() + statements)
        vlinecont.reserve(std::max(2 * vlinecont.capacity(), vlinecont.size() + statements));

    // The statements in source order, INCLUDE files followed where they stand.
    std::uint32_t at = 0;
    try {
        for (ScanRange& range : ranges) {
            std::uint32_t const storenum = addstore(range.tokens, filenum, nocase);
            TokenStore const& tokens = *range.tokens;
            std::uint32_t first = 0;
            for (Piece const& piece : range.pieces) {
                at = piece.textbegin & ~blankflag;
                fr.pushstatement(piece.textbegin);
                TokenRun const run{first, piece.count};
                vlinecont.emplace_back(storenum, static_cast<unsigned>(fr.numlines() - 1),
                                       run.first, run.count);
                if (run.count != 0 && tokens.type(run.first) == TypeINCLUDE)
                    loadinclude(filenum, storenum, run, nocase, outverb, outerr, depth);
                first += piece.count;
            }
            std::vector<Piece>().swap(range.pieces);
            if (range.error) {
                at = range.errorat;
                std::rethrow_exception(range.error);
            }
        }
    } catch (...) {
        unsigned const line = fr.lineof(at);
        CompilationErrors::Add(static_cast<int>(line + 1), filename, fr.linetext(line).c_str());
        throw;
    }
    // A failed read (an I/O error) ended the text early; the lines before it are checked first.
    if (readfailed) throw FileReadError(filename);

    fr.setend(numlines());
    outverb << "Finished loading file: " << filename << " in " << numlines() << '\n';
}

void AsmFile::In::showlineinfo(std::ostream&, std::uint32_t nline) const {
    CHECKINDEX(nline < vlinecont.size(), "showlineinfo");
    LineContent const& lc = vlinecont[nline];
    FileRef const& fr = fileof(lc);
    CompilationErrors::Add(static_cast<int>(fr.numline(lc.getfileline()) + 1), fr.name(),
                           fr.getstrline(lc.getfileline()).c_str());
}

AsmFile::AsmFile() : pin(new In), currentline(beforefirst) {}

AsmFile::AsmFile(AsmFile const& af) : pin(af.pin), currentline(beforefirst) {
    pin->addref();
}

AsmFile& AsmFile::operator=(AsmFile const& af) {
    af.pin->addref();
    pin->delref();
    pin = af.pin;
    return *this;
}

AsmFile::~AsmFile() {
    pin->delref();
}

void AsmFile::addincludedir(std::string const& dirname) {
    pin->addincludedir(dirname);
}

void AsmFile::openis(std::ifstream& is, std::string const& filename,
                     std::ios::openmode mode) const {
    pin->openis(is, filename, mode);
}

void AsmFile::loadfile(std::string const& filename, bool nocase, std::ostream& outverb,
                       std::ostream& outerr) {
    pin->loadfile(filename, nocase, outverb, outerr, 0);
}

void AsmFile::beginline() {
    currentline = beforefirst;
}

bool AsmFile::nextline() {
    std::uint32_t const n = pin->numlines();
    if (currentline == beforefirst)
        currentline = 0;
    else if (currentline >= n)
        return false;
    else
        ++currentline;
    while (currentline < n && pin->lineempty(currentline))
        ++currentline;
    return currentline < n;
}

void AsmFile::prevline() {
    CHECKINDEX(currentline != 0 && currentline <= pin->numlines(), "prevline");
    --currentline;
}

void AsmFile::setendline() {
    currentline = pin->numlines();
}

bool AsmFile::passeof() const {
    return currentline >= pin->numlines();
}

Tokenizer AsmFile::getcurrentline() const {
    CHECKINDEX(currentline < pin->numlines(), "getcurrentline");
    Tokenizer tz;
    pin->gettkz(currentline, tz);
    return tz;
}

std::string AsmFile::getcurrenttext() const {
    CHECKINDEX(currentline < pin->numlines(), "getcurrenttext");
    return pin->getstrline(currentline);
}

void AsmFile::showlineinfo(std::ostream& os, std::uint32_t nline) const {
    pin->showlineinfo(os, nline);
}

void AsmFile::showcurrentlineinfo(std::ostream& os) const {
    if (passeof()) {
        os << " detected after end of file";
        return;
    }
    pin->showlineinfo(os, currentline);
}
