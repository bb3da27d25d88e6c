// Tape image writers (TAP, TZX, CDT) and their BASIC loaders, byte for byte and through tzxlist.
#include "asm_fixture.h"
#include "output_check.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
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

// Covers b[from] up to but not including b[to]; an empty range gives 0.
unsigned char xorof(Bytes const& b, size_t from, size_t to) {
    unsigned char x = 0;
    for (size_t i = from; i < to; ++i)
        x ^= b[i];
    return x;
}

// Reads two bytes, low byte first. The caller must make sure that at + 1 is inside the vector.
unsigned word(Bytes const& b, size_t at) {
    return b[at] | (b[at + 1] << 8);
}

// CRC-16/GENIBUS from its published parameters.
unsigned genibus(unsigned char const* data, size_t n) {
    // Computed here one bit at a time, apart from the writer's own code, so that an error in the
    // writer cannot cancel itself out in the test.
    unsigned reg = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            bool const in = ((data[i] >> bit) & 1) != 0;
            bool const top = (reg & 0x8000) != 0;
            reg = (reg << 1) & 0xFFFF;
            // Comparing the incoming bit with the one shifted out feeds the data in from the high
            // bit down, with no need to append zero bits at the end.
            if (in != top) reg ^= 0x1021;
        }
    }
    return reg ^ 0xFFFF;
}

// Builds the 21 bytes of a header block: a two-byte length, 18 bytes from flag to last parameter,
// and the checksum. The length 13h = 19 does not count itself. field10 must be exactly ten
// characters, since the checksum range is fixed.
Bytes tapcodeheader(std::string const& field10, unsigned length, unsigned start) {
    Bytes h =
        cat({{0x13, 0x00, 0x00, 0x03},
             bytesof(field10),
             {static_cast<unsigned char>(length & 0xFF), static_cast<unsigned char>(length >> 8),
              static_cast<unsigned char>(start & 0xFF), static_cast<unsigned char>(start >> 8),
              0x00, 0x80}});
    // The sum runs over bytes 2 to 19, leaving out the length word in front.
    h.push_back(xorof(h, 2, 20));
    return h;
}

Bytes tapdatablock(Bytes const& data) {
    // The two extra bytes are the flag and the checksum. Three data bytes give a length of 5,
    // written 05 00.
    unsigned const len = static_cast<unsigned>(data.size()) + 2;
    Bytes b =
        cat({{static_cast<unsigned char>(len & 0xFF), static_cast<unsigned char>(len >> 8), 0xFF},
             data});
    // The flag FFh is part of the checksum. For 1, 2, 3 the data gives 1 ^ 2 ^ 3 = 0, so the
    // result is FFh.
    b.push_back(static_cast<unsigned char>(0xFF ^ xorof(data, 0, data.size())));
    return b;
}

Bytes tzxhead() {
    return cat({bytesof("ZXTape!"), {0x1A, 0x01, 0x0D}});
}
// Block ID 10h and a pause of 03E8h = 1000 ms. A TAP block can follow unchanged, because its
// length word stands just where the TZX block has its own.
Bytes const standardhead = {0x10, 0xE8, 0x03};

// ---- TAP and TZX ----

TEST(TapeImages, TapAndTzxOfThreeBytes) {
    AsmFixture fx;
    AsmRun r = fx.run("org 8000h\ndb 1, 2, 3\n", [](Asm& a) { a.setheadername("CODE1"); });
    ASSERT_TRUE(r.ok()) << r.message;
    Bytes const header = tapcodeheader("CODE1     ", 3, 0x8000);
    Bytes const data = tapdatablock({1, 2, 3});
    EXPECT_EQ(hexbytes(data), "05 00 FF 01 02 03 FF");
    EXPECT_EQ(hexbytes(emit(*r.assembler, &Asm::emittap)), hexbytes(cat({header, data})));
    EXPECT_EQ(hexbytes(emit(*r.assembler, &Asm::emittzx)),
              hexbytes(cat({tzxhead(), standardhead, header, standardhead, data})));
}

