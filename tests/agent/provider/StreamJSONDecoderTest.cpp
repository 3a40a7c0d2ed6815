/*
 * Feeds lines of JSON to the stream decoder and compares the typed events that come out. Table
 * cases decode one complete line with a fresh decoder, so they share no state. Tests about chunks,
 * buffering and the end of the stream keep one decoder across several feed calls, because an
 * unfinished line lives inside it until a line feed or finish arrives. The first half pins how
 * messages map to events and what the value types compute; the second half pins limits, such as
 * nesting depth, strict whole-line validity, clock range, saturating sums and buffer size.
 */
#include "agent/provider/StreamJSONDecoder.h"

#include <gtest/gtest.h>

#include <random>

using namespace didid;
using E = AgentEvent;

namespace {

// Adds the line feed that completes the line, so callers pass text without one. finish is not
// called, hence the result is what feed gives for a whole line. The raw text is dropped here;
// tests that look at it call feed themselves.
std::vector<AgentEvent> decode(const std::string& line) {
    StreamJSONDecoder d;
    std::vector<AgentEvent> out;
    for (auto& e : d.feed(line + "\n")) out.push_back(e.event);
    return out;
}

// For lines that must give exactly one event. A wrong count is recorded with EXPECT, which lets
// the test run on, so an empty result still needs a value: the Unknown event fails the caller's
// type check, where front() on an empty vector would be undefined.
AgentEvent one(const std::string& line) {
    auto events = decode(line);
    EXPECT_EQ(events.size(), 1u) << line;
    return events.empty() ? AgentEvent(E::Unknown{"<none>"}) : events.front();
}

} // namespace

TEST(StreamJSONDecoderTest, LinesWithoutEvents) {
    // None of these is a JSON object filling the whole line: an array, a bare string, a cut-off
    // object and an object with text behind it all give no event, not even Unknown. Unknown is for
    // objects of an unrecognised kind; the next test's {} gives one with an empty name.
    for (std::string line : {"", "   \t", "plain text", "[1,2]", "{\"type\":", "{} trailing", "\"text\""})
        EXPECT_TRUE(decode(line).empty()) << line;
}

// Each case compares the full vector, so the number and order of events count as well as their
// content. The long init line, for example, must give SessionInit, FastMode, Commands and
// PermissionMode in that order, while an init without the extra fields gives SessionInit alone.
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
    // A progress message carries this text under "description", but it lands in summary. In the
    // started event above, the same JSON key fills the description.
    progress.summary = "Reading files";
    // These three are lifted out of the message's nested usage object: total_tokens, tool_uses and
    // duration_ms.
    progress.tokens = 120;
    progress.toolUses = 3;
    progress.durationMs = 900;
    SubagentEvent finished;
    finished.phase = SubagentEvent::Phase::finished;
    finished.taskId = "t2";
    // The t2 message has no status at all; "completed" is what the decoder fills in.
    finished.status = "completed";

    TurnResult result;
    result.subtype = "success";
    result.text = "Done.";
    result.numTurns = 3;
    result.totalCostUSD = 0.0123;
    // The order is input, output, cache read, cache creation, as the usage object of the result
    // line shows with 10, 5, 100 and 20.
    result.usage = {10, 5, 100, 20};
    result.permissionDenials = {"Bash", "tool"};
    result.sessionId = "s1";
    // The message writes this as 4200.0. A number with a decimal point is accepted as long as its
    // value is whole.
    result.durationMs = 4200;
    // In modelUsage, a has a window of 5, b has 9, c has none and d is not even an object. The
    // unusable entries must not spoil the usable ones, and 9 is what remains.
    result.contextWindow = 9;

    // Some pairs differ on purpose. An empty text block gives no Text, yet an empty text_delta
    // does give a PartialText. Usage is reported for an assistant message without a parent, but
    // left out when parent_tool_use_id is set, and deltas with a parent give nothing; a null
    // parent counts as none. Commands listed in terminal_slash_commands are taken out, so A, B, C
    // less C leaves A, B, and an empty list still gives an empty Commands event where a missing
    // one gives none.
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
    // Tool results show how mixed content is flattened: text pieces are joined by line feeds, an
    // image becomes "[image]", other kinds are skipped, and content that is neither text nor a
    // list gives an empty string.
    for (const auto& c : cases) EXPECT_EQ(decode(c.line), c.events) << c.line;
}

