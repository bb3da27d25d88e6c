// The assembler object: passes, code image, listing of statement bytes, warnings, settings.
#include "asm_fixture.h"

#include <gtest/gtest.h>

#include <sstream>

using lumox_test::AsmFixture;
using lumox_test::AsmRun;
using lumox_test::hexbytes;
using lumox_test::listpass2;

namespace {

// Lets the expected bytes be written as a braced list: the list becomes a vector, which goes
// through the same hexbytes call as the actual bytes, so both sides are compared as hex text.
std::vector<unsigned char> B(std::initializer_list<unsigned char> l) {
    return l;
}

} // namespace

// --- passes ---

TEST(Passes, ForwardReferencesResolveInPass2) {
    AsmFixture fx;
    // DEFW takes 8000H-8001H and JP takes 8002H-8004H, so LATER is 8005H. Both uses come before
    // the definition and must still hold 05 80, low byte first; the final DEFB is 8005H - 8000H =
    // 5.
    AsmRun r = fx.run("\tORG 8000H\n"
                      "\tDEFW LATER\n"
                      "\tJP LATER\n"
                      "LATER:\tDEFB LATER - 8000H\n");
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(0x8000u, r.minused);
    EXPECT_EQ(hexbytes(B({0x05, 0x80, 0xC3, 0x05, 0x80, 0x05})), hexbytes(r.bytes));
    EXPECT_EQ(2, r.in().currentpass());
}

TEST(Passes, EachPassStartsFromTheBaseAddress) {
    // Pass 2 must write at the same addresses as pass 1, not after them.
    AsmFixture fx;
    // Two one-byte instructions fill 0 and 1 and leave location at 2. If pass 2 carried on where
    // pass 1 stopped, maxused would be 3 and location 4.
    AsmRun r = fx.run("\tNOP\n\tNOP\n");
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(0u, r.minused);
    EXPECT_EQ(1u, r.maxused);
    EXPECT_EQ(2, r.in().location);
}

TEST(Passes, SeparateAreasWidenTheUsedRangeAndLeaveTheGapZero) {
    AsmFixture fx;
    // The higher area is written first, so the second ORG has to lower minused without disturbing
    // maxused. The image then spans both ends: 9000H - 8000H + 1 = 1001H bytes.
    AsmRun r = fx.run("\tORG 9000H\n\tDEFB 0AAH\n\tORG 8000H\n\tDEFB 55H\n");
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(0x8000u, r.minused);
    EXPECT_EQ(0x9000u, r.maxused);
    ASSERT_EQ(0x1001u, r.bytes.size());
    EXPECT_EQ(0x55, r.bytes.front());
    EXPECT_EQ(0xAA, r.bytes.back());
    // The bounds leave out 8000H and 9000H, the only two addresses written.
    for (unsigned a = 0x8001; a < 0x9000; ++a)
        ASSERT_EQ(0, r.at(a)) << a;
}

TEST(Passes, NothingWrittenKeepsTheEmptyRange) {
    AsmFixture fx;
    // EQU defines a symbol but emits no byte, so the range keeps its starting values. A minimum
    // above the maximum is what marks it as empty.
    AsmRun r = fx.run("X EQU 5\n");
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(0xFFFFu, r.minused);
    EXPECT_EQ(0u, r.maxused);
    EXPECT_TRUE(r.bytes.empty());
}

TEST(Passes, VerboseWritesTheProgressOfBothPasses) {
    AsmFixture fx;
    // A run without the setting comes first, to show that the progress text depends on verbose.
    AsmRun quiet = fx.run("\tNOP\n");
    ASSERT_TRUE(quiet.ok()) << quiet.message;
    EXPECT_EQ(std::string::npos, quiet.errtext.find("pass"));

    AsmRun r = fx.run("\tNOP\n", [](Asm& a) { a.verbose(); });
    ASSERT_TRUE(r.ok()) << r.message;
    // Searching for both lines as one string also checks that nothing is written between the start
    // and the end of a pass.
    std::string::size_type const p1 = r.errtext.find("Entering pass 1\nPass 1 finished\n");
    std::string::size_type const p2 = r.errtext.find("Entering pass 2\nPass 2 finished\n");
    ASSERT_NE(std::string::npos, p1) << r.errtext;
    ASSERT_NE(std::string::npos, p2) << r.errtext;
    EXPECT_LT(p1, p2);
    // Progress goes to the error text and must not leak into the listing.
    EXPECT_EQ("", r.listing);
}

