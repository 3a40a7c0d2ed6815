/*
 * Sorts one employee's tasks into groups and words each task as a display row. `inView` narrows a
 * snapshot to the current project, `make` splits and orders the result, and `row` fills the texts
 * of a single task. `RowMaker` spares that last step when nothing relevant changed: a pass calls
 * `begin`, then `row` for each task shown, then `end`, and rows move from the previous pass's map
 * `made_` to the current one's `kept_`. Groups hold pointers into the source tasks, which must
 * outlive them.
 */
#include "ui/shared/TasksGroups.h"

#include "ui/model/CompanySnapshot.h"
#include "ui/model/QtValues.h"

#include <QDate>
#include <QDateTime>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <memory>

namespace didid::TasksGroups {

namespace {

// Days follow the computer's own time zone, so "today" changes at local midnight.
QDate tasksLocalDay(Timestamp t) { return QDateTime::fromMSecsSinceEpoch(toMillis(t)).toLocalTime().date(); }

bool tasksIs(const std::optional<std::string>& id, const std::string& employeeId) { return id && *id == employeeId; }

// Latest first by `when`; equal times keep the source order.
template <class When> void tasksLatestFirst(std::vector<const WorkTask*>& list, When when) {
    std::stable_sort(list.begin(), list.end(), [&](const WorkTask* a, const WorkTask* b) { return when(*a) > when(*b); });
}

// A formatter per skeleton and locale, made once per thread: making one costs far more
// than a row, and a tab words every due date of its rows on each snapshot.
const icu::DateFormat* tasksDateFormat(const std::string& skeleton, const std::string& locale) {
    // Failed formatters are stored as null too, so `dueLabel` falls back to Qt without asking ICU
    // again.
    thread_local std::map<std::string, std::unique_ptr<icu::DateFormat>> made;
    auto key = skeleton + "|" + locale;
    auto found = made.find(key);
    if (found != made.end()) return found->second.get();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> fmt(icu::DateFormat::createInstanceForSkeleton(
        icu::UnicodeString::fromUTF8(skeleton), icu::Locale(locale.c_str()), status));
    if (U_FAILURE(status)) fmt.reset();
    return made.emplace(key, std::move(fmt)).first->second.get();
}

} // namespace

std::vector<const WorkTask*> inView(const CompanySnapshot& snap, const Project* current) {
    std::vector<const WorkTask*> out;
    out.reserve(snap.tasks.size());
    for (const auto& t : snap.tasks)
        if (!current || !t.projectId || *t.projectId == current->id) out.push_back(&t);
    return out;
}

Groups make(const std::vector<const WorkTask*>& source, const std::string& employeeId) {
    Groups g;
    for (const WorkTask* t : source) {
        // Assignment is tested first, so a task the employee both holds and delegated appears
        // once, under their own work. A cancelled task assigned to them is dropped and does not
        // fall through to the delegated group.
        if (tasksIs(t->assigneeId, employeeId)) {
            switch (t->status) {
            case TaskStatus::inProgress:
            case TaskStatus::inReview:
            case TaskStatus::blocked: g.inProgress.push_back(t); break;
            case TaskStatus::backlog:
            case TaskStatus::todo: g.upNext.push_back(t); break;
            case TaskStatus::done: g.done.push_back(t); break;
            case TaskStatus::cancelled: break;
            }
        } else if (tasksIs(t->delegatedById, employeeId) && isOpen(t->status)) {
            g.delegated.push_back(t);
        }
    }
    // A task with no start time is placed by its last update instead.
    tasksLatestFirst(g.inProgress, [](const WorkTask& t) { return t.startedAt.value_or(t.updatedAt); });
    std::stable_sort(g.upNext.begin(), g.upNext.end(), [](const WorkTask* a, const WorkTask* b) {
        bool aTodo = a->status == TaskStatus::todo, bTodo = b->status == TaskStatus::todo;
        if (aTodo != bTodo) return aTodo;
        if (a->priority != b->priority) return a->priority < b->priority;
        return a->sortKey < b->sortKey;
    });
    tasksLatestFirst(g.delegated, [](const WorkTask& t) { return t.updatedAt; });
    tasksLatestFirst(g.done, [](const WorkTask& t) { return t.completedAt.value_or(t.updatedAt); });
    return g;
}

// The pointers refer to the elements of `source`, not to copies, so the groups are usable only
// while that vector is alive and unchanged.
Groups make(const std::vector<WorkTask>& source, const std::string& employeeId) {
    std::vector<const WorkTask*> pointers;
    pointers.reserve(source.size());
    for (const auto& t : source) pointers.push_back(&t);
    return make(pointers, employeeId);
}

QString summary(int open, int done) {
    if (open == 0 && done == 0) return QStringLiteral("Nothing assigned yet.");
    // A zero count is left out along with its separator: 2 and 5 give "2 open · 5 done", 0 and 5
    // just "5 done".
    QStringList parts;
    if (open > 0) parts << QString::number(open) + QStringLiteral(" open");
    if (done > 0) parts << QString::number(done) + QStringLiteral(" done");
    return parts.join(QStringLiteral(" \u00b7 "));
}

QString dueLabel(Timestamp due, Timestamp now, const std::string& locale) {
    QDate day = tasksLocalDay(due), today = tasksLocalDay(now);
    if (day == today) return QStringLiteral("Due today");
    if (day == today.addDays(1)) return QStringLiteral("Due tomorrow");
    if (day == today.addDays(-1)) return QStringLiteral("Due yesterday");
    // The year is written only when it differs from the current one. The neighbouring days are
    // handled above, so on 31 December the next day is still "Due tomorrow", while 5 January shows
    // its year.
    bool thisYear = day.year() == today.year();
    const icu::DateFormat* fmt = tasksDateFormat(thisYear ? "MMMd" : "yMMMd", locale);
    if (!fmt) return QStringLiteral("Due ") + day.toString(thisYear ? QStringLiteral("MMM d") : QStringLiteral("MMM d, yyyy"));
    icu::UnicodeString out;
    fmt->format(static_cast<UDate>(toMillis(due)), out);
    std::string text;
    out.toUTF8String(text);
    return QStringLiteral("Due ") + qText(text);
}

Row row(const WorkTask& task, std::optional<QString> assignee, Timestamp now, const std::string& locale) {
    Row r;
    r.id = task.id;
    r.key = qText(task.key);
    r.title = qText(task.title);
    r.status = qText(toString(task.status));
    r.statusLabel = qText(label(task.status));
    if (task.status == TaskStatus::inReview || task.status == TaskStatus::blocked) r.note = r.statusLabel;
    r.dim = task.status == TaskStatus::done;
    r.assignee = assignee.value_or(QString());
    // A row carries either a finish time or a due text, not both. A done task without a completion
    // time still shows its due date.
    if (task.status == TaskStatus::done && task.completedAt) {
        r.finishedAt = task.completedAt;
    } else if (task.dueAt) {
        r.due = dueLabel(*task.dueAt, now, locale);
    }
    r.overdue = overdue(task, now);
    // An empty reason counts as none, so the help text falls back to the title.
    r.help = task.blockedReason && !task.blockedReason->empty() ? qText(*task.blockedReason) : r.title;
    return r;
}

bool overdue(const WorkTask& task, Timestamp now) {
    if (task.status == TaskStatus::done && task.completedAt) return false;
    return task.dueAt && *task.dueAt < now && isOpen(task.status);
}

void RowMaker::begin(Timestamp now, const std::string& locale) {
    // Due texts such as "Due today" depend on the day and the locale, so a change in either
    // discards the stored rows. Within one day they remain right, and only `overdue` needs
    // refreshing.
    long long day = tasksLocalDay(now).toJulianDay();
    if (started_ && (day != day_ || locale != locale_)) made_.clear();
    started_ = true;
    now_ = now;
    day_ = day;
    locale_ = locale;
    // Clears what a pass that was not closed with `end` may have left behind.
    kept_.clear();
}

// Compares the task fields that `TasksGroups::row` reads, apart from the id, which is the map key.
// If `row` starts to read another field, it must be added to `Made` and here, or stale rows will
// be reused.
bool RowMaker::sameSource(const Made& made, const WorkTask& task, const std::optional<QString>& assignee) {
    return made.status == task.status && made.completedAt == task.completedAt && made.dueAt == task.dueAt &&
           made.key == task.key && made.title == task.title && made.blockedReason == task.blockedReason &&
           made.assignee == assignee;
}

// The reference points at the stored entry. Asking again in the same pass with a different
// assignee rewrites that entry in place, so an earlier reference then shows the new row.
const Row& RowMaker::row(const WorkTask& task, const std::optional<QString>& assignee) {
    if (auto found = kept_.find(task.id); found != kept_.end()) {
        // Asked twice in one pass (a task listed twice): the same row, made again if it differs.
        if (!sameSource(found->second, task, assignee))
            found->second = Made{task.key, task.title, task.status, task.completedAt, task.dueAt,
                                 task.blockedReason, assignee, TasksGroups::row(task, assignee, now_, locale_)};
        return found->second.row;
    }
    // Taking the node out moves the entry without copying its texts, and leaves in `made_` only
    // tasks not yet asked for in this pass.
    auto node = made_.extract(task.id);
    if (node.empty() || !sameSource(node.mapped(), task, assignee)) {
        Made made{task.key, task.title, task.status, task.completedAt, task.dueAt,
                  task.blockedReason, assignee, TasksGroups::row(task, assignee, now_, locale_)};
        if (node.empty()) return kept_.emplace(task.id, std::move(made)).first->second.row;
        node.mapped() = std::move(made);
    } else {
        // Time may have passed the due moment since the row was made: for a task due at 17:00, a
        // pass at 16:59 stores false and one at 17:01 must set true, although the due text is
        // unchanged.
        node.mapped().row.overdue = overdue(task, now_);
    }
    // The insertion cannot meet an existing entry, because this id was looked up in `kept_` at the
    // top.
    return kept_.insert(std::move(node)).position->second.row;
}

// After the swap `kept_` holds the rows not asked for in this pass, so clearing it drops tasks
// that are no longer shown. Without this call the next `begin` would throw away the rows just
// made.
void RowMaker::end() {
    made_.swap(kept_);
    kept_.clear();
}

} // namespace didid::TasksGroups
