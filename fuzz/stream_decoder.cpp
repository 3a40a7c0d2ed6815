// The agent's stream-json decoder: the same bytes fed whole, in random chunks, and line by
// line give the same events; every raw line is valid UTF-8 without blanks in front; every
// tool input is canonical compact JSON (nlohmann writes it back unchanged); reset times fit
// the system clock and usage sums saturate.

#include "FuzzCheck.h"

#include "agent/provider/StreamJSONDecoder.h"
#include "core/util/Unicode.h"

#include <nlohmann/json.hpp>

#include <chrono>

using namespace didid;

namespace fuzz_stream_decoder {

// Checks each event on its own. The target calls this for the whole-buffer result only, because
// the chunked and line-by-line results are then compared equal to it.
void checkEvents(const std::vector<DecodedEvent>& events) {
    for (const auto& e : events) {
        const std::string& raw = e.raw;
        FUZZ_CHECK(!raw.empty() && raw.front() == '{');
        FUZZ_CHECK(raw.find('\n') == std::string::npos);
        FUZZ_CHECK(sanitizeUtf8(raw) == raw);
        if (auto* u = e.event.as<AgentEvent::ToolUse>()) {
            auto j = nlohmann::json::parse(u->inputJSON, nullptr, false);
            FUZZ_CHECK(!j.is_discarded() && (j.is_object() || j.is_array()));
            FUZZ_CHECK(j.dump() == u->inputJSON);
        }
        if (auto* r = e.event.as<AgentEvent::RateLimit>(); r && r->resetsAt) {
            // This conversion can multiply the count. Where the clock ticks in nanoseconds, a
            // signed 64-bit count ends near 9.22e9 seconds, so a reset time from far-off input
            // could overflow here.
            auto at = std::chrono::time_point_cast<std::chrono::system_clock::duration>(*r->resetsAt);
            (void)at;
            FUZZ_CHECK(std::abs(r->resetsAt->time_since_epoch().count()) < 9.3e9);
        }
        if (auto* u = e.event.as<AgentEvent::Usage>()) (void)u->usage.contextTokens();
        if (auto* r = e.event.as<AgentEvent::Result>()) {
            // Adding the usage to itself doubles each counter, so one above half its range takes
            // the sum past the limit.
            TokenUsage sum = r->result.usage;
            sum += r->result.usage;
            (void)sum.contextTokens();
        }
    }
}

// Order counts as well as content, and the raw line must match along with the parsed event.
bool same(const std::vector<DecodedEvent>& a, const std::vector<DecodedEvent>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i].event == b[i].event) || !(a[i].raw == b[i].raw)) return false;
    return true;
}


DIDID_FUZZ_TARGET(stream_decoder) {
    auto bytes = fuzz::text(data, size);

    std::vector<DecodedEvent> whole;
    {
        StreamJSONDecoder d;
        whole = d.feed(bytes);
        for (auto& e : d.finish()) whole.push_back(std::move(e));
        // The first finish() must hand over the unterminated last line and forget it, so a second
        // call has nothing left.
        FUZZ_CHECK(d.finish().empty());
    }
    checkEvents(whole);

    std::vector<DecodedEvent> chunked;
    {
        StreamJSONDecoder d;
        fuzz::Steps steps(size);
        for (size_t at = 0; at < bytes.size();) {
            // The loop moves on only by n, so it relies on upTo() giving at least 1. With 10 bytes
            // left and a step of 64, n is 10.
            size_t n = std::min(bytes.size() - at, steps.upTo(64));
            for (auto& e : d.feed(bytes.substr(at, n))) chunked.push_back(std::move(e));
            at += n;
        }
        for (auto& e : d.finish()) chunked.push_back(std::move(e));
    }
    FUZZ_CHECK(same(whole, chunked));

    std::vector<DecodedEvent> lines;
    for (size_t start = 0;;) {
        size_t end = bytes.find('\n', start);
        // For "a\nb" this decodes "a" from offset 0, then "b" from offset 2. Input that is empty
        // or ends in a newline gives one last empty line, which must add no event.
        StreamJSONDecoder::decodeLine(bytes.substr(start, end == std::string_view::npos ? end : end - start), lines);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    FUZZ_CHECK(same(whole, lines));
    return 0;
}

} // namespace fuzz_stream_decoder
