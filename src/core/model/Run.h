#pragma once

#include "core/record/Enum.h"
#include "core/record/Fields.h"
#include "core/util/Random.h"
#include "core/util/Time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace didid {

enum class RunTrigger { human, message, task, review, answer, schedule, followup, resume, breaker, dependency };
enum class RunOutcome { success, errorMaxTurns, errorDuringExecution, interrupted, killed, crashed, budget, error };

DIDID_ENUM_CASES(RunTrigger, {RunTrigger::human, "human"}, {RunTrigger::message, "message"},
                 {RunTrigger::task, "task"}, {RunTrigger::review, "review"}, {RunTrigger::answer, "answer"},
                 {RunTrigger::schedule, "schedule"}, {RunTrigger::followup, "followup"},
                 {RunTrigger::resume, "resume"}, {RunTrigger::breaker, "breaker"},
                 {RunTrigger::dependency, "dependency"});
DIDID_ENUM_CASES(RunOutcome, {RunOutcome::success, "success"}, {RunOutcome::errorMaxTurns, "errorMaxTurns"},
                 {RunOutcome::errorDuringExecution, "errorDuringExecution"},
                 {RunOutcome::interrupted, "interrupted"}, {RunOutcome::killed, "killed"},
                 {RunOutcome::crashed, "crashed"}, {RunOutcome::budget, "budget"}, {RunOutcome::error, "error"});

// The error text crash recovery gives every run that was still open at start-up.
inline constexpr std::string_view kRunCrashedError = "The app quit or crashed during this turn.";

// One turn of a conversation, from the text that opened it to the agent tool's result.
struct Run {
    std::string id;
    std::string companyId;
    std::string employeeId;
    std::string sessionId;
    RunTrigger trigger = RunTrigger::human;
    std::string wakeText;
    std::optional<int32_t> pid;
    std::optional<int32_t> pgid;
    Timestamp startedAt{};
    std::optional<Timestamp> endedAt;
    std::optional<RunOutcome> outcome;
    int64_t numTurns = 0;
    double costUSD = 0;
    int64_t tokensIn = 0;
    int64_t tokensOut = 0;
    int64_t cacheRead = 0;
    int64_t cacheWrite = 0;
    std::optional<std::string> error;
    int64_t toolCalls = 0;
    int64_t officeWrites = 0;
    // The application instance that opened the run (absent on runs of older versions).
    std::optional<std::string> instanceId;

    static Run make(std::string companyId, std::string employeeId, std::string sessionId, RunTrigger trigger,
                    std::string wakeText, const Clock& clock = systemClock(), RandomSource& random = secureRandom());

    // Counts one tool call of the turn, and an office write when it is one.
    void countToolCall(std::string_view toolName);

    bool operator==(const Run&) const = default;
};

// Office tools other than the six that only read.
bool isOfficeWrite(std::string_view toolName);

// The outcome of a turn for which the agent tool sent a result.
RunOutcome outcomeForResult(const std::optional<std::string>& subtype, bool isError, bool interruptRequested);
// The outcome of a turn whose agent process ended without sending a result.
RunOutcome outcomeWithoutResult(int exitStatus, bool interruptRequested);

template <> struct RecordInfo<Run> {
    static constexpr std::string_view name = "Run";
    static constexpr std::string_view table = "run";
    static constexpr auto fields = fieldList(
        field("id", &Run::id), field("companyId", &Run::companyId), field("employeeId", &Run::employeeId),
        field("sessionId", &Run::sessionId), field("trigger", &Run::trigger), field("wakeText", &Run::wakeText),
        field("pid", &Run::pid), field("pgid", &Run::pgid), field("startedAt", &Run::startedAt),
        field("endedAt", &Run::endedAt), field("outcome", &Run::outcome), field("numTurns", &Run::numTurns),
        field("costUSD", &Run::costUSD), field("tokensIn", &Run::tokensIn), field("tokensOut", &Run::tokensOut),
        field("cacheRead", &Run::cacheRead), field("cacheWrite", &Run::cacheWrite), field("error", &Run::error),
        field("toolCalls", &Run::toolCalls), field("officeWrites", &Run::officeWrites),
        field("instanceId", &Run::instanceId));
};

} // namespace didid
