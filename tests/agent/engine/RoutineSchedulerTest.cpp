/*
 * Checks how due routines turn into messages and tasks: who receives them, what happens to late
 * ones, and how one failure stays apart from the rest. A test stores routines with a chosen due
 * time, runs one pass at a fixed instant, then reads back the routine, message and task rows. The
 * pass result and the collected effects show who is to be woken and what is announced. GoogleTest
 * builds a new fixture per test, so each starts with its own database holding one company, its
 * chief of staff and one worker.
 */
#include "agent/engine/OfficeFixture.h"
#include "agent/engine/RoutineScheduler.h"
#include "core/text/DateText.h"

#include <gtest/gtest.h>

using namespace didid;
using namespace didid::test;
using namespace std::chrono_literals;

namespace {

class Routines : public ::testing::Test, public OfficeRows {
protected:
    // The company is stored first and linked to its chief in a second write, once that employee
    // exists. The link is what the fallback tests rely on: without it there would be no chief to
    // fall back to.
    Routines() {
        company("c1");
        cos = employee("cos", "c1", "Chief");
        db->write([&](Connection& c) {
            auto co = *Q::byId<Company>(c, "c1");
            co.chiefOfStaffId = "cos";
            c.update(co);
        });
        worker = employee("w", "c1", "Worker");
    }

    // Stores a routine for the worker that repeats daily at 09:00 UTC. The due time is set
    // directly and need not match the cron expression, so a test can pick any lateness; the
    // callback runs last and can override the policy too.
    Routine routine(const std::string& id, Timestamp due, CatchUpPolicy policy = CatchUpPolicy::once,
                    const std::function<void(Routine&)>& more = {}) {
        Routine::Init init;
        init.id = id;
        init.companyId = "c1";
        init.employeeId = "w";
        init.name = "Standup " + id;
        init.cron = "0 9 * * *";
        init.timezone = "UTC";
        init.promptTemplate = "Post your standup.";
        init.nextRunAt = due;
        auto r = Routine::make(init);
        r.catchUp = policy;
        if (more) more(r);
        db->write([&](Connection& c) { c.insert(r); });
        return r;
    }
    // Runs the whole pass in one write call. Effects are collected in the fixture's member, so
    // they add up when a test calls this more than once.
    RoutineScheduler::Pass pass(Timestamp at) {
        return db->write([&](Connection& c) { return RoutineScheduler::fireDue(c, at, effects); });
    }
    std::vector<Message> messagesTo(const std::string& id) {
        return all<Message>("SELECT * FROM message WHERE toId = ? ORDER BY createdAt, id", dbArgs(id));
    }

    // 2026-01-05 10:00 UTC, a Monday.
    Timestamp now = fromMillis(1'767'607'200'000);
    Employee cos, worker;
    OfficeEffects effects;
};

} // namespace

