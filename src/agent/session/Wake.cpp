/*
 * Builds a turn from what a human wrote to an employee and marks those messages as delivered to
 * the run. When none wait, it returns nothing and marks nothing.
 */
#include "agent/session/Wake.h"

#include "core/model/Message.h"
#include "core/query/Q.h"

namespace didid {

std::vector<Message> WakeComposer::officeUnread(Connection& db, const std::string& employeeId) {
    return Q::officeUnread(db, employeeId);
}

std::optional<Wake> WakeComposer::composeChat(Connection& db, const std::string& employeeId,
                                              const std::optional<std::string>& sessionId, const std::string& runId,
                                              Timestamp now) {
    std::vector<Message> taken;
    if (sessionId) {
        taken = Q::unreadChat(db, employeeId, *sessionId);
    } else {
        // Without a session the office's unread list is used, and messages from non-human senders
        // stay unread.
        for (auto& m : officeUnread(db, employeeId))
            if (m.fromKind == ActorKind::human) taken.push_back(std::move(m));
    }
    if (taken.empty()) return std::nullopt;
    Wake wake;
    // A lone message with this subject passes through verbatim, without the heading.
    if (taken.size() == 1 && taken.front().subject == "Command") {
        wake.text = taken.front().bodyMD;
    } else {
        wake.text = "The CEO says:\n";
        // Bodies "a" and "b" become "The CEO says:\na\n\nb".
        for (size_t i = 0; i < taken.size(); ++i) wake.text += (i ? "\n\n" : "") + taken[i].bodyMD;
    }
    wake.trigger = RunTrigger::human;
    wake.priority = 0;
    wake.hasHumanChat = true;
    // The oldest taken message sets the project, even if later ones name another.
    wake.projectId = taken.front().projectId;
    for (auto& m : taken) {
        Q::markDelivered(db, m.id, runId, now);
        wake.messageIds.push_back(m.id);
    }
    return wake;
}

} // namespace didid
