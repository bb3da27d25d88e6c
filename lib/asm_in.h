// Private state of the assembler, shared by every lib/asm_*.cpp file.
// Each section is owned by one concern; add members to your own section only.
#ifndef LUMOX_ASM_IN_H
#define LUMOX_ASM_IN_H

#include "asm.h"
#include "asm_codes.h"
#include "asm_errors.h"
#include "asm_local.h"
#include "asm_macro.h"
#include "asm_symbols.h"
#include "asmfile.h"
#include "lumoxtypes.h"
#include "symboltable.h"
#include "token.h"

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <streambuf>
#include <string>
#include <utility>

namespace lumox_impl {

class MacroFrameBase;

// Drops every character: nothing is stored, so each one reaches overflow.
class Nullbuff : public std::streambuf {
protected:
    int_type overflow(int_type) override;
    int sync() override;
};

class Nullostream : public std::ostream {
public:
    Nullostream();

private:
    Nullbuff buff;
};

// The name padded to the next listing column.
std::string tablabel(std::string name);

} // namespace lumox_impl

class Asm::In {
public:
    // --- fields (owner: engine core; declaration order matters for destruction) ---
    AsmFile sourcefile;
    std::string headername;
    bool nocase = false;
    bool autolocalmode = false;
    bool bracketonlymode = false;
    bool warn8080mode = false;
    lumox_impl::GenCodeMode codemode = lumox_impl::genZ80;
    bool mode86 = false;
    Asm::DebugType debugtype = Asm::ListNone;
    // Bytes no statement wrote stay 0.
    byte image[0x10000] = {};
    address baseaddress = 0;
    address location = 0;
    address instrstart = 0;
    address minused = 0xFFFF;
    address maxused = 0;
    address entrypoint = 0;
    bool hasentrypoint = false;
    int pass = 0;
    int iflevel = 0;
    // Hashed for the passes; the listings sort the names when they are written.
    lumox_impl::SymbolTable symboltable;
    std::set<std::string> publicnames;
    lumox_impl::Nullostream nullsink;
    // Where standard output and standard error go: the facade's streams.
    std::ostream* standardout;
    std::ostream* standarderr;
    std::ostream* listingout;
    std::ostream* errorout;
    std::ostream* verboseout;
    std::ostream* warningout;
    std::uint32_t localcounter = 0;
    lumox_impl::LocalStack localstack;
    std::map<std::string, lumox_impl::Macro> macros;
    lumox_impl::MacroFrameBase* currentframe = nullptr;

    // --- passes, image primitives, listing, diagnostics (owner: engine core) ---
    In(std::ostream& out, std::ostream& err);
    // Only for a second assembly of the same source: shares the line store and the streams.
    In(In const& other);
    In& operator=(In const&) = delete;

    void setheadername(std::string const& name);
    void verbose();
    void setdebugtype(Asm::DebugType type);
    void errtostdout();
    void setbase(std::uint32_t value);
    void caseinsensitive();
    void autolocal();
    void bracketonly();
    void warn8080();
    void set86();

    void loadfile(std::string const& filename);
    void processfile();
    void dopass();
    int currentpass() const { return pass; }

    // Inline: every instruction writes its bytes through these.
    void gendata(byte b) {
        if (location < minused) minused = location;
        if (location > maxused) maxused = location;
        image[location] = b;
        ++location;
    }
    void gendataword(address w) {
        gendata(lobyte(w));
        gendata(hibyte(w));
    }
    void gencode(byte c) { gendata(c); }
    void gencode(byte c1, byte c2) {
        gendata(c1);
        gendata(c2);
    }
    void gencode(byte c1, byte c2, byte c3) {
        gencode(c1, c2);
        gendata(c3);
    }
    void gencode(byte c1, byte c2, byte c3, byte c4) {
        gencode(c1, c2);
        gencode(c3, c4);
    }
    void gencodeED(byte c) { gencode(0xED, c); }
    void gencodeword(address w) { gendataword(w); }
    // Ends every statement that made code: lists its bytes with the text maketext() returns,
    // called only when a listing is written, and checks the wrap.
    template <typename MakeText>
    void showcode(MakeText const& maketext) {
        if (listing()) listcode(maketext());
        checkwrap();
    }
    void listcode(std::string const& text);
    // Warns when the statement's code ran past 0xFFFF. Ending exactly at 0xFFFF leaves location
    // 0: no wrap inside the statement.
    void checkwrap() {
        if (location != 0 && location < instrstart) wrapwarning();
    }
    void wrapwarning();
    address GetMinused() const { return minused; }
    byte const* GetMem() const { return image; }

