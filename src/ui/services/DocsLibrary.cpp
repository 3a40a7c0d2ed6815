#include "ui/services/DocsLibrary.h"

#include "core/runtime/Runtime.h"
#include "core/util/HandOff.h"
#include "ui/model/Ports.h"
#include "ui/bridge/MainAnchor.h"
#include "ui/bridge/MainThread.h"

#include <QFileSystemWatcher>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <set>
#include <sys/stat.h>
#include <unordered_map>

namespace didid {

namespace fs = std::filesystem;

namespace {

// The standard spelling of a folder: no "." or ".." parts and no trailing "/".
fs::path libraryStandard(const fs::path& p) {
    auto out = p.lexically_normal();
    auto text = out.native();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return fs::path(text);
}

Timestamp libraryTime(const struct timespec& t) {
    using namespace std::chrono;
    return Timestamp(duration_cast<milliseconds>(seconds(t.tv_sec) + nanoseconds(t.tv_nsec)));
}

} // namespace

DocsLibrary::DocsLibrary(Runtime* runtime, std::shared_ptr<UiTimers> timers, QObject* parent)
    : QObject(parent), runtime_(runtime), timers_(std::move(timers)), anchor_(MainAnchor::make(this)),
      scanner_(&DocsLibrary::scan), watchThread_(new QThread(this)), watcher_(new QFileSystemWatcher) {
    watcher_->moveToThread(watchThread_);
    connect(watchThread_, &QThread::finished, watcher_, &QObject::deleteLater);
    // Qt's wait for a thread's end is one the sanitizer cannot see: what the watcher's thread
    // made before it ended is ordered before what this one frees after the wait.
    connect(
        watchThread_, &QThread::finished, watchThread_, [t = watchThread_] { handoff::release(t); },
        Qt::DirectConnection);
    // Said on the watcher's thread, heard on this one.
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { refresh(); });
    watchThread_->start();
}

DocsLibrary::~DocsLibrary() {
    anchor_->clear();
    watchThread_->quit();
    watchThread_->wait();
    handoff::acquire(watchThread_);
}

void DocsLibrary::onWatcher(std::function<void(QFileSystemWatcher&)> change) {
    using Change = std::function<void(QFileSystemWatcher&)>;
    // Ordered across Qt's queue where it runs, and where it is dropped unrun.
    std::shared_ptr<Change> work(new Change(std::move(change)), [](Change* p) {
        handoff::acquire(p);
        delete p;
    });
    // Qt's copy of the call holds the only reference: the change ends on the watcher's thread.
    const void* at = work.get();
    auto call = [w = watcher_, work = std::move(work)] {
        handoff::acquire(work.get());
        (*work)(*w);
    };
    handoff::release(at);
    QMetaObject::invokeMethod(watcher_, std::move(call), Qt::QueuedConnection);
}

void DocsLibrary::track(const std::optional<fs::path>& folder) {
    std::optional<fs::path> next;
    if (folder && !folder->empty()) next = libraryStandard(*folder);
    if (next == root_) return;
    stop();
    root_ = next;
    Q_EMIT rootChanged();
    if (!items_.empty()) {
        items_.clear();
        Q_EMIT itemsChanged();
    }
    if (loaded_) {
        loaded_ = false;
        Q_EMIT loadedChanged();
    }
    if (!root_) return;
    // The root's watch is armed before the first scan: a doc written meanwhile is in the
    // scan or heard by the watch.
    arm({root_->string()}, true);
    schedulePoll();
}

void DocsLibrary::stop() {
    ++generation_;
    asked_.clear();
    onWatcher([](QFileSystemWatcher& w) {
        auto watched = w.directories();
        if (!watched.isEmpty()) w.removePaths(watched);
    });
}

void DocsLibrary::schedulePoll() {
    if (!timers_) return;
    auto generation = generation_;
    timers_->after(kPoll, this, [this, generation] {
        // A poll of a folder no longer followed ends there.
        if (generation != generation_) return;
        refresh();
        schedulePoll();
    });
}

void DocsLibrary::refresh() {
    // Without a runtime (a model over no office) there is no pool to scan on.
    if (!root_ || !runtime_) return;
    if (scanning_) {
        rescanQueued_ = true;
        return;
    }
    scanning_ = true;
    ++scansStarted_;
    auto folder = *root_;
    auto scanner = scanner_;
    auto done = [this, folder](std::optional<std::vector<DocItem>> list, std::exception_ptr) {
        applyScan(folder, list ? std::move(*list) : std::vector<DocItem>{});
    };
    // A read: the quit cancels it.
    startJob<std::vector<DocItem>>(anchor_, *runtime_, JobKind::read, [scanner, folder] { return scanner(folder); },
                                              std::move(done));
}

