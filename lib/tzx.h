// TZX tape image fragments: the file header and the heads of standard- and turbo-speed blocks.
#ifndef LUMOX_TZX_H
#define LUMOX_TZX_H

#include <cstdint>
#include <ostream>

namespace tzx {

void writefilehead(std::ostream& out);
// A complete TAP block, with its own length, must follow.
void writestandardblockhead(std::ostream& out);
// Timings of the Amstrad CPC cassette; length bytes of data must follow.
void writeturboblockhead(std::ostream& out, std::uint32_t length);

} // namespace tzx

#endif
