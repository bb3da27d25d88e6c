/* A host of the installed library: assemble one source, print the code or the error. */
#include <lumox2.h>
#include <stdio.h>
#include <stdlib.h>

int main(void) {
    COMPILED_INFO r = {NULL, -1, -1, NULL, NULL, NULL};
    int rc = compile("", " ORG 8000H\n LD A,1\n RET\n", &r);
    if (rc == 0) /* the load address, low byte first, then the code */
        for (int i = 0; i < r.iCompiledSize + 2; ++i)
            printf("%02X%s", (unsigned char)r.czCompiled[i], i < r.iCompiledSize + 1 ? " " : "\n");
    else /* a failure need not name a file; memory may run out for the message */
        printf("%s line %d: %s", r.czErrFileName ? r.czErrFileName : "(no file)", r.iErrFileLine,
               r.czErrMessage ? r.czErrMessage : "failed\n");
    free(r.czCompiled);
    free(r.czErrFileName);
    free(r.czErrMessage);
    free(r.arrSourceSymbols);
    return rc;
}
