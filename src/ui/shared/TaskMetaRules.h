#pragma once

// What the task page's meta line and details section write and decide, as plain values:
// the priority and due texts, the due presets at 17:00 local time, the labels a typed line
// stands for, the tasks a dependency may be added on, and the texts of the detail rows.
// Tested without a window; the models hand them to QML.

#include "core/model/Task.h"
#include "core/util/Time.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace didid {

struct Project;

namespace TaskMetaRules {

// The add-dependency menu offers at most this many tasks.
inline constexpr size_t maxCandidates = 60;

// "Urgent" for 0, else "<label> priority" of the clamped value ("Low priority" for 3).
QString priorityText(int64_t priority);

// 17:00 on the wall clock of `zone`, `days` calendar days after the day of `now` (also
// across a change of daylight-saving time). A 17:00 that does not exist that day moves
// forward to the first minute after the gap; of a time that occurs twice, the first.
QDateTime at5pm(const QDateTime& now, int days, const QTimeZone& zone);
// The same for any wall time.
QDateTime atWallTime(const QDateTime& now, int days, QTime time, const QTimeZone& zone);

// "today", "tomorrow", "yesterday", else the abbreviated month and day ("Mar 5"), by the
// calendar days of `zone`.
QString dueDay(Timestamp due, Timestamp now, const QTimeZone& zone, const std::string& locale);

struct DueLabel {
    QString text;
    bool overdue = false;
    // No due date: drawn in the tertiary style.
    bool none = true;
    bool operator==(const DueLabel&) const = default;
};
// "No due date", "Due <day>" or, for an open task due strictly before `now`,
// "Overdue · <day>".
DueLabel dueLabel(TaskStatus status, const std::optional<Timestamp>& due, Timestamp now, const QTimeZone& zone,
                  const std::string& locale);
// "Due " and the full date with the short time, or "Set a due date".
QString dueHelp(const std::optional<Timestamp>& due, const std::string& locale);

// The labels a comma-separated line stands for: pieces trimmed of spaces and tabs, empty
// ones dropped, exact repeats dropped after their first place.
std::vector<std::string> parseLabels(const QString& line);
QString joinLabels(const std::vector<std::string>& labels);

// The tasks of the current project (and those without a project) in snapshot order; all
// of them when the workspace has no project.
std::vector<const WorkTask*> projectTasks(const std::vector<WorkTask>& tasks, const Project* current);
// Open tasks other than `taskId` and its present dependencies, in `tasks` order, at most
// maxCandidates.
std::vector<const WorkTask*> dependencyCandidates(const std::vector<const WorkTask*>& tasks, const std::string& taskId,
                                                  const std::vector<WorkTask>& dependencies);
// "<key>  <title>", the candidate's menu entry.
QString candidateText(const WorkTask& task);

// The branch row: the branch, else the worktree folder's last component.
QString branchText(const std::optional<std::string>& branch, const std::string& worktreePath);
// The pull request's address when it parses, else nothing (the row is hidden).
std::optional<QUrl> pullRequestUrl(const std::optional<std::string>& prURL);
// The address's path without a leading "/", else the whole text.
QString pullRequestText(const QUrl& url, const std::string& prURL);
// Only web addresses leave for the browser: an address an agent wrote may name any scheme.
bool opensInBrowser(const QUrl& url);
// "<who> · <abbreviated date, short time>".
QString createdText(const QString& who, Timestamp createdAt, const std::string& locale);

} // namespace TaskMetaRules
} // namespace didid
