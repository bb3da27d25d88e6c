#include "tzx.h"

#include "lumoxtypes.h"

#include <stdexcept>

namespace tzx {

namespace {

// Signature, end-of-text marker, revision 1.13.
const char tzxhead[] = {'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 0x01, 0x0D};

} // namespace

void writefilehead(std::ostream& out) {
    out.write(tzxhead, sizeof tzxhead);
}

void writestandardblockhead(std::ostream& out) {
    out.put(0x10);
    putword(out, 1000); // pause in milliseconds
}

void writeturboblockhead(std::ostream& out, std::uint32_t length) {
    if (length > 0xFFFFFF) throw std::logic_error("TZX turbo block too long");
    out.put(0x11);
    putword(out, 896);  // pilot pulse
    putword(out, 448);  // first sync pulse
    putword(out, 448);  // second sync pulse
    putword(out, 448);  // zero bit
    putword(out, 896);  // one bit
    putword(out, 4096); // pilot tone pulses
    out.put(8);         // bits used in the last byte
    putword(out, 2416); // pause in milliseconds
    out.put(static_cast<char>(length & 0xFF));
    out.put(static_cast<char>((length >> 8) & 0xFF));
    out.put(static_cast<char>((length >> 16) & 0xFF));
}

} // namespace tzx