    void emitwarning(std::string const& text);
    // Writes an error line while a failure is on its way out: a stream that cannot take it is
    // left bad, and the failure in flight, the first, stays the call's.
    template <typename Write>
    void errorline(Write const& write) {
        try {
            write(*errorout);
        } catch (...) {
            if (!errorout->bad()) throw;
        }
    }
    void no8080();
    void no86();
    // Listing formatting is skipped when nobody reads it.
    bool listing() const { return listingout != &nullsink; }

    // --- statement dispatch, directives, conditionals (owner: engine core) ---
    void parseline(Tokenizer& tz);
    void parselabel(Tokenizer& tz, std::string const& name);
    void parsegeneric(Tokenizer& tz, Token const& tok);
    // The kind alone settles the usual case; the Token is built only for the message.
    void checkendline(Tokenizer& tz) {
        if (tz.gettype() != TypeEndLine) endlineexpected(tz);
    }
    [[noreturn]] void endlineexpected(Tokenizer& tz);
    void parseORG(Tokenizer& tz, std::string const& label);
    void parseEQU(Tokenizer& tz, std::string const& label);
    void parseDEFL(Tokenizer& tz, std::string const& label);
    void parsePUBLIC(Tokenizer& tz);
    // Reads "name, name, ..." for PUBLIC and LOCAL, handing each name to `add`, and lists it.
    void parsenamelist(Tokenizer& tz, char const* keyword,
                       std::function<void(std::string const&)> const& add);
    void parseEND(Tokenizer& tz);
    void parseINCLUDE(Tokenizer& tz);
    void parseEndOfInclude(Tokenizer& tz);
    void parse_ERROR(Tokenizer& tz);
    void parse_WARNING(Tokenizer& tz);
    void parseIF(Tokenizer& tz);
    void parseELSE(Tokenizer& tz);
    void parseENDIF(Tokenizer& tz);
    void setentrypoint(address addr);
    // Passes over a branch that is not assembled; false when the source ended first.
    bool skipbranch(bool afterelse);

    // --- symbols (owner: symbols) ---
    address getvalue(std::string const& name, bool required, bool ignored);
    bool isdefined(std::string const& name);
    bool setequorlabel(std::string const& name, address value);
    bool setdefl(std::string const& name, address value);
    void setlabel(std::string const& name);
    void addpredef(std::string const& predef);

    // --- expressions (owner: expressions) ---
    // The expression that starts at the cursor.
    address parseexpr(bool required, Tokenizer& tz);
    void parsebase(Tokenizer& tz, address& result, bool required, bool ignored);
    void parsecond(Tokenizer& tz, address& result, bool required, bool ignored);
    void parsehighlow(Tokenizer& tz, address& result, bool required, bool ignored);
    void parseboolor(Tokenizer& tz, address& result, bool required, bool ignored);
    void parsebooland(Tokenizer& tz, address& result, bool required, bool ignored);
    void parseorxor(Tokenizer& tz, address& result, bool required, bool ignored);
    void parseand(Tokenizer& tz, address& result, bool required, bool ignored);
    void parsenot(Tokenizer& tz, address& result, bool required, bool ignored);
    void parserelops(Tokenizer& tz, address& result, bool required, bool ignored);
    void parseplusmin(Tokenizer& tz, address& result, bool required, bool ignored);
    void parsemuldiv(Tokenizer& tz, address& result, bool required, bool ignored);
    void parseopen(Tokenizer& tz, address& result, bool required, bool ignored);
    void parsevalue(Tokenizer& tz, address& result, bool required, bool ignored);
    void expectclose(Tokenizer& tz);
    // Nesting of parentheses, prefix operators and ?: branches in the current expression.
    int exprdepth = 0;

    // --- local scopes (owner: locals) ---
    void initlocal() { localcounter = 0; }
    std::string genlocalname();
    bool isautolocalname(std::string const& name) const;
    lumox_impl::AutoLevel* enterautolocal();
    void finishautolocal();
    void checkautolocal(std::string const& name);
    void parseLOCAL(Tokenizer& tz);
    void parsePROC(Tokenizer& tz);
    void parseENDP(Tokenizer& tz);

