/* Prints the installed library's "--version" answer. */
#include <lumox2.h>
#include <stdio.h>
#include <stdlib.h>

int main(void) {
    COMPILED_INFO r = {NULL, -1, -1, NULL, NULL, NULL};
    int rc = compile("--version", "", &r);
    if (rc == 0 && r.czCompiled) printf("%s\n", r.czCompiled);
    /* free ignores NULL, so the fields the call left at their initial value can be released
       without a test. */
    free(r.czCompiled);
    free(r.czErrFileName);
    free(r.czErrMessage);
    free(r.arrSourceSymbols);
    return rc;
}
