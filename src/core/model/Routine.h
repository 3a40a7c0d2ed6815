#pragma once

#include "core/record/Enum.h"
#include "core/record/Fields.h"
#include "core/util/Time.h"

#include <optional>
#include <string>
#include <string_view>

namespace didid {

enum class RoutineKind { standup, recurringTask, report, checkIn, followup };
enum class CatchUpPolicy { skip, once };

DIDID_ENUM_CASES(RoutineKind, {RoutineKind::standup, "standup"}, {RoutineKind::recurringTask, "recurringTask"},
                 {RoutineKind::report, "report"}, {RoutineKind::checkIn, "checkIn"},
                 {RoutineKind::followup, "followup"});
DIDID_ENUM_CASES(CatchUpPolicy, {CatchUpPolicy::skip, "skip"}, {CatchUpPolicy::once, "once"});

std::string_view label(RoutineKind kind);

// A scheduled wake-up of an employee; a one-shot routine fires once and is then disabled.
struct Routine {
    std::string id;
    std::string companyId;
    std::optional<std::string> employeeId;
    std::optional<std::string> departmentId;
    std::string name;
    RoutineKind kind = RoutineKind::standup;
    std::string cron;     // five fields or a macro, as typed
    std::string timezone; // time-zone identifier the schedule is read in
    std::string promptTemplate;
    std::optional<std::string> taskTitleTemplate; // "{date}" stands for the day of the firing
    bool enabled = true;
    std::optional<Timestamp> nextRunAt;
    std::optional<Timestamp> lastRunAt;
    std::optional<std::string> lastStatus; // "fired" or "skipped (missed)"
    CatchUpPolicy catchUp = CatchUpPolicy::once;
    bool oneShot = false;
    Timestamp createdAt{};

    struct Init {
        std::string id;
        std::string companyId;
        std::optional<std::string> employeeId;
        std::string name;
        RoutineKind kind = RoutineKind::standup;
        std::string cron;
        std::string promptTemplate;
        std::string timezone;
        bool oneShot = false;
        std::optional<Timestamp> nextRunAt;
    };
    // A new routine: enabled, catching up once, never run, created now.
    static Routine make(Init init, const Clock& clock = systemClock());

    // The next due time strictly after `after`; nothing for a one-shot routine, a schedule
    // that does not parse, or one without a match within the cron search bound. An unknown
    // time-zone identifier falls back to the system's current zone.
    std::optional<Timestamp> computeNext(Timestamp after) const;

    bool operator==(const Routine&) const = default;
};

template <> struct RecordInfo<Routine> {
    static constexpr std::string_view name = "Routine";
    static constexpr std::string_view table = "routine";
    static constexpr auto fields = fieldList(
        field("id", &Routine::id), field("companyId", &Routine::companyId),
        field("employeeId", &Routine::employeeId), field("departmentId", &Routine::departmentId),
        field("name", &Routine::name), field("kind", &Routine::kind), field("cron", &Routine::cron),
        field("timezone", &Routine::timezone), field("promptTemplate", &Routine::promptTemplate),
        field("taskTitleTemplate", &Routine::taskTitleTemplate), field("enabled", &Routine::enabled),
        field("nextRunAt", &Routine::nextRunAt), field("lastRunAt", &Routine::lastRunAt),
        field("lastStatus", &Routine::lastStatus), field("catchUp", &Routine::catchUp),
        field("oneShot", &Routine::oneShot), field("createdAt", &Routine::createdAt));
};

} // namespace didid
