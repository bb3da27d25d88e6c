// Macros, REPT and IRP. Nothing is expanded as text: an expansion moves the line cursor back to
// the body and replays the stored statements, substituting token by token.
#include "asm_in.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>

using namespace lumox_impl;

namespace lumox_impl {

// --- parameter holders ---

MacroBase::MacroBase(std::vector<std::string> paramnames) : params(std::move(paramnames)) {
    // params is filled by now, and paramnames has been moved from, so the loop reads params only.
    // Reserving first avoids rehashing while the names go in.
    byname.reserve(params.size());
    // emplace keeps the first of two equal names.
    for (std::size_t i = 0; i < params.size(); ++i)
        byname.emplace(params[i], static_cast<int>(i));
}

// The int result leaves room for -1, which substmacroparams takes as "an ordinary identifier, copy
// it unchanged".
int MacroBase::getparam(std::string const& name) const {
    auto const it = byname.find(name);
    return it == byname.end() ? -1 : it->second;
}

// expandMACRO lists by argument index, and a call may pass more arguments than the macro has
// parameters: the third argument of a two-parameter macro is listed as "(none)".
std::string MacroBase::getparam(std::size_t index) const {
    if (index < params.size()) return params[index];
    return "(none)";
}

// --- arguments and substitution ---

namespace {

// The memory a token takes in a statement, as a TokenStore keeps it.
std::size_t tokenbytes(Token const& tok) {
    return TokenStore::storedsize(tok.s.size());
}

// The size of the whole statement; the cursor is put back after its first `read` tokens.
std::size_t statementsize(Tokenizer& tz, std::size_t read) {
    std::size_t size = 0;
    tz.reset();
    for (Token tok = tz.gettoken(); tok.type() != TypeEndLine; tok = tz.gettoken())
        size += tokenbytes(tok);
    tz.reset();
    for (std::size_t i = 0; i < read; ++i)
        tz.gettoken();
    return size;
}

} // namespace

void MacroArgs::newarg() {
    runs.push_back(Run{tokens.size(), 0, 0});
}

void MacroArgs::push_back(Token const& tok) {
    storetoken(tokens, tok);
    Run& run = runs.back();
    ++run.count;
    // Saturates rather than wraps (one argument of a 1 GiB line can pass 4 GiB), so that a
    // substitution still sees it too large.
    std::uint64_t const bytes = std::uint64_t(run.bytes) + tokenbytes(tok);
    run.bytes = bytes > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(bytes);
}

void MacroArgs::appendto(Tokenizer& result, std::size_t i) const {
    Run const& run = runs[i];
    result.append(tokens, run.first, run.count);
}

void MacroArgs::list(std::ostream& os, std::size_t i) const {
    Run const& run = runs[i];
    for (std::uint32_t n = 0; n < run.count; ++n)
        os << storedtoken(tokens, run.first + n).str() << ' ';
}

std::size_t MacroArgs::heldsize() const {
    std::size_t size = runs.size() * sizeof(Run);
    for (Run const& run : runs)
        size += run.bytes;
    return size;
}

void MacroArgs::assign(MacroArgs const& other, std::size_t i) {
    Run const& run = other.runs[i];
    tokens.truncate(0);
    tokens.append(other.tokens, run.first, run.count);
    runs.assign(1, Run{0, run.count, run.bytes});
}

void getmacroparams(MacroArgs& args, Tokenizer& tz) {
    TypeToken const comma = static_cast<TypeToken>(',');
    for (;;) {
        Token tok = tz.gettoken();
        if (tok.type() == TypeEndLine) return;
        // Brackets and quotes do not protect a comma: arguments are plain token runs.
        args.newarg();
        while (tok.type() != comma && tok.type() != TypeEndLine) {
            args.push_back(tok);
            tok = tz.gettoken();
        }
        if (tok.type() == TypeEndLine) return;
    }
}

Tokenizer substmacroparams(MacroBase const& params, Tokenizer& tz, MacroArgs const& args,
                           std::size_t first, SubstSize& size) {
    Tokenizer result(tz.getnocase());
    std::size_t total = 0;
    std::size_t room = MaxSubstSize > size.held ? MaxSubstSize - size.held : 0;
    bool measured = false;
    std::size_t read = 0;
    // Checked before the tokens are added, so that the memory is never taken.
    auto const grow = [&](std::size_t more) {
        total += more;
        if (total <= room) return;
        // Rarely needed: a statement may keep its own size.
        if (!measured) room = std::max(room, statementsize(tz, read));
        measured = true;
        if (total > room) throw SubstTooLarge;
    };
    tz.reset();
    for (Token tok = tz.gettoken(); tok.type() != TypeEndLine; tok = tz.gettoken()) {
        ++read;
        if (tok.type() == TypeIdentifier) {
            int const i = params.getparam(tok.str());
            if (i >= 0) {
                // A missing argument stands for nothing.
                std::size_t const arg = first + static_cast<std::size_t>(i);
                if (arg < args.size()) {
                    grow(args.storedsize(arg));
                    args.appendto(result, arg);
                }
                continue;
            }
        }
        grow(tokenbytes(tok));
        result.push_back(tok);
    }
    size.used = total;
    return result;
}

// --- frames ---

MacroFrameBase::MacroFrameBase(Asm::In& asmin, MacroBase const& params, MacroArgs& macroargs)
    : asmin(asmin), expline(asmin.sourcefile.getline()), saviflevel(asmin.iflevel), params(params),
      macroargs(macroargs), shifted(0), prevframe(asmin.getmframe()),
      depth(prevframe ? prevframe->depth + 1 : 1),
      outerheld(prevframe ? prevframe->outerheld + prevframe->argsheld + prevframe->lineheld : 0),
      argsheld(macroargs.heldsize()), lineheld(0) {
    if (depth > MaxMacroNesting) throw MacroNestingTooDeep;
    asmin.localstack.push(new MacroLevel(asmin));
    asmin.iflevel = 0;
    asmin.setmframe(this);
}

MacroFrameBase::~MacroFrameBase() {
    // Levels left open in the body (a PROC without ENDP, an automatic level) go with it.
    try {
        // Pops from the innermost level outwards, up to and including the nearest MacroLevel,
        // which is the one this frame pushed because inner frames are destroyed first. Levels
        // below it belong to the surrounding source and stay.
        while (!asmin.localstack.empty()) {
            bool const own = dynamic_cast<MacroLevel*>(asmin.localstack.top()) != nullptr;
            asmin.localstack.pop();
            if (own) break;
        }
    } catch (...) {
    }
    // An IF left open in the body is dropped.
    asmin.iflevel = saviflevel;
    asmin.setmframe(prevframe);
}

Tokenizer MacroFrameBase::substparams(Tokenizer& tz, SubstSize& size) {
    return substmacroparams(params, tz, macroargs, shifted, size);
}

Tokenizer MacroFrameBase::substitute(Tokenizer& line) {
    // The previous statement's lineheld is left out, since this one replaces it. The new value is
    // stored before the caller parses the result, so an expansion started by that statement finds
    // it when it computes its outerheld.
    SubstSize size{outerheld + argsheld, 0};
    Tokenizer result = substparams(line, size);
    lineheld = size.used;
    return result;
}

void MacroFrameBase::do_shift() {
    // With no argument left the list stays as it is.
    if (shifted < macroargs.size()) ++shifted;
}

// shift is virtual, so the request climbs through nested REPT and IRP frames until a macro frame
// takes it. Without an enclosing macro the outermost one throws.
void MacroFrameBase::parentshift() {
    if (!prevframe) throw ShiftOutsideMacro;
    prevframe->shift();
}

Tokenizer MacroFrameBase::substparentparams(Tokenizer& tz, SubstSize& size) {
    if (prevframe) return prevframe->substparams(tz, size);
    // The caller may already have read the first token, so the copy is handed on rewound to its
    // start.
    tz.reset();
    return tz;
}

Tokenizer MacroFrameChild::substparams(Tokenizer& tz, SubstSize& size) {
    // The outer stage goes first so that this frame's parameters also apply to tokens it brought
    // in: if a macro argument is X and X is the IRP variable, the parameter becomes X and then the
    // current item. The climb ends at a macro frame, which does not ask its parent. Each stage
    // overwrites size.used, so the last one's total remains.
    Tokenizer outer = substparentparams(tz, size);
    return MacroFrameBase::substparams(outer, size);
}

// Pasting is not counted: joining tokens adds at most the names of pasted keywords, which were
// stored without a text.
Tokenizer MacroFrameMacro::substparams(Tokenizer& tz, SubstSize& size) {
    // Parameters are replaced before pasting, so '##' joins the argument texts and not the
    // parameter names.
    Tokenizer own = MacroFrameBase::substparams(tz, size);
    Tokenizer result(own.getnocase());
    Token pending;
    bool haspending = false;
    // One token is held back because a following '##' may still extend it. For A ## B ## C,
    // pending goes from A to AB to ABC and is written once, at the end.
    for (Token tok = own.gettoken(); tok.type() != TypeEndLine; tok = own.gettoken()) {
        if (tok.type() == TypeSharpSharp) {
            if (!haspending) throw InvalidSharpSharp;
            Token const next = own.gettoken();
            if (next.type() == TypeEndLine) throw InvalidSharpSharp;
            // Always an identifier, even when the pasted text spells a keyword.
            pending = Token(TypeIdentifier, pending.str() + next.str());
            continue;
        }
        if (haspending) result.push_back(pending);
        pending = tok;
        haspending = true;
    }
    if (haspending) result.push_back(pending);
    return result;
}

} // namespace lumox_impl

