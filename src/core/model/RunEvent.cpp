/*
 * Builds transcript lines, words the closing line of a run, and converts sub-agent progress to and
 * from JSON text. Both conversions catch their exceptions, so a bad event costs only its own
 * content and does not break off the transcript.
 */
#include "core/model/RunEvent.h"

#include "core/record/Codec.h"

#include <fmt/format.h>

namespace didid {

RunEvent RunEvent::make(Init init, const Clock& clock) {
    RunEvent e;
    e.runId = std::move(init.runId);
    e.employeeId = std::move(init.employeeId);
    e.sessionId = std::move(init.sessionId);
    e.seq = init.seq;
    e.ts = clock.now();
    e.kind = init.kind;
    e.toolName = std::move(init.toolName);
    e.toolUseId = std::move(init.toolUseId);
    e.parentToolUseId = std::move(init.parentToolUseId);
    e.text = std::move(init.text);
    e.rawJSON = std::move(init.rawJSON);
    e.isError = init.isError;
    return e;
}

// An outcome of success with 3 turns, 0.01234 dollars and 12.34 seconds gives "success · 3 turns ·
// $0.0123 · 12.3s".
std::string resultLine(RunOutcome outcome, int64_t numTurns, double costUSD, double seconds) {
    // fmt without the "L" flag ignores the process locale.
    return fmt::format("{} \u00b7 {} turns \u00b7 ${:.4f} \u00b7 {:.1f}s", toString(outcome), numTurns, costUSD,
                       seconds);
}

std::string SubagentEvent::json() const {
    try {
        return toJson(*this).dump();
    } catch (const std::exception&) {
        return "{}";
    }
}

std::optional<SubagentEvent> SubagentEvent::decode(std::string_view text) {
    // The false argument turns parse exceptions off: malformed text comes back as a discarded
    // value, which the next line tests.
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    try {
        return fromJson<SubagentEvent>(j);
    } catch (const std::exception&) {
        // A line of another kind is no subagent event.
        return std::nullopt;
    }
}

} // namespace didid
