#include "core/files/Beneath.h"

#include "core/paths/Paths.h"
#include "core/runtime/OffGuiThread.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <vector>

namespace didid::Beneath {

namespace fs = std::filesystem;

namespace {

// Set once the kernel said it has no openat2 (older kernels, some sandboxes).
std::atomic<bool> noOpenat2{false};

int openRoot(const fs::path& root) {
    // The root is where its owner put it: a link to it is followed.
    return ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

std::vector<std::string> componentsOf(const fs::path& relative) {
    std::vector<std::string> out;
    for (const auto& part : relative) {
        std::string name = part.string();
        if (name.empty() || name == ".") continue;
        out.push_back(std::move(name));
    }
    return out;
}

// After a component failed to open: ELOOP when it is a link, whatever the open said.
int classified(int dir, const std::string& name, int error) {
    if (error == ENOTDIR || error == ELOOP) {
        struct stat st {};
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) return ELOOP;
    }
    return error;
}

int failWith(int error) {
    errno = error;
    return -1;
}

// One component at a time from `rootFd`, each folder opened without following a link.
int walkComponents(int rootFd, const std::vector<std::string>& parts, int flags, mode_t mode) {
    Fd current;
    int dir = rootFd;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] == "..") return failWith(EXDEV);
        int next = ::openat(dir, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return failWith(classified(dir, parts[i], errno));
        current = Fd(next);
        dir = next;
    }
    const std::string& last = parts.back();
    if (last == "..") return failWith(EXDEV);
    int fd = ::openat(dir, last.c_str(), flags, mode);
    if (fd < 0) return failWith(classified(dir, last, errno));
    return fd;
}

// Whether a component of `relative` below the folder open as `rootFd` is a link.
bool linkBelow(int rootFd, const fs::path& relative) {
    Fd current;
    int dir = rootFd;
    for (const auto& name : componentsOf(relative)) {
        struct stat st {};
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
        if (S_ISLNK(st.st_mode)) return true;
        if (!S_ISDIR(st.st_mode)) return false;
        int next = ::openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return false;
        current = Fd(next);
        dir = next;
    }
    return false;
}

int walkKernel(int rootFd, const fs::path& relative, int flags, mode_t mode) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags);
    // A mode without a file to create is refused (O_TMPFILE includes O_DIRECTORY's bit).
    how.mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    int fd = static_cast<int>(::syscall(SYS_openat2, rootFd, relative.c_str(), &how, sizeof how));
    // A link as the last component of a folder's path is no folder (O_NOFOLLOW): ENOTDIR.
    if (fd < 0 && errno == ENOTDIR && linkBelow(rootFd, relative)) return failWith(ELOOP);
    return fd;
}

int openBelow(const fs::path& root, const fs::path& relative, int flags, mode_t mode, Walk walk) {
    auto parts = componentsOf(relative);
    if (parts.empty()) return failWith(EXDEV);
    Fd rootFd(openRoot(root));
    if (!rootFd) return -1;
    flags |= O_NOFOLLOW | O_CLOEXEC;
    if (walk == Walk::kernel && !noOpenat2.load(std::memory_order_relaxed)) {
        int fd = walkKernel(rootFd.get(), relative, flags, mode);
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return fd;
        // A sandbox may refuse the call itself with EPERM: the walk below says what holds.
        if (errno == ENOSYS) noOpenat2 = true;
    }
    return walkComponents(rootFd.get(), parts, flags, mode);
}

} // namespace

Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

std::optional<fs::path> below(const fs::path& root, const fs::path& path) {
    fs::path base = fs::absolute(root).lexically_normal();
    fs::path full = fs::absolute(path).lexically_normal();
    fs::path relative = full.lexically_relative(base);
    if (relative.empty() || relative == "." || relative.begin()->string() == "..") return std::nullopt;
    return relative;
}

int open(const fs::path& root, const fs::path& path, int flags, mode_t mode, Walk walk) {
    checkOffGuiThread("file open");
    auto relative = below(root, path);
    if (!relative) return failWith(EXDEV);
    return openBelow(root, *relative, flags, mode, walk);
}

int openFolder(const fs::path& root, const fs::path& folder, Walk walk) {
    checkOffGuiThread("folder open");
    constexpr int flags = O_RDONLY | O_DIRECTORY;
    if (fs::absolute(root).lexically_normal() == fs::absolute(folder).lexically_normal())
        return ::open(root.c_str(), flags | O_CLOEXEC);
    auto relative = below(root, folder);
    if (!relative) return failWith(EXDEV);
    return openBelow(root, *relative, flags, 0, walk);
}

int makeFolders(const fs::path& root, const fs::path& folder, Walk walk) {
    checkOffGuiThread("folder creation");
    bool same = fs::absolute(root).lexically_normal() == fs::absolute(folder).lexically_normal();
    auto relative = below(root, folder);
    if (!same && !relative) return failWith(EXDEV);
    try {
        Paths::ensure(root);
    } catch (const fs::filesystem_error& e) {
        return failWith(e.code().value());
    }
    if (same) return openFolder(root, folder, walk);
    Fd current(openRoot(root));
    if (!current) return -1;
    // Made one at a time, each where the folder above it really is: mkdirat never follows a
    // link in its last component, and each folder is entered without following one.
    for (const auto& name : componentsOf(*relative)) {
        if (name == "..") return failWith(EXDEV);
        if (::mkdirat(current.get(), name.c_str(), 0755) != 0 && errno != EEXIST) return -1;
        int next = ::openat(current.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return failWith(classified(current.get(), name, errno));
        current = Fd(next);
    }
    return openFolder(root, folder, walk);
}

std::optional<fs::path> firstLink(const fs::path& root, const fs::path& path) {
    auto relative = below(root, path);
    if (!relative) return std::nullopt;
    Fd current(openRoot(root));
    if (!current) return std::nullopt;
    fs::path reached = root;
    for (const auto& name : componentsOf(*relative)) {
        reached /= name;
        struct stat st {};
        if (::fstatat(current.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
        if (S_ISLNK(st.st_mode)) return reached;
        if (!S_ISDIR(st.st_mode)) return std::nullopt;
        int next = ::openat(current.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return std::nullopt;
        current = Fd(next);
    }
    return std::nullopt;
}

} // namespace didid::Beneath
