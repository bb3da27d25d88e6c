// Expression evaluator: recursive descent that computes while it parses.
// All values are unsigned 16-bit; truth is 0xFFFF, and any non-zero value counts as true.
#include "asm_in.h"

#include <cstdint>
#include <stdexcept>

using namespace lumox_impl;

namespace {

// Turns the tokens of one expression into a single 16-bit number without building a tree. Control
// enters at parseexpr and runs down a chain of methods from the loosest operators to the tightest,
// ending at parsevalue. An operator level gets its operands from the next level down, folds them
// into result and puts back the first token it cannot use, so the level above can look at it. The
// ignored flag travels down with the calls and marks operands whose tokens must be read although
// their value is dropped. Recursion is bounded through exprdepth.
const address True = 0xFFFF;
const address False = 0;

// A host thread may have as little as 1 MiB of stack; each nesting costs a dozen frames.
const int MaxExprDepth = 256;

inline address boolvalue(bool b) {
    return b ? True : False;
}

inline TypeToken chartoken(char c) {
    return static_cast<TypeToken>(c);
}

// One more level of nesting for the lifetime of the object.
class DepthGuard {
public:
    // Holds a reference to the caller's counter, so nested guards on the same counter add up, and
    // an exception that unwinds the parse restores it.
    explicit DepthGuard(int& depth) : d(depth) {
        // The test comes before the increment: a constructor that throws gets no destructor call,
        // so counting first would leave the depth one too high. With 256 levels open, the next one
        // throws.
        if (d >= MaxExprDepth) throw ExprTooDeep;
        ++d;
    }
    ~DepthGuard() { --d; }
    DepthGuard(DepthGuard const&) = delete;
    DepthGuard& operator=(DepthGuard const&) = delete;

private:
    int& d;
};

// A value token that ends the operand: most operands are one, and no level would take part, so
// the value is read at once. The cursor is left where it was.
bool lonevalue(Tokenizer& tz) {
    // Reads two tokens ahead and puts both back. NUL and DEFINED are left out because parsevalue
    // reads further tokens for them.
    TypeToken const value = tz.gettype();
    TypeToken const after = tz.gettype();
    tz.ungettoken();
    tz.ungettoken();
    bool const isvalue = value == TypeNumber || value == TypeIdentifier || value == TypeLiteral ||
                         value == chartoken('$');
    return isvalue && (after == TypeEndLine || after == chartoken(',') || after == chartoken(')') ||
                       after == chartoken(']'));
}

} // namespace

// Leaves the cursor on the first token after the expression, which the caller has to check. For
// "5, 6" the lone value path reads 5 and stops before the comma; "5+1" takes the full descent.
address Asm::In::parseexpr(bool required, Tokenizer& tz) {
    address result = 0;
    if (lonevalue(tz))
        parsevalue(tz, result, required, false);
    else
        parsebase(tz, result, required, false);
    return result;
}

void Asm::In::expectclose(Tokenizer& tz) {
    checktoken(chartoken(')'), tz.gettoken());
}

// The loosest level, where parentheses and ?: branches start again, so a whole conditional may
// stand inside either.
void Asm::In::parsebase(Tokenizer& tz, address& result, bool required, bool ignored) {
    parsecond(tz, result, required, ignored);
}

// Both branches are parsed whatever the condition, since the cursor has to pass them. The one not
// chosen is parsed as ignored, so 1 ? 5 : 1/0 gives 5 instead of a division error.
void Asm::In::parsecond(Tokenizer& tz, address& result, bool required, bool ignored) {
    parsehighlow(tz, result, required, ignored);
    if (tz.gettype() != chartoken('?')) {
        tz.ungettoken();
        return;
    }
    // Saved as a bool before the branches because it decides both which one is ignored and which
    // one is returned.
    bool const cond = result != 0;
    address iftrue = 0;
    address iffalse = 0;
    {
        DepthGuard guard(exprdepth);
        parsebase(tz, iftrue, required, ignored || !cond);
    }
    checktoken(chartoken(':'), tz.gettoken());
    {
        // The first guard is already gone, so the two branches sit at the same depth. The else
        // branch goes through parsebase again, which makes a ? b : c ? d : e group as a ? b : (c ?
        // d : e).
        DepthGuard guard(exprdepth);
        parsebase(tz, iffalse, required, ignored || cond);
    }
    result = cond ? iftrue : iffalse;
}

// HIGH and LOW apply to everything up to a ?, closing bracket or other token that parseboolor
// leaves: HIGH 1234h + 1 is the high byte of 1235h, 12h. They can be stacked, each one costing a
// level of depth.
void Asm::In::parsehighlow(Tokenizer& tz, address& result, bool required, bool ignored) {
    switch (tz.gettype()) {
    case TypeHIGH: {
        DepthGuard guard(exprdepth);
        parsehighlow(tz, result, required, ignored);
        result = hibyte(result);
        break;
    }
    case TypeLOW: {
        DepthGuard guard(exprdepth);
        parsehighlow(tz, result, required, ignored);
        result = lobyte(result);
        break;
    }
    default:
        tz.ungettoken();
        parseboolor(tz, result, required, ignored);
        break;
    }
}