TEST_F(Routines, CatchUpPolicyDecidesMissedRoutines) {
    struct Case {
        const char* id;
        std::chrono::seconds late;
        CatchUpPolicy policy;
        bool fires;
        bool note;
    };
    // Fifteen minutes is the edge under test. At 300 s both policies fire plainly; at exactly 900
    // s skip already drops the run while once still fires without the note; at 7200 s once fires
    // with it.
    std::vector<Case> cases = {
        {"recent-skip", 300s, CatchUpPolicy::skip, true, false},
        {"recent-once", 300s, CatchUpPolicy::once, true, false},
        {"late-skip", 7200s, CatchUpPolicy::skip, false, false},
        {"late-once", 7200s, CatchUpPolicy::once, true, true},
        {"edge-skip", 900s, CatchUpPolicy::skip, false, false},
        {"edge-once", 900s, CatchUpPolicy::once, true, false},
    };
    // Every case gets its own employee, so the message count found for one cannot include a
    // message sent by another.
    for (auto& c : cases) employee(std::string("e-") + c.id, "c1", c.id);
    for (auto& c : cases)
        routine(c.id, now - c.late, c.policy, [&](Routine& r) { r.employeeId = std::string("e-") + c.id; });
    auto result = pass(now);
    // Counted from the pass, not from the missed time. The routines 7200 s late were due at 08:00,
    // and the 09:00 after that has already gone by at 10:00, so the next run falls on the
    // following day.
    Timestamp next = fromMillis(1'767'690'000'000); // the next 09:00 UTC
    for (auto& c : cases) {
        auto r = get<Routine>(c.id);
        auto msgs = messagesTo(std::string("e-") + c.id);
        EXPECT_EQ(r->lastStatus, std::optional<std::string>(c.fires ? "fired" : "skipped (missed)")) << c.id;
        // A skipped run is stamped as well, so lastRunAt alone does not tell whether a message
        // went out; lastStatus does.
        EXPECT_EQ(r->lastRunAt, std::optional(now)) << c.id;
        EXPECT_EQ(r->nextRunAt, std::optional(next)) << c.id;
        // Stops the test on a wrong count, because the checks below index the first message.
        ASSERT_EQ(msgs.size(), c.fires ? 1u : 0u) << c.id;
        if (!c.fires) continue;
        EXPECT_EQ(msgs[0].subject, std::string("Routine: Standup ") + c.id);
        EXPECT_EQ(msgs[0].bodyMD, c.note ? "Post your standup.\n\n(This routine was due while the office was closed.)"
                                         : "Post your standup.")
            << c.id;
        EXPECT_EQ(msgs[0].fromKind, ActorKind::system);
        EXPECT_EQ(msgs[0].act, SpeechAct::request);
        EXPECT_TRUE(msgs[0].requiresReply);
    }
    // The four that fire are both recent cases, late-once and edge-once, each with a different
    // employee.
    EXPECT_EQ(result.targets.size(), 4u);
    EXPECT_TRUE(result.failures.empty());
    // Nothing is due any more.
    EXPECT_TRUE(pass(now).targets.empty());
}

TEST_F(Routines, TaskTemplateMakesARoutineTaskAtTheBottomOfTodo) {
    // This is the fixture's fourth stamp, after the company and two employees, so its sort key is
    // 4096 and the routine's task must land above that. Its number is 100001 and does not advance
    // the company's counter, which is why the new task can still be ACME-1.
    task("old", "c1", "OLD-1", "Existing", TaskStatus::todo); // keys and numbers are unique in a workspace
    routine("retro", now - 60s, CatchUpPolicy::once,
            [](Routine& r) { r.taskTitleTemplate = "Weekly retro — {date} ({date})"; });
    // Has no title template, so it sends its message without making a task; the single row
    // expected below depends on that.
    routine("plain", now - 60s, CatchUpPolicy::once, [](Routine& r) { r.employeeId = "cos"; });
    pass(now);
    auto tasks = all<WorkTask>("SELECT * FROM task WHERE labels LIKE '%routine%'");
    ASSERT_EQ(tasks.size(), 1u);
    auto& t = tasks[0];
    // Formatted with the shared date helper, so the check does not fix a date format. Both
    // placeholders in the template must be replaced, not just the first.
    std::string day = mediumDate(now);
    EXPECT_EQ(t.title, "Weekly retro — " + day + " (" + day + ")");
    EXPECT_EQ(t.labels, std::vector<std::string>{"routine"});
    EXPECT_EQ(t.status, TaskStatus::todo);
    EXPECT_EQ(t.priority, 2);
    EXPECT_EQ(t.assigneeId, std::optional<std::string>("w"));
    EXPECT_EQ(t.creatorKind, ActorKind::system);
    EXPECT_EQ(t.descriptionMD, "Post your standup.");
    EXPECT_GT(t.sortKey, get<WorkTask>("old")->sortKey);
    EXPECT_EQ(t.key, "ACME-1");
}

