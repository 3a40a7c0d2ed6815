/*
 * Finds the processes that hold a file open for writing by matching the device and inode of their
 * descriptors under /proc against the file's own. One scan serves both public functions: the
 * yes-or-no question ends it at the first writer, the listing goes through every process it can
 * read. Nothing is kept between calls, so an answer describes only the moment of its scan.
 */
#include "core/memory/OpenWriters.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace didid {

namespace {

// Closes the directory on every way out of a scope, including the scan's many `continue`s. It may
// hold null after a failed opendir, so users test `dir` first.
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

// The open flags of descriptor `fd` of a process, from its fdinfo ("flags:\t0100002");
// -1 when it is closed meanwhile.
long flagsOf(int fdinfoDir, const char* fd) {
    int info = ::openat(fdinfoDir, fd, O_RDONLY | O_CLOEXEC);
    if (info < 0) return -1;
    char buf[256];
    // One byte stays free for the terminator that strstr relies on.
    ssize_t n = ::read(info, buf, sizeof buf - 1);
    ::close(info);
    if (n <= 0) return -1;
    buf[n] = '\0';
    const char* flags = std::strstr(buf, "flags:");
    if (!flags) return -1;
    // The value is octal and strtol skips the tab before it: "0100002" masked with O_ACCMODE gives
    // 2, which is O_RDWR, so a writer.
    return std::strtol(flags + 6, nullptr, 8);
}

std::string commandName(const std::string& base) {
    int fd = ::open((base + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buf[64];
    ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (n <= 0) return {};
    std::string name(buf, static_cast<size_t>(n));
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

// The writers of `path`; with `firstOnly`, the search ends at the first.
std::vector<OpenWriter> findWriters(const std::filesystem::path& path, bool firstOnly) {
    std::vector<OpenWriter> out;
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) return out;
    Dir proc(::opendir("/proc"));
    if (!proc.dir) return out;
    while (dirent* process = ::readdir(proc.dir)) {
        if (!isNumber(process->d_name)) continue;
        std::string base = std::string("/proc/") + process->d_name;
        Dir fds(::opendir((base + "/fd").c_str()));
        if (!fds.dir) continue; // gone, or another user's
        int fdinfo = ::open((base + "/fdinfo").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fdinfo < 0) continue;
        std::optional<OpenWriter> found;
        int fdDir = ::dirfd(fds.dir);
        while (dirent* fd = ::readdir(fds.dir)) {
            if (!isNumber(fd->d_name)) continue;
            struct stat st {};
            // Follows the link to what the descriptor holds, without opening it.
            if (::fstatat(fdDir, fd->d_name, &st, 0) != 0) continue;
            // Inode numbers are unique only within one device, so both must match.
            if (st.st_ino != target.st_ino || st.st_dev != target.st_dev) continue;
            long flags = flagsOf(fdinfo, fd->d_name);
            // O_RDONLY is 0 and cannot be tested as a bit; the access mode has to be masked out
            // and compared.
            if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) continue;
            if (!found) found = OpenWriter{static_cast<pid_t>(std::atol(process->d_name)), {}, true};
            // One descriptor without O_APPEND is enough to clear this for the whole process, so a
            // full listing must look at all of them.
            if (!(flags & O_APPEND)) found->appendsOnly = false;
            if (firstOnly) break;
        }
        ::close(fdinfo);
        if (!found) continue;
        found->name = commandName(base);
        out.push_back(std::move(*found));
        if (firstOnly) break;
    }
    return out;
}

} // namespace

bool heldOpenForWriting(const std::filesystem::path& path) { return !findWriters(path, true).empty(); }

std::vector<OpenWriter> openWriters(const std::filesystem::path& path) { return findWriters(path, false); }

} // namespace didid
