/*
 * Checks how the office recovers after an app that died or gave up quitting, and how leftover
 * agent process groups are found and stopped. The recovery tests write runs, statuses, tasks,
 * inbox items and recorded groups first, then settle them in one write and compare three outputs:
 * the returned groups and resumed ids, the changed rows, and what the callback and effects
 * collected. Whether a run or group is judged at all hangs on the instance id stored with it. The
 * process tests use a made-up proc folder for parsing and real shells for signalling.
 */
#include "agent/engine/CrashRecovery.h"
#include "agent/engine/OfficeFixture.h"
#include "agent/engine/ProcessGroups.h"
#include "core/model/RunEvent.h"
#include "support/BlockingChild.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

using namespace didid;
using namespace didid::test;
using namespace std::chrono_literals;

namespace {

class Recovery : public ::testing::Test, public OfficeRows {
protected:
    Recovery() { company("c1"); }

    // A run of an earlier instance unless `by` says otherwise (none: an older version's).
    didid::Run run(const std::string& employeeId, Timestamp started, std::optional<int> pgid = std::nullopt,
            bool ended = false, std::optional<std::string> by = std::string("earlier")) {
        // The new run takes its start from this clock, which is how a test places a run before or
        // after `began`.
        ManualClock clock(started);
        auto r = didid::Run::make("c1", employeeId, "s", RunTrigger::message, "w", clock);
        r.pgid = pgid;
        r.instanceId = by;
        if (ended) {
            // An ended run closes one second after its start, never at `began`, so a recovery that
            // closed it again would show up in a whole-row comparison.
            r.endedAt = started + 1s;
            r.outcome = RunOutcome::success;
        }
        db->write([&](Connection& c) { c.insert(r); });
        return r;
    }
    void status(const std::string& id, EmployeeStatus s) {
        change(id, [&](Employee& e) { e.status = s; });
    }
    // Everything happens inside one write, so an exception from any step undoes the earlier ones
    // too. `closed` and `effects` belong to the fixture and are not cleared here: a second call in
    // the same test would add to them.
    CrashRecovery::Settled settle(bool autoResume = true) {
        return db->write([&](Connection& c) {
            return CrashRecovery::settle(
                c, instance, began, autoResume,
                [&](Connection&, const WorkTask& t) { closed.push_back(t.id + ":" + std::string(toString(t.status))); },
                effects);
        });
    }
    std::vector<Message> resumes(const std::string& id) {
        return all<Message>("SELECT * FROM message WHERE toId = ? AND subject = 'Resume after restart'", dbArgs(id));
    }

    void group(int pgid, const std::string& by) {
        db->write([&](Connection& c) { Q::recordAgentGroup(c, pgid, by, began - 1h); });
    }
    // Gives each remaining row as "pgid:instance", in numeric order of the group id. Columns are
    // read by position, so the order in the SELECT matters, and std::get throws if a column holds
    // another type.
    std::vector<std::string> groups() {
        std::vector<std::string> out;
        db->read([&](Connection& c) {
            c.each("SELECT pgid, instanceId FROM agent_group ORDER BY pgid", {}, [&](const Row& r) {
                out.push_back(std::to_string(std::get<int64_t>(r.columns()[0].second)) + ":" +
                              std::get<std::string>(r.columns()[1].second));
            });
        });
        return out;
    }

    const std::string instance = "this-instance";
    // A fixed start time rather than the real clock, so the end times that recovery stamps can be
    // compared exactly.
    Timestamp began = fromMillis(1'767'400'000'000);
    // Filled by the callback in the order of its calls, as "id:status" with the status the task
    // had at that moment.
    std::vector<std::string> closed;
    OfficeEffects effects;
};

} // namespace

