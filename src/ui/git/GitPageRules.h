#pragma once

// What the git page decides, as plain values: its tabs and requests, the worktree rows,
// the subtitle, the Changes list's header and ticks, the composer's caption and readiness,
// the sync slot, the history marks and divider, the review summary, the worktree switcher's
// rows and the banner's choice. No Qt objects; the page's models apply these.

#include "core/model/Employee.h"
#include "core/model/Task.h"
#include "git/DiffParser.h"
#include "git/RepoRecords.h"
#include "ui/shared/SameFolder.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace didid::GitPageRules {

enum class Tab { changes, history, review };
// "Changes", "History", "Review".
QString tabName(Tab tab);
// The tab of a request word, exact case only.
std::optional<Tab> tabNamed(const QString& word);

// What a one-shot request to the page asks for.
struct Request {
    enum class Kind { none, tab, worktree };
    Kind kind = Kind::none;
    Tab tab = Tab::changes;
    // The task key of a "worktree:<key>" request.
    std::string key;
    bool operator==(const Request&) const = default;
};
Request parseRequest(const std::string& text);

// Two paths name one folder (ui/shared/SameFolder.h).
using folders::resolved;
using folders::sameFolder;

// The tasks that have a worktree, newest update first, ties in the given order.
std::vector<WorkTask> agentTasks(const std::vector<const WorkTask*>& projectTasks);

struct WorktreeItem {
    std::string path;
    std::optional<std::string> branch;
    std::optional<WorkTask> task;
    bool isMain = false;
    bool operator==(const WorktreeItem&) const = default;
};
// The project folder, then a row per agent task whose worktree exists on disk, then each
// further worktree git lists that no row names yet (told apart by the `resolved` forms of
// their paths). Empty without a root.
std::vector<WorktreeItem> worktreeItems(const std::optional<std::string>& root,
                                        const std::optional<std::string>& mainBranch,
                                        const std::vector<WorkTask>& agentTasks,
                                        const std::vector<WorktreeEntry>& gitWorktrees,
                                        const std::function<bool(const std::string&)>& exists,
                                        const folders::Resolved& resolved);

// The header's subtitle.
struct SubtitleInput {
    bool hasMain = false;
    bool projectHasFolder = false;
    bool checked = false;
    std::optional<std::string> root;
    // git could not read the project folder.
    bool unreadable = false;
    // The shown model's status.
    std::optional<std::string> branch;
    int changedFiles = 0;
    // The shown worktree's task, and its assignee's first name when found.
    std::optional<std::string> taskKey;
    std::optional<std::string> assigneeFirstName;
    // The shown folder's first read is under way: its branch and changes are not known yet.
    bool reading = false;
};
QString subtitle(const SubtitleInput& in);

// The tabs offered for a model: Review only for a worktree.
std::vector<Tab> offeredTabs(bool isMain);

// ---- Changes list
enum class Tick { on, off, mixed };
Tick headerTick(int total, int ticked);
// "1 change", "3 changes".
QString changeCount(int total);
// The status letter, its help text and whether it is tinted added, removed, renamed,
// conflicted or plain.
QString statusLetter(StatusEntry::Kind kind);
QString statusHelp(StatusEntry::Kind kind);
// "Discard changes to notes.md?", "Discard changes to 3 files?", empty for none.
QString discardTitle(const std::vector<StatusEntry>& entries);
// The paths a commit of the ticked entries names, as the status lists them: a rename by its
// new path only (git's add refuses the old one, which is gone; the commit adds it itself).
std::vector<std::string> commitPaths(const std::vector<StatusEntry>& entries,
                                     const std::unordered_set<std::string>& excluded);
// What a tab's empty area says while the folder's first read is under way.
QString readingText(Tab tab);
// "Nothing to commit." with the newest commit's subject when there is one.
QString nothingToCommit(const std::optional<std::string>& lastSubject);

// ---- Composer
struct ComposerInput {
    QString summary;
    int ticked = 0;
    int total = 0;
    bool busy = false;
    bool conflicted = false;
    std::optional<std::string> branch;
    bool pushAfter = false;
    bool hasRemote = false;
};
bool ready(const ComposerInput& in);
QString caption(const ComposerInput& in);
// What a message field holds once its commit succeeded: emptied when it still holds what
// was committed (blanks aside), kept when the CEO typed something else meanwhile.
QString afterCommit(const QString& current, const QString& committed);

// ---- Toolbar sync slot
struct SyncSlot {
    enum class Kind { progress, publish, pull, push, fetch };
    Kind kind = Kind::fetch;
    QString title;
    std::optional<int64_t> count;
    QString help;
    bool operator==(const SyncSlot&) const = default;
};
SyncSlot syncSlot(const std::optional<QString>& busy, const RepoStatus& status,
                  std::optional<std::chrono::system_clock::time_point> lastFetched,
                  std::chrono::system_clock::time_point now);
// "5 minutes ago", "yesterday": named, full units.
QString relativePhrase(std::chrono::system_clock::time_point date, std::chrono::system_clock::time_point now);
// The toolbar is off while anything but a message draft runs.
bool toolbarEnabled(const std::optional<QString>& busy);
extern const char* const kDraftingBusy;
// A pull-request address the page opens: http or https only.
bool isWebAddress(const std::optional<std::string>& url);

// ---- History and review
enum class Mark { none, unpushed, onBranch };
std::vector<Mark> marks(const std::vector<CommitInfo>& commits, bool isMain, int64_t ahead,
                        const std::unordered_set<std::string>& notInBase);
// Where "Already in …" stands in a worktree's history: before the first commit the base
// has; none for the project folder or when every commit is the branch's own.
std::optional<size_t> dividerPosition(const std::vector<CommitInfo>& commits, bool isMain,
                                      const std::unordered_set<std::string>& notInBase);
QString dividerText(const std::optional<std::string>& base);
struct ReviewTotals {
    QString files;
    int64_t additions = 0;
    int64_t deletions = 0;
    QString sentence;
};
ReviewTotals reviewSummary(const std::vector<FileDiff>& files, int commits, const std::string& base);
// The message without its subject line, trimmed.
QString commitBody(const QString& message);

// ---- Worktree switcher
QString rowTitle(const WorktreeItem& item);
QString rowSecondLine(const WorktreeItem& item, const QString& home);
QString uncommittedHelp(int count);
int switcherHeight(size_t items);
bool switcherScrolls(size_t items);

} // namespace didid::GitPageRules
