// Symbol table rules: definitions, redefinitions, forward references, predefinitions.
#include "asm_in.h"

using namespace lumox_impl;

address Asm::In::getvalue(std::string const& name, bool required, bool ignored) {
    checkautolocal(name);
    // Looking up an unknown name also adds it to the table, as undefined.
    VarData const& var = symboltable[name];
    if (var.def() != DefUndefined) return var.getvalue();
    // Forward references compute with 0 in pass 1; pass 2 must know them.
    if (ignored || ((pass == 0 || pass == 1) && !required)) return 0;
    throw UndefinedVar(name);
}

bool Asm::In::isdefined(std::string const& name) {
    checkautolocal(name);
    Defined const state = symboltable[name].def();
    // A name still holding its pass-1 state in pass 2 lies further down: not defined yet.
    if (state == DefUndefined) return false;
    if (pass == 2 && state == DefInPass1) return false;
    return true;
}

bool Asm::In::setequorlabel(std::string const& name, address value) {
    // In automatic-local mode every ordinary definition ends the scope of the '_' names.
    if (isautolocalname(name))
        checkautolocal(name);
    else if (autolocalmode)
        finishautolocal();

    // The normal course is undefined to DefInPass1, then to DefInPass2 in the second pass. A
    // second definition within one pass finds the state already reached and is refused.
    VarData& entry = symboltable[name];
    switch (entry.def()) {
    case DefUndefined:
        // Pass 1 should have seen every definition, so a name first appearing here means that the
        // passes took different paths.
        if (pass == 2) throw UndefinedInPass1(name);
        break;
    case DefByDEFL: throw RedefinedDEFL;
    case DefPredefined: throw IsPredefined;
    case DefInPass1:
        if (pass != 2) throw RedefinedEQU;
        break;
    case DefInPass2: throw RedefinedEQU;
    }

    Defined state;
    switch (pass) {
    case 0: state = DefPredefined; break;
    case 1: state = DefInPass1; break;
    case 2: state = DefInPass2; break;
    default: throw InvalidPassValue;
    }
    // The name is already in its scope, so its entry is set in place.
    entry.set(value, state);
    return entry.islocal();
}

bool Asm::In::setdefl(std::string const& name, address value) {
    if (isautolocalname(name))
        checkautolocal(name);
    else if (autolocalmode)
        finishautolocal();

    VarData& entry = symboltable[name];
    // DEFL may change its own earlier value, but not a name fixed by EQU, a label or a
    // predefinition.
    switch (entry.def()) {
    case DefPredefined:
    case DefInPass1:
    case DefInPass2: throw RedefinedEQU;
    case DefUndefined:
    case DefByDEFL: break;
    }
    entry.set(value, DefByDEFL);
    return entry.islocal();
}

void Asm::In::setlabel(std::string const& name) {
    bool const local = setequorlabel(name, location);
    if (listing())
        *listingout << Hex4(location) << ":\t\t" << (local ? "local " : "") << "label " << name
                    << std::endl;
}

// Accepts a name alone, which gets 0xFFFF, or a name, '=' and one number: X=5 stores 5.
// Expressions and trailing tokens are refused.
void Asm::In::addpredef(std::string const& predef) {
    Tokenizer tz(predef, nocase);
    Token tok = tz.gettoken();
    if (tok.type() != TypeIdentifier) throw InvalidPredefine;
    std::string const name = tok.str();

    address value = 0xFFFF;
    tok = tz.gettoken();
    switch (tok.type()) {
    case TypeEndLine: break;
    default:
        if (tok.type() != static_cast<TypeToken>('=')) throw InvalidPredefineSyntax;
        tok = tz.gettoken();
        if (tok.type() != TypeNumber) throw InvalidPredefineValue;
        value = tok.num();
        if (tz.gettype() != TypeEndLine) throw InvalidPredefineValue;
        break;
    }

    *verboseout << "Predefining: " << name << "= " << value << std::endl;
    // In pass 0 this stores DefPredefined, so predefining the same name twice throws IsPredefined.
    setequorlabel(name, value);
}
