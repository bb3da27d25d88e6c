/* A minimal host as an editor or build tool would write it: load the library, assemble one source
   file, write the code bytes (without the two load-address bytes) to a file.
   Usage: lumox2_host LIBRARY SOURCE OUTPUT */
#include "lumox2.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef int (*compile_func)(const char*, const char*, COMPILED_INFO*);

static void release(COMPILED_INFO* r) {
    free(r->czCompiled);
    free(r->czErrFileName);
    free(r->czErrMessage);
    free(r->arrSourceSymbols);
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s LIBRARY SOURCE OUTPUT\n", argv[0]);
        return 2;
    }
    /* "--binfile" moves the working directory to the source's folder: fix the output path now. */
    char output[PATH_MAX];
    if (argv[3][0] == '/') {
        snprintf(output, sizeof output, "%s", argv[3]);
    } else {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd) ||
            snprintf(output, sizeof output, "%s/%s", cwd, argv[3]) >= (int)sizeof output) {
            fprintf(stderr, "%s: output path too long\n", argv[3]);
            return 2;
        }
    }

    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    compile_func compile_ = (compile_func)dlsym(lib, "compile");
    if (!compile_) {
        fprintf(stderr, "%s\n", dlerror());
        dlclose(lib);
        return 2;
    }

    COMPILED_INFO r;
    memset(&r, 0, sizeof r);
    r.iCompiledSize = -1;
    r.iErrFileLine = -1;
    int status = 0;
    if (compile_("--binfile", argv[2], &r) != 0) {
        const char* msg = r.czErrMessage ? r.czErrMessage : "compile failed\n";
        size_t len = strlen(msg);
        fprintf(stderr, "%s:%d: %s%s", r.czErrFileName ? r.czErrFileName : argv[2], r.iErrFileLine,
                msg, len && msg[len - 1] == '\n' ? "" : "\n");
        status = 1;
    } else {
        FILE* f = fopen(output, "wb");
        size_t size = r.iCompiledSize > 0 ? (size_t)r.iCompiledSize : 0;
        if (!f || fwrite(r.czCompiled + 2, 1, size, f) != size || fclose(f) != 0) {
            perror(output);
            status = 1;
        }
    }
    release(&r);
    dlclose(lib);
    return status;
}
