// Macro definitions and the frames of macro, REPT and IRP expansions.
#ifndef LUMOX_ASM_MACRO_H
#define LUMOX_ASM_MACRO_H

#include "asm.h"
#include "token.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace lumox_impl {

// The arguments of one expansion in order, each a run of tokens. They share one TokenStore, so
// an argument holds what its tokens take in a statement.
class MacroArgs {
public:
    std::size_t size() const { return runs.size(); }
    bool empty() const { return runs.empty(); }
    // Starts the next argument; push_back adds a token to the last one started.
    void newarg();
    void push_back(Token const& tok);
    // Appends the tokens of argument i to a statement.
    void appendto(Tokenizer& result, std::size_t i) const;
    // The tokens of argument i, each followed by a blank.
    void list(std::ostream& os, std::size_t i) const;
    // What argument i adds to a statement it is substituted into.
    std::size_t storedsize(std::size_t i) const { return runs[i].bytes; }
    // The memory the list holds.
    std::size_t heldsize() const;
    // Makes the list a copy of argument i of other, alone.
    void assign(MacroArgs const& other, std::size_t i);

private:
    struct Run {
        std::uint32_t first;
        std::uint32_t count;
        std::uint32_t bytes;
    };
    TokenStore tokens;
    std::vector<Run> runs;
};

// Deepest nesting of macro, REPT and IRP expansions. Each level costs native stack, and a
// library must not exhaust its host's stack (1 MiB by default on Windows).
const int MaxMacroNesting = 256;

// Most memory the running expansions may hold together in substituted statements and arguments;
// a statement may always keep the size it had before substitution. Without it an argument used
// twice in a self-calling macro would double at every level, up to 2^256 times.
const std::size_t MaxSubstSize = std::size_t(16) << 20;

// What the running expansions hold already, and what a substitution took (its upper bound).
struct SubstSize {
    std::size_t held;
    std::size_t used;
};

class MacroBase {
public:
    MacroBase() = default;
    explicit MacroBase(std::vector<std::string> paramnames);

    // Index of the first parameter of exactly this name, or -1.
    int getparam(std::string const& name) const;
    // The name of a parameter, or "(none)" past the last one.
    std::string getparam(std::size_t index) const;
    std::size_t numparams() const { return params.size(); }

private:
    std::vector<std::string> params;
    // Every identifier of every body line is looked up: by hash, not by walking the list. Names
    // compare exactly; in case-insensitive mode the tokenizer has upper-cased both sides.
    std::unordered_map<std::string, int> byname;
};

class Macro : public MacroBase {
public:
    Macro(std::vector<std::string> paramnames, unsigned defline, unsigned endmline)
        : MacroBase(std::move(paramnames)), defline(defline), endmline(endmline) {}
    unsigned getline() const { return defline; }

    // The MACRO statement: an expansion replays from the line after it.
    unsigned defline;
    unsigned endmline;
};

class MacroRept : public MacroBase {};

class MacroIrp : public MacroBase {
public:
    explicit MacroIrp(std::string const& var) : MacroBase(std::vector<std::string>(1, var)) {}
};

// Splits the rest of a statement at every ',' into arguments.
void getmacroparams(MacroArgs& args, Tokenizer& tz);
// Replaces each identifier that names a parameter by its argument's tokens, without rescanning.
// Parameter i takes argument first + i: the arguments before first were shifted away. The result
// fits beside size.held within MaxSubstSize, or is no larger than the statement given; else it
// throws SubstTooLarge.
Tokenizer substmacroparams(MacroBase const& params, Tokenizer& tz, MacroArgs const& args,
                           std::size_t first, SubstSize& size);

// One running expansion. Creating it opens a local level, isolates the IF nesting and makes it
// the current frame; destroying it undoes all three, also when an error leaves the expansion.
class MacroFrameBase {
public:
    MacroFrameBase(Asm::In& asmin, MacroBase const& params, MacroArgs& macroargs);
    virtual ~MacroFrameBase();
    MacroFrameBase(MacroFrameBase const&) = delete;
    MacroFrameBase& operator=(MacroFrameBase const&) = delete;

    virtual void shift() = 0;
    // Every stage of a substitution counts what the innermost frame and its enclosing ones hold.
    virtual Tokenizer substparams(Tokenizer& tz, SubstSize& size);
    // Substitutes one statement of the body, which the frame holds while it is parsed.
    Tokenizer substitute(Tokenizer& line);
    // Memory the expansion holds beside its own argument list (the items of an IRP).
    void holdargs(std::size_t bytes) { argsheld += bytes; }

    unsigned getexpline() const { return expline; }

protected:
    void do_shift();
    void parentshift();
    Tokenizer substparentparams(Tokenizer& tz, SubstSize& size);

    Asm::In& asmin;
    unsigned expline;
    int saviflevel;
    MacroBase const& params;
    MacroArgs& macroargs;
    // Arguments removed by .SHIFT: counted, not erased, so that each shift costs the same.
    std::size_t shifted;
    MacroFrameBase* prevframe;
    // 1 for an expansion that no other encloses.
    int depth;
    // Memory held by the enclosing expansions, which stays as it is while this one runs; by the
    // arguments; by the statement being parsed.
    std::size_t outerheld;
    std::size_t argsheld;
    std::size_t lineheld;
};

// REPT and IRP: the enclosing frames substitute first, and .SHIFT reaches the enclosing macro.
class MacroFrameChild : public MacroFrameBase {
public:
    MacroFrameChild(Asm::In& asmin, MacroBase const& params, MacroArgs& macroargs)
        : MacroFrameBase(asmin, params, macroargs) {}
    void shift() override { parentshift(); }
    Tokenizer substparams(Tokenizer& tz, SubstSize& size) override;
};

// A macro call: its own parameters only, then '##' pasting.
class MacroFrameMacro : public MacroFrameBase {
public:
    MacroFrameMacro(Asm::In& asmin, MacroBase const& params, MacroArgs& macroargs)
        : MacroFrameBase(asmin, params, macroargs) {}
    void shift() override { do_shift(); }
    Tokenizer substparams(Tokenizer& tz, SubstSize& size) override;
};

} // namespace lumox_impl

#endif
