/*
 * Moves an employee between statuses as runs start and end. A run's start marks the employee
 * working, its end picks the next status from failures, blocking inbox items and open tasks, and a
 * direct setter stores whatever it is given. Settling gathers its effects during the write and
 * publishes them once the write has returned.
 */
#include "agent/office/OfficeService.h"
#include "core/query/Q.h"
#include "core/text/TextUtil.h"

#include <algorithm>

namespace didid {

// The session layer owns these transitions; each reads the stored row inside its write,
// so what else changed meanwhile (a rename, a new model) stays.

void OfficeService::markEmployeeWorking(const std::string& employeeId, Timestamp at) {
    db_->write([&](Connection& db) {
        auto e = Q::byId<Employee>(db, employeeId);
        // Paused or fired employees keep their status even if a run starts.
        if (!e || e->status == EmployeeStatus::paused || e->firedAt) return;
        e->status = EmployeeStatus::working;
        e->statusReason.reset();
        e->statusChangedAt = at;
        db.update(*e);
    });
}

void OfficeService::settleEmployeeAfterRun(const std::string& employeeId, const RunSettlement& end,
                                           Timestamp at) {
    OfficeEffects fx;
    db_->write([&](Connection& db) {
        auto e = Q::byId<Employee>(db, employeeId);
        if (!e) return;
        // While another run goes on, the status stays; so does one set meanwhile, such as paused.
        if (!end.othersRunning &&
            (e->status == EmployeeStatus::queued || e->status == EmployeeStatus::working)) {
            auto open = Q::openTasks(db, employeeId);
            // all_of is true for an empty list, so without the first test an employee with no open
            // tasks would count as blocked.
            bool allBlocked = !open.empty() && std::all_of(open.begin(), open.end(), [](const WorkTask& t) {
                return t.status == TaskStatus::blocked;
            });
            // Order sets priority: two failures in a row with a blocking inbox item open give
            // error, not waitingOnHuman.
            if (end.failure && end.failuresInARow >= 2) {
                e->status = EmployeeStatus::error;
                e->statusReason = end.failure;
            } else if (Q::openBlockingInboxCount(db, employeeId) > 0) {
                e->status = EmployeeStatus::waitingOnHuman;
            } else if (allBlocked) {
                e->status = EmployeeStatus::blocked;
            } else {
                e->status = EmployeeStatus::idle;
            }
            e->statusChangedAt = at;
            db.update(*e);
        }
        // Only the first failure sends a message and a wake; a second in a row does neither, which
        // keeps a failing employee from being woken endlessly.
        if (end.failure && end.failuresInARow == 1) {
            writeSystemMessage(db,
                               {e->companyId, employeeId, SpeechAct::request, "Your last turn failed",
                                "Your previous turn ended with an error: " +
                                    prefixCharacters(*end.failure, 400) + "\nPick up where you left off."},
                               now(), fx);
            fx.wake.push_back(employeeId);
        }
    });
    publish(fx);
}

void OfficeService::setEmployeeStatus(const std::string& employeeId, EmployeeStatus status,
                                      const std::optional<std::string>& reason, Timestamp at) {
    db_->write([&](Connection& db) {
        auto e = Q::byId<Employee>(db, employeeId);
        if (!e) return;
        e->status = status;
        // An empty reason erases the earlier one.
        e->statusReason = reason;
        e->statusChangedAt = at;
        db.update(*e);
    });
}

} // namespace didid
