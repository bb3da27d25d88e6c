// Directives of the engine itself: ORG, EQU, DEFL, PUBLIC, END, INCLUDE, .ERROR, .WARNING and
// conditional assembly with the skipping of branches that are not assembled.
#include "asm_in.h"

#include <stdexcept>
#include <vector>

using namespace lumox_impl;

// The address must be known in pass 1, as every later location depends on it. The label is set
// last, when location already holds the new address.
void Asm::In::parseORG(Tokenizer& tz, std::string const& label) {
    location = parseexpr(true, tz);
    // Whatever follows the address is ignored.
    if (listing()) *listingout << "\t\tORG " << hex4(location) << std::endl;
    if (!label.empty()) setlabel(label);
}

// The value may refer to a symbol defined further on, so it is not required in pass 1. The result
// of setequorlabel only marks the listing line as local.
void Asm::In::parseEQU(Tokenizer& tz, std::string const& label) {
    address const value = parseexpr(false, tz);
    checkendline(tz);
    bool const islocal = setequorlabel(label, value);
    if (listing())
        *listingout << tablabel(label) << "EQU " << (islocal ? "local " : "") << hex4(value)
                    << std::endl;
}

void Asm::In::parseDEFL(Tokenizer& tz, std::string const& label) {
    address const value = parseexpr(false, tz);
    checkendline(tz);
    bool const islocal = setdefl(label, value);
    if (listing())
        *listingout << label << "\t\tDEFL " << (islocal ? "local " : "") << hex4(value)
                    << std::endl;
}

// Reads one or more identifiers separated by commas and passes each to add as soon as it is read.
// An empty list or a trailing comma fails, because an identifier must follow. The names are also
// kept so that the listing line is written once the whole list has proved valid.
void Asm::In::parsenamelist(Tokenizer& tz, char const* keyword,
                            std::function<void(std::string const&)> const& add) {
    std::vector<std::string> names;
    for (;;) {
        Token tok = tz.gettoken();
        checktoken(TypeIdentifier, tok);
        std::string const name = tok.str();
        if (isautolocalname(name)) throw InvalidInAutolocal;
        add(name);
        names.push_back(name);
        tok = tz.gettoken();
        if (tok.type() == TypeEndLine) break;
        checktoken(static_cast<TypeToken>(','), tok);
    }
    if (listing()) {
        *listingout << "\t\t" << keyword << ' ';
        for (std::size_t i = 0; i < names.size(); ++i)
            *listingout << (i ? ", " : "") << names[i];
        *listingout << std::endl;
    }
}

// Only records the names; whether they are ever defined is not checked here.
void Asm::In::parsePUBLIC(Tokenizer& tz) {
    parsenamelist(tz, "PUBLIC", [this](std::string const& name) { publicnames.insert(name); });
}

void Asm::In::parseEND(Tokenizer& tz) {
    if (tz.gettype() == TypeEndLine) {
        if (listing()) *listingout << hex4(location) << ":\t\tEND" << std::endl;
    } else {
        tz.ungettoken();
        address const value = parseexpr(false, tz);
        checkendline(tz);
        if (listing()) *listingout << hex4(location) << ":\t\tEND " << hex4(value) << std::endl;
        setentrypoint(value);
    }
    // Nothing after END is read, not even the rest of an including file.
    sourcefile.setendline();
}

void Asm::In::setentrypoint(address addr) {
    // In pass 1 the expression may still rest on symbols not yet defined, so only the pass 2 value
    // is kept.
    if (pass != 2) return;
    hasentrypoint = true;
    entrypoint = addr;
}

void Asm::In::parseINCLUDE(Tokenizer& tz) {
    // The file's lines were put after this statement at load time.
    Token const name = tz.gettoken();
    if (listing()) *listingout << "\t\tINCLUDE " << name.str() << std::endl;
}

void Asm::In::parseEndOfInclude(Tokenizer&) {
    if (listing()) *listingout << "\t\tEnd of INCLUDE" << std::endl;
}

