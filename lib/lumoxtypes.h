// Byte access, little-endian word output and upper-case hexadecimal formatting.
#ifndef LUMOX_LUMOXTYPES_H
#define LUMOX_LUMOXTYPES_H

#include <cstdint>
#include <ostream>
#include <string>

typedef unsigned char byte;
typedef unsigned short address;

inline byte hibyte(address w) {
    return static_cast<byte>(w >> 8);
}
inline byte lobyte(address w) {
    return static_cast<byte>(w & 0xFF);
}

// Target byte order: low byte first.
inline std::ostream& putword(std::ostream& os, address w) {
    // 0x1234 goes out as 0x34, then 0x12.
    os.put(static_cast<char>(lobyte(w)));
    os.put(static_cast<char>(hibyte(w)));
    return os;
}

std::string hex2str(unsigned char b);
// Where char is signed, -1 becomes 0xFF and prints as FF.
inline std::string hex2str(char c) {
    return hex2str(static_cast<unsigned char>(c));
}
std::string hex4str(address w);
std::string hex8str(std::uint32_t v);

// A type of its own, so that operator<< can print two hexadecimal digits; a plain unsigned char
// would go out as a character. The explicit constructor keeps bytes from turning into it unasked.
class Hex2 {
public:
    explicit Hex2(unsigned char b) : value(b) {}
    std::string str() const;

private:
    unsigned char value;
};

// The same for a word, which would otherwise print in decimal.
class Hex4 {
public:
    explicit Hex4(unsigned short w) : value(w) {}
    std::string str() const;

private:
    unsigned short value;
};

inline Hex2 hex2(unsigned char b) {
    return Hex2(b);
}
inline Hex4 hex4(unsigned short w) {
    return Hex4(w);
}

std::ostream& operator<<(std::ostream& os, Hex2 const& h);
std::ostream& operator<<(std::ostream& os, Hex4 const& h);

#endif
