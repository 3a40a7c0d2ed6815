/*
 * Turns a routine's cron text into the values an editor form can show, and turns the form back
 * into cron text and a routine record. A draft starts from nothing, from a stored routine or from
 * a template. The last two send their cron text through the same recogniser, which picks a preset
 * or falls back to custom. From then on the preset decides which fields matter: the validity
 * check, the record to save and the preview all work from text in the form the draft rebuilds.
 * Nothing here stores or schedules anything; the functions return plain values built from their
 * arguments.
 */
#include "ui/routines/RoutineDraft.h"

#include "core/ids/IDGen.h"
#include "core/model/Cron.h"
#include "core/text/TextUtil.h"
#include "core/util/TimeZone.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace didid {

namespace {

// The standard decimal reading: an optional sign, then digits only, within 64 bits.
std::optional<int64_t> draftInteger(std::string_view text) {
    // std::from_chars takes a minus sign but no plus, so the plus is removed by hand. Without the
    // second test "+-5" would then read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// Pieces between single spaces; empty pieces dropped (tabs stay inside pieces).
std::vector<std::string_view> draftFields(std::string_view text) {
    // The pieces are views into `text`, so they are valid only as long as its characters are.
    std::vector<std::string_view> out;
    size_t from = 0;
    while (from <= text.size()) {
        size_t space = text.find(' ', from);
        if (space == std::string_view::npos) space = text.size();
        // Two spaces in a row give an empty piece, skipped here: "0  9" yields "0" and "9".
        if (space > from) out.push_back(text.substr(from, space - from));
        from = space + 1;
    }
    return out;
}

// Parsing is tested by constructing the expression; an exception other than ParseError passes
// through to the caller.
bool draftCronParses(const std::string& cron) {
    try {
        CronExpression parsed(cron);
        (void)parsed;
        return true;
    } catch (const CronExpression::ParseError&) {
        // The answer is the question: does it parse.
        return false;
    }
}

} // namespace

std::string_view label(SchedulePreset preset) {
    switch (preset) {
    case SchedulePreset::hourly: return "Hourly";
    case SchedulePreset::daily: return "Daily";
    case SchedulePreset::weekdays: return "Weekdays";
    case SchedulePreset::weekly: return "Weekly";
    case SchedulePreset::custom: return "Custom";
    }
    return {};
}

// Matches the whole label, case included, so "daily" finds nothing.
std::optional<SchedulePreset> schedulePresetNamed(std::string_view name) {
    for (auto p : allSchedulePresets)
        if (label(p) == name) return p;
    return std::nullopt;
}

RoutineDraft RoutineDraft::fresh(std::optional<std::string> employeeId, Timestamp now) {
    RoutineDraft d;
    d.id = IDGen::make(now);
    d.employeeId = std::move(employeeId);
    return d;
}

// The full routine is kept in `existing` so that record() can carry over the fields the form does
// not show.
RoutineDraft RoutineDraft::of(const Routine& routine) {
    RoutineDraft d;
    d.id = routine.id;
    d.existing = routine;
    d.name = routine.name;
    d.employeeId = routine.employeeId;
    d.kind = routine.kind;
    d.prompt = routine.promptTemplate;
    d.createsTask = routine.taskTitleTemplate.has_value();
    d.taskTitle = routine.taskTitleTemplate.value_or("");
    d.catchUp = routine.catchUp;
    d.apply(routine.cron);
    return d;
}

void RoutineDraft::apply(std::string_view text) {
    // Stored before the early returns below, so the custom field holds the original text whichever
    // preset is chosen.
    customCron = std::string(text);
    auto f = draftFields(text);
    // No preset limits the day of the month or the month, so anything but "*" in those two fields
    // means custom.
    if (f.size() != 5 || f[2] != "*" || f[3] != "*") {
        preset = SchedulePreset::custom;
        return;
    }
    auto m = draftInteger(f[0]);
    if (!m) {
        preset = SchedulePreset::custom;
        return;
    }
    // "15 * * * *" becomes hourly with minute 15. The daily hour and minute are left alone.
    if (f[1] == "*" && f[4] == "*") {
        preset = SchedulePreset::hourly;
        hourlyMinute = *m;
        return;
    }
    auto h = draftInteger(f[1]);
    if (!h) {
        preset = SchedulePreset::custom;
        return;
    }
    // A time of day that does not exist keeps the time there was.
    if (*h >= 0 && *h <= 23 && *m >= 0 && *m <= 59) {
        hour = static_cast<int>(*h);
        minute = static_cast<int>(*m);
    }
    if (f[4] == "*") {
        preset = SchedulePreset::daily;
    } else if (f[4] == "1-5") {
        // Hour and minute are already taken by now, so "30 8 * * 1,3" ends as custom but a later
        // switch to daily starts from 8:30.
        preset = SchedulePreset::weekdays;
    } else if (auto w = draftInteger(f[4]); w && *w >= 0 && *w <= 7) {
        preset = SchedulePreset::weekly;
        // Cron allows both 0 and 7 for Sunday while `weekday` runs 0 to 6, so "0 16 * * 7" is
        // stored as 0 and written back as "0 16 * * 0".
        weekday = static_cast<int>(*w % 7);
    } else {
        preset = SchedulePreset::custom;
    }
}

// Presets write the text anew from their numbers, so "05  09 * * *" comes back as "5 9 * * *";
// only custom uses the typed text.
std::string RoutineDraft::cron() const {
    std::string at = std::to_string(minute) + " " + std::to_string(hour);
    switch (preset) {
    case SchedulePreset::hourly: return std::to_string(hourlyMinute) + " * * * *";
    case SchedulePreset::daily: return at + " * * *";
    case SchedulePreset::weekdays: return at + " * * 1-5";
    case SchedulePreset::weekly: return at + " * * " + std::to_string(weekday);
    case SchedulePreset::custom: return trimmedSpacesAndTabs(customCron);
    }
    return {};
}

// Name and prompt are trimmed here just as record() trims them, so a draft that passes cannot save
// either one blank.
bool RoutineDraft::isValid() const {
    return !trimmedSpacesAndTabs(name).empty() && employeeId.has_value() && draftCronParses(cron()) &&
           !trimmed(prompt).empty();
}

// Does not check the draft itself; call isValid() first. `zone` applies to a new routine only, a
// stored one keeps its own.
Routine RoutineDraft::record(const std::string& companyId, Timestamp now, const std::string& zone) const {
    Routine r;
    if (existing) {
        // Starting from the stored copy keeps its id, company and other unedited fields.
        r = *existing;
    } else {
        Routine::Init init;
        init.id = IDGen::make(now);
        init.companyId = companyId;
        init.employeeId = employeeId;
        init.name = name;
        init.kind = kind;
        init.cron = cron();
        init.promptTemplate = prompt;
        init.timezone = zone;
        // A clock set to `now` gives the new record the caller's time instead of a second reading
        // of the system clock.
        ManualClock at(now);
        r = Routine::make(init, at);
    }
    // From here on both paths are the same; for a new routine this replaces the untrimmed name and
    // prompt given to make().
    r.name = trimmedSpacesAndTabs(name);
    r.employeeId = employeeId;
    r.kind = kind;
    r.cron = cron();
    r.promptTemplate = trimmed(prompt);
    std::string title = trimmedSpacesAndTabs(taskTitle);
    // A blank title counts as no task even with the box ticked. of() reads `createsTask` back from
    // whether a title is present.
    r.taskTitleTemplate = createsTask && !title.empty() ? std::optional(title) : std::nullopt;
    r.catchUp = catchUp;
    return r;
}

RoutineDraft templateDraft(RoutineTemplate which, const std::optional<std::string>& chiefOfStaffId,
                           const std::vector<Employee>& employees, Timestamp now) {
    std::optional<std::string> assignee = chiefOfStaffId;
    if (!assignee && !employees.empty()) assignee = employees.front().id;
    RoutineDraft d = RoutineDraft::fresh(assignee, now);
    switch (which) {
    case RoutineTemplate::dailyStandup:
        d.name = "Daily standup";
        d.kind = RoutineKind::standup;
        d.apply("0 9 * * 1-5");
        d.prompt = "It's time for the daily standup. Check in with your reports and the board, then send the CEO a "
                   "short brief: what shipped yesterday, what's in flight today, and anything blocked or needing a "
                   "decision. Keep it under 150 words.";
        break;
    case RoutineTemplate::weeklyRetro: {
        d.name = "Weekly retro";
        d.kind = RoutineKind::report;
        auto manager = std::find_if(employees.begin(), employees.end(),
                                    [](const Employee& e) { return e.kind == EmployeeKind::manager; });
        // Without a manager the assignee chosen above stays.
        if (manager != employees.end()) d.employeeId = manager->id;
        // Recognised as weekly with weekday 5 (Friday) at 16:00.
        d.apply("0 16 * * 5");
        d.prompt = "Run the weekly retro for your team. Review what was completed this week, what slipped and why, and "
                   "one or two lessons worth remembering (save them with remember). Post a concise summary to the "
                   "CEO.";
        d.createsTask = true;
        d.taskTitle = "Weekly retro \u2014 {date}";
        break;
    }
    case RoutineTemplate::inboxSweep:
        d.name = "Inbox sweep";
        d.kind = RoutineKind::checkIn;
        d.apply("0 */3 * * *");
        d.prompt = "Sweep the office: look for unanswered messages, stale or blocked tasks, and anything waiting on "
                   "someone. Nudge owners, unblock what you can, and only escalate to the CEO what truly needs them.";
        break;
    case RoutineTemplate::custom:
        // Name and prompt stay empty, so this draft is not valid until the user fills them in.
        d.kind = RoutineKind::recurringTask;
        d.apply("0 10 * * 1-5");
        break;
    }
    return d;
}

RoutineLists splitRoutines(const std::vector<Routine>& routines) {
    RoutineLists lists;
    for (const auto& r : routines) (r.oneShot ? lists.followUps : lists.recurring).push_back(r);
    std::stable_sort(lists.followUps.begin(), lists.followUps.end(), [](const Routine& a, const Routine& b) {
        // Testing `a` first makes two routines without a next run compare as equal, which the sort
        // needs for a consistent order.
        if (!a.nextRunAt) return false;
        if (!b.nextRunAt) return true;
        return *a.nextRunAt < *b.nextRunAt;
    });
    return lists;
}

SchedulePreview previewSchedule(const std::string& cron, Timestamp now, const std::string& zone) {
    SchedulePreview p;
    p.cron = cron;
    try {
        CronExpression parsed(cron);
        // Set before the description and next run are worked out; a ParseError from either still
        // turns it back to false below.
        p.valid = true;
        p.description = CronExpression::describe(cron);
        p.next = parsed.next(now, zoneOrCurrent(zone));
    } catch (const CronExpression::ParseError&) {
        // The draft shows itself as invalid; the field says why.
        p.valid = false;
    }
    return p;
}

} // namespace didid
