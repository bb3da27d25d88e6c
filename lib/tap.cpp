/*
 * Builds TAP blocks and writes them out: a 16-bit length, a flag byte, the content and a checksum
 * that XORs flag and content. Header blocks are complete after construction, while a data block
 * keeps only a pointer to its content and reads it again when written.
 */
#include "tap.h"

namespace tap {

namespace {

void fillheader(byte* block, byte type, std::string const& name, address param1, address param2,
                address param3) {
    // Length 19, low byte first: the flag, 17 header bytes and the checksum.
    block[0] = 0x13;
    block[1] = 0x00;
    block[2] = 0x00;
    block[3] = type;
    // The name field holds ten characters: shorter names are padded with spaces, longer ones cut.
    for (std::string::size_type i = 0; i < 10; ++i)
        block[4 + i] = i < name.size() ? static_cast<byte>(name[i]) : ' ';
    block[14] = lobyte(param1);
    block[15] = hibyte(param1);
    block[16] = lobyte(param2);
    block[17] = hibyte(param2);
    block[18] = lobyte(param3);
    block[19] = hibyte(param3);
    byte check = 0;
    for (int i = 2; i < 20; ++i)
        check ^= block[i];
    block[20] = check;
}

} // namespace

CodeHeader::CodeHeader(address start, address length, std::string const& name) {
    fillheader(block, 3, name, length, start, 0x8000);
}

void CodeHeader::write(std::ostream& out) const {
    out.write(reinterpret_cast<char const*>(block), sizeof block);
}

CodeBlock::CodeBlock(address length, byte const* data) : datalength(length), datapointer(data) {
    // Adds the flag and the checksum: 3 data bytes give 5.
    address const blocklength = static_cast<address>(length + 2);
    head[0] = lobyte(blocklength);
    head[1] = hibyte(blocklength);
    head[2] = 0xFF;
    check = 0xFF;
    for (address i = 0; i < length; ++i)
        check ^= data[i];
}

void CodeBlock::write(std::ostream& out) const {
    out.write(reinterpret_cast<char const*>(head), sizeof head);
    out.write(reinterpret_cast<char const*>(datapointer), datalength);
    out.put(static_cast<char>(check));
}

BasicHeader::BasicHeader(std::string const& basic) {
    address const length = static_cast<address>(basic.size());
    fillheader(block, 0, "loader", length, 10, length);
}

void BasicHeader::write(std::ostream& out) const {
    out.write(reinterpret_cast<char const*>(block), sizeof block);
}

// The text must outlive this object, because the inner block points into it.
BasicBlock::BasicBlock(std::string const& basic)
    : block(static_cast<address>(basic.size()), reinterpret_cast<byte const*>(basic.data())) {}

void BasicBlock::write(std::ostream& out) const {
    block.write(out);
}

} // namespace tap
