#include "git/CoWCopier.h"

#include "core/files/Beneath.h"
#include "core/runtime/Runtime.h"
#include "core/util/BestEffort.h"
#include "core/util/ThreadSafety.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fnmatch.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

namespace didid {

namespace fs = std::filesystem;

namespace {


size_t depth(std::string_view rel) {
    size_t pieces = 0;
    size_t start = 0;
    while (start <= rel.size()) {
        size_t end = rel.find('/', start);
        if (end == std::string_view::npos) end = rel.size();
        if (end > start) ++pieces;
        start = end + 1;
    }
    return pieces;
}

bool matches(const std::vector<std::string>& patterns, const std::string& rel) {
    std::string name = fs::path(rel).filename().string();
    for (const auto& p : patterns)
        if (::fnmatch(p.c_str(), name.c_str(), 0) == 0 || ::fnmatch(p.c_str(), rel.c_str(), 0) == 0) return true;
    return false;
}

bool copyData(int in, int out) {
    if (::ioctl(out, FICLONE, in) == 0) return true;
    for (;;) {
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
        if (n == 0) return true;
        if (n > 0) continue;
        if (errno == EINTR) continue;
        break;
    }
    // copy_file_range is not available across every pair of file systems.
    if (::lseek(in, 0, SEEK_SET) < 0 || ::ftruncate(out, 0) != 0 || ::lseek(out, 0, SEEK_SET) < 0) return false;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += w;
        }
    }
}

// Why a preserved file was not copied, or nothing when it was.
enum class Refused { none, failed, link, pipe, device, other };

// Links are never followed: a link to a key outside the checkout would become a plain
// copy in every worktree, readable where the key was not. A second name of the same file
// (a hard link) is a link too. `in` is the source opened without following a link.
Refused copyOpened(int in, int dstFolder, const char* dst) {
    struct stat st {};
    Refused why = Refused::none;
    if (::fstat(in, &st) != 0) why = Refused::failed;
    else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) why = Refused::pipe;
    else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) why = Refused::device;
    else if (!S_ISREG(st.st_mode)) why = Refused::other;
    else if (st.st_nlink > 1) why = Refused::link;
    if (why != Refused::none) {
        ::close(in);
        return why;
    }
    // A file left at the destination from an earlier try is replaced, never written through.
    ::unlinkat(dstFolder, dst, 0);
    int out = ::openat(dstFolder, dst, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        ::close(in);
        return Refused::failed;
    }
    bool ok = copyData(in, out);
    if (ok) {
        ok = ::fchmod(out, st.st_mode & 07777) == 0;
        timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
    }
    ok = (::close(out) == 0) && ok;
    ::close(in);
    if (!ok) ::unlinkat(dstFolder, dst, 0);
    return ok ? Refused::none : Refused::failed;
}

// Without O_NONBLOCK, opening a named pipe waits for a writer that may never come, and the
// queue job copying it would never end; only regular files are cloned.
constexpr int sourceFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY;

Refused copyRegular(const std::string& src, const std::string& dst) {
    struct stat ls {};
    if (::lstat(src.c_str(), &ls) != 0) return Refused::failed;
    if (S_ISLNK(ls.st_mode)) return Refused::link;
    int in = ::open(src.c_str(), sourceFlags);
    if (in < 0) return errno == ELOOP ? Refused::link : Refused::failed;
    return copyOpened(in, AT_FDCWD, dst.c_str());
}

// The same with `src` below the checkout `from` and the copy made in a folder already open:
// no folder on either way is a link.
Refused copyRegularBelow(const fs::path& from, const fs::path& src, int dstFolder, const std::string& dst) {
    int in = Beneath::open(from, src, sourceFlags);
    if (in < 0) return errno == ELOOP || errno == EXDEV ? Refused::link : Refused::failed;
    return copyOpened(in, dstFolder, dst.c_str());
}

