// Interrupts, stops, warm limits, self-started runs, settle checks and the terminal
// takeover, through the stand-in of the agent tool.

#include "SessionFixture.h"

#include "agent/session/TerminalTakeover.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

namespace didid::test {
namespace {

using Json = nlohmann::json;

// Still running: an ended process its parent has not reaped yet (a zombie) runs no more.
bool stillRuns(int pid) {
    // Signal 0 delivers nothing and only asks whether the pid exists. A zombie still passes this
    // test, which is why its state is read from /proc next.
    if (::kill(pid, 0) != 0) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name stands in parentheses and may itself hold spaces or a ')', so the last one
    // is taken. In "42 (sh) Z 1" it is at index 6 and the state letter two further on, at 8.
    auto close = line.rfind(')');
    // A line that is missing or too short counts as still running, so a caller expecting an ended
    // process fails instead of passing on absent data.
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

// Adds the waiting helpers these tests share. Real processes run in real time while the session's
// timers move only by advance(), so a test first waits until the agent has reached a point and
// then moves the clock.
class ControlTest : public SessionFixture {
protected:
    // Starts a wake turn and returns once the agent has its text.
    std::future<bool> wakeInBackground(const std::shared_ptr<AgentSession>& session) {
        // Counted before the turn begins, because the log keeps the lines of earlier turns: a
        // second wake after one turn and its interrupt starts from 2 and waits for a third line.
        size_t before = standIn.log("stdin").size();
        auto f = begin(session->runWake());
        // EXPECT rather than ASSERT, since gtest's fatal assertions return without a value and
        // this function has to hand back the future.
        EXPECT_TRUE(logged([&] { return standIn.log("stdin").size() > before; }));
        return f;
    }
    size_t signalsSeen() { return standIn.log("signal").size(); }
    // The only timer is the settle check: the result is in and the process's silence
    // check (armed by the write, also a timer) has gone.
    bool settleCheckWaits() {
        // The due time can be compared exactly because the clock stands still between calls of
        // advance(). For the same reason this must be asked before the test moves the clock past
        // the result.
        return timers->pending() == 1 && timers->nextDue() == timers->now() + Conversation::kSettleDelay;
    }
};

TEST_F(ControlTest, AnInterruptedTurnClosesAsInterruptedWithoutFailure) {
    auto e = addEmployee("e1");
    setScenario({{"turn", Json::array({{{"init", Json::object()}}, {{"sleep", 5000}}, {{"text", "never"}}})},
                 {"interrupt", {{"steps", Json::array({{{"result", {{"subtype", "error_during_execution"}}}}})}}}});
    auto session = hub->session(e.id);
    addMessage(e.id, "long", ActorKind::employee);
    auto turn = wakeInBackground(session);
    // The turn is still in its five-second sleep here, so the result that closes it is the one
    // scripted for the interrupt. Its subtype is an error, yet the run must count as interrupted
    // and leave the failure count at 0.
    wait(session->interrupt(std::nullopt));
    EXPECT_TRUE(turn.get());
    auto rs = runs(e.id);
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0].outcome, RunOutcome::interrupted);
    EXPECT_EQ(session->consecutiveFailures(), 0);
    auto lines = standIn.log("stdin");
    // The first line is the wake's text, the second the control request that the interrupt wrote.
    ASSERT_EQ(lines.size(), 2u);
    auto request = Json::parse(lines[1]["line"].get<std::string>());
    EXPECT_EQ(request["request"]["subtype"], "interrupt");
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix "int-".
    EXPECT_EQ(request["request_id"].get<std::string>().rfind("int-", 0), 0u);
    // The stuck check finds nothing open and leaves the warm process alone.
    timers->advance(Conversation::kStuckCheck);
    EXPECT_EQ(signalsSeen(), 0u);
    EXPECT_EQ(session->warmConversations().size(), 1u);
}

TEST_F(ControlTest, AnAgentThatIgnoresTheInterruptIsStoppedByTheStuckCheck) {
    auto e = addEmployee("e1");
    // It also works on past the end of its input, which the stop closes first: only the
    // stop's signal ends it, so the signal is heard whatever the order on a busy machine.
    setScenario({{"turn", Json::array({{{"init", Json::object()}}, {{"sleep", 60000}}, {{"text", "never"}}})},
                 {"interrupt", {{"stopTurn", false}}},
                 {"eof", {{"finishTurn", true}}}});
    auto session = hub->session(e.id);
    addMessage(e.id, "long", ActorKind::employee);
    auto turn = wakeInBackground(session);
    wait(session->interrupt(std::nullopt));
    // The text and the interrupt request make two lines. The clock may move only once the agent
    // has the request, otherwise the test would not show an agent that ignores it.
    ASSERT_TRUE(logged([&] { return standIn.log("stdin").size() == 2; }));
    // One millisecond short of the check nothing may happen yet; the last millisecond below then
    // triggers it.
    timers->advance(Conversation::kStuckCheck - std::chrono::milliseconds(1));
    EXPECT_EQ(signalsSeen(), 0u);
    // A real wait of 50 ms gives a stop that came too early the time to show itself.
    EXPECT_EQ(turn.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    timers->advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(turn.get());
    auto rs = runs(e.id);
    ASSERT_EQ(rs.size(), 1u);
    // The process was ended by a signal, but the run keeps the outcome of the interrupt that led
    // to it, and its last event is not marked as an error.
    EXPECT_EQ(rs[0].outcome, RunOutcome::interrupted);
    EXPECT_EQ(runEvents(rs[0].id).back().text, "Interrupted");
    EXPECT_FALSE(runEvents(rs[0].id).back().isError);
    EXPECT_GE(signalsSeen(), 1u);
    // The token goes with the process it was issued for.
    EXPECT_EQ(tokens->count(), 0u);
}

TEST_F(ControlTest, TheStuckCheckNeverStopsATurnStartedAfterTheInterrupt) {
    auto e = addEmployee("e1");
    Json first = Json::array({{{"init", Json::object()}}, {{"sleep", 5000}}});
    Json second = answerTurn("second turn done", 0, 20000);
    setScenario({{"turns", Json::array({first, second})},
                 {"queueUserDuringTurn", true},
                 {"interrupt", {{"steps", Json::array({{{"result", {{"subtype", "error_during_execution"}}}}})}}}});
    auto session = hub->session(e.id);
    addMessage(e.id, "one", ActorKind::employee);
    auto turn = wakeInBackground(session);
    wait(session->interrupt(std::nullopt));
    // The first turn must be closed before the second message, or the text could be taken as part
    // of the interrupted turn.
    ASSERT_TRUE(turn.get());
    // The next turn runs on the same process through the stuck check's moment.
    addMessage(e.id, "two", ActorKind::employee);
    auto next = wakeInBackground(session);
    // Moves the clock by the whole delay since the interrupt, so a check that looked only at
    // whether some turn is open would now stop the second one.
    timers->advance(Conversation::kStuckCheck);
    EXPECT_EQ(signalsSeen(), 0u);
    wait(session->stop());
    ASSERT_TRUE(next.get());
    auto rs = runs(e.id);
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_EQ(rs[0].outcome, RunOutcome::interrupted);
    EXPECT_EQ(rs[1].outcome, RunOutcome::interrupted); // stopped by the test, not by the check
    // One start shows that both turns shared a process. With a new process for the second turn,
    // the check could not have hit it anyway and the test would prove nothing.
    EXPECT_EQ(standIn.log("start").size(), 1u);
}

TEST_F(ControlTest, StopAtQuitEndsRunningAndWarmProcesses) {
    auto busy = addEmployee("busy");
    auto idle = addEmployee("idle");
    setScenario({{"turn", Json::array({{{"init", Json::object()}}, {{"sleep", 20000}}, {{"text", "never"}}})}});
    auto idleSession = hub->session(idle.id);
    // The idle employee's process stays warm after a quick turn.
    setScenario({{"turns", Json::array({answerTurn("quick")})},
                 {"turn", Json::array({{{"init", Json::object()}}, {{"sleep", 20000}}})}});
    addMessage(idle.id, "quick", ActorKind::employee);
    ASSERT_TRUE(wait(idleSession->runWake()));
    // Without a warm process here, the check for an empty list after stopAll() would pass for no
    // reason.
    ASSERT_EQ(idleSession->warmConversations().size(), 1u);
    // Replaces the script, so the busy employee's process gets the long turn and not the quick
    // answer.
    setScenario({{"turn", Json::array({{{"init", Json::object()}}, {{"sleep", 20000}}})}});

    auto busySession = hub->session(busy.id);
    addMessage(busy.id, "long", ActorKind::employee);
    auto turn = wakeInBackground(busySession);
    // One call covers both kinds: the open turn is closed as interrupted, without counting as a
    // failure, and the idle process is ended too.
    wait(hub->stopAll());
    EXPECT_TRUE(turn.get());
    auto rs = runs(busy.id);
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0].outcome, RunOutcome::interrupted);
    EXPECT_EQ(busySession->consecutiveFailures(), 0);
    EXPECT_TRUE(idleSession->warmConversations().empty());
    // Goes through the pid of each start logged in this test, without polling: by the time
    // stopAll() has completed, the processes must be gone.
    for (auto& start : standIn.log("start")) EXPECT_FALSE(stillRuns(start["pid"].get<int>()));
}

