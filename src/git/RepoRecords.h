#pragma once

#include "core/record/Enum.h"
#include "core/util/Time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

// One changed path of a status.
struct StatusEntry {
    enum class Kind { modified, added, deleted, renamed, untracked, conflicted, typeChanged };

    std::string path;
    std::optional<std::string> origPath;
    Kind kind = Kind::modified;
    bool staged = false;

    const std::string& id() const { return path; }
    bool operator==(const StatusEntry&) const = default;
};

DIDID_ENUM_CASES(StatusEntry::Kind, {StatusEntry::Kind::modified, "modified"}, {StatusEntry::Kind::added, "added"},
                 {StatusEntry::Kind::deleted, "deleted"}, {StatusEntry::Kind::renamed, "renamed"},
                 {StatusEntry::Kind::untracked, "untracked"}, {StatusEntry::Kind::conflicted, "conflicted"},
                 {StatusEntry::Kind::typeChanged, "typeChanged"});

// The badge shown beside a path: an untracked path shows "A" like an added one.
std::string_view letter(StatusEntry::Kind kind);

struct RepoStatus {
    std::optional<std::string> branch;
    std::optional<std::string> head;
    std::optional<std::string> upstream;
    int64_t ahead = 0;
    int64_t behind = 0;
    std::vector<StatusEntry> entries;

    bool hasCommits() const { return head && *head != "(initial)"; }
    bool conflicted() const;
    bool operator==(const RepoStatus&) const = default;
};

struct CommitInfo {
    std::string hash;
    std::string shortHash;
    std::string author;
    std::string email;
    Timestamp date{};
    std::string subject;
    std::vector<std::string> parents;

    const std::string& id() const { return hash; }
    bool isMerge() const { return parents.size() > 1; }
    bool operator==(const CommitInfo&) const = default;
};

struct BranchInfo {
    std::string name;
    std::optional<std::string> upstream;
    int64_t ahead = 0;
    int64_t behind = 0;
    bool gone = false;
    Timestamp date{};
    std::string subject;
    bool isCurrent = false;

    const std::string& id() const { return name; }
    bool operator==(const BranchInfo&) const = default;
};

struct WorktreeEntry {
    std::string path;
    std::optional<std::string> head;
    std::optional<std::string> branch;
    bool isMain = false;

    const std::string& id() const { return path; }
    bool operator==(const WorktreeEntry&) const = default;
};

struct DiffStat {
    int64_t files = 0;
    int64_t insertions = 0;
    int64_t deletions = 0;
    bool operator==(const DiffStat&) const = default;
};

// Pure readers of git's machine-readable output. They never fail: an unreadable record
// is skipped, an unreadable number is 0, an unreadable time is the 1970 epoch.
//
// The log and the branch list are read in a form no text in them can break: every field
// ends in a NUL and each record has a fixed number of fields (the formats in
// GitInspection.cpp); object names must be hexadecimal.
namespace RepoParser {

// git log --format: hash, short hash, author, e-mail, author time, parents, subject.
inline constexpr std::string_view logFormat = "--format=%H%x00%h%x00%an%x00%ae%x00%at%x00%P%x00%s%x00";
// git for-each-ref --format: name, upstream, tracking, committer time, "*" or " ", subject.
inline constexpr std::string_view branchFormat =
    "--format=%(refname:short)%00%(upstream:short)%00%(upstream:track,nobracket)%00%(committerdate:unix)%00%(HEAD)"
    "%00%(subject)%00";

RepoStatus status(std::string_view output);
std::vector<CommitInfo> commits(std::string_view output);
std::vector<BranchInfo> branches(std::string_view output);
std::vector<WorktreeEntry> worktrees(std::string_view output);
DiffStat shortstat(std::string_view output);
StatusEntry entry(std::string_view xy, std::string path, std::optional<std::string> orig);

} // namespace RepoParser

} // namespace didid
