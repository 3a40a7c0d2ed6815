#pragma once

// The files of a project folder, as paths relative to it, for @-mentions: git's tracked
// and unignored untracked files when the folder is in a work tree, else a walk of the
// folder. A listing is reused for 60 seconds, and one still being made is shared by every
// caller of the same folder. The maps live on the interface thread; git and the walk run
// on the runtime, so no listing ever blocks the window.

#include "git/Git.h"

#include <QObject>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace didid {

class MainAnchor;
class Runtime;

class ProjectFileIndex : public QObject {
    Q_OBJECT

public:
    using Listing = std::shared_ptr<const std::vector<std::string>>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr size_t kMaxFiles = 20000;
    static constexpr std::chrono::seconds kFresh{60};
    static constexpr double kGitTimeoutSeconds = 20;

    // `clock` stands in for the steady clock in tests.
    explicit ProjectFileIndex(Runtime& runtime, Clock clock = {}, QObject* parent = nullptr);
    ~ProjectFileIndex() override;

    // The listing of `root` (used exactly as given) on this thread: at once from a fresh
    // cache entry, else when the running or a new load ends. Never fails. `git.runtime`
    // is filled in when unset.
    void files(const std::string& root, Git git, std::function<void(Listing)> done);

    // The walk: files and other non-folders, no hidden names, nothing below a hidden or
    // skip-listed folder, no folder symlink followed; the first `cap` met, sorted.
    static std::vector<std::string> walk(const std::string& root, size_t cap = kMaxFiles);
    // git's listing made into a listing: no duplicates, sorted, capped.
    static std::vector<std::string> fromGit(std::vector<std::string> records, size_t cap = kMaxFiles);

    // Loads started so far (a test's view of sharing and caching).
    size_t loadsStarted() const { return loadsStarted_; }

private:
    struct Entry {
        std::chrono::steady_clock::time_point at;
        Listing files;
    };
    void finish(const std::string& root, std::vector<std::string> files);

    Runtime& runtime_;
    Clock clock_;
    std::shared_ptr<MainAnchor> anchor_;
    std::map<std::string, Entry> cache_;
    std::map<std::string, std::vector<std::function<void(Listing)>>> loading_;
    size_t loadsStarted_ = 0;
};

} // namespace didid
