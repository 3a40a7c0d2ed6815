/*
 * Checks saving, pausing, firing and deleting routines, above all when an editor page holds an old
 * copy while the row changes underneath. A test saves the routine from edited, may move the
 * fixture's clock and run the engine, then saves the old copy and reads the row again. The
 * editor's name, employee and cron win, while the run results, pause state, time zone and creation
 * time stay as stored. Next runs are worked out from the clock, so it must be advanced before the
 * call whose schedule is checked.
 */
#include "agent/engine/RoutineScheduler.h"
#include "agent/office/OfficeFixture.h"

namespace didid::test {
namespace {

// 2026-01-01 (a Thursday) at 00:00 UTC is the fixture's start.
constexpr int64_t routinesDayStart = 1'767'225'600'000;
// One hour in milliseconds. Expected times are the day's start plus hours: 09:00 is
// 1'767'225'600'000 + 9 * 3'600'000 = 1'767'258'000'000.
constexpr int64_t routinesHour = 3'600'000;

class OfficeRoutinesTest : public OfficeFixture {
protected:
    void SetUp() override {
        addCompany("c1");
        addCompany("c2", "CB");
        addEmployee("e1", "Eve One");
        addEmployee("e2", "Ed Two");
        // Belongs to the other workspace, for the case where a c1 routine names a foreign
        // employee.
        addEmployee("x1", "Xena Else", "c2");
    }

    // What the editor hands over for a new routine: daily at 09:00 UTC.
    Routine edited(const std::string& id = "r1") {
        Routine::Init init;
        init.id = id;
        init.companyId = "c1";
        init.employeeId = "e1";
        init.name = "Daily standup";
        init.kind = RoutineKind::standup;
        init.cron = "0 9 * * *";
        init.promptTemplate = "Brief the CEO.";
        init.timezone = "UTC";
        return Routine::make(init, clock);
    }

