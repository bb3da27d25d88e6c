/*
 * Implements the platform services with the Windows API. ScratchFile::create takes the folder from
 * tempfolder, builds an access list for the current user with PrivateAccess, tries folder names
 * until one can be made, and writes the file in chunks. Each path is kept as soon as its object
 * exists, so the destructor can clean up after a partial failure. Error text uses the thread's
 * last error code, so it must be built before another system call replaces that code.
 */
#ifdef _WIN32

#include "platform.h"

#include <cstdlib>
#include <direct.h>
#include <vector>
#include <windows.h>

namespace platform {

const char* pathseparators() {
    return "\\/";
}

bool isabsolute(std::string const& path) {
    auto separator = [](char c) { return c == '\\' || c == '/'; };
    // A path such as \a.asm counts as absolute, while C:a.asm does not: it depends on the current
    // folder of that drive.
    if (!path.empty() && separator(path[0])) return true;
    return path.size() > 2 && path[1] == ':' && separator(path[2]);
}

bool isregularfile(std::string const& path) {
    // The attributes do not tell a device (NUL, CON, COM1, in any folder) from a file; the type of
    // an opened handle does. Opening for attributes only reads nothing and meets no sharing lock.
    HANDLE h = ::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    // The device check comes first, so that file information is asked only of a disk handle; the
    // answer is kept so that the handle is closed either way.
    bool const regular = ::GetFileType(h) == FILE_TYPE_DISK &&
                         ::GetFileInformationByHandle(h, &info) &&
                         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    ::CloseHandle(h);
    return regular;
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

// Grants the current user alone full access, inherited by what the folder holds; a shared TEMP
// would otherwise hand its own permissions down to the folder.
class PrivateAccess {
public:
    // Any failed step returns with ready still false, so get gives null. attributes points to
    // descriptor and descriptor to acl, both held by this object, so it must stay in place,
    // uncopied, until the folder is made.
    PrivateAccess() {
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        user.resize(size);
        bool ok = size != 0 && ::GetTokenInformation(token, TokenUser, user.data(), size, &size);
        ::CloseHandle(token);
        if (!ok) return;
        PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
        // ACCESS_ALLOWED_ACE already holds the first four bytes of the SID, so this is four more
        // than needed: 8 + 12 + 28 = 48 for a 28-byte SID.
        DWORD aclsize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid);
        acl.resize(aclsize);
        PACL list = reinterpret_cast<PACL>(acl.data());
        if (!::InitializeAcl(list, aclsize, ACL_REVISION) ||
            !::AddAccessAllowedAceEx(list, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                                     FILE_ALL_ACCESS, sid) ||
            !::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
            !::SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE) ||
            !::SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
            return;
        attributes.nLength = sizeof attributes;
        attributes.lpSecurityDescriptor = &descriptor;
        attributes.bInheritHandle = FALSE;
        ready = true;
    }
    SECURITY_ATTRIBUTES* get() { return ready ? &attributes : nullptr; }

private:
    std::vector<unsigned char> user;
    std::vector<unsigned char> acl;
    SECURITY_DESCRIPTOR descriptor{};
    SECURITY_ATTRIBUTES attributes{};
    bool ready = false;
};
} // namespace

bool ScratchFile::create(std::string const& name, std::string const& content, std::string& error) {
    std::string base = tempfolder();
    if (base.empty()) {
        error = "TEMP is not set";
        return false;
    }
    if (base.back() != '\\' && base.back() != '/') base += '\\';
    PrivateAccess access;
    // A null pointer would make CreateDirectoryA use default permissions, so creation stops here
    // instead.
    if (!access.get()) {
        error = "cannot make a private temporary folder: " + lasterror();
        return false;
    }
    // A fresh folder with an unpredictable name that only this user can enter.
    for (int attempt = 0; attempt < 100 && folder.empty(); ++attempt) {
        LARGE_INTEGER t;
        ::QueryPerformanceCounter(&t);
        unsigned long long tag =
            static_cast<unsigned long long>(t.QuadPart) * 6364136223846793005ULL +
            ::GetCurrentProcessId() + static_cast<unsigned>(attempt);
        char suffix[17];
        // The lowest four bits come first: a tag of 0x1F gives f1 followed by fourteen zeros.
        for (int i = 0; i < 16; ++i)
            suffix[i] = "0123456789abcdef"[(tag >> (i * 4)) & 0xF];
        suffix[16] = '\0';
        std::string candidate = base + "lumox2-" + suffix;
        // A name already taken leads to another try with a fresh counter reading, up to 100 in
        // all; any other error ends the loop.
        if (::CreateDirectoryA(candidate.c_str(), access.get()))
            folder = candidate;
        else if (::GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    if (folder.empty()) {
        error = "cannot create a temporary folder in " + base + ": " + lasterror();
        return false;
    }
    std::string file = folder + "\\" + name;
    // CREATE_NEW fails if the name exists. A share mode of 0 bars other opens until the handle is
    // closed, which must happen before the source is loaded.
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
        // WriteFile takes a 32-bit count, so larger content is split: 0x50000000 bytes go out as
        // 0x40000000 and 0x10000000.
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
