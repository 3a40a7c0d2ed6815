// The output of one agent on its way to the rows and the live feed.

#include "SessionFixture.h"

#include "core/text/TextUtil.h"

namespace didid::test {
namespace {

using Json = nlohmann::json;

class OutputTest : public SessionFixture {};

std::string partialLine(const std::string& text) {
    return Json{{"type", "stream_event"},
                {"parent_tool_use_id", nullptr},
                {"event", {{"type", "content_block_delta"}, {"delta", {{"type", "text_delta"}, {"text", text}}}}}}
               .dump() +
           "\n";
}

// The turn's live events, streamed text as its text and the rest by kind.
std::vector<std::string> turnEvents(const std::vector<LiveEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) {
        if (auto* p = e.as<LiveEvent::PartialText>()) out.push_back("text:" + p->text);
        else if (auto* t = e.as<LiveEvent::ToolActivity>()) out.push_back("tool:" + t->name);
        else if (e.as<LiveEvent::TurnStarted>()) out.push_back("started");
        else if (e.as<LiveEvent::TurnEnded>()) out.push_back("ended");
    }
    return out;
}

// Pieces of streamed text that arrive in one read go to the feed as one event, and
// nothing overtakes them: neither the tool call that follows them nor the turn's end.
TEST_F(OutputTest, StreamedPiecesOfOneReadReachTheFeedJoinedAndInOrder) {
    auto e = addEmployee("e1");
    addMessage(e.id, "Go", ActorKind::employee);
    std::string toolUse = Json{{"type", "assistant"},
                               {"message",
                                {{"content", Json::array({{{"type", "tool_use"},
                                                           {"id", "tu1"},
                                                           {"name", "Bash"},
                                                           {"input", {{"command", "make"}}}}})}}}}
                              .dump() +
                          "\n";
    std::string result = R"({"type":"result","subtype":"success","is_error":false,"num_turns":1,"total_cost_usd":0,"result":""})"
                         "\n";
    // One write, well under the pipe's atomic size: one read takes it whole.
    std::string burst = partialLine("Hel") + partialLine("lo") + toolUse + partialLine(" wor") + partialLine("ld") + result;
    setScenario({{"turn", Json::array({Json{{"init", Json::object()}}, Json{{"raw", burst}}})}});

    ASSERT_TRUE(wait(hub->session(e.id)->runWake()));
    EXPECT_EQ(turnEvents(liveEvents()),
              (std::vector<std::string>{"started", "text:Hello", "tool:Bash", "text: world", "ended"}));
}

// Text in the last line of a process that ends mid-turn still comes before the turn's end.
TEST_F(OutputTest, TextStreamedAsTheProcessEndsComesBeforeTheTurnsEnd) {
    auto e = addEmployee("e1");
    addMessage(e.id, "Go", ActorKind::employee);
    std::string last = partialLine("bye");
    last.pop_back(); // no line feed: decoded when the output ends
    setScenario({{"turn", Json::array({Json{{"init", Json::object()}}, Json{{"raw", last}}, Json{{"exit", 3}}})}});

    wait(hub->session(e.id)->runWake());
    EXPECT_EQ(turnEvents(liveEvents()), (std::vector<std::string>{"started", "text:bye", "ended"}));
}

// A streamed piece of many megabytes is not handed on whole to every subscriber of the
// feed: the event carries its last characters. The stored text stays whole.
TEST_F(OutputTest, AHugeStreamedPieceReachesTheFeedAsItsEnd) {
    auto e = addEmployee("e1");
    addMessage(e.id, "Go", ActorKind::employee);
    std::string big;
    for (int i = 0; big.size() < 3 * Conversation::kLiveTextLimit; ++i) big += "step " + std::to_string(i) + " \xC3\xA9 ";
    setScenario({{"turn", Json::array({Json{{"init", Json::object()}}, Json{{"partial", big}}, Json{{"text", big}},
                                      Json{{"result", Json::object()}}})}});

    ASSERT_TRUE(wait(hub->session(e.id)->runWake()));
    std::vector<std::string> texts;
    for (const auto& ev : liveEvents())
        if (auto* p = ev.as<LiveEvent::PartialText>()) texts.push_back(p->text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0] == suffixCharacters(big, Conversation::kLiveTextLimit));

    auto rs = runs(e.id);
    ASSERT_EQ(rs.size(), 1u);
    auto rows = runEvents(rs[0].id);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].kind, RunEventKind::assistantText);
    EXPECT_TRUE(rows[1].text == big);
}

// A text line of many megabytes is stored cut, saying so as a cut tool result does.
TEST_F(OutputTest, AHugeAssistantTextIsStoredCutAsAToolResultIs) {
    auto e = addEmployee("e1");
    addMessage(e.id, "Go", ActorKind::employee);
    const size_t size = size_t(20) << 20;
    std::string big(size, 'x');
    setScenario({{"turn", Json::array({Json{{"init", Json::object()}}, Json{{"text", big}},
                                      Json{{"result", {{"result", big}}}}})}});

    wait(hub->session(e.id)->runWake());
    auto rs = runs(e.id);
    ASSERT_EQ(rs.size(), 1u);
    auto rows = runEvents(rs[0].id);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[1].kind, RunEventKind::assistantText);
    const auto kept = size_t(Conversation::kAssistantTextLimit);
    EXPECT_TRUE(rows[1].text == std::string(kept, 'x') + "\n\u2026[truncated " + std::to_string(size - kept) + " chars]")
        << rows[1].text.size();
}

} // namespace
} // namespace didid::test
