#include "core/files/DurableSave.h"

#include "core/runtime/OffGuiThread.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace didid::DurableSave {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// A written, flushed temporary file in a folder; removed unless it was given a name.
class TempFile {
public:
    TempFile(const fs::path& folder, std::string_view bytes, mode_t mode) {
        // One short name whatever the target's length (names stop at 255 bytes).
        path_ = (folder / ".didid-save.tmp-XXXXXX").string();
        int fd = ::mkostemp(path_.data(), O_CLOEXEC);
        if (fd < 0) {
            int e = errno;
            path_.clear();
            fail("Could not create a file in", folder, e);
        }
        // A throwing constructor runs no destructor: remove the file here.
        auto failWith = [&](int e) {
            ::close(fd);
            ::unlink(path_.c_str());
            fail("Could not write the file", path_, e);
        };
        for (size_t done = 0; done < bytes.size();) {
            ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                failWith(errno);
            }
            done += size_t(n);
        }
        if (::fchmod(fd, mode) != 0) failWith(errno);
        if (::fsync(fd) != 0) failWith(errno);
        if (::close(fd) != 0) {
            int e = errno;
            ::unlink(path_.c_str());
            fail("Could not write the file", path_, e);
        }
    }
    ~TempFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return path_; }
    // The file now lives under its real name: nothing to remove.
    void keep() { path_.clear(); }

private:
    std::string path_;
};

// The folder's entry for the new name reaches the disk too.
void syncFolder(const fs::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

fs::path folderOf(const fs::path& path) {
    auto parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

} // namespace

void replace(const fs::path& path, std::string_view bytes, mode_t mode) {
    checkOffGuiThread("durable save");
    fs::path folder = folderOf(path);
    TempFile temp(folder, bytes, mode);
    if (::rename(temp.path().c_str(), path.c_str()) != 0) fail("Could not replace the file", path, errno);
    temp.keep();
    syncFolder(folder);
}

bool replaceIf(const fs::path& path, std::string_view bytes, mode_t mode, const std::function<bool()>& stillWanted,
               const std::function<bool(const fs::path& replaced)>& untouched) {
    checkOffGuiThread("durable save");
    fs::path folder = folderOf(path);
    TempFile temp(folder, bytes, mode);
    if (!stillWanted()) return false;
    if (untouched) {
        if (::renameat2(AT_FDCWD, temp.path().c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
            if (!untouched(temp.path())) {
                if (::renameat2(AT_FDCWD, temp.path().c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0)
                    fail("Could not put the file back", path, errno);
                return false; // the new bytes, now under the temporary name, go with it
            }
            // The temporary name now holds the replaced file, which goes with it.
            syncFolder(folder);
            return true;
        }
        // No file to swap with (a plain rename then), or a file system that cannot swap.
        if (errno != ENOENT && errno != EINVAL && errno != ENOSYS)
            fail("Could not replace the file", path, errno);
    }
    if (::rename(temp.path().c_str(), path.c_str()) != 0) fail("Could not replace the file", path, errno);
    temp.keep();
    syncFolder(folder);
    return true;
}

bool createNew(const fs::path& path, std::string_view bytes, mode_t mode) {
    checkOffGuiThread("durable save");
    fs::path folder = folderOf(path);
    TempFile temp(folder, bytes, mode);
    if (::link(temp.path().c_str(), path.c_str()) != 0) {
        if (errno == EEXIST) return false;
        fail("Could not save the file", path, errno);
    }
    syncFolder(folder);
    return true;
}

fs::path createNewNamed(const fs::path& folder, std::string_view bytes, mode_t mode,
                        const std::function<std::string(int n)>& nameFor, int attempts) {
    checkOffGuiThread("durable save");
    TempFile temp(folder, bytes, mode);
    fs::path path;
    for (int n = 1; n <= attempts; ++n) {
        path = folder / nameFor(n);
        if (::link(temp.path().c_str(), path.c_str()) == 0) {
            syncFolder(folder);
            return path;
        }
        if (errno != EEXIST) fail("Could not save the file", path, errno);
    }
    fail("Could not save the file", path, EEXIST);
}

} // namespace didid::DurableSave
