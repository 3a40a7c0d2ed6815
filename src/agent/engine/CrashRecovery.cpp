/*
 * Settles the rows of runs that did not close themselves: settle at a start, for runs of other
 * instances, and closeAtQuit just before the process ends, for its own. Both work through the
 * caller's connection and leave working and queued employees idle.
 */
#include "agent/engine/CrashRecovery.h"

#include "agent/office/OfficeService.h"
#include "core/model/Employee.h"
#include "core/model/Message.h"
#include "core/model/RunEvent.h"
#include "core/query/EngineQueries.h"

#include <algorithm>
#include <set>

namespace didid::CrashRecovery {

Settled settle(Connection& db, const std::string& instance, Timestamp now, bool autoResume,
               const std::function<void(Connection&, const WorkTask&)>& closeInbox, OfficeEffects& effects) {
    Settled out;
    // A group id of a gone process may already be reused by one of ours.
    auto ours = Q::agentGroupsOf(db, instance);
    // A cut-off run and the recorded groups can name the same process group, so both sources pass
    // through this filter.
    auto addGroup = [&](int pgid) {
        if (std::find(ours.begin(), ours.end(), pgid) != ours.end()) return;
        if (std::find(out.groups.begin(), out.groups.end(), pgid) == out.groups.end())
            out.groups.push_back(pgid);
    };
    std::set<std::string> cutOff;
    for (auto run : Q::openRunsOfOtherInstances(db, instance)) {
        cutOff.insert(run.employeeId);
        run.endedAt = now;
        run.outcome = RunOutcome::crashed;
        run.error = std::string(kRunCrashedError);
        db.update(run);
        if (run.pgid) addGroup(*run.pgid);
    }
    // Warm processes have no open run; their groups were recorded all the same.
    for (int pgid : Q::agentGroupsOfOtherInstances(db, instance)) addGroup(pgid);
    // Must follow the read above: once forgotten, these groups could no longer be collected for
    // stopping.
    Q::forgetAgentGroupsOfOtherInstances(db, instance);
    for (auto e : Q::employeesWorkingOrQueued(db)) {
        // Kept before it is overwritten, because the check below treats the two statuses
        // differently: a queued employee goes idle without a resume message.
        EmployeeStatus old = e.status;
        e.status = EmployeeStatus::idle;
        e.statusChangedAt = now;
        db.update(e);
        if (old != EmployeeStatus::working || !autoResume || !cutOff.contains(e.id)) continue;
        OfficeService::writeSystemMessage(
            db, {e.companyId, e.id, SpeechAct::request, std::string(resumeSubject), std::string(resumeBody)}, now,
            effects);
        out.resumed.push_back(e.id);
    }
    if (closeInbox)
        for (auto& t : Q::finishedTasks(db)) closeInbox(db, t);
    for (auto item : Q::openPermissionItems(db)) {
        item.status = InboxStatus::expired;
        item.respondedAt = now;
        item.responseDelivered = false;
        db.update(item);
    }
    return out;
}

int closeAtQuit(Connection& db, const std::string& instance, Timestamp now) {
    auto runs = Q::openRunsOf(db, instance);
    for (auto run : runs) {
        run.endedAt = now;
        run.outcome = RunOutcome::interrupted;
        db.update(run);
        // A run without events gets a closing row with sequence 1; one whose last row is 7 gets 8.
        auto last = Q::lastRunEventSeq(db, run.id);
        auto closing = RunEvent::make({.runId = run.id,
                                       .employeeId = run.employeeId,
                                       .seq = last.value_or(0) + 1,
                                       .kind = RunEventKind::result,
                                       .text = "Interrupted",
                                       .sessionId = run.sessionId});
        closing.ts = now;
        db.insert(closing);
    }
    for (auto e : Q::employeesWorkingOrQueued(db)) {
        e.status = EmployeeStatus::idle;
        e.statusChangedAt = now;
        db.update(e);
    }
    return int(runs.size());
}

} // namespace didid::CrashRecovery
