/*
 * Lumox2: Z80 cross-assembler library. The one export is `compile`.
 *
 *   int compile(const char* mode, const char* text, COMPILED_INFO* result);
 *
 * Returns 0 on success and 1 on failure; with a null mode or result it returns 1 and writes
 * nothing.
 *
 * THE MODE is one option of the assembler's command line, or a query, or "" for none: one per
 * call, as one element (no spaces, no list). text is the source itself except where said.
 *   "--version"   czCompiled receives the version text, "v1.02"; text is not read.
 *   "--machine"   czCompiled receives the word size the library was built for, "x64" or "x86".
 *   "--binfile"   text is the path of a source file, which is assembled with its INCLUDE and
 *                 INCBIN files; the working directory moves to the file's folder (see below).
 *   ""            no option.
 *   Listings and messages:
 *   "-d"          the listing of pass 2, to std::cout.
 *   "-1"          the listing of both passes, to std::cout.
 *   "-v"          progress lines (each file loaded, each pass entered and finished), to std::cerr.
 *   "--err"       the error lines below go to std::cout instead of std::cerr.
 *   Assembly:
 *   "--nocase"    names are read without regard to case.
 *   "--alocal"    names beginning with '_' are local between two ordinary labels.
 *   "-B", "--bracket"  only square brackets mark a memory operand.
 *   "-8", "--w8080"    a warning for every instruction the 8080 lacks.
 *   "--86"        translates to 8086 code and rejects what has no 8086 form.
 *   Accepted, and without effect through compile, which writes no file and hands the code back
 *   raw in the record: the output formats "--bin", "--hex", "--prl", "--cmd", "--plus3dos",
 *   "--tap", "--tzx", "--cdt", "--tapbas", "--tzxbas", "--cdtbas", "--amsdos", "--msx", and
 *   "--public" (it names no file here) and "--".
 *   Options that take an argument cannot be given, the mode being one element: "-I", "-E",
 *   "--equ" and "--name" fail with "Option -I requires argument
" (and so on). Any other mode
 *   beginning with '-' fails with "Invalid option: " and the mode. A mode not beginning with '-'
 *   is taken, as on a command line, for the name of a source file, which is assembled from the
 *   working directory without moving it; text is then not read.
 *
 * THE RECORD. A call writes only some fields and leaves the others as they were, so start every
 * call from the values of the C++ constructor:
 *     COMPILED_INFO r = {NULL, -1, -1, NULL, NULL, NULL};
 * (with COMPILED_INFO r = {0}; a success would read line 0 and a failure size 0.)
 *   success      czCompiled and iCompiledSize; arrSourceSymbols when there is a symbol to list.
 *   failure      czErrMessage. iErrFileLine and czErrFileName too for an error in the source, a
 *                file or the mode: the first location recorded, or -1 and "<without information>"
 *                when none was. They keep their values (czErrFileName its null) for a temporary
 *                source file that cannot be written ("Cannot write the temporary source file:
 *                ...") and for an internal fault ("Unexpected error: ...").
 *   query        czCompiled alone.
 * A failure may come after czCompiled was written (memory exhausted while listing the symbols):
 * after any call, free every field that is not null.
 *
 * THE TEXTS. czErrMessage ends with a line feed; an error in a statement ends with
 * ` in "the statement"` before it. czErrFileName names, for a text, the temporary file dummy.asm
 * in a folder made for the call under TEMP (on Linux TEMP, else TMPDIR, else /tmp), which is gone
 * when the call returns; for "--binfile", paths as seen from the source file's folder: the source
 * file by its own name (by the path given, when that is absolute), an INCLUDEd file by the name
 * it is found by from there ("sub/part.asm"). Besides the record:
 *   std::cout    the listings ("-d", "-1").
 *   std::cerr    warnings, "WARNING: " and the text, once in each pass that reaches the statement
 *                (so twice for most); progress lines ("-v"); and the error lines: "ERROR expanding
 *                macro" for an error inside a macro's expansion, " detected after end of file"
 *                (no line feed) for one found when the source had ended ("--err": std::cout).
 * The library never changes the host's stream objects, not even during a call: it writes through
 * stream objects of its own, in the default format and the classic locale, onto the buffers that
 * std::cout and std::cerr hold when the call starts (rdbuf()), and flushes them as those streams
 * would (after every write where unitbuf is set, as on std::cerr; std::cout before std::cerr
 * writes when std::cerr is tied to it). Another thread may use the streams meanwhile; a buffer
 * replaced during a call is not seen until the next. On Linux the library shares the process's
 * C++ runtime, so these are the host's own std::cout and std::cerr; the Windows DLL carries a
 * runtime, and so streams, of its own, writing to the process's standard output and error.
 *
 * THE WORKING DIRECTORY. "--binfile" moves the process's working directory to the source file's
 * folder and leaves it there after the call, whatever its outcome (a path that names no regular
 * file fails first and leaves it as it was): a second call with the same relative path fails
 * with "File 'src/main.asm' not found". Pass absolute paths, or move back after the call. A
 * text's INCLUDE and INCBIN names are found from the working directory as it is.
 *
 * THREADS. Calls are serialised by the library: the working directory, the standard streams and
 * the list of error locations belong to the whole process, so a call made while another runs
 * waits for it. Do not change the working directory from another thread while a call runs. A
 * call scans a source file of 256 KiB or more on up to seven helper threads besides the caller's
 * (one thread in all for each 128 KiB, at most eight, and no more than the machine's cores); all
 * of them have ended when it returns. Where no thread can be started, it scans on the caller's
 * thread alone. A short source can ask for work without end (REPT counts nested in a macro that
 * calls itself); a host that must stay responsive runs compile where it can stop it, in a
 * worker process.
 *
 * OWNERSHIP. Every buffer the library places in the record belongs to the caller, who releases
 * each one with free(). The library never frees anything in the record, and it overwrites pointer
 * fields without freeing what they held: pass a fresh record to every call.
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
