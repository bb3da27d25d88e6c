// Amstrad CPC records: cassette header and CRC, AMSDOS disk header, Locomotive BASIC fragments.
#ifndef LUMOX_CPC_H
#define LUMOX_CPC_H

#include "lumoxtypes.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace cpc {

extern const std::string tokHexNumber;
extern const std::string tokCALL;
extern const std::string tokLOAD;
extern const std::string tokMEMORY;

// CRC-16/GENIBUS of one 256-byte cassette segment: the data, then zeros up to 256.
address crc(byte const* data, std::uint32_t length);

// Cassette block header; written as a full segment with sync byte, CRC and trailer.
class Header {
public:
    enum Type { Basic = 0, Binary = 1 };

    explicit Header(std::string const& name);
    void clear();
    void setfilename(std::string const& name);
    void settype(Type type);
    void setblock(byte number);
    void firstblock(bool isfirst);
    void lastblock(bool islast);
    void setlength(address length);
    void setblocklength(address length);
    void setloadaddress(address load);
    void setentry(address entry);
    void write(std::ostream& out) const;

private:
    void setword(int offset, address value);
    byte data[64];
};

class AmsdosHeader {
public:
    explicit AmsdosHeader(std::string const& name);
    void clear();
    void setfilename(std::string const& name);
    void setlength(address length);
    void setloadaddress(address load);
    void setentry(address entry);
    // Stores the checksum, then writes the 128 bytes.
    void write(std::ostream& out);

private:
    void setword(int offset, address value);
    byte data[128];
};

std::string number(address value);
std::string hexnumber(address value);
std::string basicline(address linenum, std::string const& body);

} // namespace cpc

#endif
