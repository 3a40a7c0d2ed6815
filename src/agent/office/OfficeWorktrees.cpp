// The rows of task worktrees and pull requests; the engine runs git and calls these with
// what came out.

#include "agent/office/OfficeService.h"
#include "core/model/Repo.h"
#include "core/query/Q.h"

namespace didid {

// Adds a history line in the office's own name; the task row is neither read nor changed.
void OfficeService::addTaskNote(const std::string& taskId, TaskActivityKind kind, const std::string& body) {
    db_->write([&](Connection& db) {
        db.insert(TaskActivity::make(taskId, ActorKind::system, std::string(), kind, body, clock_));
    });
}

// Stores where the task's work happens, logs it and tells the assignee. For an unknown task
// nothing is written, and publish gets empty effects.
void OfficeService::recordWorktree(const std::string& taskId, const std::string& path, const std::string& branch,
                                   const std::string& base) {
    OfficeEffects fx;
    db_->write([&](Connection& db) {
        auto t = Q::byId<WorkTask>(db, taskId);
        if (!t) return;
        t->worktreePath = path;
        t->branch = branch;
        t->baseRef = base;
        db.update(*t);
        db.insert(TaskActivity::make(taskId, ActorKind::system, std::string(), TaskActivityKind::worktree,
                                     "Created worktree `" + path + "` on branch `" + branch + "`", clock_));
        // Returning here leaves only the lambda: the task update and history line still commit,
        // and just the message is skipped, as there is nobody to tell.
        if (!t->assigneeId) return;
        writeSystemMessage(db,
                           {t->companyId, *t->assigneeId, SpeechAct::request, "Workspace ready for " + t->key,
                            "Your isolated git worktree for " + t->key + " is ready at " + path + " (branch " + branch +
                                ", based on " + base +
                                "). Work there; commit on that branch. When done, open a PR with open_pull_request.",
                            t->id},
                           now(), fx);
    });
    // Outside the transaction, so the effects gathered by writeSystemMessage go out only once its
    // rows are stored.
    publish(fx);
}

// Only the path is cleared; branch and base stay on the task, so its work can still be found. The
// history line names the human side as actor, unlike recordWorktree. Given a patch "a.patch", it
// ends with "uncommitted changes saved to `a.patch`".
void OfficeService::clearWorktree(const std::string& taskId, const std::optional<std::string>& patch) {
    db_->write([&](Connection& db) {
        auto t = Q::byId<WorkTask>(db, taskId);
        if (!t) return;
        t->worktreePath.reset();
        db.update(*t);
        std::string body = "Removed worktree";
        if (patch) body += "; uncommitted changes saved to `" + *patch + "`";
        db.insert(TaskActivity::make(taskId, ActorKind::human, std::string(), TaskActivityKind::worktree, body, clock_));
    });
}

// The task holds one URL, so a second pull request replaces the first there, while each call adds
// its own history line. An unknown task is ignored.
void OfficeService::recordPullRequest(const std::string& taskId, const std::string& url) {
    db_->write([&](Connection& db) {
        auto t = Q::byId<WorkTask>(db, taskId);
        if (!t) return;
        t->prURL = url;
        db.update(*t);
        db.insert(TaskActivity::make(taskId, ActorKind::system, std::string(), TaskActivityKind::pr, "Opened PR " + url,
                                     clock_));
    });
}

// Leaves a history line only, under the human actor: "Fix login" is logged as "Committed: Fix
// login". No field of the task changes.
void OfficeService::recordCommit(const std::string& taskId, const std::string& message) {
    db_->write([&](Connection& db) {
        db.insert(TaskActivity::make(taskId, ActorKind::human, std::nullopt, TaskActivityKind::commit,
                                     "Committed: " + message, clock_));
    });
}

// Replaces the stored branch name; an unknown repo is ignored without an error.
void OfficeService::setRepoDefaultBranch(const std::string& repoId, const std::string& branch) {
    db_->write([&](Connection& db) {
        if (auto stored = Q::byId<Repo>(db, repoId)) {
            stored->defaultBranch = branch;
            db.update(*stored);
        }
    });
}

} // namespace didid
