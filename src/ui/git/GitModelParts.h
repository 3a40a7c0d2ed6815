#pragma once

// What the parts of the git model share: the text of its fields, and the reads its refresh
// and its history and review both run on the runtime. Included by src/ui/git's GitModel
// sources only.

#include "git/DiffParser.h"
#include "git/Git.h"
#include "git/RepoRecords.h"
#include "ui/model/QtValues.h"

#include <QString>

#include <asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

// A git model's text as the view shows it.
inline QString gitText(const std::string& s) { return qText(s); }
inline QString gitText(const std::optional<std::string>& s) { return s ? qText(*s) : QString(); }

} // namespace didid

namespace didid::git_model {

inline constexpr std::string_view removingText = "Removing\u2026";

// One page of history, and for a worktree the commits its base lacks.
struct HistoryRead {
    std::vector<CommitInfo> page;
    bool pageRead = false;
    std::optional<std::set<std::string>> notInBase;
};

asio::awaitable<HistoryRead> readHistory(Git git, std::string root, int64_t skip, bool isMain,
                                         std::optional<std::string> base);
// The parsed diff of `text`, parsed off the interface's thread.
asio::awaitable<std::vector<FileDiff>> parseOff(Runtime& rt, std::string text);
// The review diff of a worktree folder (when it exists) or a branch against `base`. Throws
// when git cannot read the diff: a failed read is never an empty review.
asio::awaitable<std::vector<FileDiff>> readWorkDiff(Git git, std::string root, std::optional<std::string> worktree,
                                                    std::optional<std::string> branch, std::string base);

} // namespace didid::git_model