namespace {

// Iteration means the body's own ENDM was reached, Exit that EXITM ended the whole block, LostEnd
// that the source ran out first.
enum class BodyEnd { Iteration, Exit, LostEnd };

// One pass over a REPT or IRP body from the line after the cursor. The cursor ends on the ENDM
// that closed the body, or past the end of the source for LostEnd.
BodyEnd replaychild(Asm::In& in, MacroFrameBase& frame, bool listlines) {
    in.countreplay();
    while (in.sourcefile.nextline()) {
        Tokenizer line = in.sourcefile.getcurrentline();
        Token const first = line.gettoken();
        switch (first.type()) {
        case TypeEXITM:
            if (!in.gotoENDM()) return BodyEnd::LostEnd;
            if (in.listing()) *in.listingout << "\t\tEXITM" << std::endl;
            return BodyEnd::Exit;
        case Type_SHIFT:
            in.checkendline(line);
            frame.shift();
            break;
        case TypeENDM: return BodyEnd::Iteration;
        default: {
            Tokenizer subst = frame.substitute(line);
            if (listlines && in.listing()) *in.listingout << subst << std::endl;
            in.parseline(subst);
            break;
        }
        }
    }
    return BodyEnd::LostEnd;
}

bool opensblock(TypeToken tt) {
    return tt == TypeMACRO || tt == TypeREPT || tt == TypeIRP;
}

} // namespace

