/*
 * Checks when the dispatcher wakes employees, using a manual clock and fake sessions. Triggers and
 * sweeps collect ids as pending, and a drain later turns pending ids into wakes as far as the
 * limit and each employee's state allow. A fake wake stays open until the test ends it, so the
 * running set holds still while it is examined. Tests write rows first, then trigger, advance the
 * clock and wait for the effect, since drains run on the runtime's threads. Settings and recorded
 * announcements are shared with those threads and guarded by mutexes.
 */
#include "agent/dispatch/Dispatcher.h"
#include "agent/dispatch/FakeSessions.h"
#include "agent/office/OfficeService.h"
#include "agent/engine/OfficeFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace didid;
using namespace didid::test;
using namespace std::chrono_literals;

namespace {

class DispatcherTest : public ::testing::Test, public OfficeRows {
protected:
    DispatcherTest() {
        company("c1");
        sessions = std::make_shared<FakeSessions>(rt, db);
        office = std::make_shared<OfficeService>(db, Paths(dir / "support", dir / "Didid"), live, sched->clock());
        // Records whom each sent message was announced to, with "" for a message without a
        // recipient.
        live->subscribe([this](const LiveEvent& e) {
            if (auto* m = e.as<LiveEvent::MessageSent>()) {
                MutexLock lock(announcedMutex);
                announced.insert(m->to.value_or(""));
            }
        });
        // The dispatcher gets a function rather than a copy of the settings, so a limit set after
        // construction still reaches it.
        dispatcher = Dispatcher::make(rt, db, [this] {
            MutexLock lock(settingsMutex);
            return settings;
        }, sessions, office);
    }
    ~DispatcherTest() override {
        // Wakes still suspended in the fakes end unfinished, then the runtime stops.
        if (sessions) sessions->dropWaiters();
        // Has to come before the members are destroyed: work on the runtime can call the lambdas
        // that captured `this`, and `settings` and `announced` are declared after `rt`, so they
        // would be gone before it.
        rt.shutdown();
    }

    void setLimit(int64_t n) {
        MutexLock lock(settingsMutex);
        settings.maxConcurrentAgents = n;
    }
    void settle() { sync(rt.executor(), dispatcher->settle()); }
    // Settles before moving the clock, so that timers asked for by earlier calls are armed from
    // the old time. Otherwise the checks one millisecond before a deadline would mean nothing.
    void advance(std::chrono::milliseconds by) {
        settle();
        sched->advance(by);
    }
    std::set<std::string> running() { return sync(rt.executor(), dispatcher->runningIds()); }
    std::set<std::string> pending() { return sync(rt.executor(), dispatcher->pendingIds()); }
    // An employee with an unread request from a colleague (priority 4).
    void withWork(const std::string& id, std::optional<std::string> reportsTo = std::nullopt) {
        employee(id, "c1", "Person " + id, "Engineer", std::move(reportsTo));
        message({.to = id, .fromId = "colleague", .subject = "Work"});
    }
    EmployeeStatus status(const std::string& id) { return get<Employee>(id)->status; }
    Dispatcher::Stats stats() { return sync(rt.executor(), dispatcher->stats()); }
    // The wake of `id` ends and the dispatcher has handled its end.
    void finish(const std::string& id) {
        // Read before the gate opens; read afterwards, it could already include this end and the
        // wait would never succeed.
        auto before = stats().wakesFinished;
        ASSERT_TRUE(sessions->wakeGates.open(id));
        ASSERT_TRUE(eventually([&] { return stats().wakesFinished > before; }));
    }
    // A sweep ends by arming the next one's timer: the clock's change to look after.
    void waitSweeps(uint64_t n) {
        // `n` is the total since the dispatcher was made, not a number of further sweeps.
        ASSERT_TRUE(sched->waitUntil([&] { return stats().sweeps >= n; }, std::chrono::seconds(10)));
    }
    // The wakes have started and the dispatcher has gone quiet.
    void waitWakes(size_t n) {
        // Also a running total: after one finished wake, the next one is awaited with 2.
        ASSERT_TRUE(sessions->untilWoken(n)) << sessions->wakeCount();
        settle();
    }

