// Wake and chat turns end to end through the stand-in of the agent tool.

#include "SessionFixture.h"

#include <csignal>
#include <future>
#include <sys/stat.h>

namespace didid::test {
namespace {

using Json = nlohmann::json;

// Adds nothing to the fixture but gives these tests a suite name. Googletest builds a new fixture
// object for each TEST_F, so a scenario or a clock set in one test doesn't carry over through its
// members.
class TurnTest : public SessionFixture {};

// Gives positions in the feed, in rising order, instead of the events themselves, so that a test
// can compare where events of different kinds stand.
template <class T> std::vector<size_t> indexesOf(const std::vector<LiveEvent>& events) {
    std::vector<size_t> out;
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].as<T>()) out.push_back(i);
    return out;
}

TEST_F(TurnTest, WakeTurnRecordsRunTranscriptCostAndLiveEvents) {
    auto e = addEmployee("e1");
    std::string mid = addMessage(e.id, "Please ship it", ActorKind::employee);
    Json turn = answerTurn("On it.", 0.25);
    // Position 1 places the tool call after the first step of the answer and before its text. The
    // order of kinds checked below, toolUse before assistantText, depends on it.
    turn.insert(turn.begin() + 1, Json{{"out", {{"type", "assistant"},
                                                {"message",
                                                 {{"content", Json::array({{{"type", "tool_use"},
                                                                            {"id", "tu1"},
                                                                            {"name", "Bash"},
                                                                            {"input", {{"command", "make"}}}}})}}}}}});
    setScenario({{"turn", turn}});

    auto session = hub->session(e.id);
    ASSERT_TRUE(wait(session->runWake()));

    auto rs = runs(e.id);
    ASSERT_EQ(rs.size(), 1u);
    const didid::Run& run = rs[0];
    EXPECT_EQ(run.outcome, RunOutcome::success);
    EXPECT_EQ(run.trigger, RunTrigger::message);
    EXPECT_EQ(run.numTurns, 2);
    EXPECT_EQ(run.tokensIn, 100);
    EXPECT_EQ(run.tokensOut, 40);
    EXPECT_EQ(run.cacheRead, 7);
    EXPECT_EQ(run.cacheWrite, 3);
    EXPECT_DOUBLE_EQ(run.costUSD, 0.25);
    EXPECT_EQ(run.toolCalls, 1);
    ASSERT_TRUE(run.endedAt);
    EXPECT_GE(*run.endedAt, run.startedAt);
    EXPECT_TRUE(run.pid);

    auto evs = runEvents(run.id);
    std::vector<RunEventKind> kinds;
    for (auto& ev : evs) kinds.push_back(ev.kind);
    EXPECT_EQ(kinds, (std::vector<RunEventKind>{RunEventKind::wake, RunEventKind::toolUse,
                                                RunEventKind::assistantText, RunEventKind::result}));
    // Sequence numbers start at 1 in each run and have no gaps, so four events carry 1, 2, 3 and
    // 4.
    for (size_t i = 0; i < evs.size(); ++i) EXPECT_EQ(evs[i].seq, int64_t(i + 1));
    EXPECT_EQ(evs[0].text, "Message: Please ship it\n");
    EXPECT_EQ(evs[1].toolName, "Bash");
    EXPECT_EQ(evs[2].text, "On it.");
    // rfind with position 0 only matches at the very start, which makes this a prefix check. What
    // follows the cost isn't fixed by the scenario, so the whole text goes into the failure output
    // instead.
    EXPECT_EQ(evs[3].text.rfind("success · 2 turns · $0.2500 · ", 0), 0u) << evs[3].text;
    EXPECT_FALSE(evs[3].isError);

    auto costs = all<CostEntry>("SELECT * FROM cost_ledger");
    ASSERT_EQ(costs.size(), 1u);
    EXPECT_EQ(costs[0].runId, run.id);
    EXPECT_EQ(costs[0].model, "divozo-sonnet-5-5");
    EXPECT_DOUBLE_EQ(costs[0].costUSD, 0.25);

    // One wake leaves one session record, marked as started. Its cumulative cost is the base from
    // which the next turn's own cost is worked out, so it has to be stored along with the ledger
    // entry.
    auto sessions = all<SessionRecord>("SELECT * FROM agent_session");
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_TRUE(sessions[0].started);
    EXPECT_EQ(sessions[0].scope, SessionScope::main);
    EXPECT_DOUBLE_EQ(sessions[0].cumulativeCostUSD, 0.25);
    EXPECT_EQ(run.sessionId, sessions[0].id);

    auto m = message(mid);
    // Delivery leaves two marks on the message, the time it was read and the run that took it. A
    // failed launch has to undo both.
    EXPECT_TRUE(m->readAt);
    EXPECT_EQ(m->deliveredRunId, run.id);
    auto emp = employee(e.id);
    EXPECT_EQ(emp->status, EmployeeStatus::idle);
    // The status goes back to idle at the end, but the line of the last tool call stays in the
    // row.
    EXPECT_EQ(emp->statusLine, "Running make");

    // Live: the turn opens, shows its tool, and closes, in that order.
    auto live = liveEvents();
    auto started = indexesOf<LiveEvent::TurnStarted>(live);
    auto tool = indexesOf<LiveEvent::ToolActivity>(live);
    auto ended = indexesOf<LiveEvent::TurnEnded>(live);
    // These sizes are asserted, not just expected, because the comparisons below index element 0
    // of each list.
    ASSERT_EQ(started.size(), 1u);
    ASSERT_EQ(tool.size(), 1u);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_LT(started[0], tool[0]);
    EXPECT_LT(tool[0], ended[0]);

    // The launch: a new conversation under the record's id, the MCP token in a private
    // file rather than on the command line, the identity in the environment.
    auto start = standIn.start();
    auto args = start["args"].get<std::vector<std::string>>();
    auto at = std::find(args.begin(), args.end(), "--session-id");
    // A missing flag has to stop the test here, since the next line reads the element after it.
    ASSERT_NE(at, args.end());
    EXPECT_EQ(*(at + 1), sessions[0].id);
    EXPECT_EQ(start["mcpConfigSource"], "file");
    std::string token = start["env"]["DIDID_MCP_TOKEN"];
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(start["mcpConfig"]["mcpServers"]["didid"]["headers"]["Authorization"], "Bearer " + token);
    // Searches inside each argument and not just for an equal one, so a token embedded in inline
    // JSON would be found too.
    for (auto& a : args) EXPECT_EQ(a.find(token), std::string::npos);
    EXPECT_EQ(start["env"]["DIDID_EMPLOYEE_ID"], e.id);
    EXPECT_EQ(start["env"]["DIDID_SESSION_ID"], sessions[0].id);
    EXPECT_EQ(start["env"]["DIDID_COMPANY_ID"], company.id);
    // The token belongs to the process and not to the run: it can still be looked up after the
    // turn, but no longer names a run.
    auto caller = tokens->lookup(token);
    ASSERT_TRUE(caller);
    EXPECT_FALSE(caller->runId); // detached when the run closed
}

