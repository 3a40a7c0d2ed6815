/*
 * Turns a task, the snapshot's repositories and the parsed diff into the strings the Changes tab
 * shows. Nothing is kept between calls, so a caller asks again whenever the snapshot or the diff
 * changes. Wording that names a repository or a default branch looks the record up through repo(),
 * and a missing record leads to more general text instead of a failure.
 */
#include "ui/task/TaskChangesText.h"

#include "ui/shared/TaskMetaRules.h"

namespace didid::TaskChangesText {

// The result points into repos, so it is good only while that vector lives unchanged.
const Repo* repo(const WorkTask& task, const std::vector<Repo>& repos) {
    if (!task.repoId) return nullptr;
    for (const Repo& r : repos)
        if (r.id == *task.repoId) return &r;
    return nullptr;
}

std::string baseBranch(const WorkTask& task, const std::vector<Repo>& repos) {
    if (task.baseRef) return *task.baseRef;
    if (const Repo* r = repo(task, repos)) return r->defaultBranch;
    return "main";
}

std::string branch(const WorkTask& task) { return task.branch ? *task.branch : "detached"; }

std::optional<Summary> summary(const std::vector<FileDiff>& files) {
    if (files.empty()) return std::nullopt;
    int64_t added = 0, removed = 0;
    for (const FileDiff& f : files) {
        added += f.additions();
        removed += f.deletions();
    }
    // Two files with 9 added, 1 removed and 3 added, 3 removed give "2 files", "+12" and "−4"; a
    // zero total still reads "+0" or "−0".
    return Summary{std::to_string(files.size()) + (files.size() == 1 ? " file" : " files"), "+" + std::to_string(added),
                   "\u2212" + std::to_string(removed)};
}

NoWorktree noWorktree(const WorkTask& task, const std::vector<Repo>& repos) {
    if (task.status == TaskStatus::inProgress)
        return {"This task is in progress but has no worktree. It may have been removed, or creation failed \u2014 "
                "check the activity log.",
                "Create worktree", "Create the worktree now"};
    // Any other status gets this text, and the name is left out when the repository is not in the
    // snapshot.
    std::string text = "Didid creates an isolated git worktree";
    if (const Repo* r = repo(task, repos)) text += " of " + r->name;
    text += " when this task moves to In Progress.";
    return {text, "Start now", "Move to In Progress and create the worktree"};
}

std::string proposal(const WorkTask& task) { return task.key + ": " + task.title; }

std::string commitNote(const WorkTask& task) {
    return "Stages and commits everything in the worktree on " + (task.branch ? *task.branch : "the task branch") + ".";
}

std::string removeTitle(const WorkTask& task) { return "Remove the worktree for " + task.key + "?"; }

std::string emptyNote(const std::string& base) {
    return "The worktree matches " + base + ". Changes appear here as the assignee works.";
}

std::optional<std::string> pullRequestLink(const WorkTask& task) {
    // The same rule as the details' pull request row: agents and gh write this address, and
    // anything but the web is not handed to the system.
    auto url = TaskMetaRules::pullRequestUrl(task.prURL);
    if (!url || !TaskMetaRules::opensInBrowser(*url)) return std::nullopt;
    // The stored text goes out, not the parsed form the check ran on.
    return *task.prURL;
}

} // namespace didid::TaskChangesText
