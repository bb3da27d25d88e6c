// Regression driver: loads the library at run time, runs the fixed cases against the files in
// "Test files" and prints a coloured verdict for each.
#include "platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

// The driver's request record.
struct COMPILE_IN {
    char* chrFileIn = nullptr;
    char* chrFileOut = nullptr;
    char* chrFileSymbols = nullptr;
    char* chrSourceCode = nullptr;
    // Read only in mode 2, where 'Y' selects chrFileIn; any other value, the default '-' included,
    // selects chrSourceCode.
    char cInputIsFile = '-';
    char cEmitSymbols = '-';
    // Has no default, so it must be set before the request first reaches bridge.
    char CompileMode;
};

// The driver's result record: seven fields, the second of which the library's record lacks.
struct COMPILED_INFO {
    char* czCompiled = nullptr;
    // bridge leaves this field alone, so it stays null and release frees nothing for it.
    char* czFileNameCompiled = nullptr;
    int iCompiledSize = -1;
    int iErrFileLine = -1;
    char* czErrFileName = nullptr;
    char* czErrMessage = nullptr;
    char* arrSourceSymbols = nullptr;
};

// The library's own result record and entry, as the library exports them.
struct LIBRARY_INFO {
    // The library writes straight into this record, so the order and types of the fields must
    // match COMPILED_INFO in lumox2.h. A swapped field would still compile and give wrong values
    // at run time.
    char* czCompiled = nullptr;
    int iCompiledSize = -1;
    int iErrFileLine = -1;
    char* czErrFileName = nullptr;
    char* czErrMessage = nullptr;
    char* arrSourceSymbols = nullptr;
};
typedef int (*LibraryCompile)(const char* mode, const char* text, LIBRARY_INFO* result);
typedef int (*GW)(COMPILE_IN*, COMPILED_INFO*);

// Set once in main, before the first test. bridge calls through it without a null check.
LibraryCompile libraryCompile = nullptr;

const int ModeOutputFile = 2;
const int ModeSourceText = 3;
const int ModeSourceFile = 4;

// Writes the bare code to a file. A null name, a missing code block or a size still at -1 counts
// as failure before any file is created.
bool writecode(const char* name, const LIBRARY_INFO& info) {
    if (!name || !info.czCompiled || info.iCompiledSize < 0) return false;
    FILE* out = std::fopen(name, "wb");
    if (!out) return false;
    size_t size = static_cast<size_t>(info.iCompiledSize);
    // The block starts with the two load-address bytes, which iCompiledSize leaves out. With a
    // size of 7, bytes 2 to 8 of a 9-byte block are written.
    bool ok = std::fwrite(info.czCompiled + 2, 1, size, out) == size;
    // fclose stands first so that the file is closed even after a short write; its result counts
    // because buffered bytes may fail only at that point.
    return std::fclose(out) == 0 && ok;
}

// Maps a request onto the library's entry: 3 compiles the text, 4 the file (leaving the working
// directory in its folder), 2 the chosen input and writes the code to the output file.
int bridge(COMPILE_IN* in, COMPILED_INFO* out) {
    bool fromfile = in->CompileMode == ModeSourceFile ||
                    (in->CompileMode == ModeOutputFile && in->cInputIsFile == 'Y');
    if (in->CompileMode != ModeSourceText && in->CompileMode != ModeSourceFile &&
        in->CompileMode != ModeOutputFile)
        return 1;
    const char* text = fromfile ? in->chrFileIn : in->chrSourceCode;
    // A fresh record for each call, since the library does not free old pointers.
    LIBRARY_INFO info;
    int result = libraryCompile(fromfile ? "--binfile" : "--bin", text ? text : "", &info);
    if (result == 0 && in->CompileMode == ModeOutputFile && !writecode(in->chrFileOut, info)) {
        result = 1;
        // The assembly succeeded but the write did not, so a message is supplied unless there
        // already is one. It comes from malloc because release passes it to free; its 29
        // characters and the NUL fit in 64 bytes.
        if (!info.czErrMessage) {
            info.czErrMessage = static_cast<char*>(std::malloc(64));
            if (info.czErrMessage) std::strcpy(info.czErrMessage, "Cannot write the output file\n");
        }
    }
    // Ownership of the buffers passes to the caller here. Old pointers in out are overwritten
    // without being freed, so a record must go through release before it is used again.
    out->czCompiled = info.czCompiled;
    out->iCompiledSize = info.iCompiledSize;
    out->iErrFileLine = info.iErrFileLine;
    out->czErrFileName = info.czErrFileName;
    out->czErrMessage = info.czErrMessage;
    out->arrSourceSymbols = info.arrSourceSymbols;
    // Any nonzero result becomes 1, the exact value that Test 6 compares with.
    return result == 0 ? 0 : 1;
}

// Every buffer of a result record comes from the library's malloc.
void release(COMPILED_INFO& info) {
    std::free(info.czCompiled);
    std::free(info.czFileNameCompiled);
    std::free(info.czErrFileName);
    std::free(info.czErrMessage);
    std::free(info.arrSourceSymbols);
    // Back to nulls and -1, so the same record can serve the next test and a second release would
    // do no harm.
    info = COMPILED_INFO();
}

