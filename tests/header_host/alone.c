/* The header with nothing included before it, and the record's initialiser as it gives it. */
#include "lumox2.h"

int main(void) {
    COMPILED_INFO r = {NULL, -1, -1, NULL, NULL, NULL};
    return r.czCompiled == NULL && r.iCompiledSize == -1 ? 0 : 1;
}
