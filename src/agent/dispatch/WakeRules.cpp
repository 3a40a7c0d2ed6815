/*
 * Ranks and routes office turns from two things the database holds: unread office messages and
 * answers still to be handed back. The functions keep no state and write nothing, so a result
 * holds for the caller's database access and may be out of date after it. hasWork and focusProject
 * pass messages through wakes, while priority looks at sender and act directly, so an unread
 * message from a human ranks 0 whatever its act.
 */
#include "agent/dispatch/WakeRules.h"

#include "core/model/Employee.h"
#include "core/model/Task.h"
#include "core/query/EngineQueries.h"
#include "core/query/Q.h"

#include <algorithm>

namespace didid::WakeRules {

bool hasWork(Connection& db, const std::string& employeeId) {
    for (auto& line : Q::officeInboxLines(db, employeeId))
        if (wakes(line.act)) return true;
    return Q::hasUndeliveredAnswer(db, employeeId);
}

int priority(Connection& db, const std::string& employeeId) {
    auto lines = Q::officeInboxLines(db, employeeId);
    for (auto& l : lines)
        if (l.fromKind == ActorKind::human) return 0;
    if (Q::hasUndeliveredAnswer(db, employeeId)) return 1;
    bool anyRequest = std::any_of(lines.begin(), lines.end(), [](auto& l) { return l.act == SpeechAct::request; });
    if (anyRequest) {
        std::optional<std::string> manager;
        if (auto e = Q::byId<Employee>(db, employeeId)) manager = e->reportsToId;
        for (auto& l : lines)
            if (l.act == SpeechAct::request && l.fromId == manager) return 2;
    }
    for (auto& l : lines)
        if (l.act == SpeechAct::done) return 3;
    return 4;
}

std::optional<std::string> focusProject(Connection& db, const std::string& employeeId) {
    auto messages = Q::officeUnread(db, employeeId);
    std::erase_if(messages, [](const Message& m) { return !wakes(m.act); });
    // Stable, so human messages move to the front while both groups keep the order the query gave.
    std::stable_partition(messages.begin(), messages.end(),
                          [](const Message& m) { return m.fromKind == ActorKind::human; });
    auto taskProject = [&](const std::optional<std::string>& taskId) -> std::optional<std::string> {
        if (!taskId) return std::nullopt;
        auto t = Q::byId<WorkTask>(db, *taskId);
        return t ? t->projectId : std::nullopt;
    };
    for (auto& m : messages) {
        if (m.projectId) return m.projectId;
        if (auto p = taskProject(m.taskId)) return p;
    }
    // Reached when no waking message leads to a project, directly or through its task.
    for (auto& a : Q::undeliveredAnswers(db, employeeId))
        if (auto p = taskProject(a.taskId)) return p;
    return std::nullopt;
}

} // namespace didid::WakeRules
