// ZX Spectrum records: the +3DOS file header and the fragments of a Sinclair BASIC program.
#ifndef LUMOX_SPECTRUM_H
#define LUMOX_SPECTRUM_H

#include "lumoxtypes.h"

#include <ostream>
#include <string>

namespace spectrum {

extern const std::string tokNumPrefix;
extern const std::string tokEndLine;
extern const std::string tokCODE;
extern const std::string tokUSR;
extern const std::string tokLOAD;
extern const std::string tokPOKE;
extern const std::string tokRANDOMIZE;
extern const std::string tokCLEAR;

// +3DOS header of a CODE file.
class Plus3Head {
public:
    Plus3Head();
    void setsize(address size);
    void setstart(address start);
    // Stores the checksum, then writes the 128 bytes.
    void write(std::ostream& out);

private:
    static const byte ident[11];
    byte data[128];
};

// Decimal text followed by the hidden five-byte integer form.
std::string number(address value);
std::string linenumber(address linenum);
std::string linelength(address length);
std::string basicline(address linenum, std::string const& body);

} // namespace spectrum

#endif