TEST_F(TurnTest, NothingToDoRunsNoTurn) {
    auto e = addEmployee("e1");
    EXPECT_FALSE(wait(hub->session(e.id)->runWake()));
    EXPECT_TRUE(runs(e.id).empty());
    EXPECT_TRUE(standIn.log("start").empty());
}

TEST_F(TurnTest, MissingAgentToolSetsTheEmployeeToError) {
    auto e = addEmployee("e1");
    addMessage(e.id, "hi", ActorKind::employee);
    // A search path of just /usr/bin leaves no agent tool to be found. The wake then returns false
    // and puts the reason on the employee, unlike a tool that is configured but can't be launched,
    // where the wake returns true and records a failed run.
    setTools(ToolPaths("/usr/bin"));
    EXPECT_FALSE(wait(hub->session(e.id)->runWake()));
    auto emp = employee(e.id);
    EXPECT_EQ(emp->status, EmployeeStatus::error);
    EXPECT_EQ(emp->statusReason, "Divozo Code CLI not found. Install it or set its path in Settings.");
}

// Builds one scripted step that prints an assistant message holding a single Bash tool call.
// Callers give each call its own id, as the calls of one turn are told apart by it.
Json bashCall(const std::string& id, const std::string& command) {
    return Json{{"out",
                 {{"type", "assistant"},
                  {"message",
                   {{"content", Json::array({{{"type", "tool_use"},
                                              {"id", id},
                                              {"name", "Bash"},
                                              {"input", {{"command", command}}}}})}}}}}};
}

