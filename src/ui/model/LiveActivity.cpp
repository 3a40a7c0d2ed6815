/*
 * Folds live events one at a time into maps held by employee and by conversation, and answers
 * which of them to notify as a bit mask. Streamed text and the tool in use are kept twice, once
 * under each id, so both copies have to change together. Sub-agents are stored by conversation
 * only; finding an employee's goes through `sessionOwner`, which turn starts and sub-agent events
 * fill in.
 */
#include "ui/model/LiveActivity.h"

namespace didid {

namespace {
// Joins the lambdas into one callable so that std::visit picks the branch by the event's type.
// With no catch-all branch, an event type left unhandled fails to compile.
template <class... F> struct Overload : F... {
    using F::operator()...;
};
template <class... F> Overload(F...) -> Overload<F...>;
} // namespace

unsigned LiveActivity::apply(const LiveEvent& event, std::optional<std::vector<std::string>>* commands) {
    return std::visit(
        Overload{
            [&](const LiveEvent::PartialText& e) -> unsigned {
                // `[]` makes a missing entry, so text that comes before any turn start is still
                // gathered.
                partialText[e.employeeId] += e.text;
                sessionText[e.sessionId] += e.text;
                return fPartialText | fSessionText;
            },
            [&](const LiveEvent::TurnStarted& e) -> unsigned {
                partialText[e.employeeId].clear();
                sessionText[e.sessionId].clear();
                sessionOwner[e.sessionId] = e.employeeId;
                runningSessions.insert(e.sessionId);
                return fPartialText | fSessionText | fSessionOwner | fRunningSessions;
            },
            [&](const LiveEvent::TurnEnded& e) -> unsigned {
                // Entries are erased here, where a turn start leaves empty ones. `sessionOwner` is
                // kept, so its bit is not in the mask.
                partialText.erase(e.employeeId);
                sessionText.erase(e.sessionId);
                lastTool.erase(e.employeeId);
                sessionTool.erase(e.sessionId);
                runningSessions.erase(e.sessionId);
                subagents.erase(e.sessionId);
                return fPartialText | fSessionText | fLastTool | fSessionTool | fRunningSessions | fSubagents;
            },
            [&](const LiveEvent::ToolActivity& e) -> unsigned {
                lastTool[e.employeeId] = e.name;
                lastToolInput[e.employeeId] = e.input;
                sessionTool[e.sessionId] = SessionTool{e.name, e.input};
                // Streamed text starts again after a tool: "ab", a tool, then "c" leaves "c".
                partialText[e.employeeId].clear();
                sessionText[e.sessionId].clear();
                return fLastTool | fLastToolInput | fSessionTool | fPartialText | fSessionText;
            },
            [&](const LiveEvent::FastMode& e) -> unsigned {
                // Only off together with a reason counts as a refusal. Turning on, or off without
                // a reason, clears an earlier one.
                if (!e.on && e.blockedReason)
                    fastBlocked[e.employeeId] = *e.blockedReason;
                else
                    fastBlocked.erase(e.employeeId);
                return fFastBlocked;
            },
            [&](const LiveEvent::Commands& e) -> unsigned {
                slashCommands[e.employeeId] = e.names;
                // Written for this event alone; after any other the caller's optional is as it
                // was.
                if (commands) *commands = e.names;
                return fSlashCommands;
            },
            [&](const LiveEvent::PlanMode& e) -> unsigned {
                if (e.on)
                    planMode.insert(e.sessionId);
                else
                    planMode.erase(e.sessionId);
                return fPlanMode;
            },
            [&](const LiveEvent::Subagent& e) -> unsigned {
                // Recorded here too, so subagentsOf() finds the agent even when no turn start was
                // seen for the conversation.
                sessionOwner[e.sessionId] = e.employeeId;
                if (e.event.phase == SubagentEvent::Phase::finished) {
                    // Looked up with find() because `[]` would leave an empty map for a
                    // conversation that has no agents.
                    if (auto it = subagents.find(e.sessionId); it != subagents.end()) it->second.erase(e.event.taskId);
                } else {
                    // A later event of the same task replaces the earlier one, so each task holds
                    // its latest state.
                    subagents[e.sessionId][e.event.taskId] = e.event;
                }
                return fSessionOwner | fSubagents;
            },
            [&](const LiveEvent::MessageSent&) -> unsigned { return 0; },
        },
        event.value);
}

std::vector<SubagentEvent> LiveActivity::subagentsOf(const std::string& employeeId) const {
    std::vector<SubagentEvent> out;
    for (const auto& [session, agents] : subagents) {
        auto owner = sessionOwner.find(session);
        // A conversation whose owner is not known yet belongs to nobody and is skipped.
        if (owner == sessionOwner.end() || owner->second != employeeId) continue;
        // An agent that reports no kind is listed; one of a kind other than "local_agent" is not.
        for (const auto& [task, event] : agents)
            if (!event.kind || *event.kind == "local_agent") out.push_back(event);
    }
    return out;
}

} // namespace didid
