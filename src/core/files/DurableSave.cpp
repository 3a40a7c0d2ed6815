/*
 * Writes the bytes into a temporary file in the target's folder, then gives that file its final
 * name by rename, swap or hard link. The public functions check the thread and open the folder as
 * a Folder; the replacing ones hand it to replaceIn() or replaceIfIn(), the creating ones link the
 * name themselves. The temporary file is created, renamed and removed through the folder's
 * descriptor, so the Folder must outlive the TempFile. A TempFile that still has a name when it
 * goes unlinks it, which clears up after a failure, a refusal, a swap or a link alike.
 */
#include "core/files/DurableSave.h"

#include "core/files/Beneath.h"
#include "core/runtime/OffGuiThread.h"

#include <cerrno>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace didid::DurableSave {

namespace fs = std::filesystem;

namespace {

// Callers pass errno as an argument, so it is read before the message is built. `[[noreturn]]`
// lets createNewNamed() end in this call without a return value.
[[noreturn]] void fail(const std::string& what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// A written, flushed temporary file in a folder (open as `dir`); removed unless it was
// given a name.
class TempFile {
public:
    // `dir` is borrowed: it must stay open until the destructor has run, which unlinks through it.
    // `folder` only serves to build path().
    TempFile(int dir, const fs::path& folder, std::string_view bytes, mode_t mode) : dir_(dir), folder_(folder) {
        // One short name whatever the target's length (names stop at 255 bytes).
        int fd = -1;
        // O_EXCL turns a name already present into EEXIST, the one error that draws another name.
        // After 100 taken names errno still holds EEXIST, which is then thrown.
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            name_ = ".didid-save.tmp-" + randomSuffix();
            fd = ::openat(dir_, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) {
            int e = errno;
            name_.clear();
            fail("Could not create a file in", folder_, e);
        }
        // A throwing constructor runs no destructor: remove the file here.
        auto failWith = [&](int e) {
            ::close(fd);
            ::unlinkat(dir_, name_.c_str(), 0);
            fail("Could not write the file", path(), e);
        };
        // A write may take fewer bytes than asked: if 4 of 10 are taken, the next round writes 6
        // from offset 4. With no bytes the loop is skipped and the file stays empty.
        for (size_t done = 0; done < bytes.size();) {
            ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                failWith(errno);
            }
            done += size_t(n);
        }
        // The mode given to openat() is cut by the umask, this one is not, and until here the file
        // is open to its owner alone. It comes before the fsync so that the flush covers the mode
        // too.
        if (::fchmod(fd, mode) != 0) failWith(errno);
        if (::fsync(fd) != 0) failWith(errno);
        // failWith() would close the descriptor a second time, and Linux has released it even when
        // close reports an error. errno is saved because the unlink may change it.
        if (::close(fd) != 0) {
            int e = errno;
            ::unlinkat(dir_, name_.c_str(), 0);
            fail("Could not write the file", path(), e);
        }
    }
    ~TempFile() {
        if (!name_.empty()) ::unlinkat(dir_, name_.c_str(), 0);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& name() const { return name_; }
    fs::path path() const { return folder_ / name_; }
    // The file now lives under its real name: nothing to remove.
    void keep() { name_.clear(); }

private:
    static std::string randomSuffix() {
        static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        unsigned char raw[8] = {};
        if (::getrandom(raw, sizeof raw, 0) != static_cast<ssize_t>(sizeof raw)) {
            static std::atomic<uint64_t> counter{0};
            uint64_t n = counter++ ^ (uint64_t(::getpid()) << 32);
            for (auto& c : raw) c = static_cast<unsigned char>(n >>= 8);
        }
        std::string out;
        // `sizeof` counts the closing zero byte, hence the minus one: 62 letters, so a byte of 200
        // gives index 14, "o".
        for (unsigned char c : raw) out += letters[c % (sizeof letters - 1)];
        return out;
    }

    int dir_;
    fs::path folder_;
    std::string name_;
};

fs::path folderOf(const fs::path& path) {
    auto parent = path.parent_path();
    // A bare name such as "notes.txt" has an empty parent, which cannot be opened; "." stands for
    // the current folder.
    return parent.empty() ? fs::path(".") : parent;
}

// A folder opened where its path leads, or below a root (Beneath); throws when it cannot be.
class Folder {
public:
    explicit Folder(const fs::path& folder) : path_(folder) {
        fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) fail("Could not open the folder", path_, errno);
    }
    Folder(const fs::path& root, const fs::path& folder) : path_(folder) {
        fd_ = Beneath::openFolder(root, path_);
        if (fd_ < 0) fail("Could not open the folder", path_, errno);
    }
    ~Folder() { ::close(fd_); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    int fd() const { return fd_; }
    const fs::path& path() const { return path_; }
    // The folder's entry for a new name reaches the disk too.
    void sync() const { ::fsync(fd_); }

private:
    fs::path path_;
    int fd_ = -1;
};

std::string nameIn(const fs::path& path) { return path.filename().string(); }

void replaceIn(const Folder& folder, const fs::path& path, std::string_view bytes, mode_t mode) {
    TempFile temp(folder.fd(), folder.path(), bytes, mode);
    if (::renameat(folder.fd(), temp.name().c_str(), folder.fd(), nameIn(path).c_str()) != 0)
        fail("Could not replace the file", path, errno);
    // Only after the rename has succeeded: until then the destructor must still remove the file,
    // and from then on the temporary name is no longer ours to unlink.
    temp.keep();
    folder.sync();
}

// Of the ways out, only the plain rename calls keep(). The others leave the temporary name set, so
// the destructor removes whatever lies under it by then: the new bytes when refused or swapped
// back, the replaced file after a swap that stands.
bool replaceIfIn(const Folder& folder, const fs::path& path, std::string_view bytes, mode_t mode,
                 const std::function<bool()>& stillWanted,
                 const std::function<bool(const fs::path& replaced)>& untouched) {
    TempFile temp(folder.fd(), folder.path(), bytes, mode);
    if (!stillWanted()) return false;
    const std::string name = nameIn(path);
    if (untouched) {
        if (::renameat2(folder.fd(), temp.name().c_str(), folder.fd(), name.c_str(), RENAME_EXCHANGE) == 0) {
            if (!untouched(temp.path())) {
                if (::renameat2(folder.fd(), temp.name().c_str(), folder.fd(), name.c_str(), RENAME_EXCHANGE) != 0)
                    fail("Could not put the file back", path, errno);
                return false; // the new bytes, now under the temporary name, go with it
            }
            // The temporary name now holds the replaced file, which goes with it.
            folder.sync();
            return true;
        }
        // No file to swap with (a plain rename then), or a file system that cannot swap.
        if (errno != ENOENT && errno != EINVAL && errno != ENOSYS)
            fail("Could not replace the file", path, errno);
    }
    // Reached without `untouched`, or when the swap was not possible; `untouched` is not asked on
    // this way.
    if (::renameat(folder.fd(), temp.name().c_str(), folder.fd(), name.c_str()) != 0)
        fail("Could not replace the file", path, errno);
    temp.keep();
    folder.sync();
    return true;
}

} // namespace

void replace(const fs::path& path, std::string_view bytes, mode_t mode) {
    checkOffGuiThread("durable save");
    // The Folder is a temporary that lives until the whole statement ends, so its descriptor stays
    // open throughout replaceIn().
    replaceIn(Folder(folderOf(path)), path, bytes, mode);
}

void replaceBelow(const fs::path& root, const fs::path& path, std::string_view bytes, mode_t mode) {
    checkOffGuiThread("durable save");
    replaceIn(Folder(root, folderOf(path)), path, bytes, mode);
}

bool replaceIf(const fs::path& path, std::string_view bytes, mode_t mode, const std::function<bool()>& stillWanted,
               const std::function<bool(const fs::path& replaced)>& untouched) {
    checkOffGuiThread("durable save");
    return replaceIfIn(Folder(folderOf(path)), path, bytes, mode, stillWanted, untouched);
}

bool replaceIfBelow(const fs::path& root, const fs::path& path, std::string_view bytes, mode_t mode,
                    const std::function<bool()>& stillWanted,
                    const std::function<bool(const fs::path& replaced)>& untouched) {
    checkOffGuiThread("durable save");
    return replaceIfIn(Folder(root, folderOf(path)), path, bytes, mode, stillWanted, untouched);
}

bool createNew(const fs::path& path, std::string_view bytes, mode_t mode) {
    checkOffGuiThread("durable save");
    // Declared before `temp` so that it is destroyed after it: the unlink in TempFile's destructor
    // needs the descriptor open.
    Folder folder(folderOf(path));
    TempFile temp(folder.fd(), folder.path(), bytes, mode);
    // The link is a second name for the same file. keep() is not called, so the destructor takes
    // the temporary name away and the file is left with one name.
    if (::linkat(folder.fd(), temp.name().c_str(), folder.fd(), nameIn(path).c_str(), 0) != 0) {
        if (errno == EEXIST) return false;
        fail("Could not save the file", path, errno);
    }
    folder.sync();
    return true;
}

fs::path createNewNamed(const fs::path& folderPath, std::string_view bytes, mode_t mode,
                        const std::function<std::string(int n)>& nameFor, int attempts) {
    checkOffGuiThread("durable save");
    Folder folder(folderPath);
    TempFile temp(folder.fd(), folder.path(), bytes, mode);
    fs::path path;
    // If the first two names are taken, two links fail with EEXIST and the third attempt links the
    // same temporary file. With `attempts` below 1 no name is tried, and the error thrown carries
    // an empty path.
    for (int n = 1; n <= attempts; ++n) {
        path = folderPath / nameFor(n);
        if (::linkat(folder.fd(), temp.name().c_str(), AT_FDCWD, path.c_str(), 0) == 0) {
            folder.sync();
            return path;
        }
        if (errno != EEXIST) fail("Could not save the file", path, errno);
    }
    fail("Could not save the file", path, EEXIST);
}

} // namespace didid::DurableSave
