// A host program's view of the library: the shared library loaded at run time, `compile` called
// through the public header only.
#ifndef LUMOX_TESTS_SHARED_LIBRARY_H
#define LUMOX_TESTS_SHARED_LIBRARY_H

#include "lumox2.h"

#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace lumox_test {

typedef int (*CompileFunc)(const char*, const char*, COMPILED_INFO*);

#ifdef _WIN32
inline const char* const libraryname = "bin\\Lumox2.dll";
inline void* openlibrary(const char* path) {
    return reinterpret_cast<void*>(::LoadLibraryA(path));
}
inline void* findsymbol(void* lib, const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(lib), name));
}
#else
inline const char* const libraryname = "bin/libLumox2.so";
inline void* openlibrary(const char* path) {
    return ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
}
inline void* findsymbol(void* lib, const char* name) {
    return ::dlsym(lib, name);
}
#endif

// Null when the library or its export cannot be loaded.
inline CompileFunc libcompile() {
    static CompileFunc func = [] {
        // ctest runs the test in the build folder, whose bin/ holds the library.
        void* lib = openlibrary(libraryname);
        return lib ? reinterpret_cast<CompileFunc>(findsymbol(lib, "compile")) : nullptr;
    }();
    return func;
}

// A result record that frees what the library handed over.
struct Result : COMPILED_INFO {
    int ret = -99;
    ~Result() {
        std::free(czCompiled);
        std::free(czErrFileName);
        std::free(czErrMessage);
        std::free(arrSourceSymbols);
    }
    // The load address (two bytes) followed by the code.
    std::string code() const {
        return czCompiled && iCompiledSize >= 0
                   ? std::string(czCompiled, static_cast<size_t>(iCompiledSize) + 2)
                   : std::string();
    }
    std::string message() const { return czErrMessage ? czErrMessage : ""; }
    std::string file() const { return czErrFileName ? czErrFileName : ""; }
};

inline void run(Result& r, const char* mode, const char* text) {
    r.ret = libcompile()(mode, text, &r);
}

} // namespace lumox_test

#endif