// Without an || the operand passes through unchanged: 5 stays 5, while 5 || 0 becomes FFFFh.
void Asm::In::parseboolor(Tokenizer& tz, address& result, bool required, bool ignored) {
    parsebooland(tz, result, required, ignored);
    TypeToken tt = tz.gettype();
    if (tt == TypeBoolOr) {
        bool any = result != 0;
        while (tt == TypeBoolOr) {
            address operand = 0;
            // Once one operand is true the rest cannot change the result.
            parsebooland(tz, operand, required, ignored || any);
            any = any || operand != 0;
            tt = tz.gettype();
        }
        result = boolvalue(any);
    }
    // Puts back the token that ended the loop, or the one peeked at when there was no || at all.
    tz.ungettoken();
}

// Binds tighter than ||, so 1 || 0 && 0 is 1 || (0 && 0), which is true. As there, a lone operand
// keeps its number.
void Asm::In::parsebooland(Tokenizer& tz, address& result, bool required, bool ignored) {
    parseorxor(tz, result, required, ignored);
    TypeToken tt = tz.gettype();
    if (tt == TypeBoolAnd) {
        bool all = result != 0;
        while (tt == TypeBoolAnd) {
            address operand = 0;
            // Once one operand is false the rest cannot change the result.
            parseorxor(tz, operand, required, ignored || !all);
            all = all && operand != 0;
            tt = tz.gettype();
        }
        result = boolvalue(all);
    }
    tz.ungettoken();
}

// OR and XOR share one level and group from the left: 1 OR 1 XOR 1 is (1 OR 1) XOR 1 = 0. These
// work on bits, so no operand is skipped on account of the one before it.
void Asm::In::parseorxor(Tokenizer& tz, address& result, bool required, bool ignored) {
    parseand(tz, result, required, ignored);
    for (;;) {
        TypeToken const tt = tz.gettype();
        if (tt != TypeOR && tt != chartoken('|') && tt != TypeXOR) {
            tz.ungettoken();
            return;
        }
        address operand = 0;
        parseand(tz, operand, required, ignored);
        if (tt == TypeXOR)
            result ^= operand;
        else
            result |= operand;
    }
}

void Asm::In::parseand(Tokenizer& tz, address& result, bool required, bool ignored) {
    parsenot(tz, result, required, ignored);
    for (;;) {
        TypeToken const tt = tz.gettype();
        if (tt != TypeAND && tt != chartoken('&')) {
            tz.ungettoken();
            return;
        }
        address operand = 0;
        parsenot(tz, operand, required, ignored);
        result &= operand;
    }
}

// The prefix operators stand above comparisons and arithmetic, so they take in all of what follows
// at those levels: NOT 1 = 2 is NOT (1 = 2), or FFFFh.
void Asm::In::parsenot(Tokenizer& tz, address& result, bool required, bool ignored) {
    TypeToken const tt = tz.gettype();
    if (tt != TypeNOT && tt != chartoken('~') && tt != chartoken('!') && tt != chartoken('+') &&
        tt != chartoken('-')) {
        tz.ungettoken();
        parserelops(tz, result, required, ignored);
        return;
    }
    {
        DepthGuard guard(exprdepth);
        // Calls itself so that prefixes can be chained; the innermost is applied first.
        parsenot(tz, result, required, ignored);
    }
    // NOT and ~ flip bits while ! tests for zero: ~5 is FFFAh but !5 is 0. A leading + matches no
    // case and leaves the value alone.
    if (tt == TypeNOT || tt == chartoken('~'))
        result = static_cast<address>(~result);
    else if (tt == chartoken('!'))
        result = boolvalue(result == 0);
    else if (tt == chartoken('-'))
        result = static_cast<address>(0u - result);
}

// Comparisons are unsigned and group from the left, each result feeding the next: 1 = 1 = 1
// compares FFFFh with 1 and gives 0. Likewise 0-1 < 1 is false, because 0-1 is FFFFh.
void Asm::In::parserelops(Tokenizer& tz, address& result, bool required, bool ignored) {
    parseplusmin(tz, result, required, ignored);
    for (;;) {
        TypeToken const tt = tz.gettype();
        bool (*compare)(address, address) = nullptr;
        if (tt == chartoken('=') || tt == TypeEQ)
            compare = [](address a, address b) { return a == b; };
        else if (tt == chartoken('<') || tt == TypeLT)
            compare = [](address a, address b) { return a < b; };
        else if (tt == TypeLeOp || tt == TypeLE)
            compare = [](address a, address b) { return a <= b; };
        else if (tt == chartoken('>') || tt == TypeGT)
            compare = [](address a, address b) { return a > b; };
        else if (tt == TypeGeOp || tt == TypeGE)
            compare = [](address a, address b) { return a >= b; };
        else if (tt == TypeNeOp || tt == TypeNE)
            compare = [](address a, address b) { return a != b; };
        else {
            tz.ungettoken();
            return;
        }
        address operand = 0;
        parseplusmin(tz, operand, required, ignored);
        // compare is set here, since the branch that matches no operator has returned.
        result = boolvalue(compare(result, operand));
    }
}