    // A fixed start keeps stored times independent of the real date. Declared ahead of `rt`, whose
    // initializer takes it.
    std::shared_ptr<ManualScheduler> sched = std::make_shared<ManualScheduler>(fromMillis(1'767'312'000'000));
    Runtime rt{{.ioThreads = 2, .blockingThreads = 2, .scheduler = sched}};
    Mutex settingsMutex;
    RuntimeSettings settings GUARDED_BY(settingsMutex);
    std::shared_ptr<FakeSessions> sessions;
    std::shared_ptr<LiveFeed> live = std::make_shared<LiveFeed>();
    std::shared_ptr<OfficeService> office;
    Mutex announcedMutex;
    // A multiset, so that a message announced twice shows up as two entries.
    std::multiset<std::string> announced GUARDED_BY(announcedMutex);
    std::shared_ptr<Dispatcher> dispatcher;
};

} // namespace

TEST_F(DispatcherTest, BurstOfTriggersGivesOneDrainAfterTheDebounce) {
    withWork("a");
    withWork("b");
    dispatcher->trigger("a");
    advance(1s);
    dispatcher->trigger("b");
    dispatcher->trigger("a");
    // The 1.5 s run from the first trigger and later ones don't extend them: 1000 + 499 ms is
    // still too early, and the next millisecond starts both employees.
    advance(499ms);
    EXPECT_EQ(sessions->wakeCount(), 0u);
    advance(1ms);
    waitWakes(2);
    EXPECT_EQ(running(), (std::set<std::string>{"a", "b"}));
    EXPECT_TRUE(pending().empty());
}

TEST_F(DispatcherTest, LimitHoldsAndQueuesTheRestExceptTheCeosWakes) {
    setLimit(8);
    for (int i = 0; i < 10; ++i) withWork("e" + std::to_string(i));
    // Two of them rank higher: their manager asked (priority 2 beats 4).
    employee("boss", "c1", "Boss");
    change("e9", [](Employee& e) { e.reportsToId = "boss"; });
    // Waiting on a human doesn't keep e8 from being woken when a request comes in.
    change("e8", [](Employee& e) {
        e.reportsToId = "boss";
        e.status = EmployeeStatus::waitingOnHuman;
    });
    // Ten want to run and eight may: e8 and e9 go first, then six of the eight with priority 4.
    // Which six is left open, so the test checks just the counts and these two.
    message({.to = "e9", .fromId = "boss"});
    message({.to = "e8", .fromId = "boss"});
    for (int i = 0; i < 10; ++i) dispatcher->trigger("e" + std::to_string(i));
    advance(1500ms);
    waitWakes(8);
    auto started = running();
    EXPECT_EQ(started.size(), 8u);
    EXPECT_TRUE(started.contains("e8") && started.contains("e9"));
    auto held = pending();
    ASSERT_EQ(held.size(), 2u);
    // The held ones are marked queued once the drain has started the others.
    EXPECT_TRUE(eventually([&] {
        return std::all_of(held.begin(), held.end(), [&](auto& id) { return status(id) == EmployeeStatus::queued; });
    }));

    // An unread CEO message is never held back.
    withWork("ceo");
    // "ceo" is merely this employee's id. What gets it past the limit is the unread message from a
    // human; the colleague's request alone would have to wait.
    message({.to = "ceo", .fromKind = ActorKind::human, .subject = "Chat"});
    dispatcher->trigger("ceo");
    advance(1500ms);
    // The eight earlier wakes are still open, so this is the ninth at the same time under a limit
    // of 8.
    waitWakes(9);
    EXPECT_TRUE(running().contains("ceo"));
    EXPECT_EQ(running().size(), 9u);
}

TEST_F(DispatcherTest, LimitOfZeroLetsOnlyTheCeosWakesStart) {
    setLimit(0);
    withWork("a");
    withWork("b");
    // `b` has the same colleague's request as `a`; the human's message is the only difference
    // between starting and being held.
    message({.to = "b", .fromKind = ActorKind::human});
    dispatcher->trigger("a");
    dispatcher->trigger("b");
    advance(1500ms);
    waitWakes(1);
    EXPECT_EQ(sessions->wakes(), std::vector<std::string>{"b"});
    EXPECT_EQ(pending(), std::set<std::string>{"a"});
}

