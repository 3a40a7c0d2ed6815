// The session layer on the runtime: callbacks into a working conversation, agents that
// stop reading or lie about their conversation, processes being shut down while a turn
// arrives, the children's start, and failures that reach the error feed.

#include "SessionFixture.h"

#include "agent/session/CommitBatcher.h"
#include "agent/session/TerminalTakeover.h"

#include <asio/detached.hpp>

#include <fcntl.h>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace didid::test {
namespace {

using Json = nlohmann::json;

class SessionRuntimeTest : public SessionFixture {
protected:
    std::future<bool> wakeInBackground(const std::shared_ptr<AgentSession>& session) {
        size_t before = standIn.log("stdin").size();
        auto f = begin(session->runWake());
        EXPECT_TRUE(logged([&] { return standIn.log("stdin").size() > before; }));
        return f;
    }
    // One successful turn, so the conversation exists in the agent tool; then a changed
    // effort, so the next turn launches a new process that resumes it.
    std::shared_ptr<AgentSession> startedConversation(const Employee& e) {
        setScenario({{"turn", answerTurn("ok")}});
        auto session = hub->session(e.id);
        addMessage(e.id, "first", ActorKind::employee);
        EXPECT_TRUE(wait(session->runWake()));
        db->write([&](Connection& c) { c.execute("UPDATE employee SET effort = 'low' WHERE id = ?", dbArgs(e.id)); });
        return session;
    }
    // A turn answers and ends, its caller answered at once; then the agent goes on by itself,
    // and the rows of the run it opens wait for a shared commit that never comes before the
    // runtime stops. Nothing may keep the session alive after the runtime has gone.
    void stopWithRowsWaiting(bool secondWake) {
        env.batcher = CommitBatcher::make(*rt, db, std::chrono::hours(1));
        hub = std::make_unique<SessionHub>(env);
        auto e = addEmployee("e1");
        auto steps = answerTurn("ok");
        steps.push_back({{"sleep", 300}, {"text", "later"}});
        setScenario({{"turn", steps}});
        addMessage(e.id, "hello", ActorKind::employee);
        std::weak_ptr<AgentSession> session = hub->session(e.id);
        auto turn = begin(session.lock()->runWake());
        ASSERT_EQ(turn.wait_for(30s), std::future_status::ready);
        EXPECT_TRUE(turn.get());
        auto record = all<SessionRecord>("SELECT * FROM agent_session").at(0);
        std::shared_ptr<Conversation> conv = session.lock()->existingConversation(record.id);
        ASSERT_TRUE(conv);
        // Published as the rows that open the agent's own run are handed over.
        ASSERT_TRUE(eventually([&] { return conv->isRunning(); }));
        conv.reset();
        auto later = [&] {
            return db->read([](Connection& c) {
                return c.scalar<int64_t>("SELECT COUNT(*) FROM run_event WHERE text = 'later'").value_or(0);
            });
        };
        EXPECT_EQ(later(), 0) << "the agent's own rows were not left waiting";
        std::future<bool> second;
        if (secondWake) {
            addMessage(e.id, "again", ActorKind::employee);
            ASSERT_EQ(session.lock()->waitingOnLane(), 0u);
            second = begin(session.lock()->runWake());
            // Its first step waits for the lane behind rows never committed: nothing of it
            // reaches the agent, then or later.
            ASSERT_TRUE(eventually([&] { return session.lock()->waitingOnLane() == 1; }));
            EXPECT_EQ(standIn.log("stdin").size(), 1u);
        }
        EXPECT_TRUE(freedWithTheRuntime(session));
    }
    // Stops the runtime under whatever still runs and drops what the test holds: true when
    // the session went with them.
    bool freedWithTheRuntime(const std::weak_ptr<AgentSession>& session) {
        rt->shutdown();
        hub.reset();
        // The session layer's timers, the runtime's own in the application; the runtime's
        // queues go with it.
        timers.reset();
        env = SessionEnvironment{};
        rt.reset();
        return session.expired();
    }
    std::vector<BackgroundError> reported(const std::string& where) {
        std::vector<BackgroundError> out;
        for (auto& r : rt->errors().recent())
            if (r.where == where) out.push_back(r);
        return out;
    }
};

// Streamed text read on its own, while the rows read before it wait for the shared commit,
// joins that commit: handed on as plain work it waited for those rows, and the rows read
// after it for it, so a fast agent's rows went in one batch a tick and fell behind.
TEST_F(SessionRuntimeTest, StreamedTextBetweenRowsJoinsTheirCommitInsteadOfHoldingBackTheRowsAfterIt) {
    env.batcher = CommitBatcher::make(*rt, db, std::chrono::hours(1));
    hub = std::make_unique<SessionHub>(env);
    auto e = addEmployee("e1");
    // Reads apart: rows, streamed text alone, rows, the end.
    setScenario({{"turn", Json::array({Json{{"init", Json::object()}}, Json{{"text", "one"}},
                                       Json{{"sleep", 300}, {"partial", "thinking"}},
                                       Json{{"sleep", 300}, {"text", "two"}},
                                       Json{{"sleep", 300}, {"result", Json::object()}}})}});
    addMessage(e.id, "hello", ActorKind::employee);
    auto session = hub->session(e.id);
    auto turn = begin(session->runWake());
    ASSERT_TRUE(logged([&] { return standIn.log("stdin").size() == 1; }));
    auto record = all<SessionRecord>("SELECT * FROM agent_session").at(0);
    auto conv = session->existingConversation(record.id);
    ASSERT_TRUE(conv);
    // The run's opening is in; from here on, the rows wait for the tick, or for the end of
    // the run its caller awaits.
    std::atomic<int> commits{0};
    auto observed = db->observe([&](const TableSet& tables) {
        if (tables.count("run_event")) ++commits;
    });
    bool answered = eventually([&] { return turn.wait_for(0s) == std::future_status::ready; });
    env.batcher->stop();
    ASSERT_TRUE(turn.get());
    EXPECT_TRUE(answered) << "the end of the run its caller awaits waited for the tick";
    EXPECT_EQ(commits.load(), 1) << "the rows after the streamed text waited for a commit of their own";
    auto texts = db->read([](Connection& c) {
        return c.scalar<int64_t>("SELECT COUNT(*) FROM run_event WHERE kind = 'assistantText'").value_or(0);
    });
    EXPECT_EQ(texts, 2);
}

TEST_F(SessionRuntimeTest, ObserversAndSubscribersMayCallBackIntoTheConversationThatCausedTheChange) {
    auto e = addEmployee("e1");
    auto chat = addChatSession(e);
    Json use = {{"type", "assistant"},
                {"message",
                 {{"content", Json::array({{{"type", "tool_use"}, {"id", "t1"}, {"name", "Bash"},
                                            {"input", {{"command", "ls"}}}}})}}}};
    setScenario({{"turn", Json::array({{{"init", Json::object()}}, {{"out", use}}, {{"sleep", 500}},
                                       {{"text", "done"}}, {{"result", Json::object()}}})}});
    auto session = hub->session(e.id);
    auto conv = session->conversation(chat.id, false);
    std::atomic<int> observed{0};
    // Every commit of the turn's rows asks the conversation and its session about
    // themselves, and asks the conversation to change a mode, from inside the commit.
    auto subscription = db->observe([&](const TableSet& tables) {
        if (!tables.count("run_event")) return;
        (void)conv->isRunning();
        (void)conv->currentRunId();
        (void)conv->liveSubagents();
        (void)session->warmConversations();
        (void)session->isRunningTurn();
        asio::co_spawn(conv->strand(), conv->setPlanMode(false), asio::detached);
        ++observed;
    });
    // The first tool call makes a subscriber write into the running turn.
    std::atomic<bool> injected{false};
    std::promise<bool> injectedResult;
    live->subscribe([&](const LiveEvent& ev) {
        if (!ev.as<LiveEvent::ToolActivity>() || injected.exchange(true)) return;
        EXPECT_TRUE(conv->isRunning());
        asio::co_spawn(
            rt->executor(),
            [](std::shared_ptr<Conversation> c, std::promise<bool>* out) -> asio::awaitable<void> {
                out->set_value(co_await c->inject("and one more thing"));
            }(conv, &injectedResult),
            asio::detached);
    });
    addMessage(e.id, "go", ActorKind::human, chat.id);
    auto turn = begin(session->runChat(chat.id));
    ASSERT_EQ(turn.wait_for(10s), std::future_status::ready) << "the turn never ended";
    turn.get();
    EXPECT_TRUE(injectedResult.get_future().get());
    EXPECT_GT(observed.load(), 0);
    auto rs = runs(e.id);
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0].outcome, RunOutcome::success);
    bool found = false;
    for (auto& ev : runEvents(rs[0].id))
        found = found || (ev.kind == RunEventKind::humanMessage && ev.text == "and one more thing");
    EXPECT_TRUE(found);
}

