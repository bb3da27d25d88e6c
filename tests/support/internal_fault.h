// What counts as an internal fault: a failure that is the assembler's own mistake, whatever the
// source says. The engine throws a std::logic_error for one; an exception from outside
// std::exception is one too. `compile` reports the two under fixed prefixes. Free of GoogleTest:
// the fuzz target counts the same faults as findings.
#ifndef LUMOX_TESTS_INTERNAL_FAULT_H
#define LUMOX_TESTS_INTERNAL_FAULT_H

#include <exception>
#include <stdexcept>
#include <string>

namespace lumox_test {

// The exception that ended a run of the Asm facade.
inline bool internalfault(std::exception const& e) {
    return dynamic_cast<std::logic_error const*>(&e) != nullptr;
}

// The message `compile` returned. Only the exact prefixes count: a source message may quote a
// token such as "errors".
inline bool internalfaultmessage(std::string const& message) {
    return message.rfind("Unexpected error: ", 0) == 0 ||
           message.rfind("ERROR: Unexpected exception", 0) == 0;
}

} // namespace lumox_test

#endif
