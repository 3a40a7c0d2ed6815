/*
 * Changes who reports to whom in a company, and edits, pauses or removes single employees. Each
 * operation reads, checks and updates inside one db_->write callback, so a check sees the rows it
 * is about to change and an exception abandons the whole edit. Firing and reparenting also collect
 * messages and other effects in a local OfficeEffects, which reaches publish only after the write
 * has returned. An empty reportsToId means the employee reports directly to the CEO.
 */
#include "agent/office/ModelCheck.h"
#include "agent/office/OfficeService.h"
#include "agent/office/OfficeText.h"

#include "core/model/Audit.h"
#include "core/model/TaskActivity.h"
#include "core/policy/OrgPolicy.h"
#include "core/query/EngineQueries.h"
#include "core/query/Q.h"
#include "core/query/QOrg.h"

namespace didid {

// Hands on what the leaver held before marking them fired. With A over B over C, firing B puts C
// under A and gives A the open tasks of B. If A has been fired, or B had no manager, C reports to
// the CEO and the tasks end up unassigned.
void OfficeService::fire(const std::string& employeeId, const Caller& by) {
    OfficeEffects fx;
    db_->write([&](Connection& db) {
        Employee leaving = employee(db, employeeId);
        if (leaving.kind == EmployeeKind::chiefOfStaff)
            throw OfficeError::denied("The Chief of Staff can't be fired; replace their persona instead.");
        // Work and reports go to the manager only while that manager is still here.
        std::optional<Employee> manager;
        if (leaving.reportsToId)
            if (auto m = Q::byId<Employee>(db, *leaving.reportsToId); m && !m->firedAt) manager = std::move(m);
        const std::optional<std::string> managerId = manager ? std::optional(manager->id) : std::nullopt;

        for (auto& report : Q::directReportRows(db, leaving.id)) {
            report.reportsToId = managerId;
            db.update(report);
        }
        for (auto& task : Q::openTasks(db, leaving.id)) {
            task.assigneeId = managerId;
            if (task.status == TaskStatus::inProgress) task.status = TaskStatus::todo;
            task.updatedAt = now();
            db.update(task);
            db.insert(TaskActivity::make(task.id, by.actorKind(), by.actorId(), TaskActivityKind::assign,
                                         "Reassigned after " + leaving.name + " left the company.", clock_));
            // The activity row above is written either way, but without a manager there is nobody
            // to message or wake.
            if (!manager) continue;
            writeSystemMessage(db,
                               {leaving.companyId, manager->id, SpeechAct::request, "Reassigned " + task.key,
                                leaving.name + " left; " + task.key + " \"" + task.title +
                                    "\" is now yours to reassign or do.",
                                task.id},
                               now(), fx);
            // Runs once per task, so a manager who inherits three tasks is added three times.
            fx.wake.push_back(manager->id);
        }
        // The row stays in the table with firedAt set, which is what the manager lookup above
        // tests when someone below this employee is fired later.
        leaving.firedAt = now();
        leaving.status = EmployeeStatus::offline;
        db.update(leaving);
        Q::retireSessions(db, leaving.id);
        db.insert(AuditLog::make(leaving.companyId, by.auditActor(), "fire", leaving.name, clock_));
        fx.stop.push_back(leaving.id);
    });
    publish(fx);
}

// Moves one employee under another manager, or directly under the CEO when manager is empty. Their
// own reports keep pointing at them, so the whole branch moves along.
void OfficeService::reparent(const std::string& employeeId, const std::optional<std::string>& manager,
                             const Caller& by) {
    OfficeEffects fx;
    db_->write([&](Connection& db) {
        Employee moving = employee(db, employeeId);
        std::optional<Employee> next;
        if (manager) {
            // The new manager must be an active colleague, never an id from elsewhere.
            next = employee(db, *manager);
            if (next->companyId != moving.companyId)
                throw OfficeError::notFound("No active employee " + *manager + ".");
        }
        OrgSnapshot org = Q::org(db, moving.companyId);
        // Tested against the tree as it stands before the move. If A manages B, putting A under B
        // would close a loop with no way up to the CEO.
        if (OrgPolicy::reparentCreatesCycle(moving.id, manager, org))
            throw OfficeError::invalid("That would make " + moving.name + " report to their own report.");

        std::optional<std::string> old = moving.reportsToId;
        moving.reportsToId = manager;
        db.update(moving);

        // Stays "CEO" when there was no manager, and also when the old manager's row can't be
        // found.
        std::string oldName = "CEO";
        if (old)
            if (auto row = Q::byId<Employee>(db, *old)) oldName = row->name;
        std::string newName = next ? next->name : "CEO";
        db.insert(AuditLog::make(moving.companyId, by.auditActor(), "reparent",
                                 moving.name + ": " + oldName + " \u2192 " + newName, clock_));
        writeSystemMessage(db,
                           {moving.companyId, moving.id, SpeechAct::inform, "New manager",
                            "You now report to " + newName + "."},
                           now(), fx);
        if (next)
            writeSystemMessage(db,
                               {moving.companyId, next->id, SpeechAct::inform, "New direct report",
                                moving.name + " (" + moving.title + ", id " + moving.id + ") now reports to you."},
                               now(), fx);
    });
    publish(fx);
}

// An unknown id is ignored here, while editEmployee throws for one.
void OfficeService::setPinned(const std::string& employeeId, bool pinned) {
    db_->write([&](Connection& db) {
        auto row = Q::byId<Employee>(db, employeeId);
        if (!row) return;
        row->pinned = pinned;
        db.update(*row);
    });
}

void OfficeService::updateEmployee(const std::string& id, const EmployeeChange& change) {
    editEmployee(id, [&](const Employee&) { return change; });
}

// Calls makeChange with the row as read inside the write, so new values can be based on the
// current ones. The change goes onto a copy, and comparing it with the stored row decides which
// checks run.
Employee OfficeService::editEmployee(const std::string& id,
                                     const std::function<EmployeeChange(const Employee&)>& makeChange) {
    return db_->write([&](Connection& db) {
        auto stored = Q::byId<Employee>(db, id);
        if (!stored) throw DatabaseError(0, "No employee row " + id + " to update.");
        const EmployeeChange change = makeChange(*stored);
        const std::string& company = stored->companyId;
        Employee edited = *stored;
        applyChange(edited.name, officetext::name(change.name, "name"));
        applyChange(edited.title, change.title ? std::optional(officetext::label(*change.title, "job title")) : std::nullopt);
        applyChange(edited.avatar, change.avatar);
        applyChange(edited.personaMD, change.personaMD);
        applyChange(edited.model, change.model);
        applyChange(edited.effort, change.effort);
        applyChange(edited.fastMode, change.fastMode);
        applyChange(edited.permissionProfile, change.permissionProfile);
        applyChange(edited.approvalRoute, change.approvalRoute);
        applyChange(edited.canHire, change.canHire);
        applyChange(edited.directLineToCEO, change.directLineToCEO);
        applyChange(edited.dailyBudgetUSD, change.dailyBudgetUSD);
        applyChange(edited.monthlyBudgetUSD, change.monthlyBudgetUSD);
        applyChange(edited.departmentId, change.departmentId);
        applyChange(edited.reportsToId, change.reportsToId);
        applyChange(edited.defaultRepoId, change.defaultRepoId);
        applyChange(edited.workingHours, change.workingHours);
        applyChange(edited.pinned, change.pinned);
        applyChange(edited.sort, change.sort);
        // A change that leaves the row equal returns here, with no checks and no write.
        if (edited == *stored) return edited;
        // The model and effort end up on the agent tool's command line.
        if (edited.model != stored->model) requireUsableModel(edited.model);
        if (edited.effort != stored->effort) checkedEffort(edited.effort);
        if (edited.departmentId && edited.departmentId != stored->departmentId &&
            !Q::departmentIn(db, *edited.departmentId, company))
            throw OfficeError::notFound("No department " + *edited.departmentId + ".");
        // Clearing the manager skips these checks, since reporting to the CEO can't form a loop. A
        // new manager must pass the same company and loop checks as in reparent.
        if (edited.reportsToId && edited.reportsToId != stored->reportsToId) {
            Employee next = employee(db, *edited.reportsToId);
            if (next.companyId != company) throw OfficeError::notFound("No active employee " + next.id + ".");
            if (OrgPolicy::reparentCreatesCycle(edited.id, edited.reportsToId, Q::org(db, company)))
                throw OfficeError::invalid("That would make " + edited.name + " report to their own report.");
        }
        db.update(edited);
        return edited;
    });
}

void OfficeService::setEmployeePaused(const std::string& employeeId, bool paused) {
    db_->write([&](Connection& db) {
        // One timestamp, so the status change and the alerts it closes carry the same time.
        const Timestamp at = now();
        if (auto e = Q::byId<Employee>(db, employeeId)) {
            // Resuming sets idle whatever the status was before the pause; the earlier one isn't
            // kept.
            e->status = paused ? EmployeeStatus::paused : EmployeeStatus::idle;
            e->statusReason = paused ? std::optional<std::string>("Paused by the CEO") : std::nullopt;
            e->statusChangedAt = at;
            db.update(*e);
        }
        if (paused) return;
        // Resuming is the CEO's answer to the budget alerts that paused the employee.
        for (auto item : Q::openBudgetAlerts(db, employeeId)) {
            item.status = InboxStatus::dismissed;
            item.responseDelivered = true;
            item.respondedAt = at;
            db.update(item);
        }
    });
}

} // namespace didid
