// What the regression driver needs from the operating system: loading the library, the console
// colours and the working directory.
#ifndef LUMOX_DRIVER_PLATFORM_H
#define LUMOX_DRIVER_PLATFORM_H

#include <string>

namespace driverplatform {

// Path of the library relative to the working directory, and the folder separator.
extern const char* const librarypath;
extern const char separator;

// Loads the library; on failure returns null and sets `code` and `text` to the system's reason.
void* loadlibrary(const char* path, long& code, std::string& text);
// Address of an export, or null.
void* findsymbol(void* library, const char* name);

// Console colours. `saveconsole` returns false when the console cannot be queried.
enum Colour { BrightGreen = 0x0A, BrightRed = 0x0C };
bool saveconsole();
void setcolour(Colour colour);
void restorecolour();

// The working directory, empty when it cannot be read.
std::string currentdir();

} // namespace driverplatform

#endif