// Each tool call's phrase goes out on the live feed at once; the employee's row, which every
// page of the office reads again when it changes, takes the status line at most once a
// second while the turn runs, and the last one when it ends.
TEST_F(TurnTest, ToolCallsWriteTheStatusLineAtMostOnceASecondAndTheLastAtTheEnd) {
    auto e = addEmployee("e1");
    // The trigger counts writes inside the database, so it also catches one that a later write
    // covers before the test could read it. IS NOT compares NULL as a value; with <> the change
    // from NULL to the first line would not count.
    db->write([](Connection& c) {
        c.execute("CREATE TABLE status_writes (line TEXT)");
        c.execute("CREATE TRIGGER count_status AFTER UPDATE OF statusLine ON employee "
                  "WHEN OLD.statusLine IS NOT NEW.statusLine "
                  "BEGIN INSERT INTO status_writes VALUES (NEW.statusLine); END");
    });
    addMessage(e.id, "go", ActorKind::employee);
    Json turn = answerTurn("Done.");
    // The position moves on with each insert, so the calls land at 1, 2, 3 and 4 in the order of
    // the list. A fixed position would reverse them.
    int at = 1;
    for (auto command : {"make", "make test", "ls", "make install"})
        turn.insert(turn.begin() + at++, bashCall(std::string("tu-") + command, command));
    setScenario({{"turn", turn}});

    ASSERT_TRUE(wait(hub->session(e.id)->runWake()));

    // The office's clock did not move: the first call's line, then the last at the end.
    std::vector<std::string> written;
    // Rows are only ever inserted into this table, so rowid order is the order of the writes.
    db->read([&](Connection& c) {
        c.each("SELECT line FROM status_writes ORDER BY rowid", {},
               [&](const Row& row) { written.push_back(Codec<std::string>::fromDb(row.columns().at(0).second)); });
    });
    // "Running make" is written at once. "Running make test" and "Running ls" come within the same
    // second and are each replaced by the next, and "Running make install" is written when the
    // turn ends.
    EXPECT_EQ(written, (std::vector<std::string>{"Running make", "Running make install"}));
    EXPECT_EQ(employee(e.id)->statusLine, std::optional<std::string>("Running make install"));
    size_t tools = 0;
    for (const auto& ev : liveEvents())
        if (ev.as<LiveEvent::ToolActivity>()) ++tools;
    // Holding back applies to the row only: the live feed still gets all four calls.
    EXPECT_EQ(tools, 4u);
}

// A call that runs long still shows: the line waiting behind the last write goes in once the
// second has passed, while the turn is still at work.
TEST_F(TurnTest, AStatusLineHeldBackIsWrittenWhenItsSecondHasPassed) {
    auto e = addEmployee("e1");
    addMessage(e.id, "go", ActorKind::employee);
    // The 30000 keeps the turn at work far longer than the checks need, so the second line can't
    // have been written by the end of the turn.
    Json turn = answerTurn("Done.", 0, 30000);
    turn.insert(turn.begin() + 1, bashCall("tu1", "make"));
    turn.insert(turn.begin() + 2, bashCall("tu2", "make test"));
    setScenario({{"turn", turn}});
    auto session = hub->session(e.id);
    auto running = begin(session->runWake());
    // Both calls must have been handled before the clock moves. Advancing earlier could pass the
    // second before any line was waiting for it.
    ASSERT_TRUE(eventually([&] {
        size_t tools = 0;
        for (const auto& ev : liveEvents())
            if (ev.as<LiveEvent::ToolActivity>()) ++tools;
        return tools == 2;
    }));
    // The first line is in the row while the second, already seen on the live feed, is still held
    // back.
    ASSERT_TRUE(eventually([&] { return employee(e.id)->statusLine == std::optional<std::string>("Running make"); }));
    // The fixture's clock moves only when told to, so exactly one second passes here, however long
    // the test really takes.
    timers->advance(std::chrono::milliseconds(1000));
    EXPECT_TRUE(eventually([&] { return employee(e.id)->statusLine == std::optional<std::string>("Running make test"); }));
    // A wait of zero seconds only asks for the state of the future. Timeout means the turn still
    // runs, so it was the timer that wrote the line.
    EXPECT_EQ(running.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "the turn ended first";
    // The turn has to be stopped before get(), which would otherwise block until the long answer
    // is over.
    wait(session->stop());
    running.get();
}

TEST_F(TurnTest, ChatTurnAnswersInItsSessionAndTakesCommandsVerbatim) {
    auto e = addEmployee("e1");
    auto chat = addChatSession(e);
    // The subject "Command" marks the text as a command. It reaches the agent as typed, without
    // the "The CEO says:" heading, so that the slash stays its first character.
    std::string mid = addMessage(e.id, "/compact", ActorKind::human, chat.id, "Command");
    setScenario({{"turn", answerTurn("Compacted.", 0.1)}});

    wait(hub->session(e.id)->runChat(chat.id));

    auto rs = runs(e.id);
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0].trigger, RunTrigger::human);
    EXPECT_EQ(rs[0].sessionId, chat.id);
    EXPECT_EQ(rs[0].outcome, RunOutcome::success);
    auto evs = runEvents(rs[0].id);
    ASSERT_GE(evs.size(), 3u);
    EXPECT_EQ(evs[0].kind, RunEventKind::humanMessage);
    EXPECT_EQ(evs[0].text, "/compact");
    EXPECT_EQ(message(mid)->deliveredRunId, rs[0].id);
    auto stdinLines = standIn.log("stdin");
    // One line on standard input means the command went out as a message of its own. The line is a
    // JSON object, with the bare command under message.content.
    ASSERT_EQ(stdinLines.size(), 1u);
    EXPECT_EQ(Json::parse(stdinLines[0]["line"].get<std::string>())["message"]["content"], "/compact");
    // The chat session stays a chat session; the employee's status line is untouched.
    EXPECT_FALSE(employee(e.id)->statusLine);
}

