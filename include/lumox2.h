/*
 * Lumox2: Z80 cross-assembler library. The one export is `compile`.
 *
 *   int compile(const char* mode, const char* text, COMPILED_INFO* result);
 *
 * mode:
 *   "--version"  result->czCompiled receives the version text (NUL-terminated).
 *   "--machine"  result->czCompiled receives the processor word size text (NUL-terminated).
 *   "--binfile"  text is the path of a source file; the working directory is changed to that
 *                file's folder and the file is assembled.
 *   otherwise    text is the source itself and mode is one assembler option (for example
 *                "--nocase", "--86" or "--w8080").
 *
 * Returns 0 on success and 1 on failure.
 *
 * Calls are serialised by the library: the working directory, the standard streams and the list
 * of error locations belong to the whole process, so a call made while another runs waits for it.
 * Do not change the working directory from another thread while a call is running. On Linux the
 * library shares the process's C++ runtime, so its listing, verbose lines and warnings go to the
 * host's std::cout and std::cerr (redirected there if the host redirected them); the format state
 * a host left on those streams does not change the texts and is as it was after the call.
 *
 * A call scans a source file of 256 KiB or more on up to seven helper threads besides the
 * caller's (one thread in all for each 128 KiB, at most eight); all of them have ended when it
 * returns. Where no thread can be started, it scans on the caller's thread alone.
 *
 * Every buffer the library places in the record belongs to the caller, who releases each one
 * with free(). The library never frees anything in the record, and it overwrites pointer fields
 * without freeing what they held: pass a fresh record to every call.
 */
#ifndef LUMOX2_H
#define LUMOX2_H

#if defined(_WIN32) || defined(__CYGWIN__)
#ifdef LUMOX2_BUILD
#define LUMOX2_API __declspec(dllexport)
#else
#define LUMOX2_API __declspec(dllimport)
#endif
#else
#define LUMOX2_API __attribute__((visibility("default")))
#endif

typedef struct COMPILED_INFO {
    /* The code: the load address, low byte first, then iCompiledSize code bytes.
       For "--version" and "--machine": the NUL-terminated answer. */
    char* czCompiled;
    /* Number of code bytes in czCompiled, the two address bytes not counted. */
    int iCompiledSize;
    /* Line of the first recorded error location; -1 when none was recorded. */
    int iErrFileLine;
    /* NUL-terminated file name of the first recorded error location, or
       "<without information>" when none was recorded. */
    char* czErrFileName;
    /* NUL-terminated error message, at most 1023 characters. */
    char* czErrMessage;
    /* The symbol listing, one "NAME<pad>EQU 0xHHHH" line per symbol, NUL-terminated;
       stays null when there is no symbol to list. */
    char* arrSourceSymbols;
#ifdef __cplusplus
    COMPILED_INFO()
        : czCompiled(0), iCompiledSize(-1), iErrFileLine(-1), czErrFileName(0), czErrMessage(0),
          arrSourceSymbols(0) {}
#endif
} COMPILED_INFO;

#ifdef __cplusplus
extern "C" {
#endif

LUMOX2_API int compile(const char* mode, const char* text, COMPILED_INFO* result);

#ifdef __cplusplus
}
#endif

#endif
