// Tape image writers (TAP, TZX, CDT) and the BASIC loaders they can carry.
#include "asm_in.h"

#include "cpc.h"
#include "spectrum.h"
#include "tap.h"
#include "tzx.h"

namespace {

// A TAP block length counts flag and checksum in 16 bits.
const std::uint32_t taplimit = 0xFFFE;
// The CPC header holds the file length in 16 bits.
const std::uint32_t cdtlimit = 0x10000;

const std::uint32_t cpcblocksize = 2048;
const std::uint32_t cpcsegment = 256;
// One full segment in its frame: 256 data bytes, 2 of CRC and 5 of sync and trailer, the value
// cpcdatablocklength gives for 256.
const std::uint32_t cpcheaderblock = 263;

// Sync byte, segments each with its CRC, trailer.
std::uint32_t cpcdatablocklength(std::uint32_t n) {
    // Segments are rounded up and each grows by its two CRC bytes: 300 bytes take 2 segments, 2 *
    // 258 + 5 = 521.
    return (n + cpcsegment - 1) / cpcsegment * (cpcsegment + 2) + 5;
}

// High byte first, unlike the low-first words elsewhere in these formats.
void putcrc(std::ostream& out, address crc) {
    out.put(static_cast<char>(hibyte(crc)));
    out.put(static_cast<char>(lobyte(crc)));
}

void puttrailer(std::ostream& out) {
    for (int i = 0; i < 4; ++i)
        out.put(static_cast<char>(0xFF));
}

// One CPC data block: sync byte, zero-padded segments with their CRCs, trailer.
void writecpcdata(std::ostream& out, byte const* data, std::uint32_t length) {
    // The length is announced before the data, so cpcdatablocklength must agree exactly with the
    // bytes written below.
    tzx::writeturboblockhead(out, cpcdatablocklength(length));
    out.put(0x16);
    for (std::uint32_t done = 0; done < length; done += cpcsegment) {
        std::uint32_t const left = length - done;
        std::uint32_t const n = left < cpcsegment ? left : cpcsegment;
        out.write(reinterpret_cast<char const*>(data + done), n);
        // Fills up a short last segment: of 300 bytes the second segment holds 44, followed by 212
        // zeros.
        for (std::uint32_t i = n; i < cpcsegment; ++i)
            out.put(0);
        putcrc(out, cpc::crc(data + done, n));
    }
    puttrailer(out);
}

} // namespace

void Asm::In::emittap(std::ostream& out) {
    message_emit("TAP");
    // The largest size accepted is 65533, which with flag and checksum gives 65535. The check also
    // makes the 16-bit size below exact.
    checkcodefits("TAP", taplimit);
    address const size = getcodesize();
    tap::CodeHeader const head(minused, size, headername);
    tap::CodeBlock const block(size, image + minused);
    head.write(out);
    block.write(out);
    checkstream(out);
}

// Writes no file header, so that emittzx and emittzxbas can each put their own start before it.
// Header and code are separate tape blocks, and each needs a block head.
void Asm::In::writetzxcode(std::ostream& out) {
    checkcodefits("TZX", taplimit);
    address const size = getcodesize();
    tap::CodeHeader const head(minused, size, headername);
    tap::CodeBlock const block(size, image + minused);
    tzx::writestandardblockhead(out);
    head.write(out);
    tzx::writestandardblockhead(out);
    block.write(out);
    checkstream(out);
}

void Asm::In::emittzx(std::ostream& out) {
    message_emit("TZX");
    // Checked here as well as in writetzxcode, so that a program too large is refused before the
    // file head is written.
    checkcodefits("TZX", taplimit);
    tzx::writefilehead(out);
    writetzxcode(out);
}

