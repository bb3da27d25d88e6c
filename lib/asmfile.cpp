#include "asmfile.h"

#include "asm_errors.h"
#include "errorsbuf.h"
#include "platform.h"

#include <stdexcept>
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

// One statement of a file, tokenised once at load time.
class FileLine {
public:
    FileLine(std::string text, Tokenizer tkz, unsigned nline)
        : strline(std::move(text)), tz(std::move(tkz)), numline(nline) {}

    std::string strline;
    Tokenizer tz;
    unsigned numline;
};

class FileRef {
public:
    FileRef(std::string const& name, std::uint32_t begin)
        : filename(name), lbegin(begin), lend(begin), finished(false) {}

    void pushline(std::string text, Tokenizer tkz, unsigned nline) {
        vline.emplace_back(std::move(text), std::move(tkz), nline);
    }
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

    bool lineempty(std::size_t l) const {
        CHECKINDEX(l < vline.size(), "lineempty");
        return vline[l].tz.empty();
    }
    unsigned numline(std::size_t l) const {
        CHECKINDEX(l < vline.size(), "numline");
        return vline[l].numline;
    }
    Tokenizer& gettkz(std::size_t l) {
        CHECKINDEX(l < vline.size(), "gettkz");
        return vline[l].tz;
    }
    std::string const& getstrline(std::size_t l) const {
        if (l >= vline.size())
            throw std::logic_error("Line store index out of range in getstrline");
        return vline[l].strline;
    }

private:
    std::string filename;
    std::vector<FileLine> vline;
    std::uint32_t lbegin;
    std::uint32_t lend;
    bool finished;
};

class LineContent {
public:
    LineContent(unsigned file, unsigned line) : filenum(file), fileline(line) {}
    unsigned getfilenum() const { return filenum; }
    unsigned getfileline() const { return fileline; }

private:
    unsigned filenum;
    unsigned fileline;
};

const std::uint32_t beforefirst = 0xFFFFFFFFu;

// Each nested load costs about a KiB of stack; the catalogue's message names the bound.
const int MaxIncludeNesting = 256;

// The pieces of a physical line that become statements: cut at the comment, split at ':'.
std::vector<std::string> splitstatements(std::string const& line) {
    std::string work = line.substr(0, line.find('\0'));
    std::string::size_type semi = work.find(';');
    if (semi == 0)
        work = " ";
    else if (semi != std::string::npos)
        work.erase(semi);
    std::vector<std::string> pieces;
    std::string::size_type pos = 0;
    while (pos < work.size()) {
        std::string::size_type colon = work.find(':', pos);
        if (colon == std::string::npos) colon = work.size();
        if (colon > pos) pieces.push_back(work.substr(pos, colon - pos));
        pos = colon + 1;
    }
    return pieces;
}

} // namespace

FileNotFound::FileNotFound(std::string const& name)
    : std::runtime_error("File '" + name + "' not found") {}

InvalidInclude::InvalidInclude(Token const& tok)
    : std::runtime_error("Unexpected " + tok.str() + " after INCLUDE file name") {}

FileReadError::FileReadError(std::string const& name)
    : std::runtime_error("Error reading file '" + name + "'") {}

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
        return vfileref[n];
    }
    FileRef const& getfile(std::size_t n) const {
        CHECKINDEX(n < vfileref.size(), "getfile");
        return vfileref[n];
    }
    LineContent& getline(std::uint32_t n) {
        CHECKINDEX(n < vlinecont.size(), "getline");
        return vlinecont[n];
    }
    LineContent const& getline(std::uint32_t n) const {
        CHECKINDEX(n < vlinecont.size(), "getline");
        return vlinecont[n];
    }

    bool lineempty(std::uint32_t n) const {
        CHECKINDEX(n < vlinecont.size(), "lineempty");
        LineContent const& lc = vlinecont[n];
        return getfile(lc.getfilenum()).lineempty(lc.getfileline());
    }
    Tokenizer& gettkz(std::uint32_t n) {
        CHECKINDEX(n < vlinecont.size(), "gettkz");
        LineContent const& lc = vlinecont[n];
        return getfile(lc.getfilenum()).gettkz(lc.getfileline());
    }
    std::string const& getstrline(std::uint32_t n) const {
        CHECKINDEX(n < vlinecont.size(), "getstrline");
        LineContent const& lc = vlinecont[n];
        return getfile(lc.getfilenum()).getstrline(lc.getfileline());
    }

    void addincludedir(std::string const& dirname);
    void openis(std::ifstream& is, std::string const& filename, std::ios::openmode mode) const;
    void pushline(std::size_t filenum, std::size_t fileline);
    void copyfile(FileRef const& fr, std::ostream& outverb);
    // depth: the INCLUDE levels above this file.
    void loadfile(std::string const& filename, bool nocase, std::ostream& outverb,
                  std::ostream& outerr, int depth);
    void showlineinfo(std::ostream& os, std::uint32_t nline) const;