TEST(StreamJSONDecoderTest, WholeNumbersOnlyCountAsIntegers) {
    // 2.5 has a fraction, and 9223372036854775808 is 2^63, one more than int64_t can hold. Neither
    // is rounded or clamped; the fields keep their default of 0 and the event itself survives.
    auto r = one(R"({"type":"result","num_turns":2.5,"duration_ms":9223372036854775808})");
    ASSERT_TRUE(r.as<E::Result>());
    EXPECT_EQ(r.as<E::Result>()->result.numTurns, 0);
    EXPECT_EQ(r.as<E::Result>()->result.durationMs, 0);
}

TEST(StreamJSONDecoderTest, RawIsTheLineFromItsFirstNonBlank) {
    StreamJSONDecoder d;
    // Two lines in one feed: the first gives Unknown, the second SessionInit and FastMode, three
    // events in all. Leading blanks and the line feed are not part of raw, but the carriage return
    // before the line feed is.
    auto events = d.feed(" \t{\"type\":\"x\"}\r\n{\"type\":\"system\",\"subtype\":\"init\",\"fast_mode_state\":\"on\"}\n");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].raw, "{\"type\":\"x\"}\r");
    EXPECT_EQ(events[1].raw, events[2].raw);
    EXPECT_EQ(events[1].raw, "{\"type\":\"system\",\"subtype\":\"init\",\"fast_mode_state\":\"on\"}");
}

TEST(StreamJSONDecoderTest, ChunksOfAnySizeGiveTheSameEvents) {
    // Holds characters of two, three and four bytes so that small chunks cut through them, a line
    // that is no JSON, a line ending in a carriage return, and a last line without a line feed.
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
    // Text, ControlResponse and Result. The garbage line adds nothing, and the Result comes from
    // finish because its line was not ended.
    ASSERT_EQ(whole.size(), 3u);
    EXPECT_EQ(whole[0], AgentEvent(E::Text{"gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80", std::nullopt}));

    // A fixed seed gives the same cuts on each run, so a failing round can be repeated from its
    // number.
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        StreamJSONDecoder d;
        std::vector<AgentEvent> got;
        size_t at = 0;
        while (at < stream.size()) {
            // Round 0 goes byte by byte, the hardest split; later rounds take 1 to 9 bytes. substr
            // shortens the last piece by itself when n reaches past the end.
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
    // No line feed yet, so the text is held back. The next call completes this line and begins a
    // second one, which gives one event. The third call makes the second object complete as JSON,
    // but still not as a line.
    EXPECT_TRUE(d.feed("{\"type\":\"result\"").empty());
    EXPECT_EQ(d.feed("}\n{\"type\":").size(), 1u);
    EXPECT_TRUE(d.feed("\"a\"}").empty());
    // finish treats the held text as a full line and empties the buffer, so a second finish has
    // nothing left to give.
    EXPECT_EQ(d.finish().size(), 1u);
    EXPECT_TRUE(d.finish().empty());
}

TEST(AgentEventTest, ValueTypes) {
    // 10 + 100 + 20 = 130: input and both cache counts make up the context, while the 5 output
    // tokens are left out.
    EXPECT_EQ((TokenUsage{10, 5, 100, 20}.contextTokens()), 130);
    EXPECT_EQ(TokenUsage{}.contextTokens(), 0);
    EXPECT_EQ(TurnResult{}.contextWindow, 0);
    // The two differ only in the last field, the parent id. Equality has to see it, or the table
    // above could not tell a subagent's tool call from the main one.
    EXPECT_NE(AgentEvent(E::ToolUse{"a", "b", "{}", std::nullopt}), AgentEvent(E::ToolUse{"a", "b", "{}", "p"}));
}

// ---- Faults found by fuzzing

namespace {

// A depth of 2 gives [[]], valid JSON at any depth, so a refusal can only be due to the nesting.
std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The input is spliced in without quotes and must itself be JSON text.
std::string toolUseLine(const std::string& input) {
    return R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"t","name":"Edit","input":)" + input +
           "}]}}";
}

} // namespace

