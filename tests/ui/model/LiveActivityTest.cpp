// The live-activity reducer as a table of event sequences, and the model's pulses,
// slash-command memory and live phrases.

#include "ui/UiTestSupport.h"

#include "agent/engine/OfficeEngine.h"
#include "ui/model/LiveActivity.h"

#include <thread>

#include <gtest/gtest.h>

namespace didid::test {
namespace {

using E = LiveEvent;

// The builders take the employee first and the conversation second. Both are plain strings, so
// swapped arguments still compile and only show up as state filed under the wrong key.
E text(std::string emp, std::string ses, std::string t) { return {E::PartialText{emp, ses, t}}; }
E started(std::string emp, std::string ses) { return {E::TurnStarted{emp, ses}}; }
E ended(std::string emp, std::string ses) { return {E::TurnEnded{emp, ses}}; }
E tool(std::string emp, std::string ses, std::string name, std::string input) {
    return {E::ToolActivity{emp, ses, name, input}};
}
// Only the phase, task id and kind are set; the rest of the event keeps its defaults. Leaving the
// kind out gives nullopt, which the owner's listing below counts as a local sub-agent.
E sub(std::string emp, std::string ses, std::string task, SubagentEvent::Phase phase,
      std::optional<std::string> kind = std::nullopt) {
    SubagentEvent ev;
    ev.phase = phase;
    ev.taskId = task;
    ev.kind = kind;
    return {E::Subagent{emp, ses, ev}};
}

// One row of the table: the events are applied in order and the check sees only the state after
// the last one. The name also becomes the test's name, so it must stay unique once its punctuation
// is replaced.
struct Case {
    const char* name;
    std::vector<E> events;
    std::function<void(const LiveActivity&)> check;
};

class LiveReducerTest : public ::testing::TestWithParam<Case> {};

// Each row folds into a fresh LiveActivity, so no state carries over between rows and a row has to
// send every event it depends on.
TEST_P(LiveReducerTest, Folds) {
    LiveActivity live;
    for (const auto& e : GetParam().events)
        live.apply(e);
    GetParam().check(live);
}

using Ph = SubagentEvent::Phase;

INSTANTIATE_TEST_SUITE_P(
    Table, LiveReducerTest,
    ::testing::Values(
        Case{"text without a turn start accumulates from empty",
             {text("e", "s", "Hel"), text("e", "s", "lo")},
             [](const LiveActivity& l) {
                 // The same text is kept twice, by employee and by conversation. at() throws on a
                 // missing key, so these lines also prove that the first chunk created both
                 // entries without a turn start.
                 EXPECT_EQ(l.partialText.at("e"), "Hello");
                 EXPECT_EQ(l.sessionText.at("s"), "Hello");
             }},
        Case{"a tool use empties both texts and the next text starts afresh",
             {started("e", "s"), text("e", "s", "before"), tool("e", "s", "Read", R"({"file_path":"/a"})"),
              text("e", "s", "after")},
             [](const LiveActivity& l) {
                 // Had the tool use not emptied the text, this would read "beforeafter".
                 EXPECT_EQ(l.partialText.at("e"), "after");
                 EXPECT_EQ(l.sessionText.at("s"), "after");
                 EXPECT_EQ(l.lastTool.at("e"), "Read");
                 EXPECT_EQ(l.sessionTool.at("s").input, R"({"file_path":"/a"})");
                 // A tool use interrupts the text but not the turn: the conversation still counts
                 // as running.
                 EXPECT_TRUE(l.runningSessions.count("s"));
                 EXPECT_EQ(l.sessionOwner.at("s"), "e");
             }},
        Case{"a turn end clears the turn's fields but keeps the last input and the owner",
             {started("e", "s"), tool("e", "s", "Bash", "{}"), sub("e", "s", "t1", Ph::started), text("e", "s", "x"),
              ended("e", "s")},
             [](const LiveActivity& l) {
                 EXPECT_FALSE(l.partialText.count("e"));
                 EXPECT_FALSE(l.sessionText.count("s"));
                 EXPECT_FALSE(l.lastTool.count("e"));
                 EXPECT_FALSE(l.sessionTool.count("s"));
                 EXPECT_FALSE(l.runningSessions.count("s"));
                 // t1 never reported its end, yet the whole entry for the conversation goes, so a
                 // sub-agent cut off with its turn does not linger.
                 EXPECT_FALSE(l.subagents.count("s"));
                 // The tool's name is erased with the turn but its input is not, so an entry here
                 // does not mean that a tool is in use.
                 EXPECT_EQ(l.lastToolInput.at("e"), "{}");
                 EXPECT_EQ(l.sessionOwner.at("s"), "e");
             }},
        Case{"a turn end for a conversation that never started finds nothing",
             {ended("e", "s")},
             [](const LiveActivity& l) {
                 EXPECT_TRUE(l.partialText.empty());
                 EXPECT_TRUE(l.runningSessions.empty());
                 // A lone turn end does not even record an owner, unlike the lone sub-agent event
                 // in a later row, which does.
                 EXPECT_TRUE(l.sessionOwner.empty());
             }},
        Case{"fast mode off without a reason clears an earlier refusal",
             {E{E::FastMode{"e", false, std::string("Needs a newer plan")}}, E{E::FastMode{"f", false, "Nope"}},
              E{E::FastMode{"e", false, std::nullopt}}},
             [](const LiveActivity& l) {
                 EXPECT_FALSE(l.fastBlocked.count("e"));
                 // Refusals are kept per employee: clearing the one for e leaves the one for f in
                 // place.
                 EXPECT_EQ(l.fastBlocked.at("f"), "Nope");
             }},
        Case{"fast mode on clears a refusal",
             {E{E::FastMode{"e", false, std::string("x")}}, E{E::FastMode{"e", true, std::string("ignored")}}},
             [](const LiveActivity& l) { EXPECT_TRUE(l.fastBlocked.empty()); }},
        Case{"a finished sub-agent without a map creates none",
             {sub("e", "s", "t1", Ph::finished)},
             [](const LiveActivity& l) {
                 // A finish must not create the conversation's map as a side effect of looking for
                 // the task, though the event still tells who owns the conversation.
                 EXPECT_FALSE(l.subagents.count("s"));
                 EXPECT_EQ(l.sessionOwner.at("s"), "e");
             }},
        Case{"a sub-agent that starts and finishes leaves an empty map until the turn ends",
             {sub("e", "s", "t1", Ph::started), sub("e", "s", "t1", Ph::progress), sub("e", "s", "t1", Ph::finished)},
             [](const LiveActivity& l) {
                 // This is an ASSERT because at() on the next line would throw without the entry.
                 // The start adds t1 and the finish removes it, leaving the map itself behind.
                 ASSERT_TRUE(l.subagents.count("s"));
                 EXPECT_TRUE(l.subagents.at("s").empty());
             }},
        Case{"plan mode on and off, and off for a conversation not in it",
             {E{E::PlanMode{"e", "s1", true}}, E{E::PlanMode{"e", "s2", true}}, E{E::PlanMode{"e", "s2", false}},
              E{E::PlanMode{"e", "s3", false}}},
             [](const LiveActivity& l) { EXPECT_EQ(l.planMode, (std::set<std::string>{"s1"})); }},
        Case{"sub-agents listed for their owner: local ones and those without a kind",
             {sub("e", "s", "a", Ph::started), sub("e", "s", "b", Ph::started, std::string("local_agent")),
              sub("e", "s", "c", Ph::started, std::string("remote")), sub("f", "s2", "d", Ph::started)},
             [](const LiveActivity& l) {
                 // Of e's three tasks, c drops out because its kind is "remote", and d belongs to
                 // f. The ids go into a set so that the check does not depend on the order of the
                 // list.
                 auto list = l.subagentsOf("e");
                 std::set<std::string> ids;
                 for (auto& ev : list)
                     ids.insert(ev.taskId);
                 EXPECT_EQ(ids, (std::set<std::string>{"a", "b"}));
                 EXPECT_EQ(l.subagentsOf("f").size(), 1u);
                 EXPECT_TRUE(l.subagentsOf("nobody").empty());
             }}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores here, so "fast mode on clears a
        // refusal" becomes "fast_mode_on_clears_a_refusal". The cast matters because isalnum is
        // undefined for negative char values.
        std::string n = info.param.name;
        for (auto& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

class LiveModelTest : public ::testing::Test {
protected:
    // GoogleTest builds the fixture anew for each test, so settings, timers and model start fresh.
    // The arrow reaches the model, the dot the harness around it.
    ModelHarness h;
};

TEST_F(LiveModelTest, CommandListsAreKeptAndRemembered) {
    int notices = 0;
    QObject::connect(&h->liveState(), &LiveState::knownSlashCommandsChanged, [&] { ++notices; });
    h->liveState().handleLive({E::Commands{"e", {"/review", "/plan"}}});
    EXPECT_EQ(h->liveState().live().slashCommands.at("e"), (std::vector<std::string>{"/review", "/plan"}));
    EXPECT_EQ(h.settings().stringList("slashCommands.lastKnown"), (std::vector<std::string>{"/review", "/plan"}));
    // Another employee reporting the same list leaves the known commands as they were, so the
    // count of notices stays at one.
    h->liveState().handleLive({E::Commands{"f", {"/review", "/plan"}}});
    EXPECT_EQ(notices, 1);
    h->liveState().handleLive({E::Commands{"e", {}}});
    // An empty report replaces the known list: the result is an optional holding an empty vector,
    // not nullopt, and the stored setting is emptied with it.
    EXPECT_EQ(h->liveState().knownSlashCommands(), std::optional<std::vector<std::string>>(std::vector<std::string>{}));
    EXPECT_EQ(h.settings().stringList("slashCommands.lastKnown"), std::vector<std::string>{});
    EXPECT_EQ(notices, 2);
}

TEST_F(LiveModelTest, InPlaceChangesAlwaysNotify) {
    std::vector<unsigned> masks;
    QObject::connect(&h->liveState(), &LiveState::liveChanged, [&](unsigned m) { masks.push_back(m); });
    // The conversation was never in plan mode, so the set ends up as it began; the signal is still
    // expected, exactly once and with only the plan mode bit.
    h->liveState().handleLive({E::PlanMode{"e", "s", false}});
    ASSERT_EQ(masks.size(), 1u);
    EXPECT_EQ(masks[0], unsigned(LiveActivity::fPlanMode));
}

// Pages that show one employee skip a colleague's changes by this.
TEST_F(LiveModelTest, AChangeConcernsItsOwnEmployeeAloneWhileItIsTold) {
    auto& live = h->liveState();
    std::vector<std::pair<bool, bool>> told; // (concerns e, concerns f)
    // The answers are recorded inside the slot because concerns() is narrowed only while a change
    // is being told; asked after the call it would be true for both.
    QObject::connect(&live, &LiveState::liveChanged, [&](unsigned) { told.push_back({live.concerns("e"), live.concerns("f")}); });
    live.handleLive(started("e", "s"));
    live.handleLive(tool("f", "t", "Bash", R"({"command":"ls"})"));
    // This call names a conversation but no employee, so the change counts for everyone, hence the
    // pair {true, true}.
    live.setPlanMode("s", true);
    EXPECT_EQ(told, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}, {true, true}}));
    // A listener's own change told during e's is no one's; e's is e's again after it.
    told.clear();
    bool nested = false;
    auto once = QObject::connect(&live, &LiveState::liveChanged, [&](unsigned) {
        // The change made below emits the same signal and re-enters this slot; without the guard
        // it would recurse without end.
        if (std::exchange(nested, true)) return;
        live.setPlanMode("s", false);
        told.push_back({live.concerns("e"), live.concerns("f")});
    });
    live.handleLive(tool("e", "s", "Read", R"({"file_path":"/a"})"));
    QObject::disconnect(once);
    // The first listener records {true, false} for e's tool use. The second then changes plan
    // mode, which makes the first record {true, true}, and back in the outer call it adds {true,
    // false} itself, showing that the narrowing was restored.
    EXPECT_EQ(told, (std::vector<std::pair<bool, bool>>{{true, false}, {true, true}, {true, false}}));
    // Outside a change, everything concerns everyone.
    EXPECT_TRUE(live.concerns("e"));
    EXPECT_TRUE(live.concerns("f"));
}

TEST_F(LiveModelTest, PulsesOnlyForTheOpenWorkspaceEachRemovedTwoSecondsAfterItsEvent) {
    E sent{E::MessageSent{"c1", std::string("a"), std::nullopt, SpeechAct::inform}};
    // No workspace is open yet, so the event is dropped for good: selecting c1 afterwards does not
    // bring it back, as the second emptiness check shows.
    h->liveState().handleLive(sent);
    EXPECT_TRUE(h->liveState().pulses().empty());
    h->select(std::string("c1"));
    h->liveState().handleLive({E::MessageSent{"c2", std::nullopt, std::nullopt, SpeechAct::request}});
    EXPECT_TRUE(h->liveState().pulses().empty());
    // One pulse starts at 0 ms and an equal one at 1000 ms. The clock is moved by hand, so the
    // first goes at 2000 ms and the second at 3000 ms; a timer shared by both would fail one of
    // these checks.
    h->liveState().handleLive(sent);
    h.timers().advance(std::chrono::milliseconds(1000));
    h->liveState().handleLive(sent);
    ASSERT_EQ(h->liveState().pulses().size(), 2u);
    // Equal events still get distinct ids, so pulses on show together can be told apart.
    EXPECT_NE(h->liveState().pulses()[0].id, h->liveState().pulses()[1].id);
    EXPECT_EQ(h->liveState().pulses()[0].from, std::optional<std::string>("a"));
    EXPECT_FALSE(h->liveState().pulses()[0].to);
    EXPECT_EQ(h->liveState().pulses()[0].act, SpeechAct::inform);
    h.timers().advance(std::chrono::milliseconds(1000));
    ASSERT_EQ(h->liveState().pulses().size(), 1u);
    h.timers().advance(std::chrono::milliseconds(1000));
    EXPECT_TRUE(h->liveState().pulses().empty());
}

TEST_F(LiveModelTest, LiveActivityPhrasesTheLastToolUntilTheTurnEnds) {
    EXPECT_FALSE(h->liveState().liveActivity(std::string("e")));
    h->liveState().handleLive(started("e", "s"));
    h->liveState().handleLive(tool("e", "s", "Bash", R"({"command":"ls"})"));
    auto phrase = h->liveState().liveActivity(std::string("e"));
    ASSERT_TRUE(phrase);
    EXPECT_FALSE(phrase->empty());
    // With true as the second argument the string is a conversation, not an employee. Both lookups
    // describe the same tool use and must agree.
    EXPECT_EQ(h->liveState().liveActivity("s", true), phrase);
    h->liveState().handleLive(ended("e", "s"));
    EXPECT_FALSE(h->liveState().liveActivity(std::string("e")));
    EXPECT_FALSE(h->liveState().liveActivity("s", true));
    EXPECT_EQ(h->liveState().liveSessionOwner("s"), std::optional<std::string>("e"));
}

// The desktop's phrases, not the phone's shorter table: plan approval, other servers' tools
// and the vault and browser tools read as the chat reads them.
TEST_F(LiveModelTest, LiveActivityReadsTheDesktopPhrases) {
    struct LivePhraseCase {
        std::string tool;
        std::string input;
        std::string phrase;
    };
    // The first two tools fall back to their names, the second without its "mcp__" prefix. The
    // last two take their wording from the input: the login's name, and "Slack" from the first
    // part of SLACK_POST_MESSAGE.
    for (const auto& c : std::vector<LivePhraseCase>{
             {"ExitPlanMode", R"({"plan":"Ship it"})", "ExitPlanMode"},
             {"mcp__github__create_issue", "{}", "github__create_issue"},
             {"mcp__didid__browser_login", R"({"login":"GitHub"})", "Signed in with GitHub from the vault"},
             {"mcp__didid__apps_run", R"({"action":"SLACK_POST_MESSAGE"})", "Used Slack"},
         }) {
        h->liveState().handleLive(started("e", "s"));
        h->liveState().handleLive(tool("e", "s", c.tool, c.input));
        EXPECT_EQ(h->liveState().liveActivity(std::string("e")), c.phrase) << c.tool;
        EXPECT_EQ(h->liveState().liveActivity("s", true), c.phrase) << c.tool;
        // Ending the turn clears the tool, so a phrase left over from one case cannot satisfy the
        // next.
        h->liveState().handleLive(ended("e", "s"));
    }
}

// An app step reads with the open workspace's connection names, read off the GUI thread and
// followed: a connection added while the tool is in use renames it at once, and another
// workspace's connections never name it.
TEST_F(LiveModelTest, LiveActivityNamesTheOpenWorkspacesApps) {
    auto make = [&](const char* name, const char* chief) {
        return h.call([&](OfficeService& s) {
            return s.createCompany(name, "", SpaceTheme::defaultTheme(), std::string(chief), "sonnet", "General",
                                   std::nullopt).id;
        });
    };
    std::string acme = make("Acme", "Sam"), other = make("Other", "Kim");
    // The other workspace's connection for the same app exists before anything is selected, so a
    // lookup that ignored the workspace would show "Drive of Other" in the first check.
    h.call([&](OfficeService& s) {
        s.saveConnection(AppConnection::make(other, "googledrive", "Drive of Other", std::nullopt, "acc-9",
                                             AppConnection::Status::active));
        return 0;
    });
    // Created before the first selection and read at the very end, so that both workspace switches
    // and the rename fall within it.
    GuiBlockingLog blocking;
    h->select(acme);
    std::vector<unsigned> masks;
    QObject::connect(&h->liveState(), &LiveState::liveChanged, [&](unsigned m) { masks.push_back(m); });
    h->liveState().handleLive(started("e", "s"));
    h->liveState().handleLive(tool("e", "s", "mcp__didid__apps_run", R"({"action":"GOOGLEDRIVE_UPLOAD_FILE"})"));
    auto phrases = [&] {
        return std::pair{h->liveState().liveActivity(std::string("e")).value_or(""),
                         h->liveState().liveActivity("s", true).value_or("")};
    };
    // Acme has no connection yet, so the name is made from the action itself:
    // GOOGLEDRIVE_UPLOAD_FILE gives "Googledrive".
    EXPECT_EQ(phrases(), (std::pair<std::string, std::string>{"Used Googledrive", "Used Googledrive"}));

    h.call([&](OfficeService& s) {
        s.saveConnection(AppConnection::make(acme, "googledrive", "Google Drive", std::nullopt, "acc-1",
                                             AppConnection::Status::active));
        return 0;
    });
    // Drops the masks of the turn start and the tool use, which would otherwise satisfy the checks
    // on the last mask below.
    masks.clear();
    ASSERT_TRUE(waitUntil([&] { return phrases().first == "Used Google Drive"; })) << phrases().first;
    EXPECT_EQ(phrases().second, "Used Google Drive");
    // Whoever shows the line hears of the new name.
    ASSERT_FALSE(masks.empty());
    // The bits are tested one by one, since the mask may carry others. Both are needed because the
    // line is shown by employee and by conversation.
    EXPECT_TRUE(masks.back() & LiveActivity::fLastTool);
    EXPECT_TRUE(masks.back() & LiveActivity::fSessionTool);

    // No new tool event is sent: switching the workspace alone must rename the step still in use.
    h->select(other);
    ASSERT_TRUE(waitUntil([&] { return phrases().first == "Used Drive of Other"; })) << phrases().first;
    EXPECT_EQ(blocking.seen(), std::vector<std::string>{});
}

TEST_F(LiveModelTest, EventsFromTheEngineArriveInOrderInFewBatches) {
    h.start();
    auto feed = h->engine()->live();
    // Events are sent from a thread other than the one that reads the state. Each carries one
    // digit, so the finished text is "0123456789" twenty times over, and a lost event leaves it
    // short of 200 characters.
    std::thread sender([&] {
        for (int i = 0; i < 200; ++i)
            feed->send(text("e", "s", std::to_string(i % 10)));
    });
    sender.join();
    std::string expected;
    for (int i = 0; i < 200; ++i)
        expected += std::to_string(i % 10);
    // Waits for the length only and compares the content afterwards, so events in the wrong order
    // fail with both strings shown instead of a bare timeout. find() is used because the entry
    // does not exist until the first event lands.
    ASSERT_TRUE(waitUntil([&] {
        auto it = h->liveState().live().partialText.find("e");
        return it != h->liveState().live().partialText.end() && it->second.size() == expected.size();
    }));
    EXPECT_EQ(h->liveState().live().partialText.at("e"), expected);
}

} // namespace
} // namespace didid::test
