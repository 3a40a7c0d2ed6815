/*
 * Opens run records, counts their tool calls and decides how a turn ended. There are two paths to
 * an outcome: one reads the result the agent tool sent, the other has only the exit status of a
 * process that sent none.
 */
#include "core/model/Run.h"

#include "core/ids/IDGen.h"

#include <array>

namespace didid {

Run Run::make(std::string companyId, std::string employeeId, std::string sessionId, RunTrigger trigger,
              std::string wakeText, const Clock& clock, RandomSource& random) {
    Run r;
    // The clock is read again for startedAt, so the two times can differ slightly.
    r.id = IDGen::make(clock.now(), random);
    r.companyId = std::move(companyId);
    r.employeeId = std::move(employeeId);
    r.sessionId = std::move(sessionId);
    r.trigger = trigger;
    r.wakeText = std::move(wakeText);
    r.startedAt = clock.now();
    return r;
}

void Run::countToolCall(std::string_view toolName) {
    ++toolCalls;
    if (isOfficeWrite(toolName)) ++officeWrites;
}

// "mcp__didid__get_task" leaves "get_task", which is listed, so it is no write; "Bash" lacks the
// prefix and is none either. A tool with the prefix that is not listed counts as a write, so a new
// reading tool must be added to the list.
bool isOfficeWrite(std::string_view toolName) {
    constexpr std::string_view prefix = "mcp__didid__";
    if (!toolName.starts_with(prefix)) return false;
    constexpr std::array<std::string_view, 6> readOnly = {"whoami",    "read_org_chart", "read_inbox",
                                                          "recall",    "get_task",       "list_tasks"};
    auto rest = toolName.substr(prefix.size());
    for (auto r : readOnly)
        if (rest == r) return false;
    return true;
}

RunOutcome outcomeForResult(const std::optional<std::string>& subtype, bool isError, bool interruptRequested) {
    // A missing subtype is handled like "success", and isError has no say in either case.
    if (!subtype || *subtype == "success") return interruptRequested ? RunOutcome::interrupted : RunOutcome::success;
    if (*subtype == "error_max_turns") return RunOutcome::errorMaxTurns;
    if (*subtype == "error_during_execution")
        return interruptRequested ? RunOutcome::interrupted : RunOutcome::errorDuringExecution;
    // Only a subtype not named above is decided by isError.
    return isError ? RunOutcome::error : RunOutcome::success;
}

RunOutcome outcomeWithoutResult(int exitStatus, bool interruptRequested) {
    // Tested first, so a requested stop is not reported as a crash when the process exits with a
    // nonzero status.
    if (interruptRequested) return RunOutcome::interrupted;
    return exitStatus != 0 ? RunOutcome::crashed : RunOutcome::error;
}

} // namespace didid
