// Local scope levels for LOCAL, PROC and automatic locals.
#ifndef LUMOX_ASM_LOCAL_H
#define LUMOX_ASM_LOCAL_H

namespace lumox_impl {}

#endif
