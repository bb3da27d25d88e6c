// The store of loaded source files and their numbered statement lines, walked by the engine.
#ifndef LUMOX_ASMFILE_H
#define LUMOX_ASMFILE_H

#include "token.h"

#include <cstdint>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>

class FileNotFound : public std::runtime_error {
public:
    explicit FileNotFound(std::string const& name);
};

class InvalidInclude : public std::runtime_error {
public:
    explicit InvalidInclude(Token const& tok);
};

// Reading stopped before the end of the file.
class FileReadError : public std::runtime_error {
public:
    explicit FileReadError(std::string const& name);
};

// A file larger than the line store can index.
class FileTooLarge : public std::runtime_error {
public:
    explicit FileTooLarge(std::string const& name);
};

// A handle on a shared, reference-counted store, with its own line cursor.
class AsmFile {
public:
    AsmFile();
    // Shares the store; the cursor is not taken over (beginline sets it).
    AsmFile(AsmFile const& af);
    // Not assignable: nothing needs it, and a copy's cursor starts before the first line.
    AsmFile& operator=(AsmFile const& af) = delete;
    ~AsmFile();

    void addincludedir(std::string const& dirname);
    // Opens the name as given, else under each include directory; throws FileNotFound, or
    // std::bad_alloc where a file was there but memory ran out opening it.
    void openis(std::ifstream& is, std::string const& filename, std::ios::openmode mode) const;
    // Loads the file and, recursively, its INCLUDE files.
    void loadfile(std::string const& filename, bool nocase, std::ostream& outverb);

    void beginline();
    // Moves to the next line with tokens; false at the end.
    bool nextline();
    void prevline();
    void setline(std::uint32_t linenum) { currentline = linenum; }
    void setendline();
    std::uint32_t getline() const { return currentline; }
    bool passeof() const;
    // The tokens of the current line, rewound to the first: a view of the store, which lives as
    // long as a handle on it. Each call hands out a list of its own, so moving the cursor leaves
    // the lists handed out before as they were.
    Tokenizer getcurrentline() const;
    std::string getcurrenttext() const;

    // Record the location of a line in the error list.
    void showlineinfo(std::ostream& os, std::uint32_t nline) const;
    void showcurrentlineinfo(std::ostream& os) const;

    class In;

private:
    In* pin;
    // 0xFFFFFFFF stands before the first line.
    std::uint32_t currentline;
};

#endif
