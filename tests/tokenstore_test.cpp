#include "tokenstore.h"

#include "token.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Each token from first on as kind, then =number or [text].
std::string contents(TokenStore const& s, std::uint32_t first = 0) {
    std::string r;
    for (std::uint32_t i = first; i < s.size(); ++i) {
        r += (r.empty() ? "" : " ") + std::to_string(s.type(i));
        if (s.hastext(i))
            r += "[" + std::string(s.text(i)) + "]";
        else
            r += "=" + std::to_string(s.number(i));
    }
    return r;
}

// A store holding, from index 0: LD, the number 5, the identifier Label, an empty literal, the
// literal "a\0b", ',' and the identifier XY (texts of odd and even lengths); and how contents
// shows each.
void fill(TokenStore& s) {
    s.push(TypeLD, 0);
    s.push(TypeNumber, 5);
    s.pushtext(TypeIdentifier, "Label");
    s.pushtext(TypeLiteral, "");
    s.pushtext(TypeLiteral, std::string_view("a\0b", 3));
    s.push(static_cast<TypeToken>(','), 0);
    s.pushtext(TypeIdentifier, "XY");
}

const std::vector<std::string> shown = {
    "311=0", "258=5",  "256[Label]", "257[]", "257[" + std::string("a\0b", 3) + "]",
    "44=0",  "256[XY]"};

// The first count of them.
std::string shownupto(std::size_t count) {
    std::string r;
    for (std::size_t i = 0; i < count; ++i)
        r += (i == 0 ? "" : " ") + shown[i];
    return r;
}

const std::string filled = shownupto(shown.size());

} // namespace

TEST(TokenStore, KeepsKindsNumbersAndTexts) {
    TokenStore s;
    EXPECT_EQ(s.size(), 0u);
    fill(s);
    ASSERT_EQ(s.size(), 7u);
    EXPECT_EQ(contents(s), filled);
    // A number has no text, a text no number; an empty text is still a text.
    EXPECT_TRUE(s.text(1).empty());
    EXPECT_EQ(s.number(2), 0);
    EXPECT_TRUE(s.hastext(3));
    // Every 16-bit kind and number is kept.
    s.push(static_cast<TypeToken>(0xFFFF), 0xFFFF);
    EXPECT_EQ(s.type(7), static_cast<TypeToken>(0xFFFF));
    EXPECT_EQ(s.number(7), 0xFFFF);
    EXPECT_FALSE(s.hastext(7));
}

TEST(TokenStore, KindsBeyondSixteenBitsAreInternalErrors) {
    TokenStore s;
    for (int kind : {-1, 0x10000}) {
        EXPECT_THROW(s.push(static_cast<TypeToken>(kind), 0), std::logic_error) << kind;
        EXPECT_THROW(s.pushtext(static_cast<TypeToken>(kind), "x"), std::logic_error) << kind;
    }
    EXPECT_EQ(s.size(), 0u);
}

TEST(TokenStore, StatementsAreRunsOneAfterTheOther) {
    TokenStore s;
    std::string const first = "LD A,1";
    std::string const second = "JP Label";
    EXPECT_EQ(scanstatement(s, first.data(), first.size(), false), 4u);
    EXPECT_EQ(scanstatement(s, second.data(), second.size(), false), 2u);
    EXPECT_EQ(scanstatement(s, "", 0, false), 0u);
    ASSERT_EQ(s.size(), 6u);
    EXPECT_EQ(s.type(4), TypeJP);
    EXPECT_EQ(s.text(5), "Label");

    // A list views a run, nothing copied.
    Tokenizer tz;
    tz.setrun(s, 4, 2, false);
    EXPECT_EQ(tz.size(), 2u);
    EXPECT_EQ(tz.gettoken().type(), TypeJP);
    EXPECT_EQ(tz.gettoken().str(), "Label");
    EXPECT_EQ(tz.gettoken().type(), TypeEndLine);
    tz.setrun(s, 0, 4, true);
    EXPECT_TRUE(tz.getnocase());
    EXPECT_EQ(tz.gettoken().type(), TypeLD);
}

TEST(TokenStore, TruncateDropsTheTokensFromAnIndexWithTheirTexts) {
    // Cut before a number, an identifier, an empty literal (whose text is none) and a literal, and
    // at either end: what stays reads the same, and what is pushed again reads as before.
    for (std::uint32_t at = 0; at <= shown.size(); ++at) {
        TokenStore s;
        fill(s);
        s.truncate(at);
        ASSERT_EQ(s.size(), at);
        EXPECT_EQ(contents(s), shownupto(at)) << at;
        TokenStore from;
        fill(from);
        s.append(from, at, from.size() - at);
        EXPECT_EQ(contents(s), filled) << at;
    }
}

TEST(TokenStore, AFailedScanAppendsNothing) {
    TokenStore s;
    fill(s);
    // The error comes after a keyword, an identifier and a literal were read.
    std::string const text = "LD Label,'text' ^";
    EXPECT_THROW(scanstatement(s, text.data(), text.size(), false), std::runtime_error);
    EXPECT_EQ(contents(s), filled);
    s.pushtext(TypeIdentifier, "Next");
    EXPECT_EQ(contents(s, 7), "256[Next]");
}

TEST(TokenStore, AppendCopiesARunWithItsTexts) {
    TokenStore from;
    fill(from);
    TokenStore to;
    to.pushtext(TypeIdentifier, "Before");
    to.append(from, 2, 3);
    to.append(from, 0, 0);
    EXPECT_EQ(contents(to), "256[Before] " + shown[2] + " " + shown[3] + " " + shown[4]);
    EXPECT_EQ(contents(from), filled);
}
