#pragma once

#include "agent/provider/AgentProvider.h"
#include "agent/session/TurnWrites.h"
#include "core/model/Run.h"
#include "core/model/RunEvent.h"
#include "core/util/Time.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace didid {

// What the result events of a run add up to.
struct RunAggregate {
    int64_t results = 0;
    int64_t numTurns = 0;
    TokenUsage usage;
    double cost = 0;
    std::optional<std::string> subtype;
    bool isError = false;
    // The start of the last result's text: its first failureTextLimit characters.
    std::string text;
    static constexpr size_t failureTextLimit = 300;
    int64_t durationMs = 0;
    std::set<std::string> denials;
    int64_t contextWindow = 0;

    // Adds one result; `costBaseline` is the agent tool's cumulative cost seen before it
    // and moves up to the result's.
    void add(const TurnResult& r, double& costBaseline);
};

// What a closed run tells its starter.
struct RunSummary {
    std::string runId;
    std::optional<std::string> failure;
    bool interrupted = false;
    bool office = false;
    // False when the agent process never took the turn's text (it could not be started or
    // written to): what the turn consumed has to be given back.
    bool delivered = true;
    bool operator==(const RunSummary&) const = default;
};

// Runs the conversation began or closed with nobody waiting for them.
struct RunNote {
    enum class Kind { started, finished };
    Kind kind = Kind::started;
    std::optional<RunSummary> summary;
};

// Why a run closes: the turn ended normally (its outcome comes from the aggregate), or
// the process ended (or could not be written to) during it.
struct RunEnd {
    bool completed = true;
    int code = 0;
    std::string detail;
    static RunEnd normal() { return {}; }
    static RunEnd exited(int code, std::string detail) { return {false, code, std::move(detail)}; }
};

// The open run of one conversation and the rows it writes: the run row, its numbered
// events, and at its close the outcome, the cost entry and the session's totals. Touched
// only on the conversation's strand.
class RunRecorder {
public:
    RunRecorder(std::string sessionId, std::string employeeId, const Clock& clock)
        : sessionId_(std::move(sessionId)), employeeId_(std::move(employeeId)), clock_(clock) {}

    bool isOpen() const { return run_.has_value(); }
    const std::optional<Run>& run() const { return run_; }
    Run& open() { return *run_; }
    RunAggregate& agg() { return agg_; }
    const RunAggregate& agg() const { return agg_; }

    // Opens `run`: its row, then its opening event (seq 1) holding its text.
    void begin(Run run, RunEventKind opener, TurnWrites& writes);
    // The next event of the open run; nothing without one.
    void record(RunEventKind kind, std::string text, TurnWrites& writes,
                std::optional<std::string> toolName = std::nullopt,
                std::optional<std::string> toolUseId = std::nullopt,
                std::optional<std::string> parentToolUseId = std::nullopt, bool isError = false);
    // Closes the open run: the permission-denial notice, the closing event, then the run,
    // its cost entry and the session record in one write. Nothing without an open run.
    std::optional<RunSummary> finish(const RunEnd& end, bool interrupted, bool office, double costBaseline,
                                     const std::optional<std::string>& model, TurnWrites& writes);

    // A turn whose agent process never started: a closed, failed run with its text and the
    // failure, so the failure shows where the text was expected to be answered.
    void recordFailedLaunch(Run run, RunEventKind opener, const std::string& failure, TurnWrites& writes);

private:
    RunEvent event(RunEventKind kind, std::string text);

    const std::string sessionId_;
    const std::string employeeId_;
    const Clock& clock_;
    std::optional<Run> run_;
    int64_t seq_ = 0;
    RunAggregate agg_;
};

} // namespace didid
