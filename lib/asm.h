// The assembler object: one per compilation. Everything lives in Asm::In (lib/asm_in.h).
#ifndef LUMOX_ASM_H
#define LUMOX_ASM_H

#include <iosfwd>
#include <string>

struct COMPILED_INFO;

class Asm {
public:
    enum DebugType { ListNone = 0, ListPass2 = 1, ListBothPasses = 2 };

    // The listing goes to standardout, warnings, verbose lines and error lines to standarderr
    // (or standardout with errtostdout); both must outlive the object.
    Asm(std::ostream& standardout, std::ostream& standarderr);
    // Onto std::cout and std::cerr.
    Asm();
    ~Asm();
    Asm(Asm const&) = delete;
    Asm& operator=(Asm const&) = delete;

    // --- settings, loading and passes (owner: engine core) ---
    void setheadername(std::string const& name);
    void verbose();
    void setdebugtype(DebugType type);
    void errtostdout();
    void caseinsensitive();
    void autolocal();
    void bracketonly();
    void warn8080();
    void set86();
    void addincludedir(std::string const& dirname);
    void addpredef(std::string const& predef);
    void loadfile(std::string const& filename);
    void processfile();

    // --- output: hand-over, symbol listings and writers (owner: output) ---
    void emitbytes(COMPILED_INFO* info, char* mode);
    void dumpsymbol(COMPILED_INFO* info);
    void dumppublic(std::ostream& out);
    // One signature for all writers, so that one pointer to member holds any of them.
    void emitobject(std::ostream& out);
    void emitplus3dos(std::ostream& out);
    void emittap(std::ostream& out);
    void emittzx(std::ostream& out);
    void emitcdt(std::ostream& out);
    void emitcdtbas(std::ostream& out);
    void emittapbas(std::ostream& out);
    void emittzxbas(std::ostream& out);
    void emithex(std::ostream& out);
    void emitamsdos(std::ostream& out);
    void emitprl(std::ostream& out);
    void emitcmd(std::ostream& out);
    void emitmsx(std::ostream& out);

    class In;

private:
    // Lets the tests look at the engine state behind the facade.
    friend struct AsmTestAccess;
    In* pin;
};

#endif
