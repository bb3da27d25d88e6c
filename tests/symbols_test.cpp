// Symbol table: definition states, redefinition rules, forward references, DEFL, DEFINED,
// predefinitions and the label listing.
#include "asm_fixture.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>

using lumox_impl::Defined;
using lumox_impl::VarData;
using lumox_test::AsmFixture;
using lumox_test::AsmRun;
using lumox_test::expectfailures;

namespace {

// Looks the name up with find, which adds nothing, and returns a copy. A name missing from the
// table comes back as a default VarData, so a test that has to know the entry exists calls find
// itself, as the one for NEVER does.
VarData entry(AsmRun const& r, std::string const& name) {
    VarData const* const v = r.in().symboltable.find(name);
    return v ? *v : VarData();
}

TEST(SymbolTableType, EntriesStayPutWhileTheTableGrows) {
    lumox_impl::SymbolTable table;
    // Lookups go through this const view because operator[] on the table adds an entry for a name
    // it doesn't hold.
    lumox_impl::SymbolTable const& view = table;
    EXPECT_TRUE(view.begin() == view.end());
    EXPECT_EQ(view.find("A"), nullptr);
    EXPECT_TRUE(view.begin() == view.end()) << "a lookup adds nothing";
    VarData& first = table["N0"];
    // Set through the reference before the table grows. The same reference is read again after 999
    // more insertions, so storage that moved its entries would show here.
    first.set(7, lumox_impl::DefInPass1);
    // Starts at 1 because N0 is already there: 1 + 999 entries make the 1000 counted below.
    for (int i = 1; i < 1000; ++i)
        table["N" + std::to_string(i)].set(static_cast<address>(i), lumox_impl::DefInPass2);
    EXPECT_EQ(std::distance(view.begin(), view.end()), 1000);
    // The reference taken before the growth still names the entry.
    EXPECT_EQ(&first, view.find("N0"));
    // For a known name operator[] must lead to the same object as find, not to a second entry.
    EXPECT_EQ(&first, &table["N0"]);
    EXPECT_EQ(first.getvalue(), 7u);
    for (int i = 1; i < 1000; ++i) {
        VarData const* const v = view.find("N" + std::to_string(i));
        ASSERT_NE(v, nullptr) << i;
        EXPECT_EQ(v->getvalue(), static_cast<address>(i));
    }
    // N999 was the last name added, so this one is just past the end of the series.
    EXPECT_EQ(view.find("N1000"), nullptr);
    EXPECT_EQ(view.find("n1"), nullptr) << "names are compared byte for byte";
    // A name already there keeps its entry as it is.
    EXPECT_EQ(table["N5"].getvalue(), 5u);
    EXPECT_EQ(table["N5"].def(), lumox_impl::DefInPass2);
    // Still 1000: neither the failed lookups nor operator[] on the existing N5 has added an entry.
    EXPECT_EQ(std::distance(view.begin(), view.end()), 1000);
    // Iteration follows definition order.
    int expected = 0;
    // Definition order gives N0, N1, N2 and so on. A container sorted by name would give N10
    // before N2 and fail at the third entry.
    for (auto const& entry : table)
        EXPECT_EQ(entry.first, "N" + std::to_string(expected++));
}

TEST(VarDataType, ValueStateAndLocalFlag) {
    // The constructor taking a bool sets only the local flag; the value starts at 0 and the state
    // at undefined.
    VarData local(true);
    EXPECT_EQ(local.getvalue(), 0u);
    EXPECT_EQ(local.def(), lumox_impl::DefUndefined);
    EXPECT_TRUE(local.islocal());
    local.set(0x1234, lumox_impl::DefInPass1);
    EXPECT_EQ(local.getvalue(), 0x1234u);
    EXPECT_EQ(local.def(), lumox_impl::DefInPass1);
    EXPECT_TRUE(local.islocal()); // set keeps the flag
    local.clear();
    EXPECT_EQ(local.getvalue(), 0u);
    EXPECT_EQ(local.def(), lumox_impl::DefUndefined);
    EXPECT_TRUE(local.islocal()); // so does clear

    // The constructor taking a value and a state leaves the local flag off.
    VarData plain(7, lumox_impl::DefPredefined);
    EXPECT_EQ(plain.getvalue(), 7u);
    EXPECT_EQ(plain.def(), lumox_impl::DefPredefined);
    EXPECT_FALSE(plain.islocal());
    EXPECT_EQ(static_cast<int>(lumox_impl::DefInPass2), 4); // the symbol dumps test this value
}

TEST(VarDataType, ClearDeflForgetsOnlyDeflValues) {
    // ClearDefl is applied to one pair of name and entry at a time, so a plain map serves here in
    // place of the symbol table.
    std::map<std::string, VarData> table;
    table["A1"] = VarData(1, lumox_impl::DefByDEFL);
    table["A2"] = VarData(2, lumox_impl::DefPredefined);
    table["A3"] = VarData(3, lumox_impl::DefInPass1);
    table["A4"] = VarData(4, lumox_impl::DefInPass2);
    // A DEFL value in a local entry: the value has to go while the local flag stays, or the name
    // would lose its scope marking between passes.
    VarData localdefl(true);
    localdefl.set(5, lumox_impl::DefByDEFL);
    table["A5"] = localdefl;
    for (auto& e : table)
        lumox_impl::ClearDefl()(e);
    // Both parts are reset. A state cleared without its value would leave the old 1 behind an
    // undefined symbol.
    EXPECT_EQ(table["A1"].def(), lumox_impl::DefUndefined);
    EXPECT_EQ(table["A1"].getvalue(), 0u);
    EXPECT_EQ(table["A2"].getvalue(), 2u);
    EXPECT_EQ(table["A3"].getvalue(), 3u);
    EXPECT_EQ(table["A4"].def(), lumox_impl::DefInPass2);
    EXPECT_EQ(table["A5"].def(), lumox_impl::DefUndefined);
    EXPECT_TRUE(table["A5"].islocal());
}

// Every cell of the state-by-pass table of label and EQU definitions, and of DEFL.
TEST(SymbolRules, DefinitionByStateAndPass) {
    // One row plants a state, makes one definition in the given pass and names the outcome. The
    // message doubles as the switch: an empty one means the definition is accepted and the new
    // value is expected.
    struct Case {
        bool defl; // setdefl, else setequorlabel
        Defined before;
        int pass;
        char const* message; // empty: accepted
        Defined after;
    };
    using namespace lumox_impl;
    // EQU and labels are accepted over an undefined symbol in passes 0 and 1, and in pass 2 only
    // over DefInPass1, which then becomes DefInPass2. A second definition in pass 2 therefore
    // meets DefInPass2 and is refused. DEFL is accepted over an undefined symbol or an earlier
    // DEFL. Pass 0 is the one that yields DefPredefined.
    static Case const cases[] = {
        {false, DefUndefined, 0, "", DefPredefined},
        {false, DefUndefined, 1, "", DefInPass1},
        {false, DefUndefined, 2, "The symbol 'SYM' must be defined in pass 1", DefUndefined},
        {false, DefByDEFL, 0, "Invalid definition, previously defined as DEFL", DefByDEFL},
        {false, DefByDEFL, 1, "Invalid definition, previously defined as DEFL", DefByDEFL},
        {false, DefByDEFL, 2, "Invalid definition, previously defined as DEFL", DefByDEFL},
        {false, DefPredefined, 0, "Can't redefine, is predefined", DefPredefined},
        {false, DefPredefined, 1, "Can't redefine, is predefined", DefPredefined},
        {false, DefPredefined, 2, "Can't redefine, is predefined", DefPredefined},
        {false, DefInPass1, 1, "Invalid definition, previously defined as EQU or label",
         DefInPass1},
        {false, DefInPass1, 2, "", DefInPass2},
        {false, DefInPass2, 2, "Invalid definition, previously defined as EQU or label",
         DefInPass2},
        {true, DefUndefined, 1, "", DefByDEFL},
        {true, DefUndefined, 2, "", DefByDEFL},
        {true, DefByDEFL, 1, "", DefByDEFL},
        {true, DefByDEFL, 2, "", DefByDEFL},
        {true, DefPredefined, 1, "Invalid definition, previously defined as EQU or label",
         DefPredefined},
        {true, DefInPass1, 1, "Invalid definition, previously defined as EQU or label", DefInPass1},
        {true, DefInPass1, 2, "Invalid definition, previously defined as EQU or label", DefInPass1},
        {true, DefInPass2, 2, "Invalid definition, previously defined as EQU or label", DefInPass2},
    };
    for (Case const& c : cases) {
        // A new assembler for each row, so that no state carries over from the row before.
        Asm assembler;
        Asm::In& in = AsmTestAccess::in(assembler);
        // The state is planted directly, without running a source. The old value 0x1111 differs
        // from the new 0x2222, so the value found afterwards tells whether the definition took
        // effect.
        in.symboltable["SYM"] = VarData(0x1111, c.before);
        in.pass = c.pass;
        std::string what;
        try {
            // The two setters keep different rules: over DefInPass1 in pass 2, setequorlabel
            // succeeds and setdefl throws.
            if (c.defl)
                in.setdefl("SYM", 0x2222);
            else
                in.setequorlabel("SYM", 0x2222);
        } catch (std::runtime_error const& e) {
            // Only a runtime_error, the kind for mistakes in the source, is caught. A logic_error
            // would leave the loop and fail the test. When nothing is thrown the text stays empty
            // and matches the accepted rows.
            what = e.what();
        }
        std::string const label = std::string(c.defl ? "DEFL" : "EQU") + " state " +
                                  std::to_string(c.before) + " pass " + std::to_string(c.pass);
        EXPECT_EQ(what, c.message) << label;
        VarData const after = in.symboltable["SYM"];
        EXPECT_EQ(after.def(), c.after) << label;
        // A refusal must leave the value alone as well as the state: DEFL over DefPredefined
        // throws and 0x1111 is still there, while an accepted row ends with 0x2222.
        EXPECT_EQ(after.getvalue(), what.empty() ? 0x2222u : 0x1111u) << label;
    }
}

TEST(SymbolRules, InvalidPassIsAnInternalFault) {
    Asm assembler;
    Asm::In& in = AsmTestAccess::in(assembler);
    // The state table above uses passes 0, 1 and 2; 3 is the first value beyond them.
    in.pass = 3;
    try {
        // SYM has no earlier definition, so the exception can only be about the pass. It has to be
        // a logic_error, since no source text can bring this about; another type would not be
        // caught here.
        in.setequorlabel("SYM", 1);
        FAIL() << "no exception";
    } catch (std::logic_error const& e) {
        EXPECT_STREQ(e.what(), "Invalid value of pass");
    }
}

TEST(SymbolRules, RedefinitionsInSource) {
    std::string const equorlabel = "Invalid definition, previously defined as EQU or label";
    std::string const defl = "Invalid definition, previously defined as DEFL";
    // (source, message, pass, line): every redefinition is caught in pass 1
    expectfailures({
        {"LAB1 NOP\nLAB1 NOP\n", equorlabel, 1, 2},
        {"LAB1\n NOP\nLAB1: NOP\n", equorlabel, 1, 3},
        {"V EQU 1\nV EQU 1\n", equorlabel, 1, 2},
        {"V EQU 1\nV DEFL 2\n", equorlabel, 1, 2},
        {"V NOP\nV DEFL 2\n", equorlabel, 1, 2},
        {"V DEFL 1\nV EQU 2\n", defl, 1, 2},
        {"V DEFL 1\nV NOP\n", defl, 1, 2},
        {" ORG 10h\nV DEFL 1\nV ORG 20h\n", defl, 1, 3},
    });
}

TEST(SymbolRules, DeflReassignsInSourceOrder) {
    AsmFixture fx;
    // V takes the values 1, 1 + 1 = 2 and 10 in turn. Each EQU keeps the value V has on its own
    // line, so W1 is 1 and W2 is 2, and neither follows V to 10.
    AsmRun r = fx.run("V DEFL 1\nW1 EQU V\nV DEFL V + 1\nW2 EQU V\nV DEFL 10\n");
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(entry(r, "W1").getvalue(), 1u);
    EXPECT_EQ(entry(r, "W2").getvalue(), 2u);
    EXPECT_EQ(entry(r, "V").getvalue(), 10u);
    // A DEFL symbol stays in its own state to the end, while an EQU ends in DefInPass2 like a
    // label.
    EXPECT_EQ(entry(r, "V").def(), lumox_impl::DefByDEFL);
    EXPECT_EQ(entry(r, "W2").def(), lumox_impl::DefInPass2);
}

TEST(SymbolRules, ForwardReferences) {
    AsmFixture fx;
    // pass 1 computes with 0, pass 2 with the pass-1 value of L2
    AsmRun r = fx.run(" ORG 100h\n DEFW L2, L2 + 1\nV EQU L2 * 2\nL2 NOP\n");
    ASSERT_TRUE(r.ok()) << r.message;
    // The two words fill 100h to 103h and the EQU takes no room, so L2 is at 104h. The words are
    // 0104h and 0105h, low byte first, and the final 00 is the NOP.
    EXPECT_EQ(lumox_test::hexbytes(r.bytes), "04 01 05 01 00");
    // Pass 1 gave V the value 0 * 2 = 0; pass 2 has to replace it with 104h * 2 = 208h.
    EXPECT_EQ(entry(r, "V").getvalue(), 0x208u);
    EXPECT_EQ(entry(r, "L2").getvalue(), 0x104u);
    EXPECT_EQ(entry(r, "L2").def(), lumox_impl::DefInPass2);
}

// EQU and DEFB let an undefined symbol through in pass 1, as it may still be defined further down,
// and fail in pass 2. IF and ORG need their value at once, because the lines assembled and the
// addresses that follow hang on it, so they fail in pass 1.
TEST(SymbolRules, UseBeforeDefinitionErrors) {
    // (source, message, pass, line)
    expectfailures({
        // a DEFL value is forgotten at the start of pass 2
        {"W EQU V\nV DEFL 1\n", "Symbol 'V' is undefined", 2, 1},
        {" DEFB V\nV DEFL 1\n", "Symbol 'V' is undefined", 2, 1},
        {" IF V\n ENDIF\nV DEFL 1\n", "Symbol 'V' is undefined", 1, 1},
        {" DEFB NEVER\n", "Symbol 'NEVER' is undefined", 2, 1},
        {" ORG NEVER\n", "Symbol 'NEVER' is undefined", 1, 1},
    });
}

TEST(SymbolRules, DefinedAnswersForEarlierLinesInBothPasses) {
    AsmFixture fx;
    // L2 and V are each asked about before and after their definition. PRE is predefined and NEVER
    // has no definition at all.
    AsmRun r = fx.run(" IF DEFINED L2\n DEFB 1\n ENDIF\n"
                      "D1 EQU DEFINED L2\n"
                      "D2 EQU DEFINED V\n"
                      "L2 NOP\n"
                      "V DEFL 3\n"
                      "D3 EQU DEFINED L2\n"
                      "D4 EQU DEFINED V\n"
                      "D5 EQU DEFINED PRE\n"
                      "D6 EQU DEFINED NEVER\n",
                      [](Asm& a) { a.addpredef("PRE"); });
    ASSERT_TRUE(r.ok()) << r.message;
    // In pass 2 L2 already has its pass-1 value. Were that enough for DEFINED, the IF would turn
    // true, emit a 01 and move L2 away from its pass-1 address.
    EXPECT_EQ(lumox_test::hexbytes(r.bytes), "00"); // only the NOP: the IF was false both times
    EXPECT_EQ(entry(r, "D1").getvalue(), 0u);
    EXPECT_EQ(entry(r, "D2").getvalue(), 0u);
    // True is FFFFh, all sixteen bits set, and false is 0.
    EXPECT_EQ(entry(r, "D3").getvalue(), 0xFFFFu);
    EXPECT_EQ(entry(r, "D4").getvalue(), 0xFFFFu);
    // A predefined symbol counts as defined without any line of the source defining it.
    EXPECT_EQ(entry(r, "D5").getvalue(), 0xFFFFu);
    EXPECT_EQ(entry(r, "D6").getvalue(), 0u);
    // a mentioned name gets an entry of its own, undefined
    ASSERT_NE(r.in().symboltable.find("NEVER"), nullptr);
    // The entry exists only because the name was mentioned; its state is what makes DEFINED answer
    // 0.
    EXPECT_EQ(entry(r, "NEVER").def(), lumox_impl::DefUndefined);
}

TEST(SymbolListing, LabelsListAddressAndLocalFlag) {
    AsmFixture fx;
    // START is at 8000h and its NOP takes one byte, so the LP inside PROC is at 8001h. The EQU
    // before PROC gives the outer LP the value 7.
    AsmRun r = fx.run(" ORG 8000h\nSTART NOP\nLP EQU 7\n PROC\n LOCAL LP\nLP NOP\n ENDP\n"
                      "V EQU LP\n",
                      lumox_test::listpass2);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_NE(r.listing.find("8000:\t\tlabel START\n"), std::string::npos) << r.listing;
    EXPECT_NE(r.listing.find("8001:\t\tlocal label LP\n"), std::string::npos) << r.listing;
    // the same name outside the scope keeps its outer value
    EXPECT_EQ(entry(r, "V").getvalue(), 7u);
    // pass 1 lists nothing with ListPass2
    std::string::size_type const first = r.listing.find("label START");
    // Searching on from just past the first hit shows that the label is listed once, not once in
    // each pass.
    EXPECT_EQ(r.listing.find("label START", first + 1), std::string::npos);
}

TEST(Predefinition, FormsAndErrors) {
    struct Case {
        char const* text;
        bool nocase;
        char const* name;    // defined name, when accepted
        unsigned value;      // its value
        char const* message; // when refused
    };
    // A name alone gets FFFFh, the value DEFINED uses for true. After '=' exactly one number is
    // allowed, in any form the lexer reads, so -1, 1+1 and another symbol are refused. LD is
    // refused as a name because it is a keyword. The text for '^' is the lexer's own error passed
    // through.
    static Case const cases[] = {
        {"XX", false, "XX", 0xFFFF, ""},
        {"XX=10", false, "XX", 10, ""},
        {"XX = 0FFh", false, "XX", 0xFF, ""},
        {"XX=$10", false, "XX", 0x10, ""},
        {"xx=1", true, "XX", 1, ""},
        {"xx=1", false, "xx", 1, ""},
        {"XX=", false, "", 0, "Invalid value for predefined symbol"},
        {"XX=1 2", false, "", 0, "Invalid value for predefined symbol"},
        {"XX=-1", false, "", 0, "Invalid value for predefined symbol"},
        {"XX=YY", false, "", 0, "Invalid value for predefined symbol"},
        {"XX=1+1", false, "", 0, "Invalid value for predefined symbol"},
        {"XX 1", false, "", 0, "Syntax error in predefined symbol"},
        {"XX,", false, "", 0, "Syntax error in predefined symbol"},
        {"LD=1", false, "", 0, "Can't predefine invalid identifier"},
        {"=1", false, "", 0, "Can't predefine invalid identifier"},
        {"", false, "", 0, "Can't predefine invalid identifier"},
        {"'XX'", false, "", 0, "Can't predefine invalid identifier"},
        {"XX^", false, "", 0, "Unexpected character: '^'"},
    };
    for (Case const& c : cases) {
        Asm assembler;
        Asm::In& in = AsmTestAccess::in(assembler);
        // Has to come before addpredef, which scans the text: the folding turns xx into XX before
        // the name is stored.
        if (c.nocase) assembler.caseinsensitive();
        std::string what;
        try {
            assembler.addpredef(c.text);
        } catch (std::runtime_error const& e) {
            what = e.what();
        }
        EXPECT_EQ(what, c.message) << c.text;
        // A refused text must leave the table empty. For "XX=" the name is valid and only the
        // value is missing, so a name entered too early would show up here.
        if (*c.message) {
            EXPECT_TRUE(in.symboltable.begin() == in.symboltable.end()) << c.text;
            continue;
        }
        // Checked with find first, because the operator[] below would create a missing entry.
        ASSERT_NE(in.symboltable.find(c.name), nullptr) << c.text;
        VarData const v = in.symboltable[c.name];
        EXPECT_EQ(v.getvalue(), c.value) << c.text;
        EXPECT_EQ(v.def(), lumox_impl::DefPredefined) << c.text;
    }
}

TEST(Predefinition, VerboseTextAndUseInSource) {
    AsmFixture fx;
    AsmRun r = fx.run(" DEFW PRE, TEN\n", [](Asm& a) {
        // Switched on ahead of the predefinitions, whose messages are expected in the error text.
        a.verbose();
        a.addpredef("PRE");
        a.addpredef("TEN=10");
    });
    ASSERT_TRUE(r.ok()) << r.message;
    // FFFFh and 10 as words, low byte first.
    EXPECT_EQ(lumox_test::hexbytes(r.bytes), "FF FF 0A 00");
    EXPECT_NE(r.errtext.find("Predefining: PRE= 65535\n"), std::string::npos) << r.errtext;
    EXPECT_NE(r.errtext.find("Predefining: TEN= 10\n"), std::string::npos) << r.errtext;
    EXPECT_EQ(entry(r, "PRE").def(), lumox_impl::DefPredefined); // never listed as a pass-2 symbol
}

TEST(Predefinition, RedefinitionIsRefused) {
    struct Case {
        char const* source;
        char const* message;
    };
    // A label and an EQU share one check with its own text for predefined symbols. DEFL has a
    // single refusal text for whatever is not a DEFL, so its message differs.
    static Case const cases[] = {
        {"PRE NOP\n", "Can't redefine, is predefined"},
        {"PRE EQU 1\n", "Can't redefine, is predefined"},
        {"PRE DEFL 1\n", "Invalid definition, previously defined as EQU or label"},
    };
    for (Case const& c : cases) {
        AsmFixture fx;
        AsmRun r = fx.run(c.source, [](Asm& a) { a.addpredef("PRE=5"); });
        ASSERT_TRUE(r.failed) << c.source;
        EXPECT_EQ(r.message, c.message) << c.source;
        // The failed definition has not touched the predefined value.
        EXPECT_EQ(entry(r, "PRE").getvalue(), 5u) << c.source;
    }
    // a second predefinition of the same name
    AsmFixture fx;
    // The second addpredef throws during the setup, before the source is assembled, and the run
    // reports that as its failure. This is the refusal listed for a predefined symbol in pass 0.
    AsmRun r = fx.run(" NOP\n", [](Asm& a) {
        a.addpredef("PRE");
        a.addpredef("PRE=1");
    });
    ASSERT_TRUE(r.failed);
    EXPECT_EQ(r.message, "Can't redefine, is predefined");
}

TEST(AutoLocal, OrdinaryDefinitionsEndTheScope) {
    AsmFixture fx;
    // AA and BB are ordinary labels, and BB ends the scope that holds the first _L. Each JP must
    // reach the _L of its own scope: the first jumps forward to 104h, the second back to 106h.
    AsmRun r = fx.run(" ORG 100h\nAA NOP\n JP _L\n_L NOP\nBB NOP\n_L NOP\n JP _L\n", [](Asm& a) {
        a.autolocal();
        a.setdebugtype(Asm::ListPass2);
    });
    ASSERT_TRUE(r.ok()) << r.message;
    // AA 100, JP 101, first _L 104, BB 105, second _L 106, JP 107
    EXPECT_EQ(lumox_test::hexbytes(r.bytes), "00 C3 04 01 00 00 00 C3 06 01");
    EXPECT_NE(r.listing.find("Enter autolocal level"), std::string::npos);
    EXPECT_NE(r.listing.find("Exit autolocal level"), std::string::npos);
    // each scope's _L went to its generated name; no global _L was defined
    EXPECT_EQ(entry(r, "_L").def(), lumox_impl::DefUndefined);
    // The generated names count up in the order of the scopes, so the addresses can be read from
    // the table one scope at a time.
    EXPECT_EQ(entry(r, "00000000").getvalue(), 0x104u);
    EXPECT_EQ(entry(r, "00000001").getvalue(), 0x106u);
}

} // namespace
