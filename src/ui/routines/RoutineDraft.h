#pragma once

// The editable form of one routine: the record's fields the editor shows, with the
// schedule held as a preset plus the few values it needs. It reads a preset out of a cron
// text and builds the text back, so a stored routine opens on its preset whenever its
// text has one of the preset shapes. Text fields stay as typed; only the cron of the
// custom preset, the validity check and the record to save trim them. Plain values.

#include "core/model/Employee.h"
#include "core/model/Routine.h"
#include "core/util/Time.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

enum class SchedulePreset { hourly, daily, weekdays, weekly, custom };

inline constexpr std::array<SchedulePreset, 5> allSchedulePresets = {
    SchedulePreset::hourly, SchedulePreset::daily, SchedulePreset::weekdays, SchedulePreset::weekly,
    SchedulePreset::custom};

// "Hourly", "Daily", "Weekdays", "Weekly", "Custom": the label is also the preset's name.
std::string_view label(SchedulePreset preset);
std::optional<SchedulePreset> schedulePresetNamed(std::string_view name);

struct RoutineDraft {
    // The routine's id for a draft of a stored routine, else a fresh time-ordered id (a
    // new routine's record gets its own when saved).
    std::string id;
    // The routine as it was when the draft was made; none for a new one.
    std::optional<Routine> existing;
    std::string name;
    std::optional<std::string> employeeId;
    RoutineKind kind = RoutineKind::recurringTask;
    SchedulePreset preset = SchedulePreset::weekdays;
    // The time of the daily, weekdays and weekly presets (wall-clock hour and minute).
    int hour = 9;
    int minute = 0;
    int64_t hourlyMinute = 0;
    // 0 Sunday … 6 Saturday.
    int weekday = 1;
    std::string customCron = "0 9 * * 1-5";
    std::string prompt;
    bool createsTask = false;
    std::string taskTitle;
    CatchUpPolicy catchUp = CatchUpPolicy::once;

    // A new routine waking `employeeId` (or nobody yet), id made at `now`.
    static RoutineDraft fresh(std::optional<std::string> employeeId, Timestamp now);
    static RoutineDraft of(const Routine& routine);

    // Recognises a preset in `cron` and fills its values; a text it does not recognise
    // selects the custom preset. `customCron` always takes the text as given.
    void apply(std::string_view cron);
    // The five-field text the draft stands for.
    std::string cron() const;
    // A non-blank name, an employee, a schedule that parses and non-blank instructions.
    bool isValid() const;

    // The record the editor's save hands to the office: the stored routine's (for a draft
    // of one) or a new one of workspace `companyId`, id made at `now`, read in `zone`,
    // with the edited fields set and trimmed.
    Routine record(const std::string& companyId, Timestamp now, const std::string& zone) const;

    bool operator==(const RoutineDraft&) const = default;
};

// The new-routine menu's starting points, in menu order.
enum class RoutineTemplate { dailyStandup, weeklyRetro, inboxSweep, custom };

// The draft a template starts: it wakes the workspace's chief of staff (taken as recorded),
// else the first employee, else nobody; the retro wakes the first manager when there is
// one. `employees` are the workspace's current ones in the snapshot's order.
RoutineDraft templateDraft(RoutineTemplate which, const std::optional<std::string>& chiefOfStaffId,
                           const std::vector<Employee>& employees, Timestamp now);

// The routines page's two lists: recurring routines in the given order, and one-off
// follow-ups by next run (none last; ties keep the given order).
struct RoutineLists {
    std::vector<Routine> recurring;
    std::vector<Routine> followUps;
};
RoutineLists splitRoutines(const std::vector<Routine>& routines);

// What the editor's preview row says of a cron text at `now` in `zone`.
struct SchedulePreview {
    bool valid = false;
    std::string cron;
    std::string description;
    std::optional<Timestamp> next;
};
SchedulePreview previewSchedule(const std::string& cron, Timestamp now, const std::string& zone);

} // namespace didid
