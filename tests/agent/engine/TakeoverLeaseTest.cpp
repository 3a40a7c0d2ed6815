// The engine's takeover lease: the hand-back runs once whoever ends the takeover, and a
// late hand-back of an older takeover leaves a newer one alone.

#include "agent/engine/EngineFixture.h"

#include <gtest/gtest.h>

using namespace didid;
using namespace didid::test;

namespace {

class TakeoverLeaseTest : public EngineFixture {
protected:
    TakeoverLeaseTest() {
        company("c1");
        employee("a", "c1", "A");
        engine = build();
        engine->setToolPaths(ToolPaths("/usr/bin:/bin", "/bin/true"));
    }
    std::shared_ptr<AgentSession> session() { return engine->hub()->session("a"); }
    std::shared_ptr<TakeoverLease> begin() { return await(engine->beginTakeover("a", std::nullopt)); }
    std::set<std::string> pending() { return await(engine->dispatcher()->pendingIds()); }
    bool started(const std::string& sessionId) { return get<SessionRecord>(sessionId)->started; }
};

} // namespace

TEST_F(TakeoverLeaseTest, HandingBackResumesTheQueueOnce) {
    auto lease = begin();
    ASSERT_TRUE(lease);
    EXPECT_TRUE(session()->takeover());
    EXPECT_EQ(session()->takeoverSession(), lease->record().id);
    EXPECT_EQ(lease->spec().executable, "/bin/true");
    EXPECT_TRUE(pending().empty());

    await(lease->handBack());
    EXPECT_TRUE(lease->handedBack());
    EXPECT_FALSE(session()->takeover());
    EXPECT_FALSE(session()->takeoverSession());
    EXPECT_TRUE(started(lease->record().id));
    EXPECT_EQ(pending(), std::set<std::string>{"a"});

    // A second takeover; the first lease's release changes nothing of it.
    auto second = begin();
    ASSERT_TRUE(second);
    lease.reset();
    await(engine->dispatcher()->settle());
    EXPECT_TRUE(session()->takeover());
    await(second->handBack());
}

// The holder goes away without handing back (the terminal's view was torn down).
TEST_F(TakeoverLeaseTest, LettingGoHandsBack) {
    auto lease = begin();
    ASSERT_TRUE(lease);
    std::string id = lease->record().id;
    lease.reset();
    ASSERT_TRUE(eventually([&] { return !session()->takeover(); }));
    ASSERT_TRUE(eventually([&] { return pending() == std::set<std::string>{"a"}; }));
    EXPECT_TRUE(eventually([&] { return started(id); }));
}

TEST_F(TakeoverLeaseTest, ALateHandBackLeavesANewerTakeoverAlone) {
    struct Case {
        const char* name;
        bool letGo; // the older lease is dropped rather than handed back
    };
    for (const Case& c : {Case{"handed back", false}, Case{"let go", true}}) {
        SCOPED_TRACE(c.name);
        auto older = begin();
        ASSERT_TRUE(older);
        auto newer = begin();
        ASSERT_TRUE(newer);
        EXPECT_GT(newer->generation(), older->generation());
        if (c.letGo) {
            older.reset();
            // The release went through: the dispatcher was asked.
            ASSERT_TRUE(eventually([&] { return pending() == std::set<std::string>{"a"}; }));
        } else {
            await(older->handBack());
        }
        EXPECT_TRUE(session()->takeover());
        EXPECT_EQ(session()->takeoverSession(), newer->record().id);

        await(newer->handBack());
        EXPECT_FALSE(session()->takeover());
    }
}

TEST_F(TakeoverLeaseTest, NothingWithoutTheAgentTool) {
    engine->setToolPaths(ToolPaths("/usr/bin:/bin"));
    EXPECT_FALSE(begin());
    EXPECT_FALSE(session()->takeover());
}