    // --- data directives and INCBIN (owner: data) ---
    void parseDEFB(Tokenizer& tz);
    void parseDEFW(Tokenizer& tz);
    void parseDEFS(Tokenizer& tz);
    void parseINCBIN(Tokenizer& tz);

    // --- macros, REPT, IRP (owner: macros) ---
    void parseMACRO(Tokenizer& tz, std::string const& name, bool keywordfirst);
    void expandMACRO(std::string const& name, lumox_impl::Macro macro, Tokenizer& tz);
    void parseREPT(Tokenizer& tz);
    void parseIRP(Tokenizer& tz);
    // From a block's opening line (or a body line at depth 1) to its ENDM; false when the source
    // ends first.
    bool gotoENDM();
    lumox_impl::Macro const* getmacro(std::string const& name) const;
    lumox_impl::MacroFrameBase* getmframe() const { return currentframe; }
    void setmframe(lumox_impl::MacroFrameBase* frame) { currentframe = frame; }
    // Counts one replayed body: a REPT or IRP run or a macro expansion. A short source can ask
    // for unbounded plain work, which the fuzzer would take for a hang: its build stops a call
    // after a fixed number of them, whatever their nesting. The class is alike in every build,
    // since the fuzz target includes this header without that build's define: only the body of
    // countreplay differs.
    std::uint32_t replaysleft = 65536;
    void countreplay();

    // --- operand readers and instruction texts (owner: encoder A) ---
    void expectcomma(Tokenizer& tz) {
        if (tz.gettype() != static_cast<TypeToken>(',')) commaexpected(tz);
    }
    [[noreturn]] void commaexpected(Tokenizer& tz);
    void expectA(Tokenizer& tz);
    void expectC(Tokenizer& tz);
    void expectcloseindir(Tokenizer& tz, bool bracket) {
        TypeToken const close = static_cast<TypeToken>(bracket ? ']' : ')');
        if (tz.gettype() != close) closeexpected(tz, close);
    }
    [[noreturn]] void closeexpected(Tokenizer& tz, TypeToken close);
    // True for '[', false for '('.
    bool parseopenindir(Tokenizer& tz);
    // Called after (IX, [IX, (IY or [IY; reads the displacement and the closing bracket.
    byte parsedesp(Tokenizer& tz, bool bracket);
    // False: the operand is a value, to be evaluated from its first token tt.
    bool parsebyteparam(Tokenizer& tz, TypeToken tt, lumox_impl::regbCode& rb, byte& prefix,
                        bool& hasdesp, byte& desp, byte prevprefix);

    // --- simple, 8-bit arithmetic, rotate, bit (owner: encoder A) ---
    bool parsesimple(Tokenizer& tz, Token const& tok);
    void dobyteparam(Tokenizer& tz, lumox_impl::TypeByteInst ti);
    // Emits code and the byte value, which it returns; the caller lists the instruction.
    byte dobyteinmediate(Tokenizer& tz, byte code, byte prefix);
    void dobyteparamCB(Tokenizer& tz, byte basecode, std::string const& text);
    void dobit(Tokenizer& tz, byte basecode, std::string text);
    void parseSUB(Tokenizer& tz);
    void parseAND(Tokenizer& tz);
    void parseXOR(Tokenizer& tz);
    void parseOR(Tokenizer& tz);
    void parseCP(Tokenizer& tz);
    void parseRLC(Tokenizer& tz);
    void parseRRC(Tokenizer& tz);
    void parseRL(Tokenizer& tz);
    void parseRR(Tokenizer& tz);
    void parseSLA(Tokenizer& tz);
    void parseSRA(Tokenizer& tz);
    void parseSLL(Tokenizer& tz);
    void parseSRL(Tokenizer& tz);
    void parseBIT(Tokenizer& tz);
    void parseRES(Tokenizer& tz);
    void parseSET(Tokenizer& tz);

