// Object file writers: raw binary, +3DOS, Intel HEX, AMSDOS, MSX, PRL and CMD.
#include "asm_in.h"

#include "cpc.h"
#include "spectrum.h"

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// One group descriptor of a CP/M-86 CMD header.
class CmdGroup {
public:
    CmdGroup() : form(0), length(0), base(0), minimum(0), maximum(0) {}
    // Sizes are in paragraphs, and 16 of them are added for the 256-byte base page that emitcmd
    // writes. 1000 bytes take 63 paragraphs, so length and minimum are 79.
    explicit CmdGroup(address size)
        : form(1), length(static_cast<address>(para(size) + 16)), base(0), minimum(length),
          maximum(0x0FFF) {}
    // Bytes to 16-byte paragraphs, rounding up; 0xFFFF gives 4096.
    static std::uint32_t para(std::uint32_t n) { return (n + 15) / 16; }
    // Writes 9 bytes: the form and four words. emitcmd counts on this size for its padding.
    void put(std::ostream& out) const {
        out.put(static_cast<char>(form));
        putword(out, length);
        putword(out, base);
        putword(out, minimum);
        putword(out, maximum);
    }

private:
    byte form;
    // Must stay declared before minimum, which the constructor sets from it: members are
    // initialised in declaration order.
    address length;
    address base;
    address minimum;
    address maximum;
};

// Bit of each position in a PRL bitmap byte, most significant first.
const byte mask[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

void putzeros(std::ostream& out, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i)
        out.put(0);
}

} // namespace

void Asm::In::message_emit(std::string const& type) {
    if (debugtype == Asm::ListNone) return;
    *listingout << "Emiting " << type << " from " << Hex4(minused) << " to " << Hex4(maxused)
                << std::endl;
}

// The full count: formats with a 16-bit length have refused a 65,536-byte program before this.
std::ostream& Asm::In::writebincode(std::ostream& out) {
    // For an empty program the count is 0 and nothing is written, although minused is then 0xFFFF.
    out.write(reinterpret_cast<char const*>(image + minused),
              static_cast<std::streamsize>(getfullcodesize()));
    return out;
}

// The limit is the first size refused: with 0x10000, 65535 bytes still pass. Callers check before
// getcodesize, which would cut 65536 down to 0.
void Asm::In::checkcodefits(std::string const& format, std::uint32_t limit) const {
    if (getfullcodesize() >= limit) throw lumox_impl::CodeTooLarge(format);
}

// A stream keeps its failed state, so one test after the last write also covers the earlier ones.
void Asm::In::checkstream(std::ostream& out) const {
    if (out.fail()) throw lumox_impl::ErrorOutput;
}

void Asm::In::emitobject(std::ostream& out) {
    message_emit("raw binary");
    writebincode(out);
    checkstream(out);
}

void Asm::In::emitplus3dos(std::ostream& out) {
    message_emit("PLUS3DOS");
    checkcodefits("+3DOS", 0x10000);
    address const size = getcodesize();
    spectrum::Plus3Head head;
    head.setsize(size);
    head.setstart(minused);
    head.write(out);
    writebincode(out);
    // Whole 128-byte records.
    if (size % 128 != 0) putzeros(out, 128 - size % 128);
    checkstream(out);
}

void Asm::In::emithex(std::ostream& out) {
    message_emit("Intel HEX");
    std::uint32_t const size = getfullcodesize();
    // The 32-bit offset lets the loop end for a full 65536-byte program, where a 16-bit one would
    // wrap to 0. Empty code leaves only the end record.
    for (std::uint32_t offset = 0; offset < size; offset += 16) {
        std::uint32_t const left = size - offset;
        byte const n = static_cast<byte>(left < 16 ? left : 16);
        address const a = static_cast<address>(minused + offset);
        out << ':' << Hex2(n) << Hex4(a) << "00";
        byte sum = static_cast<byte>(n + hibyte(a) + lobyte(a));
        for (byte i = 0; i < n; ++i) {
            byte const b = image[a + i];
            out << Hex2(b);
            sum = static_cast<byte>(sum + b);
        }
        // The checksum brings the sum of all bytes in the record to 0 modulo 256: for the single
        // byte 3E at 8000 the sum is 01+80+00+3E = BF, so 41 is written.
        out << Hex2(static_cast<byte>(0x100 - sum)) << "\r\n";
    }
    out << ":00000001FF\r\n";
    checkstream(out);
}

void Asm::In::emitamsdos(std::ostream& out) {
    message_emit("Amsdos");
    checkcodefits("AMSDOS", 0x10000);
    cpc::AmsdosHeader head(headername);
    head.setlength(getcodesize());
    head.setloadaddress(minused);
    // Without an entry point the header keeps the value it was constructed with.
    if (hasentrypoint) head.setentry(entrypoint);
    head.write(out);
    writebincode(out);
    checkstream(out);
}