TEST_F(DispatcherTest, DropsThoseWhoCannotOrNeedNotWork) {
    company("old", "Old", true);
    withWork("fired");
    change("fired", [](Employee& e) { e.firedAt = fromMillis(1); });
    employee("idle", "c1", "Idle");
    // A message that only informs asks for nothing, so it isn't work even while unread.
    message({.to = "idle", .act = SpeechAct::inform});
    withWork("err");
    change("err", [](Employee& e) { e.status = EmployeeStatus::error; });
    withWork("paused");
    change("paused", [](Employee& e) { e.status = EmployeeStatus::paused; });
    employee("arch", "old", "Archived");
    message({.to = "arch", .companyId = "old"});
    // "ghost" has no employee row. It is the one id that stays pending; the five with a row that
    // rules them out are dropped.
    for (auto id : {"fired", "idle", "err", "paused", "arch", "ghost"}) dispatcher->trigger(id);
    advance(1500ms);
    settle();
    ASSERT_TRUE(eventually([&] { return pending() == std::set<std::string>{"ghost"}; }));
    EXPECT_EQ(sessions->wakeCount(), 0u);
    // Being dropped leaves the status as it was: an error or a pause isn't overwritten with idle
    // or queued.
    EXPECT_EQ(status("err"), EmployeeStatus::error);
    EXPECT_EQ(status("paused"), EmployeeStatus::paused);
    EXPECT_EQ(status("idle"), EmployeeStatus::idle);
}

TEST_F(DispatcherTest, TakenOverEmployeeStaysPendingUnmarked) {
    // With a limit of 0 an ordinary employee would be held and marked queued. That `t` stays idle
    // shows that the takeover is what keeps it back.
    setLimit(0);
    withWork("t");
    sessions->setTakeover("t", true);
    dispatcher->trigger("t");
    advance(1500ms);
    ASSERT_TRUE(eventually([&] { return pending() == std::set<std::string>{"t"}; }));
    settle();
    EXPECT_EQ(sessions->wakeCount(), 0u);
    EXPECT_EQ(status("t"), EmployeeStatus::idle);
}

TEST_F(DispatcherTest, PausedCollectsAndUnpausingDrainsSoon) {
    withWork("a");
    dispatcher->setPaused(true);
    dispatcher->trigger("a");
    // Well past the 1.5 s debounce, so a drain that ignored the pause would have started the wake
    // by now.
    advance(5s);
    settle();
    EXPECT_EQ(sessions->wakeCount(), 0u);
    EXPECT_EQ(pending(), std::set<std::string>{"a"});
    dispatcher->setPaused(false);
    // Unpausing drains after 100 ms instead of the full debounce: nothing at 99 ms, the wake at
    // 100.
    advance(99ms);
    EXPECT_EQ(sessions->wakeCount(), 0u);
    advance(1ms);
    waitWakes(1);
}

TEST_F(DispatcherTest, HeldUntilReleased) {
    withWork("a");
    dispatcher->hold();
    // Even the immediate trigger respects the hold; its id is kept for the drain that follows the
    // release.
    dispatcher->triggerNow("a");
    advance(5s);
    settle();
    EXPECT_EQ(sessions->wakeCount(), 0u);
    dispatcher->release();
    advance(100ms);
    waitWakes(1);
}

TEST_F(DispatcherTest, TriggerNowDrainsAtOnceOnlyWhileTicking) {
    withWork("a");
    // Without ticking this falls back to the ordinary 1.5 s debounce.
    dispatcher->triggerNow("a");
    advance(1499ms);
    EXPECT_EQ(sessions->wakeCount(), 0u);
    advance(1ms);
    waitWakes(1);
    finish("a");
    // Lets the 300 ms delay after a finished wake run out, so that no follow-up drain gets mixed
    // up with the next step.
    advance(300ms);

    // Ticking: the first sweep runs at once; nothing is unread, so nothing starts.
    dispatcher->startTicking(20s);
    waitSweeps(1);
    message({.to = "a", .fromKind = ActorKind::human});
    // The clock isn't moved between this call and the second wake, which proves that the drain
    // doesn't wait for a timer.
    dispatcher->triggerNow("a");
    waitWakes(2);

    finish("a");
    advance(300ms);
    // From here on triggerNow is debounced again, as the third wake at exactly 1.5 s shows.
    dispatcher->stopTicking();
    message({.to = "a", .fromKind = ActorKind::human});
    dispatcher->triggerNow("a");
    advance(1499ms);
    EXPECT_EQ(sessions->wakeCount(), 2u);
    advance(1ms);
    waitWakes(3);
}

