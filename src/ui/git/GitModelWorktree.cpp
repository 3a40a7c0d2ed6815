#include "ui/git/GitModel.h"
#include "ui/git/GitModelParts.h"

#include "ui/git/GitRules.h"

#include <algorithm>

// The git model's worktrees: the task folders its refresh looks for, and the removal of
// its own folder when it is a task's worktree.

namespace didid {

void GitModel::watchFolders(std::vector<std::string> paths) {
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    if (paths == watched_) return;
    watched_ = std::move(paths);
    // Folders no longer watched are not told as present.
    std::set<std::string> kept;
    for (const auto& p : presentFolders_)
        if (std::binary_search(watched_.begin(), watched_.end(), p)) kept.insert(p);
    if (kept != presentFolders_) {
        presentFolders_ = std::move(kept);
        Q_EMIT worktreesChanged();
    }
    refresh(false);
}

void GitModel::removeWorktree(const QString& taskId) {
    removeWorktree(taskId.toStdString(), [this](bool ok) { Q_EMIT worktreeRemoved(ok); });
}

void GitModel::removeWorktree(std::string taskId, std::function<void(bool)> done) {
    if (removing_ || !services_.runtime || !services_.cleanupWorktree) {
        if (done) done(false);
        return;
    }
    removing_ = true;
    cancelDiscard();
    setBusy(std::string(git_model::removingText));
    auto remove = [this, taskId = std::move(taskId), done = std::move(done)]() mutable {
        startJob(anchor(), runtime(), JobKind::engine, services_.cleanupWorktree(std::move(taskId)),
                  [this, done = std::move(done)](std::exception_ptr failure) {
                      removing_ = false;
                      if (failure) setError(GitRules::friendly(failure));
                      setBusy(std::nullopt);
                      if (done) done(!failure);
                  });
    };
    // A refresh under way still runs git in the folder: deleted under it, git's failure
    // would land as the page's error. The removal begins once that refresh has landed
    // (removing_ keeps any other from starting).
    if (refreshing_) refreshWaiters_.push_back(std::move(remove));
    else remove();
}

} // namespace didid