TEST_F(SessionRuntimeTest, AnAgentThatStopsReadingBlocksNeitherTheConversationNorItsStop) {
    auto e = addEmployee("e1");
    // The agent never reads its input; the wake is far larger than a pipe holds.
    useAgentScript("divozo-deaf", "exec sleep 1000\n");
    addMessage(e.id, std::string(1 << 20, 'x'), ActorKind::employee);
    auto session = hub->session(e.id);
    auto turn = begin(session->runWake());
    ASSERT_TRUE(eventually([&] { return session->isRunningTurn() && !runs(e.id).empty(); }));
    // The conversation still answers while its write waits.
    auto record = all<SessionRecord>("SELECT * FROM agent_session")[0];
    wait(session->setPlanMode(true, record.id));
    EXPECT_TRUE(session->existingConversation(record.id)->planMode());
    EXPECT_EQ(turn.wait_for(0s), std::future_status::timeout);
    // And it stops.
    auto stopped = begin(session->stop());
    ASSERT_EQ(stopped.wait_for(10s), std::future_status::ready);
    ASSERT_EQ(turn.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(turn.get());
    EXPECT_EQ(runs(e.id)[0].outcome, RunOutcome::interrupted);
}

TEST_F(SessionRuntimeTest, ARefusedResumeStartsTheConversationAnewWhateverTheAgentSays) {
    auto e = addEmployee("e1");
    auto session = startedConversation(e);
    ASSERT_EQ(standIn.log("start").size(), 1u);
    auto record = all<SessionRecord>("SELECT * FROM agent_session")[0];
    // This agent tool refuses every resume, with a message of its own.
    useAgentScript("divozo-forgetful", "for a in \"$@\"; do\n"
                                       "  if [ \"$a\" = --resume ]; then echo 'error: state file unreadable' >&2; "
                                       "exit 2; fi\ndone\nexec \"" + StandIn::path() + "\" \"$@\"\n");
    setScenario({{"turn", answerTurn("fresh start")}});
    addMessage(e.id, "second", ActorKind::employee);
    ASSERT_TRUE(wait(session->runWake()));
    auto rs = runs(e.id);
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_EQ(rs[1].outcome, RunOutcome::success) << rs[1].error.value_or("");
    EXPECT_EQ(rs[1].sessionId, record.id);
    auto starts = standIn.log("start");
    ASSERT_EQ(starts.size(), 2u); // the refused launch never reached the stand-in
    auto args = starts[1]["args"].get<std::vector<std::string>>();
    auto at = std::find(args.begin(), args.end(), "--session-id");
    ASSERT_NE(at, args.end());
    EXPECT_EQ(*(at + 1), record.id);
    EXPECT_EQ(standIn.log("stdin").size(), 2u); // the wake was written again, once
    EXPECT_EQ(tokens->count(), 1u);
}

// After a refused resume the open run names the new process at once, in its row: a crash
// now must stop the live agent, not the dead one. The records of live agent groups follow
// the processes, and the run's error later names only the process that ended.
TEST_F(SessionRuntimeTest, ARefusedResumeHandsTheOpenRunToTheNewProcessAtOnce) {
    auto e = addEmployee("e1");
    auto session = startedConversation(e);
    int warm = standIn.log("start").at(0)["pid"].get<int>();
    EXPECT_EQ(agentGroups(), std::vector<std::string>{std::to_string(warm) + ":this-instance"});
    useAgentScript("divozo-forgetful", "for a in \"$@\"; do\n"
                                       "  if [ \"$a\" = --resume ]; then echo 'No conversation found with session ID: 0f3c' >&2; "
                                       "exit 1; fi\ndone\nexec \"" + StandIn::path() + "\" \"$@\"\n");
    setScenario({{"turn", Json::array({{{"sleep", 60000}}})}});
    addMessage(e.id, "second", ActorKind::employee);
    auto turn = begin(session->runWake());
    ASSERT_TRUE(logged([&] { return standIn.log("stdin").size() == 2; }));
    int live = standIn.log("start").at(1)["pid"].get<int>();
    // Written before the new process was given anything to read.
    auto rs = runs(e.id);
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_FALSE(rs[1].endedAt);
    EXPECT_EQ(rs[1].pid, std::optional<int32_t>(live));
    EXPECT_EQ(rs[1].pgid, std::optional<int32_t>(live));
    EXPECT_EQ(rs[1].instanceId, std::optional<std::string>("this-instance"));
    ASSERT_TRUE(eventually([&] { return agentGroups().size() == 1; }));
    EXPECT_EQ(agentGroups(), std::vector<std::string>{std::to_string(live) + ":this-instance"});

    auto stopped = begin(session->stop());
    ASSERT_EQ(stopped.wait_for(10s), std::future_status::ready);
    ASSERT_EQ(turn.wait_for(10s), std::future_status::ready);
    rs = runs(e.id);
    EXPECT_EQ(rs[1].outcome, RunOutcome::interrupted);
    // The refused process's "No conversation found" is not this one's, and nothing follows the code.
    EXPECT_EQ(rs[1].error, "Process exited (130).");
    ASSERT_TRUE(eventually([&] { return agentGroups().empty(); }));
}

// A wake whose agent is still working when the runtime stops (a stop that gave up waiting)
// is freed with the runtime: its caller waits on the conversation, which holds the wait.
TEST_F(SessionRuntimeTest, AWakeStillRunningWhenTheRuntimeStopsIsFreedWithIt) {
    auto e = addEmployee("e1");
    setScenario({{"turn", Json::array({{{"sleep", 60000}}})}});
    addMessage(e.id, "hello", ActorKind::employee);
    std::weak_ptr<AgentSession> session = hub->session(e.id);
    auto turn = begin(session.lock()->runWake());
    ASSERT_TRUE(logged([&] { return standIn.log("stdin").size() == 1; }));
    EXPECT_TRUE(freedWithTheRuntime(session));
    EXPECT_TRUE(childProcesses().empty());
}

// The runtime stops while rows still wait for the shared commit: what is handed on with
// them goes, and a second wake waits behind the lane they hold. Both are freed with the
// runtime.
TEST_F(SessionRuntimeTest, AWakeWhoseRowsWaitForTheSharedCommitIsFreedWithTheRuntime) {
    stopWithRowsWaiting(false);
}

TEST_F(SessionRuntimeTest, AWakeWaitingBehindRowsStillToCommitIsFreedWithTheRuntime) {
    stopWithRowsWaiting(true);
}

TEST_F(SessionRuntimeTest, AResumedProcessThatEndsAfterItsFirstOutputIsNotStartedAgain) {
    auto e = addEmployee("e1");
    auto session = startedConversation(e);
    setScenario({{"turn", Json::array({{{"init", Json::object()}}, {{"err", "boom\n"}}, {{"exit", 1}}})}});
    addMessage(e.id, "second", ActorKind::employee);
    ASSERT_TRUE(wait(session->runWake()));
    auto rs = runs(e.id);
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_EQ(rs[1].outcome, RunOutcome::crashed);
    EXPECT_EQ(rs[1].error, "Process exited (1). boom");
    EXPECT_EQ(standIn.log("start").size(), 2u);
}

TEST_F(SessionRuntimeTest, AProcessBeingExpiredIsNeverTakenByANewTurn) {
    auto e = addEmployee("e1");
    // The agent takes its time to leave once its input closes.
    setScenario({{"turn", answerTurn("ok")}, {"eof", {{"lingerMs", 1500}}}});
    auto session = hub->session(e.id);
    addMessage(e.id, "one", ActorKind::employee);
    ASSERT_TRUE(wait(session->runWake()));
    timers->advance(std::chrono::seconds(300)); // the warm time to live: the shutdown begins
    ASSERT_TRUE(logged([&] { return standIn.log("stdinClosed").size() == 1; }));
    addMessage(e.id, "two", ActorKind::employee);
    ASSERT_TRUE(wait(session->runWake()));
    auto rs = runs(e.id);
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_EQ(rs[1].outcome, RunOutcome::success) << rs[1].error.value_or("");
    EXPECT_EQ(standIn.log("start").size(), 2u);
}

TEST_F(SessionRuntimeTest, AFailedWriteToAResumedProcessThatKeepsRunningEndsAtItsDeadline) {
    auto e = addEmployee("e1");
    auto session = startedConversation(e);
    // Resumed, it closes its input at once and then runs on without a word.
    useAgentScript("divozo-closed", "for a in \"$@\"; do\n"
                                    "  if [ \"$a\" = --resume ]; then exec 0<&-; exec sleep 1000; fi\ndone\n"
                                    "exec \"" + StandIn::path() + "\" \"$@\"\n");
    // Larger than a pipe holds, so the write is still going when the input closes.
    std::string mid = addMessage(e.id, std::string(1 << 20, 'x'), ActorKind::employee);
    auto turn = begin(session->runWake());
    // The write failed; the process gets its grace to end on the session's clock.
    // (Once the run is open, the wait for the replaced process is over; what is left is
    // the deadline.)
    ASSERT_TRUE(eventually([&] { return runs(e.id).size() == 2 && timers->pending() == 1; }));
    timers->advance(AgentProcess::kSilenceCheck - 1ms);
    EXPECT_EQ(turn.wait_for(50ms), std::future_status::timeout);
    timers->advance(1ms);
    ASSERT_EQ(turn.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(turn.get());
    auto rs = runs(e.id);
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_EQ(rs[1].outcome, RunOutcome::crashed);
    ASSERT_TRUE(rs[1].error);
    EXPECT_EQ(rs[1].error->rfind("Process exited (-1). Could not write to the agent: ", 0), 0u) << *rs[1].error;
    // What the turn took is back with the office.
    EXPECT_FALSE(message(mid)->readAt);
}

TEST_F(SessionRuntimeTest, EveryChildStartsWithDefaultSignalsAnEmptyMaskAndOnlyItsTerminal) {
    // This process ignores SIGPIPE, and holds a pipe that is not marked close-on-exec.
    ::signal(SIGPIPE, SIG_IGN);
    int leak[2];
    ASSERT_EQ(::pipe(leak), 0);
    auto e = addEmployee("e1");
    setScenario({{"turn", answerTurn("ok")}});
    auto session = hub->session(e.id);
    addMessage(e.id, "go", ActorKind::employee);
    ASSERT_TRUE(wait(session->runWake()));
    wait(session->shutdownProcess());
    auto terminal = wait(TerminalTakeover::start(*rt, session, std::nullopt));
    ASSERT_TRUE(terminal);
    ASSERT_TRUE(terminal->waitForOutput("Divozo Code (stand-in)", 10s)) << terminal->output();
    wait(terminal->end());
    ::close(leak[0]);
    ::close(leak[1]);

    auto starts = standIn.log("start");
    ASSERT_EQ(starts.size(), 2u);
    // Signals 1 to 31 (the C library keeps two of its own above them).
    auto bit = [](int sig) { return uint64_t(1) << (sig - 1); };
    for (auto& start : starts) {
        SCOPED_TRACE(start["mode"].get<std::string>());
        const Json& inherited = start["inherited"];
        uint64_t ignoredSignals = std::stoull(inherited["sigIgn"].get<std::string>(), nullptr, 16);
        uint64_t blocked = std::stoull(inherited["sigBlk"].get<std::string>(), nullptr, 16);
        EXPECT_EQ(ignoredSignals & (bit(SIGPIPE) | bit(SIGINT) | bit(SIGTERM)), 0u);
        EXPECT_EQ(blocked & 0x7FFFFFFFu, 0u);
        EXPECT_EQ(inherited["fds"], Json::array({0, 1, 2}));
    }
}

// A write transaction that any write of the given kind aborts.
void failWrites(AppDatabase& db, const std::string& when) {
    db.write([&](Connection& c) {
        c.exec("CREATE TRIGGER fail_for_test " + when + " BEGIN SELECT RAISE(ABORT, 'disk on fire'); END");
    });
}

TEST_F(SessionRuntimeTest, AChatMessageThatCannotBePreparedIsReportedAndStaysUnread) {
    auto e = addEmployee("e1");
    auto chat = addChatSession(e);
    std::string mid = addMessage(e.id, "hello?", ActorKind::human, chat.id);
    failWrites(*db, "BEFORE UPDATE ON agent_session");
    wait(hub->session(e.id)->runChat(chat.id));
    EXPECT_FALSE(message(mid)->readAt);
    auto reports = reported("session.chat");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].employeeId, e.id);
    EXPECT_NE(reports[0].message.find("disk on fire"), std::string::npos);
}

