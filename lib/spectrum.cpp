/*
 * Builds the 128-byte +3DOS header for a CODE file and the byte strings from which a BASIC program
 * is put together. The header starts with its fixed fields; the size and start setters fill in
 * theirs, and writing adds the checksum, so it comes last.
 */
#include "spectrum.h"

#include <cstring>

namespace spectrum {

const std::string tokNumPrefix("\x0E");
const std::string tokEndLine("\x0D");
const std::string tokCODE("\xAF");
const std::string tokUSR("\xC0");
const std::string tokLOAD("\xEF");
const std::string tokPOKE("\xF4");
const std::string tokRANDOMIZE("\xF9");
const std::string tokCLEAR("\xFD");

const byte Plus3Head::ident[11] = {'P', 'L', 'U', 'S', '3', 'D', 'O', 'S', 0x1A, 1, 0};

Plus3Head::Plus3Head() {
    std::memset(data, 0, sizeof data);
    std::memcpy(data, ident, sizeof ident);
    data[15] = 3; // CODE
    data[20] = 0x80;
    data[21] = 0x80;
}

void Plus3Head::setsize(address size) {
    // The file length counts this header.
    unsigned long const filelength = static_cast<unsigned long>(size) + 128;
    // Lowest byte first: a size of 1000 gives 1128, stored as 68 04 00 00 in hexadecimal.
    data[11] = static_cast<byte>(filelength & 0xFF);
    data[12] = static_cast<byte>((filelength >> 8) & 0xFF);
    data[13] = static_cast<byte>((filelength >> 16) & 0xFF);
    data[14] = static_cast<byte>((filelength >> 24) & 0xFF);
    data[16] = lobyte(size);
    data[17] = hibyte(size);
}

void Plus3Head::setstart(address start) {
    data[18] = lobyte(start);
    data[19] = hibyte(start);
}

void Plus3Head::write(std::ostream& out) {
    byte sum = 0;
    // Sums bytes 0 to 126 modulo 256; byte 127 stays out, so a second write gives the same result.
    for (int i = 0; i < 127; ++i)
        sum = static_cast<byte>(sum + data[i]);
    data[127] = sum;
    out.write(reinterpret_cast<char const*>(data), sizeof data);
}

std::string number(address value) {
    // 10 becomes the text "10", then 0E 00 00 0A 00 00 in hexadecimal.
    std::string s = std::to_string(value) + tokNumPrefix;
    s += '\0';
    s += '\0';
    s += static_cast<char>(lobyte(value));
    s += static_cast<char>(hibyte(value));
    s += '\0';
    return s;
}

std::string linenumber(address linenum) {
    std::string s;
    s += static_cast<char>(hibyte(linenum));
    s += static_cast<char>(lobyte(linenum));
    return s;
}

std::string linelength(address length) {
    std::string s;
    s += static_cast<char>(lobyte(length));
    s += static_cast<char>(hibyte(length));
    return s;
}

std::string basicline(address linenum, std::string const& body) {
    // The length counts the body and the end-of-line byte.
    return linenumber(linenum) + linelength(static_cast<address>(body.size() + 1)) + body +
           tokEndLine;
}

} // namespace spectrum