    // The engine fires the routine: due now, then one pass.
    void engineRuns(const std::string& id) {
        change([&](Connection& c) {
            // One instant serves both steps, so the routine made due by the first is due for the
            // second.
            Timestamp now = clock.now();
            RoutineScheduler::makeDueNow(c, id, now);
            // fireDue fills this with the effects of the run. The helper does not pass them on,
            // since these tests look only at the stored row.
            OfficeEffects fx;
            RoutineScheduler::fireDue(c, now, fx);
        });
    }
};

TEST_F(OfficeRoutinesTest, NewRoutineIsStoredWithItsNextRunInItsZone) {
    auto r = edited();
    r.taskTitleTemplate = "Standup — {date}";
    r.catchUp = CatchUpPolicy::skip;
    auto saved = service->saveRoutine(r);
    // The clock still stands early on the first day, so the next 09:00 is the same day's.
    EXPECT_EQ(saved.nextRunAt, fromMillis(routinesDayStart + 9 * routinesHour));
    EXPECT_EQ(*row<Routine>("r1"), saved);
    EXPECT_EQ(saved.taskTitleTemplate, "Standup — {date}");
    EXPECT_EQ(saved.catchUp, CatchUpPolicy::skip);
    EXPECT_TRUE(saved.enabled);
    EXPECT_FALSE(saved.lastRunAt);
}

TEST_F(OfficeRoutinesTest, SavingAnEditKeepsTheRunTheEngineWroteMeanwhile) {
    auto pageCopy = service->saveRoutine(edited());
    // Moves to 10:00, past the 09:00 run, so the edit below has to be scheduled from the new time.
    clock.advance(std::chrono::hours(10));
    engineRuns("r1");
    auto afterRun = *row<Routine>("r1");
    ASSERT_EQ(afterRun.lastStatus, "fired");
    ASSERT_TRUE(afterRun.lastRunAt);

    // The page still holds the copy from before the run.
    Routine edit = pageCopy;
    edit.name = "Morning standup";
    edit.employeeId = "e2";
    edit.cron = "30 14 * * *";
    edit.timezone = "Europe/Paris"; // not the editor's to change
    edit.createdAt = fromMillis(0);
    service->saveRoutine(edit);

    auto stored = *row<Routine>("r1");
    EXPECT_EQ(stored.name, "Morning standup");
    EXPECT_EQ(stored.employeeId, "e2");
    EXPECT_EQ(stored.cron, "30 14 * * *");
    EXPECT_EQ(stored.lastRunAt, afterRun.lastRunAt);
    EXPECT_EQ(stored.lastStatus, "fired");
    EXPECT_EQ(stored.timezone, "UTC");
    EXPECT_EQ(stored.createdAt, pageCopy.createdAt);
    // 2026-01-01 10:00 and a bit: the next 14:30 is that day's.
    EXPECT_EQ(stored.nextRunAt, fromMillis(routinesDayStart + 14 * routinesHour + routinesHour / 2));
}

TEST_F(OfficeRoutinesTest, SavingAPausedRoutineKeepsItPausedEvenFromAnEnabledCopy) {
    auto pageCopy = service->saveRoutine(edited());
    service->setRoutineEnabled("r1", false);
    pageCopy.name = "Renamed";
    // Makes sure the copy really is out of date; otherwise the test would pass without proving
    // anything.
    ASSERT_TRUE(pageCopy.enabled);
    auto saved = service->saveRoutine(pageCopy);
    EXPECT_FALSE(saved.enabled);
    // A paused routine has no next run, so saving must not compute one from the cron.
    EXPECT_FALSE(saved.nextRunAt);
    EXPECT_EQ(*row<Routine>("r1"), saved);
}

TEST_F(OfficeRoutinesTest, ARoutineDeletedMeanwhileIsInsertedAgainWithItsId) {
    auto pageCopy = service->saveRoutine(edited());
    // True means a row was removed. DeleteAndCancel shows the false for a second call.
    ASSERT_TRUE(service->deleteRoutine("r1"));
    pageCopy.name = "Back again";
    service->saveRoutine(pageCopy);
    auto stored = row<Routine>("r1");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, "Back again");
    EXPECT_EQ(stored->createdAt, pageCopy.createdAt);
}

TEST_F(OfficeRoutinesTest, SaveRefusals) {
    // Stored with e1, so the last case can try to move an existing routine to a fired employee.
    service->saveRoutine(edited("kept"));
    fire("e2");
    struct Case {
        const char* what;
        std::function<void(Routine&)> change;
        OfficeError error;
    };
    // Each entry spoils an otherwise valid routine and names the exact error. A blank value counts
    // as missing even when it holds spaces, tabs or line breaks.
    const std::vector<Case> cases = {
        {"blank name", [](Routine& r) { r.name = " \t "; }, OfficeError::invalid("A routine needs a name.")},
        {"blank instructions", [](Routine& r) { r.promptTemplate = " \n\n "; },
         OfficeError::invalid("A routine needs instructions.")},
        {"nobody", [](Routine& r) { r.employeeId.reset(); }, OfficeError::invalid("Choose who the routine wakes.")},
        {"four fields", [](Routine& r) { r.cron = "0 9 * *"; },
         OfficeError::invalid("Not a valid cron expression (5 fields: minute hour day month weekday)")},
        {"bad minute", [](Routine& r) { r.cron = "75 * * * *"; },
         OfficeError::invalid("Not a valid cron expression (5 fields: minute hour day month weekday)")},
        {"unknown zone", [](Routine& r) { r.timezone = "Mars/Olympus_Mons"; },
         OfficeError::invalid("Unknown time zone \u201cMars/Olympus_Mons\u201d")},
        {"no zone", [](Routine& r) { r.timezone = ""; }, OfficeError::invalid("Unknown time zone \u201c\u201d")},
        {"no workspace", [](Routine& r) { r.companyId = "gone"; }, OfficeError::notFound("Company not found.")},
        {"other workspace's employee", [](Routine& r) { r.employeeId = "x1"; },
         OfficeError::notFound("No active employee x1.")},
        {"fired employee", [](Routine& r) { r.employeeId = "e2"; }, OfficeError::notFound("No active employee e2.")},
        {"fired employee chosen for a stored routine",
         [](Routine& r) {
             // The stored id turns the save into an edit. Because the employee changes from e1 to
             // e2, the new one must be active; the next test shows that an unchanged one need not
             // be.
             r.id = "kept";
             r.employeeId = "e2";
         },
         OfficeError::notFound("No active employee e2.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh valid routine for every case, so no change carries over into the next.
        Routine r = edited("new");
        c.change(r);
        expectError([&] { service->saveRoutine(r); }, c.error);
    }
    EXPECT_FALSE(row<Routine>("new"));
    EXPECT_EQ(row<Routine>("kept")->employeeId, "e1");
}

TEST_F(OfficeRoutinesTest, AnEmployeeLetGoMeanwhileIsKeptWhenTheEditLeavesThem) {
    auto pageCopy = service->saveRoutine(edited());
    fire("e1");
    pageCopy.name = "Still theirs";
    EXPECT_EQ(service->saveRoutine(pageCopy).employeeId, "e1");
    EXPECT_EQ(row<Routine>("r1")->name, "Still theirs");
}

TEST_F(OfficeRoutinesTest, PauseAndResumeKeepRunFieldsAndResumeSkipsMissedRuns) {
    service->saveRoutine(edited());
    clock.advance(std::chrono::hours(10));
    engineRuns("r1");
    auto ran = *row<Routine>("r1");

    service->setRoutineEnabled("r1", false);
    auto paused = *row<Routine>("r1");
    EXPECT_FALSE(paused.enabled);
    EXPECT_FALSE(paused.nextRunAt);
    EXPECT_EQ(paused.lastRunAt, ran.lastRunAt);
    EXPECT_EQ(paused.lastStatus, "fired");

    // Two days later: the next run is the first 09:00 after now, not a missed one.
    clock.advance(std::chrono::hours(48));
    service->setRoutineEnabled("r1", true);
    auto resumed = *row<Routine>("r1");
    EXPECT_TRUE(resumed.enabled);
    // The clock stands 10 + 48 = 58 hours after the start, which is 10:00 on the third day. That
    // day's 09:00 has passed, so the next is 3 * 24 + 9 = 81 hours after the start.
    EXPECT_EQ(resumed.nextRunAt, fromMillis(routinesDayStart + (3 * 24 + 9) * routinesHour));
    EXPECT_EQ(resumed.lastRunAt, ran.lastRunAt);
    EXPECT_EQ(resumed.name, ran.name);
    // An unknown id is ignored: the call must not throw.
    service->setRoutineEnabled("nothing", true);
}

TEST_F(OfficeRoutinesTest, DeleteAndCancel) {
    service->saveRoutine(edited());
    // A follow-up is stored as a Routine row as well, so both kinds share one id space and
    // cancelFollowup has to tell them apart.
    auto followUp = service->scheduleFollowup("e1", fromMillis(routinesDayStart + routinesHour), "Check the build");
    expectError([&] { service->cancelFollowup("r1"); },
                OfficeError::invalid("Only a follow-up can be cancelled; delete a routine instead."));
    EXPECT_TRUE(row<Routine>("r1"));
    service->cancelFollowup(followUp.id);
    EXPECT_FALSE(row<Routine>(followUp.id));
    // Cancelling one that is already gone does nothing and raises no error.
    service->cancelFollowup(followUp.id);
    EXPECT_TRUE(service->deleteRoutine("r1"));
    EXPECT_FALSE(row<Routine>("r1"));
    EXPECT_FALSE(service->deleteRoutine("r1"));
}

} // namespace
} // namespace didid::test