TEST_F(DispatcherTest, FinishedWakeIsFollowedByADrainOnlyWhenWorkRemains) {
    withWork("a");
    dispatcher->trigger("a");
    advance(1500ms);
    waitWakes(1);
    // Asked again while running: stays pending, no drain considers it.
    message({.to = "a", .fromKind = ActorKind::system, .subject = "More"});
    dispatcher->trigger("a");
    advance(1500ms);
    settle();
    EXPECT_EQ(sessions->wakeCount(), 1u);
    EXPECT_EQ(pending(), std::set<std::string>{"a"});

    finish("a");
    // The follow-up drain comes 300 ms after the end of the wake and needs no new trigger, because
    // `a` was still pending.
    advance(299ms);
    EXPECT_EQ(sessions->wakeCount(), 1u);
    advance(1ms);
    waitWakes(2);
    // This wake took the rest: finishing it leaves nothing pending behind.
    finish("a");
    // Longer than both the follow-up delay and the debounce, so a stray drain would show up as a
    // third wake.
    advance(10s);
    settle();
    EXPECT_EQ(sessions->wakeCount(), 2u);
    EXPECT_TRUE(pending().empty());
}

TEST_F(DispatcherTest, WakeThatDidNotRunLeavesNoFollowUp) {
    employee("a", "c1", "A");
    auto m = message({.to = "a"});
    // A trigger only notes the id. Whether there is work is read from the database when the drain
    // runs, so a change before then counts.
    dispatcher->trigger("a");
    // Someone else reads the message before the wake composes.
    db->write([&](Connection& c) { c.execute("UPDATE message SET readAt = '2026-01-01 00:00:00.000'"); });
    // The drain still sees no work: the trigger is dropped without a wake.
    advance(1500ms);
    settle();
    ASSERT_TRUE(eventually([&] { return pending().empty(); }));
    EXPECT_EQ(sessions->wakeCount(), 0u);
    (void)m;
}

TEST_F(DispatcherTest, TwoRacingDrainsNeverStartOneEmployeeTwice) {
    withWork("x");
    // Makes takeover checks wait at a gate, which lets the test line up two drains at the same
    // point.
    sessions->gateTakeover(true);
    dispatcher->startTicking(1h);
    // The first sweep finds x and drains 0.05 s later; that drain stops at x's takeover check.
    waitSweeps(1);
    advance(50ms);
    ASSERT_TRUE(sessions->takeoverGates.until([&] { return sessions->takeoverGates.waiting("x") == 1; }));
    // An immediate drain meanwhile reaches the same check.
    dispatcher->triggerNow("x");
    // Both drains have now picked x and neither has started it, the moment at which a double start
    // could happen.
    ASSERT_TRUE(sessions->takeoverGates.until([&] { return sessions->takeoverGates.waiting("x") == 2; }));
    // One opening for each waiting drain.
    sessions->takeoverGates.open("x");
    sessions->takeoverGates.open("x");
    waitWakes(1);
    // Waits for the losing drain to pass its check too; counting wakes earlier could miss a second
    // start.
    ASSERT_TRUE(sessions->takeoverGates.until([&] { return sessions->takeoverGates.waiting("x") == 0; }));
    settle();
    EXPECT_EQ(sessions->wakeCount(), 1u);
    EXPECT_EQ(running(), std::set<std::string>{"x"});
    finish("x");
    EXPECT_TRUE(running().empty());
}