TEST_F(Recovery, SettlesWhatTheCrashLeftBehind) {
    for (auto id : {"w1", "w2", "q1", "w3"}) employee(id, "c1", id);
    status("w1", EmployeeStatus::working);
    status("w2", EmployeeStatus::working);
    status("q1", EmployeeStatus::queued);
    status("w3", EmployeeStatus::working);
    // Two open runs in the same group: both must be closed, but group 4242 may be reported only
    // once and w1 resumed only once.
    auto a = run("w1", began - 60s, 4242);
    auto b = run("w1", began - 30s, 4242);
    // Neither a group nor an instance is recorded here. The run still counts as left over and is
    // closed, but it adds nothing to the groups.
    auto c = run("q1", began - 10s, std::nullopt, false, std::nullopt);
    auto fresh = run("w2", began - 1s, 5555, false, instance);
    // w3 is marked working though its only run has ended: the status must be put right without a
    // message, since no turn was cut off.
    auto done = run("w3", began - 100s, std::nullopt, true);
    task("t-done", "c1", "ACME-1", "Done", TaskStatus::done);
    task("t-cancel", "c1", "ACME-2", "Cancelled", TaskStatus::cancelled);
    task("t-open", "c1", "ACME-3", "Open", TaskStatus::inProgress);
    // The response text is set beforehand to show that expiring the item changes its status and
    // response time but leaves the text alone.
    inboxItem("perm", "c1", InboxKind::permission, 1, "w1", "Run it", InboxStatus::open,
              [](InboxItem& i) { i.responseMD = "kept"; });
    inboxItem("ok", "c1", InboxKind::permission, 2, "w1", "Ran", InboxStatus::approved);
    inboxItem("ask", "c1", InboxKind::question, 3, "w1", "Q", InboxStatus::open);

    auto settled = settle();

    // 5555 is absent because its run belongs to this instance; stopping it would end an agent that
    // is in use.
    EXPECT_EQ(settled.groups, std::vector<int>{4242});
    EXPECT_EQ(settled.resumed, std::vector<std::string>{"w1"});
    for (auto& r : {a, b, c}) {
        auto after = get<didid::Run>(r.id);
        // The end is the start time handed to settle, the same for all three runs whatever their
        // own start was.
        EXPECT_EQ(after->endedAt, std::optional(began));
        EXPECT_EQ(after->outcome, std::optional(RunOutcome::crashed));
        EXPECT_EQ(after->error, std::optional<std::string>("The app quit or crashed during this turn."));
    }
    // A run this instance opened is not the crash's.
    EXPECT_EQ(*get<didid::Run>(fresh.id), fresh);
    EXPECT_EQ(*get<didid::Run>(done.id), done);
    // The reset does not depend on closing a run: w2 turns idle while its run stays open, and w3
    // without any open run.
    for (auto id : {"w1", "w2", "q1", "w3"}) EXPECT_EQ(get<Employee>(id)->status, EmployeeStatus::idle) << id;
    // Two open runs give one message; queued and run-less employees get none.
    auto msgs = resumes("w1");
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].bodyMD,
              "The office restarted while you were working. Check your open tasks and continue where you left off.");
    EXPECT_EQ(msgs[0].fromKind, ActorKind::system);
    EXPECT_EQ(msgs[0].act, SpeechAct::request);
    EXPECT_FALSE(msgs[0].readAt);
    for (auto id : {"w2", "q1", "w3"}) EXPECT_TRUE(resumes(id).empty()) << id;
    ASSERT_EQ(effects.live.size(), 1u);
    EXPECT_EQ(effects.live[0], (LiveEvent{LiveEvent::MessageSent{"c1", std::nullopt, "w1", SpeechAct::request}}));
    // Only finished tasks reach the callback, so t-open is missing. The order is part of the
    // check: t-done comes first although t-cancel sorts before it by id.
    EXPECT_EQ(closed, (std::vector<std::string>{"t-done:done", "t-cancel:cancelled"}));
    auto perm = get<InboxItem>("perm");
    // Of the three items only the open permission expires: its request died with the turn, while
    // the open question can still be answered and the approved one is already settled.
    EXPECT_EQ(perm->status, InboxStatus::expired);
    EXPECT_EQ(perm->respondedAt, std::optional(began));
    EXPECT_FALSE(perm->responseDelivered);
    EXPECT_EQ(perm->responseMD, std::optional<std::string>("kept"));
    EXPECT_EQ(get<InboxItem>("ok")->status, InboxStatus::approved);
    EXPECT_EQ(get<InboxItem>("ask")->status, InboxStatus::open);
}

