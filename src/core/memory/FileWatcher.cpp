#include "core/memory/FileWatcher.h"

#include <array>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace didid {

namespace {

constexpr uint32_t fileEvents =
    IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE;
constexpr uint32_t watchMask = fileEvents | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

} // namespace

FileWatcher::FileWatcher(std::filesystem::path root, Callback callback)
    : root_(std::move(root)), callback_(std::move(callback)) {}

FileWatcher::~FileWatcher() { stop(); }

bool FileWatcher::start() {
    if (thread_.joinable()) return true;
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0) return false;
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_ < 0) {
        ::close(inotify_);
        inotify_ = -1;
        return false;
    }
    std::vector<std::string> existing;
    addTree(root_, existing);
    if (folders_.empty()) {
        ::close(inotify_);
        ::close(wake_);
        inotify_ = wake_ = -1;
        return false;
    }
    // Files already there are no change: only events from now on count.
    thread_ = std::thread([this] { run(); });
    return true;
}

void FileWatcher::stop() {
    if (thread_.joinable()) {
        uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
        thread_.join();
    }
    if (inotify_ >= 0) ::close(inotify_);
    if (wake_ >= 0) ::close(wake_);
    inotify_ = wake_ = -1;
    folders_.clear();
}

void FileWatcher::addTree(const std::filesystem::path& folder, std::vector<std::string>& found) {
    int wd = inotify_add_watch(inotify_, folder.c_str(), watchMask | IN_ONLYDIR);
    if (wd < 0) return;
    folders_[wd] = folder.string();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError) && !it->is_symlink(typeError))
            addTree(it->path(), found);
        else
            found.push_back(it->path().string());
    }
}

void FileWatcher::forget(const std::string& folder) {
    // A folder moved or removed takes the folders below it along; where one turns up
    // again (a move inside the tree) it is watched anew under its new path.
    std::string prefix = folder + "/";
    for (auto it = folders_.begin(); it != folders_.end();) {
        if (it->second == folder || it->second.starts_with(prefix)) {
            inotify_rm_watch(inotify_, it->first);
            it = folders_.erase(it);
        } else {
            ++it;
        }
    }
}

void FileWatcher::run() {
    alignas(inotify_event) std::array<char, 64 * 1024> buffer{};
    std::array<pollfd, 2> fds{pollfd{inotify_, POLLIN, 0}, pollfd{wake_, POLLIN, 0}};
    while (true) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        std::vector<std::string> changed;
        while (true) {
            ssize_t n = ::read(inotify_, buffer.data(), buffer.size());
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->mask & IN_IGNORED) {
                    folders_.erase(event->wd);
                    continue;
                }
                auto folder = folders_.find(event->wd);
                if (folder == folders_.end() || event->len == 0) continue;
                std::string path = folder->second + "/" + event->name;
                if (event->mask & IN_ISDIR) {
                    if (event->mask & (IN_CREATE | IN_MOVED_TO))
                        addTree(path, changed);
                    else if (event->mask & IN_MOVED_FROM)
                        forget(path);
                    continue;
                }
                if (event->mask & fileEvents) changed.push_back(std::move(path));
            }
        }
        if (!changed.empty()) callback_(std::move(changed));
    }
}

} // namespace didid
