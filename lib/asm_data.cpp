// Data directives: DEFB, DEFW, DEFS and the binary include INCBIN.
#include "asm_in.h"

#include <fstream>
#include <string>

using namespace lumox_impl;

namespace {

// One-character tokens use the character's own code as their type.
const TypeToken TypeCommaToken = static_cast<TypeToken>(',');

} // namespace

void Asm::In::parseDEFB(Tokenizer& tz) {
    address count = 0;
    for (;;) {
        Token tok = tz.gettoken();
        // A one-character string is a value and may take part in arithmetic.
        if (tok.type() == TypeLiteral && tok.s.size() != 1) {
            for (char c : tok.s)
                gendata(static_cast<byte>(c));
            count = static_cast<address>(count + tok.s.size());
        } else {
            tz.ungettoken();
            gendata(lobyte(parseexpr(false, tz)));
            ++count;
        }
        tok = tz.gettoken();
        if (tok.type() == TypeEndLine) break;
        checktoken(TypeCommaToken, tok);
    }
    showcode([&] { return "DEFB of " + std::to_string(count) + " bytes"; });
}

void Asm::In::parseDEFW(Tokenizer& tz) {
    address count = 0;
    for (;;) {
        gendataword(parseexpr(false, tz));
        ++count;
        Token const tok = tz.gettoken();
        if (tok.type() == TypeEndLine) break;
        checktoken(TypeCommaToken, tok);
    }
    showcode([&] { return "DEFW of " + std::to_string(count) + " words"; });
}

void Asm::In::parseDEFS(Tokenizer& tz) {
    // The count moves every later address, so it must be known in pass 1.
    address const count = parseexpr(true, tz);
    byte value = 0;
    Token tok = tz.gettoken();
    if (tok.type() != TypeEndLine) {
        checktoken(TypeCommaToken, tok);
        // The fill value changes no address, so unlike the count it may refer to a symbol defined
        // later.
        value = lobyte(parseexpr(false, tz));
        checkendline(tz);
    }
    for (unsigned i = 0; i < count; ++i)
        gendata(value);
    showcode(
        [&] { return "DEFS of " + std::to_string(count) + " bytes with value " + hex2str(value); });
}

// Lists the file name but not the bytes, since showcode is not called for them.
void Asm::In::parseINCBIN(Tokenizer& tz) {
    Token const file = tz.gettoken();
    if (file.type() != TypeLiteral) throw INCBINWithoutFile;
    std::string const name = file.str();
    checkendline(tz);
    *listingout << "\t\tINCBIN " << name << std::endl;

    std::ifstream is;
    sourcefile.openis(is, name, std::ios::in | std::ios::binary);
    char buffer[1024];
    do {
        is.read(buffer, sizeof buffer);
        // The last read usually comes up short and sets the fail state, yet its bytes count. A
        // 1500-byte file arrives as 1024 and then 476.
        std::streamsize const got = is.gcount();
        for (std::streamsize i = 0; i < got; ++i)
            gendata(static_cast<byte>(buffer[i]));
    } while (is.good());
    // The loop also stops on a read error; only reaching the end of the file counts as success.
    if (!is.eof()) throw ErrorReadingINCBIN;
}
