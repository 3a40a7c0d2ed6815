/*
 * Gives each inbox kind its display words and symbol name, tells which kinds call for a decision,
 * and builds new items in their open, unanswered state. The lookups are pure functions of the
 * kind; only item creation reads the clock.
 */
#include "core/model/Inbox.h"

namespace didid {

std::string_view label(InboxKind kind) {
    switch (kind) {
    case InboxKind::approval: return "Approval";
    case InboxKind::permission: return "Permission";
    case InboxKind::question: return "Question";
    case InboxKind::report: return "Report";
    case InboxKind::hireRequest: return "Hire request";
    case InboxKind::escalation: return "Escalation";
    case InboxKind::budget: return "Budget";
    case InboxKind::breaker: return "Circuit breaker";
    case InboxKind::loop: return "Message loop";
    case InboxKind::message: return "Message";
    }
    // Reached only for a value outside the enumeration, which yields an empty view. With no
    // default case above, a compiler can warn when a new kind lacks its words.
    return {};
}

std::string_view symbol(InboxKind kind) {
    switch (kind) {
    case InboxKind::approval: return "checkmark.seal";
    case InboxKind::permission: return "lock.shield";
    case InboxKind::question: return "questionmark.bubble";
    case InboxKind::report: return "doc.text";
    case InboxKind::hireRequest: return "person.badge.plus";
    case InboxKind::escalation: return "arrow.up.forward.circle";
    case InboxKind::budget: return "dollarsign.circle";
    case InboxKind::breaker: return "bolt.trianglebadge.exclamationmark";
    case InboxKind::loop: return "arrow.triangle.2.circlepath";
    case InboxKind::message: return "envelope";
    }
    return {};
}

bool isDecision(InboxKind kind) {
    switch (kind) {
    case InboxKind::approval:
    case InboxKind::permission:
    case InboxKind::question:
    case InboxKind::hireRequest:
    case InboxKind::escalation: return true;
    // Report, budget, breaker, loop and message end up here, and so would a newly added kind until
    // it is listed above.
    default: return false;
    }
}

// Takes Init by value so its strings and payload can be moved out. Assignee, project, response,
// snooze and read time are not part of Init and stay empty.
InboxItem InboxItem::make(Init init, const Clock& clock) {
    InboxItem item;
    item.id = std::move(init.id);
    item.companyId = std::move(init.companyId);
    item.number = init.number;
    item.kind = init.kind;
    item.fromEmployeeId = std::move(init.fromEmployeeId);
    item.title = std::move(init.title);
    item.bodyMD = std::move(init.bodyMD);
    item.payload = std::move(init.payload);
    item.blocking = init.blocking;
    item.priority = init.priority;
    item.taskId = std::move(init.taskId);
    item.messageId = std::move(init.messageId);
    item.status = InboxStatus::open;
    item.responseDelivered = false;
    item.createdAt = clock.now();
    return item;
}

} // namespace didid
