// The header with nothing included before it, and the record from its constructor.
#include "lumox2.h"

int main() {
    COMPILED_INFO r;
    return r.czCompiled == nullptr && r.iCompiledSize == -1 ? 0 : 1;
}
