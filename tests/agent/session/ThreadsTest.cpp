// Where the session layer's database work runs: never on the runtime's I/O threads, which
// serve every agent's pipes and every strand.

#include "SessionFixture.h"

#include "core/runtime/ThreadRole.h"

namespace didid::test {
namespace {

using Json = nlohmann::json;

// Armed, and recording instead of aborting, whatever the build armed.
class ThreadsTest : public SessionFixture {
protected:
    ThreadsTest() : wasArmed_(threadChecksArmed()) {
        armThreadChecks(true);
        previous_ = setBlockingViolationHandler([this](ThreadRole role, const char* what) {
            MutexLock lock(violationsMutex_);
            violations_.push_back(std::string(threadRoleName(role)) + ": " + what);
        });
    }
    ~ThreadsTest() override {
        setBlockingViolationHandler(previous_);
        armThreadChecks(wasArmed_);
    }
    std::vector<std::string> violations() {
        MutexLock lock(violationsMutex_);
        return violations_;
    }

private:
    bool wasArmed_;
    BlockingViolationHandler previous_;
    Mutex violationsMutex_;
    std::vector<std::string> violations_ GUARDED_BY(violationsMutex_);
};

// A crash (bookkeeping and the office's note), a wake turn with a tool call (status line)
// and output after it (a run the conversation opens by itself), a chat turn, plan mode and
// the stop: each writes rows, none of them on an I/O thread.
TEST_F(ThreadsTest, NoStepOfATurnReachesTheDatabaseOnAnIoThread) {
    auto e = addEmployee("e1");
    Json turn = answerTurn("On it.");
    turn.insert(turn.begin() + 1, Json{{"out", {{"type", "assistant"},
                                                {"message",
                                                 {{"content", Json::array({{{"type", "tool_use"},
                                                                            {"id", "tu1"},
                                                                            {"name", "Bash"},
                                                                            {"input", {{"command", "make"}}}}})}}}}}});
    turn.push_back({{"sleep", 100}});
    turn.push_back({{"text", "background work finished"}});
    turn.push_back({{"result", {{"num_turns", 1}}}});
    auto session = hub->session(e.id);
    setScenario({{"turn", Json::array({{{"init", Json::object()}}, {{"exit", 137}}})}});
    addMessage(e.id, "crash", ActorKind::employee);
    ASSERT_TRUE(wait(session->runWake()));
    EXPECT_EQ(all<Message>("SELECT * FROM message WHERE subject = 'Your last turn failed'").size(), 1u);

    setScenario({{"turn", turn}});
    addMessage(e.id, "go", ActorKind::employee);
    ASSERT_TRUE(wait(session->runWake()));
    // The wake's run, then the one its later output opens by itself, both ended. Not "two
    // runs, the second ended": that holds only until the output after the result arrives,
    // and a busy machine may book both in one commit.
    ASSERT_TRUE(eventually([&] {
        auto all = runs(e.id);
        return all.size() == 3 && all[1].endedAt && all[2].endedAt;
    }));
    // The follow-up's start and end are booked in that order: the employee is idle again,
    // not left working by a start booked after the end.
    EXPECT_TRUE(eventually([&] { return session->activeRuns() == 0; }));
    EXPECT_TRUE(eventually([&] { return employee(e.id)->status == EmployeeStatus::idle; }));
    EXPECT_EQ(employee(e.id)->statusLine, std::optional<std::string>("Running make"));

    auto chat = addChatSession(e);
    addMessage(e.id, "hello", ActorKind::human, chat.id);
    setScenario({{"turn", answerTurn("Hi.")}});
    wait(session->runChat(chat.id));
    wait(session->setPlanMode(true, chat.id));
    wait(session->stop());

    EXPECT_EQ(violations(), std::vector<std::string>{});
}

} // namespace
} // namespace didid::test
