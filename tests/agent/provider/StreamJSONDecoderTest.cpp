#include "agent/provider/StreamJSONDecoder.h"

#include <gtest/gtest.h>

#include <random>

using namespace didid;
using E = AgentEvent;

namespace {

std::vector<AgentEvent> decode(const std::string& line) {
    StreamJSONDecoder d;
    std::vector<AgentEvent> out;
    for (auto& e : d.feed(line + "\n")) out.push_back(e.event);
    return out;
}

AgentEvent one(const std::string& line) {
    auto events = decode(line);
    EXPECT_EQ(events.size(), 1u) << line;
    return events.empty() ? AgentEvent(E::Unknown{"<none>"}) : events.front();
}

} // namespace

TEST(StreamJSONDecoderTest, LinesWithoutEvents) {
    for (std::string line : {"", "   \t", "plain text", "[1,2]", "{\"type\":", "{} trailing", "\"text\""})
        EXPECT_TRUE(decode(line).empty()) << line;
}

TEST(StreamJSONDecoderTest, OneMessageToItsEvents) {
    struct Case {
        std::string line;
        std::vector<AgentEvent> events;
    };
    SubagentEvent started{SubagentEvent::Phase::started, "t1", "tu1", "Look around", "Explore", "local_agent", true};
    SubagentEvent progress;
    progress.phase = SubagentEvent::Phase::progress;
    progress.taskId = "t1";
    progress.agentType = "Explore";
    progress.summary = "Reading files";
    progress.tokens = 120;
    progress.toolUses = 3;
    progress.durationMs = 900;
    SubagentEvent finished;
    finished.phase = SubagentEvent::Phase::finished;
    finished.taskId = "t2";
    finished.status = "completed";

    TurnResult result;
    result.subtype = "success";
    result.text = "Done.";
    result.numTurns = 3;
    result.totalCostUSD = 0.0123;
    result.usage = {10, 5, 100, 20};
    result.permissionDenials = {"Bash", "tool"};
    result.sessionId = "s1";
    result.durationMs = 4200;
    result.contextWindow = 9;

    const std::vector<Case> cases = {
        {R"({"type":"system","subtype":"init","session_id":"s1","model":"m","tools":["Bash","Read"],"mcp_servers":[{"name":"didid","status":"connected"},{"status":"x"},{"name":"other"}],"fast_mode_state":"off","fast_mode_disabled_reason":"plan","slash_commands":["A","B","C"],"terminal_slash_commands":["C"],"permissionMode":"auto"})",
         {E::SessionInit{"s1", "m", {"Bash", "Read"}, {{"didid", "connected"}, {"other", ""}}},
          E::FastMode{"off", "plan"}, E::Commands{{"A", "B"}}, E::PermissionMode{"auto"}}},
        {R"({"type":"system","subtype":"init"})", {E::SessionInit{"", std::nullopt, {}, {}}}},
        {R"({"type":"system","subtype":"init","session_id":"s","slash_commands":[]})",
         {E::SessionInit{"s", std::nullopt, {}, {}}, E::Commands{{}}}},
        {R"({"type":"system","subtype":"init","session_id":"s","tools":["a",1]})", {E::SessionInit{"s", std::nullopt, {}, {}}}},
        {R"({"type":"system","subtype":"status","permissionMode":"plan"})", {E::PermissionMode{"plan"}}},
        {R"({"type":"system","subtype":"status"})", {E::Unknown{"system/status"}}},
        {R"({"type":"system"})", {E::Unknown{"system/"}}},
        {R"({"type":"system","subtype":"session_state_changed","state":"idle"})", {E::SessionState{"idle"}}},
        {R"({"type":"system","subtype":"task_started","task_id":"t1","tool_use_id":"tu1","description":"Look around","subagent_type":"Explore","task_type":"local_agent","is_backgrounded":true})",
         {E::Subagent{started}}},
        {R"({"type":"system","subtype":"task_progress","task_id":"t1","subagent_type":"Explore","description":"Reading files","usage":{"total_tokens":120,"tool_uses":3,"duration_ms":900}})",
         {E::Subagent{progress}}},
        {R"({"type":"system","subtype":"task_notification","task_id":"t2"})", {E::Subagent{finished}}},
        {R"({"type":"system","subtype":"task_started","description":"no id"})", {E::Unknown{"system/task_started"}}},
        {R"({"type":"assistant","message":{"content":[{"type":"text","text":""},{"type":"text","text":"Hi"},{"type":"thinking","thinking":"hmm"},{"type":"tool_use","id":"tu","input":{"b":1,"a":"x/y"}},{"type":"image"}],"usage":{"input_tokens":1,"output_tokens":2,"cache_read_input_tokens":3,"cache_creation_input_tokens":4}}})",
         {E::Text{"Hi", std::nullopt}, E::Thinking{"hmm"}, E::ToolUse{"tu", "tool", R"({"a":"x/y","b":1})", std::nullopt},
          E::Usage{{1, 2, 3, 4}}}},
        {R"({"type":"assistant","parent_tool_use_id":"p","message":{"content":[{"type":"text","text":"sub"},{"type":"tool_use","id":"t","name":"Read"}],"usage":{"input_tokens":1}}})",
         {E::Text{"sub", "p"}, E::ToolUse{"t", "Read", "{}", "p"}}},
        {R"({"type":"assistant","message":"nope"})", {}},
        {R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"tu","content":[{"type":"text","text":"A"},{"type":"image"},{"type":"other"},{"type":"text","text":"B"}],"is_error":true},{"type":"text","text":"x"},{"type":"tool_result","content":"plain"},{"type":"tool_result","tool_use_id":"n","content":7}]}})",
         {E::ToolResult{"tu", "A\n[image]\nB", true}, E::ToolResult{"", "plain", false}, E::ToolResult{"n", "", false}}},
        {R"({"type":"user","message":{"role":"user","content":"hello"}})", {}},
        {R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":""}}})",
         {E::PartialText{""}}},
        {R"({"type":"stream_event","parent_tool_use_id":null,"event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"He"}}})",
         {E::PartialText{"He"}}},
        {R"({"type":"stream_event","parent_tool_use_id":"p","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"x"}}})",
         {}},
        {R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"input_json_delta","partial_json":"{"}}})",
         {}},
        {R"({"type":"result","subtype":"success","is_error":false,"result":"Done.","num_turns":3,"total_cost_usd":0.0123,"usage":{"input_tokens":10,"output_tokens":5,"cache_read_input_tokens":100,"cache_creation_input_tokens":20},"permission_denials":[{"tool_name":"Bash"},{}],"session_id":"s1","duration_ms":4200.0,"modelUsage":{"a":{"contextWindow":5},"b":{"contextWindow":9},"c":{},"d":3}})",
         {E::Result{result}}},
        {R"({"type":"result"})", {E::Result{TurnResult{}}}},
        {R"({"type":"control_response","response":{"subtype":"success","request_id":"int-1"}})", {E::ControlResponse{"int-1"}}},
        {R"({"type":"control_response"})", {E::ControlResponse{""}}},
        {R"({"type":"rate_limit_event","rate_limit_info":{"status":"allowed_warning","resetsAt":90.5}})",
         {E::RateLimit{"allowed_warning", SecondsSinceEpoch(std::chrono::duration<double>(90.5))}}},
        {R"({"type":"rate_limit_event","rate_limit_info":{"status":"x","resetsAt":"90"}})", {E::RateLimit{"x", std::nullopt}}},
        {R"({"type":"rate_limit_event"})", {E::RateLimit{"", std::nullopt}}},
        {R"({"type":"keep_alive"})", {E::Unknown{"keep_alive"}}},
        {R"({})", {E::Unknown{""}}},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.line), c.events) << c.line;
}