TEST(TapeImages, EmptyProgramTap) {
    // With nothing placed the header gives length 0 and start FFFFh. The data block is still
    // written, with its flag and checksum alone.
    Placed p;
    EXPECT_EQ(hexbytes(emit(p.assembler, &Asm::emittap)),
              hexbytes(cat({tapcodeheader("          ", 0, 0xFFFF), {0x02, 0x00, 0xFF, 0xFF}})));
}

// ---- BASIC loaders ----

Bytes digits(char const* s) {
    // A Spectrum number is stored twice, as these digits and as a five-byte value after 0Eh. Both
    // forms are spelled out below so that a disagreement shows up.
    return bytesof(s);
}

TEST(BasicLoaders, Spectrum) {
    // The line number is stored high byte first, the line length low byte first. The length counts
    // what follows it: 1 + 5 + 6 + 1 = 13 = 0Dh. The number 32767 is one below the load address
    // 8000h.
    Bytes const line10 = cat({{0x00, 0x0A, 0x0D, 0x00, 0xFD},
                              digits("32767"),
                              {0x0E, 0x00, 0x00, 0xFF, 0x7F, 0x00, 0x0D}});
    Bytes const line20 = cat({{0x00, 0x14, 0x17, 0x00, 0xF4},
                              digits("23610"),
                              {0x0E, 0x00, 0x00, 0x3A, 0x5C, 0x00, 0x2C},
                              digits("255"),
                              {0x0E, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x0D}});
    Bytes const line30 = {0x00, 0x1E, 0x05, 0x00, 0xEF, 0x22, 0x22, 0xAF, 0x0D};
    Bytes const line40 = cat({{0x00, 0x28, 0x0E, 0x00, 0xF9, 0xC0},
                              digits("32768"),
                              {0x0E, 0x00, 0x00, 0x00, 0x80, 0x00, 0x0D}});

    Placed p;
    p.put(0x8000, {0xC9});
    p.entry(0x8000);
    Bytes got = bytesof(p.in().spectrumbasicloader());
    // With their four bytes of number and length, the lines take 17 + 27 + 9 + 18 = 71 bytes.
    EXPECT_EQ(got.size(), 71u);
    EXPECT_EQ(hexbytes(got), hexbytes(cat({line10, line20, line30, line40})));

    p.in().hasentrypoint = false;
    got = bytesof(p.in().spectrumbasicloader());
    EXPECT_EQ(got.size(), 53u);
    EXPECT_EQ(hexbytes(got), hexbytes(cat({line10, line20, line30})));

    Placed zero;
    zero.put(0, {0xC9});
    got = bytesof(zero.in().spectrumbasicloader());
    EXPECT_EQ(hexbytes(Bytes(got.begin(), got.begin() + 17)),
              hexbytes(cat({{0x00, 0x0A, 0x0D, 0x00, 0xFD},
                            digits("65535"),
                            {0x0E, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x0D}})));
}

TEST(BasicLoaders, Cpc) {
    // Unlike on the Spectrum, the length stands first and counts the whole line, itself included:
    // 9 bytes here. Line number and address are both low byte first, and 3FFFh is one below the
    // load address.
    Bytes const line10 = {0x09, 0x00, 0x0A, 0x00, 0xAA, 0x1C, 0xFF, 0x3F, 0x00};
    Bytes const line20 = {0x0D, 0x00, 0x14, 0x00, 0xA8, 0x22, 0x21,
                          0x22, 0x2C, 0x1C, 0x00, 0x40, 0x00};
    Bytes const line30 = {0x09, 0x00, 0x1E, 0x00, 0x83, 0x1C, 0x10, 0x40, 0x00};
    // A line length of zero ends the program.
    Bytes const end = {0x00, 0x00};

    Placed p;
    p.put(0x4000, {0xC9});
    p.entry(0x4010);
    EXPECT_EQ(hexbytes(bytesof(p.in().cpcbasicloader())),
              hexbytes(cat({line10, line20, line30, end})));
    p.in().hasentrypoint = false;
    EXPECT_EQ(hexbytes(bytesof(p.in().cpcbasicloader())), hexbytes(cat({line10, line20, end})));

    Placed zero;
    zero.put(0, {0xC9});
    Bytes got = bytesof(zero.in().cpcbasicloader());
    EXPECT_EQ(hexbytes(Bytes(got.begin(), got.begin() + 9)), "09 00 0A 00 AA 1C FF FF 00");
}