TEST_F(TurnTest, TwoChatMessagesGoTogetherUnderTheHeading) {
    auto e = addEmployee("e1");
    auto chat = addChatSession(e);
    addMessage(e.id, "first", ActorKind::human, chat.id);
    addMessage(e.id, "/review", ActorKind::human, chat.id, "Command");
    setScenario({{"turn", answerTurn("ok")}});
    wait(hub->session(e.id)->runChat(chat.id));
    auto rs = runs(e.id);
    ASSERT_EQ(rs.size(), 1u);
    // The heading appears once for the whole batch and a blank line separates the messages. A
    // command that shares a turn with another message becomes part of that text and no longer
    // starts it.
    EXPECT_EQ(rs[0].wakeText, "The CEO says:\nfirst\n\n/review");
}

TEST_F(TurnTest, LiveDeliveryWritesIntoTheRunningTurn) {
    auto e = addEmployee("e1");
    auto chat = addChatSession(e);
    addMessage(e.id, "start", ActorKind::human, chat.id);
    // The 1500 keeps the first turn open long enough for the second message to arrive while it is
    // still running.
    setScenario({{"turn", answerTurn("done", 0, 1500)}});
    auto session = hub->session(e.id);
    auto first = begin(session->runChat(chat.id));
    // The first message must have reached the process before the second is added, or both could be
    // picked up together and nothing would be delivered live.
    ASSERT_TRUE(logged([&] { return !standIn.log("stdin").empty(); }));

    std::string late = addMessage(e.id, "also this", ActorKind::human, chat.id);
    wait(session->runChat(chat.id)); // returns once the message is in the running turn
    // The run is looked up before the first turn is waited for, which shows that the message is
    // marked as delivered at the moment it is written into the turn.
    auto rs = runs(e.id);
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(message(late)->deliveredRunId, rs[0].id);
    first.get();

    rs = runs(e.id);
    ASSERT_EQ(rs.size(), 1u); // no second turn: nothing was left unread
    auto evs = runEvents(rs[0].id);
    ASSERT_GE(evs.size(), 2u);
    EXPECT_EQ(evs[1].kind, RunEventKind::humanMessage);
    // A message delivered live gets a heading of its own, and its event comes directly after that
    // of the message that opened the turn.
    EXPECT_EQ(evs[1].text, "The CEO says:\nalso this");
    // Two input lines but a single run: the second message was another write to the same process.
    EXPECT_EQ(standIn.log("stdin").size(), 2u);
}

