/*
 * Runs one pass over the due routines: each is fired or skipped inside its own savepoint, then
 * moved on, and the pass returns whom to wake and what failed. fireDue finds the employee through
 * target, lets fire write the message and an optional task, and merges the live events only after
 * the savepoint is released. makeDueNow only changes the row, which leaves the firing to a later
 * pass.
 */
#include "agent/engine/RoutineScheduler.h"

#include "agent/office/OfficeService.h"
#include "core/db/Savepoint.h"
#include "core/ids/IDGen.h"
#include "core/model/Company.h"
#include "core/model/Department.h"
#include "core/model/Employee.h"
#include "core/model/Message.h"
#include "core/model/Task.h"
#include "core/query/EngineQueries.h"
#include "core/query/Q.h"
#include "core/text/DateText.h"
#include "core/text/ErrorText.h"

#include <algorithm>
#include <exception>

namespace didid::RoutineScheduler {

namespace {

// A current employee of the routine's workspace; one of another workspace counts as none.
std::optional<std::string> activeEmployee(Connection& db, const std::optional<std::string>& id,
                                          const std::string& company) {
    if (!id) return std::nullopt;
    auto e = Q::byId<Employee>(db, *id);
    if (!e || e->firedAt || e->companyId != company) return std::nullopt;
    return e->id;
}

// Applied to skipped routines as well as fired ones, so lastRunAt moves in both cases. The next
// time is computed from now, not from the old due time.
void advance(Routine& r, Timestamp now) {
    r.lastRunAt = now;
    if (r.oneShot) {
        r.enabled = false;
        r.nextRunAt.reset();
    } else {
        r.nextRunAt = r.computeNext(now);
    }
}

// Writes the routine's message (and task) for `targetId`.
void fire(Connection& db, const Routine& r, const std::string& targetId, Timestamp now, bool late,
          OfficeEffects& effects) {
    ManualClock at(now);
    std::string body = r.promptTemplate;
    if (late) body += "\n\n(This routine was due while the office was closed.)";
    OfficeService::writeSystemMessage(db, {r.companyId, targetId, SpeechAct::request, "Routine: " + r.name, body}, now,
                                      effects);

    if (!r.taskTitleTemplate) return;
    auto key = Q::allocateTaskKey(db, r.companyId);
    WorkTask::Init t;
    t.id = IDGen::make(now);
    t.companyId = r.companyId;
    t.number = key.number;
    t.key = key.key;
    t.title = taskTitle(*r.taskTitleTemplate, now);
    // Taken from the template, not from body, so the late sentence appears only in the message.
    t.descriptionMD = r.promptTemplate;
    t.status = TaskStatus::todo;
    t.priority = 2;
    t.assigneeId = targetId;
    t.creatorKind = ActorKind::system;
    t.sortKey = Q::nextSortKey(db, r.companyId, TaskStatus::todo);
    auto task = WorkTask::make(std::move(t), at);
    task.labels = {"routine"};
    db.insert(task);
}

} // namespace

std::optional<std::string> target(Connection& db, const Routine& r) {
    if (auto e = activeEmployee(db, r.employeeId, r.companyId)) return e;
    // A department of this workspace settles the answer: with its head missing or fired the result
    // is none. One of another workspace falls through to the chief of staff.
    if (r.departmentId)
        if (auto d = Q::byId<Department>(db, *r.departmentId); d && d->companyId == r.companyId)
            return activeEmployee(db, d->headEmployeeId, r.companyId);
    if (auto c = Q::byId<Company>(db, r.companyId)) return activeEmployee(db, c->chiefOfStaffId, r.companyId);
    return std::nullopt;
}

std::string taskTitle(const std::string& titleTemplate, Timestamp at) {
    static constexpr std::string_view placeholder = "{date}";
    if (titleTemplate.find(placeholder) == std::string::npos) return titleTemplate;
    std::string date = mediumDate(at);
    std::string out;
    // Scanning resumes behind each placeholder in the template, so inserted dates are not searched
    // again. For "Report {date}" the match is at 7, from becomes 13, and the remaining tail is
    // empty.
    size_t from = 0;
    for (size_t pos; (pos = titleTemplate.find(placeholder, from)) != std::string::npos; from = pos + placeholder.size())
        out += titleTemplate.substr(from, pos - from) + date;
    return out + titleTemplate.substr(from);
}

Pass fireDue(Connection& db, Timestamp now, OfficeEffects& effects) {
    Pass pass;
    for (auto& r : Q::dueRoutines(db, now)) {
        // Changes go to a copy; r stays as it was read, for the catch block to start from.
        Routine routine = r;
        std::optional<std::string> fired;
        // Only what a released step wrote is announced.
        OfficeEffects stepEffects;
        try {
            Savepoint step(db, "routine");
            auto lateness = std::chrono::duration_cast<std::chrono::milliseconds>(now - *routine.nextRunAt);
            // A routine 600 seconds late fires under either outcome of the policy test; one 1200
            // seconds late fires only with CatchUpPolicy::once, and its message then says that the
            // office was closed.
            bool fires = lateness < std::chrono::seconds(lateSeconds) || routine.catchUp == CatchUpPolicy::once;
            routine.lastStatus = "skipped (missed)";
            if (fires) {
                if (auto to = target(db, routine)) {
                    fire(db, routine, *to, now, lateness > std::chrono::seconds(lateSeconds), stepEffects);
                    routine.lastStatus = "fired";
                    fired = to;
                }
            }
            advance(routine, now);
            db.update(routine);
            step.release();
            effects.merge(std::move(stepEffects));
        } catch (...) {
            // The update can throw after fired was set; the message is undone by then, so nobody
            // may be woken for it.
            fired.reset();
            std::string message = describeCurrentException();
            pass.failures.push_back({r.id, r.companyId, r.name, message});
            // The failing routine records its error and moves on, so it neither blocks
            // the others nor fails again every pass.
            Routine failed = r;
            failed.lastStatus = "error: " + message;
            advance(failed, now);
            // A second savepoint keeps a failed update from spoiling the caller's transaction. The
            // row then keeps its old nextRunAt.
            try {
                Savepoint record(db, "routine_error");
                db.update(failed);
                record.release();
            } catch (...) {
                pass.failures.back().message += "; its error could not be recorded either";
            }
        }
        if (fired && std::find(pass.targets.begin(), pass.targets.end(), *fired) == pass.targets.end())
            pass.targets.push_back(*fired);
    }
    return pass;
}

bool makeDueNow(Connection& db, const std::string& routineId, Timestamp now) {
    auto r = Q::byId<Routine>(db, routineId);
    if (!r) return false;
    // One second is far below lateSeconds, so a pass that follows soon treats the routine as on
    // time, whatever its catch-up policy.
    r->nextRunAt = now - std::chrono::seconds(1);
    // Also revives a one-shot routine that advance had switched off.
    r->enabled = true;
    db.update(*r);
    return true;
}

} // namespace didid::RoutineScheduler
