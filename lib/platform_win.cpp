#ifdef _WIN32

#include "platform.h"

#include <cstdlib>
#include <direct.h>
#include <windows.h>

namespace platform {

const char* pathseparators() {
    return "\\/";
}

std::string tempfolder() {
    char const* value = std::getenv("TEMP");
    return value ? value : "";
}

ScratchFile::~ScratchFile() {
    if (!filepath.empty()) ::DeleteFileA(filepath.c_str());
    if (!folder.empty()) ::RemoveDirectoryA(folder.c_str());
}

namespace {
std::string lasterror() {
    return "system error " + std::to_string(::GetLastError());
}
} // namespace

bool ScratchFile::create(std::string const& name, std::string const& content, std::string& error) {
    std::string base = tempfolder();
    if (base.empty()) {
        error = "TEMP is not set";
        return false;
    }
    if (base.back() != '\\' && base.back() != '/') base += '\\';
    // A fresh folder with an unpredictable name; the user's TEMP is private to that user.
    for (int attempt = 0; attempt < 100 && folder.empty(); ++attempt) {
        LARGE_INTEGER t;
        ::QueryPerformanceCounter(&t);
        unsigned long long tag =
            static_cast<unsigned long long>(t.QuadPart) * 6364136223846793005ULL +
            ::GetCurrentProcessId() + static_cast<unsigned>(attempt);
        char suffix[17];
        for (int i = 0; i < 16; ++i)
            suffix[i] = "0123456789abcdef"[(tag >> (i * 4)) & 0xF];
        suffix[16] = '\0';
        std::string candidate = base + "lumox2-" + suffix;
        if (::CreateDirectoryA(candidate.c_str(), nullptr))
            folder = candidate;
        else if (::GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    if (folder.empty()) {
        error = "cannot create a temporary folder in " + base + ": " + lasterror();
        return false;
    }
    std::string file = folder + "\\" + name;
    HANDLE h = ::CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = "cannot create " + file + ": " + lasterror();
        return false;
    }
    filepath = file;
    char const* p = content.data();
    size_t left = content.size();
    bool ok = true;
    while (ok && left > 0) {
        DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD written = 0;
        ok = ::WriteFile(h, p, chunk, &written, nullptr) && written == chunk;
        p += written;
        left -= written;
    }
    if (!ok) error = "cannot write " + file + ": " + lasterror();
    ::CloseHandle(h);
    return ok;
}

bool changedir(std::string const& folder) {
    return ::_chdir(folder.c_str()) == 0;
}

} // namespace platform

#endif
