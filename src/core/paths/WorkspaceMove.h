#pragma once

// The workspaces' folder moved to the one the CEO chose, as Didid starts and before the
// office opens any of it. Nothing is lost either way: on one file system each entry is
// renamed; across file systems each is copied beside its new place, the copy compared with
// the original file by file, and only then put in place and the original removed. When the
// move cannot be made, what was moved goes back and the old folder stays in use.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace didid {

struct WorkspaceMove {
    std::filesystem::path from;
    std::filesystem::path to;
    // Bytes copied of all there are to copy (across file systems only).
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
    // Tells the repository of the git worktree now at `path` where it is; the reason when
    // it could not.
    std::function<std::optional<std::string>(const std::filesystem::path& path)> repairWorktree;
    // Tests: copy as across file systems, and a look at each copy before it is compared.
    bool copy = false;
    std::function<void(const std::filesystem::path& copy)> copied;
};

struct WorkspaceMoveResult {
    std::filesystem::path root;          // the folder to start on
    bool moved = false;
    std::optional<std::string> problem;  // why the workspaces stayed, as the CEO reads it
    std::vector<std::string> warnings;   // what went wrong after the move (a worktree not repaired)
};

// Moves what `from` holds into `to` (made when missing). Throws nothing. Off the GUI thread.
WorkspaceMoveResult moveWorkspaces(const WorkspaceMove& move);

// The linked git worktrees under `root`: each company's worktrees folder, down to where a
// `.git` file stands.
std::vector<std::filesystem::path> linkedWorktrees(const std::filesystem::path& root);

// `path` moved with its root: the same path under `to` when it lies under `from`.
std::optional<std::string> movedPath(const std::string& path, const std::filesystem::path& from,
                                     const std::filesystem::path& to);

} // namespace didid