    // --- jumps, calls, returns, RST, IM (owner: encoder B) ---
    void parseJP(Tokenizer& tz);
    void parseJP_(Tokenizer& tz, bool bracket);
    void parseJR(Tokenizer& tz);
    void parseDJNZ(Tokenizer& tz);
    // JR and DJNZ: the target expression starts at the cursor.
    void parserelative(Tokenizer& tz, byte code, std::string const& text);
    void parseCALL(Tokenizer& tz);
    void parseRET(Tokenizer& tz);
    void parseRST(Tokenizer& tz);
    void parseIM(Tokenizer& tz);

    // --- LD (owner: encoder B) ---
    void parseLD(Tokenizer& tz);
    void parseLDA(Tokenizer& tz);
    void parseLDAr(lumox_impl::regbCode rb);
    void parseLDA_(Tokenizer& tz, bool bracket);
    void parseLDA_IrPlus_(Tokenizer& tz, bool bracket, byte prefix);
    void parseLDA_nn_(Tokenizer& tz, bool bracket);
    void parseLDsimple(Tokenizer& tz, lumox_impl::regbCode rb, byte prevprefix);
    void parseLDsimplen(Tokenizer& tz, lumox_impl::regbCode rb, byte prefix);
    void parseLDdouble(Tokenizer& tz, lumox_impl::regwCode regcode, byte prefix);
    void parseLDdouble_nn_(Tokenizer& tz, lumox_impl::regwCode regcode, bool bracket, byte prefix);
    void parseLDdoublenn(Tokenizer& tz, lumox_impl::regwCode regcode, byte prefix);
    void parseLDSP(Tokenizer& tz);
    void parseLD_(Tokenizer& tz, bool bracket);
    void parseLD_IrPlus(Tokenizer& tz, bool bracket, byte prefix);
    void parseLD_nn_(Tokenizer& tz, bool bracket);
    void parseLDIorR(Tokenizer& tz, byte code);

    // --- 16-bit arithmetic, PUSH, POP, INC, DEC (owner: encoder B) ---
    void parseADD(Tokenizer& tz);
    void parseADC(Tokenizer& tz);
    void parseSBC(Tokenizer& tz);
    void parsearith(Tokenizer& tz, lumox_impl::TypeByteInst inst8, byte code16, bool indexed);
    void parseADDADCSBCHL(Tokenizer& tz, byte prefix, byte basecode);
    void parsePUSHPOP(Tokenizer& tz, bool isPUSH);
    void parsePUSH(Tokenizer& tz);
    void parsePOP(Tokenizer& tz);
    void parseINCDEC(Tokenizer& tz, bool isINC);
    void parseINCDECsimple(Tokenizer& tz, bool isINC, lumox_impl::regbCode rb, byte prefix,
                           bool hasdesp, byte desp);
    void parseINCDECdouble(Tokenizer& tz, bool isINC, lumox_impl::regwCode rw, byte prefix);
    void parseINC(Tokenizer& tz);
    void parseDEC(Tokenizer& tz);

    // --- EX, IN, OUT (owner: encoder B) ---
    void parseEX(Tokenizer& tz);
    void parseIN(Tokenizer& tz);
    void parseOUT(Tokenizer& tz);

    // --- output: hand-over, symbol listings, writers (owner: output) ---
    // 16-bit size, as the formats store it; 0 when nothing was written.
    address getcodesize() const;
    // The true size: 65536 when every address was written.
    std::uint32_t getfullcodesize() const;
    void dumpsymbol(COMPILED_INFO* info);
    void dumppublic(std::ostream& out);
    void message_emit(std::string const& type);
    std::ostream& writebincode(std::ostream& out);
    // Throws when the code has limit bytes or more, which the format cannot hold.
    void checkcodefits(std::string const& format, std::uint32_t limit) const;
    void checkstream(std::ostream& out) const;
    void emitobject(std::ostream& out);
    void emitplus3dos(std::ostream& out);
    void emithex(std::ostream& out);
    void emitamsdos(std::ostream& out);
    void emitmsx(std::ostream& out);
    void emitprl(std::ostream& out);
    void emitcmd(std::ostream& out);
    void emittap(std::ostream& out);
    void emittzx(std::ostream& out);
    void emitcdt(std::ostream& out);
    void emittapbas(std::ostream& out);
    void emittzxbas(std::ostream& out);
    void emitcdtbas(std::ostream& out);
    void writetzxcode(std::ostream& out);
    void writecdtcode(std::ostream& out);
    std::string spectrumbasicloader();
    std::string cpcbasicloader();
};

#endif