TEST_F(ControlTest, WarmLimitShutsTheLeastRecentlyActiveAcrossEmployees) {
    setScenario({{"turn", answerTurn("ok")}});
    // The limit is shared by the whole hub, not set per employee: three sessions with one process
    // each have to come down to one.
    setSettings([](RuntimeSettings& s) { s.maxWarmProcesses = 1; });
    std::vector<std::shared_ptr<AgentSession>> sessions;
    for (auto id : {"a", "b", "c"}) {
        auto e = addEmployee(id);
        auto s = hub->session(e.id);
        addMessage(e.id, "work", ActorKind::employee);
        ASSERT_TRUE(wait(s->runWake()));
        sessions.push_back(s);
        timers->advance(std::chrono::seconds(1)); // distinct activity times
    }
    // The last activity of a, b and c lies one second apart in that order, so c is the one kept.
    wait(hub->enforceWarmLimit());
    EXPECT_TRUE(sessions[0]->warmConversations().empty());
    EXPECT_TRUE(sessions[1]->warmConversations().empty());
    EXPECT_EQ(sessions[2]->warmConversations().size(), 1u);
    // One token left for one process left: those of the closed processes are revoked.
    EXPECT_EQ(tokens->count(), 1u);

    // A limit of 0 closes even the most recently active process.
    setSettings([](RuntimeSettings& s) { s.maxWarmProcesses = 0; });
    wait(hub->enforceWarmLimit());
    EXPECT_TRUE(sessions[2]->warmConversations().empty());
    // Closing a process does not drop the session: the hub still returns the same object for "a".
    // For an unknown id existing() gives null and creates nothing.
    EXPECT_EQ(hub->existing("a"), sessions[0]);
    EXPECT_EQ(hub->existing("nobody"), nullptr);
}

