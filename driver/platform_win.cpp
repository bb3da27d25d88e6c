/*
 * Gives the regression driver the same services through the Windows API, and is empty elsewhere.
 * saveconsole stores the console's attributes, which restorecolour later puts back, so it has to
 * run before the first coloured output.
 */
#ifdef _WIN32

#include "platform.h"

#include <cstdio>
#include <direct.h>
#include <windows.h>

namespace driverplatform {

const char* const librarypath = "..\\bin\\Lumox2.dll";
const char separator = '\\';

void* loadlibrary(const char* path, long& code, std::string& text) {
    HMODULE module = ::LoadLibraryA(path);
    if (!module) {
        // Read straight after the failure, before another system call can replace the code.
        code = static_cast<long>(::GetLastError());
        text = "LoadLibraryA failed";
    }
    return reinterpret_cast<void*>(module);
}

void* findsymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

namespace {
CONSOLE_SCREEN_BUFFER_INFO infoCon;
} // namespace

bool saveconsole() {
    return ::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &infoCon) != 0;
}

void setcolour(Colour colour) {
    // Text still buffered would otherwise appear in the new colour.
    std::fflush(stdout);
    ::SetConsoleTextAttribute(::GetStdHandle(STD_OUTPUT_HANDLE), static_cast<WORD>(colour));
}

void restorecolour() {
    std::fflush(stdout);
    ::SetConsoleTextAttribute(::GetStdHandle(STD_OUTPUT_HANDLE), infoCon.wAttributes);
}

std::string currentdir() {
    char buffer[1000];
    return ::_getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

} // namespace driverplatform

#endif
