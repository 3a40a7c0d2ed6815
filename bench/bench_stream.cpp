// Stream-json decoding throughput on a recorded long turn, fed in 64 KiB chunks, beside two
// baselines on the same lines: nlohmann parsing alone and simdjson's validating parse.

#include "agent/provider/StreamJSONDecoder.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <string>
#include <vector>

namespace {

// A long turn as the agent tool writes it: init, streamed text, thinking, tool calls with
// sizeable inputs and results, sub-agent progress, usage, and the result.
std::string recordedTurn() {
    using Json = nlohmann::json;
    std::string out;
    // dump() without an indent puts the whole object on one line and escapes newlines inside
    // strings, so the "\n" added here is the sole raw line break per object, which linesOf depends
    // on.
    auto line = [&](const Json& j) { out += j.dump() + "\n"; };
    line(Json::parse(R"({"type":"system","subtype":"init","session_id":"s","model":"divozo-opus-5-5","tools":["Bash","Read","Edit","Write","Grep"],"mcp_servers":[{"name":"didid","status":"connected"}],"slash_commands":["compact","review"],"permissionMode":"auto"})"));
    std::string fileBody;
    // The bytes \xC3\xA9 are one UTF-8 character that dump() leaves raw, while the quotes and
    // newlines of these 60 lines become escapes, so the parsers meet both multi-byte text and
    // escaped text.
    for (int i = 0; i < 60; ++i) fileBody += "    int value" + std::to_string(i) + " = compute(\"caf\xC3\xA9\", " + std::to_string(i) + ");\n";
    for (int step = 0; step < 400; ++step) {
        // Twenty small lines per step make 8,000 over the turn, against 400 large assistant lines.
        for (int d = 0; d < 20; ++d)
            line({{"type", "stream_event"},
                  {"parent_tool_use_id", nullptr},
                  {"event", {{"type", "content_block_delta"}, {"delta", {{"type", "text_delta"}, {"text", "Looking at the build "}}}}}});
        Json content = Json::array();
        content.push_back({{"type", "thinking"}, {"thinking", "The failing test points at the parser; check the tokenizer first."}});
        content.push_back({{"type", "text"}, {"text", "Let me read the file and fix the failing case."}});
        // The body goes in twice here and once more in the tool result below, so escaped string
        // content makes up the bulk of the bytes. The result repeats this id as its tool_use_id.
        content.push_back({{"type", "tool_use"}, {"id", "toolu_" + std::to_string(step)}, {"name", "Edit"},
                           {"input", {{"file_path", "/src/parser/Tokenizer.cpp"}, {"old_string", fileBody}, {"new_string", fileBody}}}});
        line({{"type", "assistant"},
              {"parent_tool_use_id", nullptr},
              {"message", {{"content", content}, {"usage", {{"input_tokens", 1200}, {"output_tokens", 300}, {"cache_read_input_tokens", 50000}}}}}});
        // Json::array keeps the outer level an array; the inner braces become an object because
        // each pair starts with a string.
        Json result = Json::array({Json{{"type", "text"}, {"text", fileBody}}});
        line({{"type", "user"},
              {"message", {{"content", Json::array({Json{{"type", "tool_result"}, {"tool_use_id", "toolu_" + std::to_string(step)}, {"content", result}}})}}}});
        // Steps 0, 10 and so on to 390 add 40 progress lines.
        if (step % 10 == 0)
            line({{"type", "system"}, {"subtype", "task_progress"}, {"task_id", "t1"}, {"description", "Reading files"},
                  {"usage", {{"total_tokens", step * 100}, {"tool_uses", step}, {"duration_ms", step * 50}}}});
    }
    line(Json::parse(R"({"type":"result","subtype":"success","is_error":false,"result":"Fixed.","num_turns":400,"total_cost_usd":4.2,"session_id":"s","duration_ms":600000,"modelUsage":{"divozo-opus-5-5":{"contextWindow":200000}}})"));
    return out;
}

void BM_DecodeLongTurn(benchmark::State& state) {
    // Built on the first call and kept, so neither the timed loop nor a repeat call with another
    // iteration count pays for it.
    static const std::string turn = recordedTurn();
    const size_t chunk = 64 * 1024;
    size_t events = 0;
    for (auto _ : state) {
        // A fresh decoder per iteration keeps one pass from leaving state to the next; its
        // construction is part of the measured time.
        didid::StreamJSONDecoder decoder;
        for (size_t at = 0; at < turn.size(); at += chunk) {
            // Chunks are cut by size, not at line ends, so a line can begin in one feed and end in
            // the next. substr shortens the last chunk to what is left.
            auto decoded = decoder.feed(std::string_view(turn).substr(at, chunk));
            events += decoded.size();
            benchmark::DoNotOptimize(decoded);
        }
        events += decoder.finish().size();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(turn.size()));
    // kIsRate divides the total by the measured time, so events is summed over all iterations and
    // not averaged first.
    state.counters["events/s"] = benchmark::Counter(double(events), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeLongTurn)->Unit(benchmark::kMillisecond);

// The views point into text, which must outlive them unchanged. Anything after the last newline is
// dropped, so "a\nb" yields just "a".
std::vector<std::string_view> linesOf(const std::string& text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    // For "ab\ncd\n" the ends found are 2 and 5, giving "ab" and "cd"; the search from 6 then
    // finds nothing and stops.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(std::string_view(text).substr(start, end - start));
    return lines;
}

// Baseline: nlohmann's parser on every line, nothing else.
void BM_NlohmannParseOnly(benchmark::State& state) {
    static const std::string turn = recordedTurn();
    // Static like turn, and initialised after it, since the views refer to its buffer.
    static const auto lines = linesOf(turn);
    for (auto _ : state)
        for (auto line : lines) {
            // The false turns exceptions off: a malformed line would give a discarded value
            // instead of throwing out of the loop.
            auto j = nlohmann::json::parse(line.begin(), line.end(), nullptr, false);
            benchmark::DoNotOptimize(j);
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(turn.size()));
}
BENCHMARK(BM_NlohmannParseOnly)->Unit(benchmark::kMillisecond);

// Baseline: simdjson's DOM parse (which validates UTF-8 and the grammar) of every line.
void BM_SimdjsonParseOnly(benchmark::State& state) {
    static const std::string turn = recordedTurn();
    static const auto lines = linesOf(turn);
    // One parser serves all lines and reuses its buffers. An element is valid only until the next
    // parse, so e stays inside the loop body.
    simdjson::dom::parser parser;
    for (auto _ : state)
        for (auto line : lines) {
            simdjson::dom::element e;
            // simdjson needs padding after its input, which a view into the middle of a string
            // doesn't promise; by default parse copies the line into its own padded buffer, and
            // that copy is timed too.
            auto error = parser.parse(line.data(), line.size()).get(e);
            benchmark::DoNotOptimize(error);
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(turn.size()));
}
BENCHMARK(BM_SimdjsonParseOnly)->Unit(benchmark::kMillisecond);

} // namespace