void Asm::In::parse_ERROR(Tokenizer& tz) {
    Token const text = tz.gettoken();
    // A missing text is a logic_error, an internal fault, whereas the directive itself raises a
    // runtime_error meant for the user.
    if (text.type() != TypeLiteral) throw std::logic_error(".ERROR without its text");
    throw ErrorDirective(text);
}

// Unlike .ERROR, this prints its text and lets the assembly go on.
void Asm::In::parse_WARNING(Tokenizer& tz) {
    Token const text = tz.gettoken();
    if (text.type() != TypeLiteral) throw std::logic_error(".WARNING without its text");
    emitwarning(text.str());
}

// --- conditional assembly ---

void Asm::In::parseIF(Tokenizer& tz) {
    // The condition must be known in pass 1; otherwise the two passes could assemble different
    // branches and disagree on addresses.
    address const value = parseexpr(true, tz);
    checkendline(tz);
    if (value != 0) {
        // iflevel counts the open IFs whose current branch is being assembled. A false IF is not
        // counted here: skipbranch adds it if it finds an ELSE to assemble.
        ++iflevel;
        if (listing()) *listingout << "\t\tIF (true)" << std::endl;
        return;
    }
    if (listing()) *listingout << "\t\tIF (false)" << std::endl;
    // Remembered because a failed skip leaves the cursor at the end of the source, and the error
    // should point at the IF.
    auto const ifline = sourcefile.getline();
    if (!skipbranch(false)) {
        sourcefile.setline(ifline);
        throw IFwithoutENDIF;
    }
}

// An ELSE gets here only when the branch before it was assembled, so the rest up to ENDIF is
// skipped.
void Asm::In::parseELSE(Tokenizer& tz) {
    checkendline(tz);
    if (iflevel == 0) throw ELSEwithoutIF;
    if (listing()) *listingout << "\t\tELSE (false)" << std::endl;
    auto const elseline = sourcefile.getline();
    if (!skipbranch(true)) {
        sourcefile.setline(elseline);
        throw ELSEwithoutENDIF;
    }
    // skipbranch has consumed the ENDIF, so parseENDIF will not see it and the level is closed
    // here.
    --iflevel;
}

void Asm::In::parseENDIF(Tokenizer& tz) {
    checkendline(tz);
    if (iflevel == 0) throw ENDIFwithoutIF;
    --iflevel;
    if (listing()) *listingout << "\t\tENDIF" << std::endl;
}

bool Asm::In::skipbranch(bool afterelse) {
    auto const listskipped = [this]() {
        if (!listing()) return;
        std::string const& text = sourcefile.getcurrenttext();
        // Statement texts keep their line end; the end-of-include marker has no text.
        *listingout << "- " << text;
        if (text.empty() || text.back() != '\n') *listingout << '\n';
        *listingout << std::flush;
    };
    int depth = 1;
    while (depth != 0 && sourcefile.nextline()) {
        Tokenizer tz = sourcefile.getcurrentline();
        Token tok = tz.gettoken();
        // A leading label or macro name is passed over.
        if (tok.type() == TypeIdentifier) tok = tz.gettoken();
        switch (tok.type()) {
        case TypeIF: ++depth; break;
        case TypeELSE:
            if (afterelse) {
                listskipped();
            } else if (depth == 1) {
                ++iflevel;
                depth = 0;
                if (listing()) *listingout << "\t\tELSE (true)" << std::endl;
            }
            break;
        case TypeENDIF:
            if (--depth == 0 && listing()) *listingout << "\t\tENDIF" << std::endl;
            break;
        case TypeMACRO:
        case TypeREPT:
        case TypeIRP:
            // A block's body may hold IF, ELSE or ENDIF lines of its own.
            gotoENDM();
            break;
        case TypeENDM:
            // The end of the body we are expanding: the expansion reads this ENDM itself.
            sourcefile.prevline();
            depth = 0;
            break;
        default: listskipped(); break;
        }
    }
    return !sourcefile.passeof();
}
