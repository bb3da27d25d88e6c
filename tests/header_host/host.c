/* A host written from lumox2.h alone: a query, a success with its symbols and a failure, each call
   from a fresh record, every field the library placed freed. Compiled as C and, through host.cpp,
   as C++. */
#include "lumox2.h"

#include <stdio.h>
#include <stdlib.h>

static void release(COMPILED_INFO* r) {
    free(r->czCompiled);
    free(r->czErrFileName);
    free(r->czErrMessage);
    free(r->arrSourceSymbols);
}

static int assemble(const char* mode, const char* text) {
#ifdef __cplusplus
    COMPILED_INFO r;
#else
    COMPILED_INFO r = {NULL, -1, -1, NULL, NULL, NULL};
#endif
    int i;
    int rc = compile(mode, text, &r);
    if (rc == 0 && r.iCompiledSize < 0) { /* a query: the answer alone */
        printf("%s\n", r.czCompiled);
    } else if (rc == 0) { /* the load address, low byte first, then the code */
        for (i = 0; i < r.iCompiledSize + 2; ++i)
            printf("%02X%s", (unsigned char)r.czCompiled[i], i < r.iCompiledSize + 1 ? " " : "\n");
        if (r.arrSourceSymbols) printf("%s", r.arrSourceSymbols);
    } else { /* the file is the call's temporary source, gone by now */
        printf("line %d: %s", r.iErrFileLine, r.czErrMessage ? r.czErrMessage : "failed\n");
    }
    release(&r);
    return rc;
}

int main(void) {
    int failures = 0;
    failures += assemble("--version", NULL);
    failures += assemble("", " ORG 8000H\nSTART: LD A,1\n RET\n");
    failures += 1 - assemble("", " NOP\n LD A,NOPE\n");
    return failures;
}
