/*
 * Decides which tasks the board shows, what each card says and where a dropped card lands. The
 * functions keep nothing between calls: BoardModel first gathers facts across tasks with
 * progress() and needsHuman(), picks tasks with matches(), and passes both on to card(), which
 * turns one task into display values. cardInputs() records what a finished card is compared by, so
 * it has to follow card() when that reads more. Order within a column rests on numeric sort keys,
 * and dropKey() finds a free number between two neighbours.
 */
#include "ui/board/BoardRules.h"

#include "ui/shared/TaskCardText.h"
#include "ui/model/QtValues.h"
#include "ui/model/Text.h"

#include <QCollator>
#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <unordered_set>

namespace didid::BoardRules {

namespace {

bool boardContains(const std::string& text, const QString& needle) {
    return qText(text).contains(needle, Qt::CaseInsensitive);
}

} // namespace

// All set filters must hold, while the search needs one hit in the title, the key or a label. The
// label filter wants the exact text, but the search takes part of a word in either case: the
// filter "bug" passes over "Bug", and the search "bu" finds both.
bool matches(const WorkTask& task, const Filters& f) {
    if (f.departmentId && task.departmentId != f.departmentId) return false;
    switch (f.assignee.kind) {
    case AssigneeFilter::Kind::anyone: break;
    case AssigneeFilter::Kind::unassigned:
        if (task.assigneeId) return false;
        break;
    case AssigneeFilter::Kind::employee:
        // An unassigned task holds no value, which is unequal to any id, so it is turned away here
        // too.
        if (task.assigneeId != f.assignee.employeeId) return false;
        break;
    }
    if (f.label && std::find(task.labels.begin(), task.labels.end(), *f.label) == task.labels.end()) return false;
    QString needle = text::trimmedSpacesAndTabs(f.search);
    if (needle.isEmpty()) return true;
    if (boardContains(task.title, needle) || boardContains(task.key, needle)) return true;
    return std::any_of(task.labels.begin(), task.labels.end(),
                       [&](const std::string& l) { return boardContains(l, needle); });
}

int filterCount(const Filters& f) {
    return int(f.departmentId.has_value()) + int(f.assignee.kind != AssigneeFilter::Kind::anyone) +
           int(f.label.has_value());
}

bool isFiltering(const Filters& f) { return !f.search.isEmpty() || filterCount(f) > 0; }

QStringList allLabels(const std::vector<const WorkTask*>& tasks) {
    QStringList out;
    std::unordered_set<std::string> seen;
    // Labels are told apart by exact spelling, so "Bug" and "bug" are both listed. Where the
    // collator ranks two as equal, the stable sort keeps the order in which they were first met.
    for (const WorkTask* t : tasks)
        for (const auto& l : t->labels)
            if (seen.insert(l).second) out.push_back(qText(l));
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(out.begin(), out.end(),
                     [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return out;
}

std::unordered_map<std::string, Progress> progress(const std::vector<const WorkTask*>& tasks) {
    std::unordered_map<std::string, Progress> out;
    for (const WorkTask* t : tasks) {
        if (t->status == TaskStatus::cancelled || !t->parentTaskId) continue;
        Progress& p = out[*t->parentTaskId];
        ++p.total;
        if (t->status == TaskStatus::done) ++p.done;
    }
    return out;
}

std::unordered_set<std::string> needsHuman(const std::vector<InboxItem>& openInbox) {
    std::unordered_set<std::string> out;
    for (const auto& item : openInbox)
        if (item.taskId) out.insert(*item.taskId);
    return out;
}

std::vector<TaskStatus> columns(bool showCancelled) {
    std::vector<TaskStatus> out(boardColumns.begin(), boardColumns.end());
    if (showCancelled) out.push_back(TaskStatus::cancelled);
    return out;
}

QString subtitle(int openCount) {
    return QString::number(openCount) + (openCount == 1 ? QStringLiteral(" open task") : QStringLiteral(" open tasks"));
}

QString routinesSubtitle(int routineCount) {
    if (routineCount == 0) return QStringLiteral("Nothing scheduled");
    return QString::number(routineCount) + (routineCount == 1 ? QStringLiteral(" routine") : QStringLiteral(" routines"));
}

// Changes the key of the dragged card alone. With keys 1024 and 2048, a drop before the second
// gives 1536, before the first 0, and at the end 3072; an empty column gives 1024. Nothing is
// returned when the card is dropped on itself.
std::optional<double> dropKey(const std::vector<const WorkTask*>& tasks, const std::string& dragged,
                              TaskStatus status, const std::optional<std::string>& before) {
    if (before && *before == dragged) return std::nullopt;
    std::vector<const WorkTask*> column;
    // The dragged card is left out, or it could be taken as its own neighbour when moved within
    // its column.
    for (const WorkTask* t : tasks)
        if (t->status == status && t->id != dragged) column.push_back(t);
    std::stable_sort(column.begin(), column.end(),
                     [](const WorkTask* a, const WorkTask* b) { return a->sortKey < b->sortKey; });
    if (before) {
        // A `before` card that is no longer in this column is not found, and the drop then goes to
        // the end.
        auto at = std::find_if(column.begin(), column.end(), [&](const WorkTask* t) { return t->id == *before; });
        if (at != column.end()) {
            if (at == column.begin()) return (*at)->sortKey - 1024;
            return ((*(at - 1))->sortKey + (*at)->sortKey) * 0.5;
        }
    }
    return column.empty() ? 1024.0 : column.back()->sortKey + 1024;
}

// rebuild() keeps a card while these values are equal. A field newly read by card() belongs here
// as well, or a change to it would not show.
CardInputs cardInputs(const WorkTask& task, const std::optional<QString>& assigneeName,
                      const std::optional<Progress>& progress, bool needsYou, const std::string& locale,
                      const QVariantMap& assigneeAvatar) {
    CardInputs in;
    in.key = task.key;
    in.title = task.title;
    in.priority = int64_t(task.priority);
    in.labels = task.labels;
    in.assigneeId = task.assigneeId;
    in.blockedReason = task.blockedReason;
    in.status = task.status;
    in.coding = task.repoId.has_value();
    in.hasPr = task.prURL.has_value();
    in.assigneeName = assigneeName;
    in.assigneeAvatar = assigneeAvatar;
    in.progress = progress;
    in.needsYou = needsYou;
    in.locale = locale;
    return in;
}

Card card(const WorkTask& task, std::optional<QString> assigneeName, std::optional<Progress> progress, bool needsYou,
          Timestamp now, const std::string& locale, const QVariantMap& assigneeAvatar) {
    Card c;
    c.id = task.id;
    c.key = qText(task.key);
    c.title = qText(task.title);
    c.priority = int(task.priority);
    for (const auto& l : task.labels) c.labels.push_back(qText(l));
    if (task.assigneeId) c.assigneeId = qText(*task.assigneeId);
    if (assigneeName) {
        c.assigneeName = *assigneeName;
        c.assigneeAvatar = assigneeAvatar;
    }
    c.status = qText(toString(task.status));
    // A blocked task is marked even when no inbox item refers to it.
    c.needsYou = needsYou || task.status == TaskStatus::blocked;
    if (task.blockedReason) c.blockedReason = qText(*task.blockedReason);
    c.coding = task.repoId.has_value();
    c.hasPr = c.coding && task.prURL.has_value();
    if (progress) {
        c.progressDone = progress->done;
        c.progressTotal = progress->total;
    }
    if (task.dueAt) {
        // The day is taken in the computer's time zone, so the same moment can show as a different
        // date elsewhere.
        QDate day = QDateTime::fromMSecsSinceEpoch(toMillis(*task.dueAt)).date();
        c.dueText = QLocale(qText(locale)).toString(day, QStringLiteral("MMM d"));
        // Goes by the exact moment, not the day: a task due at 15:00 is overdue at 15:01 the same
        // day, as long as it is open.
        c.overdue = isOpen(task.status) && *task.dueAt < now;
        c.dueTip = TaskCardText::dueTooltip(*task.dueAt, c.overdue, locale);
    }
    // Must come last, since it reads the name, due text and marks set above.
    c.accessibleName = accessibleName(c);
    return c;
}

QString accessibleName(const Card& card) {
    QStringList parts{card.key, card.title};
    if (card.needsYou) parts.push_back(TaskCardText::needsYouTooltip(card.blockedReason));
    parts.push_back(card.assigneeName.isEmpty() ? QStringLiteral("Unassigned") : card.assigneeName);
    parts.push_back(card.dueText);
    // Empty parts are removed so that no doubled commas are read out: key "A-1" and title "Fix
    // login" with no assignee or due date give "A-1, Fix login, Unassigned".
    parts.removeAll(QString());
    return parts.join(QStringLiteral(", "));
}

} // namespace didid::BoardRules