TEST(TapeImages, TapAndTzxWithLoader) {
    AsmFixture fx;
    AsmRun r = fx.run("org 8000h\nstart: ld a, 2\nret\nend start\n",
                      [](Asm& a) { a.setheadername("GAME"); });
    ASSERT_TRUE(r.ok()) << r.message;
    // The text of the loader has its own test above; here it is taken as given and only the blocks
    // around it are compared.
    std::string const basic = r.in().spectrumbasicloader();
    ASSERT_EQ(basic.size(), 71u);
    unsigned const len = static_cast<unsigned>(basic.size());
    // The program length appears twice, the second time as the offset of the variables, which is
    // equal because none are saved. The word 000Ah between them is the line that starts by itself.
    // At 71 bytes the length fits in one byte.
    Bytes basicheader = cat({{0x13, 0x00, 0x00, 0x00},
                             bytesof("loader    "),
                             {static_cast<unsigned char>(len), 0x00, 0x0A, 0x00,
                              static_cast<unsigned char>(len), 0x00}});
    basicheader.push_back(xorof(basicheader, 2, 20));
    Bytes const basicblock = tapdatablock(bytesof(basic));
    Bytes const header = tapcodeheader("GAME      ", 3, 0x8000);
    Bytes const data = tapdatablock({0x3E, 0x02, 0xC9});

    EXPECT_EQ(hexbytes(emit(*r.assembler, &Asm::emittapbas)),
              hexbytes(cat({basicheader, basicblock, header, data})));
    EXPECT_EQ(hexbytes(emit(*r.assembler, &Asm::emittzxbas)),
              hexbytes(cat({tzxhead(), standardhead, basicheader, standardhead, basicblock,
                            standardhead, header, standardhead, data})));
}

// ---- CDT ----

struct TzxBlock {
    unsigned id;
    Bytes head; // the fixed part of the block after its ID
    Bytes data;
};

// Reads the blocks of the two kinds the writers produce; fails on anything else.
std::vector<TzxBlock> tzxblocks(Bytes const& image) {
    std::vector<TzxBlock> blocks;
    // The size is tested first, as taking ten bytes from a shorter image would read past its end.
    if (image.size() < 10 || Bytes(image.begin(), image.begin() + 10) != tzxhead())
        throw std::runtime_error("no TZX file header");
    size_t at = 10;
    while (at < image.size()) {
        TzxBlock b;
        b.id = image[at++];
        size_t headlen, length;
        // From here on `at` stands just after the ID. A standard block has a pause word and then a
        // length word, while a turbo block has 15 bytes of timing and then a three-byte length.
        if (b.id == 0x10) {
            headlen = 4;
            length = word(image, at + 2);
        } else if (b.id == 0x11) {
            headlen = 18;
            length = image[at + 15] | (image[at + 16] << 8) | (image[at + 17] << 16);
        } else {
            throw std::runtime_error("unexpected block");
        }
        if (at + headlen + length > image.size())
            throw std::runtime_error("block runs past the end");
        b.head.assign(image.begin() + at, image.begin() + at + headlen);
        b.data.assign(image.begin() + at + headlen, image.begin() + at + headlen + length);
        at += headlen + length;
        blocks.push_back(b);
    }
    return blocks;
}

// Sync byte, 256-byte segments each followed by its CRC, four 0xFF; returns the payload.
Bytes cpcpayload(TzxBlock const& b, unsigned char sync) {
    // The last two bytes are the pause, 0970h = 2416 ms, which is the figure looked for in the
    // tzxlist output further down.
    Bytes const turbo = {0x80, 0x03, 0xC0, 0x01, 0xC0, 0x01, 0xC0, 0x01,
                         0x80, 0x03, 0x00, 0x10, 0x08, 0x70, 0x09};
    EXPECT_EQ(hexbytes(Bytes(b.head.begin(), b.head.begin() + 15)), hexbytes(turbo));
    EXPECT_EQ(b.data[0], sync);
    // The five bytes outside the segments are the sync byte and the four closing FFh. A block of
    // one segment is therefore 258 + 5 = 263 bytes.
    EXPECT_EQ((b.data.size() - 5) % 258, 0u);
    Bytes payload;
    size_t at = 1;
    // Stops in front of the closing bytes. With 263 bytes, `at` goes from 1 to 259, and 259 + 4 is
    // no longer below 263.
    while (at + 4 < b.data.size()) {
        // The CRC is stored high byte first, unlike the other words in these images.
        unsigned const crc = (b.data[at + 256] << 8) | b.data[at + 257];
        EXPECT_EQ(crc, genibus(&b.data[at], 256));
        payload.insert(payload.end(), b.data.begin() + at, b.data.begin() + at + 256);
        at += 258;
    }
    EXPECT_EQ(hexbytes(Bytes(b.data.end() - 4, b.data.end())), "FF FF FF FF");
    // The payload still contains the zero padding, so its size is a multiple of 256; callers cut
    // it to the real length.
    return payload;
}

