/*
 * Checks that the hex helpers pad with zeros to a fixed width, both as strings and on a stream,
 * and that words split and write low byte first.
 */
#include "lumoxtypes.h"

#include <gtest/gtest.h>
#include <sstream>

TEST(Hex, FixedWidthUpperCase) {
    EXPECT_EQ(hex2str(static_cast<unsigned char>(0)), "00");
    EXPECT_EQ(hex2str(static_cast<unsigned char>(0xAB)), "AB");
    EXPECT_EQ(hex2str(static_cast<char>(-1)), "FF"); // never sign-extended
    EXPECT_EQ(hex4str(0x00A0), "00A0");
    EXPECT_EQ(hex4str(0xFFFF), "FFFF");
    EXPECT_EQ(hex8str(0xABCD), "0000ABCD");
    EXPECT_EQ(hex8str(0x12345678), "12345678");
    std::ostringstream os;
    os << hex2(5) << ' ' << hex4(0x1F) << ' ' << hex4(0xbeef);
    EXPECT_EQ(os.str(), "05 001F BEEF");
}

TEST(Hex, WordBytesLittleEndian) {
    EXPECT_EQ(hibyte(0x1234), 0x12);
    EXPECT_EQ(lobyte(0x1234), 0x34);
    std::ostringstream os;
    putword(os, 0x1234);
    // The explicit length makes the comparison cover exactly two bytes.
    EXPECT_EQ(os.str(), std::string("\x34\x12", 2));
}
