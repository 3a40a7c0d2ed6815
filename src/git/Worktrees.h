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

// Creates, removes and prunes the worktree of each coding task. The git work that
// changes a repository runs on the manager's queue, keyed by the repository path; copies
// of a manager share it.
struct WorktreeManager {
    Git git;
    std::shared_ptr<RepoQueue> queue = std::make_shared<RepoQueue>();

    // "didid/" + the lowercased key + "-" + a slug of the title (letters and numbers of
    // any script, at most 36 characters).
    static std::string branchName(std::string_view key, std::string_view title);

    asio::awaitable<WorktreeInfo> create(std::string repo, std::string worktreesRoot, std::string key,
                                         std::string title, std::string defaultBranch,
                                         std::vector<std::string> preservePatterns) const;

    // Saves uncommitted work as a patch in `patchDir` (when given), then removes the
    // worktree, and deletes its branch only when merged into its base. Returns the
    // patch path. When the work cannot be saved, throws and leaves the worktree alone.
    asio::awaitable<std::optional<std::string>> remove(std::string repo, WorktreeInfo info,
                                                       std::optional<std::string> patchDir) const;

    // Clears the records of worktree folders that no longer exist; never fails.
    asio::awaitable<void> prune(std::string repo) const;
};

// Writes `bytes` as a new file in `dir` named `stem` + ".patch", or `stem` + "-2.patch"
// and so on when that name is taken; never replaces a file. The file appears complete
// or not at all. Returns its path; throws std::system_error.
std::string writeNewPatchFile(const std::string& dir, const std::string& stem, const std::string& bytes);

} // namespace didid