TEST_F(Routines, TargetsFallThroughToTheChiefOfStaff) {
    employee("gone", "c1", "Gone");
    // Any firing time will do here; the employee row stays, so the id is still found but no longer
    // counts as a recipient.
    change("gone", [](Employee& e) { e.firedAt = fromMillis(1); });
    department("d-head", "Has head", "w");
    department("d-none", "No head", std::nullopt);
    department("d-fired", "Fired head", "gone");
    // Resolves a routine that is never stored, since only its company, employee and department
    // matter to these cases.
    auto target = [&](std::optional<std::string> emp, std::optional<std::string> dept) {
        Routine r = Routine::make({"x", "c1", emp, "X", RoutineKind::standup, "@daily", "p", "UTC"});
        r.departmentId = dept;
        return db->read([&](Connection& c) { return RoutineScheduler::target(c, r); });
    };
    EXPECT_EQ(target("w", std::nullopt), std::optional<std::string>("w"));
    EXPECT_EQ(target("gone", std::nullopt), std::optional<std::string>("cos"));
    // The department is tried before the chief: with the named employee fired, its head w is
    // chosen.
    EXPECT_EQ(target("gone", "d-head"), std::optional<std::string>("w"));
    // A department that exists but has no usable head ends the search with no recipient. It does
    // not fall through to the chief, unlike an unknown department id.
    EXPECT_EQ(target(std::nullopt, "d-none"), std::nullopt);
    // A fired head is no recipient, as if the department had none.
    EXPECT_EQ(target(std::nullopt, "d-fired"), std::nullopt);
    EXPECT_EQ(target(std::nullopt, "d-missing"), std::optional<std::string>("cos"));
}

// A routine reaches only people of its own workspace: an employee, a department or a head
// of another one counts as none, and a routine that fires sends nothing across.
TEST_F(Routines, TargetsOfAnotherWorkspaceCountAsNone) {
    company("c2", "Other");
    employee("x", "c2", "Foreign");
    department("d-foreign", "Theirs", "x", "c2");
    department("d-foreign-head", "Ours, their head", "x");
    auto target = [&](std::optional<std::string> emp, std::optional<std::string> dept) {
        Routine r = Routine::make({"x", "c1", emp, "X", RoutineKind::standup, "@daily", "p", "UTC"});
        r.departmentId = dept;
        return db->read([&](Connection& c) { return RoutineScheduler::target(c, r); });
    };
    EXPECT_EQ(target("x", std::nullopt), std::optional<std::string>("cos"));
    // No department with this id is stored in this test, so neither the foreign employee nor the
    // department counts and the chief is chosen.
    EXPECT_EQ(target("x", "d-head-none"), std::optional<std::string>("cos"));
    // A foreign department is treated like an unknown one and leads to the chief, while our own
    // department with a foreign head gives nobody, just as a headless one does.
    EXPECT_EQ(target(std::nullopt, "d-foreign"), std::optional<std::string>("cos"));
    EXPECT_EQ(target(std::nullopt, "d-foreign-head"), std::nullopt);
    // Repeats the first case through a real pass, to show that the message itself goes to our
    // chief and not only that the lookup says so.
    routine("r", now - 1s, CatchUpPolicy::once, [](Routine& r) { r.employeeId = "x"; });
    pass(now);
    EXPECT_TRUE(messagesTo("x").empty());
    EXPECT_EQ(messagesTo("cos").size(), 1u);
}

TEST_F(Routines, OneShotsEndDisabledAndTwoOfOneEmployeeWakeItOnce) {
    routine("a", now - 60s, CatchUpPolicy::once, [](Routine& r) { r.oneShot = true; });
    // Two hours late under skip, so it sends nothing, yet its single chance is used up: it ends
    // disabled with no next run, just like the one that fired.
    routine("b", now - 2h, CatchUpPolicy::skip, [](Routine& r) { r.oneShot = true; });
    routine("c", now - 60s);
    auto result = pass(now);
    // Routines a and c both fire for w, giving two messages but a single entry in the targets.
    EXPECT_EQ(result.targets, std::vector<std::string>{"w"});
    EXPECT_EQ(messagesTo("w").size(), 2u);
    for (auto id : {"a", "b"}) {
        auto r = get<Routine>(id);
        EXPECT_FALSE(r->enabled) << id;
        EXPECT_FALSE(r->nextRunAt) << id;
    }
    EXPECT_EQ(get<Routine>("b")->lastStatus, std::optional<std::string>("skipped (missed)"));
}

