// The engine's error catalogue: exception classes and the static error objects.
// Throw the objects by copy (`throw InvalidOperand;`) and the classes by value.
// std::logic_error marks an internal fault; std::runtime_error a fault in the source or the output.
#ifndef LUMOX_ASM_ERRORS_H
#define LUMOX_ASM_ERRORS_H

#include "token.h"

#include <stdexcept>
#include <string>

namespace lumox_impl {

// --- classes whose message names the offending token or symbol ---

class NoInstruction : public std::runtime_error {
public:
    explicit NoInstruction(Token const& tok);
};

class UndefinedVar : public std::runtime_error {
public:
    explicit UndefinedVar(std::string const& name);
};

class EndLineExpected : public std::runtime_error {
public:
    explicit EndLineExpected(Token const& tok);
};

class IdentifierExpected : public std::runtime_error {
public:
    explicit IdentifierExpected(Token const& tok);
};

class MacroExpected : public std::runtime_error {
public:
    explicit MacroExpected(std::string const& name);
};

class ValueExpected : public std::runtime_error {
public:
    explicit ValueExpected(Token const& tok);
};

class SomeOpenExpected : public std::runtime_error {
public:
    explicit SomeOpenExpected(Token const& tok);
};

class TokenExpected : public std::runtime_error {
public:
    TokenExpected(TypeToken expected, Token const& found);
};

class OffsetExpected : public std::runtime_error {
public:
    explicit OffsetExpected(Token const& tok);
};

class ErrorDirective : public std::runtime_error {
public:
    explicit ErrorDirective(Token const& tok);
};

class UndefinedInPass1 : public std::runtime_error {
public:
    explicit UndefinedInPass1(std::string const& name);
};

// A writer whose length fields cannot describe the program.
class CodeTooLarge : public std::runtime_error {
public:
    explicit CodeTooLarge(std::string const& format);
};

// --- the catalogue of fixed messages ---

extern const std::logic_error UnexpectedError;
extern const std::logic_error UnexistentMode;
extern const std::logic_error UnexpectedPrefix;
extern const std::logic_error UnexpectedRegisterCode;
extern const std::logic_error InvalidFlagConvert;
extern const std::logic_error InvalidPrefixUsed;
extern const std::logic_error InvalidRegisterUsed;
extern const std::logic_error InvalidInstructionType;
extern const std::logic_error LocalNotExist;
extern const std::logic_error LocalNotExpected;
extern const std::logic_error AutoLocalNotExpected;
extern const std::logic_error InvalidPassValue;
extern const std::logic_error UnexpectedORG;
extern const std::logic_error UnexpectedMACRO;

extern const std::runtime_error ErrorReadingINCBIN;
extern const std::runtime_error ErrorOutput;
extern const std::runtime_error InvalidPredefine;
extern const std::runtime_error InvalidPredefineValue;
extern const std::runtime_error InvalidPredefineSyntax;
extern const std::runtime_error RedefinedDEFL;
extern const std::runtime_error RedefinedEQU;
extern const std::runtime_error InvalidInAutolocal;
extern const std::runtime_error InvalidSharpSharp;
extern const std::runtime_error EQUwithoutlabel;
extern const std::runtime_error DEFLwithoutlabel;
extern const std::runtime_error Lenght1Required;
extern const std::runtime_error DivisionByZero;
extern const std::runtime_error IFwithoutENDIF;
extern const std::runtime_error ELSEwithoutIF;
extern const std::runtime_error ELSEwithoutENDIF;
extern const std::runtime_error ENDIFwithoutIF;
extern const std::runtime_error UnbalancedPROC;
extern const std::runtime_error UnbalancedENDP;
extern const std::runtime_error MACROwithoutENDM;
extern const std::runtime_error REPTwithoutENDM;
extern const std::runtime_error IRPWithoutParameters;
extern const std::runtime_error IRPwithoutENDM;
extern const std::runtime_error ENDMOutOfMacro;
extern const std::runtime_error ShiftOutsideMacro;
extern const std::runtime_error InvalidBaseValue;
extern const std::runtime_error ParenInsteadOfBracket;
extern const std::runtime_error BracketInsteadOfParen;
extern const std::runtime_error OffsetOutOfRange;
extern const std::runtime_error RelativeOutOfRange;
extern const std::runtime_error BitOutOfRange;
extern const std::runtime_error InvalidInstruction;
extern const std::runtime_error InvalidOperand;
extern const std::runtime_error InvalidFlagJR;
extern const std::runtime_error InvalidValueRST;
extern const std::runtime_error InvalidValueIM;
extern const std::runtime_error NotValid86;
extern const std::runtime_error IsPredefined;
extern const std::runtime_error OutOfSyncPRL;
// LOCAL with no open level; the local stack's own check keeps the same text as LocalNotExist.
extern const std::runtime_error LOCALOutsideLevel;
extern const std::runtime_error MACROLostENDM;
extern const std::runtime_error INCBINWithoutFile;

// Bounds on recursion, so that a pathological source cannot exhaust a host thread's stack.
extern const std::runtime_error ExprTooDeep;
extern const std::runtime_error MacroNestingTooDeep;
extern const std::runtime_error IncludeNestingTooDeep;
// And on the statements that INCLUDE files add up to, which the line store numbers in 32 bits.
extern const std::runtime_error IncludeTooManyStatements;
// And on what substitution adds to the running expansions, so that it cannot exhaust memory.
extern const std::runtime_error SubstTooLarge;

// Returns when tok is of the expected type, else throws TokenExpected.
void checktoken(TypeToken expected, Token const& tok);

} // namespace lumox_impl

#endif
