#pragma once

// The git page model's rules that need no model: the sentence for a failed command, the
// notice texts, the change signature, which paths a commit names, the cleaned branch name
// and the part of the working diff a message draft may see.

#include "git/DiffParser.h"
#include "git/RepoRecords.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace didid {

class GitError;

namespace GitRules {

// The code host's SSH login address named by the SSH-key sentence.
inline constexpr std::string_view sshLogin = "git@github.com";

// What a commit without a name and email for its author says to do.
inline constexpr std::string_view identitySentence =
    "Git doesn't know who you are yet. Set your name and email in Terminal with "
    "`git config --global user.name \"Your Name\"` and `git config --global user.email \"you@example.com\"`, "
    "then commit again.";

// One sentence for a failed git command.
std::string friendly(const GitError& error);
// The same for any failure; other errors give their own description.
std::string friendly(std::exception_ptr failure);

// "Committed 2 files to main" ("Detached HEAD" without a branch).
std::string commitNotice(size_t files, const std::optional<std::string>& branch);
std::string pushNotice(int64_t ahead);
std::string publishNotice(const std::string& branch);
std::string pullNotice(int64_t behind);
std::string discardNotice(const std::vector<StatusEntry>& entries);
// "Discard changes to notes.md?" or "Discard changes to 3 files?".
std::string discardTitle(const std::vector<StatusEntry>& entries);

// The file name of a path (its last component).
std::string fileName(const std::string& path);

// The change signature of a status: the first 300 entries with their files' modification
// times under `root`, then HEAD. Reads the file system: run it off the main thread.
std::string changeSignature(const RepoStatus& status, const std::string& root);
// The message of a commit: the summary, and the description after a blank line.
std::string commitMessage(const std::string& summary, const std::string& description);
// The paths a commit names: none (everything) when they are, as a set, every changed path.
std::optional<std::vector<std::string>> commitPaths(const std::vector<std::string>& paths, const RepoStatus& status);
// Spaces and tabs trimmed, inner spaces turned into "-".
std::string cleanBranchName(const std::string& typed);
// The sections of the working diff whose header names one of the ticked entries exactly
// (old or new path), joined by line feeds; "" when none does.
std::string draftDiff(const std::string& rawDiff, const std::vector<StatusEntry>& ticked);
// The status entries of the given paths, in the status's order (unknown paths left out).
std::vector<StatusEntry> entriesFor(const RepoStatus& status, const std::vector<std::string>& paths);

} // namespace GitRules
} // namespace didid
