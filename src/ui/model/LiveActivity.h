#pragma once

// What the interface keeps of the agents' live events: streamed text, the tool in use,
// running conversations, sub-agents, plan mode, fast-mode refusals and slash commands.
// The reducer is plain C++ so that event sequences are tested without a window.

#include "agent/session/LiveFeed.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace didid {

struct SessionTool {
    std::string name;
    std::string input;
};

struct LiveActivity {
    // Which fields an event changed in place (the model notifies each of them).
    enum Field : unsigned {
        fPartialText = 1u << 0,
        fSessionText = 1u << 1,
        fLastTool = 1u << 2,
        fLastToolInput = 1u << 3,
        fSessionTool = 1u << 4,
        fRunningSessions = 1u << 5,
        fSubagents = 1u << 6,
        fSessionOwner = 1u << 7,
        fFastBlocked = 1u << 8,
        fSlashCommands = 1u << 9,
        fPlanMode = 1u << 10,
    };

    std::map<std::string, std::string> partialText;
    std::map<std::string, std::string> sessionText;
    std::map<std::string, std::string> lastTool;
    std::map<std::string, std::string> lastToolInput;
    std::map<std::string, SessionTool> sessionTool;
    std::set<std::string> runningSessions;
    std::map<std::string, std::map<std::string, SubagentEvent>> subagents;
    std::map<std::string, std::string> sessionOwner;
    std::map<std::string, std::string> fastBlocked;
    std::map<std::string, std::vector<std::string>> slashCommands;
    std::set<std::string> planMode;

    // Applies one event other than a sent message (which the model turns into a pulse)
    // and returns the fields it touched. `commands` receives a reported command list.
    unsigned apply(const LiveEvent& event, std::optional<std::vector<std::string>>* commands = nullptr);

    // Readers for the pages.
    std::vector<SubagentEvent> subagentsOf(const std::string& employeeId) const;
};

} // namespace didid
