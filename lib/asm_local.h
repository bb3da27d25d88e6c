// Local scope levels for LOCAL, PROC, macro expansions and automatic locals.
// A level renames: while open, each local name is an ordinary symbol-table entry whose outer
// contents are put aside; on closing, the local moves to a generated name and the outer entry comes
// back.
#ifndef LUMOX_ASM_LOCAL_H
#define LUMOX_ASM_LOCAL_H

#include "asm.h"
#include "asm_symbols.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>

namespace lumox_impl {

// In automatic-local mode a name that begins with this is local to the current automatic level.
const char AutoLocalPrefix = '_';

class LocalLevel {
public:
    explicit LocalLevel(Asm::In& asmin);
    // Closing the level: each local goes to its generated name, the outer entry is restored.
    virtual ~LocalLevel();
    virtual bool is_auto() const { return false; }

    // Makes a name local to this level; a second add of the same name does nothing.
    void add(std::string const& name);

    LocalLevel(LocalLevel const&) = delete;
    LocalLevel& operator=(LocalLevel const&) = delete;

private:
    Asm::In& asmin;
    std::map<std::string, VarData> outerdata;
    std::map<std::string, std::string> globalized;
};

class AutoLevel : public LocalLevel {
public:
    explicit AutoLevel(Asm::In& asmin) : LocalLevel(asmin) {}
    bool is_auto() const override { return true; }
};

class ProcLevel : public LocalLevel {
public:
    ProcLevel(Asm::In& asmin, std::uint32_t line) : LocalLevel(asmin), procline(line) {}
    // The line of the PROC statement, where an unclosed PROC is reported.
    std::uint32_t getline() const { return procline; }

private:
    std::uint32_t procline;
};

class MacroLevel : public LocalLevel {
public:
    explicit MacroLevel(Asm::In& asmin) : LocalLevel(asmin) {}
};

// Owns the levels it holds.
class LocalStack {
public:
    LocalStack() = default;
    ~LocalStack();
    LocalStack(LocalStack const&) = delete;
    LocalStack& operator=(LocalStack const&) = delete;

    void push(LocalLevel* level);
    LocalLevel* top();
    // Deletes the innermost level, which restores its names at once.
    void pop();
    bool empty() const { return levels.empty(); }

private:
    std::deque<LocalLevel*> levels;
};

} // namespace lumox_impl

#endif
