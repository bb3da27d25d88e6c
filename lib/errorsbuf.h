// The process-wide list of recorded error locations, read by the library entry after a failure.
#ifndef LUMOX_ERRORSBUF_H
#define LUMOX_ERRORSBUF_H

#include <list>
#include <string>

struct ErrorInfo {
    ErrorInfo();

    int line;
    std::string file;
    // Always terminated, at most 1023 characters of text.
    char desc[1024];
};

class CompilationErrors {
public:
    CompilationErrors() = delete;

    // Appends a location; a non-empty description loses one leading run of blanks, then one of
    // tabs, and one final newline.
    static void Add(int line, std::string file, const char* desc);
    // Appends a location unchanged; the message is not stored.
    static void Add(std::string message, int line, std::string file, const char* desc);

    // Readers of the first (earliest) record.
    static std::string GetErrorFullDesc();
    static int GetErrorFileLine();
    static std::string GetErrorFileName();
    static void Clear();

    static std::list<ErrorInfo> errorsList;
};

#endif