TEST_F(ControlTest, OutputAfterTheTurnOpensAFollowUpRun) {
    auto e = addEmployee("e1");
    Json turn = answerTurn("first");
    // The pause puts the next text clearly after the first result, when the run of the wake has
    // already ended.
    turn.push_back({{"sleep", 200}});
    turn.push_back({{"text", "background work finished"}});
    turn.push_back({{"result", {{"num_turns", 1}}}});
    setScenario({{"turn", turn}});
    auto session = hub->session(e.id);
    addMessage(e.id, "go", ActorKind::employee);
    ASSERT_TRUE(wait(session->runWake()));
    // The agent's own output opens the second run, so there is no future to wait on and the
    // database is polled. The size is tested first, as index 1 is valid only with two runs.
    ASSERT_TRUE(eventually([&] { return runs(e.id).size() == 2 && runs(e.id)[1].endedAt; }));
    auto follow = runs(e.id)[1];
    EXPECT_EQ(follow.trigger, RunTrigger::followup);
    EXPECT_EQ(follow.outcome, RunOutcome::success);
    auto evs = runEvents(follow.id);
    ASSERT_EQ(evs.size(), 3u);
    EXPECT_EQ(evs[0].kind, RunEventKind::system);
    EXPECT_EQ(evs[0].text, "Picked up again after background work finished.");
    EXPECT_EQ(evs[1].text, "background work finished");
    // Polled as well, because the stored end of the run can be visible before the session has
    // counted it down.
    EXPECT_TRUE(eventually([&] { return session->activeRuns() == 0; }));
}

