// Byte-exact tests of the tape and disk header records and the BASIC fragments.
#include "cpc.h"
#include "spectrum.h"
#include "tap.h"
#include "tzx.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

Bytes bytesof(std::string const& s) {
    return Bytes(s.begin(), s.end());
}

// Runs the callable on a memory stream and returns all it wrote, zeros included, since the string
// from str() carries its own length.
template <typename Writer>
Bytes written(Writer&& w) {
    std::ostringstream out;
    w(out);
    return bytesof(out.str());
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (Bytes const& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes text(std::string const& s) {
    return bytesof(s);
}

// XORs the half-open range, so the byte at index to stays out. There is no bounds check: to must
// not exceed b.size().
unsigned char xorof(Bytes const& b, size_t from, size_t to) {
    unsigned char x = 0;
    for (size_t i = from; i < to; ++i)
        x ^= b[i];
    return x;
}

// Reference CRC-16/GENIBUS written from its published parameters, byte-table free.
unsigned genibus(Bytes const& data) {
    // The register starts as all ones and is inverted at the end, so no data at all gives 0xFFFF ^
    // 0xFFFF = 0.
    unsigned reg = 0xFFFF;
    for (unsigned char c : data) {
        for (int bit = 7; bit >= 0; --bit) {
            bool const in = ((c >> bit) & 1) != 0;
            // Has to be read before the shift, which drops this bit; the polynomial is applied
            // when it differs from the incoming bit.
            bool const top = (reg & 0x8000) != 0;
            reg = (reg << 1) & 0xFFFF;
            if (in != top) reg ^= 0x1021;
        }
    }
    return reg ^ 0xFFFF;
}

// The names cover the ten-character field: a shorter one is filled with spaces, an empty one is
// all spaces, and 13 characters are cut to ten.
TEST(TapRecords, CodeHeaderNamesAndChecksum) {
    struct Case {
        std::string name;
        std::string field;
    } const cases[] = {
        {"PROGRAM", "PROGRAM   "},
        {"", "          "},
        {"ABCDEFGHIJKLM", "ABCDEFGHIJ"},
    };
    for (Case const& c : cases) {
        Bytes got =
            written([&](std::ostream& o) { tap::CodeHeader(0x8000, 0x0100, c.name).write(o); });
        // The length 0x13 is 19, low byte first: two bytes of flag and type, ten of name, six of
        // parameters and one checksum. The length bytes do not count themselves.
        Bytes want =
            cat({{0x13, 0x00, 0x00, 0x03}, text(c.field), {0x00, 0x01, 0x00, 0x80, 0x00, 0x80}});
        // want holds 20 bytes here. The XOR starts at index 2 because the checksum leaves out the
        // length bytes.
        want.push_back(xorof(want, 2, 20));
        EXPECT_EQ(got, want) << c.name;
    }
}

// The length counts the flag and the checksum besides the data, so three bytes give 5 and none
// give 2. With no data the checksum equals the flag, 0xFF.
TEST(TapRecords, DataBlocks) {
    Bytes const data = {0x12, 0x34, 0x56};
    EXPECT_EQ(written([&](std::ostream& o) { tap::CodeBlock(3, data.data()).write(o); }),
              (Bytes{0x05, 0x00, 0xFF, 0x12, 0x34, 0x56, 0xFF ^ 0x12 ^ 0x34 ^ 0x56}));
    EXPECT_EQ(written([&](std::ostream& o) { tap::CodeBlock(0, data.data()).write(o); }),
              (Bytes{0x02, 0x00, 0xFF, 0xFF}));
    std::string const basic("\x01\x02", 2);
    EXPECT_EQ(written([&](std::ostream& o) { tap::BasicBlock(basic).write(o); }),
              (Bytes{0x04, 0x00, 0xFF, 0x01, 0x02, 0xFF ^ 0x01 ^ 0x02}));
}

TEST(TapRecords, BasicHeaderStartsAtLine10WithoutVariables) {
    std::string const basic(300, 'x');
    Bytes got = written([&](std::ostream& o) { tap::BasicHeader(basic).write(o); });
    Bytes want =
        cat({{0x13, 0x00, 0x00, 0x00}, text("loader    "), {0x2C, 0x01, 0x0A, 0x00, 0x2C, 0x01}});
    want.push_back(xorof(want, 2, 20));
    EXPECT_EQ(got, want);
}

TEST(TzxRecords, HeadsOfFileAndBlocks) {
    EXPECT_EQ(written([](std::ostream& o) { tzx::writefilehead(o); }),
              cat({text("ZXTape!"), {0x1A, 0x01, 0x0D}}));
    EXPECT_EQ(written([](std::ostream& o) { tzx::writestandardblockhead(o); }),
              (Bytes{0x10, 0xE8, 0x03}));
    EXPECT_EQ(written([](std::ostream& o) { tzx::writeturboblockhead(o, 0x123456); }),
              (Bytes{0x11, 0x80, 0x03, 0xC0, 0x01, 0xC0, 0x01, 0xC0, 0x01, 0x80, 0x03, 0x00, 0x10,
                     0x08, 0x70, 0x09, 0x56, 0x34, 0x12}));
    std::ostringstream o;
    // Three bytes hold the block length, lowest first, so 0xFFFFFF is the largest that fits. One
    // more has to be refused rather than cut to zero.
    EXPECT_THROW(tzx::writeturboblockhead(o, 0x1000000), std::logic_error);
}

TEST(CpcRecords, CrcIsGenibusOverOnePaddedSegment) {
    // The reference itself must be the published CRC.
    ASSERT_EQ(genibus(text("123456789")), 0xD64Eu);
    Bytes const abc = text("abc");
    // A size of zero still expects a nonzero CRC, because the padding of the segment counts too;
    // over no bytes at all the result would be 0.
    EXPECT_EQ(cpc::crc(abc.data(), 0), 0xBE17);
    EXPECT_EQ(cpc::crc(abc.data(), 3), 0x3696);
    Bytes const digits = text("123456789");
    Bytes padded = digits;
    padded.resize(256, 0);
    EXPECT_EQ(cpc::crc(digits.data(), 9), genibus(padded));
    // Only one segment is read, however long the data.
    Bytes longer(300, 0xA5);
    Bytes seg(longer.begin(), longer.begin() + 256);
    EXPECT_EQ(cpc::crc(longer.data(), 300), genibus(seg));
}

TEST(CpcRecords, CassetteHeaderSegment) {
    cpc::Header h("ABCDEFGHIJKLMNOPQR");
    h.settype(cpc::Header::Binary);
    h.setblock(2);
    h.firstblock(true);
    h.lastblock(true);
    h.setblocklength(0x0800);
    h.setloadaddress(0x4000);
    h.setlength(0x0801);
    h.setentry(0x4010);
    Bytes got = written([&](std::ostream& o) { h.write(o); });
    // One leading byte, the 256-byte segment, two CRC bytes and four closing 0xFF bytes.
    ASSERT_EQ(got.size(), 263u);
    // The name is cut from 18 to 16 characters. Twelve bytes of fields follow, with words low byte
    // first: 0x0801 is stored as 01 08.
    Bytes fields = cat({text("ABCDEFGHIJKLMNOP"),
                        {0x02, 0xFF, 0x02, 0x00, 0x08, 0x00, 0x40, 0xFF, 0x01, 0x08, 0x10, 0x40}});
    fields.resize(64, 0);
    Bytes segment = fields;
    segment.resize(256, 0);
    unsigned const c = genibus(segment);
    // Unlike the words inside the segment, the CRC is stored high byte first.
    Bytes want = cat({{0x2C},
                      segment,
                      {static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c & 0xFF),
                       0xFF, 0xFF, 0xFF, 0xFF}});
    EXPECT_EQ(got, want);

    // Flags off again, BASIC type, short name padded with zeros, clear.
    h.firstblock(false);
    h.lastblock(false);
    h.settype(cpc::Header::Basic);
    // A shorter name on the same object shows that the rest of the old one is wiped, while the
    // block number, lengths and addresses set earlier stay.
    h.setfilename("AB");
    got = written([&](std::ostream& o) { h.write(o); });
    EXPECT_EQ(
        Bytes(got.begin() + 1, got.begin() + 29),
        (Bytes{'A', 'B', 0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
               0,   0,   0x02, 0x00, 0x00, 0x00, 0x08, 0x00, 0x40, 0x00, 0x01, 0x08, 0x10, 0x40}));
    h.clear();
    got = written([&](std::ostream& o) { h.write(o); });
    EXPECT_EQ(Bytes(got.begin() + 1, got.begin() + 257), Bytes(256, 0));

    // The inner catch checks the text and rethrows, so that EXPECT_THROW still sees the exception
    // and can check its type.
    EXPECT_THROW(
        {
            try {
                h.settype(static_cast<cpc::Header::Type>(7));
            } catch (std::logic_error const& e) {
                EXPECT_STREQ(e.what(), "Unexpected CPC file type");
                throw;
            }
        },
        std::logic_error);
}

TEST(CpcRecords, AmsdosHeader) {
    cpc::AmsdosHeader h("ABCDEFGHIJKLMNOPQ");
    h.setlength(0x1234);
    h.setloadaddress(0x8000);
    h.setentry(0x8010);
    Bytes got = written([&](std::ostream& o) { h.write(o); });
    Bytes want(128, 0);
    // Only 15 of the 17 characters are kept, stored from offset 1; byte 0 stays zero.
    std::string const name("ABCDEFGHIJKLMNO");
    for (size_t i = 0; i < name.size(); ++i)
        want[1 + i] = static_cast<unsigned char>(name[i]);
    want[18] = 2;
    want[21] = 0x00, want[22] = 0x80;
    want[24] = 0x34, want[25] = 0x12;
    want[26] = 0x10, want[27] = 0x80;
    want[64] = 0x34, want[65] = 0x12;
    unsigned sum = 0;
    // The checksum adds bytes 0 to 66 and is stored low byte first. Here the sum is 1494, or
    // 0x05D6, so offsets 67 and 68 hold D6 05.
    for (int i = 0; i <= 66; ++i)
        sum += want[i];
    want[67] = static_cast<unsigned char>(sum & 0xFF);
    want[68] = static_cast<unsigned char>((sum >> 8) & 0xFF);
    EXPECT_EQ(got, want);

    cpc::AmsdosHeader empty("");
    got = written([&](std::ostream& o) { empty.write(o); });
    Bytes wantempty(128, 0);
    // With no name, length or addresses this is the only nonzero byte before the checksum, which
    // is therefore 2 as well.
    wantempty[18] = 2;
    wantempty[67] = 2;
    EXPECT_EQ(got, wantempty);
}

TEST(CpcRecords, BasicFragments) {
    EXPECT_EQ(bytesof(cpc::number(0x1234)), (Bytes{0x34, 0x12}));
    EXPECT_EQ(bytesof(cpc::hexnumber(0xFFFF)), (Bytes{0x1C, 0xFF, 0xFF}));
    // The length counts the whole line: two bytes for itself, two for the line number, one of text
    // and the closing zero make 6.
    EXPECT_EQ(bytesof(cpc::basicline(10, "X")), (Bytes{0x06, 0x00, 0x0A, 0x00, 'X', 0x00}));
    EXPECT_EQ(bytesof(cpc::tokCALL + cpc::tokLOAD + cpc::tokMEMORY), (Bytes{0x83, 0xA8, 0xAA}));
}

TEST(SpectrumRecords, BasicFragments) {
    // The decimal text is followed by 0x0E and five bytes, with the value low byte first in the
    // third and fourth: 23610 is 0x5C3A, stored as 3A 5C.
    EXPECT_EQ(bytesof(spectrum::number(23610)),
              cat({text("23610"), {0x0E, 0x00, 0x00, 0x3A, 0x5C, 0x00}}));
    EXPECT_EQ(bytesof(spectrum::number(0)), (Bytes{'0', 0x0E, 0x00, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(bytesof(spectrum::number(65535)),
              cat({text("65535"), {0x0E, 0x00, 0x00, 0xFF, 0xFF, 0x00}}));
    // Line numbers are stored high byte first but line lengths low byte first, so the two helpers
    // are not interchangeable.
    EXPECT_EQ(bytesof(spectrum::linenumber(0x1234)), (Bytes{0x12, 0x34}));
    EXPECT_EQ(bytesof(spectrum::linelength(0x1234)), (Bytes{0x34, 0x12}));
    // Unlike in cpc::basicline, the length 2 covers only the text and the closing 0x0D, not the
    // line number or the length itself.
    EXPECT_EQ(bytesof(spectrum::basicline(10, "X")), (Bytes{0x00, 0x0A, 0x02, 0x00, 'X', 0x0D}));
    EXPECT_EQ(bytesof(spectrum::tokCODE + spectrum::tokUSR + spectrum::tokLOAD + spectrum::tokPOKE +
                      spectrum::tokRANDOMIZE + spectrum::tokCLEAR),
              (Bytes{0xAF, 0xC0, 0xEF, 0xF4, 0xF9, 0xFD}));
}

TEST(SpectrumRecords, Plus3Header) {
    struct Case {
        // The stored length is size plus the 128 bytes of the header. The last case is there for
        // the carry: 0xFF80 + 0x80 = 0x10000, which needs a third length byte.
        unsigned short size, start;
        Bytes length; // bytes 11 to 14
    } const cases[] = {
        {0x0000, 0x0000, {0x80, 0x00, 0x00, 0x00}},
        {0x1234, 0x8000, {0xB4, 0x12, 0x00, 0x00}},
        {0xFF80, 0xC000, {0x00, 0x00, 0x01, 0x00}},
    };
    for (Case const& c : cases) {
        spectrum::Plus3Head h;
        h.setsize(c.size);
        h.setstart(c.start);
        Bytes got = written([&](std::ostream& o) { h.write(o); });
        Bytes want = cat(
            {text("PLUS3DOS"),
             {0x1A, 0x01, 0x00},
             c.length,
             {0x03, static_cast<unsigned char>(c.size & 0xFF),
              static_cast<unsigned char>(c.size >> 8), static_cast<unsigned char>(c.start & 0xFF),
              static_cast<unsigned char>(c.start >> 8), 0x80, 0x80}});
        want.resize(128, 0);
        unsigned sum = 0;
        for (int i = 0; i < 127; ++i)
            sum += want[i];
        want[127] = static_cast<unsigned char>(sum & 0xFF);
        EXPECT_EQ(got, want) << c.size;
    }
}

} // namespace
