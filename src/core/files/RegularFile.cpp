#include "core/files/RegularFile.h"

#include "core/runtime/OffGuiThread.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace didid::RegularFile {

int open(const char* path, Read& result, Links links) {
    checkOffGuiThread("file read");
    // Non-blocking, so that opening a pipe returns at once; a regular file reads the same.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (links == Links::refuse) flags |= O_NOFOLLOW;
    int fd = ::open(path, flags);
    if (fd < 0) {
        if (errno == ELOOP && links == Links::refuse) result = Read::linked;
        else result = errno == ENOENT || errno == ENOTDIR ? Read::missing : Read::unreadable;
        return -1;
    }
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

} // namespace didid::RegularFile