// Which instance opened a run decides, never its clock: a run stamped after this start (a
// clock stepped back, another system's clock) is still an earlier instance's.
TEST_F(Recovery, RunsOfEarlierInstancesCloseWhateverTheirClockSaid) {
    for (auto id : {"a", "b", "c"}) {
        employee(id, "c1", id);
        status(id, EmployeeStatus::working);
    }
    struct Case {
        std::string employee;
        Timestamp started;
        std::optional<std::string> by;
        bool closed;
    } cases[] = {
        {"a", began + 1h, std::string("earlier"), true},
        {"b", began + 10min, std::nullopt, true},
        {"c", began - 1h, instance, false},
    };
    std::vector<didid::Run> rows;
    for (auto& k : cases) rows.push_back(run(k.employee, k.started, std::nullopt, false, k.by));
    auto settled = settle();
    // c is working too, but its only open run is this instance's, so nothing was cut off for it.
    EXPECT_EQ(settled.resumed, (std::vector<std::string>{"a", "b"}));
    for (size_t i = 0; i < rows.size(); ++i) {
        // `rows` was filled in the order of `cases`, so the same index gives a run and its
        // expectation.
        auto after = get<didid::Run>(rows[i].id);
        SCOPED_TRACE(cases[i].employee);
        EXPECT_EQ(after->endedAt.has_value(), cases[i].closed);
        EXPECT_EQ(after->outcome, cases[i].closed ? std::optional(RunOutcome::crashed) : std::nullopt);
    }
}

// Warm agents have no open run: the groups an earlier instance recorded are taken over
// (and forgotten), this instance's are not, nor a group id one of ours reuses.
TEST_F(Recovery, GroupsRecordedByEarlierInstancesAreTakenOver) {
    employee("w", "c1", "W");
    group(300, "earlier");
    group(100, "older");
    group(200, instance);
    // An earlier run names group 200, which this instance has since recorded as its own. The
    // record wins, because the number now stands for a live agent.
    run("w", began - 1min, 200);
    run("w", began - 2min, 400);
    run("w", began - 3min, 300);
    auto settled = settle();
    // Group 300 is known from both a record and a run yet appears once, 400 is known from a run
    // alone and 100 from a record alone.
    EXPECT_EQ(settled.groups, (std::vector<int>{400, 300, 100}));
    EXPECT_EQ(groups(), std::vector<std::string>{"200:this-instance"});
}

// Switching off resuming drops only the message; the employee still has to leave the working
// status, or it would look busy with no turn behind it.
TEST_F(Recovery, WithoutAutoResumeNoMessage) {
    employee("w", "c1", "W");
    status("w", EmployeeStatus::working);
    run("w", began - 5s);
    auto settled = settle(false);
    EXPECT_TRUE(settled.resumed.empty());
    EXPECT_TRUE(resumes("w").empty());
    EXPECT_EQ(get<Employee>("w")->status, EmployeeStatus::idle);
}

TEST_F(Recovery, AFailureLeavesEverythingAsItWas) {
    employee("w", "c1", "W");
    status("w", EmployeeStatus::working);
    auto r = run("w", began - 5s);
    // The trigger below fires per updated row, so without an open permission to expire nothing
    // would fail.
    inboxItem("perm", "c1", InboxKind::permission, 1, "w", "Run it", InboxStatus::open);
    db->write([&](Connection& c) {
        // A temporary trigger exists only on the connection that created it, so it is made through
        // the same write path that settle uses.
        c.exec("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON inbox_item BEGIN SELECT RAISE(ABORT, 'no'); END");
    });
    EXPECT_THROW(settle(), DatabaseError);
    EXPECT_EQ(*get<didid::Run>(r.id), r);
    EXPECT_EQ(get<Employee>("w")->status, EmployeeStatus::working);
    EXPECT_TRUE(resumes("w").empty());
    EXPECT_EQ(get<InboxItem>("perm")->status, InboxStatus::open);
}

