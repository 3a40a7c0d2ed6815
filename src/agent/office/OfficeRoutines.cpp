// The CEO's writes of routines: the editor's save, delete and a follow-up's cancel. Each
// reads the stored row inside its write, so a run the engine recorded meanwhile is kept.

#include "agent/office/OfficeService.h"
#include "agent/office/OfficeText.h"
#include "core/model/Cron.h"
#include "core/model/RoutineSchedule.h"
#include "core/query/Q.h"
#include "core/text/TextUtil.h"
#include "core/util/TimeZone.h"

namespace didid {

namespace {

// Builds the expression only to see whether it parses, and turns the parser's own error into an
// invalid OfficeError that callers of the service already handle.
void requireRoutineSchedule(const std::string& cron) {
    try {
        CronExpression parsed(cron);
        (void)parsed;
    } catch (const CronExpression::ParseError&) {
        throw OfficeError::invalid(std::string(invalidCronText));
    }
}

} // namespace

Routine OfficeService::saveRoutine(const Routine& edit) {
    // Hidden characters are removed before the test, so a name made up of nothing else counts as
    // blank.
    if (trimmed(withoutHiddenCharacters(edit.name)).empty()) throw OfficeError::invalid("A routine needs a name.");
    const std::string name = officetext::name(edit.name, "routine name");
    if (trimmed(edit.promptTemplate).empty())
        throw OfficeError::invalid("A routine needs instructions.");
    if (!edit.employeeId) throw OfficeError::invalid("Choose who the routine wakes.");
    requireRoutineSchedule(edit.cron);
    return db_->write([&](Connection& db) {
        auto stored = Q::byId<Routine>(db, edit.id);
        // The stored row is the base and only the fields assigned below are taken from the edit.
        // Its workspace wins too, so an edit cannot move a routine to another one.
        Routine r = stored ? *stored : edit;
        company(db, r.companyId);
        // Checked only for a new routine or a changed employee; otherwise a routine whose employee
        // was fired could no longer be renamed or rescheduled.
        if (!stored || stored->employeeId != edit.employeeId) {
            Employee e = employee(db, *edit.employeeId);
            if (e.companyId != r.companyId) throw OfficeError::notFound("No active employee " + e.id + ".");
        }
        r.name = name;
        r.employeeId = edit.employeeId;
        r.kind = edit.kind;
        r.cron = edit.cron;
        r.promptTemplate = edit.promptTemplate;
        r.taskTitleTemplate = edit.taskTitleTemplate;
        r.catchUp = edit.catchUp;
        // A stored routine keeps its zone; a new one must bring one that can be read.
        if (!stored && !isKnownZone(r.timezone))
            throw OfficeError::invalid(unknownTimeZoneText(r.timezone));
        // Has to follow the copy of the new cron and the zone check, as it is computed from r. A
        // disabled routine gets no next time.
        r.nextRunAt = r.enabled ? r.computeNext(now()) : std::nullopt;
        if (stored)
            db.update(r);
        else
            db.insert(r);
        return r;
    });
}

bool OfficeService::deleteRoutine(const std::string& routineId) {
    return db_->write([&](Connection& db) { return Q::deleteById<Routine>(db, routineId) > 0; });
}

void OfficeService::cancelFollowup(const std::string& routineId) {
    db_->write([&](Connection& db) {
        auto r = Q::byId<Routine>(db, routineId);
        if (!r) return;
        // Throws, unlike the missing row above, so a recurring routine is not removed by way of a
        // cancel.
        if (!r->oneShot) throw OfficeError::invalid("Only a follow-up can be cancelled; delete a routine instead.");
        Q::deleteById<Routine>(db, routineId);
    });
}

} // namespace didid
