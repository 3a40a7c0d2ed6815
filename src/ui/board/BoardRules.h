#pragma once

// What the task board decides, as plain values: which tasks its filters and search let
// through, the filter counts, the labels its label menu offers, the subtask progress and
// the needs-you set of its cards, its columns, one card's values and the sort key a drop
// writes. No Qt objects; the board's model applies these once per change.

#include "core/model/Inbox.h"
#include "core/model/Task.h"
#include "core/util/Time.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace didid::BoardRules {

// Whose tasks the board shows.
struct AssigneeFilter {
    enum class Kind { anyone, unassigned, employee };
    Kind kind = Kind::anyone;
    // The employee's id for Kind::employee.
    std::string employeeId;
    bool operator==(const AssigneeFilter&) const = default;
};

struct Filters {
    std::optional<std::string> departmentId;
    AssigneeFilter assignee;
    std::optional<std::string> label;
    // As typed.
    QString search;
    bool operator==(const Filters&) const = default;
};

// Department, assignee and label in turn, then the search (trimmed of spaces and tabs,
// case ignored) in the title, the key or any label. Labels match exactly.
bool matches(const WorkTask& task, const Filters& filters);
// How many of department, assignee and label are set (0 to 3).
int filterCount(const Filters& filters);
// A search as typed (spaces only count) or any filter.
bool isFiltering(const Filters& filters);

// Every distinct label of `tasks` (case kept apart), sorted ignoring case in the user's
// locale; equal ones keep their first-seen order.
QStringList allLabels(const std::vector<const WorkTask*>& tasks);

struct Progress {
    int done = 0;
    int total = 0;
    bool operator==(const Progress&) const = default;
};
// Per parent id: its subtasks that are not cancelled, and how many of them are done.
std::unordered_map<std::string, Progress> progress(const std::vector<const WorkTask*>& tasks);

// What a task's card is made from, to tell whether a made card still holds. A task with a
// due date is not kept: whether it is overdue moves with the clock.
struct CardInputs {
    std::string key, title;
    int64_t priority = 0;
    std::vector<std::string> labels;
    std::optional<std::string> assigneeId, blockedReason;
    TaskStatus status{};
    bool coding = false, hasPr = false;
    std::optional<QString> assigneeName;
    QVariantMap assigneeAvatar;
    std::optional<Progress> progress;
    bool needsYou = false;
    std::string locale;
    bool operator==(const CardInputs&) const = default;
};
CardInputs cardInputs(const WorkTask& task, const std::optional<QString>& assigneeName,
                      const std::optional<Progress>& progress, bool needsYou, const std::string& locale,
                      const QVariantMap& assigneeAvatar = {});
// The task ids the open inbox refers to.
std::unordered_set<std::string> needsHuman(const std::vector<InboxItem>& openInbox);

// The board's columns left to right: the six board statuses, then Cancelled when shown.
std::vector<TaskStatus> columns(bool showCancelled);

// "1 open task", "5 open tasks".
QString subtitle(int openCount);
// "Nothing scheduled", "1 routine", "3 routines".
QString routinesSubtitle(int routineCount);

// The key a card gets when dropped into the column `status` before the card `before`
// (or at its end), from every task of the board in its order, filters ignored; none when
// it was dropped on itself. 1024 before the first neighbour, the mean of two, 1024 after
// the last, 1024 in an empty column.
std::optional<double> dropKey(const std::vector<const WorkTask*>& tasks, const std::string& dragged,
                              TaskStatus status, const std::optional<std::string>& before);

// One card as drawn.
struct Card {
    std::string id;
    QString key;
    QString title;
    int priority = 2;
    QStringList labels;
    QString assigneeId;
    // Empty when unassigned or when the id matches no employee.
    QString assigneeName;
    QString status;
    bool needsYou = false;
    QString blockedReason;
    // Coding work, and whether its pull request is open.
    bool coding = false;
    bool hasPr = false;
    int progressDone = 0;
    int progressTotal = 0;
    // The due date as abbreviated month and day, or empty.
    QString dueText;
    bool overdue = false;
    // The due date's tooltip: "Overdue", or "Due " with the date and time; empty without one.
    QString dueTip;
    // The assignee's avatar as the design system's views read it; empty when unassigned or
    // when the id matches no employee.
    QVariantMap assigneeAvatar;
    // What a screen reader says: the key, the title, the needs-you text, the assignee (or
    // "Unassigned") and the due date, comma-separated, the empty ones left out. Made here:
    // a card the board takes for another task then composes no text in the script engine.
    QString accessibleName;
    bool operator==(const Card&) const = default;
};

// The accessible name of `card` from its other values.
QString accessibleName(const Card& card);

// `assigneeName` and `assigneeAvatar` are the name and avatar found for the task's assignee
// among the employees, if any.
Card card(const WorkTask& task, std::optional<QString> assigneeName, std::optional<Progress> progress,
          bool needsYou, Timestamp now, const std::string& locale, const QVariantMap& assigneeAvatar = {});

} // namespace didid::BoardRules
