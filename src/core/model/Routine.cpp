/*
 * Creates routines, works out when they next come due, and puts into words why a schedule cannot
 * be read. computeNext and scheduleProblem parse the same cron text but treat a parse error
 * differently: one gives no time, the other gives the text to show. An unknown time zone is a
 * problem for the second only, so a routine can have both a next time and a problem.
 */
#include "core/model/Routine.h"
#include "core/model/RoutineSchedule.h"

#include "core/model/Cron.h"
#include "core/util/TimeZone.h"

namespace didid {

std::string_view label(RoutineKind kind) {
    switch (kind) {
    case RoutineKind::standup: return "Standup";
    case RoutineKind::recurringTask: return "Recurring task";
    case RoutineKind::report: return "Report";
    case RoutineKind::checkIn: return "Check-in";
    case RoutineKind::followup: return "Follow-up";
    }
    // Reached only by a value outside the enumeration; without a default case, compilers can warn
    // about a new kind that has no label.
    return {};
}

std::string unknownTimeZoneText(std::string_view zone) {
    return "Unknown time zone \u201c" + std::string(zone) + "\u201d";
}

Routine Routine::make(Init init, const Clock& clock) {
    Routine r;
    r.id = std::move(init.id);
    r.companyId = std::move(init.companyId);
    r.employeeId = std::move(init.employeeId);
    r.name = std::move(init.name);
    r.kind = init.kind;
    r.cron = std::move(init.cron);
    r.timezone = std::move(init.timezone);
    r.promptTemplate = std::move(init.promptTemplate);
    r.enabled = true;
    // Taken as given and not computed from the cron text, so the caller must supply the first due
    // time.
    r.nextRunAt = init.nextRunAt;
    r.catchUp = CatchUpPolicy::once;
    r.oneShot = init.oneShot;
    r.createdAt = clock.now();
    return r;
}

std::optional<Timestamp> Routine::computeNext(Timestamp after) const {
    if (oneShot) return std::nullopt;
    try {
        return CronExpression(cron).next(after, zoneOrCurrent(timezone));
    } catch (const CronExpression::ParseError&) {
        // An invalid schedule never runs; its own check says why.
        return std::nullopt;
    }
}

std::optional<std::string> scheduleProblem(const Routine& routine) {
    if (routine.oneShot) return std::nullopt;
    try {
        CronExpression parsed(routine.cron);
        (void)parsed;
    } catch (const CronExpression::ParseError&) {
        // The answer is the reason.
        return std::string(invalidCronText);
    }
    // Checked after the cron text, so a routine with both problems reports only the cron one.
    if (!isKnownZone(routine.timezone)) return unknownTimeZoneText(routine.timezone);
    return std::nullopt;
}

} // namespace didid
