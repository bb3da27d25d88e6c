// The few operating-system services the library needs: the temporary folder, a private scratch
// file for in-memory sources, the working directory and the kind of a file.
#ifndef LUMOX_PLATFORM_H
#define LUMOX_PLATFORM_H

#include <string>

namespace platform {

// Characters that separate folders in a path on this platform.
const char* pathseparators();

// Whether a path names its file independently of the working directory.
bool isabsolute(std::string const& path);

// Whether a path names a regular file (a link is followed): no folder, device or pipe, which a
// stream may open but never reads as a source, or reads without end.
bool isregularfile(std::string const& path);

// The folder for temporary files: TEMP; on POSIX also TMPDIR, then /tmp. Empty when none is known.
std::string tempfolder();

// A scratch file that nobody else can replace or redirect: a fresh owner-only folder under the
// temporary folder holding one file created exclusively (never through a symbolic link).
class ScratchFile {
public:
    ScratchFile() = default;
    ~ScratchFile();
    ScratchFile(ScratchFile const&) = delete;
    ScratchFile& operator=(ScratchFile const&) = delete;

    // Creates the folder and writes `content` into `name` inside it. On failure returns false and
    // leaves the reason in `error`.
    bool create(std::string const& name, std::string const& content, std::string& error);
    std::string const& path() const { return filepath; }

private:
    // Both paths are built before anything is created, so that removing what exists allocates
    // nothing and memory exhausted midway leaves nothing behind.
    std::string folder;
    std::string filepath;
    bool foldermade = false;
    bool filemade = false;
};

// How many CPUs the calling thread (on Windows, the process) may run on: its affinity, as a CPU set
// from taskset or a container leaves fewer than the machine has; the machine's count where the
// affinity is not known, and 0 when neither is.
unsigned usablecpus();

// Changes the working directory; false when it could not be changed.
bool changedir(std::string const& folder);

// Whether the library's std::cout and std::cerr are the host's own: on POSIX it loads the system's
// shared C++ runtime; the Windows DLL carries a runtime of its own, whose streams no host sees.
#ifdef _WIN32
constexpr bool hoststreams = false;
#else
constexpr bool hoststreams = true;
#endif

} // namespace platform

#endif