TEST_F(TurnTest, WarmProcessServesTheNextTurnAndExpiresExactlyAfterItsTimeToLive) {
    auto e = addEmployee("e1");
    setScenario({{"turn", answerTurn("ok", 0.1)}});
    auto session = hub->session(e.id);
    addMessage(e.id, "one", ActorKind::employee);
    ASSERT_TRUE(wait(session->runWake()));
    auto warm = session->warmConversations();
    ASSERT_EQ(warm.size(), 1u);
    auto pid = warm[0].first->processId();
    ASSERT_TRUE(pid);
    // A turn just before the time to live reuses the process and starts the clock anew.
    timers->advance(std::chrono::seconds(299));
    addMessage(e.id, "two", ActorKind::employee);
    ASSERT_TRUE(wait(session->runWake()));
    EXPECT_EQ(standIn.log("start").size(), 1u);
    EXPECT_EQ(warm[0].first->processId(), pid);
    // The agent tool's cumulative cost: the second result reports 0.1 again, so it adds nothing.
    auto rs = runs(e.id);
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_DOUBLE_EQ(rs[1].costUSD, 0.0);
    // A turn that adds no cost writes no ledger row, so the entry of the first turn remains the
    // only one.
    EXPECT_EQ(all<CostEntry>("SELECT * FROM cost_ledger").size(), 1u);

    // One millisecond short of 300 seconds the process must be warm with its input still open; the
    // single millisecond after that completes the 300,000 and fires the timer.
    timers->advance(std::chrono::milliseconds(299'999));
    EXPECT_TRUE(warm[0].first->isWarm());
    EXPECT_TRUE(standIn.log("stdinClosed").empty());
    timers->advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(warm[0].first->isWarm()); // closing from the moment the timer fired
    // The clock only starts the closing. The process then ends in real time, so its token has to
    // be waited for.
    ASSERT_TRUE(eventually([&] { return !warm[0].first->hasProcessToken(); }));
    EXPECT_EQ(tokens->count(), 0u);
    EXPECT_EQ(standIn.log("stdinClosed").size(), 1u);
    EXPECT_TRUE(standIn.log("signal").empty()); // it left when its input closed
}

TEST_F(TurnTest, AConfigurationChangeReplacesTheProcess) {
    auto e = addEmployee("e1");
    setScenario({{"turn", answerTurn("ok")}});
    auto session = hub->session(e.id);
    addMessage(e.id, "one", ActorKind::employee);
    ASSERT_TRUE(wait(session->runWake()));
    // The change goes straight into the database and the session isn't told. The next wake has to
    // notice that the warm process was launched with other settings.
    db->write([&](Connection& c) { c.execute("UPDATE employee SET effort = 'high' WHERE id = ?", dbArgs(e.id)); });
    addMessage(e.id, "two", ActorKind::employee);
    ASSERT_TRUE(wait(session->runWake()));
    auto starts = standIn.log("start");
    ASSERT_EQ(starts.size(), 2u);
    auto args = starts[1]["args"].get<std::vector<std::string>>();
    // The new process resumes the earlier conversation instead of opening one under a new id, so
    // what was said before the change is kept.
    EXPECT_NE(std::find(args.begin(), args.end(), "--resume"), args.end());
    EXPECT_EQ(tokens->count(), 1u); // the replaced process's token is gone
}

TEST_F(TurnTest, StandardErrorSplitInsideACharacterReadsWhole) {
    auto e = addEmployee("e1");
    // c3 a9 is the UTF-8 form of "é". The pause of 80 ms between its two bytes makes them arrive
    // in separate reads, so decoding each read by itself would damage the character.
    setScenario({{"turn", Json::array({{{"init", Json::object()}},
                                       {{"err", "caf"}},
                                       {{"errHex", "c3"}},
                                       {{"sleep", 80}},
                                       {{"errHex", "a9"}},
                                       {{"err", " panic\n"}},
                                       {{"exit", 1}}})}});
    auto session = hub->session(e.id);
    addMessage(e.id, "go", ActorKind::employee);
    // A wake returns true when it got as far as a turn, even one that crashed. The outcome has to
    // be read from the run.
    ASSERT_TRUE(wait(session->runWake()));
    auto rs = runs(e.id);
    ASSERT_EQ(rs.size(), 1u);
    // The line break at the end of standard error is trimmed before the text is joined to the exit
    // code.
    EXPECT_EQ(rs[0].error, "Process exited (1). caf\u00e9 panic");
}

// Without anything on standard error (or only white space) the texts end at the code.
TEST_F(TurnTest, ACrashWithoutStandardErrorEndsItsTextsAtTheCode) {
    struct Case {
        Json err;
        std::string error, closing;
    } cases[] = {
        {nullptr, "Process exited (3).", "The agent process exited unexpectedly (code 3)."},
        {" \n\t\n", "Process exited (3).", "The agent process exited unexpectedly (code 3)."},
        {"oops\n", "Process exited (3). oops", "The agent process exited unexpectedly (code 3).\noops"},
    };
    int n = 0;
    // Each case gets a new employee, so runs() finds a single run and the failures don't add up
    // over the cases in one session.
    for (const auto& c : cases) {
        auto e = addEmployee("e" + std::to_string(++n));
        Json steps = Json::array({{{"init", Json::object()}}});
        // A null leaves the step out, so nothing at all is written to standard error; the
        // white-space case does write something, and must still give the same texts.
        if (!c.err.is_null()) steps.push_back({{"err", c.err}});
        steps.push_back({{"exit", 3}});
        setScenario({{"turn", steps}});
        auto session = hub->session(e.id);
        addMessage(e.id, "go", ActorKind::employee);
        ASSERT_TRUE(wait(session->runWake()));
        auto rs = runs(e.id);
        ASSERT_EQ(rs.size(), 1u);
        // The run's error puts standard error after a space on the same line, the closing event
        // puts it on a line of its own. Both drop the separator when there is nothing to show.
        EXPECT_EQ(rs[0].error, c.error);
        EXPECT_EQ(runEvents(rs[0].id).back().text, c.closing);
    }
}

TEST_F(TurnTest, ACrashClosesTheRunThoughADetachedChildKeepsTheOutputOpen) {
    auto e = addEmployee("e1");
    // The agent leaves behind a process of its own session holding its output pipes.
    auto pidFile = dir / "daemon.pid";
    useAgentScript("divozo-daemon", "setsid sleep 20 &\necho $! > \"" + pidFile.string() + "\"\nexec \"" +
                                        StandIn::path() + "\" \"$@\"\n");
    setScenario({{"turn", Json::array({{{"init", Json::object()}}, {{"err", "gone\n"}}, {{"exit", 3}}})}});
    auto session = hub->session(e.id);
    addMessage(e.id, "go", ActorKind::employee);
    auto turn = begin(session->runWake());
    // Ten seconds is well under the child's twenty. A run that waited for the end of the output
    // pipes, and not for the exit of the agent, would still be open at this point.
    bool closed = turn.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // The child is killed before the assertion, which leaves the test on failure and would let the
    // process live on.
    if (auto pid = readFile(pidFile); !pid.empty()) ::kill(std::stoi(pid), SIGKILL);
    ASSERT_TRUE(closed);
    EXPECT_TRUE(turn.get());
    auto rs = runs(e.id);
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0].outcome, RunOutcome::crashed);
    EXPECT_EQ(rs[0].error, "Process exited (3). gone");
}

