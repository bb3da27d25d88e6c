#ifndef _WIN32

#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#ifdef __linux__
#include <sched.h>
#endif
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {

const char* pathseparators() {
    return "/";
}

bool isabsolute(std::string const& path) {
    return !path.empty() && path[0] == '/';
}

bool isregularfile(std::string const& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string tempfolder() {
    for (char const* var : {"TEMP", "TMPDIR"}) {
        char const* value = std::getenv(var);
        // An empty variable counts as unset, so the result is never empty and create may look at
        // its last character.
        if (value && *value) return value;
    }
    return "/tmp";
}

ScratchFile::~ScratchFile() {
    if (filemade) ::unlink(filepath.c_str());
    if (foldermade) ::rmdir(folder.c_str());
}

bool ScratchFile::create(std::string const& name, std::string const& content, std::string& error) {
    std::string base = tempfolder();
    if (base.back() != '/') base += '/';
    folder = base + "lumox2-XXXXXX";
    filepath = folder + "/" + name;
    // mkdtemp makes the folder with mode 0700, its name written over the X's in place.
    if (!::mkdtemp(folder.data())) {
        error = "cannot create a temporary folder in " + base + ": " + std::strerror(errno);
        return false;
    }
    foldermade = true;
    std::copy(folder.begin(), folder.end(), filepath.begin());
    int fd = ::open(filepath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot create " + filepath + ": " + std::strerror(errno);
        return false;
    }
    filemade = true;
    char const* p = content.data();
    size_t left = content.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Closed before the message, whose memory may run out.
            int const failure = errno;
            ::close(fd);
            error = "cannot write " + filepath + ": " + std::strerror(failure);
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (::close(fd) != 0) {
        error = "cannot write " + filepath + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

unsigned usablecpus() {
#ifdef __linux__
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    // The kernel refuses a set narrower than its own CPU mask: grow it, up to a bound no kernel
    // configuration reaches.
    const int MaxCpus = 1 << 16;
    for (int cpus = 2 * CPU_SETSIZE; errno == EINVAL && cpus <= MaxCpus; cpus *= 2) {
        cpu_set_t* grown = CPU_ALLOC(cpus);
        if (!grown) break;
        std::size_t const size = CPU_ALLOC_SIZE(cpus);
        int const got = ::sched_getaffinity(0, size, grown);
        int const failure = errno;
        int const count = got == 0 ? CPU_COUNT_S(size, grown) : 0;
        CPU_FREE(grown);
        if (got == 0) return static_cast<unsigned>(count);
        errno = failure;
    }
#endif
    return std::thread::hardware_concurrency();
}

bool changedir(std::string const& folder) {
    return ::chdir(folder.c_str()) == 0;
}

} // namespace platform

#endif
