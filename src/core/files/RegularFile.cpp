#include "core/files/RegularFile.h"

#include "core/runtime/OffGuiThread.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace didid::RegularFile {

int open(const char* path, Read& result) {
    checkOffGuiThread("file read");
    // Non-blocking, so that opening a pipe returns at once; a regular file reads the same.
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        result = errno == ENOENT || errno == ENOTDIR ? Read::missing : Read::unreadable;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result = S_ISREG(st.st_mode) ? Read::unreadable : Read::notRegular;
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

Bytes read(const std::filesystem::path& path, int64_t limit) {
    Bytes out;
    out.result = readInto(path.c_str(), limit, out.data);
    return out;
}

} // namespace didid::RegularFile
