// Checks shared by the instruction encoder tests: one statement through the engine, a list of
// statements against binutils-z80, 8086 translations against objdump, 8080 warnings and errors.
#ifndef LUMOX_TESTS_ENCODER_CHECK_H
#define LUMOX_TESTS_ENCODER_CHECK_H

#include "asm_fixture.h"
#include "tool_runner.h"
#include "z80_oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace encoder_check {

using Bytes = std::vector<unsigned char>;
using lumox_test::AsmFixture;
using lumox_test::AsmRun;
using lumox_test::hexbytes;

enum class Mode { z80, w8080, x86, x86w8080, bracket };

inline std::function<void(Asm&)> configure(Mode mode) {
    switch (mode) {
    case Mode::w8080: return [](Asm& a) { a.warn8080(); };
    case Mode::x86: return [](Asm& a) { a.set86(); };
    case Mode::x86w8080:
        return [](Asm& a) {
            a.set86();
            a.warn8080();
        };
    case Mode::bracket: return [](Asm& a) { a.bracketonly(); };
    case Mode::z80: break;
    }
    return {};
}

// Statements are placed at 1000H, so that targets behind them stay above 0.
inline std::string atorg(std::string const& statement) {
    return "\tORG 1000H\n\t" + statement + "\n";
}

inline AsmRun assemble(AsmFixture& fx, std::string const& statement, Mode mode = Mode::z80) {
    return fx.run(atorg(statement), configure(mode));
}

// How many times a text occurs in another, occurrences that overlap counted once. The warnings
// counted hold their only 'W' in front, so two of them never overlap.
inline int occurrences(std::string const& text, std::string const& what) {
    int n = 0;
    for (std::string::size_type p = text.find(what); p != std::string::npos;
         p = text.find(what, p + what.size()))
        ++n;
    return n;
}

inline int warnings8080(AsmRun const& r) {
    return occurrences(r.errtext, "WARNING: not a 8080 instruction");
}

// A value wholly in parentheses where a memory operand could stand.
inline int nonexistentwarnings(AsmRun const& r) {
    return occurrences(r.errtext, "WARNING: looks like a non existent instruction");
}

// A statement as this assembler reads it and, when binutils needs another spelling (square
// brackets, displacements above 127), as binutils reads it.
struct Form {
    std::string src;
    std::string gas;
};

inline std::string const& gasform(Form const& f) {
    return f.gas.empty() ? f.src : f.gas;
}

// Assembles every form alone with the engine and all of them in one binutils run, then compares
// the bytes statement by statement.
inline void crosscheck(std::vector<Form> const& forms) {
    LUMOX_REQUIRE(oracle::z80available(), "z80-unknown-coff-as / z80-unknown-coff-objcopy");
    AsmFixture fx;
    std::vector<Bytes> ours;
    std::string gas;
    for (Form const& f : forms) {
        AsmRun r = assemble(fx, f.src);
        ASSERT_TRUE(r.ok()) << f.src << ": " << r.message;
        ours.push_back(r.bytes);
        gas += "\t" + gasform(f) + "\n";
    }
    oracle::Output const ref = oracle::z80as(gas);
    ASSERT_TRUE(ref.ok) << ref.diagnostics;
    std::size_t pos = 0;
    for (std::size_t i = 0; i < forms.size(); ++i) {
        std::size_t const end = std::min(pos + ours[i].size(), ref.bytes.size());
        Bytes const want(ref.bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                         ref.bytes.begin() + static_cast<std::ptrdiff_t>(end));
        // After a length mismatch every later comparison would be misaligned.
        ASSERT_EQ(hexbytes(want), hexbytes(ours[i]))
            << forms[i].src << " (binutils: " << gasform(forms[i]) << ")";
        pos += ours[i].size();
    }
    EXPECT_EQ(ref.bytes.size(), pos);
}

// One 86-mode translation: the bytes and objdump's reading of them.
struct X86Case {
    std::string src;
    Bytes bytes;
    std::vector<std::string> dis;
};

inline void check86(std::vector<X86Case> const& cases) {
    AsmFixture fx;
    for (X86Case const& c : cases) {
        AsmRun r = assemble(fx, c.src, Mode::x86);
        ASSERT_TRUE(r.ok()) << c.src << ": " << r.message;
        EXPECT_EQ(hexbytes(c.bytes), hexbytes(r.bytes)) << c.src;
    }
    LUMOX_REQUIRE(oracle::objdump86available(), "objdump");
    for (X86Case const& c : cases) {
        oracle::Output const dis = oracle::objdump86(c.bytes);
        ASSERT_TRUE(dis.ok) << dis.diagnostics;
        EXPECT_EQ(c.dis, dis.lines) << c.src;
    }
}

