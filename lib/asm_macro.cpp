#include "asm_in.h"

#include <stdexcept>

void Asm::In::parseMACRO(Tokenizer&, std::string const&, bool) {
    throw std::logic_error("parseMACRO is not built yet");
}
void Asm::In::expandMACRO(std::string const&, lumox_impl::Macro, Tokenizer&) {
    throw std::logic_error("expandMACRO is not built yet");
}
void Asm::In::parseREPT(Tokenizer&) { throw std::logic_error("parseREPT is not built yet"); }
void Asm::In::parseIRP(Tokenizer&) { throw std::logic_error("parseIRP is not built yet"); }
bool Asm::In::gotoENDM() { throw std::logic_error("gotoENDM is not built yet"); }