// Sums are cut back to 16 bits after each step, so FFFFh + 2 is 1 and 0 - 1 is FFFFh.
void Asm::In::parseplusmin(Tokenizer& tz, address& result, bool required, bool ignored) {
    parsemuldiv(tz, result, required, ignored);
    for (;;) {
        TypeToken const tt = tz.gettype();
        if (tt != chartoken('+') && tt != chartoken('-')) {
            tz.ungettoken();
            return;
        }
        address operand = 0;
        parsemuldiv(tz, operand, required, ignored);
        if (tt == chartoken('+'))
            result = static_cast<address>(result + operand);
        else
            result = static_cast<address>(result - operand);
    }
}

// Shifts and MOD rank with * and /, so 2 + 1 SHL 3 is 2 + 8 = 10.
void Asm::In::parsemuldiv(Tokenizer& tz, address& result, bool required, bool ignored) {
    parseopen(tz, result, required, ignored);
    for (;;) {
        TypeToken const tt = tz.gettype();
        bool const isdiv = tt == chartoken('/');
        bool const ismod = tt == chartoken('%') || tt == TypeMOD;
        bool const isshl = tt == TypeSHL || tt == TypeShlOp;
        bool const isshr = tt == TypeSHR || tt == TypeShrOp;
        if (tt != chartoken('*') && !isdiv && !ismod && !isshl && !isshr) {
            tz.ungettoken();
            return;
        }
        address operand = 0;
        parseopen(tz, operand, required, ignored);
        // Widened to unsigned 32 bits because 16-bit operands would be promoted to signed int,
        // where FFFFh * FFFFh overflows. It also lets a shift count reach 31: 1 SHL 16 gives
        // 10000h, cut to 0. Larger counts are taken modulo 32, so 33 shifts by 1.
        std::uint32_t const a = result;
        std::uint32_t const b = operand;
        // Tested ahead of both divisions. A caller that passes required gets the error even in the
        // first pass, unless the operand is ignored.
        if ((isdiv || ismod) && b == 0) {
            // A forward-referenced divisor is still 0 in pass 1.
            if (ignored || (!required && (pass == 0 || pass == 1)))
                result = 0;
            else
                throw DivisionByZero;
        } else if (isdiv)
            result = static_cast<address>(a / b);
        else if (ismod)
            result = static_cast<address>(a % b);
        else if (isshl)
            result = static_cast<address>(a << (b % 32));
        else if (isshr)
            result = static_cast<address>(a >> (b % 32));
        else
            result = static_cast<address>(a * b);
    }
}

void Asm::In::parseopen(Tokenizer& tz, address& result, bool required, bool ignored) {
    if (tz.gettype() != chartoken('(')) {
        tz.ungettoken();
        parsevalue(tz, result, required, ignored);
        return;
    }
    {
        DepthGuard guard(exprdepth);
        parsebase(tz, result, required, ignored);
    }
    expectclose(tz);
}

// Reads one operand; ignored and required matter only to the identifier lookup, so a malformed
// operand throws even in a branch that is not chosen.
void Asm::In::parsevalue(Tokenizer& tz, address& result, bool required, bool ignored) {
    Token tok = tz.gettoken();
    switch (tok.type()) {
    case TypeIdentifier: result = getvalue(tok.s, required, ignored); break;
    case TypeLiteral: {
        std::string const text = tok.str();
        if (text.size() != 1) throw Lenght1Required;
        // Characters are signed bytes here: E9h reads as FFE9h.
        byte const b = static_cast<byte>(text[0]);
        result = b < 0x80 ? b : static_cast<address>(0xFF00 | b);
        break;
    }
    case TypeNumber: result = tok.num(); break;
    case TypeNUL: {
        Token next = tz.gettoken();
        if (next.type() == TypeEndLine) {
            result = True;
        } else {
            // NUL swallows the rest of the statement.
            result = False;
            while (tz.gettype() != TypeEndLine) {
            }
        }
        // The end of line goes back so that the statement's own end check still finds it.
        tz.ungettoken();
        break;
    }
    case TypeDEFINED: {
        Token name = tz.gettoken();
        if (name.type() != TypeIdentifier) throw IdentifierExpected(name);
        // Asks only whether the name exists; its value is not fetched, so an undefined name gives
        // 0 here and not an error.
        result = boolvalue(isdefined(name.str()));
        break;
    }
    default:
        // Tested here because chartoken is not constexpr and cannot form a case label. $ is the
        // statement's start, which gendata does not move as it advances location.
        if (tok.type() == chartoken('$')) {
            result = instrstart;
            break;
        }
        throw ValueExpected(tok);
    }
}
