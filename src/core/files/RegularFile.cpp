#include "core/files/RegularFile.h"

#include "core/files/Beneath.h"
#include "core/runtime/OffGuiThread.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace didid::RegularFile {

namespace {

// What may be read of an open descriptor: a regular file, of one name where links are
// refused; -1 (closed) otherwise.
int checked(int fd, Read& result, Links links) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result = S_ISREG(st.st_mode) ? Read::unreadable : Read::notRegular;
        ::close(fd);
        return -1;
    }
    // Another name of the file may lie anywhere on the same file system, out of sight.
    if (links == Links::refuse && st.st_nlink > 1) {
        result = Read::linked;
        ::close(fd);
        return -1;
    }
    result = Read::ok;
    return fd;
}

// Non-blocking, so that opening a pipe returns at once; a regular file reads the same.
constexpr int readFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

} // namespace

int open(const char* path, Read& result, Links links) {
    checkOffGuiThread("file read");
    int flags = readFlags;
    if (links == Links::refuse) flags |= O_NOFOLLOW;
    int fd = ::open(path, flags);
    if (fd < 0) {
        if (errno == ELOOP && links == Links::refuse) result = Read::linked;
        else result = errno == ENOENT || errno == ENOTDIR ? Read::missing : Read::unreadable;
        return -1;
    }
    return checked(fd, result, links);
}

int openBelow(const std::filesystem::path& root, const std::filesystem::path& path, Read& result) {
    checkOffGuiThread("file read");
    int fd = Beneath::open(root, path, readFlags);
    if (fd < 0) {
        if (errno == ELOOP || errno == EXDEV) result = Read::linked;
        else result = errno == ENOENT || errno == ENOTDIR ? Read::missing : Read::unreadable;
        return -1;
    }
    return checked(fd, result, Links::refuse);
}

int64_t sizeOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return 0;
    return static_cast<int64_t>(st.st_size);
}

Bytes read(const std::filesystem::path& path, int64_t limit, Links links) {
    Bytes out;
    out.result = readInto(path.c_str(), limit, out.data, links);
    return out;
}

Bytes readBelow(const std::filesystem::path& root, const std::filesystem::path& path, int64_t limit) {
    Bytes out;
    int fd = openBelow(root, path, out.result);
    if (fd >= 0) out.result = readOpened(fd, limit, out.data);
    return out;
}

} // namespace didid::RegularFile