// Forms without a translation stop the statement before any byte is written, and the statement
// after it is never reached.
inline void check86rejected(std::vector<std::string> const& statements) {
    AsmFixture fx;
    for (std::string const& s : statements) {
        AsmRun r = fx.run(atorg(s) + "\tNOP\n", configure(Mode::x86));
        EXPECT_EQ("Instruction not valid in 86 mode", r.message) << s;
        EXPECT_FALSE(r.internal) << s;
        EXPECT_TRUE(r.bytes.empty()) << s << ": " << hexbytes(r.bytes);
        EXPECT_EQ(0x1000, r.in().location) << s;
        // Located at the statement, the second line of the source.
        ASSERT_FALSE(r.errors.empty()) << s;
        EXPECT_EQ(2, r.errors.front().line) << s;
    }
}

// yes: the 8080 lacks the form and the warning comes once in each pass.
struct W8080Case {
    std::string src;
    bool warns;
};

inline void check8080(std::vector<W8080Case> const& cases, Mode mode = Mode::w8080) {
    AsmFixture fx;
    for (W8080Case const& c : cases) {
        AsmRun r = assemble(fx, c.src, mode);
        ASSERT_TRUE(r.ok()) << c.src << ": " << r.message;
        EXPECT_EQ(c.warns ? 2 : 0, warnings8080(r)) << c.src << "\n" << r.errtext;
        // A warning is no error: it leaves no location behind.
        EXPECT_TRUE(r.errors.empty()) << c.src;
        // Without the option nothing warns.
        AsmRun plain = assemble(fx, c.src, mode == Mode::x86w8080 ? Mode::x86 : Mode::z80);
        EXPECT_EQ(0, warnings8080(plain)) << c.src;
    }
}

struct ErrorCase {
    std::string src;
    std::string message;
    Mode mode;
};

inline void checkerrors(std::vector<ErrorCase> const& cases) {
    AsmFixture fx;
    for (ErrorCase const& c : cases) {
        AsmRun r = assemble(fx, c.src, c.mode);
        EXPECT_TRUE(r.failed) << c.src;
        EXPECT_FALSE(r.internal) << c.src << ": " << r.message;
        EXPECT_EQ(c.message, r.message) << c.src;
        // Located at the statement, the second line of the source.
        if (!r.errors.empty())
            EXPECT_EQ(2, r.errors.front().line) << c.src;
        else
            ADD_FAILURE() << c.src << ": no location recorded";
    }
}

// A statement with a trailing token, in 8080 mode: the form decides whether its 8080 warning
// comes before the end of the statement is checked.
struct OrderCase {
    std::string src;
    bool warnsfirst;
};

inline void checkwarningorder(std::vector<OrderCase> const& cases) {
    AsmFixture fx;
    for (OrderCase const& c : cases) {
        AsmRun r = assemble(fx, c.src + " 5", Mode::w8080);
        EXPECT_EQ("End line expected but '0005' found", r.message) << c.src;
        // Pass 1 stops at the statement: at most one warning.
        EXPECT_EQ(c.warnsfirst ? 1 : 0, warnings8080(r)) << c.src << "\n" << r.errtext;
    }
}

// One listed statement at 1000H: its listing line of pass 2, without the line end.
inline std::string listed(AsmFixture& fx, std::string const& statement, Mode mode = Mode::z80) {
    auto const base = configure(mode);
    AsmRun r = fx.run(atorg(statement), [&base](Asm& a) {
        if (base) base(a);
        a.setdebugtype(Asm::ListPass2);
    });
    if (!r.ok()) return "error: " + r.message;
    std::string::size_type const p = r.listing.find("1000:");
    if (p == std::string::npos) return "not listed: " + r.listing;
    return r.listing.substr(p, r.listing.find('\n', p) - p);
}

struct ListCase {
    std::string src;
    std::string line;
    Mode mode;
};

inline void checklisting(std::vector<ListCase> const& cases) {
    AsmFixture fx;
    for (ListCase const& c : cases)
        EXPECT_EQ(c.line, listed(fx, c.src, c.mode)) << c.src;
}

} // namespace encoder_check

#endif