TEST_F(TurnTest, CrashMidTurnClosesTheRunAndTellsTheEmployeeOnce) {
    auto e = addEmployee("e1");
    setScenario({{"turn", Json::array({{{"init", Json::object()}}, {{"text", "working"}},
                                       {{"err", "segfault in worker\n"}}, {{"exit", 137}}})}});
    auto session = hub->session(e.id);
    addMessage(e.id, "go", ActorKind::employee);
    ASSERT_TRUE(wait(session->runWake()));

    auto rs = runs(e.id);
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0].outcome, RunOutcome::crashed);
    EXPECT_EQ(rs[0].error, "Process exited (137). segfault in worker");
    auto evs = runEvents(rs[0].id);
    // The closing event of a crash is marked as an error and holds both the exit code and what the
    // process wrote to standard error.
    EXPECT_EQ(evs.back().text, "The agent process exited unexpectedly (code 137).\nsegfault in worker");
    EXPECT_TRUE(evs.back().isError);
    EXPECT_EQ(session->consecutiveFailures(), 1);
    // The first failure wakes the employee once and leaves one note, so that the next turn can
    // continue the work.
    EXPECT_EQ(office->woken(), std::vector<std::string>{e.id});
    auto notes = all<Message>("SELECT * FROM message WHERE subject = 'Your last turn failed'");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].bodyMD,
              "Your previous turn ended with an error: Process exited (137). segfault in worker\nPick up where you "
              "left off.");
    EXPECT_EQ(tokens->count(), 0u);

    // The second failure in a row: status error with the failure, no second note.
    ASSERT_TRUE(wait(session->runWake()));
    EXPECT_EQ(session->consecutiveFailures(), 2);
    EXPECT_EQ(employee(e.id)->status, EmployeeStatus::error);
    EXPECT_EQ(employee(e.id)->statusReason, "Process exited (137). segfault in worker");
    EXPECT_EQ(all<Message>("SELECT * FROM message WHERE subject = 'Your last turn failed'").size(), 1u);
    // Still one wake in total: after the second failure the employee is no longer woken
    // automatically, which keeps an agent that crashes each time from being restarted for ever.
    EXPECT_EQ(office->woken().size(), 1u);
}