TEST_F(ControlTest, AProcessReportingSessionStatesEndsItsTurnByTheSettleCheck) {
    auto e = addEmployee("e1");
    // A process that sends this message is one that reports its state, and for it the result alone
    // does not end the turn: the run stays open until the settle check finds it quiet.
    Json state = {{"type", "system"}, {"subtype", "session_state_changed"}, {"state", "running"}};
    Json turn = Json::array({{{"init", Json::object()}}, {{"out", state}}, {{"text", "done"}},
                             {{"result", {{"num_turns", 4}}}}, {{"sleep", 20000}}});
    setScenario({{"turn", turn}});
    auto session = hub->session(e.id);
    addMessage(e.id, "go", ActorKind::employee);
    auto f = wakeInBackground(session);
    // The result is in once the settle check waits.
    ASSERT_TRUE(eventually([&] { return settleCheckWaits(); }));
    // Up to one millisecond before the delay is over the turn has to stay open, although its
    // result is long in.
    timers->advance(Conversation::kSettleDelay - std::chrono::milliseconds(1));
    EXPECT_EQ(f.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    timers->advance(std::chrono::milliseconds(1));
    // The bounded wait makes a check that never fires a failed test; get() alone would block for
    // as long as the agent sleeps.
    ASSERT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ASSERT_TRUE(f.get());
    auto rs = runs(e.id);
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0].outcome, RunOutcome::success);
    EXPECT_EQ(rs[0].numTurns, 4);
}

