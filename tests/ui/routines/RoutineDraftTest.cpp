/*
 * Checks the draft behind the routine form: cron text goes in through apply(), is spread over the
 * preset, time and weekday fields, and comes back out of cron() for whichever preset is chosen.
 * The raw text is held beside those fields, so both forms live in one draft at once. From there
 * the tests follow a draft into a stored routine through record(), once from scratch and once from
 * an existing row. The rest covers template drafts, the split into recurring routines and
 * follow-ups, and the schedule preview. Time is passed in as a fixed instant, so the expected
 * dates do not depend on the day of the run.
 */
#include "ui/routines/RoutineDraft.h"

#include "core/model/Cron.h"

#include <gtest/gtest.h>

namespace didid {
namespace {

// 2026-01-01 (a Thursday) 00:00 UTC.
const Timestamp draftNow = fromMillis(1'767'225'600'000);

// A fresh draft already stands at 9:00, the very time many of the cron texts below contain.
// Starting from another time shows whether apply() wrote the hour and minute or left them alone.
RoutineDraft draftWithTime(int hour, int minute) {
    RoutineDraft d = RoutineDraft::fresh(std::string("e1"), draftNow);
    d.hour = hour;
    d.minute = minute;
    return d;
}

// Each field starts from a value that differs from the fresh draft's, so a field that was kept can
// be told from one that was reset.
TEST(RoutineDraftTest, ApplyRecognisesPresetsAndBuildsTheTextBack) {
    struct Case {
        const char* text;
        SchedulePreset preset;
        const char* cron; // what cron() gives afterwards
        int hour, minute; // the time after (starting from 11:20)
        int weekday;      // starting from 2
        int64_t hourlyMinute; // starting from 45
    };
    // Recognition and range checks are separate. In "0 9 * * 7" the 7 is folded to 0, so cron()
    // gives "0 9 * * 0". An 8 makes the text custom and leaves weekday at 2, yet 9:00 is still
    // read. "75 * * * *" counts as hourly with minute 75, and it is isValid() that turns it down
    // later.
    const Case cases[] = {
        {"*/15 * * * *", SchedulePreset::custom, "*/15 * * * *", 11, 20, 2, 45},
        {"0 9 * * 1-5", SchedulePreset::weekdays, "0 9 * * 1-5", 9, 0, 2, 45},
        {"30 14 * * 3", SchedulePreset::weekly, "30 14 * * 3", 14, 30, 3, 45},
        {"0 9 * * 7", SchedulePreset::weekly, "0 9 * * 0", 9, 0, 0, 45},
        {"0 9 * * 8", SchedulePreset::custom, "0 9 * * 8", 9, 0, 2, 45},
        {"0 9 * * MON", SchedulePreset::custom, "0 9 * * MON", 9, 0, 2, 45},
        {"0 * * * *", SchedulePreset::hourly, "0 * * * *", 11, 20, 2, 0},
        {"0 * * * 1-5", SchedulePreset::custom, "0 * * * 1-5", 11, 20, 2, 45},
        {"0 */3 * * *", SchedulePreset::custom, "0 */3 * * *", 11, 20, 2, 45},
        {"05 9 * * *", SchedulePreset::daily, "5 9 * * *", 9, 5, 2, 45},
        {"+5 9 * * *", SchedulePreset::daily, "5 9 * * *", 9, 5, 2, 45},
        {"+-5 9 * * *", SchedulePreset::custom, "+-5 9 * * *", 11, 20, 2, 45},
        {"  0   9 * * *  ", SchedulePreset::daily, "0 9 * * *", 9, 0, 2, 45},
        {"0\t9 * * *", SchedulePreset::custom, "0\t9 * * *", 11, 20, 2, 45},
        {"0 9 1 * *", SchedulePreset::custom, "0 9 1 * *", 11, 20, 2, 45},
        {"0 9 * 1 *", SchedulePreset::custom, "0 9 * 1 *", 11, 20, 2, 45},
        // Not a preset, yet its time is read: switching to daily gives 30 14 * * *.
        {"30 14 * * 1,3", SchedulePreset::custom, "30 14 * * 1,3", 14, 30, 2, 45},
        {"0 0 9 * * 1", SchedulePreset::custom, "0 0 9 * * 1", 11, 20, 2, 45},
        {"@daily", SchedulePreset::custom, "@daily", 11, 20, 2, 45},
        {"75 * * * *", SchedulePreset::hourly, "75 * * * *", 11, 20, 2, 75},
        // A time of day that does not exist keeps the time there was.
        {"0 25 * * *", SchedulePreset::daily, "20 11 * * *", 11, 20, 2, 45},
        {"99999999999999999999 * * * *", SchedulePreset::custom, "99999999999999999999 * * * *", 11, 20, 2, 45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        RoutineDraft d = draftWithTime(11, 20);
        d.weekday = 2;
        d.hourlyMinute = 45;
        d.apply(c.text);
        EXPECT_EQ(d.preset, c.preset);
        // The typed text is kept exactly, even where a preset was recognised: "05 9 * * *" stays
        // in customCron while cron() builds "5 9 * * *" from the fields.
        EXPECT_EQ(d.customCron, c.text);
        EXPECT_EQ(d.cron(), c.cron);
        EXPECT_EQ(d.hour, c.hour);
        EXPECT_EQ(d.minute, c.minute);
        EXPECT_EQ(d.weekday, c.weekday);
        EXPECT_EQ(d.hourlyMinute, c.hourlyMinute);
    }
}

// Changing the preset rewrites no other field; cron() picks the fields that the current preset
// needs at the moment it is called.
TEST(RoutineDraftTest, SwitchingPresetsLosesNothing) {
    RoutineDraft d = draftWithTime(9, 0);
    d.apply("30 14 * * 1,3");
    d.preset = SchedulePreset::daily;
    EXPECT_EQ(d.cron(), "30 14 * * *");
    d.preset = SchedulePreset::weekly;
    // The 1 is the fresh draft's Monday, not the first day of "1,3": a list of days leaves weekday
    // untouched.
    EXPECT_EQ(d.cron(), "30 14 * * 1");
    d.preset = SchedulePreset::custom;
    EXPECT_EQ(d.cron(), "30 14 * * 1,3");
    // Custom text is trimmed of spaces and tabs at both ends when read through cron().
    d.customCron = " \t0 9 * * 1-5\t ";
    EXPECT_EQ(d.cron(), "0 9 * * 1-5");
}

TEST(RoutineDraftTest, FreshDraftAndValidity) {
    RoutineDraft fresh = RoutineDraft::fresh(std::string("e1"), draftNow);
    EXPECT_EQ(fresh.cron(), "0 9 * * 1-5");
    EXPECT_EQ(fresh.preset, SchedulePreset::weekdays);
    EXPECT_EQ(fresh.kind, RoutineKind::recurringTask);
    EXPECT_FALSE(fresh.existing);
    // Name and instructions are still blank; filling in those two is enough to make the draft
    // valid, as the next block shows.
    EXPECT_FALSE(fresh.isValid());

    // Builds a new valid draft on each call, so every case below fails or passes on its single
    // change.
    auto valid = [] {
        RoutineDraft d = RoutineDraft::fresh(std::string("e1"), draftNow);
        d.name = "Standup";
        d.prompt = "Report.";
        return d;
    };
    EXPECT_TRUE(valid().isValid());
    struct Case {
        const char* what;
        std::function<void(RoutineDraft&)> change;
        bool valid;
    };
    // What counts for the employee is that an id is present, not what it holds. Name and
    // instructions must have something other than white space. A missing task title does not block
    // saving, because record() then simply stores no title.
    const std::vector<Case> cases = {
        {"name of spaces", [](RoutineDraft& d) { d.name = "  \t "; }, false},
        {"no employee", [](RoutineDraft& d) { d.employeeId.reset(); }, false},
        {"empty employee id counts", [](RoutineDraft& d) { d.employeeId = ""; }, true},
        {"instructions of line breaks", [](RoutineDraft& d) { d.prompt = "\n\n \n"; }, false},
        {"four fields", [](RoutineDraft& d) {
             d.preset = SchedulePreset::custom;
             d.customCron = "0 9 * *";
         }, false},
        {"macro", [](RoutineDraft& d) { d.apply("@daily"); }, true},
        {"minute out of range", [](RoutineDraft& d) { d.apply("75 * * * *"); }, false},
        {"task toggled on with no title", [](RoutineDraft& d) { d.createsTask = true; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RoutineDraft d = valid();
        c.change(d);
        EXPECT_EQ(d.isValid(), c.valid);
    }
}

// The task title is set to an empty string rather than left unset, and the routine is paused with
// a past run, so the test can see which of these states survive a round trip through the draft.
Routine storedRoutine() {
    Routine::Init init;
    init.id = "r1";
    init.companyId = "c1";
    init.employeeId = "e9";
    init.name = "Retro";
    init.kind = RoutineKind::report;
    init.cron = "0 16 * * 5";
    init.promptTemplate = "Run it.";
    init.timezone = "Asia/Tokyo";
    ManualClock clock(fromMillis(1000));
    Routine r = Routine::make(init, clock);
    r.taskTitleTemplate = "";
    r.enabled = false;
    r.lastRunAt = fromMillis(5000);
    r.lastStatus = "fired";
    return r;
}

// record() is handed a company and zone that differ from the stored ones. For an existing routine
// it must ignore both and keep the row's own company, zone, paused state and creation time.
TEST(RoutineDraftTest, DraftOfAStoredRoutineAndItsRecord) {
    Routine stored = storedRoutine();
    RoutineDraft d = RoutineDraft::of(stored);
    EXPECT_EQ(d.id, "r1");
    EXPECT_EQ(d.existing, stored);
    EXPECT_EQ(d.preset, SchedulePreset::weekly);
    EXPECT_EQ(d.weekday, 5);
    EXPECT_EQ(d.hour, 16);
    // An empty but present task title opens with the toggle on; saved unchanged it goes.
    EXPECT_TRUE(d.createsTask);
    EXPECT_EQ(d.taskTitle, "");
    Routine unchanged = d.record("other", draftNow, "UTC");
    EXPECT_FALSE(unchanged.taskTitleTemplate);
    EXPECT_EQ(unchanged.companyId, "c1");
    EXPECT_EQ(unchanged.timezone, "Asia/Tokyo");
    EXPECT_FALSE(unchanged.enabled);
    EXPECT_EQ(unchanged.createdAt, stored.createdAt);

    // Name and task title lose the blanks at both ends; the instructions lose their trailing line
    // breaks.
    d.name = "  Weekly retro  ";
    d.prompt = "Review the week.\n\n\n";
    d.taskTitle = "  Retro \u2014 {date} ";
    Routine edited = d.record("other", draftNow, "UTC");
    EXPECT_EQ(edited.name, "Weekly retro");
    EXPECT_EQ(edited.promptTemplate, "Review the week.");
    EXPECT_EQ(edited.taskTitleTemplate, "Retro \u2014 {date}");
    // The toggle wins over the text: the title is still in the draft, yet the record has none.
    // With the toggle on, a title of blanks gives none either.
    d.createsTask = false;
    EXPECT_FALSE(d.record("other", draftNow, "UTC").taskTitleTemplate);
    d.createsTask = true;
    d.taskTitle = "   ";
    EXPECT_FALSE(d.record("other", draftNow, "UTC").taskTitleTemplate);
}

// The opposite of the stored case: with no existing routine, company and zone come from the
// arguments, and the record gets an id other than the draft's.
TEST(RoutineDraftTest, NewRecordTakesItsOwnIdTheWorkspaceAndTheZone) {
    RoutineDraft d = RoutineDraft::fresh(std::string("e1"), draftNow);
    d.name = "Sweep";
    d.prompt = "Go.";
    d.catchUp = CatchUpPolicy::skip;
    Routine r = d.record("c1", draftNow + std::chrono::seconds(5), "Europe/Paris");
    EXPECT_NE(r.id, d.id);
    EXPECT_EQ(r.companyId, "c1");
    EXPECT_EQ(r.timezone, "Europe/Paris");
    EXPECT_TRUE(r.enabled);
    EXPECT_FALSE(r.oneShot);
    EXPECT_EQ(r.catchUp, CatchUpPolicy::skip);
    EXPECT_EQ(r.cron, "0 9 * * 1-5");
}

Employee draftEmployee(const std::string& id, EmployeeKind kind) {
    Employee e;
    e.id = id;
    e.kind = kind;
    return e;
}

// The order of the staff list matters. The retro goes to the first manager, m1, ahead of m2 and of
// the chief of staff passed in.
TEST(RoutineDraftTest, TemplatesAndTheirAssignees) {
    std::vector<Employee> staff = {draftEmployee("cos", EmployeeKind::chiefOfStaff),
                                   draftEmployee("ic", EmployeeKind::ic), draftEmployee("m1", EmployeeKind::manager),
                                   draftEmployee("m2", EmployeeKind::manager)};
    auto standup = templateDraft(RoutineTemplate::dailyStandup, std::string("cos"), staff, draftNow);
    EXPECT_EQ(standup.name, "Daily standup");
    EXPECT_EQ(standup.employeeId, "cos");
    EXPECT_EQ(standup.preset, SchedulePreset::weekdays);
    EXPECT_EQ(standup.cron(), "0 9 * * 1-5");
    EXPECT_TRUE(standup.isValid());

    auto retro = templateDraft(RoutineTemplate::weeklyRetro, std::string("cos"), staff, draftNow);
    EXPECT_EQ(retro.employeeId, "m1");
    EXPECT_EQ(retro.preset, SchedulePreset::weekly);
    EXPECT_EQ(retro.weekday, 5);
    EXPECT_EQ(retro.cron(), "0 16 * * 5");
    EXPECT_EQ(retro.kind, RoutineKind::report);
    EXPECT_TRUE(retro.createsTask);
    EXPECT_EQ(retro.taskTitle, "Weekly retro \u2014 {date}");
    // Cuts the list to "cos" and "ic". With no manager left, the retro falls back to the chief of
    // staff.
    staff.resize(2);
    EXPECT_EQ(templateDraft(RoutineTemplate::weeklyRetro, std::string("cos"), staff, draftNow).employeeId, "cos");
    // Without a chief of staff recorded: the first employee; with nobody, no one.
    EXPECT_EQ(templateDraft(RoutineTemplate::dailyStandup, std::nullopt, staff, draftNow).employeeId, "cos");
    EXPECT_FALSE(templateDraft(RoutineTemplate::dailyStandup, std::nullopt, {}, draftNow).employeeId);

    // Every third hour fits none of the presets, so this template opens as custom text.
    auto sweep = templateDraft(RoutineTemplate::inboxSweep, std::string("cos"), staff, draftNow);
    EXPECT_EQ(sweep.preset, SchedulePreset::custom);
    EXPECT_EQ(sweep.customCron, "0 */3 * * *");
    EXPECT_EQ(sweep.kind, RoutineKind::checkIn);

    // Differs from a fresh draft in its hour, 10 instead of 9; name and instructions are left for
    // the user to fill in.
    auto custom = templateDraft(RoutineTemplate::custom, std::string("cos"), staff, draftNow);
    EXPECT_EQ(custom.preset, SchedulePreset::weekdays);
    EXPECT_EQ(custom.hour, 10);
    EXPECT_EQ(custom.name, "");
    EXPECT_EQ(custom.prompt, "");
    EXPECT_EQ(custom.kind, RoutineKind::recurringTask);
    EXPECT_FALSE(custom.createsTask);
}

TEST(RoutineDraftTest, ListsSplitFollowUpsByNextRun) {
    auto make = [](const std::string& id, bool oneShot, std::optional<int64_t> next, RoutineKind kind) {
        Routine r;
        r.id = id;
        r.oneShot = oneShot;
        r.kind = kind;
        if (next) r.nextRunAt = fromMillis(*next);
        return r;
    };
    // The one-shot flag decides the list, not the kind: "rec" is of kind followup yet recurring,
    // "f09" is a standup yet a follow-up. Follow-ups are sorted by next run, 9 before 15; those
    // without one come last and keep their given order, "fnone" before "fnone2".
    auto lists = splitRoutines({make("f15", true, 15, RoutineKind::followup), make("rec", false, 1, RoutineKind::followup),
                                make("fnone", true, std::nullopt, RoutineKind::followup),
                                make("f09", true, 9, RoutineKind::standup), make("fnone2", true, std::nullopt,
                                                                             RoutineKind::followup)});
    std::vector<std::string> recurring, followUps;
    for (auto& r : lists.recurring) recurring.push_back(r.id);
    for (auto& r : lists.followUps) followUps.push_back(r.id);
    EXPECT_EQ(recurring, std::vector<std::string>{"rec"});
    EXPECT_EQ(followUps, (std::vector<std::string>{"f09", "f15", "fnone", "fnone2"}));
}

TEST(RoutineDraftTest, PreviewOfASchedule) {
    // The clock stands at Thursday midnight UTC, a day within 1-5, so the first match is 9:00 the
    // same day, nine hours on.
    auto weekdays = previewSchedule("0 9 * * 1-5", draftNow, "UTC");
    EXPECT_TRUE(weekdays.valid);
    EXPECT_EQ(weekdays.description, CronExpression::describe("0 9 * * 1-5"));
    EXPECT_EQ(weekdays.next, draftNow + std::chrono::hours(9));
    EXPECT_FALSE(previewSchedule("0 9 * *", draftNow, "UTC").valid);
    // Parses, yet never matches: valid, no next run.
    auto never = previewSchedule("0 9 31 2 *", draftNow, "UTC");
    EXPECT_TRUE(never.valid);
    EXPECT_FALSE(never.next);
}

} // namespace
} // namespace didid
