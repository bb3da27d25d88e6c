/*
 * Lumox2: Z80 cross-assembler library. The one export is `compile`.
 *
 *   int compile(const char* mode, const char* text, COMPILED_INFO* result);
 *
 * Returns 0 on success and 1 on failure; with a null mode or result it returns 1 and writes
 * nothing. No exception leaves it.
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
 *   "--equ" and "--name" fail with "Option -I requires argument" (and so on). Any other mode
 *   beginning with '-' fails with "Invalid option: " and the mode. A mode not beginning with '-'
 *   is taken, as on a command line, for the name of a source file, which is assembled from the
 *   working directory without moving it; text is then not read.
 *
 * THE RECORD. A call writes only some fields and leaves the others as they were, so start every
 * call from the values of the C++ constructor. In C:
 *     COMPILED_INFO r = {NULL, -1, -1, NULL, NULL, NULL};
 * In C++, where the struct has that constructor (and so takes no braced list of six):
 *     COMPILED_INFO r;
 * (with COMPILED_INFO r = {0}; in C a success would read line 0 and a failure size 0.)
 *   success      czCompiled and iCompiledSize; arrSourceSymbols when there is a symbol to list.
 *   failure      czErrMessage. iErrFileLine and czErrFileName too for an error in the source, a
 *                file or the mode: the first location recorded, or -1 and "<without information>"
 *                when none was. They keep their values (czErrFileName its null) for a temporary
 *                source file that cannot be written ("Cannot write the temporary source file:
 *                ...") and for an internal fault ("Unexpected error: ...").
 *   query        czCompiled alone.
 * A failure may come after czCompiled was written (memory exhausted while listing the symbols):
 * after any call, free every field that is not null. Memory exhausted fails the call with the
 * message "std::bad_alloc" (followed by ` in "the statement"` where a statement was being
 * assembled), and leaves no temporary folder or file behind; where not even the message can be
 * had, czErrMessage stays null, and the return value is the truth (so does czErrFileName where
 * its copy cannot be had). The first failure of a call is the one recorded: a source error whose
 * report cannot be written to its stream (see THE STREAMS) stays the call's failure, with its
 * location.
 *
 * THE SOURCE. A null text is taken as empty ("--binfile" then fails with "Option --binfile
 * requires argument"). The text is read up to its first NUL byte, as bytes, with no encoding: a
 * UTF-8 byte-order mark fails with "Unexpected character: &EF" on line 1; bytes above 127 pass
 * unchanged in comments and strings. A source that places no code, an empty one too, succeeds
 * with iCompiledSize 0 and the load address 0xFFFF. Code that runs past 0xFFFF goes on at 0,
 * over what lies there, with no error (a warning only where one statement crosses the end):
 * iCompiledSize is at most 65536, the whole address space from 0.
 *
 * THE TEXTS. czErrMessage ends with a line feed unless it was cut: a message is cut to its first
 * 1023 characters (a long name or statement), and may then end inside the statement. An error in
 * a statement ends with ` in "the statement"` before the line feed. An error inside a macro's
 * expansion is located at the macro call, its line and its statement text (in nested macros the
 * innermost call, a line of the outer macro's body); one in a REPT or IRP body outside a macro at
 * the body line. czErrFileName names, for a text, the temporary file dummy.asm in a folder made
 * for the call under TEMP (on Linux TEMP, else TMPDIR, else /tmp), which is gone when the call
 * returns, whatever its outcome. A process killed during a call leaves its "lumox2-XXXXXX" folder
 * there: a host that kills worker processes gives each a TEMP of its own and removes it. For
 * "--binfile", paths as seen from the source file's folder: the source file by its own name (by
 * the path given, when that is absolute), an INCLUDEd file by the name its INCLUDE gives
 * ("sub/part.asm"). arrSourceSymbols holds a line for each label and EQU name defined, in
 * the byte order of the names (upper case with "--nocase"): the name, two tabs after a name of up
 * to 7 characters, one tab after one of 8 to 15, one space after a longer one, then "EQU 0x", four
 * upper-case hexadecimal digits and a line feed ("START\t\tEQU 0x8000\n"). DEFL names, macros and
 * REPT counters are not listed; local names (LOCAL, and "_" names with "--alocal") appear under
 * eight-digit hexadecimal numbers from "00000000", in the order they were declared or first met.
 * Besides the record:
 *   std::cout    the listings ("-d", "-1"), flushed as each statement is listed: a host reading
 *                its standard output through a pipe sees each statement's lines as they are made.
 *   std::cerr    warnings, "WARNING: " and the text, once in each pass that reaches the statement
 *                (so twice for most), with no file or line; they do not reach the record, and a
 *                call that only warns succeeds. Progress lines ("-v"). The error lines: "ERROR
 *                expanding macro" for an error inside a macro's expansion, " detected after end
 *                of file" (no line feed) for one found when the source had ended ("--err":
 *                std::cout).
 *
 * THE STREAMS. The library writes through stream objects of its own, in the default format and
 * the classic locale, onto the buffers that std::cout and std::cerr hold when the call starts
 * (rdbuf()), and flushes them as those streams would: after every write where unitbuf is set, as
 * on std::cerr; and, before a stream writes, the stream it is tied to (std::cerr to std::cout by
 * default), that stream's own tie first, along the chain of ties through up to four streams
 * besides std::cout and std::cerr. A tie that closes a circle is not followed (the host's own
 * writes would flush around it without end). It takes each stream's failed state (a failed stream
 * receives nothing) and its exceptions mask.
 * A buffer that std::cout or std::cerr holds when a call starts must stay alive until the call
 * returns, whatever the stream holds meanwhile: the library goes on writing into it. Those writes
 * share the buffer with the host's own: another thread's writes interleave with them, within lines
 * too, and that is safe only for a buffer made for concurrent writers, as std::cout's and
 * std::cerr's are while synchronised with stdio (the default). A std::stringbuf is not, nor is any
 * buffer after std::ios::sync_with_stdio(false).
 * A write or a flush that the buffer refuses (a full disk, a closed pipe) leaves that host stream
 * bad: its badbit is set once, when the call ends, the one change the library makes to a host
 * stream object; so is a stream std::cout or std::cerr is tied to, when its flush failed. A write
 * that would throw on the host's stream (its state in its exceptions mask) fails the call as
 * well: compile returns 1 with the stream's error text in czErrMessage ("basic_ios::clear:
 * iostream error"), as a failure of the statement being written, with its location and its
 * ` in "..."` text, as a source error has. Where a source error came first, and it is its report
 * that cannot be written, the source error stays the call's failure, and the stream is left bad.
 * A later call writes whole once the stream is good and its buffer takes writes again.
 * On Linux the library shares the process's C++ runtime, so these are the host's own std::cout
 * and std::cerr; the Windows DLL carries a runtime, and so streams, of its own, writing to the
 * process's standard output and error, and a write that fails there is not reported.
 *
 * THE WORKING DIRECTORY. "--binfile" moves the process's working directory to the source file's
 * folder and leaves it there after the call, whatever its outcome (a path that names no regular
 * file fails first and leaves it as it was): a second call with the same relative path fails
 * with "File 'src/main.asm' not found". Pass absolute paths, or move back after the call. Every
 * INCLUDE and INCBIN name, at any depth, is found from the working directory, not from the
 * including file's folder: in "--binfile" mode from the main source's folder, so the line
 * INCLUDE "inner.asm" of sub/nest.asm finds the inner.asm beside the main source.
 *
 * THREADS. Calls are serialised by the library: the working directory, the standard streams and
 * the list of error locations belong to the whole process, so a call made while another runs
 * waits for it. Do not change the working directory from another thread while a call runs. A
 * call scans a source file of 256 KiB or more on up to seven helper threads besides the caller's
 * (one thread in all for each 128 KiB, at most eight, and no more than the CPUs the calling thread
 * may run on: on Linux its CPU affinity, as taskset or a container's CPU set leaves it, on Windows
 * the process's affinity mask, else the machine's processor count); all of them have ended when
 * it returns. Where no thread can be started, it scans on the caller's thread alone. Expansions
 * nested deeper than 256 levels fail at once, with "Macro, REPT or IRP expansions nested deeper
 * than 256 levels"; but a short source can ask for work without end (REPT counts nested in a
 * macro that calls itself, with a guard that stops its calls short of that depth); a host that
 * must stay responsive runs compile where it can stop it, in a worker process.
 *
 * OWNERSHIP. Every buffer the library places in the record belongs to the caller, who releases
 * each one with free(). The library never frees anything in the record, and it overwrites pointer
 * fields without freeing what they held: pass a fresh record to every call.
 */
#ifndef LUMOX2_H
#define LUMOX2_H

#ifndef __cplusplus
#include <stddef.h> /* NULL, for the record's initialiser */
#endif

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
    /* NUL-terminated error message, at most 1023 characters (see THE TEXTS). */
    char* czErrMessage;
    /* The symbol listing, one "NAME<pad>EQU 0xHHHH" line per symbol (see THE TEXTS),
       NUL-terminated; stays null when there is no symbol to list. */
    char* arrSourceSymbols;
#ifdef __cplusplus
#if __cplusplus >= 201103L
#define LUMOX2_NULL_ nullptr
#else
#define LUMOX2_NULL_ 0
#endif
    COMPILED_INFO()
        : czCompiled(LUMOX2_NULL_), iCompiledSize(-1), iErrFileLine(-1),
          czErrFileName(LUMOX2_NULL_), czErrMessage(LUMOX2_NULL_), arrSourceSymbols(LUMOX2_NULL_) {}
#undef LUMOX2_NULL_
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
