#include "core/memory/FileWatcher.h"

#include <array>
#include <cerrno>
#include <future>
#include <sys/inotify.h>
#include <unistd.h>

namespace didid {

namespace {

constexpr uint32_t fileEvents =
    IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE;
constexpr uint32_t watchMask = fileEvents | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

} // namespace

// Touched on the strand only, once reading has started.
struct FileWatcher::State : std::enable_shared_from_this<State> {
    State(Strand s, std::filesystem::path r, Callback c)
        : strand(std::move(s)), root(std::move(r)), callback(std::move(c)), fd(strand) {}

    Strand strand;
    std::filesystem::path root;
    Callback callback;
    asio::posix::stream_descriptor fd;
    std::map<int, std::string> folders; // watch descriptor to folder path
    bool stopped = false;

    int native() { return fd.native_handle(); }

    void addTree(const std::filesystem::path& folder, std::vector<std::string>& found) {
        int wd = inotify_add_watch(native(), folder.c_str(), watchMask | IN_ONLYDIR);
        if (wd < 0) return;
        folders[wd] = folder.string();
        std::error_code ec;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code typeError;
            if (it->is_directory(typeError) && !it->is_symlink(typeError))
                addTree(it->path(), found);
            else
                found.push_back(it->path().string());
        }
    }

    void forget(const std::string& folder) {
        // A folder moved or removed takes the folders below it along; where one turns up
        // again (a move inside the tree) it is watched anew under its new path.
        std::string prefix = folder + "/";
        for (auto it = folders.begin(); it != folders.end();) {
            if (it->second == folder || it->second.starts_with(prefix)) {
                inotify_rm_watch(native(), it->first);
                it = folders.erase(it);
            } else {
                ++it;
            }
        }
    }

    void waitForEvents() {
        fd.async_wait(asio::posix::stream_descriptor::wait_read, [self = shared_from_this()](std::error_code ec) {
            if (ec || self->stopped) return;
            self->readEvents();
            if (!self->stopped) self->waitForEvents();
        });
    }

    void readEvents() {
        alignas(inotify_event) std::array<char, 64 * 1024> buffer{};
        std::vector<std::string> changed;
        while (true) {
            ssize_t n = ::read(native(), buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break; // EAGAIN: everything read
            for (ssize_t at = 0; at < n;) {
                auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->mask & IN_IGNORED) {
                    folders.erase(event->wd);
                    continue;
                }
                auto folder = folders.find(event->wd);
                if (folder == folders.end() || event->len == 0) continue;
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
        if (!changed.empty()) callback(std::move(changed));
    }

    void close() {
        stopped = true;
        std::error_code ignored;
        fd.close(ignored);
        folders.clear();
        callback = nullptr;
    }
};

FileWatcher::FileWatcher(Runtime& runtime, Strand strand, std::filesystem::path root, Callback callback)
    : runtime_(runtime), state_(std::make_shared<State>(std::move(strand), std::move(root), std::move(callback))) {}

FileWatcher::~FileWatcher() { stop(); }

bool FileWatcher::start() {
    if (running_) return true;
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return false;
    state_->fd.assign(fd);
    std::vector<std::string> existing;
    state_->addTree(state_->root, existing);
    if (state_->folders.empty()) {
        std::error_code ignored;
        state_->fd.close(ignored);
        return false;
    }
    running_ = true;
    // Files already there are no change: only events from now on count.
    asio::post(state_->strand, [s = state_] {
        if (!s->stopped) s->waitForEvents();
    });
    return true;
}

void FileWatcher::stop() {
    if (!running_) return;
    running_ = false;
    if (runtime_.stopped() || (runtime_.stopping() && runtime_.onOwnThread())) {
        // Either no thread of the runtime runs any more, or this is one of them and the
        // shutdown waits for it: the strand will not run the close.
        state_->close();
        return;
    }
    auto closed = std::make_shared<std::promise<void>>();
    auto done = closed->get_future();
    asio::post(state_->strand, [s = state_, closed] {
        s->close();
        closed->set_value();
    });
    // While the runtime shuts down the close may never run; once its threads are joined
    // nothing else touches the watch and it is closed here.
    while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        if (runtime_.stopped()) {
            state_->close();
            return;
        }
    }
}

} // namespace didid