// Both callers are in this file, where it inlines: an empty body in every other build.
void Asm::In::countreplay() {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    static const std::runtime_error ReplaysSpent("Fuzz build: too many bodies replayed");
    if (replaysleft == 0) throw ReplaysSpent;
    --replaysleft;
#endif
}

Macro const* Asm::In::getmacro(std::string const& name) const {
    auto const it = macros.find(name);
    return it == macros.end() ? nullptr : &it->second;
}

bool Asm::In::gotoENDM() {
    int depth = 1;
    while (sourcefile.nextline()) {
        Tokenizer line = sourcefile.getcurrentline();
        Token tok = line.gettoken();
        if (tok.type() == TypeIdentifier) tok = line.gettoken();
        if (tok.type() == TypeENDM) {
            if (--depth == 0) return true;
        } else if (opensblock(tok.type())) {
            ++depth;
        }
    }
    return false;
}

void Asm::In::parseMACRO(Tokenizer& tz, std::string const& name, bool keywordfirst) {
    TypeToken const comma = static_cast<TypeToken>(',');
    if (listing()) *listingout << "Defining MACRO " << name << std::endl;
    if (autolocalmode) {
        finishautolocal();
        if (isautolocalname(name)) throw InvalidInAutolocal;
    }

    std::vector<std::string> params;
    Token tok = tz.gettoken();
    if (tok.type() == TypeEndLine) {
        if (listing()) *listingout << "No params." << std::endl;
    } else {
        if (keywordfirst) {
            checktoken(comma, tok);
            tok = tz.gettoken();
        }
        for (;;) {
            checktoken(TypeIdentifier, tok);
            if (listing()) *listingout << (params.empty() ? "Params: " : ", ") << tok.str();
            params.push_back(tok.str());
            tok = tz.gettoken();
            if (tok.type() == TypeEndLine) break;
            checktoken(comma, tok);
            tok = tz.gettoken();
        }
        if (listing()) *listingout << std::endl;
    }

    // A later definition replaces an earlier one, even when the new one turns out broken.
    macros.erase(name);

    // Only a leading ENDM closes, while a block may also open after a label.
    std::uint32_t const defline = sourcefile.getline();
    int depth = 1;
    while (sourcefile.nextline()) {
        Tokenizer line = sourcefile.getcurrentline();
        Token first = line.gettoken();
        if (first.type() == TypeENDM) {
            if (--depth == 0) break;
            continue;
        }
        if (first.type() == TypeIdentifier) first = line.gettoken();
        if (opensblock(first.type())) ++depth;
    }
    if (sourcefile.passeof()) {
        sourcefile.setline(defline);
        throw MACROwithoutENDM;
    }
    macros.emplace(name, Macro(params, defline, sourcefile.getline()));
}

