#pragma once

#include "core/model/Run.h"
#include "core/record/Enum.h"
#include "core/record/Fields.h"
#include "core/util/Time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace didid {

enum class RunEventKind {
    wake,
    humanMessage,
    assistantText,
    thinking,
    toolUse,
    toolResult,
    result,
    stderr,
    breaker,
    status,
    terminalMarker,
    system,
    subagent
};

DIDID_ENUM_CASES(RunEventKind, {RunEventKind::wake, "wake"}, {RunEventKind::humanMessage, "humanMessage"},
                 {RunEventKind::assistantText, "assistantText"}, {RunEventKind::thinking, "thinking"},
                 {RunEventKind::toolUse, "toolUse"}, {RunEventKind::toolResult, "toolResult"},
                 {RunEventKind::result, "result"}, {RunEventKind::stderr, "stderr"},
                 {RunEventKind::breaker, "breaker"}, {RunEventKind::status, "status"},
                 {RunEventKind::terminalMarker, "terminalMarker"}, {RunEventKind::system, "system"},
                 {RunEventKind::subagent, "subagent"});

// One line of a run's transcript. The id is the database's row id, absent until the
// row is inserted.
struct RunEvent {
    std::optional<int64_t> id;
    std::string runId;
    std::string employeeId;
    std::optional<std::string> sessionId;
    int64_t seq = 0;
    Timestamp ts{};
    RunEventKind kind = RunEventKind::system;
    std::optional<std::string> toolName;
    std::optional<std::string> toolUseId;
    std::optional<std::string> parentToolUseId;
    std::string text;
    std::optional<std::string> rawJSON;
    bool isError = false;

    struct Init {
        std::string runId;
        std::string employeeId;
        int64_t seq = 0;
        RunEventKind kind = RunEventKind::system;
        std::string text;
        std::optional<std::string> toolName;
        std::optional<std::string> toolUseId;
        std::optional<std::string> parentToolUseId;
        std::optional<std::string> rawJSON;
        bool isError = false;
        std::optional<std::string> sessionId;
    };
    static RunEvent make(Init init, const Clock& clock = systemClock());

    // Takes the row id the database assigned on insertion.
    void didInsert(int64_t rowId) { id = rowId; }

    bool operator==(const RunEvent&) const = default;
};

template <> struct RecordInfo<RunEvent> {
    static constexpr std::string_view name = "RunEvent";
    static constexpr std::string_view table = "run_event";
    static constexpr auto fields = fieldList(
        field("id", &RunEvent::id), field("runId", &RunEvent::runId), field("employeeId", &RunEvent::employeeId),
        field("sessionId", &RunEvent::sessionId), field("seq", &RunEvent::seq), field("ts", &RunEvent::ts),
        field("kind", &RunEvent::kind), field("toolName", &RunEvent::toolName),
        field("toolUseId", &RunEvent::toolUseId), field("parentToolUseId", &RunEvent::parentToolUseId),
        field("text", &RunEvent::text), field("rawJSON", &RunEvent::rawJSON), field("isError", &RunEvent::isError));
};

// The text of a `result` line: outcome, turns, dollars and seconds, written the same
// whatever the process locale.
std::string resultLine(RunOutcome outcome, int64_t numTurns, double costUSD, double seconds);

// Progress of a sub-agent the agent started inside a run; travels as JSON text in a
// `subagent` run event.
struct SubagentEvent {
    enum class Phase { started, progress, finished };

    Phase phase = Phase::started;
    std::string taskId;
    std::optional<std::string> toolUseId;
    std::string description;
    std::optional<std::string> agentType;
    std::optional<std::string> kind;
    bool background = false;
    std::optional<std::string> status;
    std::optional<std::string> summary;
    std::optional<int64_t> tokens;
    std::optional<int64_t> toolUses;
    std::optional<int64_t> durationMs;

    bool operator==(const SubagentEvent&) const = default;

    // Compact JSON object; "{}" when the event cannot be written (text that is not UTF-8).
    std::string json() const;
    // The event held by `text`, or nothing for anything that is not such an event.
    static std::optional<SubagentEvent> decode(std::string_view text);
    // A sub-agent rather than another kind of background task.
    bool isAgent() const { return !kind || *kind == "local_agent"; }
};

DIDID_ENUM_CASES(SubagentEvent::Phase, {SubagentEvent::Phase::started, "started"},
                 {SubagentEvent::Phase::progress, "progress"}, {SubagentEvent::Phase::finished, "finished"});

template <> struct RecordInfo<SubagentEvent> {
    static constexpr std::string_view name = "SubagentEvent";
    static constexpr std::string_view table = "";
    static constexpr auto fields = fieldList(
        field("phase", &SubagentEvent::phase), field("taskId", &SubagentEvent::taskId),
        field("toolUseId", &SubagentEvent::toolUseId), field("description", &SubagentEvent::description),
        field("agentType", &SubagentEvent::agentType), field("kind", &SubagentEvent::kind),
        field("background", &SubagentEvent::background), field("status", &SubagentEvent::status),
        field("summary", &SubagentEvent::summary), field("tokens", &SubagentEvent::tokens),
        field("toolUses", &SubagentEvent::toolUses), field("durationMs", &SubagentEvent::durationMs));
};

} // namespace didid
