#pragma once

// Reading a file that anyone may have put in place (an agent, a shell, a link): only a
// regular file is read, the open never blocks (a pipe opens at once and is refused), and
// never more than a limit is kept, so a link to a device or a pipe can neither hang the
// reader nor fill the memory. A link is followed unless `Links::refuse` is asked: then a
// symbolic link is not opened and a file with another name elsewhere (a hard link) is not
// read, so a file its owner writes cannot be made to show another file's text. Blocking
// (disk reads): off the GUI and I/O threads.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace didid::RegularFile {

// `linked`: a symbolic link, or a file of more than one name, where links are refused.
enum class Read { ok, missing, notRegular, unreadable, tooLarge, linked };
enum class Links { follow, refuse };

// Opens `path` for reading when it is a regular file: the descriptor (the caller closes
// it), or -1 with `result` saying why not.
int open(const char* path, Read& result, Links links = Links::follow);
// The size the open file reports (0 when none).
int64_t sizeOf(int fd);

// Takes an open descriptor (`open`'s, which it closes) and reads at most `limit` bytes of
// the file into `out` (any byte buffer with size(), resize() and data(): std::string,
// QByteArray). A file grown past the limit is `tooLarge`; `out` is empty unless the result
// is `ok`.
template <class Buffer> Read readOpened(int fd, int64_t limit, Buffer& out) {
    out.clear();
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // A file may report no size (procfs) or grow while read: the limit alone decides.
    int64_t size = sizeOf(fd);
    int64_t want = std::min<int64_t>(limit + 1, std::max<int64_t>(size, 0) + 1);
    out.resize(static_cast<decltype(out.size())>(std::min<int64_t>(want, int64_t(1) << 20)));
    int64_t have = 0;
    for (;;) {
        if (have == static_cast<int64_t>(out.size())) {
            if (have > limit) break;
            out.resize(static_cast<decltype(out.size())>(std::min<int64_t>(limit + 1, have * 2)));
        }
        auto n = ::read(fd, out.data() + have, static_cast<size_t>(static_cast<int64_t>(out.size()) - have));
        if (n < 0) {
            if (errno == EINTR) continue;
            out.clear();
            return Read::unreadable;
        }
        if (n == 0) break;
        have += n;
    }
    if (have > limit) {
        out.clear();
        return Read::tooLarge;
    }
    out.resize(static_cast<decltype(out.size())>(have));
    return Read::ok;
}

// At most `limit` bytes of the file at `path` into `out`, as readOpened().
template <class Buffer> Read readInto(const char* path, int64_t limit, Buffer& out, Links links = Links::follow) {
    out.clear();
    Read result = Read::unreadable;
    int fd = open(path, result, links);
    if (fd < 0) return result;
    return readOpened(fd, limit, out);
}

// Opens `path` below `root` as open() with links refused, and no folder between them a
// link either (core/files/Beneath): a link anywhere below `root`, or a path not below it,
// is `linked`.
int openBelow(const std::filesystem::path& root, const std::filesystem::path& path, Read& result);

struct Bytes {
    Read result = Read::unreadable;
    std::string data;
};
Bytes read(const std::filesystem::path& path, int64_t limit, Links links = Links::follow);
Bytes readBelow(const std::filesystem::path& root, const std::filesystem::path& path, int64_t limit);

} // namespace didid::RegularFile
