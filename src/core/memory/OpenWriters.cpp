#include "core/memory/OpenWriters.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace didid {

namespace {

struct Dir {
    DIR* dir;
    explicit Dir(DIR* d) : dir(d) {}
    ~Dir() {
        if (dir) ::closedir(dir);
    }
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;
};

bool isNumber(const char* name) {
    if (!*name) return false;
    for (const char* c = name; *c; ++c)
        if (*c < '0' || *c > '9') return false;
    return true;
}

// The access mode of descriptor `fd` of a process, from its fdinfo ("flags:\t0100002").
bool writable(int fdinfoDir, const char* fd) {
    int info = ::openat(fdinfoDir, fd, O_RDONLY | O_CLOEXEC);
    if (info < 0) return false; // closed meanwhile
    char buf[256];
    ssize_t n = ::read(info, buf, sizeof buf - 1);
    ::close(info);
    if (n <= 0) return false;
    buf[n] = '\0';
    const char* flags = std::strstr(buf, "flags:");
    if (!flags) return false;
    long mode = std::strtol(flags + 6, nullptr, 8);
    return (mode & O_ACCMODE) != O_RDONLY;
}

} // namespace

bool heldOpenForWriting(const std::filesystem::path& path) {
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) return false;
    Dir proc(::opendir("/proc"));
    if (!proc.dir) return false;
    while (dirent* process = ::readdir(proc.dir)) {
        if (!isNumber(process->d_name)) continue;
        std::string base = std::string("/proc/") + process->d_name;
        Dir fds(::opendir((base + "/fd").c_str()));
        if (!fds.dir) continue; // gone, or another user's
        int fdinfo = ::open((base + "/fdinfo").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fdinfo < 0) continue;
        bool found = false;
        int fdDir = ::dirfd(fds.dir);
        while (dirent* fd = ::readdir(fds.dir)) {
            if (!isNumber(fd->d_name)) continue;
            struct stat st {};
            // Follows the link to what the descriptor holds, without opening it.
            if (::fstatat(fdDir, fd->d_name, &st, 0) != 0) continue;
            if (st.st_ino != target.st_ino || st.st_dev != target.st_dev) continue;
            if (writable(fdinfo, fd->d_name)) {
                found = true;
                break;
            }
        }
        ::close(fdinfo);
        if (found) return true;
    }
    return false;
}

} // namespace didid