// The macro by value: its body may define the macro anew while it runs, which frees the entry of
// the map that a const& would go on reading.
void Asm::In::expandMACRO(std::string const& name, Macro macro, Tokenizer& tz) {
    countreplay();
    if (listing()) *listingout << "Expanding MACRO " << name << std::endl;
    MacroArgs args;
    getmacroparams(args, tz);
    checkendline(tz);
    if (listing()) {
        for (std::size_t i = 0; i < args.size(); ++i) {
            *listingout << macro.getparam(i) << "= ";
            args.list(*listingout, i);
            *listingout << std::endl;
        }
    }

    MacroFrameMacro frame(*this, macro, args);
    sourcefile.setline(macro.getline());
    try {
        bool finished = false;
        while (!finished && sourcefile.nextline()) {
            Tokenizer line = sourcefile.getcurrentline();
            if (listing()) *listingout << line << std::endl;
            Token const first = line.gettoken();
            switch (first.type()) {
            case TypeENDM:
            case TypeEXITM:
                finished = true;
                if (listing()) *listingout << "\t\t" << first.str() << std::endl;
                break;
            case Type_SHIFT:
                checkendline(line);
                frame.shift();
                break;
            default: {
                Tokenizer subst = frame.substitute(line);
                parseline(subst);
                break;
            }
            }
        }
        // The definition found an ENDM, so only a statement of the body (END) can get here.
        if (!finished) throw MACROLostENDM;
    } catch (...) {
        errorline([](std::ostream& os) { os << "ERROR expanding macro"; });
        sourcefile.showlineinfo(*errorout, frame.getexpline());
        errorline([](std::ostream& os) { os << std::endl; });
        throw;
    }
    sourcefile.setline(frame.getexpline());
    if (listing()) *listingout << "End of MACRO " << name << std::endl;
}