TEST_F(DispatcherTest, SweepFindsWorkNobodyAnnounced) {
    company("old", "Old", true);
    withWork("a");
    employee("b", "c1", "B");
    message({.to = "b", .act = SpeechAct::inform});
    employee("c", "c1", "C");
    auto chat = session("c", SessionScope::chat);
    // A human's message in a chat session is answered by a chat turn, not a wake, so `c` turns up
    // in chats() and never in pending.
    message({.to = "c", .fromKind = ActorKind::human, .sessionId = chat.id});
    employee("d", "c1", "D");
    // An answered question is work for the one who asked, even without any unread message.
    inboxItem("i1", "c1", InboxKind::question, 1, "d", "Q", InboxStatus::answered);
    // All three have an unread request, so only the state set below keeps the sweep from picking
    // them.
    for (auto id : {"e", "f", "g"}) withWork(id);
    change("e", [](Employee& e) { e.status = EmployeeStatus::paused; });
    change("f", [](Employee& e) { e.status = EmployeeStatus::error; });
    change("g", [](Employee& e) { e.firedAt = fromMillis(5); });
    employee("h", "old", "H");
    message({.to = "h", .companyId = "old"});
    sync(rt.executor(), dispatcher->sweep());
    // The drain follows 50 ms after the sweep and the clock hasn't moved, so both are still
    // pending here.
    EXPECT_EQ(pending(), (std::set<std::string>{"a", "d"}));
    ASSERT_TRUE(eventually([&] { return stats().chatsFinished == 1; }));
    EXPECT_EQ(sessions->chats(), (std::vector<std::pair<std::string, std::string>>{{"c", chat.id}}));
    advance(50ms);
    waitWakes(2);
    EXPECT_EQ(running(), (std::set<std::string>{"a", "d"}));
}

// A drain or a sweep that cannot read the office is skipped, and the skip is reported to
// the error feed; the work stays pending for the next one.
TEST_F(DispatcherTest, SkippedDrainsAndSweepsAreReported) {
    struct Case {
        const char* where;
        const char* table;
        bool sweep;
    };
    for (const auto& c : {Case{"dispatcher.drain", "employee", false}, Case{"dispatcher.sweep", "message", true}}) {
        SCOPED_TRACE(c.where);
        // A separate employee for each case, named after the table that is about to go missing.
        withWork(std::string("w-") + c.table);
        // With the table renamed, queries on it fail, which makes the drain or sweep unable to
        // read the office.
        db->write([&](Connection& conn) { conn.execute(std::string("ALTER TABLE ") + c.table + " RENAME TO away"); });
        auto reported = [&] {
            auto reports = rt.errors().recent();
            return std::count_if(reports.begin(), reports.end(), [&](const BackgroundError& e) { return e.where == c.where; });
        };
        if (c.sweep) {
            sync(rt.executor(), dispatcher->sweep());
        } else {
            dispatcher->trigger(std::string("w-") + c.table);
            advance(1500ms);
            // The drain runs on the runtime: its report comes when it has.
            EXPECT_TRUE(eventually([&] { return reported() > 0; }));
            settle();
        }
        // Put back before the next case, which has to write its own rows.
        db->write([&](Connection& conn) { conn.execute(std::string("ALTER TABLE away RENAME TO ") + c.table); });
        // One report per skipped pass. The cases use different `where` values, so their counts
        // don't mix.
        EXPECT_EQ(reported(), 1);
        EXPECT_EQ(sessions->wakeCount(), 0u);
    }
}

TEST_F(DispatcherTest, SweepPutsStaleQueuedBackToIdle) {
    auto stale = employee("q", "c1", "Q");
    // Queued with nothing to do, as if left over from an earlier drain. The row is kept as it
    // stands after the change, for the comparison of times below.
    stale = change("q", [](Employee& e) { e.status = EmployeeStatus::queued; });
    sync(rt.executor(), dispatcher->sweep());
    auto after = get<Employee>("q");
    EXPECT_EQ(after->status, EmployeeStatus::idle);
    // Tidying up isn't a real change of status, so the time of the last one stays.
    EXPECT_EQ(after->statusChangedAt, stale.statusChangedAt);
}

