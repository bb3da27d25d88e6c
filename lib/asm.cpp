// The assembler object: facade, state, the two passes, the listing and warnings.
#include "asm_in.h"

#include <algorithm>
#include <iostream>

using namespace lumox_impl;

// --- null stream ---

namespace lumox_impl {

// Keeping the put area empty sends each character here, where it is dropped. The returned 0 is not
// eof, so the stream takes the write as done and stays good.
Nullbuff::int_type Nullbuff::overflow(int_type) {
    setp(nullptr, nullptr);
    return 0;
}

int Nullbuff::sync() {
    return 0;
}

// The base is built before the member buff exists, so it starts with a null buffer, which sets
// badbit. The rdbuf call then attaches buff and clears that state.
Nullostream::Nullostream() : std::ostream(nullptr) {
    rdbuf(&buff);
}

// Pads a label to column 16 with eight-column tab stops: LOOP (4 characters) gets two tabs, a
// 10-character name gets one. From 16 characters on, a single space keeps the next field apart.
std::string tablabel(std::string name) {
    std::string::size_type const l = name.size();
    if (l <= 7)
        name += "\t\t";
    else if (l <= 15)
        name += '\t';
    else
        name += ' ';
    return name;
}

} // namespace lumox_impl

// --- facade ---

Asm::Asm(std::ostream& standardout, std::ostream& standarderr)
    : pin(new In(standardout, standarderr)) {}

Asm::Asm() : Asm(std::cout, std::cerr) {}

// The facade owns its In. Copying is deleted in the class, so one pointer is never deleted twice.
Asm::~Asm() {
    delete pin;
}

void Asm::setheadername(std::string const& name) {
    pin->setheadername(name);
}
void Asm::verbose() {
    pin->verbose();
}
void Asm::setdebugtype(DebugType type) {
    pin->setdebugtype(type);
}
void Asm::errtostdout() {
    pin->errtostdout();
}
void Asm::caseinsensitive() {
    pin->caseinsensitive();
}
void Asm::autolocal() {
    pin->autolocal();
}
void Asm::bracketonly() {
    pin->bracketonly();
}
void Asm::warn8080() {
    pin->warn8080();
}
void Asm::set86() {
    pin->set86();
}
void Asm::addincludedir(std::string const& dirname) {
    pin->sourcefile.addincludedir(dirname);
}
void Asm::addpredef(std::string const& predef) {
    pin->addpredef(predef);
}
void Asm::loadfile(std::string const& filename) {
    pin->loadfile(filename);
}
void Asm::processfile() {
    pin->processfile();
}

// --- state ---

Asm::In::In(std::ostream& out, std::ostream& err)
    : standardout(&out), standarderr(&err), listingout(&out), errorout(&err), verboseout(&nullsink),
      warningout(&err) {}

Asm::In::In(In const& other)
    : sourcefile(other.sourcefile), headername(other.headername), nocase(other.nocase),
      autolocalmode(other.autolocalmode), bracketonlymode(other.bracketonlymode),
      warn8080mode(other.warn8080mode), codemode(other.codemode), mode86(other.mode86),
      debugtype(other.debugtype), standardout(other.standardout), standarderr(other.standarderr),
      listingout(other.standardout), errorout(other.errorout), verboseout(other.verboseout),
      warningout(other.warningout) {}

void Asm::In::setheadername(std::string const& name) {
    headername = name;
}
void Asm::In::verbose() {
    verboseout = standarderr;
}
void Asm::In::setdebugtype(Asm::DebugType type) {
    debugtype = type;
}
void Asm::In::errtostdout() {
    errorout = standardout;
}

// The parameter is wider than an address so that an excess can be refused instead of cut off:
// 0xFFFF is accepted, 0x10000 throws. dopass reloads location from baseaddress, so the base holds
// for both passes.
void Asm::In::setbase(std::uint32_t value) {
    if (value > 0xFFFF) throw InvalidBaseValue;
    baseaddress = static_cast<address>(value);
    location = baseaddress;
    instrstart = baseaddress;
}

void Asm::In::caseinsensitive() {
    nocase = true;
}
void Asm::In::autolocal() {
    autolocalmode = true;
}
void Asm::In::bracketonly() {
    bracketonlymode = true;
}
void Asm::In::warn8080() {
    warn8080mode = true;
}

// Both members must change together: codemode is the encoder's mode value, while mode86 is what
// no86 tests before refusing an instruction.
void Asm::In::set86() {
    codemode = gen86;
    mode86 = true;
}

// --- loading and passes ---

void Asm::In::loadfile(std::string const& filename) {
    sourcefile.loadfile(filename, nocase, *verboseout);
}

void Asm::In::processfile() {
    try {
        pass = 1;
        listingout = debugtype == Asm::ListBothPasses ? standardout : &nullsink;
        dopass();
        pass = 2;
        listingout = debugtype != Asm::ListNone ? standardout : &nullsink;
        dopass();
        listingout = standardout;
    } catch (...) {
        // The error is located at whatever line the cursor stands on.
        errorline([this](std::ostream& os) { sourcefile.showcurrentlineinfo(os); });
        throw;
    }
}

void Asm::In::dopass() {
    *verboseout << "Entering pass " << pass << std::endl;

    localcounter = 0;
    macros.clear();
    std::for_each(symboltable.begin(), symboltable.end(), ClearDefl());
    location = baseaddress;
    iflevel = 0;
    sourcefile.beginline();

    while (sourcefile.nextline()) {
        Tokenizer line = sourcefile.getcurrentline();
        parseline(line);
    }

    if (iflevel != 0) throw IFwithoutENDIF;
    finishautolocal();
    if (!localstack.empty()) {
        if (ProcLevel* proc = dynamic_cast<ProcLevel*>(localstack.top())) {
            sourcefile.setline(proc->getline());
            throw UnbalancedPROC;
        }
        throw LocalNotExpected;
    }

    *verboseout << "Pass " << pass << " finished" << std::endl;
}

// --- listing ---

void Asm::In::listcode(std::string const& text) {
    std::ostream& os = *listingout;
    bool textdone = false;
    unsigned n = 0;
    for (address a = instrstart; a != location; ++a, ++n) {
        if (n % 4 == 0) {
            if (n != 0) {
                if (!textdone) {
                    os << '\t' << text;
                    textdone = true;
                }
                os << '\n';
            }
            os << hex4(a) << ':';
        }
        os << hex2(image[a]);
    }
    if (!textdone) {
        if (n == 1) os << '\t';
        os << '\t' << text;
    }
    os << std::endl;
}

void Asm::In::wrapwarning() {
    emitwarning("64KB limit passed inside instruction");
}

// --- diagnostics ---

void Asm::In::emitwarning(std::string const& text) {
    *warningout << "WARNING: " << text;
    // Only an error records its location: the entry reports the first one, and a warning's would
    // stand in for a later error's.
    if (sourcefile.passeof()) *warningout << " detected after end of file";
    *warningout << std::endl;
}

void Asm::In::no8080() {
    if (warn8080mode) emitwarning("not a 8080 instruction");
}

// Unlike no8080, which only warns, this ends the assembly with an exception.
void Asm::In::no86() {
    if (mode86) throw NotValid86;
}
