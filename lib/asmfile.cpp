#include "asmfile.h"

#include "asm_errors.h"
#include "asmfile_scan.h"
#include "errorsbuf.h"
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

using linestore::findin;
using linestore::Statement;
using linestore::TokenRun;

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

const std::uint32_t nomarkers = 0xFFFFFFFFu;

class FileRef {
public:
    FileRef(std::string const& name, std::uint32_t begin)
        : filename(name), lbegin(begin), lend(begin), finished(false) {}

    void pushstatement(Statement st) { vline.push_back(st); }
    // The marker line after the lines of an included file; its token goes to the store given.
    void pushmarker(TokenStore& markers) {
        vline.push_back(Statement::endofinclude());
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

    // The physical line of statement l, from 0; the marker's place makes it 0.
    unsigned numline(std::size_t l) const {
        CHECKINDEX(l < vline.size(), "numline");
        return lineof(vline[l].place());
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
        std::size_t const end = findin(text, '\n', begin, text.size());
        return text.substr(begin, linestore::pieceend(text, begin, end) - begin);
    }
    std::string getstrline(std::size_t l) const {
        if (l >= vline.size())
            throw std::logic_error("Line store index out of range in getstrline");
        std::string r;
        linestore::statementtext(text, vline[l], r);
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

// Lines are numbered in 32 bits, and the end (setendline's cursor) must stay below beforefirst.
// A line costs 16 bytes here, so 2^32 of them take 64 GiB: more than most hosts have, yet a large
// 64-bit one could get there, as INCLUDE copies the lines of a file loaded before once more.
const std::size_t MaxLines = beforefirst - 1;
static_assert(sizeof(LineContent) == 16, "a line costs 16 bytes");

// Each nested load costs under a KiB of stack; the catalogue's message names the bound.
const int MaxIncludeNesting = 256;

// Texts and token texts are indexed by 32-bit offsets, and a token text costs up to three times
// its source: 1 GiB keeps every offset in range, on 32-bit hosts too.
const std::size_t MaxFileSize = std::size_t(1) << 30;
static_assert(MaxFileSize <= Statement::textlimit, "every place in a text fits a statement");

// Reads the whole file into text; throws FileTooLarge. A failed read (an I/O error) keeps the
// whole lines before it, as line-by-line reading would; returns whether one happened.
bool readtext(std::ifstream& is, std::string const& filename, std::string& text) {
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
    if (!is.bad()) return false;
    std::size_t const lastend = text.rfind('\n');
    text.erase(lastend == std::string::npos ? 0 : lastend + 1);
    return true;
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

    // reservelines keeps it within MaxLines.
    std::uint32_t numlines() const { return static_cast<std::uint32_t>(vlinecont.size()); }

    FileRef& getfile(std::size_t n) {
        CHECKINDEX(n < vfileref.size(), "getfile");
        return *vfileref[n];
    }
    FileRef const& getfile(std::size_t n) const {
        CHECKINDEX(n < vfileref.size(), "getfile");
        return *vfileref[n];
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
    // depth: the INCLUDE levels above this file.
    void loadfile(std::string const& filename, bool nocase, std::ostream& outverb, int depth);
    void showlineinfo(std::ostream& os, std::uint32_t nline) const;

private:
    // The one way a line enters the store: the statement of its file and a run of a token store.
    // The store and the run are checked here, as handing the line to the passes reads them
    // unchecked; the statement is checked where it is read.
    void pushline(std::size_t storenum, std::size_t fileline, TokenRun run) {
        CHECKINDEX(storenum < vstore.size() &&
                       std::uint64_t(run.first) + run.count <= vstore[storenum].tokens->size(),
                   "pushline");
        vlinecont.push_back(LineContent(static_cast<unsigned>(storenum),
                                        static_cast<unsigned>(fileline), run.first, run.count));
    }
    // Room for this many more lines, refused past MaxLines. Every pushline comes after a call of
    // this that counted its line: checking each line instead costs the hot path its inlining.
    void reservelines(std::size_t more);
    std::uint32_t addstore(std::shared_ptr<TokenStore> const& tokens, std::size_t filenum,
                           bool nocase);
    // Opens a file and reads it into a new entry of the file list, whose number it returns;
    // readfailed tells whether a read failed. Out of line, so that the stream's room is given back
    // before the file's INCLUDEs are followed: loads nest deeply.
    std::size_t readfile(std::string const& filename, bool& readfailed);
    // The lines of a file loaded before, once more.
    void copyfile(FileRef const& fr, std::ostream& outverb);
    // Stores a file's statements in source order, INCLUDE files followed where they stand; a
    // fault, the scan's or an INCLUDE's, is recorded at the statement where it stands.
    void storestatements(std::size_t filenum, linestore::ScannedText scanned, bool nocase,
                         std::ostream& outverb, int depth);
    // Follows the INCLUDE statement just stored, then marks the end of its lines.
    void loadinclude(std::size_t filenum, std::uint32_t storenum, TokenRun run, bool nocase,
                     std::ostream& outverb, int depth);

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
// a pipe (without end, or blocking). A file there that could not be opened for lack of memory is
// no missing file: that fails as memory exhausted.
void openfile(std::ifstream& is, std::string const& path, std::ios::openmode mode) {
    if (!platform::isregularfile(path)) return;
    is.clear();
    errno = 0;
    is.open(path, mode);
    if (!is.is_open() && errno == ENOMEM) throw std::bad_alloc();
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

void AsmFile::In::reservelines(std::size_t more) {
    if (more > MaxLines - vlinecont.size()) throw lumox_impl::IncludeTooManyStatements;
    if (vlinecont.capacity() < vlinecont.size() + more)
        vlinecont.reserve(std::max(2 * vlinecont.capacity(), vlinecont.size() + more));
}

std::uint32_t AsmFile::In::addstore(std::shared_ptr<TokenStore> const& tokens, std::size_t filenum,
                                    bool nocase) {
    vstore.push_back(StoreRef{tokens, static_cast<std::uint32_t>(filenum), nocase});
    return static_cast<std::uint32_t>(vstore.size() - 1);
}

void AsmFile::In::copyfile(FileRef const& fr, std::ostream& outverb) {
    outverb << "Reloading file: " << fr.name() << " in " << numlines() << '\n';
    reservelines(fr.lineend() - fr.linebegin());
    for (std::uint32_t l = fr.linebegin(); l < fr.lineend(); ++l) {
        LineContent const lc = vlinecont[l];
        pushline(lc.getstorenum(), lc.getfileline(),
                 TokenRun{lc.getfirsttoken(), lc.gettokencount()});
    }
    outverb << "Finished reloading file: " << fr.name() << " in " << numlines() << '\n';
}

void AsmFile::In::loadinclude(std::size_t filenum, std::uint32_t storenum, TokenRun run,
                              bool nocase, std::ostream& outverb, int depth) {
    FileRef& fr = getfile(filenum);
    Tokenizer tz;
    tz.setrun(*vstore[storenum].tokens, run.first, run.count, nocase);
    tz.gettoken();
    std::string incname = tz.getincludefile();
    Token after = tz.gettoken();
    if (after.type() != TypeEndLine) throw InvalidInclude(after);
    if (depth >= MaxIncludeNesting) throw lumox_impl::IncludeNestingTooDeep;
    loadfile(incname, nocase, outverb, depth + 1);
    reservelines(1);
    // The file's markers share one store of their own.
    if (fr.markerstore == nomarkers)
        fr.markerstore = addstore(std::make_shared<TokenStore>(), filenum, nocase);
    TokenStore& markers = *vstore[fr.markerstore].tokens;
    std::uint32_t const first = markers.size();
    fr.pushmarker(markers);
    pushline(fr.markerstore, fr.numlines() - 1, TokenRun{first, 1});
}

void AsmFile::In::storestatements(std::size_t filenum, linestore::ScannedText scanned, bool nocase,
                                  std::ostream& outverb, int depth) {
    FileRef& fr = getfile(filenum);
    std::size_t const statements = scanned.statements();
    fr.reserve(statements);
    reservelines(statements);
    std::uint32_t const firststore = static_cast<std::uint32_t>(vstore.size());
    for (std::shared_ptr<TokenStore> const& tokens : scanned.stores())
        addstore(tokens, filenum, nocase);
    std::uint32_t at = 0;
    std::size_t left = statements;
    try {
        scanned.walk(
            at, [&](std::size_t store, TokenStore const& tokens, Statement st, TokenRun run) {
                std::uint32_t const storenum = firststore + static_cast<std::uint32_t>(store);
                fr.pushstatement(st);
                pushline(storenum, fr.numlines() - 1, run);
                --left;
                if (run.count != 0 && tokens.type(run.first) == TypeINCLUDE) {
                    loadinclude(filenum, storenum, run, nocase, outverb, depth);
                    // The included lines took room that the rest of this file had counted on.
                    reservelines(left);
                }
            });
    } catch (...) {
        unsigned const line = fr.lineof(at);
        CompilationErrors::Add(static_cast<int>(line + 1), fr.name(), fr.linetext(line).c_str());
        throw;
    }
}

__attribute__((noinline)) std::size_t AsmFile::In::readfile(std::string const& filename,
                                                            bool& readfailed) {
    std::ifstream is;
    openis(is, filename, std::ios::in);
    std::size_t const filenum = vfileref.size();
    vfileref.push_back(std::make_unique<FileRef>(filename, numlines()));
    readfailed = readtext(is, filename, vfileref.back()->text);
    return filenum;
}

void AsmFile::In::loadfile(std::string const& filename, bool nocase, std::ostream& outverb,
                           int depth) {
    for (auto const& file : vfileref) {
        FileRef const& fr = *file;
        if (fr.name() != filename) continue;
        // Its lines are not all there yet, and following the INCLUDE again would never end.
        if (fr.loading()) throw std::runtime_error("File '" + filename + "' includes itself");
        copyfile(fr, outverb);
        return;
    }

    outverb << "Loading file: " << filename << " in " << numlines() << '\n';
    bool readfailed = false;
    // Index, not reference: nested loads grow the file list.
    std::size_t const filenum = readfile(filename, readfailed);
    FileRef& fr = getfile(filenum);
    storestatements(filenum, linestore::scantext(fr.text, nocase), nocase, outverb, depth);
    // A failed read ended the text early; the lines before it are checked first.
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

void AsmFile::loadfile(std::string const& filename, bool nocase, std::ostream& outverb) {
    pin->loadfile(filename, nocase, outverb, 0);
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
