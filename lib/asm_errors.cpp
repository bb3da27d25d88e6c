// The engine's error catalogue. The messages reach the caller of compile verbatim, typos included.
#include "asm_errors.h"

namespace lumox_impl {

namespace {

// gettokenname gives the identifier kind no spelling of its own.
std::string expectedname(TypeToken expected) {
    // Lets checktoken name the kind when an identifier is missing, as in "Expected 'identifier'
    // but ... found".
    if (expected == TypeIdentifier) return "identifier";
    return gettokenname(expected);
}

} // namespace

// Raised by parsegeneric for a token that starts no statement it knows. The message quotes the
// token's text.
NoInstruction::NoInstruction(Token const& tok)
    : std::runtime_error("Unexpected '" + tok.str() + "' used as instruction") {}

UndefinedVar::UndefinedVar(std::string const& name)
    : std::runtime_error("Symbol '" + name + "' is undefined") {}

// Needs the token found in place of the line end, which endlineexpected fetches by stepping back
// one token.
EndLineExpected::EndLineExpected(Token const& tok)
    : std::runtime_error("End line expected but '" + tok.str() + "' found") {}

// Used where MACRO stands first on the line and no name follows it.
IdentifierExpected::IdentifierExpected(Token const& tok)
    : std::runtime_error("Identifier expected but '" + tok.str() + "' found") {}

// Quotes the name that was looked up among the macros, not the label in front of it.
MacroExpected::MacroExpected(std::string const& name)
    : std::runtime_error("Macro name expected but '" + name + "' found") {}

ValueExpected::ValueExpected(Token const& tok)
    : std::runtime_error("Value expected but '" + tok.str() + "' found") {}

SomeOpenExpected::SomeOpenExpected(Token const& tok)
    : std::runtime_error("Expected ( or [ but '" + tok.str() + "' found") {}

// Takes the expected side as a token kind and the found side as a token, since what was expected
// has no text in the source.
TokenExpected::TokenExpected(TypeToken expected, Token const& found)
    : std::runtime_error("Expected '" + expectedname(expected) + "' but '" + found.str() +
                         "' found") {}

OffsetExpected::OffsetExpected(Token const& tok)
    : std::runtime_error("Offset expression expected but '" + tok.str() + "' found") {}

// The user's own text ends up in the message, so the caller must pass the literal token;
// parse_ERROR checks that first.
ErrorDirective::ErrorDirective(Token const& tok)
    : std::runtime_error(".ERROR directive: " + tok.str()) {}

// Differs from UndefinedVar in that the symbol may well be defined later in the source; it is just
// needed too early.
UndefinedInPass1::UndefinedInPass1(std::string const& name)
    : std::runtime_error("The symbol '" + name + "' must be defined in pass 1") {}

// The format's name is a parameter, so one class can serve several output formats.
CodeTooLarge::CodeTooLarge(std::string const& format)
    : std::runtime_error("Code too large for the " + format + " format") {}

// Internal faults: states and codes that correct code never produces.
const std::logic_error UnexpectedError("Unexpected error");
// These are shared objects, and throwing one throws a copy. Handlers can tell them apart by
// logic_error or runtime_error and by message, not by a type of their own. They are built at
// program start, so initializers of globals in other source files must not rely on them.
const std::logic_error UnexistentMode("Mode of code generation invalid");
const std::logic_error UnexpectedPrefix("Unexpected prefix");
const std::logic_error UnexpectedRegisterCode("Unexpected register code");
// getflag86 throws this for a code outside flagNZ to flagM, for instance flagNone, which is 8 and
// would index past its table of eight.
const std::logic_error InvalidFlagConvert("Inalid flag specified for conversion");
const std::logic_error InvalidPrefixUsed("Invalid use of prefix");
const std::logic_error InvalidRegisterUsed("Invalid register used");
const std::logic_error InvalidInstructionType("Invalid instruction type");
// LOCALOutsideLevel carries the same text but is a runtime_error, so only the type separates the
// internal fault from the user's mistake.
const std::logic_error LocalNotExist("Trying to use a non existent local level");
// Thrown by dopass when a block that is not a PROC is still open after the autolocal block has
// been finished.
const std::logic_error LocalNotExpected("Unexpected local block encountered");
const std::logic_error AutoLocalNotExpected("Unexpected autolocal block encountered");
const std::logic_error InvalidPassValue("Invalid value of pass");
const std::logic_error UnexpectedORG("Unexpected ORG found");
const std::logic_error UnexpectedMACRO("Unexpected MACRO found");

// Faults in the source, the options or the output.
const std::runtime_error ErrorReadingINCBIN("Error reading INCBIN file");
const std::runtime_error ErrorOutput("Error writing object file");
const std::runtime_error InvalidPredefine("Can't predefine invalid identifier");
const std::runtime_error InvalidPredefineValue("Invalid value for predefined symbol");
const std::runtime_error InvalidPredefineSyntax("Syntax error in predefined symbol");
// This and the next message name the kind of the earlier definition, not of the one that failed.
const std::runtime_error RedefinedDEFL("Invalid definition, previously defined as DEFL");
const std::runtime_error RedefinedEQU("Invalid definition, previously defined as EQU or label");
// parsenamelist raises this for a name of the autolocal kind, which therefore cannot be declared
// PUBLIC.
const std::runtime_error InvalidInAutolocal("Invalid use of name in autolocal mode");
const std::runtime_error InvalidSharpSharp("Invalid use of ##");
const std::runtime_error EQUwithoutlabel("EQU without label");
const std::runtime_error DEFLwithoutlabel("DEFL without label");
const std::runtime_error Lenght1Required("Invalid literal, length 1 required");
const std::runtime_error DivisionByZero("Division by zero");
// Has two sources: parseIF, when a skipped branch never closes, with the cursor put back on the
// IF; and dopass, when an assembled branch is still open after the last line.
const std::runtime_error IFwithoutENDIF("IF without ENDIF");
const std::runtime_error ELSEwithoutIF("ELSE without IF");
// Raised while skipping the part after ELSE, with the cursor put back on the ELSE line.
const std::runtime_error ELSEwithoutENDIF("ELSE without ENDIF");
const std::runtime_error ENDIFwithoutIF("ENDIF without IF");
// dopass moves the cursor to the line of the open PROC before throwing, so the reported line is
// where the block began.
const std::runtime_error UnbalancedPROC("Unbalanced PROC");
const std::runtime_error UnbalancedENDP("Unbalanced ENDP");
const std::runtime_error MACROwithoutENDM("MACRO without ENDM");
const std::runtime_error REPTwithoutENDM("REPT without ENDM");
const std::runtime_error IRPWithoutParameters("IRP without parameters");
const std::runtime_error IRPwithoutENDM("IRP without ENDM");
// An expansion reads its own ENDM, so one that reaches parsegeneric belongs to no running
// expansion. The same holds for .SHIFT and the next error.
const std::runtime_error ENDMOutOfMacro("ENDM outside of macro");
const std::runtime_error ShiftOutsideMacro(".SHIFT outside MACRO");
// The limit is inclusive: setbase refuses values above 0xFFFF.
const std::runtime_error InvalidBaseValue("Invalid base value");
const std::runtime_error ParenInsteadOfBracket("Expected ] but ) found");
const std::runtime_error BracketInsteadOfParen("Expected ) but ] found");
const std::runtime_error OffsetOutOfRange("Offset out of range");
const std::runtime_error RelativeOutOfRange("Relative jump out of range");
const std::runtime_error BitOutOfRange("Bit position out of range");
const std::runtime_error InvalidInstruction("Invalid instruction");
const std::runtime_error InvalidOperand("Invalid operand");
const std::runtime_error InvalidFlagJR("Invalid flag for JR");
const std::runtime_error InvalidValueRST("Invalid RST value");
const std::runtime_error InvalidValueIM("Invalid IM value");
// Thrown by no86, and so only after set86 has been called.
const std::runtime_error NotValid86("Instruction not valid in 86 mode");
const std::runtime_error IsPredefined("Can't redefine, is predefined");
const std::runtime_error OutOfSyncPRL("PRL genration failed: out of sync");
const std::runtime_error LOCALOutsideLevel("Trying to use a non existent local level");
// END in a macro body moves the cursor past the end of the source.
const std::runtime_error MACROLostENDM("Unexpected MACRO without ENDM");
// Pasting in a macro body can leave INCBIN without its literal file name.
const std::runtime_error INCBINWithoutFile("Missing filename");

const std::runtime_error ExprTooDeep("Expression nested too deeply");
const std::runtime_error
    MacroNestingTooDeep("Macro, REPT or IRP expansions nested deeper than 256 levels");
const std::runtime_error IncludeNestingTooDeep("INCLUDE files nested deeper than 256 levels");
const std::runtime_error
    IncludeTooManyStatements("INCLUDE files make the source longer than 4294967294 statements");
const std::runtime_error SubstTooLarge("Macro arguments make the expansion larger than 16 MiB");

// Tests a token the caller has already read and reads nothing itself. On a match it simply
// returns, so callers go on with the next token.
void checktoken(TypeToken expected, Token const& tok) {
    if (tok.type() != expected) throw TokenExpected(expected, tok);
}

} // namespace lumox_impl