// A quit that stopped waiting for its steps closes what this instance left open just
// before the process ends, so the next start finds no run cut off and resumes nobody.
TEST_F(Recovery, AQuitThatGaveUpClosesItsRunsAndTheNextStartResumesNobody) {
    for (auto id : {"w1", "q1", "p1", "o1"}) employee(id, "c1", id);
    status("w1", EmployeeStatus::working);
    status("q1", EmployeeStatus::queued);
    status("p1", EmployeeStatus::paused);
    auto mine = run("w1", began - 30s, 4242, false, instance);
    // Two events already exist, so the closing event has to continue the numbering at 3 instead of
    // starting over.
    db->write([&](Connection& c) {
        for (int64_t seq : {1, 2})
            c.insert(RunEvent::make({.runId = mine.id, .employeeId = "w1", .seq = seq, .kind = RunEventKind::wake,
                                     .text = "line", .sessionId = mine.sessionId}));
    });
    // This instance's run as well, but already ended, so it must be neither counted nor changed.
    auto done = run("q1", began - 100s, std::nullopt, true, instance);
    // Another instance's run is for the next start's recovery to judge.
    auto others = run("o1", began - 10s);

    // Of the three runs only `mine` is both open and this instance's, hence 1.
    EXPECT_EQ(db->write([&](Connection& c) { return CrashRecovery::closeAtQuit(c, instance, began); }), 1);

    auto closedRun = get<didid::Run>(mine.id);
    EXPECT_EQ(closedRun->endedAt, std::optional(began));
    EXPECT_EQ(closedRun->outcome, std::optional(RunOutcome::interrupted));
    auto events = all<RunEvent>("SELECT * FROM run_event WHERE runId = ? ORDER BY seq", dbArgs(mine.id));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].seq, 3);
    EXPECT_EQ(events[2].kind, RunEventKind::result);
    EXPECT_EQ(events[2].text, "Interrupted");
    EXPECT_EQ(events[2].ts, began);
    EXPECT_EQ(*get<didid::Run>(done.id), done);
    EXPECT_EQ(*get<didid::Run>(others.id), others);
    for (auto id : {"w1", "q1"}) EXPECT_EQ(get<Employee>(id)->status, EmployeeStatus::idle) << id;
    // Closing resets working and queued only; a pause has to survive the restart.
    EXPECT_EQ(get<Employee>("p1")->status, EmployeeStatus::paused);

    // The next start, as another instance.
    auto settled = db->write([&](Connection& c) {
        // Under the new instance id w1's run counts as an earlier one, but it has already ended,
        // so it keeps its interrupted outcome. The run of o1 is still open and resumes nobody
        // either, as o1 was never set to working.
        return CrashRecovery::settle(c, "next-instance", began + 1min, true, nullptr, effects);
    });
    EXPECT_TRUE(settled.resumed.empty());
    EXPECT_TRUE(resumes("w1").empty());
    EXPECT_EQ(get<didid::Run>(mine.id)->outcome, std::optional(RunOutcome::interrupted));
}

TEST(ProcessGroupsTest, AnUnreadableProcessIsSkippedNotThrown) {
    // A process that ends between the open and the read fails the read; a folder in place
    // of the files fails it the same way, every time.
    test::TempDir proc;
    // On Linux a folder can be opened for reading, but the read itself then fails, which is the
    // failure wanted here.
    std::filesystem::create_directories(proc.path() / "41" / "stat");
    std::filesystem::create_directories(proc.path() / "41" / "cmdline");
    std::filesystem::create_directories(proc.path() / "42");
    {
        // The process name holds a space and brackets, so the fields can only be counted from the
        // last closing bracket: state S, parent 1, group 7. Splitting at spaces from the left
        // would read the wrong field as the group.
        std::ofstream(proc.path() / "42" / "stat") << "42 (sh (x)) S 1 7 7 0";
        // The length is given because the text contains zero bytes: seven characters plus the
        // closing zero make 8, as every argument in a real cmdline file ends with one. That last
        // zero must not turn into a trailing space.
        std::ofstream(proc.path() / "42" / "cmdline") << std::string("sh\0-c\0x", 8);
    }
    EXPECT_EQ(ProcessGroups::members(7, proc.path()), std::vector<int>{42});
    EXPECT_EQ(ProcessGroups::commandLine(41, proc.path()), "");
    EXPECT_EQ(ProcessGroups::commandLine(42, proc.path()), "sh -c x");
}

