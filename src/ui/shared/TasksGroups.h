#pragma once

// What the employee's tasks tab shows, as plain values: the tasks in view, the employee's
// four groups in their order, the header's caption and the values of one task row. No Qt
// objects; the tab's model builds these once per snapshot.

#include "core/model/Task.h"
#include "core/util/Time.h"

#include <QString>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace didid {

struct CompanySnapshot;
struct Project;

namespace TasksGroups {

// "Done recently" lists this many tasks until the CEO asks for all of them.
inline constexpr size_t doneLimit = 5;

// The tasks of the project in view and those of no project, in the snapshot's order
// (ascending sortKey); every task of the workspace when there is no project.
// Pointers into `snap`, valid while it is: a tab regroups thousands of tasks per change.
std::vector<const WorkTask*> inView(const CompanySnapshot& snap, const Project* current);

struct Groups {
    std::vector<const WorkTask*> inProgress;
    std::vector<const WorkTask*> upNext;
    std::vector<const WorkTask*> delegated;
    // All of them; the limit is the view's.
    std::vector<const WorkTask*> done;

    int openCount() const { return static_cast<int>(inProgress.size() + upNext.size()); }
    int doneCount() const { return static_cast<int>(done.size()); }
    bool empty() const { return inProgress.empty() && upNext.empty() && delegated.empty() && done.empty(); }
};

// The employee's groups from `source` (in its order), each sorted as the tab lists it.
// The groups point into what `source` points into.
Groups make(const std::vector<const WorkTask*>& source, const std::string& employeeId);
Groups make(const std::vector<WorkTask>& source, const std::string& employeeId);
Groups make(std::vector<WorkTask>&& source, const std::string& employeeId) = delete;

// "Nothing assigned yet." or "3 open · 12 done", a part only for a count above 0.
QString summary(int open, int done);

// "Due today", "Due tomorrow", "Due yesterday" by local calendar day, else "Due " and the
// month and day, with the year when it is not `now`'s.
QString dueLabel(Timestamp due, Timestamp now, const std::string& locale);

// One row as drawn.
struct Row {
    std::string id;
    QString key;
    QString title;
    // The raw status name ("inReview") for the dot's colour, and its label for the tooltip.
    QString status;
    QString statusLabel;
    // "In Review" or "Blocked", else empty.
    QString note;
    // Done tasks read in the secondary style.
    bool dim = false;
    // The assignee's name, only in a row that names it; else empty.
    QString assignee;
    // A done task's finishing time (the view words it relative to now), or none.
    std::optional<Timestamp> finishedAt;
    // The due text when there is no finishing time to show; else empty.
    QString due;
    bool overdue = false;
    // The blocked reason when set, else the title.
    QString help;

    bool operator==(const Row&) const = default;
};

// `assignee` is the name to show, given only for rows that name the assignee.
Row row(const WorkTask& task, std::optional<QString> assignee, Timestamp now, const std::string& locale);

// The row's overdue flag at `now`: an open task past its due time whose row shows it.
bool overdue(const WorkTask& task, Timestamp now);

// A row made once and made again only when the task's part of it changed: the row of a
// task as it was, as it is at `now` (the flag that changes by the moment only), for as
// long as the day and the locale stay. The tab keeps one per task it lists.
class RowMaker {
public:
    // Starts a pass at `now`: rows made on another local day or in another locale are
    // made again.
    void begin(Timestamp now, const std::string& locale);
    // The task's row, remade only when what it shows of the task or the assignee changed.
    const Row& row(const WorkTask& task, const std::optional<QString>& assignee);
    // Ends the pass: rows of tasks not asked for since begin() are let go.
    void end();

private:
    struct Made {
        // What the row was made from.
        std::string key;
        std::string title;
        TaskStatus status = TaskStatus::backlog;
        std::optional<Timestamp> completedAt;
        std::optional<Timestamp> dueAt;
        std::optional<std::string> blockedReason;
        std::optional<QString> assignee;
        Row row;
    };
    static bool sameSource(const Made& made, const WorkTask& task, const std::optional<QString>& assignee);

    Timestamp now_{};
    std::string locale_;
    long long day_ = 0;
    bool started_ = false;
    std::unordered_map<std::string, Made> made_;
    std::unordered_map<std::string, Made> kept_;
};

} // namespace TasksGroups
} // namespace didid
