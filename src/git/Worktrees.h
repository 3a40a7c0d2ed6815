#pragma once

#include "git/Git.h"
#include "git/RepoQueue.h"

#include <asio/awaitable.hpp>

#include <optional>
#include <string>
#include <vector>

namespace didid {

struct WorktreeInfo {
    std::string path;
    std::string branch; // begins with "didid/"
    std::string base;   // the default branch as the caller named it
    bool operator==(const WorktreeInfo&) const = default;
};

// Whether a task's worktree folder is a checkout of its repository: its `.git` file names
// the repository's own entry for it (<git folder>/worktrees/<name>), and that entry names
// the folder back. A `.git` that points anywhere else lets whoever writes the folder pick
// the configuration, and so the programs, of every git command run there.
struct WorktreeLink {
    enum class State {
        linked,
        missing, // no folder, or an empty one: nothing of the checkout is left
        foreign, // something else is there; never touched
    };
    State state = State::linked;
    std::string problem; // the sentence for the CEO; empty when linked

    static WorktreeLink check(const std::string& repo, const std::string& worktree);
};

// Creates, removes and prunes the worktree of each coding task. The git work that
// changes a repository runs on the manager's queue, keyed by the repository path; copies
// of a manager share it.
struct WorktreeManager {
    Git git;
    std::shared_ptr<RepoQueue> queue = std::make_shared<RepoQueue>();

    // "didid/" + the lowercased key + "-" + a slug of the title (letters and numbers of
    // any script, at most 36 characters).
    static std::string branchName(std::string_view key, std::string_view title);

    // The default branch is fetched first from `remote` (the URL the CEO registered; see
    // Git::remoteFor) when it can be.
    asio::awaitable<WorktreeInfo> create(std::string repo, std::string worktreesRoot, std::string key,
                                         std::string title, std::string defaultBranch,
                                         std::vector<std::string> preservePatterns,
                                         std::optional<std::string> remote = std::nullopt) const;

    // Checks the folder (on the runtime's pool) and throws GitError with the problem unless
    // it is a checkout of `repo`.
    asio::awaitable<void> verify(std::string repo, std::string worktree) const;

    // The task's work in its worktree (committed, uncommitted and new files) against where
    // it left `base` ("origin/<base>" when that exists). Throws GitError with the problem,
    // running no git at all, unless the folder is a checkout of `repo`: a `.git` pointing
    // elsewhere would hand git a configuration wholly the agent's.
    asio::awaitable<std::string> changes(std::string repo, std::string worktree, std::string base) const;

    // Checks out the worktree of `info` again where it was lost (a missing or empty folder):
    // from its branch, else a new one from the base. Throws GitError when something else
    // is in the folder.
    asio::awaitable<void> restore(std::string repo, WorktreeInfo info, std::vector<std::string> preservePatterns) const;

    // Saves uncommitted work as a patch in `patchDir` (when given), then removes the
    // worktree, and deletes its branch only when merged into its base. Returns the
    // patch path. When the work cannot be saved, or the folder is not a checkout of `repo`,
    // throws and leaves the worktree alone.
    asio::awaitable<std::optional<std::string>> remove(std::string repo, WorktreeInfo info,
                                                       std::optional<std::string> patchDir) const;

    // Clears the records of worktree folders that no longer exist, on the repository's
    // queue. Throws GitError when git fails or does not answer within its time limit.
    asio::awaitable<void> prune(std::string repo) const;
};

// Writes `bytes` as a new file in `dir` named `stem` + ".patch", or `stem` + "-2.patch"
// and so on when that name is taken; never replaces a file. The file appears complete
// or not at all. Returns its path; throws std::system_error.
std::string writeNewPatchFile(const std::string& dir, const std::string& stem, const std::string& bytes);

} // namespace didid
