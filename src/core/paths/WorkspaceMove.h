#pragma once

// The workspaces moved to the folder the CEO chose, as Didid starts and before the office
// opens any of them. Only the workspaces' own folders move (the companies the database
// names); whatever else the old folder holds, and the old folder itself, stay where they
// are. Nothing is lost either way: on one file system each folder is renamed; across file
// systems each is copied beside its new place, the copy compared with the original file by
// file, and only then put in place and the original removed. When the move cannot be made,
// what was moved goes back, what the move made goes, and the old folder stays in use.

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
    // The workspaces' folder names (their slugs) under `from`: all that moves.
    std::vector<std::string> companies;
    // The home folder and the application's data folder, which no workspace folder may be
    // or hold; unchecked when empty.
    std::filesystem::path home;
    std::filesystem::path appSupport;
    // Bytes copied of all there are to copy (across file systems only).
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
    // Tests: copy as across file systems, a look at each copy before it is compared, and a
    // file copy of their own (a disk that fills up).
    bool copy = false;
    std::function<void(const std::filesystem::path& copy)> copied;
    std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)> copyFile;
};

struct WorkspaceMoveResult {
    std::filesystem::path root;          // the folder to start on
    bool moved = false;
    std::vector<std::string> companies;  // the folders that moved
    std::optional<std::string> problem;  // why the workspaces stayed, as the CEO reads it
    std::vector<std::string> warnings;   // what the move left out or could not finish
};

// Moves the workspaces' folders from `from` into `to` (made when missing). Throws nothing.
// Off the GUI thread.
WorkspaceMoveResult moveWorkspaces(const WorkspaceMove& move);

// Why `folder` cannot be the workspace folder: it is the home folder itself, or it holds the
// application's data folder. Links are followed, so another name for either is refused too.
std::optional<std::string> unfitWorkspaceFolder(const std::filesystem::path& folder, const std::filesystem::path& home,
                                                const std::filesystem::path& appSupport);

// Why the workspaces could not move from `from` to `to`, as far as can be seen before the
// move: an unfit target, one inside the old folder, or a target already holding a folder of
// one of the workspaces' names.
std::optional<std::string> workspaceMoveObstacle(const WorkspaceMove& move);

// Tells each repository of a worktree that moved with the workspaces where its worktrees
// are now, from the repository's own place (itself moved when it lay in a workspace's
// folder): `repair` gets the repository's git folder and its moved worktrees, and returns
// the reason when it could not. Returns the warnings to tell.
using RepairWorktrees = std::function<std::optional<std::string>(const std::filesystem::path& gitDir,
                                                                 const std::vector<std::filesystem::path>& worktrees)>;
std::vector<std::string> repairMovedWorktrees(const std::filesystem::path& from, const std::filesystem::path& to,
                                              const std::vector<std::string>& companies, const RepairWorktrees& repair);

// `path` moved with its root: the same path under `to` when it lies under `from`.
std::optional<std::string> movedPath(const std::string& path, const std::filesystem::path& from,
                                     const std::filesystem::path& to);

// `text` with every path under `from` (a whole path component, not a longer name that
// begins alike) named under `to`; nothing when it names none.
std::optional<std::string> movedPathsInText(const std::string& text, const std::string& from, const std::string& to);

} // namespace didid
