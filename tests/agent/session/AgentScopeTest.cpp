// An agent runs in a transient user scope of its own where a user manager answers, and
// as it is where none does; either way it runs its turn.

#include "SessionFixture.h"

#include "core/process/UserScopes.h"
#include "support/SystemdStubs.h"

namespace didid::test {
namespace {

// Plays the same one-message turn twice, first with systemd stubs that stand for no user manager
// and then with stubs whose manager answers, and reads back the calls those stubs recorded. Both
// passes must end in one successful run after one probe of systemd-run. Only the second pass goes
// on to check the launch command, and to follow the unit name taken from it to the systemctl kill
// that stopping the sessions must send.
class AgentScopeTest : public SessionFixture {};

TEST_F(AgentScopeTest, TheAgentRunsInAScopeOfItsOwnWhereTheUserManagerAnswersAndItsEndEndsIt) {
    for (bool scopes : {false, true}) {
        SCOPED_TRACE(scopes ? "a user manager answers" : "no user manager");
        SystemdStubs stubs(dir / (scopes ? "systemd" : "no-systemd"), scopes);
        ToolPaths tools = currentTools();
        tools.path = stubs.searchPath(tools.path);
        setTools(tools);
        auto e = addEmployee(scopes ? "e1" : "e2");
        setScenario({{"turn", answerTurn("ok")}});
        addMessage(e.id, "go", ActorKind::employee);
        ASSERT_TRUE(wait(hub->session(e.id)->runWake()));
        auto rs = runs(e.id);
        ASSERT_EQ(rs.size(), 1u);
        EXPECT_EQ(rs[0].outcome, RunOutcome::success);
        // The start log spans both passes, so the last entry is this pass's agent.
        int agent = standIn.log("start").back()["pid"].get<int>();

        auto calls = stubs.calls("systemd-run");
        ASSERT_EQ(calls.size(), scopes ? 2u : 1u);
        EXPECT_EQ(std::vector<std::string>(calls[0].begin() + 1, calls[0].end()),
                  (std::vector<std::string>{"--user", "--scope", "--quiet", "--", "true"}));
        if (!scopes) continue;
        const auto& launch = calls[1];
        // A recorded call begins with its process id. Equality here means the launcher turned into
        // the agent instead of staying on as its parent.
        EXPECT_EQ(launch.at(0), std::to_string(agent));
        auto dashes = std::find(launch.begin(), launch.end(), "--");
        ASSERT_NE(dashes, launch.end());
        // The range ends after the command itself, leaving out the agent's own arguments. The unit
        // name at index 5 differs per launch, so it is compared with itself here and checked by
        // prefix below.
        EXPECT_EQ(std::vector<std::string>(launch.begin() + 1, dashes + 2),
                  (std::vector<std::string>{"--user", "--scope", "--quiet", "--collect", launch.at(5), "-p",
                                            "CPUWeight=" + std::to_string(kAgentCpuWeight), "--",
                                            StandIn::path()}));
        std::string unit = launch.at(5).substr(std::string("--unit=").size());
        EXPECT_TRUE(unit.starts_with("didid-agent-")) << unit;

        // The agent stays, warm, until the sessions stop: its end ends the scope.
        EXPECT_TRUE(stubs.calls("systemctl").empty());
        // The stop can wait on the fixture's timers, so the loop moves them 500 ms for each 20 ms
        // of real waiting.
        auto stopped = begin(hub->stopAll());
        while (stopped.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
            timers->advance(std::chrono::milliseconds(500));
        stopped.get();
        const std::vector<std::string> kill = {"--user", "kill", "--signal=SIGKILL", "--", unit};
        EXPECT_TRUE(eventually([&] {
            auto stops = stubs.calls("systemctl");
            return stops.size() == 1 && std::vector<std::string>(stops[0].begin() + 1, stops[0].end()) == kill;
        }));
    }
}

} // namespace
} // namespace didid::test