TEST_F(SessionRuntimeTest, ATakeoverThatCannotBePreparedIsReported) {
    auto e = addEmployee("e1");
    failWrites(*db, "BEFORE INSERT ON agent_session");
    EXPECT_FALSE(wait(hub->session(e.id)->beginTakeover(std::nullopt)));
    auto reports = reported("session.takeover");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].message.find("disk on fire"), std::string::npos);
    EXPECT_FALSE(hub->session(e.id)->takeover());
}

TEST_F(SessionRuntimeTest, ALiveDeliveryThatCannotBeComposedIsReportedAndLeavesTheMessageUnread) {
    auto e = addEmployee("e1");
    auto chat = addChatSession(e);
    setScenario({{"turn", answerTurn("done", 0, 1500)}});
    auto session = hub->session(e.id);
    addMessage(e.id, "start", ActorKind::human, chat.id);
    auto first = begin(session->runChat(chat.id));
    ASSERT_TRUE(logged([&] { return !standIn.log("stdin").empty(); }));
    std::string late = addMessage(e.id, "also this", ActorKind::human, chat.id);
    failWrites(*db, "BEFORE UPDATE OF readAt ON message");
    EXPECT_FALSE(wait(session->deliverLive(chat.id)));
    EXPECT_FALSE(message(late)->readAt);
    EXPECT_EQ(reported("session.deliverLive").size(), 1u);
    db->write([](Connection& c) { c.exec("DROP TRIGGER fail_for_test"); });
    first.get();
}

} // namespace
} // namespace didid::test