TEST(StreamJSONDecoderTest, WholeNumbersOnlyCountAsIntegers) {
    auto r = one(R"({"type":"result","num_turns":2.5,"duration_ms":9223372036854775808})");
    ASSERT_TRUE(r.as<E::Result>());
    EXPECT_EQ(r.as<E::Result>()->result.numTurns, 0);
    EXPECT_EQ(r.as<E::Result>()->result.durationMs, 0);
}

TEST(StreamJSONDecoderTest, RawIsTheLineFromItsFirstNonBlank) {
    StreamJSONDecoder d;
    auto events = d.feed(" \t{\"type\":\"x\"}\r\n{\"type\":\"system\",\"subtype\":\"init\",\"fast_mode_state\":\"on\"}\n");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].raw, "{\"type\":\"x\"}\r");
    EXPECT_EQ(events[1].raw, events[2].raw);
    EXPECT_EQ(events[1].raw, "{\"type\":\"system\",\"subtype\":\"init\",\"fast_mode_state\":\"on\"}");
}

TEST(StreamJSONDecoderTest, ChunksOfAnySizeGiveTheSameEvents) {
    std::string stream =
        "{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"text\",\"text\":\"gr\xC3\xBC\xC3\x9F \xE2\x82\xAC "
        "\xF0\x9F\x98\x80\"}]}}\n"
        "garbage\n"
        "{\"type\":\"control_response\",\"response\":{\"request_id\":\"r\"}}\r\n"
        "{\"type\":\"result\",\"result\":\"end\"}";
    std::vector<AgentEvent> whole;
    {
        StreamJSONDecoder d;
        for (auto& e : d.feed(stream)) whole.push_back(e.event);
        for (auto& e : d.finish()) whole.push_back(e.event);
    }
    ASSERT_EQ(whole.size(), 3u);
    EXPECT_EQ(whole[0], AgentEvent(E::Text{"gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80", std::nullopt}));

    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        StreamJSONDecoder d;
        std::vector<AgentEvent> got;
        size_t at = 0;
        while (at < stream.size()) {
            size_t n = round == 0 ? 1 : 1 + rng() % 9;
            for (auto& e : d.feed(stream.substr(at, n))) got.push_back(e.event);
            at += n;
        }
        for (auto& e : d.finish()) got.push_back(e.event);
        EXPECT_EQ(got, whole) << "round " << round;
    }
}

TEST(StreamJSONDecoderTest, UnfinishedLineWaitsForItsLineFeedOrFinish) {
    StreamJSONDecoder d;
    EXPECT_TRUE(d.feed("{\"type\":\"result\"").empty());
    EXPECT_EQ(d.feed("}\n{\"type\":").size(), 1u);
    EXPECT_TRUE(d.feed("\"a\"}").empty());
    EXPECT_EQ(d.finish().size(), 1u);
    EXPECT_TRUE(d.finish().empty());
}

TEST(AgentEventTest, ValueTypes) {
    EXPECT_EQ((TokenUsage{10, 5, 100, 20}.contextTokens()), 130);
    EXPECT_EQ(TokenUsage{}.contextTokens(), 0);
    EXPECT_EQ(TurnResult{}.contextWindow, 0);
    EXPECT_NE(AgentEvent(E::ToolUse{"a", "b", "{}", std::nullopt}), AgentEvent(E::ToolUse{"a", "b", "{}", "p"}));
}