void Asm::In::parseREPT(Tokenizer& tz) {
    TypeToken const comma = static_cast<TypeToken>(',');
    // Count, then optionally a counter name, initial value and step. "REPT 3, N, 10, 2" runs the
    // body with N at 10, 12 and 14; without the last two, N would be 0, 1 and 2.
    address const count = parseexpr(true, tz);
    address initial = 0;
    address step = 1;
    std::string var;
    Token tok = tz.gettoken();
    if (tok.type() != TypeEndLine) {
        checktoken(comma, tok);
        tok = tz.gettoken();
        checktoken(TypeIdentifier, tok);
        var = tok.str();
        tok = tz.gettoken();
        if (tok.type() != TypeEndLine) {
            checktoken(comma, tok);
            initial = parseexpr(true, tz);
            tok = tz.gettoken();
            if (tok.type() != TypeEndLine) {
                checktoken(comma, tok);
                step = parseexpr(true, tz);
                checkendline(tz);
            }
        }
    }
    if (!var.empty() && isautolocalname(var)) throw InvalidInAutolocal;
    if (listing()) *listingout << "\t\tREPT " << count << std::endl;

    std::uint32_t const reptline = sourcefile.getline();
    // No frame is created for zero iterations; the body is skipped unparsed and the cursor stays
    // on its ENDM.
    if (count == 0) {
        if (!gotoENDM()) {
            sourcefile.setline(reptline);
            throw REPTwithoutENDM;
        }
        return;
    }

    // A REPT has no parameters of its own: its counter is a symbol, not a substitution. The frame
    // still matters, as it lets the enclosing frames substitute in the body.
    MacroRept rept;
    MacroArgs noargs;
    MacroFrameChild frame(*this, rept, noargs);
    address value = initial;
    if (!var.empty()) {
        // One local level for all iterations: the counter disappears with the frame.
        localstack.top()->add(var);
        setdefl(var, value);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        sourcefile.setline(frame.getexpline());
        BodyEnd const end = replaychild(*this, frame, false);
        if (end == BodyEnd::LostEnd) {
            sourcefile.setline(reptline);
            throw REPTwithoutENDM;
        }
        if (end == BodyEnd::Exit) break;
        // Leaving before the cursor is moved back keeps it on the ENDM, so assembly continues
        // after the block. The counter is not stepped after the last pass.
        if (i + 1 == count) {
            if (listing()) *listingout << "\t\tENDM" << std::endl;
            break;
        }
        if (!var.empty()) {
            value = static_cast<address>(value + step);
            setdefl(var, value);
        }
    }
}

void Asm::In::parseIRP(Tokenizer& tz) {
    Token const var = tz.gettoken();
    checktoken(TypeIdentifier, var);
    MacroIrp irp(var.str());
    expectcomma(tz);
    MacroArgs items;
    getmacroparams(items, tz);
    checkendline(tz);
    if (items.empty()) throw IRPWithoutParameters;
    if (listing()) *listingout << "\t\tIRP" << std::endl;

    MacroArgs current;
    MacroFrameChild frame(*this, irp, current);
    // The items, and the copy of one of them in current.
    frame.holdargs(2 * items.heldsize());
    for (std::size_t i = 0; i < items.size(); ++i) {
        current.assign(items, i);
        sourcefile.setline(frame.getexpline());
        BodyEnd const end = replaychild(*this, frame, true);
        if (end == BodyEnd::LostEnd) {
            sourcefile.setline(frame.getexpline());
            throw IRPwithoutENDM;
        }
        if (end == BodyEnd::Exit) break;
        if (i + 1 == items.size() && listing()) *listingout << "\t\tENDM" << std::endl;
    }
}