struct CpcHead {
    std::string name;
    unsigned block, last, type, blocklength, load, first, filelength, entry;
};

// Decodes a header block, which is marked by sync byte 2Ch where data blocks have 16h. The fields
// end at byte 27, and the other 228 bytes of the segment must be zero.
CpcHead cpchead(TzxBlock const& b) {
    Bytes const seg = cpcpayload(b, 0x2C);
    EXPECT_EQ(seg.size(), 256u);
    EXPECT_EQ(hexbytes(Bytes(seg.begin() + 28, seg.end())), hexbytes(Bytes(228, 0)));
    CpcHead h;
    // All 16 bytes are kept, zeros included, so a short name has to be compared together with its
    // padding.
    h.name.assign(seg.begin(), seg.begin() + 16);
    h.block = seg[16];
    h.last = seg[17];
    h.type = seg[18];
    h.blocklength = word(seg, 19);
    h.load = word(seg, 21);
    h.first = seg[23];
    h.filelength = word(seg, 24);
    h.entry = word(seg, 26);
    return h;
}

TEST(TapeImages, CdtBlocks) {
    struct Case {
        unsigned size;
        bool hasentry;
        std::vector<unsigned> blocklengths;
    } const cases[] = {
        {3, true, {3}},
        {2048, false, {2048}},
        {2049, false, {2048, 1}},
        {5000, true, {2048, 2048, 904}},
    };
    for (auto const& c : cases) {
        Placed p;
        p.fill(0x1000, c.size);
        // These 19 characters are more than the field holds, so the name must be cut to 16.
        p.in().headername = "ABCDEFGHIJKLMNOPQRS";
        if (c.hasentry) p.entry(0x1234);
        std::vector<TzxBlock> blocks = tzxblocks(emit(p.assembler, &Asm::emitcdt));
        // Each part of the program is written as two TZX blocks, a header at an even index and its
        // data right after it.
        ASSERT_EQ(blocks.size(), 2 * c.blocklengths.size()) << c.size;
        Bytes code;
        for (size_t i = 0; i < c.blocklengths.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "size " << c.size << " block " << i + 1);
            ASSERT_EQ(blocks[2 * i].data.size(), 263u);
            CpcHead const h = cpchead(blocks[2 * i]);
            EXPECT_EQ(h.name, "ABCDEFGHIJKLMNOP");
            EXPECT_EQ(h.block, i + 1);
            EXPECT_EQ(h.first, i == 0 ? 0xFFu : 0u);
            EXPECT_EQ(h.last, i + 1 == c.blocklengths.size() ? 0xFFu : 0u);
            EXPECT_EQ(h.type, 2u);
            EXPECT_EQ(h.blocklength, c.blocklengths[i]);
            // Load address and file length describe the whole file, so they are the same in each
            // header and do not move on with the block number.
            EXPECT_EQ(h.load, 0x1000u);
            EXPECT_EQ(h.filelength, c.size);
            EXPECT_EQ(h.entry, c.hasentry ? 0x1234u : 0u);
            // Rounds up to whole segments. The 904 bytes of the last case need 4 segments, giving
            // 4 * 258 + 5 = 1037 bytes on tape and 1024 - 904 = 120 zeros of padding.
            unsigned const segments = (c.blocklengths[i] + 255) / 256;
            EXPECT_EQ(blocks[2 * i + 1].data.size(), segments * 258 + 5);
            Bytes const payload = cpcpayload(blocks[2 * i + 1], 0x16);
            // Only the real length is collected, so the joined parts can be compared with the
            // memory image at the end.
            code.insert(code.end(), payload.begin(), payload.begin() + c.blocklengths[i]);
            // The last segment is padded with zeros.
            EXPECT_EQ(hexbytes(Bytes(payload.begin() + c.blocklengths[i], payload.end())),
                      hexbytes(Bytes(segments * 256 - c.blocklengths[i], 0)));
        }
        EXPECT_TRUE(code == Bytes(p.in().image + 0x1000, p.in().image + 0x1000 + c.size));
    }
}

