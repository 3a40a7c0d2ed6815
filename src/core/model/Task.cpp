/*
 * Supplies the display texts and icons of task statuses, the written form of a contract, and the
 * construction of new tasks. The status functions are plain lookups without state, and make only
 * copies values: it does not check them against each other.
 */
#include "core/model/Task.h"

#include <algorithm>

namespace didid {

std::string_view label(TaskStatus status) {
    switch (status) {
    case TaskStatus::backlog: return "Backlog";
    case TaskStatus::todo: return "Todo";
    case TaskStatus::inProgress: return "In Progress";
    case TaskStatus::inReview: return "In Review";
    case TaskStatus::blocked: return "Blocked";
    case TaskStatus::done: return "Done";
    case TaskStatus::cancelled: return "Cancelled";
    }
    // Covers only values outside the enumeration; a new status needs a case here, in symbol, and a
    // decision in isOpen.
    return {};
}

// The names are those of SF Symbols, so they must match that set exactly.
std::string_view symbol(TaskStatus status) {
    switch (status) {
    case TaskStatus::backlog: return "circle.dotted";
    case TaskStatus::todo: return "circle";
    case TaskStatus::inProgress: return "circle.lefthalf.filled";
    case TaskStatus::inReview: return "eye.circle";
    case TaskStatus::blocked: return "exclamationmark.circle";
    case TaskStatus::done: return "checkmark.circle.fill";
    case TaskStatus::cancelled: return "xmark.circle";
    }
    return {};
}

// Only the two final statuses are closed; blocked and in-review tasks still count as open.
bool isOpen(TaskStatus status) { return status != TaskStatus::done && status != TaskStatus::cancelled; }

// All four headings are written even when their text is empty, and the texts go in unescaped, so
// markdown inside them takes effect.
std::string TaskContract::markdown() const {
    return "**OBJECTIVE** " + objective + "\n**OUTPUT** " + output + "\n**TOOLS** " + tools + "\n**BOUNDARIES** " +
           boundaries;
}

WorkTask WorkTask::make(Init init, const Clock& clock) {
    WorkTask t;
    t.id = std::move(init.id);
    t.companyId = std::move(init.companyId);
    t.number = init.number;
    t.key = std::move(init.key);
    t.title = std::move(init.title);
    t.descriptionMD = std::move(init.descriptionMD);
    t.status = init.status;
    t.priority = init.priority;
    t.assigneeId = std::move(init.assigneeId);
    t.creatorKind = init.creatorKind;
    t.creatorId = std::move(init.creatorId);
    t.sortKey = init.sortKey;
    t.createdAt = clock.now();
    // Copied rather than read from the clock again, so both stamps of a new task are exactly
    // equal.
    t.updatedAt = t.createdAt;
    return t;
}

std::string_view WorkTask::priorityLabel() const {
    // Clamping comes before the cast, since a negative number would turn into a huge index.
    // Priority -1 gives "Urgent" and 7 gives "Low".
    return priorityLabels[size_t(std::clamp<int64_t>(priority, 0, 3))];
}

} // namespace didid