std::string_view refusalText(Refused why) {
    switch (why) {
    case Refused::link: return "is a link";
    case Refused::pipe: return "is a pipe";
    case Refused::device: return "is a device";
    case Refused::other: return "is not a regular file";
    case Refused::none:
    case Refused::failed: break;
    }
    return {};
}

// Each skipped file is told once in a process, not at every new worktree.
Mutex toldLock;
std::set<std::string> toldSkips GUARDED_BY(toldLock);

// Named by its path in the main checkout: the copier does not know the workspace.
void tellSkipped(const Git& git, const std::string& source, Refused why) {
    std::string message = source + " " + std::string(refusalText(why)) + "; skipped";
    {
        MutexLock lock(toldLock);
        if (!toldSkips.insert(message).second) return;
    }
    if (git.runtime) git.runtime->report("worktree.preserve", message);
    else bestEffortFailed("worktree.preserve", message);
}

} // namespace

namespace CoWCopier {

bool cloneFile(const std::string& src, const std::string& dst) { return copyRegular(src, dst) == Refused::none; }

asio::awaitable<void> copyPreserved(Git git, std::string from, std::string to, std::vector<std::string> patterns) {
    if (patterns.empty()) co_return;

    std::vector<std::string> candidates;
    {
        std::error_code ec;
        fs::recursive_directory_iterator it(from, fs::directory_options::skip_permission_denied, ec), end;
        if (ec) it = end;
        for (; it != end; it.increment(ec)) {
            if (ec) break;
            std::string rel = fs::path(it->path()).lexically_relative(from).generic_string();
            if (rel == ".git" || rel.starts_with(".git/") || rel.starts_with("node_modules")) {
                it.disable_recursion_pending();
                continue;
            }
            size_t levels = depth(rel);
            if (levels > 3) {
                it.disable_recursion_pending();
                continue;
            }
            if (levels == 3) it.disable_recursion_pending(); // nothing below is looked at
            if (!matches(patterns, rel)) continue;
            std::error_code sec;
            auto st = fs::status(it->path(), sec);
            if (!sec && fs::exists(st) && !fs::is_directory(st)) candidates.push_back(rel);
        }
    }
    if (candidates.empty()) co_return;

    // Only what git ignores is copied: tracked files come with the worktree, and an
    // untracked file that is not ignored would end up in the task's commits.
    std::string input;
    for (const auto& c : candidates) {
        input += c;
        input += '\0';
    }
    std::string out;
    try {
        out = co_await git.run(gitArgs("check-ignore", "-z", "--stdin"), from, input, 0);
    } catch (const GitError& e) {
        // Status 1: none of them is ignored, so nothing is copied. Any other failure leaves
        // the new worktree without its preserved files; it is told, and the worktree stays.
        if (e.status() != 1) bestEffortFailed("worktree.preserve", e.errorDescription());
        co_return;
    }

    for (const auto& rel : nulRecords(out)) {
        fs::path src = fs::path(from) / rel;
        fs::path dst = fs::path(to) / rel;
        // The worktree is the agent's: a folder there made a link would take the copy (the
        // CEO's key) wherever it leads. Folders are made, and the copy named, below it.
        Beneath::Fd folder(Beneath::makeFolders(to, dst.parent_path()));
        if (!folder) {
            if (errno == ELOOP || errno == EXDEV)
                tellSkipped(git, Beneath::firstLink(to, dst).value_or(dst).string(), Refused::link);
            continue;
        }
        const std::string name = dst.filename().string();
        struct stat there {};
        if (::fstatat(folder.get(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) continue;
        const std::string tmp = name + ".didid-tmp";
        Refused why = copyRegularBelow(from, src, folder.get(), tmp);
        if (why == Refused::none) ::renameat(folder.get(), tmp.c_str(), folder.get(), name.c_str());
        else if (why != Refused::failed) tellSkipped(git, src.string(), why);
    }
}

} // namespace CoWCopier

} // namespace didid
