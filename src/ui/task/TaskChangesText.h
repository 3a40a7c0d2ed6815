#pragma once

// What the task's Changes tab says: its base branch, the change summary, the wording of a
// task without a worktree, the commit and removal dialogs, and which pull request address
// may open. Pure functions of the task and the snapshot's repositories.

#include "core/model/Repo.h"
#include "core/model/Task.h"
#include "git/DiffParser.h"

#include <optional>
#include <string>
#include <vector>

namespace didid::TaskChangesText {

// The snapshot's repository of the task, if it has one there.
const Repo* repo(const WorkTask& task, const std::vector<Repo>& repos);
// The branch the worktree is compared with: the task's base, else its repository's
// default branch, else "main".
std::string baseBranch(const WorkTask& task, const std::vector<Repo>& repos);
// The task's branch, or "detached".
std::string branch(const WorkTask& task);

struct Summary {
    std::string files;     // "1 file", "3 files"
    std::string additions; // "+12"
    std::string deletions; // "−4" (the minus sign)
    bool operator==(const Summary&) const = default;
};
// Nothing for no changed files.
std::optional<Summary> summary(const std::vector<FileDiff>& files);

struct NoWorktree {
    std::string explanation;
    std::string button;
    std::string help;
    bool operator==(const NoWorktree&) const = default;
};
NoWorktree noWorktree(const WorkTask& task, const std::vector<Repo>& repos);

// "<key>: <title>", the commit and pull-request proposal.
std::string proposal(const WorkTask& task);
std::string commitNote(const WorkTask& task);
std::string removeTitle(const WorkTask& task);
std::string emptyNote(const std::string& base);

// The pull request's address when it is a web address that may open (http or https with
// a host); nothing otherwise, and the tab offers to open one instead.
std::optional<std::string> pullRequestLink(const WorkTask& task);

} // namespace didid::TaskChangesText
