/*
 * Keeps one number current through a loop: tick asks git for a status, the result sets the count,
 * and schedule arms the timer that calls tick again. A change of folder raises run_, which lets
 * the old loop die out and starts a new one. Counts polled elsewhere come in through shareWithAll,
 * which goes over a static list that the constructor and destructor keep.
 */
#include "ui/shared/GitSidebarCount.h"

#include "core/model/Project.h"
#include "git/Git.h"
#include "ui/app/AppModel.h"
#include "ui/model/Ports.h"
#include "ui/bridge/MainThread.h"
#include "ui/shared/SameFolder.h"
#include "ui/services/PageServices.h"

#include <algorithm>
#include <vector>

namespace didid {

namespace {
// The counts alive now (main thread only).
std::vector<GitSidebarCount*>& liveCounts() {
    static std::vector<GitSidebarCount*> counts;
    return counts;
}
} // namespace

GitSidebarCount::GitSidebarCount(AppModel* model, QObject* parent)
    : QObject(parent), model_(model), anchor_(MainAnchor::make(this)) {
    liveCounts().push_back(this);
    // Without a model the object stays in the list but has no folder, so it keeps 0 and share
    // passes it by.
    if (!model_) return;
    model_->onSnap(snap_part::projects, this, [this] { restartIfMoved(); });
    connect(model_, &AppModel::selectedProjectIdChanged, this, &GitSidebarCount::restartIfMoved);
    ++run_;
    const Project* project = model_->currentProject();
    folder_ = project ? project->path : std::nullopt;
    if (folder_) tick(run_);
}

GitSidebarCount::~GitSidebarCount() {
    anchor_->clear();
    std::erase(liveCounts(), this);
}

void GitSidebarCount::shareWithAll(const std::string& folder, int count, const folders::Resolved& resolved) {
    for (auto* c : liveCounts()) c->share(folder, count, resolved);
}

void GitSidebarCount::restartIfMoved() {
    const Project* project = model_->currentProject();
    auto folder = project ? project->path : std::nullopt;
    if (folder == folder_) return;
    folder_ = std::move(folder);
    // The time belongs to the old folder. If it stayed, tick could skip the first status of the
    // new one while the git page is shown.
    sharedAt_.reset();
    uint64_t run = ++run_;
    set(0);
    if (folder_) tick(run);
}

void GitSidebarCount::share(const std::string& folder, int count, const folders::Resolved& resolved) {
    if (!folder_ || !folders::sameFolder(folder, *folder_, resolved)) return;
    sharedAt_ = std::chrono::steady_clock::now();
    set(count);
}

void GitSidebarCount::tick(uint64_t run) {
    // A timer armed before a folder change arrives with the old run and ends here without arming
    // another.
    if (run != run_ || !folder_) return;
    bool onPage = model_->navigation().route().kind == Route::Kind::git;
    // The page polls this folder every 3 seconds; its count is fresher than ours would be.
    if (onPage && sharedAt_ && std::chrono::steady_clock::now() - *sharedAt_ < kOnPage) return schedule(run);
    auto git = model_->pages().git();
    // With no git wrapper yet the count stays as it is, but the loop must go on, so the timer is
    // armed all the same.
    if (!git) return schedule(run);
    // The coroutine owns its copy of the wrapper: a member coroutine of a temporary would
    // outlive it.
    auto status = [](Git git, std::string folder) -> asio::awaitable<RepoStatus> {
        co_return co_await git.repoStatus(std::move(folder));
    };
    startJob<RepoStatus>(anchor_, model_->runtime(), JobKind::read, status(std::move(*git), *folder_),
                        [this, run](std::optional<RepoStatus> status, std::exception_ptr) {
                            // This comes before set and schedule: a late status of the old folder
                            // must not overwrite the new count, nor start a second loop beside the
                            // new run's.
                            if (run != run_) return;
                            set(status ? int(status->entries.size()) : 0);
                            schedule(run);
                        });
}

void GitSidebarCount::schedule(uint64_t run) {
    bool onPage = model_->navigation().route().kind == Route::Kind::git;
    model_->timers().after(onPage ? kOnPage : kElsewhere, this, [this, run] { tick(run); });
}

void GitSidebarCount::set(int value) {
    if (value == changed_) return;
    changed_ = value;
    Q_EMIT changedChanged();
}

} // namespace didid
