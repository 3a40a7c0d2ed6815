// Pages of run events against the turns built from them, written as a short outline:
// "r1@2 open1: tools[2=5 3] text4 agent[6{7 n8}] res9" is run r1 starting at event 2's time,
// opened by event 1, with a group of calls 2 (result 5) and 3, text 4, a sub-agent call 6
// with child call 7 and note 8, and result 9. Turns are joined by " / ".

#include "ui/chat/ChatTurn.h"
#include "ui/chat/TranscriptPage.h"

#include <gtest/gtest.h>

#include <sstream>

namespace didid::test {
namespace {

using EK = RunEventKind;

// One event of a page; its stored id doubles as its time in seconds.
struct TurnEv {
    RunEvent e;
    // An event without a stored id gets time 0 through value_or(0). Otherwise the id becomes
    // milliseconds, so id 3 is stored as 3000 ms and shows up as "@3" in an outline.
    TurnEv(std::optional<int64_t> id, std::string run, EK kind) {
        e.id = id;
        e.runId = std::move(run);
        e.kind = kind;
        e.ts = fromMillis(id.value_or(0) * 1000);
    }
    // The setters assign through the comma operator and then yield *this, so calls can be chained
    // on one temporary. They return an lvalue reference, which is why the helpers below have to
    // std::move the end of the chain to avoid a copy.
    TurnEv& tool(std::optional<std::string> name) { return e.toolName = std::move(name), *this; }
    TurnEv& use(std::string id) { return e.toolUseId = std::move(id), *this; }
    TurnEv& parent(std::string id) { return e.parentToolUseId = std::move(id), *this; }
    TurnEv& text(std::string t) { return e.text = std::move(t), *this; }
    // Overrides the time and leaves the id alone, for cases where the two must differ. An event
    // with no id and at(7) gives a turn starting "@7" while its item still prints as "-".
    TurnEv& at(int64_t seconds) { return e.ts = fromMillis(seconds * 1000), *this; }
    // Implicit on purpose: it lets a braced list of TurnEv chains initialise a
    // std::vector<RunEvent> directly, which the case tables below rely on.
    operator RunEvent() const { return e; }
};

TurnEv turnEv(int64_t id, std::string run, EK kind) { return TurnEv(id, std::move(run), kind); }
// The default name makes an ordinary call that joins a group. Pass "Task" or "Agent" for a call
// that must stand alone as an agent item; the match is case-sensitive, as the lower-case "agent"
// case shows.
TurnEv turnCall(int64_t id, std::string run, std::string useId, std::string name = "Read") {
    // The chain refers to a temporary that dies at the end of this statement. Returning by value
    // moves the event out before that happens; returning a reference here would dangle.
    return std::move(turnEv(id, std::move(run), EK::toolUse).use(std::move(useId)).tool(std::move(name)));
}
// A result finds its call by use id within the same run, so both must match the call's. A result
// with a known use id but another run stays unattached.
TurnEv turnResult(int64_t id, std::string run, std::string useId) {
    return std::move(turnEv(id, std::move(run), EK::toolResult).use(std::move(useId)));
}
// The record travels as JSON in the event's text, so a test using this also exercises parsing it
// back while the turns are built.
TurnEv turnSubagent(int64_t id, std::string run, const SubagentEvent& record) {
    return std::move(turnEv(id, std::move(run), EK::subagent).text(record.json()));
}

// A dash keeps a missing id apart from a stored id of 0, which the id() of an item or call does
// not do.
std::string turnEventId(const RunEvent& e) { return e.id ? std::to_string(*e.id) : "-"; }

// Writes a call and, by recursion, the calls nested in it. Call 2 with result 10, child 3 (result
// 9, itself holding call 4 with result 5) and note 7 comes out as "2=10{3=9{4=5} n7}". A merged
// sub-agent record shows just as "+sub"; its fields need checks of their own.
void turnOutlineCall(std::ostringstream& out, const ChatTurn::ToolCall& call) {
    out << turnEventId(call.use);
    if (call.result) out << "=" << turnEventId(*call.result);
    if (call.subagent) out << "+sub";
    // A call with nothing inside ends here, so plain calls carry no empty braces.
    if (call.children.empty() && call.notes.empty()) return;
    out << "{";
    // Shared by both loops, so the first note is set off by a space when children came before it
    // but not when it directly follows the brace: "{7 n8}" against "{n8}".
    bool first = true;
    for (const auto& child : call.children) {
        out << (first ? "" : " ");
        turnOutlineCall(out, child);
        first = false;
    }
    for (const auto& note : call.notes) {
        out << (first ? "n" : " n") << turnEventId(note);
        first = false;
    }
    out << "}";
}

// Turns, items and calls are written in the order they are stored, so a wrong order fails a
// comparison just as a missing event does. Payloads are left out: two events with the same id but
// different text look alike here, which is why some tests also compare by value.
std::string turnOutline(const std::vector<ChatTurn>& turns) {
    std::ostringstream out;
    for (size_t t = 0; t < turns.size(); ++t) {
        const auto& turn = turns[t];
        if (t) out << " / ";
        // Integer division drops any part of a second, which loses nothing for events whose times
        // are set from whole seconds.
        out << turn.id << "@" << toMillis(turn.start) / 1000;
        if (turn.opener) out << " open" << turnEventId(*turn.opener);
        out << ":";
        using IK = ChatTurn::Item::Kind;
        for (const auto& item : turn.items) {
            // The first four kinds carry their one event in item.event, which is dereferenced
            // without a check. The tools and agent kinds carry their events in item.calls instead.
            // A new kind needs a case here, or its items would vanish from the outline.
            switch (item.kind) {
            case IK::text: out << " text" << turnEventId(*item.event); break;
            case IK::thinking: out << " think" << turnEventId(*item.event); break;
            case IK::notice: out << " notice" << turnEventId(*item.event); break;
            case IK::human: out << " human" << turnEventId(*item.event); break;
            case IK::tools:
            case IK::agent:
                out << (item.kind == IK::tools ? " tools[" : " agent[");
                for (size_t c = 0; c < item.calls.size(); ++c) {
                    if (c) out << " ";
                    turnOutlineCall(out, item.calls[c]);
                }
                out << "]";
                break;
            }
        }
        if (turn.result) out << " res" << turnEventId(*turn.result);
    }
    return out.str();
}

struct TurnCase {
    // Serves as the printed parameter and, after cleaning, as part of the test's name, so it must
    // stay unique within the table.
    const char* name;
    std::vector<RunEvent> events;
    std::string expected;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TurnCase. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.name; }

class ChatTurnBuildTable : public ::testing::TestWithParam<TurnCase> {};

TEST_P(ChatTurnBuildTable, Outline) {
    EXPECT_EQ(turnOutline(ChatTurn::build(GetParam().events)), GetParam().expected);
}

// In the case nested two deep, call 3 names "t1" as parent and goes inside call 2, and call 4
// names "t2" and goes inside call 3. Text 7 under "t1" becomes note n7, while thinking 6 and
// stderr 8 leave no trace. In the cycle of three, call 1 leads through 2 and 3 to call 4, which
// again has use id "a"; its child would be call 2, already shown, so the nesting ends there.
// Without a top-level call to start from, a cycle is not reached at all.
INSTANTIATE_TEST_SUITE_P(
    Pages, ChatTurnBuildTable,
    ::testing::Values(
        TurnCase{"empty page", {}, ""},
        TurnCase{"a run of events that add nothing still has a turn from its first time",
                 {turnEv(3, "r1", EK::status), turnEv(4, "r1", EK::terminalMarker), turnResult(5, "r1", "x"),
                  turnEv(6, "r1", EK::subagent).text("not a record")},
                 "r1@3:"},
        TurnCase{"interleaved runs each keep their own events in order of first appearance",
                 {turnEv(1, "r1", EK::wake), turnEv(2, "r2", EK::humanMessage), turnEv(3, "r1", EK::assistantText),
                  turnCall(4, "r2", "u4"), turnEv(5, "r1", EK::result), turnCall(6, "r2", "u6")},
                 "r1@1 open1: text3 res5 / r2@2 open2: tools[4 6]"},
        TurnCase{"three calls in a row make one group",
                 {turnEv(1, "r", EK::wake), turnCall(2, "r", "a"), turnCall(3, "r", "b", "Bash"), turnCall(4, "r", "c", "Grep")},
                 "r@1 open1: tools[2 3 4]"},
        TurnCase{"text between calls splits the group",
                 {turnCall(1, "r", "a"), turnEv(2, "r", EK::assistantText), turnCall(3, "r", "b")},
                 "r@1: tools[1] text2 tools[3]"},
        TurnCase{"a Task or Agent call stands alone and splits the group",
                 {turnCall(1, "r", "a"), turnCall(2, "r", "t", "Task"), turnCall(3, "r", "b"), turnCall(4, "r", "g", "Agent"),
                  turnCall(5, "r", "c")},
                 "r@1: tools[1] agent[2] tools[3] agent[4] tools[5]"},
        TurnCase{"lower-case agent and a call without a name join the group",
                 {turnCall(1, "r", "a", "agent"), turnEv(2, "r", EK::toolUse).use("b"), turnCall(3, "r", "c")},
                 "r@1: tools[1 2 3]"},
        TurnCase{"thinking, notices and a later CEO message split groups; a result, status and another run do "
                 "not",
                 {turnEv(1, "r", EK::humanMessage), turnCall(2, "r", "a"), turnResult(3, "r", "a"), turnEv(4, "r", EK::status),
                  turnEv(5, "q", EK::assistantText), turnCall(6, "r", "b"), turnEv(7, "r", EK::thinking), turnCall(8, "r", "c"),
                  turnEv(9, "r", EK::stderr), turnEv(10, "r", EK::breaker), turnEv(11, "r", EK::system), turnEv(12, "r", EK::humanMessage),
                  turnCall(13, "r", "d")},
                 "r@1 open1: tools[2=3 6] think7 tools[8] notice9 notice10 notice11 human12 tools[13] / q@5: text5"},
        TurnCase{"a result before its call still counts; of two results the later one",
                 {turnResult(1, "r", "a"), turnCall(2, "r", "a"), turnResult(3, "r", "b"), turnCall(4, "r", "b"),
                  turnResult(5, "r", "b")},
                 "r@1: tools[2=1 4=5]"},
        TurnCase{"a second wake is dropped; the last result counts",
                 {turnEv(1, "r", EK::wake), turnEv(2, "r", EK::assistantText), turnEv(3, "r", EK::wake), turnEv(4, "r", EK::result),
                  turnEv(5, "r", EK::result)},
                 "r@1 open1: text2 res5"},
        TurnCase{"a run that starts with text gets its opener later without moving its items",
                 {turnEv(1, "r", EK::assistantText), turnCall(2, "r", "a"), turnEv(3, "r", EK::wake), turnCall(4, "r", "b")},
                 "r@1 open3: text1 tools[2 4]"},
        TurnCase{"calls nested two deep, each with its own result; a sub-agent's thinking shows nowhere and its "
                 "text becomes notes",
                 {turnEv(1, "r", EK::wake), turnCall(2, "r", "t1", "Task"), turnCall(3, "r", "t2", "Agent").parent("t1"),
                  turnCall(4, "r", "g", "Grep").parent("t2"), turnResult(5, "r", "g").parent("t2"),
                  turnEv(6, "r", EK::thinking).parent("t1"), turnEv(7, "r", EK::assistantText).parent("t1"),
                  turnEv(8, "r", EK::stderr).parent("t2"), turnResult(9, "r", "t2").parent("t1"), turnResult(10, "r", "t1"),
                  turnEv(11, "r", EK::assistantText)},
                 "r@1 open1: agent[2=10{3=9{4=5} n7}] text11"},
        TurnCase{"inner activity whose call is not in the page shows nowhere",
                 {turnEv(1, "r", EK::wake), turnCall(2, "r", "x").parent("gone"), turnEv(3, "r", EK::assistantText).parent("gone"),
                  turnResult(4, "r", "nothing")},
                 "r@1 open1:"},
        TurnCase{"an event without a stored id",
                 {TurnEv(std::nullopt, "r", EK::assistantText).at(7), TurnEv(std::nullopt, "r", EK::toolUse).use("a")},
                 "r@7: text- tools[-]"},
        TurnCase{"a call that names itself as its parent is shown once, without nesting for ever",
                 {turnCall(1, "r", "a"), turnCall(2, "r", "a").parent("a"), turnResult(3, "r", "a")},
                 "r@1: tools[1=3{2=3}]"},
        TurnCase{"a cycle of three parent ids below a call shows each call once",
                 {turnCall(1, "r", "a", "Task"), turnCall(2, "r", "b").parent("a"), turnCall(3, "r", "c").parent("b"),
                  turnCall(4, "r", "a").parent("c")},
                 "r@1: agent[1{2{3{4}}}]"},
        TurnCase{"a cycle with no call outside it shows nothing",
                 {turnEv(1, "r", EK::wake), turnCall(2, "r", "a").parent("c"), turnCall(3, "r", "b").parent("a"),
                  turnCall(4, "r", "c").parent("b")},
                 "r@1 open1:"}),
    [](const auto& info) {
        // GoogleTest wants parameter names of letters, digits and underscores, without duplicates.
        // Spaces and punctuation all become "_", so two case names that differ just in punctuation
        // would collide.
        std::string n = info.param.name;
        // The cast matters because std::isalnum is undefined for negative values, which a plain
        // char can hold for bytes outside ASCII.
        for (auto& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// The outline shows ids alone, so this test compares whole events, text included. The empty text
// of event 2 must still produce an item, not be skipped as having nothing to show.
TEST(ChatTurnBuild, EmptyAssistantTextIsStillAnItemAndPayloadsAreTheEvents) {
    std::vector<RunEvent> page{turnEv(1, "r", EK::wake).text("wake up"), turnEv(2, "r", EK::assistantText).text(""),
                               turnCall(3, "r", "a").text(R"({"file_path":"/x"})"),
                               turnResult(4, "r", "a").text("contents")};
    auto turns = ChatTurn::build(page);
    // Asserted, not expected, because the lines below index into the vector and would read past
    // its end if the build came out short.
    ASSERT_EQ(turns.size(), 1u);
    // Comparing an optional with a plain event is true just when it holds a value equal to that
    // event, so this also checks that the opener is there.
    EXPECT_EQ(turns[0].opener, page[0]);
    ASSERT_EQ(turns[0].items.size(), 2u);
    EXPECT_EQ(turns[0].items[0].event, page[1]);
    EXPECT_EQ(turns[0].items[1].calls[0].use, page[2]);
    EXPECT_EQ(turns[0].items[1].calls[0].result, page[3]);
}

// A group keeps the id of its first call while it grows: with call 10 alone and with calls 10 and
// 12 the item's id stays 10. The status event between the two calls does not split them.
TEST(ChatTurnBuild, ItemIdsFollowTheFirstCallOfAGroup) {
    std::vector<RunEvent> page{turnCall(10, "r", "a"), turnEv(11, "r", EK::status)};
    auto one = ChatTurn::build(page);
    page.push_back(turnCall(12, "r", "b"));
    auto two = ChatTurn::build(page);
    ASSERT_EQ(one[0].items.size(), 1u);
    ASSERT_EQ(two[0].items.size(), 1u);
    EXPECT_EQ(one[0].items[0].id(), 10);
    EXPECT_EQ(two[0].items[0].id(), 10);
    EXPECT_EQ(two[0].items[0].calls[1].id(), 12);
    // The id stayed but the contents grew, so the turns must differ by value; an unchanged id
    // alone does not mean an unchanged item.
    EXPECT_NE(one[0], two[0]);

    // Items whose events have no stored id report 0, and both items here do. Such ids are
    // therefore not unique within a turn.
    auto noId = ChatTurn::build({TurnEv(std::nullopt, "r", EK::thinking), TurnEv(std::nullopt, "r", EK::toolUse)});
    EXPECT_EQ(noId[0].items[0].id(), 0);
    EXPECT_EQ(noId[0].items[1].id(), 0);
}

// A turn that gained nothing compares equal to its earlier build, so a list can leave it be;
// a result arriving for one call changes only that call's turn.
TEST(ChatTurnBuild, TurnsCompareByValue) {
    std::vector<RunEvent> page{turnEv(1, "r1", EK::wake), turnCall(2, "r1", "a"), turnEv(3, "r1", EK::result),
                               turnEv(4, "r2", EK::wake), turnCall(5, "r2", "b")};
    auto before = ChatTurn::build(page);
    // The result carries run r2 and use id "b", so it belongs to call 5. The turn of r1 has no
    // part in it and must come out equal to its earlier build.
    page.push_back(turnResult(6, "r2", "b").text("done"));
    auto after = ChatTurn::build(page);
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(before[0], after[0]);
    EXPECT_NE(before[1], after[1]);
    // Building twice from the same page gives equal turns, so a difference found by comparison
    // comes from the events and not from the building.
    EXPECT_EQ(ChatTurn::build(page), after);
}

// A page followed delivery by delivery: the turns brought up to date after each one equal
// the turns built from the whole page, whether the step was plain (advanced) or not (built
// again, as the transcript does). `advanced` says which deliveries took the plain step.
struct AdvanceCase {
    const char* name;
    // The number of events the page may hold. With a limit of 3 and events 1 to 3 on the page,
    // delivering 4 pushes out 1. The turn's start then moves to 2, although event 2 is a status
    // that adds no item.
    size_t limit;
    std::vector<RunEvent> first;
    // Each inner list arrives as one step, and the turns are checked after it. Splitting a list in
    // two would test different steps, even though the final page might be the same.
    std::vector<std::vector<RunEvent>> deliveries;
    std::vector<bool> advanced;
};

TEST(ChatTurnAdvance, FollowedPagesMatchAWholeBuild) {
    // The refused steps are those with a sub-agent's call arriving or leaving, a call that an
    // earlier event already names as its parent, an opener leaving, and a burst larger than the
    // page. Ordinary calls, results and texts may come and go in plain steps, even when the runs
    // change order: with a limit of 3, dropping event 1 of r1 puts r2 first, since its event 2 is
    // now the oldest.
    const AdvanceCase cases[] = {
        {"text, thinking and notices grow the tail turn, then its result",
         10,
         {turnEv(1, "r1", EK::wake), turnEv(2, "r1", EK::assistantText)},
         {{turnEv(3, "r1", EK::assistantText)},
          {turnEv(4, "r1", EK::thinking), turnEv(5, "r1", EK::stderr), turnEv(6, "r1", EK::status)},
          {turnEv(7, "r1", EK::result)}},
         {true, true, true}},
        {"a new run opens a turn after the finished one; a later message is an item",
         10,
         {turnEv(1, "r1", EK::wake), turnEv(2, "r1", EK::assistantText), turnEv(3, "r1", EK::result)},
         {{turnEv(4, "r2", EK::humanMessage).at(9), turnEv(5, "r2", EK::assistantText)},
          {turnEv(6, "r2", EK::humanMessage), turnEv(7, "r2", EK::wake)}},
         {true, true}},
        {"a full page drops the oldest items of the turn and moves its start",
         3,
         {turnEv(1, "r1", EK::assistantText), turnEv(2, "r1", EK::status), turnEv(3, "r1", EK::thinking)},
         {{turnEv(4, "r1", EK::assistantText)}, {turnEv(5, "r1", EK::assistantText), turnEv(6, "r1", EK::system)}},
         {true, true}},
        {"interleaved runs change places when the front goes",
         3,
         {turnEv(1, "r1", EK::assistantText), turnEv(2, "r2", EK::assistantText), turnEv(3, "r1", EK::assistantText)},
         {{turnEv(4, "r2", EK::assistantText)}, {turnEv(5, "r3", EK::breaker)}},
         {true, true}},
        {"a run with no event left on the page is gone",
         2,
         {turnEv(1, "r1", EK::assistantText), turnEv(2, "r2", EK::assistantText)},
         {{turnEv(3, "r2", EK::terminalMarker)}},
         {true}},
        {"calls and results join as they come; a sub-agent's call and nested events are built again",
         10,
         {turnEv(1, "r1", EK::wake), turnEv(2, "r1", EK::assistantText)},
         {{turnCall(3, "r1", "a")},
          {turnEv(4, "r1", EK::assistantText)},
          {turnResult(5, "r1", "a")},
          {turnCall(6, "r1", "t", "Task"), turnEv(7, "r1", EK::assistantText).parent("t")},
          {turnEv(8, "r1", EK::result)}},
         {true, true, true, false, true}},
        {"a group grows call by call, each taking its result when it comes",
         20,
         {turnEv(1, "r1", EK::wake), turnEv(2, "r1", EK::assistantText)},
         {{turnCall(3, "r1", "a")},
          {turnResult(4, "r1", "a"), turnCall(5, "r1", "b")},
          {turnEv(6, "r1", EK::assistantText)},
          {turnCall(7, "r1", "c"), turnResult(8, "r1", "c")},
          {turnResult(9, "r1", "b"), turnResult(10, "r2", "c")}},
         {true, true, true, true, true}},
        {"a call finds a result that came before it; calls sharing an id share their result",
         10,
         {turnEv(1, "r1", EK::wake), turnResult(2, "r1", "z")},
         {{turnCall(3, "r1", "z")}, {turnCall(4, "r1", "a")}, {turnCall(5, "r1", "a")}, {turnResult(6, "r1", "a")}},
         {true, true, true, true}},
        {"a call an earlier event nests under is built again",
         10,
         {turnEv(1, "r1", EK::assistantText).parent("q")},
         {{turnCall(2, "r1", "q")}},
         {false}},
        {"a full page lets its oldest calls and results go",
         3,
         {turnCall(1, "r1", "a"), turnResult(2, "r1", "a"), turnCall(3, "r1", "b")},
         {{turnResult(4, "r1", "b")}, {turnEv(5, "r1", EK::assistantText)}, {turnCall(6, "r1", "c")},
          {turnResult(7, "r1", "c")}},
         {true, true, true, true}},
        {"a result leaving the page leaves its call without one",
         3,
         {turnResult(1, "r1", "a"), turnCall(2, "r1", "a"), turnEv(3, "r1", EK::assistantText)},
         {{turnEv(4, "r1", EK::assistantText)}},
         {true}},
        {"a sub-agent's call leaving the page is built again",
         2,
         {turnCall(1, "r1", "t", "Agent"), turnEv(2, "r1", EK::assistantText)},
         {{turnEv(3, "r1", EK::assistantText)}},
         {false}},
        {"an opener or a result leaving the page is built again",
         2,
         {turnEv(1, "r1", EK::wake), turnEv(2, "r1", EK::assistantText)},
         {{turnEv(3, "r1", EK::humanMessage)}, {turnEv(4, "r1", EK::result)}, {turnEv(5, "r2", EK::assistantText)}},
         {false, true, false}},
        {"a burst larger than the page is built again",
         2,
         {turnEv(1, "r1", EK::assistantText)},
         {{turnEv(2, "r1", EK::assistantText), turnEv(3, "r1", EK::assistantText), turnEv(4, "r2", EK::assistantText),
           turnEv(5, "r2", EK::assistantText)}},
         {false}},
    };
    for (const auto& c : cases) {
        // All cases run in one test, so the trace is what tells a reader of a failure which case
        // it came from; the inner one adds the delivery.
        SCOPED_TRACE(c.name);
        TranscriptPage page;
        // The opening page is taken with true and the whole first list; the deliveries below are
        // taken with false and just their new events.
        page.take({true, c.first}, c.limit);
        auto turns = ChatTurn::build(page.events);
        // One flag per delivery is required, since c.advanced[d] below is read without a bounds
        // check.
        ASSERT_EQ(c.deliveries.size(), c.advanced.size());
        for (size_t d = 0; d < c.deliveries.size(); ++d) {
            SCOPED_TRACE("delivery " + std::to_string(d));
            // Must be read before take changes the page: together with the dropped events it tells
            // how many events at the end are new.
            size_t held = page.events.size();
            std::vector<RunEvent> dropped;
            ASSERT_TRUE(page.take({false, c.deliveries[d]}, c.limit, &dropped));
            // Of the events held before, held - dropped.size() remain, and the rest of the page is
            // new. With 3 held, 1 dropped and 3 on the page now, 2 remain and 1 is new. The size
            // check has to come first: in the burst case 1 event is held, 4 arrive and the limit
            // is 2, so 3 go, and the unsigned subtraction 1 - 3 would wrap round.
            bool advanced = dropped.size() <= held &&
                            ChatTurn::advance(turns, page.events, page.events.size() - (held - dropped.size()), dropped);
            // A refused step replaces the turns entirely, so nothing advance may have left in them
            // is carried on, and the next delivery starts from correct turns.
            if (!advanced) turns = ChatTurn::build(page.events);
            auto whole = ChatTurn::build(page.events);
            // Without this check an advance that refused each step would pass, because the rebuilt
            // turns trivially equal the whole build.
            EXPECT_EQ(advanced, c.advanced[d]);
            // Compared as text first because a differing outline is easy to read in a failure. The
            // comparison by value after it also catches differences in payloads that the outline
            // leaves out.
            EXPECT_EQ(turnOutline(turns), turnOutline(whole));
            EXPECT_EQ(turns, whole);
        }
    }
}

// The task id is the same for all records, so the tests can tell them apart by tool use id alone.
// Passing nullopt gives a record that names no call.
SubagentEvent subagentRecord(SubagentEvent::Phase phase, std::optional<std::string> useId, std::string description) {
    SubagentEvent r;
    r.phase = phase;
    r.taskId = "task";
    r.toolUseId = std::move(useId);
    r.description = std::move(description);
    return r;
}

TEST(ChatTurnBuild, SubagentRecordsMergeByToolUseId) {
    using P = SubagentEvent::Phase;
    auto started = subagentRecord(P::started, "t", "Survey the code");
    started.agentType = "Explore";
    started.kind = "local_agent";
    started.background = true;
    // The empty description and the unset agent type and kind stand for fields a progress record
    // does not know; merging it must not wipe what the started record said.
    auto progress = subagentRecord(P::progress, "t", "");
    progress.tokens = 1200;
    progress.toolUses = 3;
    auto finished = subagentRecord(P::finished, "t", "Surveyed");
    finished.summary = "All read";
    finished.tokens = 2000;
    // Comes after the finished record with its own description and a lower token count, so any
    // field it wrongly overwrote would show.
    auto late = subagentRecord(P::progress, "t", "late");
    late.tokens = 99;
    auto noUse = subagentRecord(P::finished, std::nullopt, "lost");

    // Puts Task call 1 with use id "t" in front of the given records, which is why those start at
    // id 2, and returns what the call ended up with. The page is taken by value, so the insertion
    // stays local. at() throws on a missing turn, item or call, which fails the test instead of
    // reading out of bounds.
    auto subOf = [](std::vector<RunEvent> page) {
        page.insert(page.begin(), turnCall(1, "r", "t", "Task"));
        auto turns = ChatTurn::build(page);
        return turns.at(0).items.at(0).calls.at(0).subagent;
    };

    auto merged = subOf({turnSubagent(2, "r", started), turnSubagent(3, "r", progress)});
    ASSERT_TRUE(merged);
    // The phase, tokens and tool uses come from the later record, the description, agent type and
    // kind from the earlier one.
    EXPECT_EQ(merged->phase, P::progress);
    EXPECT_EQ(merged->description, "Survey the code");
    EXPECT_EQ(merged->agentType, std::optional<std::string>("Explore"));
    EXPECT_EQ(merged->kind, std::optional<std::string>("local_agent"));
    EXPECT_TRUE(merged->background);
    EXPECT_EQ(merged->tokens, std::optional<int64_t>(1200));
    EXPECT_EQ(merged->toolUses, std::optional<int64_t>(3));

    auto done = subOf({turnSubagent(2, "r", started), turnSubagent(3, "r", finished), turnSubagent(4, "r", late)});
    ASSERT_TRUE(done);
    // Finished is final: the late progress record changes neither the phase, nor "Surveyed", nor
    // the 2000 tokens to its own 99. The finished description did replace the started one, since
    // it is not empty.
    EXPECT_EQ(done->phase, P::finished);
    EXPECT_EQ(done->description, "Surveyed");
    EXPECT_EQ(done->summary, std::optional<std::string>("All read"));
    EXPECT_EQ(done->tokens, std::optional<int64_t>(2000));
    // Set by the started record alone, so it has to survive the merge with the finished one.
    EXPECT_TRUE(done->background);

    // Neither event may reach the call: the first record has no tool use id, and the text of the
    // second is not valid JSON. The call itself is still built, or at() in subOf would throw.
    EXPECT_FALSE(subOf({turnSubagent(2, "r", noUse), turnEv(3, "r", EK::subagent).text("{oops")}));
    // A record standing in the page before its call still reaches it.
    auto early = ChatTurn::build({turnSubagent(1, "r", finished), turnCall(2, "r", "t", "Task")});
    ASSERT_EQ(early.size(), 1u);
    // Compares the entire record, so it also shows that the fields set on it come back unchanged
    // from the JSON in the event's text.
    EXPECT_EQ(early[0].items.at(0).calls.at(0).subagent, finished);
}

} // namespace
} // namespace didid::test