void DocsLibrary::applyScan(const fs::path& scanned, std::vector<DocItem> list) {
    scanning_ = false;
    // Another folder is followed now: its own scan comes (or came) after this one.
    if (root_ != scanned) {
        rescanQueued_ = false;
        refresh();
        return;
    }
    if (list != items_) {
        items_ = std::move(list);
        Q_EMIT itemsChanged();
    }
    // Loaded once a scan found no folder left to watch; else the scan after the new
    // watches is the one that loads.
    if (syncWatchers()) markLoaded();
    if (rescanQueued_) {
        rescanQueued_ = false;
        refresh();
    }
}

void DocsLibrary::makeRoot(const fs::path& root) {
    // A folder that cannot be made fails the add that follows, with its own reason.
    std::error_code ec;
    fs::create_directories(root, ec);
}

void DocsLibrary::markLoaded() {
    if (loaded_) return;
    loaded_ = true;
    Q_EMIT loadedChanged();
}

// The folders are added on the watcher's thread; back here, a folder newly watched is
// scanned again (what changed in it before its watch was armed is found by that scan), and
// one that could not be watched (not there yet) is tried again after the next scan.
void DocsLibrary::arm(std::vector<std::string> folders, bool scanAfter) {
    QStringList paths;
    for (const auto& f : folders)
        paths.push_back(QString::fromStdString(f));
    onWatcher([anchor = anchor_, self = this, generation = generation_, paths, scanAfter](QFileSystemWatcher& w) {
        QStringList fresh;
        for (const auto& p : paths)
            if (!w.directories().contains(p)) fresh.push_back(p);
        QStringList failed = fresh.isEmpty() ? QStringList{} : w.addPaths(fresh);
        bool added = failed.size() < fresh.size();
        anchor->post([self, generation, failed, added, scanAfter] {
            // Posted through the anchor: runs only while the library lives.
            if (generation != self->generation_) return;
            for (const auto& f : failed)
                self->asked_.erase(f.toStdString());
            if (added || scanAfter) self->refresh();
            else self->markLoaded();
        });
    });
    for (auto& f : folders)
        asked_.insert(std::move(f));
}

bool DocsLibrary::syncWatchers() {
    if (!root_) return true;
    std::vector<std::string> wanted{root_->string()};
    for (const auto& item : items_) {
        if (wanted.size() >= kMaxWatched) break;
        if (item.isFolder) wanted.push_back(item.path);
    }
    std::set<std::string> keep(wanted.begin(), wanted.end());
    QStringList drop;
    for (auto it = asked_.begin(); it != asked_.end();)
        if (keep.count(*it)) ++it;
        else {
            drop.push_back(QString::fromStdString(*it));
            it = asked_.erase(it);
        }
    if (!drop.isEmpty())
        onWatcher([drop](QFileSystemWatcher& w) {
            QStringList watched;
            for (const auto& d : drop)
                if (w.directories().contains(d)) watched.push_back(d);
            if (!watched.isEmpty()) w.removePaths(watched);
        });
    std::vector<std::string> fresh;
    for (const auto& f : wanted)
        if (!asked_.count(f)) fresh.push_back(f);
    if (fresh.empty()) return true;
    arm(std::move(fresh), false);
    return false;
}

std::vector<std::string> DocsLibrary::watchedFolders() const {
    QStringList watched;
    QMetaObject::invokeMethod(
        watcher_,
        [&watched, w = watcher_] {
            watched = w->directories();
            handoff::release(&watched);
        },
        Qt::BlockingQueuedConnection);
    handoff::acquire(&watched);
    std::vector<std::string> out;
    for (const auto& d : watched)
        out.push_back(d.toStdString());
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<DocItem> DocsLibrary::scan(const fs::path& folder) {
    std::vector<DocItem> out;
    std::error_code ec;
    auto root = libraryStandard(folder);
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    if (ec) return out;
    std::string prefix = root.native();
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    std::unordered_map<std::string, int> children;
    for (fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        if (out.size() >= kMaxEntries) break;
        const auto& path = it->path();
        const auto& native = path.native();
        auto slash = native.rfind('/');
        if (slash != std::string::npos && slash + 1 < native.size() && native[slash + 1] == '.') {
            // Hidden: neither listed nor walked into.
            it.disable_recursion_pending();
            continue;
        }
        if (native.compare(0, prefix.size(), prefix) != 0) continue;
        DocItem item;
        item.path = native;
        item.relativePath = native.substr(prefix.size());
        struct stat st {};
        if (::stat(native.c_str(), &st) == 0 || ::lstat(native.c_str(), &st) == 0) {
            item.isFolder = S_ISDIR(st.st_mode);
            item.size = item.isFolder ? 0 : static_cast<int64_t>(st.st_size);
            item.modified = libraryTime(st.st_mtim);
        }
        children[item.parentPath()] += 1;
        out.push_back(std::move(item));
    }
    for (auto& item : out)
        if (item.isFolder)
            if (auto c = children.find(item.relativePath); c != children.end()) item.childCount = c->second;
    std::stable_sort(out.begin(), out.end(), [](const DocItem& a, const DocItem& b) { return a.modified > b.modified; });
    return out;
}

} // namespace didid