void Asm::In::emitmsx(std::ostream& out) {
    message_emit("MSX");
    checkcodefits("MSX", 0x10000);
    out.put(static_cast<char>(0xFE));
    putword(out, minused);
    // The header takes the address of the last byte, not the one after it.
    putword(out, maxused);
    putword(out, hasentrypoint ? entrypoint : 0);
    writebincode(out);
    checkstream(out);
}

void Asm::In::emitprl(std::ostream& out) {
    message_emit("PRL");
    checkcodefits("PRL", 0x10000);

    // The same source assembled for 0x0100; the differing bytes are the ones to relocate.
    std::unique_ptr<Asm::In> copy(new Asm::In(*this));
    // The copy is assembled again from the source with its own image and symbols of the new base,
    // while this object keeps its first result for the comparison.
    copy->setbase(0x0100);
    copy->processfile();

    long const base = baseaddress;
    long const copybase = copy->baseaddress;
    // Both versions must cover the same range relative to their base, or bytes at equal positions
    // would not belong together.
    if (minused - base != copy->minused - copybase || maxused - base != copy->maxused - copybase)
        throw lumox_impl::OutOfSyncPRL;

    address const size = getcodesize();
    address const offset = static_cast<address>(copy->baseaddress - baseaddress);

    byte header[256] = {};
    header[1] = lobyte(size);
    header[2] = hibyte(size);
    out.write(reinterpret_cast<char const*>(header), sizeof header);

    // One bit for each code byte, rounded up to whole bytes: 10 bytes of code need 2.
    std::vector<byte> bitmap((size + 7) / 8, 0);
    for (std::uint32_t pos = 0; pos < size; ++pos) {
        address const p = static_cast<address>(minused + pos);
        byte const b = image[p];
        byte const b2 = copy->image[static_cast<address>(p + offset)];
        if (b == b2) continue;
        // Moving the code by whole pages changes only the high bytes of addresses. From base 0, an
        // address 0x0012 becomes 0x0112: the low bytes agree and the high ones differ by 1, which
        // marks the byte.
        if (static_cast<int>(b2) - static_cast<int>(b) == offset / 256) {
            // Position 10 sets 0x20 in the second bitmap byte.
            bitmap[pos / 8] |= mask[pos % 8];
        } else {
            *errorout << "off= " << Hex4(offset) << ", b= " << Hex2(b) << ", b2= " << Hex2(b2)
                      << std::endl;
            throw lumox_impl::OutOfSyncPRL;
        }
    }

    // The code written is the copy's, assembled for 0x0100, followed by the bitmap.
    copy->writebincode(out);
    out.write(reinterpret_cast<char const*>(bitmap.data()),
              static_cast<std::streamsize>(bitmap.size()));
    checkstream(out);
}

void Asm::In::emitcmd(std::ostream& out) {
    message_emit("CMD");
    checkcodefits("CMD", 0x10000);
    CmdGroup(getcodesize()).put(out);
    // A header has eight group descriptors; the seven unused ones are all zeros.
    for (int i = 0; i < 7; ++i)
        CmdGroup().put(out);
    // Eight descriptors of 9 bytes make 72, and 56 more complete the 128-byte header.
    putzeros(out, 56);
    // The base page of the group, counted in its length.
    putzeros(out, 256);
    writebincode(out);
    checkstream(out);
}

// From here on the public methods only pass the call to the implementation object, which holds the
// image and the addresses. Errors thrown there reach the caller unchanged.
void Asm::emitobject(std::ostream& out) {
    pin->emitobject(out);
}
void Asm::emitplus3dos(std::ostream& out) {
    pin->emitplus3dos(out);
}
void Asm::emittap(std::ostream& out) {
    pin->emittap(out);
}
void Asm::emittzx(std::ostream& out) {
    pin->emittzx(out);
}
void Asm::emitcdt(std::ostream& out) {
    pin->emitcdt(out);
}
void Asm::emitcdtbas(std::ostream& out) {
    pin->emitcdtbas(out);
}
void Asm::emittapbas(std::ostream& out) {
    pin->emittapbas(out);
}
void Asm::emittzxbas(std::ostream& out) {
    pin->emittzxbas(out);
}
void Asm::emithex(std::ostream& out) {
    pin->emithex(out);
}
void Asm::emitamsdos(std::ostream& out) {
    pin->emitamsdos(out);
}
void Asm::emitprl(std::ostream& out) {
    pin->emitprl(out);
}
void Asm::emitcmd(std::ostream& out) {
    pin->emitcmd(out);
}
void Asm::emitmsx(std::ostream& out) {
    pin->emitmsx(out);
}
