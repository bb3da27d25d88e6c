// Code hand-over, symbol listings and the object file writers, byte for byte.
#include "asm_fixture.h"
#include "output_check.h"
#include "tool_runner.h"

#include "lumox2.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using lumox_test::AsmFixture;
using lumox_test::AsmRun;
using lumox_test::hexbytes;

namespace {

using lumox_test::Bytes;
using lumox_test::bytesof;
using lumox_test::cat;
using lumox_test::emit;
using lumox_test::Placed;
using lumox_test::Writer;

Bytes zeros(size_t n) {
    return Bytes(n, 0);
}

// Takes the expected bytes straight from the image, so that no writer is involved in computing its
// own reference. The end may be 0x10000, one past the last address.
Bytes imagebytes(Asm::In& in, unsigned from, unsigned count) {
    return Bytes(in.image + from, in.image + from + count);
}

// Returns the empty string when nothing is thrown, which then fails the comparison with the
// expected message.
std::string messageof(std::function<void()> const& f) {
    try {
        f();
    } catch (std::exception const& e) {
        return e.what();
    }
    return "";
}

// ---- hand-over into the result record ----

TEST(HandOver, CodeWithLoadAddress) {
    struct Case {
        char const* source;
        // The load address, low byte first, followed by the code: 40000 is 0x9C40 and appears as
        // 40 9C. A program without code gives the address FFFF and nothing after it, and so
        // differs from a byte placed at 65535 only in its length.
        Bytes buffer;
    } const cases[] = {
        {"org 40000\nxor a\nld hl, 16384\ninc a\nld(hl), a\nret\n",
         {0x40, 0x9C, 0xAF, 0x21, 0x00, 0x40, 0x3C, 0x77, 0xC9}},
        {"", {0xFF, 0xFF}},
        {"X equ 5\n", {0xFF, 0xFF}},
        {"org 65535\ndb 201\n", {0xFF, 0xFF, 0xC9}},
        {"org 0\ndb 201\n", {0x00, 0x00, 0xC9}},
        // The gap is handed over as it stands in the image.
        {"org 100\ndb 1\norg 103\ndb 2\n", {0x64, 0x00, 0x01, 0x00, 0x00, 0x02}},
    };
    for (auto const& c : cases) {
        AsmFixture fx;
        AsmRun r = fx.run(c.source);
        ASSERT_TRUE(r.ok()) << c.source << r.message;
        COMPILED_INFO info;
        // The parameter is a pointer to non-const char, hence the cast for the literal.
        r.assembler->emitbytes(&info, const_cast<char*>("--bin"));
        ASSERT_NE(info.czCompiled, nullptr);
        // The size counts the code without the two address bytes: the first program fills a buffer
        // of nine bytes and reports seven.
        EXPECT_EQ(info.iCompiledSize, static_cast<int>(c.buffer.size()) - 2) << c.source;
        Bytes got(info.czCompiled, info.czCompiled + c.buffer.size());
        EXPECT_EQ(hexbytes(got), hexbytes(c.buffer)) << c.source;
        // Only the code fields are written.
        EXPECT_EQ(info.iErrFileLine, -1);
        EXPECT_EQ(info.czErrMessage, nullptr);
        // The buffer passes to the caller, who releases it with free and not with delete.
        std::free(info.czCompiled);
    }
}

TEST(HandOver, AllOfMemoryIsHandedOverWhole) {
    Placed p;
    p.fill(0, 0x10000);
    COMPILED_INFO info;
    p.assembler.emitbytes(&info, nullptr);
    // The record keeps the full count of 65536, which a 16-bit size would turn into 0, as the last
    // check of this test shows.
    ASSERT_EQ(info.iCompiledSize, 0x10000);
    EXPECT_EQ(static_cast<unsigned char>(info.czCompiled[0]), 0x00);
    EXPECT_EQ(static_cast<unsigned char>(info.czCompiled[1]), 0x00);
    // Compared inside EXPECT_TRUE, so that a mismatch does not print 65536 bytes twice.
    EXPECT_TRUE(Bytes(info.czCompiled + 2, info.czCompiled + 2 + 0x10000) ==
                imagebytes(p.in(), 0, 0x10000));
    std::free(info.czCompiled);
    EXPECT_EQ(p.in().getcodesize(), 0); // the 16-bit size the formats store
}

// ---- symbol listings ----

// The symbol listing a run hands over, released as the host would release it.
std::string symbollisting(AsmRun const& r) {
    COMPILED_INFO info;
    r.assembler->dumpsymbol(&info);
    // The field stays null when there is nothing to list, and the marker text keeps that apart
    // from an empty listing.
    if (!info.arrSourceSymbols) return "(no listing)";
    // Copies the text before the buffer is freed.
    std::string const text = info.arrSourceSymbols;
    std::free(info.arrSourceSymbols);
    return text;
}

TEST(SymbolListing, PaddingOrderAndStates) {
    AsmFixture fx;
    // The names have lengths on both sides of each padding step. Up to 7 characters are followed
    // by two tabs, 8 to 15 by one, and 16 or more by a single blank, so EQU stays in one column
    // until a name is too long for it.
    AsmRun r = fx.run("Seven77 equ 1\n"
                      "Eight888 equ 2\n"
                      "Fifteen15151515 equ 3\n"
                      "Sixteen161616161 equ 4\n"
                      "alower equ 5\n"
                      "Counter defl 6\n"
                      "org 9C40h\n"
                      "START: nop\n",
                      [](Asm& a) { a.addpredef("PRE=7"); });
    ASSERT_TRUE(r.ok()) << r.message;
    // Byte order: upper case before lower case; DEFL and predefined symbols are not listed.
    EXPECT_EQ(symbollisting(r), "Eight888\tEQU 0x0002\n"
                                "Fifteen15151515\tEQU 0x0003\n"
                                "START\t\tEQU 0x9C40\n"
                                "Seven77\t\tEQU 0x0001\n"
                                "Sixteen161616161 EQU 0x0004\n"
                                "alower\t\tEQU 0x0005\n");
}

TEST(SymbolListing, ByteOrderWhateverTheDefinitionOrder) {
    AsmFixture fx;
    // The definitions are shuffled, so only sorting can give the expected order. Names compare
    // character by character: a10 comes before a2 because 1 is less than 2, and X comes before XY
    // as its prefix. The underscore falls between the upper-case and the lower-case letters.
    AsmRun r = fx.run("zeta equ 1\na2 equ 2\n_u equ 3\nY equ 4\na10 equ 5\n@at equ 6\n"
                      "XY equ 7\n?q equ 8\na1 equ 9\n.dot equ 10\nX equ 11\n");
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(symbollisting(r), ".dot\t\tEQU 0x000A\n"
                                "?q\t\tEQU 0x0008\n"
                                "@at\t\tEQU 0x0006\n"
                                "X\t\tEQU 0x000B\n"
                                "XY\t\tEQU 0x0007\n"
                                "Y\t\tEQU 0x0004\n"
                                "_u\t\tEQU 0x0003\n"
                                "a1\t\tEQU 0x0009\n"
                                "a10\t\tEQU 0x0005\n"
                                "a2\t\tEQU 0x0002\n"
                                "zeta\t\tEQU 0x0001\n");
}

TEST(SymbolListing, NothingToListLeavesTheFieldAlone) {
    struct Case {
        char const* source;
        char const* predef;
    } const cases[] = {{"nop\n", nullptr}, {"X defl 1\nnop\n", nullptr}, {"nop\n", "PRE=3"}};
    for (auto const& c : cases) {
        AsmFixture fx;
        AsmRun r = fx.run(c.source, [&](Asm& a) {
            if (c.predef) a.addpredef(c.predef);
        });
        ASSERT_TRUE(r.ok()) << r.message;
        COMPILED_INFO info;
        r.assembler->dumpsymbol(&info);
        // The field is still null after the call, so there is nothing to free here.
        EXPECT_EQ(info.arrSourceSymbols, nullptr) << c.source;
    }
}

TEST(SymbolListing, CaseInsensitiveNamesAreListedAsStored) {
    AsmFixture fx;
    // Names are stored in upper case in this mode, so here is listed as HERE, with address 0
    // because the program has no ORG.
    AsmRun r = fx.run("here: nop\nvalue equ 1234h\n", [](Asm& a) { a.caseinsensitive(); });
    ASSERT_TRUE(r.ok()) << r.message;
    COMPILED_INFO info;
    r.assembler->dumpsymbol(&info);
    ASSERT_NE(info.arrSourceSymbols, nullptr);
    EXPECT_EQ(std::string(info.arrSourceSymbols), "HERE\t\tEQU 0x0000\nVALUE\t\tEQU 0x1234\n");
    std::free(info.arrSourceSymbols);
}

TEST(SymbolListing, PublicNamesWithEntriesOnly) {
    AsmFixture fx;
    // Two names must not appear: missing is declared but never defined, and other is defined but
    // not public.
    AsmRun r = fx.run("PUBLIC zeta, Alpha, missing, LongPublicName12\n"
                      "org 8000h\n"
                      "Alpha: nop\n"
                      "zeta equ 0ABCh\n"
                      "LongPublicName12 equ 1\n"
                      "other: nop\n");
    ASSERT_TRUE(r.ok()) << r.message;
    std::ostringstream out;
    r.assembler->dumppublic(out);
    // The padding matches the full listing, but values have five hexadecimal digits and an H, so
    // 0ABCh prints as 00ABCH. The order is again by bytes and not by declaration.
    EXPECT_EQ(out.str(), "Alpha\t\tEQU 08000H\n"
                         "LongPublicName12 EQU 00001H\n"
                         "zeta\t\tEQU 00ABCH\n");
}

// ---- writers given a placed image ----

TEST(Writers, RawBinary) {
    // With nothing placed, the raw format has no header to write and yields no bytes at all.
    Placed empty;
    EXPECT_TRUE(emit(empty.assembler, &Asm::emitobject).empty());

    Placed some;
    some.put(0x8000, {1, 2});
    // Leaves a gap at 8002 and 8003. The output runs from the lowest to the highest address used,
    // so the gap appears as two zero bytes.
    some.put(0x8004, {3});
    EXPECT_EQ(hexbytes(emit(some.assembler, &Asm::emitobject)), "01 02 00 00 03");

    Placed all;
    all.fill(0, 0x10000);
    EXPECT_TRUE(emit(all.assembler, &Asm::emitobject) == imagebytes(all.in(), 0, 0x10000));
}

TEST(Writers, Plus3dosPadsToWholeRecords) {
    struct Case {
        unsigned size;
        // Zero bytes that fill the code up to a multiple of 128: 129 bytes need 127 more to reach
        // 256, and 128 need none.
        unsigned padding;
    } const cases[] = {{0, 0}, {1, 127}, {128, 0}, {129, 127}};
    for (auto const& c : cases) {
        Placed p;
        p.fill(0x6000, c.size);
        // The total length counts the 128 header bytes and the code but not the padding: for 129
        // bytes it is 257, stored as 01 01 00 00. The code size itself follows the type byte as 81
        // 00. The load address is 6000, low byte first, or FFFF when there is no code.
        Bytes head = cat(
            {bytesof("PLUS3DOS"),
             {0x1A, 0x01, 0x00, static_cast<unsigned char>((c.size + 128) & 0xFF),
              static_cast<unsigned char>((c.size + 128) >> 8), 0x00, 0x00, 0x03,
              static_cast<unsigned char>(c.size & 0xFF), static_cast<unsigned char>(c.size >> 8),
              static_cast<unsigned char>(c.size ? 0x00 : 0xFF),
              static_cast<unsigned char>(c.size ? 0x60 : 0xFF), 0x80, 0x80}});
        head.resize(128, 0);
        unsigned sum = 0;
        for (int i = 0; i < 127; ++i)
            sum += head[i];
        // The last header byte is the sum of the 127 bytes before it, modulo 256, so it has to be
        // computed after all the others are set.
        head[127] = static_cast<unsigned char>(sum);
        Bytes want = cat({head, imagebytes(p.in(), 0x6000, c.size), zeros(c.padding)});
        EXPECT_EQ(hexbytes(emit(p.assembler, &Asm::emitplus3dos)), hexbytes(want)) << c.size;
    }
}

TEST(Writers, IntelHexRecords) {
    // The end record is written even for an empty image. Each record ends in carriage return and
    // line feed on every platform.
    std::string const eof = ":00000001FF\r\n";
    Placed empty;
    EXPECT_EQ(bytesof(eof), emit(empty.assembler, &Asm::emithex));

    Placed one;
    // The checksum brings the sum of the record bytes to zero modulo 256: 01 + C9 is CA, and 100 -
    // CA is 36.
    one.put(0, {0xC9});
    EXPECT_EQ(bytesof(":01000000C936\r\n" + eof), emit(one.assembler, &Asm::emithex));

    Placed seventeen;
    // One byte more than a record holds, so a second record with a single byte follows at 8010.
    // Its checksum is 100 - (01 + 80 + 10 + 11) = 5E.
    seventeen.put(0x8000, Bytes(17, 0x11));
    EXPECT_EQ(bytesof(":108000001111111111111111111111111111111160\r\n"
                      ":01801000115E\r\n" +
                      eof),
              emit(seventeen.assembler, &Asm::emithex));

    // Records never run past the end of memory.
    Placed top;
    // The sixteen bytes fill FFF0 to FFFF exactly, so one data record is followed directly by the
    // end record.
    top.put(0xFFF0, Bytes(16, 0x01));
    EXPECT_EQ(bytesof(":10FFF00001010101010101010101010101010101F1\r\n" + eof),
              emit(top.assembler, &Asm::emithex));
}

TEST(Writers, IntelHexReadsBackWithSrecCat) {
    LUMOX_REQUIRE_TOOL("srec_cat");
    struct Case {
        unsigned from, count;
    } const cases[] = {{0x1234, 37}, {0xFFE3, 29}, {0, 0x10000}};
    AsmFixture fx;
    for (auto const& c : cases) {
        Placed p;
        p.fill(c.from, c.count);
        Bytes const hex = emit(p.assembler, &Asm::emithex);
        std::string const hexpath = fx.write("code.hex", std::string(hex.begin(), hex.end()));
        std::filesystem::path const binpath = fx.dir() / "code.bin";
        std::string output;
        std::ostringstream cmd;
        // The negative offset moves the data down to address 0. Without it the binary file would
        // begin with a filler as long as the load address.
        cmd << "srec_cat \"" << hexpath << "\" -intel -offset -" << c.from << " -o \""
            << binpath.string() << "\" -binary";
        ASSERT_EQ(lumox_test::runtool(cmd.str(), fx.dir() / "log.txt", output), 0) << output;
        std::ifstream in(binpath, std::ios::binary);
        // The extra parentheses around the first argument keep the line from being read as a
        // function declaration.
        Bytes back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(back == imagebytes(p.in(), c.from, c.count)) << std::hex << c.from;
    }
}

TEST(Writers, AmsdosHeaderAndCode) {
    // Runs once without an entry point, where its two header bytes stay 0, and once with 4002.
    for (bool withentry : {false, true}) {
        Placed p;
        p.put(0x4000, {0x3E, 0x01, 0xC9});
        p.in().headername = "GAME";
        if (withentry) p.entry(0x4002);
        // Starts from zeros, so every header byte not set below is also expected to be 0.
        Bytes head(128, 0);
        head[1] = 'G', head[2] = 'A', head[3] = 'M', head[4] = 'E';
        head[18] = 2;
        // The load address 4000 is stored low byte first, so only its high byte at 22 differs from
        // zero.
        head[22] = 0x40;
        head[24] = 3;
        head[26] = withentry ? 0x02 : 0x00;
        head[27] = withentry ? 0x40 : 0x00;
        // The length of 3 appears a second time, here behind the first 64 bytes, and counts in the
        // checksum.
        head[64] = 3;
        unsigned sum = 0;
        // Sums bytes 0 to 66 and stores 16 bits, low byte first. Without an entry point the sum is
        // 0x162, giving 62 01, so the high byte matters even for this small header.
        for (int i = 0; i <= 66; ++i)
            sum += head[i];
        head[67] = static_cast<unsigned char>(sum & 0xFF);
        head[68] = static_cast<unsigned char>(sum >> 8);
        EXPECT_EQ(hexbytes(emit(p.assembler, &Asm::emitamsdos)),
                  hexbytes(cat({head, {0x3E, 0x01, 0xC9}})))
            << withentry;
    }
}

TEST(Writers, MsxBloadHeader) {
    Placed empty;
    // An empty image is written as start FFFF, end 0000 and entry 0000.
    EXPECT_EQ(hexbytes(emit(empty.assembler, &Asm::emitmsx)), "FE FF FF 00 00 00 00");

    Placed noentry;
    noentry.put(0xC000, {0xAF, 0xC9});
    // The end address is that of the last byte, C000 + 2 - 1 = C001. The entry is 0000 when the
    // program sets none.
    EXPECT_EQ(hexbytes(emit(noentry.assembler, &Asm::emitmsx)), "FE 00 C0 01 C0 00 00 AF C9");

    Placed withentry;
    withentry.put(0xC000, {0xAF, 0xC9});
    withentry.entry(0xC001);
    EXPECT_EQ(hexbytes(emit(withentry.assembler, &Asm::emitmsx)), "FE 00 C0 01 C0 01 C0 AF C9");
}

TEST(Writers, CmdHeaderGroups) {
    struct Case {
        unsigned size;
        // Units of 16 bytes: 16 of them for the 256 zero bytes ahead of the code, plus the code
        // size rounded up. For 17 bytes that is 16 + 2 = 18.
        unsigned paragraphs;
    } const cases[] = {{0, 16}, {1, 17}, {16, 17}, {17, 18}, {0xFFFF, 4096 + 16}};
    for (auto const& c : cases) {
        Placed p;
        p.fill(0, c.size);
        unsigned char const lo = static_cast<unsigned char>(c.paragraphs & 0xFF);
        unsigned char const hi = static_cast<unsigned char>(c.paragraphs >> 8);
        // The header takes 128 bytes: one group entry of 9, seven empty ones of 9, and 56 bytes to
        // fill up. After it come the 256 zero bytes and the code, which is not padded to a whole
        // paragraph.
        Bytes want = cat({{0x01, lo, hi, 0x00, 0x00, lo, hi, 0xFF, 0x0F},
                          zeros(7 * 9 + 56),
                          zeros(256),
                          imagebytes(p.in(), 0, c.size)});
        Bytes got = emit(p.assembler, &Asm::emitcmd);
        // The sizes are compared on their own, because the comparison below reports only that the
        // contents differ.
        EXPECT_EQ(got.size(), want.size()) << c.size;
        EXPECT_TRUE(got == want) << c.size;
    }
}

// Formats that store the size in 16 bits cannot hold a program covering all of memory.
TEST(Writers, AllOfMemoryFailsWhereTheFormatCannotHoldIt) {
    struct Case {
        Writer writer;
        char const* format;
    } const cases[] = {
        {&Asm::emitplus3dos, "+3DOS"}, {&Asm::emitamsdos, "AMSDOS"}, {&Asm::emitmsx, "MSX"},
        {&Asm::emitprl, "PRL"},        {&Asm::emitcmd, "CMD"},
    };
    for (auto const& c : cases) {
        Placed p;
        p.fill(0, 0x10000);
        std::ostringstream out;
        // Calls the writer through its member pointer; the parentheses are needed because a call
        // binds more tightly than the pointer access.
        std::string const msg = messageof([&] { (p.assembler.*c.writer)(out); });
        EXPECT_NE(msg.find(c.format), std::string::npos) << msg;
        EXPECT_NE(msg.find("too large"), std::string::npos) << msg;
        // The size is checked before the first byte goes out, so a refused program leaves no
        // partial file.
        EXPECT_TRUE(out.str().empty()) << c.format;
    }
    // Intel HEX has no size field.
    Placed p;
    p.fill(0, 0x10000);
    Bytes hex = emit(p.assembler, &Asm::emithex);
    // The end record has 13 characters with its line ending, and a full data record has 45.
    // Stepping back over both finds the last data record, which starts at FFF0.
    EXPECT_EQ(std::string(hex.end() - 13, hex.end()), ":00000001FF\r\n");
    EXPECT_EQ(std::string(hex.end() - 13 - 45, hex.end() - 13 - 45 + 9), ":10FFF000");
}

TEST(Writers, ProgressMessages) {
    struct Case {
        Writer writer;
        // The text a writer sends to the listing, compared letter for letter. The range names the
        // last byte, so three bytes at 8000 end at 8002. The loader variants differ: the TAP one
        // prints two lines, the TZX one only its own, and the CDT one the same line as without a
        // loader.
        char const* text;
    } const cases[] = {
        {&Asm::emitobject, "Emiting raw binary from 8000 to 8002\n"},
        {&Asm::emitplus3dos, "Emiting PLUS3DOS from 8000 to 8002\n"},
        {&Asm::emithex, "Emiting Intel HEX from 8000 to 8002\n"},
        {&Asm::emitamsdos, "Emiting Amsdos from 8000 to 8002\n"},
        {&Asm::emitmsx, "Emiting MSX from 8000 to 8002\n"},
        {&Asm::emitcmd, "Emiting CMD from 8000 to 8002\n"},
        {&Asm::emittap, "Emiting TAP from 8000 to 8002\n"},
        {&Asm::emittzx, "Emiting TZX from 8000 to 8002\n"},
        {&Asm::emitcdt, "Emiting CDT from 8000 to 8002\n"},
        {&Asm::emittapbas, "Emiting TAP basic loader\nEmiting TAP from 8000 to 8002\n"},
        {&Asm::emittzxbas, "Emiting TZX with basic loader\n"},
        {&Asm::emitcdtbas, "Emiting CDT from 8000 to 8002\n"},
    };
    for (auto const& c : cases) {
        // The message depends only on whether a listing is on: both listing modes print it once,
        // and ListNone prints nothing.
        for (Asm::DebugType type : {Asm::ListNone, Asm::ListPass2, Asm::ListBothPasses}) {
            Placed p;
            p.put(0x8000, {1, 2, 3});
            std::ostringstream listing;
            // Sends the listing into a string, so that it can be compared apart from the object
            // bytes.
            p.in().listingout = &listing;
            p.in().debugtype = type;
            emit(p.assembler, c.writer);
            EXPECT_EQ(listing.str(), type == Asm::ListNone ? "" : c.text) << c.text;
        }
    }
}

// ---- writers given an assembled program ----

// The program needs no ORG, so that every writer, PRL included, accepts it.
char const relocatable[] = "LD HL,L1\nNOP\nNOP\nL1: NOP\n";

TEST(Writers, PrlMarksTheBytesToRelocate) {
    AsmFixture fx;
    AsmRun r = fx.run(relocatable);
    ASSERT_TRUE(r.ok()) << r.message;
    ASSERT_EQ(hexbytes(r.bytes), "21 05 00 00 00 00");
    Bytes header(256, 0);
    header[1] = 6;
    // The code appears as assembled for 0100, so the high byte of L1 is 01 instead of 00. The
    // bitmap after it has one bit per code byte, highest bit first: the byte at offset 2 moves,
    // which gives 80 shifted right by 2 = 20.
    Bytes want = cat({header, {0x21, 0x05, 0x01, 0x00, 0x00, 0x00}, {0x20}});
    EXPECT_EQ(hexbytes(emit(*r.assembler, &Asm::emitprl)), hexbytes(want));
    // The main state is left as it was.
    EXPECT_EQ(r.in().minused, 0);
    // The second assembly, made for the address 0100, must not leak into this result, where the
    // high byte is still 00.
    EXPECT_EQ(r.in().image[2], 0x00);

    // Nine bytes: the bitmap takes a second byte.
    AsmRun r9 = fx.run("DW L1, L1, L1\nNOP\nNOP\nL1: NOP\n");
    ASSERT_TRUE(r9.ok()) << r9.message;
    Bytes h9(256, 0);
    h9[1] = 9;
    // The three high bytes at offsets 1, 3 and 5 move, so the first bitmap byte is 40 + 10 + 04 =
    // 54. The ninth code byte needs the second one, which stays 00.
    want = cat({h9, {0x08, 0x01, 0x08, 0x01, 0x08, 0x01, 0x00, 0x00, 0x00}, {0x54, 0x00}});
    EXPECT_EQ(hexbytes(emit(*r9.assembler, &Asm::emitprl)), hexbytes(want));
}

TEST(Writers, PrlOutOfSync) {
    struct Case {
        char const* source;
        // Empty where the writer fails without comparing a byte pair. In the row with L1*2 the
        // label is 3 and then 0103, so the operand goes from 0006 to 0206 and its high byte rises
        // by 2, where only a rise of exactly 1 marks an address.
        char const* diagnostic; // on the error stream
    } const cases[] = {
        {"ORG 100h\nLD HL,L1\nL1: NOP\n", ""},
        {"", ""},
        // Moves by two pages: not a relocation.
        {"LD HL,L1*2\nL1: NOP\n", "off= 0100, b= 00, b2= 02\n"},
        // A high byte 0xFF that becomes 0x00 wraps instead of moving up one page.
        {"DW L1+0FEFEh\nNOP\nL1: NOP\n", "off= 0100, b= FF, b2= 00\n"},
    };
    for (auto const& c : cases) {
        AsmFixture fx;
        AsmRun r = fx.run(c.source);
        ASSERT_TRUE(r.ok()) << r.message;
        std::ostringstream err;
        // Captures the diagnostic, which goes to the error stream and is not part of the exception
        // text.
        r.in().errorout = &err;
        std::ostringstream out;
        EXPECT_EQ(messageof([&] { r.assembler->emitprl(out); }),
                  "PRL genration failed: out of sync")
            << c.source;
        EXPECT_EQ(err.str(), c.diagnostic) << c.source;
    }
}

TEST(Writers, PrlSecondAssemblyErrorsPropagate) {
    // Assembles at 0, but the copy at 0x0100 trips the guard.
    AsmFixture fx;
    // The condition holds in the first assembly, which starts at 0, and fails in the one the
    // writer makes at 0100, where the ELSE branch raises the error.
    AsmRun r = fx.run("IF $ = 0\nNOP\nELSE\n.ERROR moved\nENDIF\n");
    ASSERT_TRUE(r.ok()) << r.message;
    std::ostringstream out;
    std::string const msg = messageof([&] { r.assembler->emitprl(out); });
    // The message arrives unchanged and is not replaced by the out of sync error. It ends in a
    // newline because the directive takes the rest of its line.
    EXPECT_EQ(msg, ".ERROR directive: moved\n");
}

// A stream that refuses every byte.
class Refusing : public std::streambuf {
protected:
    // No buffer is ever set, so each character written ends up here, and the end-of-file result
    // makes the stream enter its error state.
    int_type overflow(int_type) override { return traits_type::eof(); }
};

TEST(Writers, FailedWritesAreReported) {
    Writer const writers[] = {
        &Asm::emitobject, &Asm::emitplus3dos, &Asm::emithex,   &Asm::emitamsdos, &Asm::emitmsx,
        &Asm::emitprl,    &Asm::emitcmd,      &Asm::emittap,   &Asm::emittzx,    &Asm::emitcdt,
        &Asm::emittapbas, &Asm::emittzxbas,   &Asm::emitcdtbas};
    AsmFixture fx;
    for (Writer w : writers) {
        // Assembles anew for each writer, so that no writer works on a state another one has used.
        AsmRun r = fx.run(relocatable);
        ASSERT_TRUE(r.ok()) << r.message;
        Refusing buf;
        std::ostream out(&buf);
        // Smart pointers do not provide the ->* operator, so the member pointer is applied to the
        // raw pointer.
        EXPECT_EQ(messageof([&] { (r.assembler.get()->*w)(out); }), "Error writing object file");
    }
}

} // namespace
