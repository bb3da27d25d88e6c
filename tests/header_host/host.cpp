// The same host as a C++ program, where the record starts from its constructor.
#include "host.c"