TEST_F(ControlTest, TheSettleCheckLeavesARunOpenThatHadAnEventWithinTheQuietTime) {
    auto e = addEmployee("e1");
    Json state = {{"type", "system"}, {"subtype", "session_state_changed"}, {"state", "running"}};
    // Three (real) seconds after its result the agent says something more.
    Json turn = Json::array({{{"init", Json::object()}}, {{"out", state}}, {{"text", "done"}},
                             {{"result", Json::object()}}, {{"sleep", 3000}}, {{"text", "one more thing"}},
                             {{"sleep", 20000}}});
    setScenario({{"turn", turn}});
    auto session = hub->session(e.id);
    addMessage(e.id, "go", ActorKind::employee);
    auto f = wakeInBackground(session);
    ASSERT_TRUE(eventually([&] { return settleCheckWaits(); }));
    // On the session's clock it comes ten seconds after the result.
    timers->advance(std::chrono::seconds(10));
    // Waits for the late text to be stored, and so stamped with the moved clock, before time goes
    // on. The emptiness test guards rs[0].
    ASSERT_TRUE(eventually([&] {
        auto rs = runs(e.id);
        return !rs.empty() && runEvents(rs[0].id).back().text == "one more thing";
    }));
    timers->advance(std::chrono::seconds(35)); // the check: quiet for 35 s only
    // The clock is now 10 + 35 = 45 seconds past the result but only 35 past the late text. Quiet
    // time counts from the last event, so the run stays open.
    EXPECT_EQ(f.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_EQ(runs(e.id).size(), 1u);
    EXPECT_FALSE(runs(e.id)[0].endedAt);
    // The agent would sleep on for 20 seconds, so the stop is what closes the run and completes
    // the future.
    wait(session->stop());
    EXPECT_TRUE(f.get());
    EXPECT_EQ(runs(e.id)[0].outcome, RunOutcome::interrupted);
}

TEST_F(ControlTest, ToolResultsAndThinkingAreBounded) {
    auto e = addEmployee("e1");
    // Small enough that "héllo world" is cut while "héllo" just fits.
    setSettings([](RuntimeSettings& s) { s.maxToolResultChars = 5; });
    Json use = {{"type", "assistant"},
                {"message", {{"content", Json::array({{{"type", "tool_use"}, {"id", "t1"}, {"name", "mcp__didid__send_message"}, {"input", Json::object()}}})}}}};
    Json result = {{"type", "user"},
                   {"message", {{"content", Json::array({{{"type", "tool_result"}, {"tool_use_id", "t1"}, {"content", "héllo world"}}})}}}};
    Json exact = {{"type", "user"},
                  {"message", {{"content", Json::array({{{"type", "tool_result"}, {"tool_use_id", "t1"}, {"content", "héllo"}}})}}}};
    Json thinking = {{"type", "assistant"},
                     {"message", {{"content", Json::array({{{"type", "thinking"}, {"thinking", std::string(9000, 'x')}}})}}}};
    setScenario({{"turn", Json::array({{{"init", Json::object()}}, {{"out", use}}, {{"out", result}}, {{"out", exact}},
                                       {{"out", thinking}}, {{"result", Json::object()}}})}});
    addMessage(e.id, "go", ActorKind::employee);
    ASSERT_TRUE(wait(hub->session(e.id)->runWake()));
    auto rs = runs(e.id);
    ASSERT_EQ(rs.size(), 1u);
    // Two results answer the same tool use "t1", but calls are counted by use, so this stays 1.
    EXPECT_EQ(rs[0].toolCalls, 1);
    EXPECT_EQ(rs[0].officeWrites, 1);
    auto evs = runEvents(rs[0].id);
    ASSERT_EQ(evs.size(), 6u);
    EXPECT_EQ(evs[2].kind, RunEventKind::toolResult);
    // The limit counts characters, not bytes: "héllo world" has 11, of which 5 are kept and 6
    // reported. A cut after 5 bytes would leave only "héll", since é takes two bytes in UTF-8.
    EXPECT_EQ(evs[2].text, "héllo\n…[truncated 6 chars]");
    EXPECT_EQ(evs[2].toolUseId, "t1");
    // A text exactly as long as the limit is kept whole and gets no mark.
    EXPECT_EQ(evs[3].text, "héllo");
    EXPECT_EQ(evs[4].kind, RunEventKind::thinking);
    // Thinking has a bound of its own: 8000 of the 9000 characters remain, without a mark and
    // untouched by the tool result limit of 5.
    EXPECT_EQ(evs[4].text, std::string(8000, 'x'));
    // An office tool sets no status line.
    EXPECT_FALSE(employee(e.id)->statusLine);
}

TEST_F(ControlTest, TakeoverDrivesTheConversationInATerminalAndHandsItBack) {
    auto e = addEmployee("e1");
    setScenario({{"turn", answerTurn("ok")}});
    auto session = hub->session(e.id);
    addMessage(e.id, "warm up", ActorKind::employee);
    ASSERT_TRUE(wait(session->runWake()));
    ASSERT_EQ(session->warmConversations().size(), 1u);
    // The conversation the wake created; the takeover has to continue this one, so its id is
    // compared throughout.
    auto record = all<SessionRecord>("SELECT * FROM agent_session")[0];

    auto terminal = wait(TerminalTakeover::start(*rt, session, record.id));
    ASSERT_TRUE(terminal);
    EXPECT_TRUE(session->takeover());
    EXPECT_EQ(session->takeoverSession(), record.id);
    EXPECT_TRUE(session->warmConversations().empty()); // its headless process was ended
    ASSERT_TRUE(terminal->waitForOutput("Divozo Code (stand-in) - session " + record.id, std::chrono::seconds(10)))
        << terminal->output();
    // A carriage return is what the Enter key sends to a terminal.
    terminal->write("hello\r");
    EXPECT_TRUE(terminal->waitForOutput("You said: hello", std::chrono::seconds(10)));

    // The interactive launch: resumed, no headless-only flags or variables, the token
    // only in a private configuration file.
    auto starts = standIn.log("start");
    // The last start is the takeover's; the one before it was the headless process of the wake.
    auto start = starts.back();
    EXPECT_EQ(start["mode"], "interactive");
    auto args = start["args"].get<std::vector<std::string>>();
    EXPECT_NE(std::find(args.begin(), args.end(), "--resume"), args.end());
    EXPECT_EQ(std::find(args.begin(), args.end(), "--permission-prompt-tool"), args.end());
    EXPECT_FALSE(start["env"].contains("DIDID_MCP_TOKEN"));
    EXPECT_FALSE(start["env"].contains("DIDID_SESSION_ID"));
    EXPECT_EQ(start["env"]["DIDID_EMPLOYEE_ID"], e.id);
    EXPECT_EQ(start["mcpConfigSource"], "file");
    std::string auth = start["mcpConfig"]["mcpServers"]["didid"]["headers"]["Authorization"];
    // Drops the first 7 characters, the length of "Bearer ", which leaves the bare token for the
    // lookup.
    std::string token = auth.substr(7);
    ASSERT_TRUE(tokens->lookup(token));
    EXPECT_EQ(tokens->lookup(token)->sessionId, record.id);

    // No office turn while the CEO drives.
    addMessage(e.id, "while away", ActorKind::employee);
    // A refused wake leaves the message waiting, and the wake after the hand-back succeeds with
    // it.
    EXPECT_FALSE(wait(session->runWake()));

    terminal->write("/exit\r");
    EXPECT_EQ(terminal->waitForExit(std::chrono::seconds(10)), 0);
    EXPECT_TRUE(eventually([&] { return !tokens->lookup(token); })); // revoked when its process exited
    wait(terminal->end());
    EXPECT_FALSE(session->takeover());
    EXPECT_TRUE(wait(session->runWake()));
    EXPECT_EQ(runs(e.id).back().outcome, RunOutcome::success);
}

TEST_F(ControlTest, KeystrokesAfterATakeoverEndedGoNowhere) {
    auto e = addEmployee("e1");
    auto session = hub->session(e.id);
    auto terminal = wait(TerminalTakeover::start(*rt, session, std::nullopt));
    ASSERT_TRUE(terminal);
    ASSERT_TRUE(terminal->waitForOutput("Divozo Code (stand-in)", std::chrono::seconds(10))) << terminal->output();
    wait(terminal->end());

    // The next file opened takes the lowest free descriptor: the terminal's old one.
    auto victim = dir / "victim";
    int fd = ::open(victim.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // Were the old descriptor number still in use, this text would land in the file just opened.
    // The file staying empty shows that write() after end() no longer touches it.
    terminal->write("typed late\r");
    terminal->resize(10, 10);
    ::close(fd);
    EXPECT_EQ(readFile(victim), "");
}

TEST_F(ControlTest, ATakeoverEndsWhenItsAgentExitsThoughADetachedChildKeepsTheTerminal) {
    auto e = addEmployee("e1");
    auto session = hub->session(e.id);
    // The agent leaves behind a process of its own session that still holds the terminal.
    auto pidFile = dir / "daemon.pid";
    useAgentScript("divozo-daemon", "setsid sleep 20 &\necho $! > \"" + pidFile.string() + "\"\nexec \"" +
                                        StandIn::path() + "\" \"$@\"\n");

    auto terminal = wait(TerminalTakeover::start(*rt, session, std::nullopt));
    ASSERT_TRUE(terminal);
    ASSERT_TRUE(terminal->waitForOutput("Divozo Code (stand-in)", std::chrono::seconds(10))) << terminal->output();
    terminal->write("/exit\r");
    // The child keeps the terminal open for 20 seconds, longer than the 10 allowed here, so the
    // exit has to be noticed from the agent's process and not from the terminal closing.
    EXPECT_EQ(terminal->waitForExit(std::chrono::seconds(10)), 0);
    EXPECT_EQ(tokens->count(), 0u); // revoked with the agent's exit
    wait(terminal->end());
    EXPECT_FALSE(session->takeover());
    // Ends the child the test left behind. The test for empty text is needed because stoi throws
    // on it.
    if (auto pid = readFile(pidFile); !pid.empty()) ::kill(std::stoi(pid), SIGKILL);
}

TEST_F(ControlTest, EndingATakeoverRevokesItsToken) {
    auto e = addEmployee("e1");
    auto session = hub->session(e.id);
    // Called without a terminal around it, so no process exists whose exit could revoke the token:
    // endTakeover() has to do that itself.
    auto t = wait(session->beginTakeover(std::nullopt));
    ASSERT_TRUE(t);
    EXPECT_EQ(tokens->count(), 1u);
    auto args = t->spec.arguments;
    // A conversation that does not exist yet is started under a chosen id; --resume is for one
    // that does.
    EXPECT_NE(std::find(args.begin(), args.end(), "--session-id"), args.end());
    EXPECT_EQ(std::find(args.begin(), args.end(), "--resume"), args.end());
    wait(session->endTakeover());
    EXPECT_EQ(tokens->count(), 0u);
    // With these tool paths no takeover can begin. The refused attempt must leave neither the
    // takeover mark nor a token behind.
    setTools(ToolPaths("/usr/bin"));
    EXPECT_FALSE(wait(session->beginTakeover(std::nullopt)));
    EXPECT_FALSE(session->takeover());
    EXPECT_EQ(tokens->count(), 0u);
}

TEST_F(ControlTest, ATakeoverThatNeverCreatedTheConversationDoesNotBreakTheNextLaunch) {
    auto e = addEmployee("e1");
    auto session = hub->session(e.id);
    // The CEO opened the terminal and left before the agent tool saved anything.
    ASSERT_TRUE(wait(session->beginTakeover(std::nullopt)));
    wait(session->endTakeover());
    auto record = all<SessionRecord>("SELECT * FROM agent_session")[0];
    // The record says started although no agent ever ran, so the next launch tries --resume with
    // an id the tool does not know. That is the state this test needs.
    ASSERT_TRUE(record.started);

    // An agent tool that knows only the conversations it created.
    auto known = dir / "known";
    std::filesystem::create_directories(known);
    // The loop remembers the previous argument, so $a is the value when $prev is the option. An
    // unknown id after --resume ends the script with an error; an id after --session-id is
    // remembered as an empty file of that name.
    useAgentScript("divozo-wrapper", "prev=\nfor a in \"$@\"; do\n"
                                     "  if [ \"$prev\" = --resume ] && [ ! -e \"" + known.string() + "/$a\" ]; then\n"
                                     "    echo \"No conversation found with session ID: $a\" >&2; exit 1; fi\n"
                                     "  if [ \"$prev\" = --session-id ]; then touch \"" + known.string() + "/$a\"; fi\n"
                                     "  prev=$a\ndone\nexec \"" + StandIn::path() + "\" \"$@\"\n");

    setScenario({{"turn", answerTurn("fresh start")}});
    addMessage(e.id, "hello", ActorKind::employee);
    // A single wake has to get over the refused resume and launch again by itself; the caller sees
    // one successful run and no failure.
    ASSERT_TRUE(wait(session->runWake()));
    auto rs = runs(e.id);
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0].outcome, RunOutcome::success) << rs[0].error.value_or("");
    EXPECT_EQ(rs[0].sessionId, record.id);
    auto starts = standIn.log("start");
    ASSERT_EQ(starts.size(), 1u);
    auto args = starts[0]["args"].get<std::vector<std::string>>();
    auto at = std::find(args.begin(), args.end(), "--session-id");
    ASSERT_NE(at, args.end());
    // The new launch keeps the recorded id, so the run and the session record still refer to the
    // same conversation.
    EXPECT_EQ(*(at + 1), record.id);
    EXPECT_TRUE(std::filesystem::exists(known / record.id));
    EXPECT_TRUE(all<SessionRecord>("SELECT * FROM agent_session")[0].started);
    EXPECT_EQ(tokens->count(), 1u); // the failed launch's token is gone
    // The next launch resumes it.
    db->write([&](Connection& c) { c.execute("UPDATE employee SET effort = 'low' WHERE id = ?", dbArgs(e.id)); });
    addMessage(e.id, "again", ActorKind::employee);
    ASSERT_TRUE(wait(session->runWake()));
    EXPECT_EQ(runs(e.id).back().outcome, RunOutcome::success);
}

} // namespace
} // namespace didid::test