// The loader comes first as a file of its own, with a header and a data block, followed by the two
// blocks of the code. Its type is 0 where the code file has 2, and its load and entry addresses
// are 0.
TEST(TapeImages, CdtWithLoader) {
    Placed p;
    p.put(0x4000, {0xC9});
    p.entry(0x4000);
    p.in().headername = "CODE";
    std::string const basic = p.in().cpcbasicloader();
    std::vector<TzxBlock> blocks = tzxblocks(emit(p.assembler, &Asm::emitcdtbas));
    ASSERT_EQ(blocks.size(), 4u);
    CpcHead const h = cpchead(blocks[0]);
    EXPECT_EQ(h.name, std::string("LOADER") + std::string(10, '\0'));
    EXPECT_EQ(h.type, 0u);
    EXPECT_EQ(h.block, 1u);
    EXPECT_EQ(h.first, 0xFFu);
    EXPECT_EQ(h.last, 0xFFu);
    EXPECT_EQ(h.blocklength, basic.size());
    EXPECT_EQ(h.filelength, basic.size());
    EXPECT_EQ(h.load, 0u);
    EXPECT_EQ(h.entry, 0u);
    Bytes const payload = cpcpayload(blocks[1], 0x16);
    // The loader is 9 + 13 + 9 + 2 = 33 bytes here, so it fits in one segment followed by 223
    // zeros.
    EXPECT_EQ(hexbytes(payload), hexbytes(cat({bytesof(basic), Bytes(256 - basic.size(), 0)})));
    EXPECT_EQ(cpchead(blocks[2]).name, std::string("CODE") + std::string(12, '\0'));
    EXPECT_EQ(cpcpayload(blocks[3], 0x16)[0], 0xC9);
}

TEST(TapeImages, EmptyProgramCdt) {
    Placed p;
    // With no code there are no parts to write and only the file header is left. TAP differs: it
    // still writes a header and an empty data block.
    EXPECT_EQ(hexbytes(emit(p.assembler, &Asm::emitcdt)), hexbytes(tzxhead()));
    std::vector<TzxBlock> blocks = tzxblocks(emit(p.assembler, &Asm::emitcdtbas));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(cpchead(blocks[0]).name, std::string("LOADER") + std::string(10, '\0'));
}

// ---- sizes the formats cannot hold ----

TEST(TapeImages, SizeLimits) {
    struct Case {
        Writer writer;
        char const* format;
        // The block length is a 16-bit word that also counts flag and checksum, so TAP and TZX
        // stop at 65535 - 2 = 65533. A CDT header gives the plain file length and can hold 65535.
        unsigned fits, toolarge;
    } const cases[] = {
        {&Asm::emittap, "TAP", 65533, 65534}, {&Asm::emittapbas, "TAP", 65533, 65534},
        {&Asm::emittzx, "TZX", 65533, 65534}, {&Asm::emittzxbas, "TZX", 65533, 65534},
        {&Asm::emitcdt, "CDT", 65535, 65536}, {&Asm::emitcdtbas, "CDT", 65535, 65536},
    };
    for (auto const& c : cases) {
        Placed big;
        big.fill(0, c.toolarge);
        std::ostringstream out;
        try {
            (big.assembler.*c.writer)(out);
            ADD_FAILURE() << c.format << " accepted " << c.toolarge << " bytes";
        } catch (std::runtime_error const& e) {
            EXPECT_NE(std::string(e.what()).find(c.format), std::string::npos) << e.what();
        }
        // The size has to be checked before the first byte goes out, or a refused program would
        // leave a partial image.
        EXPECT_TRUE(out.str().empty()) << c.format;

        Placed fits;
        fits.fill(0, c.fits);
        EXPECT_NO_THROW(emit(fits.assembler, c.writer)) << c.format;
    }
    // The largest TAP block: its length field reads 0xFFFF.
    Placed p;
    p.fill(0, 65533);
    Bytes const tap = emit(p.assembler, &Asm::emittap);
    // The header block takes 21 bytes, so the length word of the data block is at offset 21.
    EXPECT_EQ(word(tap, 21), 0xFFFFu);
    EXPECT_EQ(tap.size(), 21u + 2 + 0xFFFF);
}