void printOK() {
    driverplatform::setcolour(driverplatform::BrightGreen);
    std::printf("OK\n");
    driverplatform::restorecolour();
}

void printError() {
    driverplatform::setcolour(driverplatform::BrightRed);
    std::cout << "ERROR!" << std::endl;
    driverplatform::restorecolour();
}

void printError(const char* i_errMessage) {
    driverplatform::setcolour(driverplatform::BrightRed);
    if (i_errMessage)
        std::printf("%s\n", i_errMessage);
    else
        std::printf("\n");
    driverplatform::restorecolour();
}

void SaveConsoleInfo() {
    // A failed query is only reported; the tests still run.
    if (!driverplatform::saveconsole()) printError("Console info get error !\n");
}

// Compares a reference file with code (size >= 0: exactly the address and the code) or with the
// start of a message (size -1).
bool CheckRef(const std::string& i_refFileName, const char* i_binBytes, int i_codeSize) {
    FILE* ref = std::fopen(i_refFileName.c_str(), "rb");
    if (!ref) {
        std::printf("Missing ref file: %s\n", i_refFileName.c_str());
        return false;
    }
    std::fseek(ref, 0, SEEK_END);
    long n = std::ftell(ref);
    std::fseek(ref, 0, SEEK_SET);
    // If ftell fails, n is -1 and the content stays empty instead of taking a huge size.
    std::string content(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    size_t got = content.empty() ? 0 : std::fread(&content[0], 1, content.size(), ref);
    std::fclose(ref);
    if (got != content.size()) return false;
    // The reference holds the address too: code of 7 bytes needs a file of exactly 9.
    if (i_codeSize >= 0 && static_cast<long>(i_codeSize) + 2 != n) return false;
    // Without bytes to compare, only an empty reference matches.
    if (!i_binBytes) return content.empty();
    // Keeps memcmp from reading past the end of a message shorter than its reference. A longer
    // message is accepted, as only its start is compared.
    if (i_codeSize < 0 && std::strlen(i_binBytes) < content.size()) return false;
    return std::memcmp(i_binBytes, content.data(), content.size()) == 0;
}

// Takes the working directory at the moment of the call, so the same tail gives another path once
// a "--binfile" compile has moved it.
std::string cwdplus(const std::string& tail) {
    return driverplatform::currentdir() + tail;
}

// A file of the current folder that must assemble to its reference: name.asm against name.ref.
bool codecase(GW compileProc, COMPILE_IN& inCompile, std::string& testFile,
              const std::string& name) {
    COMPILED_INFO compiled_info;
    // Expects the working directory to be "Test files" already and CompileMode to be
    // ModeSourceFile, both set up by Test 2. The path is kept in the caller's string because
    // chrFileIn still points to it after the return.
    testFile = cwdplus(std::string(1, driverplatform::separator) + name + ".asm");
    inCompile.chrFileIn = &testFile[0];
    bool ok = false;
    if (compileProc(&inCompile, &compiled_info) != 0) {
        printError();
    } else if (!CheckRef(name + ".ref", compiled_info.czCompiled, compiled_info.iCompiledSize)) {
        printError("ERROR: reference mismatch!");
    } else {
        printOK();
        ok = true;
    }
    // Reached on all three outcomes, so the buffers are freed after a failure as well.
    release(compiled_info);
    return ok;
}

} // namespace

