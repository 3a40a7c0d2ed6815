/*
 * Keeps the numbering and totals of one open run and hands its rows to TurnWrites. begin() resets
 * both, results are then summed while record() adds events, and finish() turns the totals into the
 * outcome, the closing event and the session's new figures. The queued writes hold copies of the
 * run, so they do not depend on the open run, which finish() clears.
 */
#include "agent/session/RunRecorder.h"

#include "core/text/TextUtil.h"
#include "core/model/Cost.h"
#include "core/model/Session.h"
#include "core/query/Q.h"

#include <fmt/format.h>

#include "core/util/Saturating.h"

#include <algorithm>

namespace didid {

// The tool reports a running total, so only the rise counts. With a baseline of 0.10, a result of
// 0.25 adds 0.15 and moves the baseline to 0.25; a later 0.20 adds nothing and leaves it there.
void RunAggregate::add(const TurnResult& r, double& costBaseline) {
    double prior = costBaseline;
    costBaseline = std::max(prior, r.totalCostUSD);
    results += 1;
    // Numbers the agent reports can be anything: sums saturate instead of overflowing.
    numTurns = saturatingAdd(numTurns, r.numTurns);
    usage += r.usage;
    cost += std::max(0.0, r.totalCostUSD - prior);
    // These three describe the last result alone, while turns, usage, cost and duration add up
    // over all of them.
    subtype = r.subtype;
    isError = r.isError;
    // Only the start of the text is ever shown (as the run's failure).
    text = prefixCharacters(r.text, failureTextLimit);
    durationMs = saturatingAdd(durationMs, r.durationMs);
    denials.insert(r.permissionDenials.begin(), r.permissionDenials.end());
    // A result that reports no window keeps the one from an earlier result.
    if (r.contextWindow >= 1) contextWindow = r.contextWindow;
}

// Stamps the current seq_ without advancing it, so the caller sets the number first. It needs an
// open run.
RunEvent RunRecorder::event(RunEventKind kind, std::string text) {
    RunEvent::Init init;
    init.runId = run_->id;
    init.employeeId = employeeId_;
    init.seq = seq_;
    init.kind = kind;
    init.text = std::move(text);
    init.sessionId = sessionId_;
    return RunEvent::make(std::move(init), clock_);
}

void RunRecorder::begin(Run run, RunEventKind opener, TurnWrites& writes) {
    run_ = std::move(run);
    seq_ = 0;
    agg_ = RunAggregate{};
    writes.write([row = *run_](Connection& c) { c.insert(row); });
    // Set before the opener is built. record() raises the number before using it, so the next
    // event gets 2.
    seq_ = 1;
    writes.write([e = event(opener, run_->wakeText)](Connection& c) { c.insert(e); });
}

void RunRecorder::record(RunEventKind kind, std::string text, TurnWrites& writes,
                         std::optional<std::string> toolName, std::optional<std::string> toolUseId,
                         std::optional<std::string> parentToolUseId, bool isError) {
    if (!run_) return;
    ++seq_;
    RunEvent e = event(kind, std::move(text));
    e.toolName = std::move(toolName);
    e.toolUseId = std::move(toolUseId);
    e.parentToolUseId = std::move(parentToolUseId);
    e.isError = isError;
    writes.writeEvent(std::move(e));
}

std::optional<RunSummary> RunRecorder::finish(const RunEnd& end, bool interrupted, bool office, double costBaseline,
                                              const std::optional<std::string>& model, TurnWrites& writes) {
    if (!run_) return std::nullopt;
    Run& run = *run_;
    Timestamp ended = clock_.now();
    run.endedAt = ended;
    run.numTurns = agg_.numTurns;
    run.tokensIn = agg_.usage.input;
    run.tokensOut = agg_.usage.output;
    run.cacheRead = agg_.usage.cacheRead;
    run.cacheWrite = agg_.usage.cacheWrite;
    run.costUSD = agg_.cost;

    std::optional<std::string> failure;
    std::string closingText;
    bool closingError = false;
    // Without a normal end the outcome comes from the exit code; otherwise it comes from the last
    // result.
    if (!end.completed) {
        run.outcome = outcomeWithoutResult(end.code, interrupted);
        // The end of a long detail is kept, not its start. Code 1 with "boom" stores "Process
        // exited (1). boom".
        std::string tail = suffixCharacters(trimmed(end.detail), 600);
        std::string code = std::to_string(end.code);
        // Without anything on standard error the text ends at the code.
        run.error = "Process exited (" + code + ")." + (tail.empty() ? "" : " " + tail);
        // An interrupted run keeps the error text in its row, but its summary carries no failure
        // and its closing event is not marked as an error.
        if (!interrupted) failure = run.error;
        closingText = interrupted ? std::string("Interrupted")
                                  : "The agent process exited unexpectedly (code " + code + ")." +
                                        (tail.empty() ? "" : "\n" + tail);
        closingError = !interrupted;
    } else {
        run.outcome = outcomeForResult(agg_.subtype, agg_.isError, interrupted);
        if (agg_.isError && !interrupted) {
            // The failure is the result's text, else its subtype, else plain "error", so a failed
            // result never gives an empty one.
            if (!agg_.text.empty()) failure = agg_.text;
            else failure = agg_.subtype.value_or("error");
        }
        // The names come from a set, so a tool denied twice is listed once. Recorded here, the
        // notice gets a lower number than the closing event.
        if (!agg_.denials.empty()) {
            std::string names;
            for (const auto& d : agg_.denials) names += (names.empty() ? "" : ", ") + d;
            record(RunEventKind::system,
                   "Blocked by permissions: " + names + ". Grant access from the Inbox or raise their autonomy.",
                   writes);
        }
        double seconds = std::chrono::duration<double>(ended - run.startedAt).count();
        closingText = fmt::format("{} · {} turns · ${:.4f} · {:.1f}s", toString(*run.outcome), agg_.numTurns,
                                  agg_.cost, seconds);
        closingError = agg_.isError && !interrupted;
    }
    // Has to run while the run is still open, since record() drops events without one.
    record(RunEventKind::result, closingText, writes, std::nullopt, std::nullopt, std::nullopt, closingError);

    auto cost = CostEntry::forRun(run, model, ended, clock_);
    writes.write([run, cost, contextWindow = agg_.contextWindow, spent = agg_.cost, costBaseline,
                  ended](Connection& c) {
        c.update(run);
        if (cost) c.insert(*cost);
        // Without a session row the totals are skipped, but the run and its cost are still
        // written.
        if (auto record = Q::agentSession(c, run.sessionId)) {
            if (contextWindow >= 1) record->contextWindow = contextWindow;
            // One figure adds this run's spending, the other follows the tool's own total. From
            // 1.00 and 0.40, a run that spent 0.15 and ended at a baseline of 0.55 leaves 1.15 and
            // 0.55.
            record->cumulativeCostUSD += spent;
            record->cliCostTotal = std::max(record->cliCostTotal, costBaseline);
            record->lastActiveAt = ended;
            c.update(*record);
        }
    });
    // Copies the id before the reset below, because `run` refers into run_.
    RunSummary summary{run.id, failure, interrupted, office, true};
    run_.reset();
    return summary;
}

// Leaves the open run and its numbering alone: the two events carry fixed numbers, 1 and 2.
void RunRecorder::recordFailedLaunch(Run run, RunEventKind opener, const std::string& failure, TurnWrites& writes) {
    run.endedAt = run.startedAt;
    run.outcome = RunOutcome::error;
    run.error = failure;
    // The clock is captured by address, so it must outlive the write; everything else is copied.
    writes.write([run, opener, failure, employeeId = employeeId_, sessionId = sessionId_,
                  clock = &clock_](Connection& c) {
        Run row = run;
        // The workspace is known once a process started; before that, from the employee.
        if (row.companyId.empty())
            if (auto e = Q::employee(c, employeeId)) row.companyId = e->companyId;
        c.insert(row);
        c.insert(RunEvent::make({.runId = row.id, .employeeId = employeeId, .seq = 1, .kind = opener,
                                 .text = row.wakeText, .sessionId = sessionId},
                                *clock));
        c.insert(RunEvent::make({.runId = row.id, .employeeId = employeeId, .seq = 2, .kind = RunEventKind::result,
                                 .text = failure, .isError = true, .sessionId = sessionId},
                                *clock));
    });
}

} // namespace didid
