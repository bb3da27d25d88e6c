// Statement dispatch: what a statement is, decided from its first tokens.
#include "asm_in.h"

using namespace lumox_impl;

// Handles one statement per call. A leading identifier can be a label, a macro call or the name of
// a definition, which parselabel sorts out; directives with a meaning of their own at the start of
// a line are taken here, and the rest goes to parsegeneric.
void Asm::In::parseline(Tokenizer& tz) {
    Token tok = tz.gettoken();
    // Must be set before anything is generated: showcode lists the bytes from instrstart up to
    // location.
    instrstart = location;
    switch (tok.type()) {
    case TypeIdentifier: parselabel(tz, tok.s); break;
    case TypeEndOfInclude: parseEndOfInclude(tz); break;
    case TypeEQU: throw EQUwithoutlabel;
    case TypeDEFL: throw DEFLwithoutlabel;
    case TypeORG: parseORG(tz, std::string()); break;
    case TypeINCLUDE: parseINCLUDE(tz); break;
    case TypeIF: parseIF(tz); break;
    case TypeELSE: parseELSE(tz); break;
    case TypeENDIF: parseENDIF(tz); break;
    case TypePUBLIC: parsePUBLIC(tz); break;
    case TypeMACRO: {
        // This is the form with the name after the keyword. The form with the name in front comes
        // through parselabel, and the last argument of parseMACRO tells them apart.
        Token name = tz.gettoken();
        if (name.type() != TypeIdentifier) throw IdentifierExpected(name);
        parseMACRO(tz, name.str(), true);
        break;
    }
    default: parsegeneric(tz, tok); break;
    }
}

// Decides by order: a macro definition first, then a macro call, then EQU, DEFL and ORG, which use
// the name themselves, and finally a plain label. A colon rules out the macro call, so "name:"
// defines a label even if a macro has that name.
void Asm::In::parselabel(Tokenizer& tz, std::string const& name) {
    Token tok = tz.gettoken();
    bool const colon = tok.type() == static_cast<TypeToken>(':');
    if (colon) tok = tz.gettoken();

    // Tested before the macro lookup, so that defining a name again does not expand the existing
    // macro.
    if (tok.type() == TypeMACRO) {
        parseMACRO(tz, name, false);
        return;
    }
    if (!colon) {
        auto const it = macros.find(name);
        if (it != macros.end()) {
            // The token after the name is the first token of the arguments.
            tz.ungettoken();
            expandMACRO(name, it->second, tz);
            return;
        }
    }
    switch (tok.type()) {
    case TypeEQU: parseEQU(tz, name); break;
    case TypeDEFL: parseDEFL(tz, name); break;
    case TypeORG: parseORG(tz, name); break;
    default:
        // The label is set before the rest of the line is parsed, so an instruction can refer to
        // its own label, as in "loop: DJNZ loop".
        setlabel(name);
        parsegeneric(tz, tok);
        break;
    }
}

// Parses what may stand after a label or alone. parsesimple gets the first try and returns true
// when it has dealt with the statement.
void Asm::In::parsegeneric(Tokenizer& tz, Token const& tok) {
    if (parsesimple(tz, tok)) return;
    switch (tok.type()) {
    // A blank line, or a label alone on its line.
    case TypeEndLine: break;
    case TypeIdentifier: {
        std::string const name = tok.str();
        auto const it = macros.find(name);
        // A line from parseline gets here only with an identifier behind a label, so "foo bar"
        // defines foo and then complains about bar unless bar is a macro.
        if (it == macros.end()) throw MacroExpected(name);
        expandMACRO(name, it->second, tz);
        break;
    }

    case TypeADC: parseADC(tz); break;
    case TypeADD: parseADD(tz); break;
    case TypeSBC: parseSBC(tz); break;

    case TypeAND: parseAND(tz); break;
    case TypeCP: parseCP(tz); break;
    case TypeOR: parseOR(tz); break;
    case TypeSUB: parseSUB(tz); break;
    case TypeXOR: parseXOR(tz); break;

    case TypeBIT: parseBIT(tz); break;
    case TypeRES: parseRES(tz); break;
    case TypeSET: parseSET(tz); break;

    case TypeRL: parseRL(tz); break;
    case TypeRLC: parseRLC(tz); break;
    case TypeRR: parseRR(tz); break;
    case TypeRRC: parseRRC(tz); break;
    case TypeSLA: parseSLA(tz); break;
    case TypeSLL: parseSLL(tz); break;
    case TypeSRA: parseSRA(tz); break;
    case TypeSRL: parseSRL(tz); break;

    case TypeCALL: parseCALL(tz); break;
    case TypeDJNZ: parseDJNZ(tz); break;
    case TypeIM: parseIM(tz); break;
    case TypeJP: parseJP(tz); break;
    case TypeJR: parseJR(tz); break;
    case TypeRET: parseRET(tz); break;
    case TypeRST: parseRST(tz); break;

    case TypeLD: parseLD(tz); break;

    case TypeDEC: parseDEC(tz); break;
    case TypeINC: parseINC(tz); break;
    case TypePOP: parsePOP(tz); break;
    case TypePUSH: parsePUSH(tz); break;

    case TypeEX: parseEX(tz); break;
    case TypeIN: parseIN(tz); break;
    case TypeOUT: parseOUT(tz); break;

    case TypeDEFB:
    case TypeDB:
    case TypeDEFM: parseDEFB(tz); break;
    case TypeDEFW:
    case TypeDW: parseDEFW(tz); break;
    case TypeDEFS:
    case TypeDS: parseDEFS(tz); break;
    case TypeINCBIN: parseINCBIN(tz); break;

    case TypeLOCAL: parseLOCAL(tz); break;
    case TypePROC: parsePROC(tz); break;
    case TypeENDP: parseENDP(tz); break;

    case TypeREPT: parseREPT(tz); break;
    case TypeIRP: parseIRP(tz); break;

    case TypeEND: parseEND(tz); break;
    case Type_ERROR: parse_ERROR(tz); break;
    case Type_WARNING: parse_WARNING(tz); break;

    case TypeEQU: throw EQUwithoutlabel;
    case TypeDEFL: throw DEFLwithoutlabel;
    // An expansion consumes its own ENDM and .SHIFT; here no expansion is running.
    case TypeENDM: throw ENDMOutOfMacro;
    case Type_SHIFT: throw ShiftOutsideMacro;

    // IF, ELSE, ENDIF, PUBLIC and INCLUDE have no case in this switch; parseline takes them as the
    // first token of a line.
    default: throw NoInstruction(tok);
    }
}

// The caller has already read the offending token; stepping back and reading it again yields it
// for the message.
void Asm::In::endlineexpected(Tokenizer& tz) {
    tz.ungettoken();
    throw EndLineExpected(tz.gettoken());
}