private:
    ~In() = default;

    int refcount;
    std::vector<LineContent> vlinecont;
    std::vector<FileRef> vfileref;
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

void AsmFile::In::pushline(std::size_t filenum, std::size_t fileline) {
    CHECKINDEX(filenum < vfileref.size() && fileline < vfileref[filenum].numlines(), "pushline");
    vlinecont.emplace_back(static_cast<unsigned>(filenum), static_cast<unsigned>(fileline));
}

void AsmFile::In::copyfile(FileRef const& fr, std::ostream& outverb) {
    outverb << "Reloading file: " << fr.name() << " in " << numlines() << '\n';
    vlinecont.reserve(vlinecont.size() + (fr.lineend() - fr.linebegin()));
    for (std::uint32_t l = fr.linebegin(); l < fr.lineend(); ++l)
        vlinecont.push_back(vlinecont[l]);
    outverb << "Finished reloading file: " << fr.name() << " in " << numlines() << '\n';
}

void AsmFile::In::loadfile(std::string const& filename, bool nocase, std::ostream& outverb,
                           std::ostream& outerr, int depth) {
    for (FileRef const& fr : vfileref) {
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
    vfileref.emplace_back(filename, numlines());

    std::string line;
    unsigned physline = 0;
    try {
        for (; std::getline(is, line); ++physline) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            for (std::string const& piece : splitstatements(line)) {
                std::string text = piece + '\n';
                Tokenizer tz(text, nocase);
                FileRef& fr = vfileref[filenum];
                fr.pushline(std::move(text), std::move(tz), physline);
                std::size_t const stmt = fr.numlines() - 1;
                pushline(filenum, stmt);

                Tokenizer& stored = fr.gettkz(stmt);
                if (stored.gettoken().type() != TypeINCLUDE) {
                    stored.reset();
                    continue;
                }
                std::string incname = stored.getincludefile();
                Token after = stored.gettoken();
                stored.reset();
                if (after.type() != TypeEndLine) throw InvalidInclude(after);
                if (depth >= MaxIncludeNesting) throw lumox_impl::IncludeNestingTooDeep;
                loadfile(incname, nocase, outverb, outerr, depth + 1);
                vfileref[filenum].pushline(std::string(), Tokenizer(TypeEndOfInclude), 0);
                pushline(filenum, vfileref[filenum].numlines() - 1);
            }
        }
    } catch (...) {
        CompilationErrors::Add(static_cast<int>(physline + 1), filename, line.c_str());
        throw;
    }
    // A failed read (an I/O error, a line that exhausts memory) also ends getline.
    if (is.bad()) throw FileReadError(filename);

    vfileref[filenum].setend(numlines());
    outverb << "Finished loading file: " << filename << " in " << numlines() << '\n';
}

void AsmFile::In::showlineinfo(std::ostream&, std::uint32_t nline) const {
    CHECKINDEX(nline < vlinecont.size(), "showlineinfo");
    LineContent const& lc = vlinecont[nline];
    FileRef const& fr = getfile(lc.getfilenum());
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

Tokenizer& AsmFile::getcurrentline() {
    CHECKINDEX(currentline < pin->numlines(), "getcurrentline");
    Tokenizer& tz = pin->gettkz(currentline);
    tz.reset();
    return tz;
}

std::string const& AsmFile::getcurrenttext() const {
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
