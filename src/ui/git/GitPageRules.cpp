/*
 * Holds the git page's decisions and wording as functions of their arguments, with no page or
 * model state of its own. The page model gathers the facts, such as status, ticks, busy text and
 * the current time, and passes them in; these functions return the texts, tabs, marks and slots to
 * show. Many are chains of early returns in which the first matching case wins, so the order of
 * the tests is part of the rule.
 */
#include "ui/git/GitPageRules.h"

#include "ui/model/Text.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <filesystem>

namespace didid::GitPageRules {

namespace {

QString plural(int64_t n, const char* word) {
    // Only ever appends an s, so the word must form its plural that way: "1 file", but "0 files"
    // and "2 files".
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(word) + (n == 1 ? "" : "s");
}

QString lastComponent(const std::string& path) {
    auto p = std::filesystem::path(path);
    auto name = p.filename().string();
    // A path ending in a slash has an empty file name; for /a/b/ the parent is /a/b, which yields
    // b.
    if (name.empty()) name = p.parent_path().filename().string();
    return qText(name);
}

} // namespace

// Doubles as a marker: toolbarEnabled compares the busy text with it, so drafting has to report
// exactly this string.
const char* const kDraftingBusy = "Writing the message…";

QString tabName(Tab tab) {
    switch (tab) {
    case Tab::changes: return QStringLiteral("Changes");
    case Tab::history: return QStringLiteral("History");
    case Tab::review: return QStringLiteral("Review");
    }
    return {};
}

std::optional<Tab> tabNamed(const QString& word) {
    // Matches the displayed names exactly, including case: "Review" is found, "review" is not.
    for (Tab t : {Tab::changes, Tab::history, Tab::review})
        if (tabName(t) == word) return t;
    return std::nullopt;
}

Request parseRequest(const std::string& text) {
    static const std::string prefix = "worktree:";
    // "worktree:/a/b" yields the path /a/b; the tab in that request is only a filler.
    if (text.starts_with(prefix)) return {Request::Kind::worktree, Tab::changes, text.substr(prefix.size())};
    if (auto t = tabNamed(qText(text))) return {Request::Kind::tab, *t, {}};
    return {};
}

std::vector<WorkTask> agentTasks(const std::vector<const WorkTask*>& projectTasks) {
    std::vector<WorkTask> out;
    for (const auto* t : projectTasks)
        if (t->worktreePath) out.push_back(*t);
    // Most recently updated first; the stable sort keeps tasks with equal times in their incoming
    // order.
    std::stable_sort(out.begin(), out.end(), [](const WorkTask& a, const WorkTask& b) { return a.updatedAt > b.updatedAt; });
    return out;
}

std::vector<WorktreeItem> worktreeItems(const std::optional<std::string>& root,
                                        const std::optional<std::string>& mainBranch,
                                        const std::vector<WorkTask>& tasks,
                                        const std::vector<WorktreeEntry>& gitWorktrees,
                                        const std::function<bool(const std::string&)>& exists,
                                        const folders::Resolved& resolved) {
    std::vector<WorktreeItem> items;
    if (!root) return items;
    // The project folder always leads, followed by the tasks' worktrees and then those only git
    // knows about.
    items.push_back({*root, mainBranch, std::nullopt, true});
    for (const auto& t : tasks)
        if (t.worktreePath && exists(*t.worktreePath)) items.push_back({*t.worktreePath, t.branch, t, false});
    for (const auto& w : gitWorktrees) {
        if (w.isMain) continue;
        // Checked against everything added so far, so a task's worktree keeps the row that carries
        // its task and isn't listed again without it.
        bool listed = std::any_of(items.begin(), items.end(), [&](const WorktreeItem& i) { return sameFolder(i.path, w.path, resolved); });
        if (!listed) items.push_back({w.path, w.branch, std::nullopt, false});
    }
    return items;
}

QString subtitle(const SubtitleInput& in) {
    if (!in.hasMain) return in.projectHasFolder ? QStringLiteral("Looking at the folder…") : QStringLiteral("This project has no folder");
    // Has to come before the next test, which would otherwise call an unreadable folder not a
    // repository.
    if (!in.root && in.unreadable) return QStringLiteral("Git could not read this folder");
    if (!in.root) return in.checked ? QStringLiteral("Not a git repository yet") : QStringLiteral("Looking at the folder…");
    QString out = lastComponent(*in.root) + QStringLiteral(" · ");
    // A task's worktree is described by its person and key, and returns before the branch or
    // changes are considered: "x · Ann's worktree for T-1".
    if (in.taskKey) {
        out += in.assigneeFirstName ? qText(*in.assigneeFirstName) : QStringLiteral("Unassigned");
        return out + QStringLiteral("'s worktree for ") + qText(*in.taskKey);
    }
    // Tested before the branch, which would read as a detached head while the status is still
    // unknown.
    if (in.reading) return out + QStringLiteral("Reading the folder…");
    out += in.branch ? qText(*in.branch) : QStringLiteral("Detached HEAD");
    if (in.changedFiles > 0) out += QStringLiteral(" · ") + plural(in.changedFiles, "changed file");
    return out;
}

std::vector<Tab> offeredTabs(bool isMain) {
    // The project folder gets no review tab; only worktrees are compared with a base.
    if (isMain) return {Tab::changes, Tab::history};
    return {Tab::changes, Tab::history, Tab::review};
}

Tick headerTick(int total, int ticked) {
    // The check on total keeps an empty list from counting as fully ticked; 0 of 0 is off.
    if (total > 0 && ticked == total) return Tick::on;
    if (ticked == 0) return Tick::off;
    return Tick::mixed;
}

QString changeCount(int total) {
    return plural(total, "change");
}

QString statusLetter(StatusEntry::Kind kind) {
    // The length is passed along because the letter's characters need not end in a null.
    return QString::fromLatin1(letter(kind).data(), qsizetype(letter(kind).size()));
}

QString statusHelp(StatusEntry::Kind kind) {
    using K = StatusEntry::Kind;
    switch (kind) {
    case K::modified: return QStringLiteral("Modified");
    case K::added: return QStringLiteral("Added");
    case K::deleted: return QStringLiteral("Deleted");
    case K::renamed: return QStringLiteral("Renamed");
    case K::untracked: return QStringLiteral("New");
    case K::conflicted: return QStringLiteral("Conflicted");
    case K::typeChanged: return QStringLiteral("Typechanged");
    }
    return {};
}

QString discardTitle(const std::vector<StatusEntry>& entries) {
    if (entries.empty()) return {};
    // One file is named without its folders; three give "Discard changes to 3 files?".
    if (entries.size() == 1) return QStringLiteral("Discard changes to ") + lastComponent(entries.front().path) + QStringLiteral("?");
    return QStringLiteral("Discard changes to ") + QString::number(entries.size()) + QStringLiteral(" files?");
}

std::vector<std::string> commitPaths(const std::vector<StatusEntry>& entries,
                                     const std::unordered_set<std::string>& excluded) {
    std::vector<std::string> out;
    for (const auto& e : entries) {
        // Keeps the order of the entries; an excluded path that isn't among them has no effect.
        if (excluded.contains(e.path)) continue;
        out.push_back(e.path);
    }
    return out;
}

QString readingText(Tab tab) {
    switch (tab) {
    case Tab::changes: return QStringLiteral("Reading the changes…");
    case Tab::history: return QStringLiteral("Reading the history…");
    case Tab::review: return QStringLiteral("Reading the review…");
    }
    return {};
}

QString nothingToCommit(const std::optional<std::string>& lastSubject) {
    QString out = QStringLiteral("Nothing to commit.");
    if (lastSubject) out += QStringLiteral(" Last commit: ") + qText(*lastSubject);
    return out;
}

bool ready(const ComposerInput& in) {
    // A summary that is empty once trimmed counts as missing. Conflicts block the commit even with
    // files ticked.
    return !text::trimmedSpacesAndTabs(in.summary).isEmpty() && in.ticked > 0 && !in.busy && !in.conflicted;
}

QString caption(const ComposerInput& in) {
    // The most pressing obstacle is named first: conflicts, then no changes, then no ticks. A
    // missing summary blocks ready() but isn't mentioned here.
    if (in.conflicted) return QStringLiteral("Resolve the conflicts (files marked !) first");
    if (in.total == 0) return QStringLiteral("Nothing to commit");
    if (in.ticked == 0) return QStringLiteral("Tick the files to include");
    QString count;
    // Two of five files on main with a push to follow read "2 of 5 files → main, then push"; the
    // total is left out when everything is ticked.
    if (in.ticked != in.total)
        count = QString::number(in.ticked) + QStringLiteral(" of ") + QString::number(in.total) + QStringLiteral(" files");
    else if (in.total == 1)
        count = QStringLiteral("1 file");
    else
        count = QString::number(in.total) + QStringLiteral(" files");
    QString out = count + QStringLiteral(" → ") + (in.branch ? qText(*in.branch) : QStringLiteral("Detached HEAD"));
    if (in.pushAfter && in.hasRemote) out += QStringLiteral(", then push");
    return out;
}

QString afterCommit(const QString& current, const QString& committed) {
    // Compared without surrounding blanks because the commit was made from trimmed text; an edited
    // text is kept as typed, blanks included.
    return current.trimmed() == committed.trimmed() ? QString() : current;
}

QString relativePhrase(std::chrono::system_clock::time_point date, std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    auto secs = duration_cast<seconds>(now - date).count();
    // A date ahead of this machine's clock counts as now instead of giving a negative age.
    if (secs < 0) secs = 0;
    if (secs < 1) return QStringLiteral("now");
    if (secs < 60) return plural(secs, "second") + QStringLiteral(" ago");
    // Whole-number division rounds down throughout, so 119 seconds is still "1 minute ago".
    if (secs < 3600) return plural(secs / 60, "minute") + QStringLiteral(" ago");
    if (secs < 86400) return plural(secs / 3600, "hour") + QStringLiteral(" ago");
    auto days = secs / 86400;
    // Days are spans of 24 hours, not calendar days: 30 hours ago is yesterday, 20 hours ago is
    // "20 hours ago".
    if (days == 1) return QStringLiteral("yesterday");
    if (days < 7) return plural(days, "day") + QStringLiteral(" ago");
    if (days < 14) return QStringLiteral("last week");
    // Starts at 14 days, so the count is at least 2; 20 days give "2 weeks ago".
    if (days < 30) return plural(days / 7, "week") + QStringLiteral(" ago");
    if (days < 60) return QStringLiteral("last month");
    // Months are taken as 30 days: 60 days are "2 months ago" and 364 days "12 months ago".
    if (days < 365) return plural(days / 30, "month") + QStringLiteral(" ago");
    if (days < 730) return QStringLiteral("last year");
    return plural(days / 365, "year") + QStringLiteral(" ago");
}

SyncSlot syncSlot(const std::optional<QString>& busy, const RepoStatus& status,
                  std::optional<std::chrono::system_clock::time_point> lastFetched,
                  std::chrono::system_clock::time_point now) {
    // Running work takes over the slot, with its own text as the label.
    if (busy) return {SyncSlot::Kind::progress, *busy, std::nullopt, {}};
    // A branch without an upstream has to be published first. A detached head has no branch to
    // publish and goes on to the counts below.
    if (status.branch && !status.upstream)
        return {SyncSlot::Kind::publish, QStringLiteral("Publish branch"), std::nullopt,
                QStringLiteral("Push ") + qText(*status.branch) + QStringLiteral(" to the remote for the first time")};
    // Pull comes before push: 2 behind and 3 ahead offers Pull with 2, and Push appears only once
    // nothing is behind.
    if (status.behind >= 1)
        return {SyncSlot::Kind::pull, QStringLiteral("Pull"), status.behind,
                QStringLiteral("The remote has ") + plural(status.behind, "commit") + QStringLiteral(" you don't")};
    if (status.ahead >= 1)
        return {SyncSlot::Kind::push, QStringLiteral("Push"), status.ahead,
                plural(status.ahead, "commit") + QStringLiteral(" the remote doesn't have yet")};
    return {SyncSlot::Kind::fetch, QStringLiteral("Fetch"), std::nullopt,
            lastFetched ? QStringLiteral("Last fetched ") + relativePhrase(*lastFetched, now)
                        : QStringLiteral("Check the remote for new commits")};
}

bool toolbarEnabled(const std::optional<QString>& busy) {
    // Drafting a message is the one kind of work that leaves the toolbar usable.
    return !busy || *busy == QString::fromUtf8(kDraftingBusy);
}

bool isWebAddress(const std::optional<std::string>& url) {
    if (!url) return false;
    auto lower = qText(*url).trimmed().toLower();
    // The lowered copy makes the scheme match in any case; 8 and 7 are the lengths of the two
    // prefixes.
    auto rest = lower.startsWith(QStringLiteral("https://")) ? lower.mid(8)
              : lower.startsWith(QStringLiteral("http://"))  ? lower.mid(7)
                                                             : QString();
    return !rest.isEmpty() && !rest.startsWith(u'/');
}

std::vector<Mark> marks(const std::vector<CommitInfo>& commits, bool isMain, int64_t ahead,
                        const std::unordered_set<std::string>& notInBase) {
    std::vector<Mark> out;
    out.reserve(commits.size());
    for (size_t i = 0; i < commits.size(); ++i) {
        // The project folder goes by position, so the commits must be listed with the unpushed
        // ones first: ahead at 2 marks the first two of three.
        if (isMain) out.push_back(int64_t(i) < ahead ? Mark::unpushed : Mark::none);
        else out.push_back(notInBase.contains(commits[i].hash) ? Mark::onBranch : Mark::none);
    }
    return out;
}

std::optional<size_t> dividerPosition(const std::vector<CommitInfo>& commits, bool isMain,
                                      const std::unordered_set<std::string>& notInBase) {
    if (isMain) return std::nullopt;
    // Nothing belongs to the branch alone, so the divider sits at the top, even when no commits
    // are listed.
    if (notInBase.empty()) return 0;
    for (size_t i = 0; i < commits.size(); ++i)
        if (!notInBase.contains(commits[i].hash)) return i;
    // Every listed commit is the branch's own, so there is no place for a divider among them.
    return std::nullopt;
}

QString dividerText(const std::optional<std::string>& base) {
    // An empty base name is treated like a missing one, so the text never ends after "in".
    return QStringLiteral("Already in ") + (base && !base->empty() ? qText(*base) : QStringLiteral("the base branch"));
}

ReviewTotals reviewSummary(const std::vector<FileDiff>& files, int commits, const std::string& base) {
    ReviewTotals t;
    for (const auto& f : files) {
        t.additions += f.additions();
        t.deletions += f.deletions();
    }
    // Only the number of files is worded here; the added and deleted lines are returned as plain
    // sums.
    t.files = plural(int64_t(files.size()), "file");
    t.sentence = QStringLiteral("Everything since ") + qText(base) + QStringLiteral(": ") + plural(commits, "commit") +
                 QStringLiteral(" plus anything uncommitted.");
    return t;
}

QString commitBody(const QString& message) {
    auto lines = message.split(u'\n');
    // The first line is the subject, which detailCommit supplies separately. "Fix\n\nWhy" leaves
    // "Why", and a one-line message leaves an empty body.
    if (!lines.isEmpty()) lines.removeFirst();
    return lines.join(u'\n').trimmed();
}

QString rowTitle(const WorktreeItem& item) {
    if (item.isMain) return QStringLiteral("Project folder");
    // A worktree without a task is named after its folder.
    if (item.task) return qText(item.task->title);
    return lastComponent(item.path);
}

QString rowSecondLine(const WorktreeItem& item, const QString& home) {
    if (item.branch) return qText(*item.branch);
    if (item.isMain) return QStringLiteral("detached");
    QString path = qText(item.path);
    // The slash keeps whole folder names apart: with home /home/ann, /home/ann/w becomes ~/w while
    // /home/annex stays as it is. Home itself becomes ~.
    if (!home.isEmpty() && (path == home || path.startsWith(home + u'/'))) return u'~' + path.mid(home.size());
    return path;
}

QString uncommittedHelp(int count) {
    return plural(count, "uncommitted file");
}

int switcherHeight(size_t items) {
    // Each row takes 39 and the frame 2, capped at 160: four rows need 158 and fit, five would
    // need 197.
    return std::min(39 * int(items) + 2, 160);
}

bool switcherScrolls(size_t items) {
    // Five is the first count that exceeds the cap in switcherHeight, so the two have to change
    // together.
    return items >= 5;
}

} // namespace didid::GitPageRules
