/*
 * Implements the platform services with POSIX calls. ScratchFile::create makes a folder, then a
 * file in it, and notes each name as soon as the object exists, so the destructor can clean up
 * after a failure half way. Failures come back as false with text from errno.
 */
#ifndef _WIN32

#include "platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
    if (!filepath.empty()) ::unlink(filepath.c_str());
    if (!folder.empty()) ::rmdir(folder.c_str());
}

bool ScratchFile::create(std::string const& name, std::string const& content, std::string& error) {
    std::string base = tempfolder();
    if (base.back() != '/') base += '/';
    std::string templ = base + "lumox2-XXXXXX";
    // mkdtemp replaces the X's in place, which needs a writable, terminated buffer.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    // mkdtemp makes the folder with mode 0700.
    if (!::mkdtemp(buf.data())) {
        error = "cannot create a temporary folder in " + base + ": " + std::strerror(errno);
        return false;
    }
    folder = buf.data();
    std::string file = folder + "/" + name;
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot create " + file + ": " + std::strerror(errno);
        return false;
    }
    filepath = file;
    char const* p = content.data();
    size_t left = content.size();
    while (left > 0) {
        // write may take fewer bytes than asked; the loop goes on from there, and repeats a call
        // broken by a signal.
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = "cannot write " + file + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // Some file systems report a failed write only at close.
    if (::close(fd) != 0) {
        error = "cannot write " + file + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool changedir(std::string const& folder) {
    return ::chdir(folder.c_str()) == 0;
}

} // namespace platform

#endif
