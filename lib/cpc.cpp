/*
 * Builds byte images of Amstrad CPC records in memory and writes them to a stream. Both header
 * classes work the same way: the constructor zeroes the buffer and puts in the name, setters fill
 * fixed offsets in any order, and write adds the check value last. The free functions return BASIC
 * fragments as strings of raw bytes, to be joined with +.
 */
#include "cpc.h"

#include <cstring>
#include <stdexcept>

namespace cpc {

const std::string tokHexNumber("\x1C");
const std::string tokCALL("\x83");
const std::string tokLOAD("\xA8");
const std::string tokMEMORY("\xAA");

address crc(byte const* data, std::uint32_t length) {
    unsigned reg = 0xFFFF;
    // The loop runs 256 times whatever the length: a 64-byte header is followed by 192 zero bytes
    // in the sum, and data beyond 256 bytes is not counted.
    for (std::uint32_t i = 0; i < 256; ++i) {
        unsigned const b = i < length ? data[i] : 0;
        reg ^= b << 8;
        for (int bit = 0; bit < 8; ++bit) {
            bool const carry = (reg & 0x8000) != 0;
            reg = (reg << 1) & 0xFFFF;
            if (carry) reg ^= 0x1021;
        }
    }
    return static_cast<address>(reg ^ 0xFFFF);
}

Header::Header(std::string const& name) {
    clear();
    setfilename(name);
}

void Header::clear() {
    std::memset(data, 0, sizeof data);
}

void Header::setfilename(std::string const& name) {
    for (std::string::size_type i = 0; i < 16; ++i)
        data[i] = i < name.size() ? static_cast<byte>(name[i]) : 0;
}

void Header::settype(Type type) {
    switch (type) {
    case Basic: data[18] = 0; break;
    // The stored byte is not the enum value: Binary is 1 in Type but 2 here, so a cast would not
    // do.
    case Binary: data[18] = 2; break;
    default: throw std::logic_error("Unexpected CPC file type");
    }
}

void Header::setblock(byte number) {
    data[16] = number;
}
void Header::firstblock(bool isfirst) {
    data[23] = isfirst ? 0xFF : 0;
}
void Header::lastblock(bool islast) {
    data[17] = islast ? 0xFF : 0;
}
void Header::setlength(address length) {
    setword(24, length);
}
void Header::setblocklength(address length) {
    setword(19, length);
}
void Header::setloadaddress(address load) {
    setword(21, load);
}
void Header::setentry(address entry) {
    setword(26, entry);
}

void Header::setword(int offset, address value) {
    data[offset] = lobyte(value);
    data[offset + 1] = hibyte(value);
}

void Header::write(std::ostream& out) const {
    out.put(0x2C);
    out.write(reinterpret_cast<char const*>(data), sizeof data);
    for (int i = 0; i < 256 - static_cast<int>(sizeof data); ++i)
        out.put(0);
    address const check = crc(data, sizeof data);
    // The check goes out high byte first, unlike the words inside the header. The whole segment is
    // 1 + 64 + 192 + 2 + 4 = 263 bytes.
    out.put(static_cast<char>(hibyte(check)));
    out.put(static_cast<char>(lobyte(check)));
    for (int i = 0; i < 4; ++i)
        out.put(static_cast<char>(0xFF));
}

AmsdosHeader::AmsdosHeader(std::string const& name) {
    clear();
    setfilename(name);
}

void AmsdosHeader::clear() {
    std::memset(data, 0, sizeof data);
    data[18] = 2; // binary file
}

void AmsdosHeader::setfilename(std::string const& name) {
    data[0] = 0; // user number
    for (std::string::size_type i = 0; i < 15; ++i)
        data[1 + i] = i < name.size() ? static_cast<byte>(name[i]) : 0;
}

void AmsdosHeader::setlength(address length) {
    setword(24, length);
    setword(64, length);
    data[66] = 0;
}

void AmsdosHeader::setloadaddress(address load) {
    setword(21, load);
}
void AmsdosHeader::setentry(address entry) {
    setword(26, entry);
}

void AmsdosHeader::setword(int offset, address value) {
    data[offset] = lobyte(value);
    data[offset + 1] = hibyte(value);
}

void AmsdosHeader::write(std::ostream& out) {
    address sum = 0;
    // The sum covers bytes 0 to 66 and stops before its own place at 67, so a second write gives
    // the same result. At most 67 * 255 = 17085, it cannot overflow.
    for (int i = 0; i <= 66; ++i)
        sum = static_cast<address>(sum + data[i]);
    setword(67, sum);
    out.write(reinterpret_cast<char const*>(data), sizeof data);
}

std::string number(address value) {
    std::string s;
    s += static_cast<char>(lobyte(value));
    s += static_cast<char>(hibyte(value));
    return s;
}

std::string hexnumber(address value) {
    return tokHexNumber + number(value);
}

// A body of 3 bytes gives a length word of 8: 2 + 2 + 3 + 1.
std::string basicline(address linenum, std::string const& body) {
    // The length counts itself, the line number, the body and the closing zero.
    return number(static_cast<address>(body.size() + 5)) + number(linenum) + body +
           std::string(1, '\0');
}

} // namespace cpc