// An unread CEO chat whose turn keeps failing is retried less and less often instead of
// starting an agent process at every sweep.
TEST_F(DispatcherTest, FailingChatRetryBacksOff) {
    employee("c", "c1", "C");
    auto chat = session("c", SessionScope::chat);
    auto m = message({.to = "c", .fromKind = ActorKind::human, .sessionId = chat.id});
    dispatcher->startTicking(20s);
    std::vector<size_t> calls;
    // Waits until every chat begun so far has ended, so that the next sweep doesn't meet one still
    // under way.
    auto chatsSettled = [&] {
        return eventually([&] { return stats().chatsFinished == sessions->chats().size(); });
    };
    for (int sweep = 1; sweep <= 7; ++sweep) {
        // The first sweep runs as ticking starts, so the clock moves only from the second on:
        // sweep 7 is at 120 s.
        if (sweep > 1) advance(20s);
        waitSweeps(uint64_t(sweep));
        ASSERT_TRUE(chatsSettled());
        calls.push_back(sessions->chats().size());
    }
    // Sweeps at 0, 20, 40 … 120 s: retries at 0, 40 (after 40 s) and 120 (after 80 s).
    EXPECT_EQ(calls, (std::vector<size_t>{1, 1, 2, 2, 2, 2, 3}));

    // Once read, the retry state is gone: a new unread message is taken at the next sweep.
    db->write([&](Connection& c) { Q::markDelivered(c, m.id, "r", fromMillis(1)); });
    // The sweep at 140 s sees nothing unread and forgets the failures. The new message is then
    // taken at 160 s, just 40 s after the last try, although the wait had already grown to 80 s.
    advance(20s);
    waitSweeps(8);
    message({.to = "c", .fromKind = ActorKind::human, .sessionId = chat.id});
    advance(20s);
    waitSweeps(9);
    ASSERT_TRUE(chatsSettled());
    EXPECT_EQ(sessions->chats().size(), 4u);
}

