// The engine's error catalogue: exception classes and the static error objects.
#ifndef LUMOX_ASM_ERRORS_H
#define LUMOX_ASM_ERRORS_H

namespace lumox_impl {}

#endif
