#pragma once

// The docs folder of the open workspace or project as a flat list of every file and
// folder beneath it, newest first. It follows one folder at a time, scans it off the main
// thread (never two scans at once: asks during a scan make one more scan after it), and
// keeps the list current from folder events on up to 64 folders and a poll every 3
// seconds. A folder's watch is armed before the scan that lists what is in it, so nothing
// written after a scan waits for the poll. The list changes only when a scan finds something different. Main thread only;
// the folder watcher lives on a thread of its own, as adding a folder to it looks at the disk.

#include "ui/services/DocsFiles.h"

#include <QObject>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QFileSystemWatcher;
class QThread;

namespace didid {

class MainAnchor;
class Runtime;
class UiTimers;

class DocsLibrary : public QObject {
    Q_OBJECT

public:
    // What a scan does with a folder (the real walk unless a test gives another).
    using Scanner = std::function<std::vector<DocItem>(const std::filesystem::path&)>;

    static constexpr size_t kMaxEntries = 5000;
    static constexpr size_t kMaxWatched = 64;
    static constexpr std::chrono::milliseconds kPoll{3000};

    // Scans on `runtime`'s pool (none without one); polls with `timers`.
    DocsLibrary(Runtime* runtime, std::shared_ptr<UiTimers> timers, QObject* parent = nullptr);
    ~DocsLibrary() override;

    // Follows `folder` (none: nothing). The same folder again, however spelled, changes nothing.
    void track(const std::optional<std::filesystem::path>& folder);
    // Scans the folder again; during a scan, once after it.
    void refresh();
    // Makes the followed folder before the first thing is added to it. Blocking: on the pool,
    // with the add; the scan that follows the add watches it.
    static void makeRoot(const std::filesystem::path& root);

    const std::optional<std::filesystem::path>& root() const { return root_; }
    const std::vector<DocItem>& items() const { return items_; }
    bool loaded() const { return loaded_; }

    // The walk: at most kMaxEntries entries below `folder`, hidden ones left out, newest
    // first (ties in the walk's order), with each folder's count of listed children.
    static std::vector<DocItem> scan(const std::filesystem::path& folder);

    // For tests and benchmarks.
    void setScanner(Scanner scanner) { scanner_ = std::move(scanner); }
    int scansStarted() const { return scansStarted_; }
    bool scanning() const { return scanning_; }
    // What the watcher holds once the changes asked so far are made (waits for its thread).
    std::vector<std::string> watchedFolders() const;

Q_SIGNALS:
    void rootChanged();
    void itemsChanged();
    void loadedChanged();

private:
    void stop();
    void schedulePoll();
    // Watches `folders` (on the watcher's thread), then scans if one is newly watched or
    // `scanAfter`; else marks the list loaded.
    void arm(std::vector<std::string> folders, bool scanAfter);
    // Asks for the watches the list calls for; true when every one was asked for before.
    bool syncWatchers();
    void markLoaded();
    // Runs on the watcher's thread, in the order asked.
    void onWatcher(std::function<void(QFileSystemWatcher&)> change);
    void applyScan(const std::filesystem::path& scanned, std::vector<DocItem> list);

    Runtime* runtime_;
    std::shared_ptr<UiTimers> timers_;
    std::shared_ptr<MainAnchor> anchor_;
    Scanner scanner_;
    QThread* watchThread_ = nullptr;
    QFileSystemWatcher* watcher_ = nullptr;

    std::optional<std::filesystem::path> root_;
    std::vector<DocItem> items_;
    bool loaded_ = false;
    bool scanning_ = false;
    bool rescanQueued_ = false;
    // The folders asked of the watcher (minus those it could not watch), for this root.
    std::set<std::string> asked_;
    // Counts the folders followed: a poll of an earlier one stops.
    uint64_t generation_ = 0;
    int scansStarted_ = 0;
};

} // namespace didid