TEST_F(DispatcherTest, StalledTasksAreNudgedOnce) {
    {
        MutexLock lock(settingsMutex);
        settings.stallMinutes = 8;
    }
    Timestamp now = sched->now();
    project("p", "c1", "P");
    auto ago = [&](int minutes) { return now - std::chrono::minutes(minutes); };
    struct Case {
        std::string name;
        bool nudged;
        std::function<void(const std::string& emp, const std::string& task)> setup;
    };
    // Stores a run for an employee with the given start, end and outcome; no outcome and no end
    // means that it is still open.
    auto run = [&](const std::string& emp, std::optional<RunOutcome> outcome, Timestamp started,
                   std::optional<Timestamp> ended) {
        ManualClock clock(started);
        // Qualified because a bare `Run` inside a test body would find testing::Test::Run.
        auto r = didid::Run::make("c1", emp, "s", RunTrigger::message, "w", clock);
        r.outcome = outcome;
        r.endedAt = ended;
        db->write([&](Connection& c) { c.insert(r); });
    };
    // Each case changes one thing about the same quiet task. "interrupted" and "crashedLong"
    // differ in the outcome alone, yet only the crash is nudged.
    std::vector<Case> cases = {
        {"quiet", true, [](auto&, auto&) {}},
        {"recent", false,
         [&](auto&, auto& t) {
             // 7 minutes is under the stall limit of 8. Set directly, since the task's row exists
             // by the time the setup runs.
             db->write([&](Connection& c) {
                 c.execute("UPDATE task SET updatedAt = ? WHERE id = ?", dbArgs(ago(7), t));
             });
         }},
        {"interrupted", false, [&](auto& e, auto&) { run(e, RunOutcome::interrupted, ago(60), ago(50)); }},
        {"crashedLong", true, [&](auto& e, auto&) { run(e, RunOutcome::crashed, ago(60), ago(50)); }},
        {"endedRecently", false, [&](auto& e, auto&) { run(e, RunOutcome::success, ago(10), ago(5)); }},
        {"openRun", false, [&](auto& e, auto&) { run(e, std::nullopt, ago(60), std::nullopt); }},
        {"subtask", false,
         [&](auto& e, auto& t) {
             // An open subtask means that the work goes on there, so the parent isn't stalled. The
             // subtask is still to do, not in progress, and gets no nudge either.
             task(t + "-sub", "c1", "SUB-" + t, "Sub", TaskStatus::todo, e,
                  [&](WorkTask& s) { s.parentTaskId = t; });
         }},
        {"dependency", false,
         [&](auto&, auto& t) {
             // A dependency in review isn't done yet, so the task is waiting rather than stalled.
             task(t + "-dep", "c1", "DEP-" + t, "Dep", TaskStatus::inReview);
             db->write([&](Connection& c) { c.insert(TaskDependency{t, t + "-dep"}); });
         }},
        {"waitingOnCeo", false,
         [&](auto& e, auto&) {
             // An open, blocking question explains the silence, so no nudge is due until it is
             // answered.
             inboxItem("ask-" + e, "c1", InboxKind::question, 1, e, "Q", InboxStatus::open,
                       [](InboxItem& i) { i.blocking = true; });
         }},
        {"unread", false, [&](auto& e, auto&) { message({.to = e, .fromId = "x"}); }},
        {"working", false, [&](auto& e, auto&) { change(e, [](Employee& x) { x.status = EmployeeStatus::working; }); }},
        {"turnUnderWay", false, [&](auto& e, auto&) { sessions->setActiveRuns(e, 1); }},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // Employee and task share the index of their case: e0 and t0 are "quiet", e3 and t3
        // "crashedLong". Tags start at 1, so t0 is ACME-1.
        std::string emp = "e" + std::to_string(i), t = "t" + std::to_string(i);
        employee(emp, "c1", cases[i].name);
        task(t, "c1", "ACME-" + std::to_string(i + 1), "Task " + cases[i].name, TaskStatus::inProgress, emp,
             [&](WorkTask& w) {
                 w.projectId = "p";
                 // 9 minutes without a change, just over the limit of 8, so each task counts as
                 // stalled unless its setup says otherwise.
                 w.updatedAt = ago(9);
             });
        cases[i].setup(emp, t);
    }
    sync(rt.executor(), dispatcher->nudgeStalledWork(now));
    // Ordered by recipient, so the front entry is the nudge to e0.
    auto nudges = all<Message>("SELECT * FROM message WHERE subject LIKE 'Pick up %' ORDER BY toId");
    std::set<std::string> nudgedIds;
    for (auto& m : nudges) nudgedIds.insert(*m.toId);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(nudgedIds.contains("e" + std::to_string(i)), cases[i].nudged) << cases[i].name;
    // The set above would hide a second nudge to the same employee; the plain count doesn't.
    ASSERT_EQ(nudges.size(), 2u);
    auto& m = nudges.front();
    EXPECT_EQ(m.subject, "Pick up ACME-1");
    EXPECT_EQ(m.bodyMD, "ACME-1 \"Task quiet\" is still in progress, but nothing has happened on it for a while "
                        "(your last session may have been cut off). Continue it now from where it stands: check "
                        "your notes, the task and any files you already wrote. If you're actually blocked, mark it "
                        "blocked with the reason; if it's finished, report_done.");
    EXPECT_EQ(m.fromKind, ActorKind::system);
    EXPECT_EQ(m.act, SpeechAct::request);
    EXPECT_EQ(m.taskId, std::optional<std::string>("t0"));
    EXPECT_EQ(m.projectId, std::optional<std::string>("p"));
    // A nudge also makes its recipient pending at once, without waiting for a sweep to find the
    // message.
    EXPECT_EQ(pending(), (std::set<std::string>{"e0", "e3"}));
    {
        MutexLock lock(announcedMutex);
        EXPECT_EQ(announced, (std::multiset<std::string>{"e0", "e3"}));
    }

    // Read but still quiet: not nudged again within 30 minutes, then once more.
    db->write([&](Connection& c) { c.execute("UPDATE message SET readAt = ? WHERE subject LIKE 'Pick up %'", dbArgs(now)); });
    auto nudgesOfFirst = [&] {
        return all<Message>("SELECT * FROM message WHERE subject = 'Pick up ACME-1'").size();
    };
    // Time passes through the argument alone. The clock stands still, so the first nudge remains
    // dated `now`, and 29 minutes later is too soon.
    sync(rt.executor(), dispatcher->nudgeStalledWork(now + std::chrono::minutes(29)));
    EXPECT_EQ(nudgesOfFirst(), 1u);
    db->write([&](Connection& c) { c.execute("UPDATE message SET readAt = ? WHERE subject LIKE 'Pick up %'", dbArgs(now)); });
    // The 30 minutes are inclusive: exactly at the mark the second nudge goes out.
    sync(rt.executor(), dispatcher->nudgeStalledWork(now + std::chrono::minutes(30)));
    EXPECT_EQ(nudgesOfFirst(), 2u);
}

TEST_F(DispatcherTest, TickingSweepsAtOnceThenAPeriodAfterEachSweep) {
    dispatcher->startTicking(20s);
    waitSweeps(1);
    advance(19999ms);
    // Gives a sweep that started too early the chance to finish and be counted before the check.
    settle();
    EXPECT_EQ(stats().sweeps, 1u);
    advance(1ms);
    waitSweeps(2);
    dispatcher->stopTicking();
    // Three periods long; a timer still armed after stopTicking would add to the count.
    advance(1min);
    settle();
    EXPECT_EQ(stats().sweeps, 2u);
}