TEST(StreamJSONDecoderFaults, DeeplyNestedInputNeverRecurses) {
    // 100,000 levels in a 200 KB line once overflowed the stack where the input was
    // written back as text. Past the depth bound the line is no JSON at all.
    EXPECT_TRUE(decode(toolUseLine(nested(100'000))).empty());
    // Within the bound the input is written iteratively and comes back whole.
    std::string deep = nested(StreamJSONDecoder::maxDepth - 8);
    // The input sits inside four levels of its own line: the outer object, message, the content
    // array and the block. The eight levels left free in deep make room for them.
    auto event = one(toolUseLine(deep));
    ASSERT_TRUE(event.as<E::ToolUse>());
    EXPECT_EQ(event.as<E::ToolUse>()->inputJSON, deep);
}

TEST(StreamJSONDecoderFaults, ToolInputIsCompactWithSortedKeys) {
    struct Case {
        std::string input, expected;
    };
    // What the cases pin: keys are sorted by their bytes, so A (0x41) comes before z (0x7A) and é
    // (0xC3...); of a repeated key the first value stays; -0 becomes 0; the largest unsigned
    // 64-bit number keeps all its digits; control characters are escaped, while other characters
    // stay as UTF-8.
    for (const auto& c : std::vector<Case>{
             {R"({ "b" : 1 , "a" : "x/y" })", R"({"a":"x/y","b":1})"},
             {R"({"a":1,"a":2})", R"({"a":1})"},
             {R"(["\u0001\n\"\\é", -0, 1.5, 1e100, 18446744073709551615, true, null, {}])",
              "[\"\\u0001\\n\\\"\\\\\xC3\xA9\",0,1.5,1e+100,18446744073709551615,true,null,{}]"},
             {R"({"é":1,"z":2,"A":3})", "{\"A\":3,\"z\":2,\"\xC3\xA9\":1}"},
         }) {
        auto event = one(toolUseLine(c.input));
        ASSERT_TRUE(event.as<E::ToolUse>()) << c.input;
        EXPECT_EQ(event.as<E::ToolUse>()->inputJSON, c.expected);
    }
}

TEST(StreamJSONDecoderFaults, EventsOfOneLineShareItsText) {
    // A 540 KB line of 20,000 small text blocks once took 10.8 GB: a copy of the line
    // in every event.
    std::string line = R"({"type":"assistant","message":{"content":[)";
    for (int i = 0; i < 20'000; ++i) line += std::string(i ? "," : "") + R"({"type":"text","text":"x"})";
    line += "]}}";
    StreamJSONDecoder d;
    auto events = d.feed(line + "\n");
    ASSERT_EQ(events.size(), 20'000u);
    EXPECT_EQ(events.front().raw, line);
    // Compares addresses, not text. Equal text would also pass with 20,000 separate copies, which
    // is exactly what must not happen.
    for (const auto& e : events) EXPECT_EQ(&e.raw.str(), &events.front().raw.str());
}

TEST(StreamJSONDecoderFaults, OnlyAWholeValidLineIsJson) {
    using namespace std::string_literals;
    // The s suffix keeps the full length of each literal. Without it the string would end at the
    // first zero byte and the garbage behind it would not reach the decoder. The other cases are
    // bytes that are not valid UTF-8, inside or after the object, and a vertical tab, which JSON
    // does not count as a blank.
    for (std::string line : {"{\"type\":\"x\"}\0garbage"s, "{\"type\":\"x\"}\0"s, "{\"type\":\"x\"}\0\xFF"s,
                             "{\"type\":\"a\xFF\"}"s, "{\"type\":\"x\",\"k\":\"\xC0\xAF\"}"s, "{\"type\":\"x\"} \xFF"s,
                             "{\"type\":\"x\"}\x0B"s})
        EXPECT_TRUE(decode(line).empty()) << line;
    // Blanks and a carriage return after the object are fine.
    EXPECT_EQ(decode("{\"type\":\"x\"} \t\r").size(), 1u);
}

TEST(StreamJSONDecoderFaults, ResetTimesTheClockCannotHoldAreDropped) {
    struct Case {
        std::string at;
        std::optional<double> seconds;
    };
    // A 64-bit count of nanoseconds ends near 9.22 billion seconds, so 9,100,000,000 fits and
    // 9,300,000,000 does not. A time that does not fit is dropped while the event and its status
    // stay.
    for (const auto& c : std::vector<Case>{{"1767225600", 1767225600.0},
                                           {"90.5", 90.5},
                                           {"-100", -100.0},
                                           {"9100000000", 9.1e9},
                                           {"9300000000", std::nullopt},      // past the year 2262
                                           {"1767225600000", std::nullopt},   // milliseconds by mistake
                                           {"1e300", std::nullopt},
                                           {"-1e300", std::nullopt},
                                           {"18446744073709551615", std::nullopt}}) {
        auto event = one(R"({"type":"rate_limit_event","rate_limit_info":{"status":"x","resetsAt":)" + c.at + "}}");
        auto* limit = event.as<E::RateLimit>();
        ASSERT_TRUE(limit) << c.at;
        EXPECT_EQ(limit->resetsAt.has_value(), c.seconds.has_value()) << c.at;
        // The check above does not stop the test, so both sides are tested again before either is
        // read.
        if (limit->resetsAt && c.seconds) {
            EXPECT_EQ(limit->resetsAt->time_since_epoch().count(), *c.seconds);
            // What the session layer does with it must stay defined.
            auto clock = std::chrono::time_point_cast<std::chrono::system_clock::duration>(*limit->resetsAt);
            // Expects a clock that counts nanoseconds. Division and cast both cut toward zero, so
            // 90.5 seconds gives 90 on each side.
            EXPECT_EQ(clock.time_since_epoch().count() / 1'000'000'000, int64_t(*c.seconds));
        }
    }
}

TEST(StreamJSONDecoderFaults, TokenSumsSaturate) {
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    constexpr int64_t min = std::numeric_limits<int64_t>::min();
    // Input and cache read are each the largest int64_t already; plain addition would overflow.
    // The empty content list gives no event of its own, so the usage is the single event that
    // one() requires.
    auto event = one(R"({"type":"assistant","message":{"content":[],"usage":{"input_tokens":9223372036854775807,"cache_read_input_tokens":9223372036854775807,"cache_creation_input_tokens":1}}})");
    ASSERT_TRUE(event.as<E::Usage>());
    EXPECT_EQ(event.as<E::Usage>()->usage.contextTokens(), max);
    EXPECT_EQ((TokenUsage{min, 0, -1, -1}).contextTokens(), min);
    EXPECT_EQ((TokenUsage{10, 5, 100, 20}).contextTokens(), 130);

    TokenUsage sum{max - 1, 1, min + 1, 0};
    // Each field saturates by itself: max - 1 + 5 and 1 + max stop at max, min + 1 - 5 stops at
    // min, and 0 + 7 is plainly 7.
    sum += TokenUsage{5, max, -5, 7};
    EXPECT_EQ(sum, (TokenUsage{max, max, min, 7}));
    EXPECT_EQ(saturatingAdd(max, max), max);
    EXPECT_EQ(saturatingAdd(min, -1), min);
    // Numbers of opposite sign cannot overflow, so here the exact sum is due, not a limit.
    EXPECT_EQ(saturatingAdd(max, min), -1);
}

TEST(StreamJSONDecoderFaults, AnOversizedLineGivesItsRoomBackOnceDecoded) {
    // A streamed piece of 3 MiB arriving in 64 KiB reads, with the next line begun behind it.
    std::string text(3 << 20, 'a');
    std::string line = R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":")" +
                       text + "\"}}}";
    StreamJSONDecoder d;
    // Not one piece contains a line feed, so every call must come back empty. substr cuts the last
    // piece short where needed.
    for (size_t at = 0; at < line.size(); at += 65536)
        EXPECT_TRUE(d.feed(std::string_view(line).substr(at, 65536)).empty());
    EXPECT_GE(d.bufferCapacity(), line.size()); // the unfinished line is held whole

    // One read both ends the big line and begins the next, so the buffer cannot simply be thrown
    // away: the start of the second line has to move into the smaller one.
    auto events = d.feed("\n{\"type\":\"system\",\"subtype\":\"status\",");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, AgentEvent(E::PartialText{text}));
    // 1 MiB at most, after a line of more than 3 MiB. Without this a single huge line would hold
    // its memory for the rest of the session.
    EXPECT_LE(d.bufferCapacity(), size_t(1) << 20);

    // The rest of the stream still decodes from what was kept.
    events = d.feed("\"permissionMode\":\"plan\"}\n");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, AgentEvent(E::PermissionMode{"plan"}));
}
