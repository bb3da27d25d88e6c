// ZX Spectrum TAP blocks: CODE header, data block, and the BASIC loader's Program header and block.
#ifndef LUMOX_TAP_H
#define LUMOX_TAP_H

#include "lumoxtypes.h"

#include <ostream>
#include <string>

namespace tap {

// A complete TAP header block of type CODE.
class CodeHeader {
public:
    CodeHeader(address start, address length, std::string const& name);
    void write(std::ostream& out) const;

private:
    byte block[21];
};

// A TAP data block around bytes the caller keeps alive until it is written.
class CodeBlock {
public:
    CodeBlock(address length, byte const* data);
    void write(std::ostream& out) const;

private:
    address datalength;
    byte const* datapointer;
    byte head[3];
    byte check;
};

// Program header of the loader: named "loader", auto-started at line 10, no variables.
class BasicHeader {
public:
    explicit BasicHeader(std::string const& basic);
    void write(std::ostream& out) const;

private:
    byte block[21];
};

class BasicBlock {
public:
    explicit BasicBlock(std::string const& basic);
    void write(std::ostream& out) const;

private:
    CodeBlock block;
};

} // namespace tap

#endif
