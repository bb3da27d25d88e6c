/*
 * Gives the regression driver its library loading, terminal colours and working directory through
 * the POSIX calls, and is empty on Windows. saveconsole decides once whether colours are used;
 * until it has run, setcolour and restorecolour do nothing.
 */
#ifndef _WIN32

#include "platform.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace driverplatform {

const char* const librarypath = "../bin/libLumox2.so";
const char separator = '/';

void* loadlibrary(const char* path, long& code, std::string& text) {
    void* handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Kept in a variable because dlerror clears its message once read.
        const char* why = ::dlerror();
        code = 1;
        text = why ? why : "unknown error";
    }
    return handle;
}

void* findsymbol(void* library, const char* name) {
    return ::dlsym(library, name);
}

namespace {
bool usecolour = false;
} // namespace

// Colours only for a terminal, and never when the user asks for none.
bool saveconsole() {
    usecolour = ::isatty(STDOUT_FILENO) && !std::getenv("NO_COLOR");
    return true;
}

void setcolour(Colour colour) {
    if (!usecolour) return;
    std::fflush(stdout);
    std::fputs(colour == BrightGreen ? "\033[92m" : "\033[91m", stdout);
}

void restorecolour() {
    if (!usecolour) return;
    std::fputs("\033[0m", stdout);
    std::fflush(stdout);
}

std::string currentdir() {
    // A path that does not fit, its NUL included, makes getcwd fail and gives an empty string.
    char buffer[1000];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

} // namespace driverplatform

#endif
