/*
 * Builds fixed-width hexadecimal text from the byte up: wider forms join narrower ones, high part
 * first, and the stream operators print what str returns.
 */
#include "lumoxtypes.h"

namespace {
const char hexdigit[] = "0123456789ABCDEF";
}

std::string hex2str(unsigned char b) {
    std::string s(2, '0');
    // 0x3F gives '3' from the high four bits and 'F' from the low.
    s[0] = hexdigit[b >> 4];
    s[1] = hexdigit[b & 0x0F];
    return s;
}

std::string hex4str(address w) {
    return hex2str(hibyte(w)) + hex2str(lobyte(w));
}

std::string hex8str(std::uint32_t v) {
    return hex4str(static_cast<address>(v >> 16)) + hex4str(static_cast<address>(v & 0xFFFF));
}

std::string Hex2::str() const {
    return hex2str(value);
}
std::string Hex4::str() const {
    return hex4str(value);
}

std::ostream& operator<<(std::ostream& os, Hex2 const& h) {
    return os << h.str();
}
std::ostream& operator<<(std::ostream& os, Hex4 const& h) {
    return os << h.str();
}