// ---- an independent reader ----

std::string tzxlist(AsmFixture& fx, std::string const& name, Bytes const& image) {
    std::string const path = fx.write(name, std::string(image.begin(), image.end()));
    std::string output;
    int const status =
        lumox_test::runtool("tzxlist \"" + path + "\"", fx.dir() / "list.txt", output);
    // A failed check here does not stop the test, so the caller still receives the output and can
    // show it.
    EXPECT_EQ(status, 0) << output;
    return output;
}

size_t count(std::string const& text, std::string const& what) {
    size_t n = 0;
    // The search goes on one character after each hit, so overlapping matches would count
    // separately.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(TapeImages, TzxlistReadsEveryImage) {
    // Must stand in the test body itself, because the macro leaves the test by returning from the
    // function it is expanded in.
    LUMOX_REQUIRE_TOOL("tzxlist");
    AsmFixture fx;
    AsmRun r = fx.run("org 8000h\nstart: ld a, 2\nret\nend start\n",
                      [](Asm& a) { a.setheadername("CODE1"); });
    ASSERT_TRUE(r.ok()) << r.message;
    struct Case {
        Writer writer;
        char const* file;
        std::vector<std::string> expected; // each must appear
        // A program takes two blocks, header and data, and a loader adds two more. Spectrum
        // formats use standard blocks only and CDT turbo blocks only.
        size_t standard, turbo;            // blocks of each kind
    } const cases[] = {
        {&Asm::emittap, "a.tap", {"Bytes: \"CODE1     \" CODE  32768, 3"}, 2, 0},
        {&Asm::emittzx, "a.tzx", {"Bytes: \"CODE1     \" CODE  32768, 3"}, 2, 0},
        {&Asm::emittapbas,
         "b.tap",
         {"Program: \"loader    \"", "Bytes: \"CODE1     \" CODE  32768, 3"},
         4,
         0},
        {&Asm::emittzxbas,
         "b.tzx",
         {"Program: \"loader    \"", "Bytes: \"CODE1     \" CODE  32768, 3"},
         4,
         0},
        {&Asm::emitcdt, "a.cdt", {"Data length: 263 bytes (8 bits in last byte used)"}, 0, 2},
        {&Asm::emitcdtbas, "b.cdt", {"Pause length: 2416 ms"}, 0, 4},
    };
    for (auto const& c : cases) {
        std::string const listing = tzxlist(fx, c.file, emit(*r.assembler, c.writer));
        SCOPED_TRACE(c.file + std::string("\n") + listing);
        for (std::string const& e : c.expected)
            EXPECT_NE(listing.find(e), std::string::npos) << e;
        EXPECT_EQ(count(listing, "(Standard Speed Data)"), c.standard);
        EXPECT_EQ(count(listing, "(Turbo Speed Data)"), c.turbo);
        // Every Spectrum block carries a checksum that must pass.
        EXPECT_EQ(count(listing, "(PASS)"), c.standard);
        EXPECT_EQ(count(listing, "FAIL"), 0u);
        EXPECT_NE(listing.find("Total tape duration"), std::string::npos);
    }

    // A CPC file of two blocks: the first data block holds eight segments.
    Placed p;
    p.fill(0x4000, 2049);
    std::string const listing = tzxlist(fx, "c.cdt", emit(p.assembler, &Asm::emitcdt));
    // The parts are 2048 bytes and 1 byte. Both headers and the one-segment second part are 263
    // bytes long, and the first part has 8 * 258 + 5 = 2069.
    EXPECT_EQ(count(listing, "Data length: 263 bytes"), 3u) << listing;
    EXPECT_EQ(count(listing, "Data length: 2069 bytes"), 1u) << listing;
}

} // namespace