// Once a quit has given up on its steps it kills the agents: their turns were interrupted
// by the quit, not failed, and nobody is told of a failure to pick up.
TEST_F(TurnTest, AnAgentKilledByAQuitThatGaveUpEndsItsTurnInterrupted) {
    auto e = addEmployee("e1");
    // The same exit code 137 counts as a crash in the test before this one. Only the flag set
    // below makes the difference.
    setScenario({{"turn", Json::array({{{"init", Json::object()}}, {{"text", "working"}}, {{"exit", 137}}})}});
    addMessage(e.id, "go", ActorKind::employee);
    quitting->store(true);
    wait(hub->session(e.id)->runWake());

    auto rs = runs(e.id);
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0].outcome, RunOutcome::interrupted);
    EXPECT_EQ(runEvents(rs[0].id).back().text, "Interrupted");
    // An interrupted turn doesn't count as a failure, so no run of failures builds up that could
    // set the employee to error.
    EXPECT_EQ(hub->session(e.id)->consecutiveFailures(), 0);
    EXPECT_TRUE(all<Message>("SELECT * FROM message WHERE subject = 'Your last turn failed'").empty());
}

TEST_F(TurnTest, ALaunchThatFailsGivesBackMessagesAndAnswersAndRevokesItsToken) {
    auto e = addEmployee("e1");
    std::string mid = addMessage(e.id, "go", ActorKind::employee);
    auto item = InboxItem::make({"i1", company.id, 1, InboxKind::question, e.id});
    db->write([&](Connection& c) {
        c.insert(item);
        // An answered item whose answer hasn't been delivered yet, which the wake takes along with
        // the unread message.
        c.execute("UPDATE inbox_item SET responseMD = 'yes', status = 'answered' WHERE id = 'i1'");
    });
    ToolPaths broken = currentTools();
    // The path is configured but nothing is there, so the wake gets past the search for the tool
    // and fails only when it starts the process. By then the messages, the answer and the token
    // have already been taken.
    broken.divozo = (dir / "missing-divozo").string();
    setTools(broken);

    auto session = hub->session(e.id);
    EXPECT_TRUE(wait(session->runWake()));
    EXPECT_EQ(tokens->count(), 0u);
    auto m = message(mid);
    // Both marks are cleared again, so the next wake finds the message as if it had never been
    // taken.
    EXPECT_FALSE(m->readAt);
    EXPECT_FALSE(m->deliveredRunId);
    // A value of 0 keeps the answer waiting for the next wake. Left at 1, the employee would never
    // be given it.
    EXPECT_EQ(db->read([](Connection& c) {
        return c.scalar<int64_t>("SELECT responseDelivered FROM inbox_item WHERE id = 'i1'");
    }),
              0);
    // The failure is on record, not silently gone.
    auto rs = runs(e.id);
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0].outcome, RunOutcome::error);
    ASSERT_TRUE(rs[0].error);
    // Only the start of the text is compared, because the rest is the reason of this particular
    // failure.
    EXPECT_EQ(rs[0].error->rfind("Couldn't start Divozo Code: ", 0), 0u);
    EXPECT_EQ(session->consecutiveFailures(), 1);
}

TEST_F(TurnTest, ASystemPromptTooLongForOneArgumentIsRefusedWithItsReason) {
    auto e = addEmployee("e1");
    db->write([&](Connection& c) {
        // 140 * 1024 is 143,360 bytes. Linux takes at most 131,072 bytes in a single argument with
        // the usual 4 KiB pages, so a prompt holding this persona can't be passed, however short
        // the other arguments are.
        c.execute("UPDATE employee SET personaMD = ? WHERE id = ?", dbArgs(std::string(140 * 1024, 'x'), e.id));
    });
    std::string mid = addMessage(e.id, "go", ActorKind::employee);
    auto session = hub->session(e.id);
    EXPECT_TRUE(wait(session->runWake()));
    // No start in the log: the process never ran. As after any failed launch, the token is gone
    // and the message is unread.
    EXPECT_TRUE(standIn.log("start").empty());
    EXPECT_EQ(tokens->count(), 0u);
    EXPECT_FALSE(message(mid)->readAt);
    auto rs = runs(e.id);
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0].outcome, RunOutcome::error);
    ASSERT_TRUE(rs[0].error);
    EXPECT_NE(rs[0].error->find("too long"), std::string::npos) << *rs[0].error;
}