// --- failures and their locations ---

struct FailCase {
    char const* name;
    char const* source;
    char const* message;
    int line; // 0: no location recorded
    char const* desc;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailCase. Failures then show the case name instead of a raw byte dump.
void PrintTo(FailCase const& c, std::ostream* os) {
    *os << c.name;
}

class PassFailures : public ::testing::TestWithParam<FailCase> {};

TEST_P(PassFailures, MessageAndLocation) {
    FailCase const& c = GetParam();
    AsmFixture fx;
    AsmRun r = fx.run(c.source);
    ASSERT_FALSE(r.ok());
    EXPECT_FALSE(r.internal);
    EXPECT_EQ(c.message, r.message);
    if (c.line == 0) {
        EXPECT_TRUE(r.errors.empty());
        EXPECT_NE(std::string::npos, r.errtext.find(" detected after end of file")) << r.errtext;
    } else {
        ASSERT_FALSE(r.errors.empty());
        EXPECT_EQ(c.line, r.errors[0].line);
        EXPECT_EQ("main.asm", r.errors[0].file);
        EXPECT_EQ(c.desc, r.errors[0].desc);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Engine, PassFailures,
    ::testing::Values(FailCase{"TrueIfNeverClosed", "\tNOP\n\tIF 1\n\tNOP\n", "IF without ENDIF", 0,
                               ""},
                      FailCase{"UnbalancedProcAtItsLine", "\tNOP\nP1:\n\tPROC\n\tNOP\n",
                               "Unbalanced PROC", 3, "PROC"},
                      FailCase{"SecondStatementOfALine", "\tNOP : DEFB 1 : ENDIF ; c\n",
                               "ENDIF without IF", 1, "ENDIF "},
                      FailCase{"ErrorAfterGoodLines", "\tNOP\n\n; gap\n\tDEFB 1\n\tENDM\n",
                               "ENDM outside of macro", 5, "ENDM"}),
    [](::testing::TestParamInfo<FailCase> const& info) { return std::string(info.param.name); });

TEST(Passes, TheFailureLeavesUnchanged) {
    // The pass driver records the location and rethrows the very same exception.
    AsmFixture fx;
    std::string const path = fx.write("bad.asm", "\tNOP\n\tPUBLIC 5\n");
    // The error list is reached without an object and outlives a single assembly, so entries from
    // an earlier test must go before the line is read back below.
    CompilationErrors::Clear();
    // The assembler is driven directly here because the check needs the exception itself, with its
    // type, and not the message that run reports.
    Asm a;
    std::ostringstream err;
    AsmTestAccess::in(a).errorout = &err;
    a.loadfile(path);
    EXPECT_THROW(a.processfile(), lumox_impl::TokenExpected);
    EXPECT_EQ(2, CompilationErrors::GetErrorFileLine());
    // processfile only records and rethrows; it writes nothing to errorout for this failure.
    EXPECT_EQ("", err.str());
}

TEST(Passes, ErrorInAnIncludedFileIsLocatedThere) {
    AsmFixture fx;
    fx.write("inc.asm", "\tNOP\n\tNOP\n\tELSE\n");
    AsmRun r = fx.run("\tNOP\n\tINCLUDE inc.asm\n\tNOP\n");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ("ELSE without IF", r.message);
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(3, r.errors[0].line);
    EXPECT_EQ("inc.asm", r.errors[0].file);
    EXPECT_EQ("ELSE", r.errors[0].desc);
}

// --- listing of statement bytes ---

TEST(Listing, PassChoice) {
    struct Case {
        Asm::DebugType type;
        char const* listing;
    };
    // One NOP at address 0 gives one listing line per listed pass, so listing both passes repeats
    // the same line.
    Case const cases[] = {
        {Asm::ListNone, ""},
        {Asm::ListPass2, "0000:00\t\tNOP\n"},
        {Asm::ListBothPasses, "0000:00\t\tNOP\n0000:00\t\tNOP\n"},
    };
    for (Case const& c : cases) {
        AsmFixture fx;
        AsmRun r = fx.run("\tNOP\n", [&](Asm& a) { a.setdebugtype(c.type); });
        ASSERT_TRUE(r.ok()) << r.message;
        EXPECT_EQ(c.listing, r.listing) << c.type;
    }
}

// showcode is driven directly: the texts of the encoders are not its concern.
TEST(Listing, BytesOfAStatement) {
    struct Case {
        unsigned start;
        int count;
        char const* expected;
    };
    Case const cases[] = {
        {0x0000, 0, "\tTEXT\n"},
        {0x1234, 1, "1234:00\t\tTEXT\n"},
        {0x1234, 2, "1234:0001\tTEXT\n"},
        {0x1234, 3, "1234:000102\tTEXT\n"},
        {0x1234, 4, "1234:00010203\tTEXT\n"},
        {0x0100, 5, "0100:00010203\tTEXT\n0104:04\n"},
        {0x0100, 6, "0100:00010203\tTEXT\n0104:0405\n"},
        {0x0100, 9, "0100:00010203\tTEXT\n0104:04050607\n0108:08\n"},
        {0xFFFE, 3, "FFFE:000102\tTEXT\n"},
        {0xFFFE, 6, "FFFE:00010203\tTEXT\n0002:0405\n"},
    };
    for (Case const& c : cases) {
        Asm a;
        Asm::In& in = AsmTestAccess::in(a);
        in.sourcefile.beginline();
        std::ostringstream list;
        std::ostringstream warn;
        in.listingout = &list;
        in.warningout = &warn;
        in.location = static_cast<address>(c.start);
        in.instrstart = in.location;
        for (int i = 0; i < c.count; ++i)
            in.gendata(static_cast<byte>(i));
        in.showcode([] { return "TEXT"; });
        EXPECT_EQ(c.expected, list.str()) << c.start << " " << c.count;
    }
}

TEST(Listing, WrapPastTheTopOfMemoryWarns) {
    struct Case {
        unsigned start;
        int count;
        bool warns;
    };
    Case const cases[] = {
        {0xFFFE, 3, true},  // FFFE, FFFF, 0000
        {0xFFFE, 2, false}, // ends exactly at FFFF
        {0xFFFF, 1, false},
        {0xFFF0, 4, false},
    };
    for (Case const& c : cases) {
        Asm a;
        Asm::In& in = AsmTestAccess::in(a);
        in.sourcefile.beginline();
        std::ostringstream warn;
        in.listingout = &in.nullsink;
        in.warningout = &warn;
        in.location = static_cast<address>(c.start);
        in.instrstart = in.location;
        for (int i = 0; i < c.count; ++i)
            in.gendata(0x11);
        bool made = false;
        in.showcode([&made] {
            made = true;
            return "TEXT";
        });
        EXPECT_FALSE(made) << "no listing: the text is not made";
        EXPECT_EQ(c.warns
                      ? "WARNING: 64KB limit passed inside instruction detected after end of file\n"
                      : "",
                  warn.str())
            << c.start << " " << c.count;
    }
}

TEST(Listing, WrapInsideAnInstructionThroughTheFacade) {
    AsmFixture fx;
    // LD HL,1234H encodes as 21 34 12, so its bytes land at FFFE, FFFF and 0000.
    AsmRun r = fx.run("\tORG 0FFFEH\n\tLD HL,1234H\n", listpass2);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(0x21, r.at(0xFFFE));
    EXPECT_EQ(0x34, r.at(0xFFFF));
    EXPECT_EQ(0x12, r.at(0x0000));
    // The wrap is reported in each pass, although the listing is on for pass 2 only.
    EXPECT_EQ("WARNING: 64KB limit passed inside instruction\n"
              "WARNING: 64KB limit passed inside instruction\n",
              r.errtext);
    EXPECT_NE(std::string::npos, r.listing.find("FFFE:213412\t")) << r.listing;
    EXPECT_TRUE(r.errors.empty());
}

TEST(Listing, NullSinkSwallowsEverything) {
    Asm a;
    Asm::In& in = AsmTestAccess::in(a);
    in.nullsink << "text " << 1234 << std::endl;
    in.nullsink.write("abc", 3);
    // Discarded output must not put the stream into a failed state.
    EXPECT_TRUE(in.nullsink.good());
    // listing() is true while listingout is its default stream and turns false once it points to
    // nullsink.
    EXPECT_TRUE(in.listing());
    in.listingout = &in.nullsink;
    EXPECT_FALSE(in.listing());
}

TEST(Listing, TabLabel) {
    struct Case {
        char const* name;
        char const* padded;
    };
    // Names up to 15 characters are padded to column 16: two tabs below 8 characters, one tab from
    // 8 to 15. From 16 on the column is already passed, so a single space keeps the name apart
    // from what follows.
    Case const cases[] = {
        {"", "\t\t"},
        {"ABCDEFG", "ABCDEFG\t\t"},
        {"ABCDEFGH", "ABCDEFGH\t"},
        {"ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO\t"},
        {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP "},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.padded, lumox_impl::tablabel(c.name)) << c.name;
}

// --- warnings ---

TEST(Warnings, GivenInBothPassesWithoutAnErrorLocation) {
    AsmFixture fx;
    AsmRun r = fx.run("\tNOP\n\t.WARNING look here\n\tNOP\n");
    ASSERT_TRUE(r.ok()) << r.message;
    // The message keeps the statement's line end.
    EXPECT_EQ("WARNING: look here\n\nWARNING: look here\n\n", r.errtext);
    EXPECT_TRUE(r.errors.empty());
}

// A warning before an error leaves the error its own location, and only the error's.
struct WarnThenFail {
    char const* name;
    std::string source;
    // Turns on the warnings for instructions the 8080 lacks, before the source is assembled.
    bool w8080;
    char const* message;
    int line;
    char const* desc;
};

class WarningsBeforeAnError : public ::testing::TestWithParam<WarnThenFail> {};

TEST_P(WarningsBeforeAnError, ErrorKeepsItsOwnLocation) {
    WarnThenFail const& c = GetParam();
    AsmFixture fx;
    // Written for every case, though only WarningInAnIncludedFile includes it.
    fx.write("warn.asm", "\t.WARNING included\n");
    AsmRun r = fx.run(c.source, [&c](Asm& a) {
        if (c.w8080) a.warn8080();
    });
    ASSERT_TRUE(r.failed);
    EXPECT_EQ(c.message, r.message);
    EXPECT_NE(std::string::npos, r.errtext.find("WARNING: ")) << r.errtext;
    // Exactly one entry is allowed: a warning that recorded its own location would add another or
    // take the place of the error's.
    ASSERT_EQ(1u, r.errors.size());
    EXPECT_EQ(c.line, r.errors[0].line);
    EXPECT_EQ("main.asm", r.errors[0].file);
    EXPECT_EQ(c.desc, r.errors[0].desc);
}

INSTANTIATE_TEST_SUITE_P(
    Warnings, WarningsBeforeAnError,
    ::testing::Values(WarnThenFail{"WarningDirective", "\tNOP\n\t.WARNING first\n\tNOP\n\tLD A,(\n",
                                   false, "Value expected but '(eol)' found", 4, "LD A,("},
                      WarnThenFail{"EarlierWarningThenEndif", "\t.WARNING first\n\tNOP\n\tENDIF\n",
                                   false, "ENDIF without IF", 3, "ENDIF"},
                      WarnThenFail{"Not8080", "\tLD IX,0\n\tNOP\n\tLD A,(\n", true,
                                   "Value expected but '(eol)' found", 3, "LD A,("},
                      WarnThenFail{"WrapPastTheTop", "\tORG 0FFFEH\n\tLD HL,1234H\n\tLD A,(\n",
                                   false, "Value expected but '(eol)' found", 3, "LD A,("},
                      // Given in pass 2 only, before an error of pass 2.
                      WarnThenFail{"SuspiciousParenthesis", "\tSUB (5)\n\tLD A,NOWHERE\n", false,
                                   "Symbol 'NOWHERE' is undefined", 2, "LD A,NOWHERE"},
                      WarnThenFail{"WarningInAnIncludedFile", "\tINCLUDE warn.asm\n\tENDIF\n",
                                   false, "ENDIF without IF", 2, "ENDIF"},
                      WarnThenFail{"WarningsInAMacroBody",
                                   "MM\tMACRO\n\t.WARNING in\n\tENDM\n\tMM\n\tMM\n\tENDIF\n", false,
                                   "ENDIF without IF", 6, "ENDIF"},
                      // Many warnings record nothing, so the list stays as small as for one error.
                      WarnThenFail{"ReptOfWarnings",
                                   "\tREPT 20000\n\t.WARNING again\n\tENDM\n\tENDIF\n", false,
                                   "ENDIF without IF", 4, "ENDIF"}),
    [](::testing::TestParamInfo<WarnThenFail> const& info) {
        return std::string(info.param.name);
    });

TEST(Warnings, Not8080InstructionInBothPasses) {
    AsmFixture fx;
    AsmRun plain = fx.run("\tLD A,(IX+1)\n");
    ASSERT_TRUE(plain.ok()) << plain.message;
    EXPECT_EQ("", plain.errtext);

    AsmRun r = fx.run("\tLD A,(IX+1)\n", [](Asm& a) { a.warn8080(); });
    ASSERT_TRUE(r.ok()) << r.message;
    // The warning does not change the generated code: LD A,(IX+1) is still DD 7E 01.
    EXPECT_EQ(hexbytes(B({0xDD, 0x7E, 0x01})), hexbytes(r.bytes));
    EXPECT_EQ("WARNING: not a 8080 instruction\nWARNING: not a 8080 instruction\n", r.errtext);
}

TEST(Warnings, Mode86RejectsFormsWithoutTranslation) {
    AsmFixture fx;
    AsmRun r = fx.run("\tNOP\n\tLD A,(IX+1)\n", [](Asm& a) { a.set86(); });
    ASSERT_FALSE(r.ok());
    EXPECT_EQ("Instruction not valid in 86 mode", r.message);
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(2, r.errors[0].line);
    EXPECT_EQ(lumox_impl::gen86, r.in().codemode);
}

// --- settings ---

TEST(Settings, SetBaseBounds) {
    AsmFixture fx;
    // FFFF is the highest base accepted. A single byte there makes both ends of the used range
    // equal.
    AsmRun top = fx.run("\tDEFB 7\n", [](Asm& a) { AsmTestAccess::in(a).setbase(0xFFFF); });
    ASSERT_TRUE(top.ok()) << top.message;
    EXPECT_EQ(0xFFFFu, top.minused);
    EXPECT_EQ(0xFFFFu, top.maxused);
    EXPECT_EQ(7, top.at(0xFFFF));

    Asm a;
    Asm::In& in = AsmTestAccess::in(a);
    in.setbase(0x1234);
    try {
        // One above the limit. setbase has to reject the value before storing anything, since
        // base, location and instrstart must all still hold 1234H afterwards.
        in.setbase(0x10000);
        // FAIL returns from the test instead of throwing, so the handler below does not see it.
        FAIL() << "no exception";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ("Invalid base value", e.what());
    }
    EXPECT_EQ(0x1234, in.baseaddress);
    EXPECT_EQ(0x1234, in.location);
    EXPECT_EQ(0x1234, in.instrstart);
}

TEST(Settings, FlagsAndStreams) {
    Asm a;
    Asm::In& in = AsmTestAccess::in(a);
    // The defaults are checked before any setter runs; the checks after the setters then show
    // which streams were switched.
    EXPECT_EQ(&std::cout, in.listingout);
    EXPECT_EQ(&std::cerr, in.errorout);
    EXPECT_EQ(&in.nullsink, in.verboseout);
    EXPECT_EQ(&std::cerr, in.warningout);
    a.caseinsensitive();
    a.autolocal();
    a.bracketonly();
    a.warn8080();
    a.set86();
    a.errtostdout();
    a.verbose();
    a.setheadername("NAME");
    a.setdebugtype(Asm::ListBothPasses);
    EXPECT_TRUE(in.nocase && in.autolocalmode && in.bracketonlymode && in.warn8080mode &&
                in.mode86);
    EXPECT_EQ(lumox_impl::gen86, in.codemode);
    EXPECT_EQ(&std::cout, in.errorout);
    // verbose sends progress to std::cerr even though errtostdout has already moved errorout to
    // std::cout.
    EXPECT_EQ(&std::cerr, in.verboseout);
    EXPECT_EQ("NAME", in.headername);
    EXPECT_EQ(Asm::ListBothPasses, in.debugtype);
}

TEST(Settings, CopyAssemblesTheSameSourceAtAnotherBase) {
    // The copy shares the loaded source but none of the results.
    AsmFixture fx;
    AsmRun r = fx.run("\tPUBLIC HERE\nHERE:\tDEFW HERE\n", [](Asm& a) { a.setheadername("HDR"); });
    ASSERT_TRUE(r.ok()) << r.message;
    Asm::In& in = r.in();
    Asm::In copy(in);
    EXPECT_EQ("HDR", copy.headername);
    EXPECT_TRUE(copy.symboltable.begin() == copy.symboltable.end());
    EXPECT_TRUE(copy.publicnames.empty());
    EXPECT_EQ(0xFFFF, copy.minused);
    EXPECT_EQ(in.errorout, copy.errorout);
    EXPECT_EQ(&std::cout, copy.listingout);
    copy.setbase(0x100);
    copy.processfile();
    EXPECT_EQ(0x00, copy.image[0x100]);
    EXPECT_EQ(0x01, copy.image[0x101]);
    EXPECT_EQ(0x100, copy.minused);
    EXPECT_EQ(0x101, copy.maxused);
    // The original is untouched.
    EXPECT_EQ(0x00, in.image[0]);
    EXPECT_EQ(0x00, in.image[1]);
    lumox_impl::VarData const* const here = in.symboltable.find("HERE");
    ASSERT_NE(nullptr, here);
    EXPECT_EQ(0x0000, here->getvalue());
}

// --- error catalogue ---

TEST(Catalogue, MessagesNameTheOffendingToken) {
    using namespace lumox_impl;
    struct Case {
        // Holds a copy of the text, because the exceptions that supply what() are temporaries and
        // a plain pointer could dangle once they are gone.
        std::string got;
        char const* expected;
    };
    // A single-character token uses its character code as its type.
    Token const comma(static_cast<TypeToken>(','));
    // A token built from a bare number is shown as four hex digits, so 256 appears as 0100.
    // Keywords show their name, and identifiers and literals show their own text.
    Case const cases[] = {
        {NoInstruction(Token(static_cast<unsigned short>(256))).what(),
         "Unexpected '0100' used as instruction"},
        {NoInstruction(Token(TypeLD)).what(), "Unexpected 'LD' used as instruction"},
        {TokenExpected(static_cast<TypeToken>(','), Token(TypeEndLine)).what(),
         "Expected ',' but '(eol)' found"},
        {TokenExpected(TypeIdentifier, comma).what(), "Expected 'identifier' but ',' found"},
        {EndLineExpected(Token(TypeIdentifier, "XY")).what(), "End line expected but 'XY' found"},
        {IdentifierExpected(Token(TypeEndLine)).what(), "Identifier expected but '(eol)' found"},
        {MacroExpected("FOO").what(), "Macro name expected but 'FOO' found"},
        {ValueExpected(comma).what(), "Value expected but ',' found"},
        {SomeOpenExpected(Token(TypeA)).what(), "Expected ( or [ but 'A' found"},
        {OffsetExpected(Token(TypeEndLine)).what(), "Offset expression expected but '(eol)' found"},
        {ErrorDirective(Token(TypeLiteral, "text")).what(), ".ERROR directive: text"},
        {UndefinedVar("SYM").what(), "Symbol 'SYM' is undefined"},
        {UndefinedInPass1("SYM").what(), "The symbol 'SYM' must be defined in pass 1"},
        {InvalidFlagConvert.what(), "Inalid flag specified for conversion"},
        {OutOfSyncPRL.what(), "PRL genration failed: out of sync"},
        {Lenght1Required.what(), "Invalid literal, length 1 required"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.expected, c.got);
}

TEST(Catalogue, ThrownCopiesLeaveTheObjectAlone) {
    using namespace lumox_impl;
    // The second round throws the same shared object again, to show that the first throw and catch
    // left its message intact.
    for (int i = 0; i < 2; ++i) {
        try {
            throw InvalidOperand;
        } catch (std::runtime_error const& e) {
            EXPECT_STREQ("Invalid operand", e.what());
            // Throwing a named object throws a copy, so the handler's reference must not be the
            // shared object itself.
            EXPECT_NE(&InvalidOperand, &e);
        }
    }
    // Internal faults are told apart by type.
    try {
        // std::logic_error and std::runtime_error are separate branches of std::exception, so a
        // handler for ordinary assembly errors does not catch this one.
        throw LocalNotExpected;
    } catch (std::logic_error const& e) {
        EXPECT_STREQ("Unexpected local block encountered", e.what());
    } catch (...) {
        FAIL() << "not a logic_error";
    }
    // A token built from a number has type TypeNumber, so the check passes silently; a mismatch
    // throws TokenExpected.
    EXPECT_NO_THROW(checktoken(TypeNumber, Token(static_cast<unsigned short>(1))));
    EXPECT_THROW(checktoken(TypeNumber, Token(TypeEndLine)), TokenExpected);
}
