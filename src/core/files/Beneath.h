#pragma once

// Opening what lies below a folder that others may write (a workspace, where agents keep
// shells): the folder itself is taken where it leads (its owner put it there), but no part
// of the path below it may be a symbolic link or lead out of it, so a folder an agent
// turned into a link reaches nothing outside. One walk from the folder's descriptor, the
// kernel's (`openat2` with `RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS`) where it has one, else
// each component opened with `O_NOFOLLOW`: what is checked is what is used, whatever is
// renamed meanwhile. Failures come back as -1 with errno: ELOOP when a link was met (the
// last component included), EXDEV when the path is not below the folder. Blocking (disk):
// off the GUI and I/O threads.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace didid::Beneath {

// How the path is walked: by the kernel where it can (`openat2`), or one component at a
// time (the fallback, also asked for by tests).
enum class Walk { kernel, components };

// Opens `path`, a path below `root`, with `flags` (and `mode` for O_CREAT); the descriptor,
// which the caller closes, or -1. O_NOFOLLOW and O_CLOEXEC are always added.
int open(const std::filesystem::path& root, const std::filesystem::path& path, int flags, mode_t mode = 0,
         Walk walk = Walk::kernel);
// The folder `folder` (`root` itself or one below it) opened for use as a directory
// descriptor (openat, renameat, fstatat); -1 as above, ENOTDIR when it is no folder.
int openFolder(const std::filesystem::path& root, const std::filesystem::path& folder, Walk walk = Walk::kernel);
// Creates the folders missing from `root` down to `folder`, none through a link, and
// returns `folder` opened as openFolder() does; -1 as above. `root` itself is made as
// Paths::ensure makes a folder.
int makeFolders(const std::filesystem::path& root, const std::filesystem::path& folder, Walk walk = Walk::kernel);

// The first component of `path` below `root` that is a symbolic link, as a path (root /
// the components up to it), or nothing when none is; for telling the CEO what was refused.
std::optional<std::filesystem::path> firstLink(const std::filesystem::path& root, const std::filesystem::path& path);

// `path` relative to `root`, both made absolute and normal; nothing when it is not below
// `root` (or is `root` itself).
std::optional<std::filesystem::path> below(const std::filesystem::path& root, const std::filesystem::path& path);

// A descriptor closed when it goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd();
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

} // namespace didid::Beneath
