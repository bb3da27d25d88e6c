/* Links the embedded library directly and prints the code of one assembly. */
#include <lumox2.h>
#include <stdio.h>
#include <stdlib.h>

int main(void) {
    COMPILED_INFO r = {NULL, -1, -1, NULL, NULL, NULL};
    int rc = compile("", " ORG 8000H\n LD A,1\n RET\n", &r);
    if (rc == 0)
        for (int i = 0; i < r.iCompiledSize + 2; ++i)
            printf("%02X%s", (unsigned char)r.czCompiled[i], i < r.iCompiledSize + 1 ? " " : "\n");
    else
        printf("%s line %d: %s", r.czErrFileName, r.iErrFileLine, r.czErrMessage);
    free(r.czCompiled);
    free(r.czErrFileName);
    free(r.czErrMessage);
    free(r.arrSourceSymbols);
    return rc;
}