TEST(ProcessGroupsTest, StopsOnlyGroupsThatRunTheAgent) {
    // The words after the script become the shell's own parameters. The script never uses them,
    // but they show in its command line, which is where an agent is recognised.
    auto start = [](const std::string& marker) {
        // The shell stays (it waits for its sleep), so its command line keeps the marker; it
        // says "started" once the sleep is forked, so the group has both by then.
        auto child = test::BlockingChild::spawn({"/bin/sh",
                                                 {"-c", "sleep 30 & echo started; wait; :", "didid-test",
                                                  "--output-format", marker},
                                                 {{"PATH", "/usr/bin:/bin"}}, "/"});
        std::string said;
        // A chunk may hold only part of the line, so reading goes on until the newline; an empty
        // result ends the loop and lets the comparison below fail instead of hanging.
        while (said.find('\n') == std::string::npos)
            if (auto chunk = child->nextStdout()) said += *chunk;
            else break;
        EXPECT_EQ(said, "started\n");
        return child;
    };
    auto agent = start("stream-json");
    auto other = start("text");
    EXPECT_EQ(ProcessGroups::members(agent->pgid()).size(), 2u);
    EXPECT_EQ(ProcessGroups::members(other->pgid()).size(), 2u);
    EXPECT_NE(ProcessGroups::commandLine(agent->pid()).find("--output-format stream-json"), std::string::npos);
    EXPECT_TRUE(ProcessGroups::runsAgent(agent->pgid()));
    // Both shells carry the --output-format option, so its value alone makes the difference.
    EXPECT_FALSE(ProcessGroups::runsAgent(other->pgid()));

    EXPECT_FALSE(ProcessGroups::stopAgentGroup(other->pgid()));
    // To kill(2), a target of -1 means every process the caller may signal and 0 means the
    // caller's own group, so neither number may get as far as a signal.
    EXPECT_FALSE(ProcessGroups::stopAgentGroup(1));
    EXPECT_FALSE(ProcessGroups::stopAgentGroup(0));
    EXPECT_TRUE(ProcessGroups::stopAgentGroup(agent->pgid()));
    // An end by signal is reported as 128 plus its number: 128 + 15 = 143 for SIGTERM.
    EXPECT_EQ(agent->waitForExit(5s), std::optional<int>(128 + SIGTERM));
    EXPECT_TRUE(other->isRunning());
    // The refused group is still running and would otherwise outlive the test until its sleep
    // ends.
    other->signalGroup(SIGKILL);
    other->waitForExit(5s);
}

TEST(ProcessGroupsTest, AGroupThatIgnoresSigtermIsKilledAfterTheGrace) {
    // The shell and its sleep both ignore SIGTERM.
    // It says "started" once the sleep is forked.
    auto agent = test::BlockingChild::spawn({"/bin/sh",
                                             {"-c", "trap '' TERM; sleep 30 & echo started; wait; :", "didid-test",
                                              "--output-format", "stream-json"},
                                             {{"PATH", "/usr/bin:/bin"}}, "/"});
    std::string said;
    while (said.find('\n') == std::string::npos)
        if (auto chunk = agent->nextStdout()) said += *chunk;
        else break;
    ASSERT_EQ(said, "started\n");
    ASSERT_EQ(ProcessGroups::members(agent->pgid()).size(), 2u);
    // Group 1 is refused and left out of the result, without keeping the agent's group from being
    // stopped.
    EXPECT_EQ(ProcessGroups::stopAgentGroups({agent->pgid(), 1}, 100ms), std::vector<int>{agent->pgid()});
    // 128 + 9 = 137 shows that SIGKILL ended the shell, not the SIGTERM it ignores.
    EXPECT_EQ(agent->waitForExit(5s), std::optional<int>(128 + SIGKILL));
    // The sleep holds the output open too: its end means every member has ended.
    EXPECT_EQ(agent->drainStdout(), "");
    // Reaping the orphaned sleep is up to whoever adopted it.
    for (int i = 0; i < 500 && !ProcessGroups::members(agent->pgid()).empty(); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(ProcessGroups::members(agent->pgid()).empty());
}