TEST_F(TurnTest, AChatMessageWhoseLaunchFailsIsUnreadAgainAndTheFailureShows) {
    auto e = addEmployee("e1");
    auto chat = addChatSession(e);
    std::string mid = addMessage(e.id, "hello?", ActorKind::human, chat.id);
    ToolPaths broken = currentTools();
    broken.divozo = (dir / "missing-divozo").string();
    setTools(broken);
    wait(hub->session(e.id)->runChat(chat.id)); // returns: no endless retry
    EXPECT_FALSE(message(mid)->readAt);
    auto rs = runs(e.id);
    ASSERT_EQ(rs.size(), 1u);
    auto evs = runEvents(rs[0].id);
    // Exactly two events, the message and the failure. The transcript keeps the text that was
    // tried although the message itself is unread again.
    ASSERT_EQ(evs.size(), 2u);
    EXPECT_EQ(evs[0].text, "The CEO says:\nhello?");
    EXPECT_TRUE(evs[1].isError);
}

TEST_F(TurnTest, AWakeThatFindsTheConversationBusyGivesBackMessagesAndAnswers) {
    auto e = addEmployee("e1");
    setScenario({{"turn", answerTurn("done", 0, 1500)}});
    auto session = hub->session(e.id);
    addMessage(e.id, "long job", ActorKind::employee);
    auto first = begin(session->runWake());
    // Waits until the running turn has taken its message; otherwise the one added next could go
    // into the same turn and there would be nothing to give back.
    ASSERT_TRUE(logged([&] { return !standIn.log("stdin").empty(); }));

    std::string mid = addMessage(e.id, "another", ActorKind::employee);
    auto item = InboxItem::make({"i2", company.id, 2, InboxKind::question, e.id});
    db->write([&](Connection& c) {
        c.insert(item);
        c.execute("UPDATE inbox_item SET responseMD = 'yes', status = 'answered' WHERE id = 'i2'");
    });
    // A wake isn't written into a running turn as a chat message is. It returns false, and the
    // message and the answer it had picked up stay undelivered for a later wake.
    EXPECT_FALSE(wait(session->runWake()));
    EXPECT_FALSE(message(mid)->readAt);
    EXPECT_EQ(db->read([](Connection& c) {
        return c.scalar<int64_t>("SELECT responseDelivered FROM inbox_item WHERE id = 'i2'");
    }),
              0);
    EXPECT_TRUE(first.get());
}

TEST_F(TurnTest, PlanModeLaunchesInPlanAndReturnsToTheProfileMode) {
    auto e = addEmployee("e1", PermissionProfile::staff);
    auto chat = addChatSession(e);
    auto session = hub->session(e.id);
    // No process exists yet, so the mode can only be remembered and passed as a flag at launch.
    wait(session->setPlanMode(true, chat.id));
    addMessage(e.id, "plan it", ActorKind::human, chat.id);
    setScenario({{"turn", answerTurn("plan ready")}});
    wait(session->runChat(chat.id));
    auto args = standIn.start()["args"].get<std::vector<std::string>>();
    auto at = std::find(args.begin(), args.end(), "--permission-mode");
    ASSERT_NE(at, args.end());
    EXPECT_EQ(*(at + 1), "plan");

    auto conv = session->existingConversation(chat.id);
    ASSERT_TRUE(conv);
    EXPECT_FALSE(conv->office());
    // The process is still warm after its turn, so the mode changes through a control request on
    // its input and needs no restart. That request is the second input line, after the chat
    // message.
    wait(session->setPlanMode(false, chat.id));
    ASSERT_TRUE(logged([&] { return standIn.log("stdin").size() == 2; }));
    auto request = Json::parse(standIn.log("stdin")[1]["line"].get<std::string>());
    EXPECT_EQ(request["type"], "control_request");
    // Leaving plan mode goes back to the mode of the employee's profile, which is acceptEdits for
    // staff.
    EXPECT_EQ(request["request"]["mode"], "acceptEdits");
    EXPECT_EQ(request["request_id"].get<std::string>().rfind("mode-", 0), 0u);

    int planEvents = 0;
    for (auto& ev : liveEvents())
        if (auto* p = ev.as<LiveEvent::PlanMode>()) {
            ++planEvents;
            // The first event must say on and the second off: planEvents is 1 at the first, so
            // true is expected, and 2 at the second, so false.
            EXPECT_EQ(p->on, planEvents == 1);
        }
    EXPECT_EQ(planEvents, 2);
}

} // namespace
} // namespace didid::test
