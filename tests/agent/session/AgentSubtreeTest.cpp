// What an agent starts, in its process group or in sessions of its own, ends with it:
// when it ends mid-turn, and when the sessions stop at the quit.

#include "SessionFixture.h"

#include "core/process/Subtrees.h"

#include <fstream>

using namespace std::chrono_literals;

namespace didid::test {
namespace {

using Json = nlohmann::json;

class AgentSubtreeTest : public SessionFixture {
protected:
    void SetUp() override {
        // As the application does at its start.
        ASSERT_TRUE(adoptOrphans(true));
        // Each process of the agent tool leaves a process in a session of its own and a
        // double-forked one in its group, both writing their ids, then becomes the tool.
        auto pids = (dir / "pids").string();
        useAgentScript("divozo-spawner",
                       "setsid sh -c 'echo $$ >> \"$0\"; exec sleep 1000' '" + pids +
                           "' </dev/null >/dev/null 2>&1 &\n"
                           "( sleep 1000 </dev/null >/dev/null 2>&1 & echo $! >> '" + pids + "' )\n"
                           "exec \"" + StandIn::path() + "\" \"$@\"\n");
    }
    void TearDown() override {
        SessionFixture::TearDown();
        adoptOrphans(false);
    }

    // The ids written so far, once there are `count`.
    std::vector<int> pidsLeft(size_t count) {
        std::vector<int> pids;
        EXPECT_TRUE(untilFolderShows(dir.path(), [&] {
            std::ifstream in(dir / "pids");
            pids.clear();
            int pid = 0;
            while (in >> pid) pids.push_back(pid);
            return pids.size() >= count;
        }));
        return pids;
    }
    static bool running(int pid) {
        auto e = readProcEntry(pid);
        return e && e->state != 'Z';
    }
    // Each process is in the subtree of the agent's process `agent` by the time it ends.
    bool followed(int agent, const std::vector<int>& pids) {
        return untilSwept(*rt, [&] {
            auto members = SubtreeWatch::of(*rt).members(agent);
            for (int pid : pids)
                if (std::find(members.begin(), members.end(), pid) == members.end()) return false;
            return true;
        });
    }
};

TEST_F(AgentSubtreeTest, WhatAnAgentStartedEndsWhenItEndsAndAtTheQuit) {
    // e1's agent ends mid-turn; e2's stays, a warm process, until the quit.
    auto e1 = addEmployee("e1");
    auto e2 = addEmployee("e2");
    setScenario({{"turn", Json::array({{{"init", Json::object()}}, {{"sleep", 60000}}})}});
    auto first = hub->session(e1.id);
    addMessage(e1.id, "go", ActorKind::employee);
    auto turn = begin(first->runWake());
    ASSERT_TRUE(logged([&] { return standIn.log("start").size() == 1; }));
    int agent1 = standIn.log("start")[0]["pid"].get<int>();
    auto ended = pidsLeft(2);
    ASSERT_TRUE(followed(agent1, ended));
    ::kill(agent1, SIGKILL);
    ASSERT_EQ(turn.wait_for(10s), std::future_status::ready);
    for (int pid : ended) EXPECT_TRUE(waitForProcessEnd(pid)) << pid << " outlived its agent";

    setScenario({{"turn", answerTurn("ok")}});
    auto second = hub->session(e2.id);
    addMessage(e2.id, "go", ActorKind::employee);
    ASSERT_TRUE(wait(second->runWake()));
    int agent2 = standIn.log("start").at(1)["pid"].get<int>();
    auto all = pidsLeft(4);
    std::vector<int> atQuit(all.begin() + 2, all.end());
    ASSERT_TRUE(followed(agent2, atQuit));
    for (int pid : atQuit) ASSERT_TRUE(running(pid));
    // The quit: the sessions stop, then the runtime ends.
    auto stopped = begin(hub->stopAll());
    while (stopped.wait_for(20ms) != std::future_status::ready) timers->advance(500ms);
    stopped.get();
    rt->shutdown();
    for (int pid : atQuit) EXPECT_FALSE(running(pid)) << pid << " outlived the quit";
}

} // namespace
} // namespace didid::test