int main() {
    using driverplatform::separator;
    const std::string sep(1, separator);
    const std::string testdir = sep + "Test files" + sep;

    // One request serves all the tests, so a field keeps its value until a later test changes it.
    COMPILE_IN inCompile;
    COMPILED_INFO compiled_info;
    int retCode = 1;
    bool failed = false;

    long code = 0;
    std::string why;
    void* hMod = driverplatform::loadlibrary(driverplatform::librarypath, code, why);
    if (!hMod) {
        std::printf("LoadLibrary failed\n");
        std::printf("Error: %ld\n", code);
        if (!why.empty()) std::printf("%s\n", why.c_str());
        return 1;
    }
    libraryCompile = reinterpret_cast<LibraryCompile>(driverplatform::findsymbol(hMod, "compile"));
    if (!libraryCompile) {
        std::printf("The library %s has no export named \"compile\"\n",
                    driverplatform::librarypath);
        return 1;
    }
    GW compileProc = &bridge;

    SaveConsoleInfo();
    // Saved before any compile can move the working directory; Test 8 needs it to build a path
    // from the starting folder.
    const std::string AppDir = driverplatform::currentdir();
    std::string SOURCE_CODE_DEFAULT = "org 40000\nxor a\nld hl, 16384\ninc a\nld(hl), a\nret";
    std::string testFile;

    // Case 1: a source text.
    std::printf("Test 1: ");
    inCompile.chrSourceCode = &SOURCE_CODE_DEFAULT[0];
    inCompile.CompileMode = ModeSourceText;
    retCode = compileProc(&inCompile, &compiled_info);
    // Seven bytes: xor a is 1, ld hl with a 16-bit value is 3, inc a, ld (hl),a and ret are 1
    // each; org emits none.
    if (retCode != 0 || compiled_info.iCompiledSize != 7) {
        printError(compiled_info.czErrMessage);
        return 1;
    }
    if (!CheckRef(AppDir + testdir + "test1.ref", compiled_info.czCompiled,
                  compiled_info.iCompiledSize)) {
        printError("ERROR: reference mismatch!");
        return 1;
    }
    printOK();
    release(compiled_info);

    // Case 2: the error line of a source file; the working directory moves to "Test files".
    std::printf("Test 2: ");
    testFile = cwdplus(testdir + "test_error_line.asm");
    inCompile.chrFileIn = &testFile[0];
    // Stays in force up to Test 7. The compile below also moves the working directory, which the
    // later tests rely on for their short paths and reference names.
    inCompile.CompileMode = ModeSourceFile;
    retCode = compileProc(&inCompile, &compiled_info);
    // The source is meant to fail, so success is the error here.
    if (retCode == 0) {
        printError();
        return 1;
    }
    if (compiled_info.iErrFileLine != 3) {
        char czMessage[64];
        std::snprintf(czMessage, sizeof czMessage,
                      "ERROR: incorrect line number %d. Must be equal to 3.",
                      compiled_info.iErrFileLine);
        printError(czMessage);
        printError(compiled_info.czErrMessage);
        return 1;
    }
    printOK();
    release(compiled_info);

    // Case 4: the exact message of a number used as an instruction.
    std::printf("Test 4: ");
    testFile = cwdplus(sep + "test4.asm");
    inCompile.chrFileIn = &testFile[0];
    retCode = compileProc(&inCompile, &compiled_info);
    const char* const expected4 = "Unexpected '0100' used as instruction in \"0100h\"\n";
    // The message is tested for null before strcmp reads it, and must match in full, its final
    // newline included.
    if (retCode != 0 && compiled_info.iErrFileLine == 2 && compiled_info.czErrMessage &&
        std::strcmp(compiled_info.czErrMessage, expected4) == 0) {
        printOK();
    } else {
        printError();
        // The failure is remembered and the run goes on, unlike in Tests 1 and 2, which end the
        // program at once.
        failed = true;
    }
    release(compiled_info);

    // Case 5: comments.
    std::printf("Test 5: ");
    if (!codecase(compileProc, inCompile, testFile, "test5_comments")) failed = true;

    // Case 6: two error messages against their references.
    std::printf("Test 6: ");
    testFile = cwdplus(sep + "test6_1_error_message_test.asm");
    inCompile.chrFileIn = &testFile[0];
    retCode = compileProc(&inCompile, &compiled_info);
    if (retCode != 1) {
        printError(compiled_info.czErrMessage);
        return 1;
    }
    // Size -1 selects the comparison of message text, with no address or code length involved.
    if (!CheckRef("test6_1_error_message_test.ref", compiled_info.czErrMessage, -1)) {
        printError("ERROR: reference mismatch(step 1)!");
        return 1;
    }
    release(compiled_info);
    testFile = cwdplus(sep + "test6_2_error_message_test.asm");
    inCompile.chrFileIn = &testFile[0];
    retCode = compileProc(&inCompile, &compiled_info);
    if (retCode != 1) {
        printError();
        return 1;
    }
    if (!CheckRef("test6_2_error_message_test.ref", compiled_info.czErrMessage, -1)) {
        printError("ERROR: reference mismatch(step 2)!");
        failed = true;
    } else {
        printOK();
    }
    release(compiled_info);

    // Case 7: labels and EQU.
    std::printf("Test 7: ");
    if (!codecase(compileProc, inCompile, testFile, "test7_label_equ")) failed = true;

    // Case 8: an output file, from a text and from a file.
    std::printf("Test 8: #1 ");
    inCompile.chrSourceCode = &SOURCE_CODE_DEFAULT[0];
    // A relative name, opened by bridge after the compile. Both steps therefore write it in "Test
    // files": #1 because Test 2 left the working directory there, #2 because its source lies
    // there.
    std::string fileout = "test8.out";
    inCompile.chrFileOut = &fileout[0];
    inCompile.CompileMode = ModeOutputFile;
    inCompile.cInputIsFile = 'N';
    retCode = compileProc(&inCompile, &compiled_info);
    // The result also covers the writing of the file, as bridge turns a failed write into 1.
    if (retCode == 0)
        printOK();
    else {
        printError(compiled_info.czErrMessage);
        failed = true;
    }
    release(compiled_info);
    std::printf("        #2 ");
    inCompile.cInputIsFile = 'Y';
    testFile = AppDir + testdir + "test7_label_equ.asm";
    inCompile.chrFileIn = &testFile[0];
    retCode = compileProc(&inCompile, &compiled_info);
    if (retCode == 0)
        printOK();
    else {
        printError(compiled_info.czErrMessage);
        failed = true;
    }
    release(compiled_info);

    // One removal is enough, since step #2 overwrote the file of step #1.
    std::remove("test8.out");
    return failed ? 1 : 0;
}