// Splits the code into blocks of up to 2048 bytes, each preceded by its own header block. 5000
// bytes give blocks of 2048, 2048 and 904. Empty code writes no block.
void Asm::In::writecdtcode(std::ostream& out) {
    checkcodefits("CDT", cdtlimit);
    address const size = getcodesize();
    address const entry = hasentrypoint ? entrypoint : 0;
    cpc::Header head(headername);
    head.settype(cpc::Header::Binary);
    head.firstblock(true);
    head.lastblock(false);
    head.setlength(size);
    // Every block carries the load address of the file, not of its own first byte.
    head.setloadaddress(minused);
    head.setentry(entry);

    // At most 32 blocks are needed for 65535 bytes, so the number cannot overflow a byte.
    byte blocknum = 1;
    std::uint32_t position = minused;
    std::uint32_t remaining = size;
    while (remaining != 0) {
        std::uint32_t const blocklength = remaining < cpcblocksize ? remaining : cpcblocksize;
        head.setblock(blocknum);
        // The same header object serves all blocks, so the first flag must be cleared from block 2
        // on. A program that fits in one block has both flags set.
        if (blocknum > 1) head.firstblock(false);
        if (remaining <= cpcblocksize) head.lastblock(true);
        head.setblocklength(static_cast<address>(blocklength));
        tzx::writeturboblockhead(out, cpcheaderblock);
        head.write(out);
        writecpcdata(out, image + position, blocklength);
        position += blocklength;
        remaining -= blocklength;
        ++blocknum;
    }
    checkstream(out);
}

void Asm::In::emitcdt(std::ostream& out) {
    message_emit("CDT");
    checkcodefits("CDT", cdtlimit);
    tzx::writefilehead(out);
    writecdtcode(out);
}

std::string Asm::In::spectrumbasicloader() {
    using namespace spectrum;
    // CLEAR puts the top of BASIC's memory just below the code: for code at 32768 it gets 32767.
    std::string basic = basicline(10, tokCLEAR + number(static_cast<address>(minused - 1)));
    basic += basicline(20, tokPOKE + number(23610) + "," + number(255));
    basic += basicline(30, tokLOAD + "\"\"" + tokCODE);
    // Without an entry point the loader only loads the code and does not start it.
    if (hasentrypoint) basic += basicline(40, tokRANDOMIZE + tokUSR + number(entrypoint));
    return basic;
}

std::string Asm::In::cpcbasicloader() {
    using namespace cpc;
    // MEMORY keeps BASIC below the code, as CLEAR does in the Spectrum loader.
    std::string basic = basicline(10, tokMEMORY + hexnumber(static_cast<address>(minused - 1)));
    basic += basicline(20, tokLOAD + "\"!\"," + hexnumber(minused));
    if (hasentrypoint) basic += basicline(30, tokCALL + hexnumber(entrypoint));
    // End of program.
    basic += std::string(2, '\0');
    return basic;
}

void Asm::In::emittapbas(std::ostream& out) {
    if (debugtype != Asm::ListNone) *listingout << "Emiting TAP basic loader" << std::endl;
    // emittap repeats this check, but only after the loader has been written; here a failure comes
    // before any output.
    checkcodefits("TAP", taplimit);
    std::string const basic = spectrumbasicloader();
    // The loader goes first on the tape, since its LOAD takes the code file that follows it.
    tap::BasicHeader(basic).write(out);
    tap::BasicBlock(basic).write(out);
    emittap(out);
}

void Asm::In::emittzxbas(std::ostream& out) {
    if (debugtype != Asm::ListNone) *listingout << "Emiting TZX with basic loader" << std::endl;
    checkcodefits("TZX", taplimit);
    std::string const basic = spectrumbasicloader();
    tzx::writefilehead(out);
    tzx::writestandardblockhead(out);
    tap::BasicHeader(basic).write(out);
    tzx::writestandardblockhead(out);
    tap::BasicBlock(basic).write(out);
    // Not emittzx, which would put a second file head in the middle of the image.
    writetzxcode(out);
}

void Asm::In::emitcdtbas(std::ostream& out) {
    message_emit("CDT");
    checkcodefits("CDT", cdtlimit);
    std::string const basic = cpcbasicloader();
    address const len = static_cast<address>(basic.size());
    cpc::Header head("LOADER");
    head.settype(cpc::Header::Basic);
    head.firstblock(true);
    // The loader has at most three short lines and fits in one block, which is both first and
    // last.
    head.lastblock(true);
    head.setlength(len);
    head.setblock(1);
    head.setblocklength(len);
    tzx::writefilehead(out);
    tzx::writeturboblockhead(out, cpcheaderblock);
    head.write(out);
    writecpcdata(out, reinterpret_cast<byte const*>(basic.data()), len);
    // The code file follows in the same image, without a second file header.
    writecdtcode(out);
}