TEST_F(Routines, DisabledFutureAndArchivedRoutinesDoNotFire) {
    company("old", "Old", true);
    employee("ow", "old", "Old worker");
    routine("off", now - 60s, CatchUpPolicy::once, [](Routine& r) { r.enabled = false; });
    routine("later", now + 60s);
    // Points at a worker who is still employed, so the archived company is the reason it stays
    // silent.
    routine("arch", now - 60s, CatchUpPolicy::once, [](Routine& r) {
        r.companyId = "old";
        r.employeeId = "ow";
    });
    EXPECT_TRUE(pass(now).targets.empty());
    EXPECT_TRUE(messagesTo("w").empty());
    EXPECT_TRUE(messagesTo("ow").empty());
    // Unlike a skipped run, this routine is left untouched by the pass and gets no run time.
    EXPECT_FALSE(get<Routine>("arch")->lastRunAt);
}

// One routine that cannot fire records its error and moves on; the others fire.
TEST_F(Routines, FailingRoutineDoesNotBlockTheOthers) {
    routine("good1", now - 60s);
    routine("bad", now - 60s, CatchUpPolicy::once, [](Routine& r) { r.taskTitleTemplate = "Boom"; });
    routine("good2", now - 60s, CatchUpPolicy::once, [](Routine& r) { r.employeeId = "cos"; });
    // The writer connection refuses bad's task.
    db->write([&](Connection& c) {
        // SQLite keeps a temporary trigger private to the connection that made it, so it is
        // created through the same write path the pass uses. The title has no placeholder and
        // therefore reaches the insert unchanged, where it matches.
        c.exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON task WHEN NEW.title = 'Boom' "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    });
    auto result = pass(now);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].routineId, "bad");
    // Good1 already puts w in this list, so the list cannot show whether bad was left out; the
    // message counts below do.
    EXPECT_EQ(result.targets, (std::vector<std::string>{"w", "cos"}));
    auto bad = get<Routine>("bad");
    ASSERT_TRUE(bad->lastStatus);
    EXPECT_TRUE(bad->lastStatus->starts_with("error: ")) << *bad->lastStatus;
    EXPECT_EQ(bad->lastRunAt, std::optional(now));
    // Moving on to a later time keeps the broken routine from being due again at this same
    // instant.
    EXPECT_GT(*bad->nextRunAt, now);
    // Its message was undone with it; the others' stayed.
    EXPECT_EQ(messagesTo("w").size(), 1u);
    EXPECT_EQ(messagesTo("cos").size(), 1u);
    // Only the messages that stayed are announced.
    std::vector<std::optional<std::string>> announced;
    // Picks out the sent-message events in the order they were added: good1 for w, then good2 for
    // the chief.
    for (auto& e : effects.live)
        if (auto* m = e.as<LiveEvent::MessageSent>()) announced.push_back(m->to);
    EXPECT_EQ(announced, (std::vector<std::optional<std::string>>{std::string("w"), std::string("cos")}));
    // Its key allocation was undone with it.
    EXPECT_EQ(get<Company>("c1")->nextTaskNumber, 1);
}

TEST_F(Routines, RunNowEnablesAndFiresWithoutNote) {
    // Starts out disabled and three days from due, so an ordinary pass at this time would leave it
    // alone.
    routine("weekly", now + 72h, CatchUpPolicy::skip, [](Routine& r) {
        r.enabled = false;
        r.cron = "0 9 * * 1";
    });
    // Returns whether the routine was found. It enables the routine and makes it due but sends
    // nothing itself; the pass below does. Being due exactly at the pass, it is not late, so even
    // the skip policy fires it.
    db->write([&](Connection& c) { EXPECT_TRUE(RoutineScheduler::makeDueNow(c, "weekly", now)); });
    db->write([&](Connection& c) { EXPECT_FALSE(RoutineScheduler::makeDueNow(c, "nope", now)); });
    pass(now);
    auto r = get<Routine>("weekly");
    EXPECT_TRUE(r->enabled);
    EXPECT_EQ(r->lastStatus, std::optional<std::string>("fired"));
    // The cron expression means Mondays at 09:00. It is Monday 10:00, so this week's time has
    // passed and the next is seven days minus one hour away; the former due time three days ahead
    // is replaced.
    EXPECT_EQ(r->nextRunAt, std::optional(fromMillis(1'767'607'200'000 + 7 * 86'400'000 - 3'600'000)));
    EXPECT_EQ(messagesTo("w").at(0).bodyMD, "Post your standup.");
}
