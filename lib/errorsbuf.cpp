/*
 * Keeps error locations in one static list, appended at the back and read from the front, so the
 * reported location is the first one recorded. The list has no lock of its own; compile uses it
 * under its mutex. An empty list yields an empty description, line -1 and a placeholder file name.
 */
#include "errorsbuf.h"

#include <cstring>

namespace {

void storedesc(char (&dest)[1024], std::string const& text) {
    std::size_t n = text.size() < sizeof dest - 1 ? text.size() : sizeof dest - 1;
    std::memcpy(dest, text.data(), n);
    dest[n] = '\0';
}

} // namespace

std::list<ErrorInfo> CompilationErrors::errorsList;

ErrorInfo::ErrorInfo() : line(0) {
    desc[0] = '\0';
}

void CompilationErrors::Add(int line, std::string file, const char* desc) {
    ErrorInfo info;
    info.line = line;
    info.file = std::move(file);
    if (desc != nullptr && desc[0] != '\0') {
        // Two blanks, a tab, a blank and "nop" leave " nop", with the last blank kept. Text of
        // blanks alone is erased whole, as npos erases to the end.
        std::string text(desc);
        // One run of blanks, then one run of tabs; whatever follows stays.
        text.erase(0, text.find_first_not_of(' '));
        text.erase(0, text.find_first_not_of('\t'));
        if (!text.empty() && text.back() == '\n') text.pop_back();
        storedesc(info.desc, text);
    }
    errorsList.push_back(info);
}

void CompilationErrors::Add(std::string, int line, std::string file, const char* desc) {
    ErrorInfo info;
    info.line = line;
    info.file = std::move(file);
    storedesc(info.desc, desc != nullptr ? std::string(desc) : std::string());
    errorsList.push_back(info);
}

std::string CompilationErrors::GetErrorFullDesc() {
    return errorsList.empty() ? std::string() : std::string(errorsList.front().desc);
}

int CompilationErrors::GetErrorFileLine() {
    return errorsList.empty() ? -1 : errorsList.front().line;
}

std::string CompilationErrors::GetErrorFileName() {
    return errorsList.empty() ? std::string("<without information>") : errorsList.front().file;
}

void CompilationErrors::Clear() {
    errorsList.clear();
}
