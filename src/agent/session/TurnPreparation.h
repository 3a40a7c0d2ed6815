#pragma once

// What a wake turn, a chat turn and a terminal takeover prepare inside their one write
// transaction: the employee, the project, the working folder, the system prompt, the
// agent-session record and the turn's text.

#include "agent/prompts/PromptBuilder.h"
#include "agent/session/Launch.h"
#include "agent/session/Wake.h"
#include "core/db/Connection.h"
#include "core/model/Project.h"
#include "core/paths/Paths.h"

#include <optional>
#include <string>
#include <vector>

namespace didid {

// A coding turn's worktree, checked before the turn starts in it.
struct TurnCheckout {
    std::string taskId;
    std::string repo; // the task's repository folder; empty when the repository is gone
    std::string worktree;
};

struct PreparedTurn {
    LaunchContext launch;
    Wake wake;
    std::optional<TurnCheckout> checkout;
};

struct TurnInputs {
    std::string employeeId;
    std::string runId;
    Timestamp now{};
    const Paths& paths;
    const ToolPaths& tools;
    WakeComposer& composer;
    const Clock& clock;
};

// The project's folder when something exists at its path.
std::optional<std::string> projectFolder(const std::optional<Project>& project);
// The folders an agent process of the employee may use besides its working folder.
std::vector<std::string> agentFolders(const Employee& employee, const Company& company,
                                      const std::optional<Project>& project, const Paths& paths);

// Nothing when the employee is gone or fired, its workspace is gone, or nothing waits.
std::optional<PreparedTurn> prepareWake(Connection& c, const TurnInputs& in);
// Nothing when the employee, its workspace or the chat session is gone, or no CEO
// message waits in the session.
std::optional<PreparedTurn> prepareChat(Connection& c, const TurnInputs& in, const std::string& sessionId);

struct PreparedTakeover {
    SessionRecord record;
    Employee employee;
    Company company;
    std::string systemPrompt;
    std::vector<std::string> addDirs;
};
std::optional<PreparedTakeover> prepareTakeover(Connection& c, const std::string& employeeId,
                                                const std::optional<std::string>& sessionId, const Paths& paths,
                                                const Clock& clock);

} // namespace didid
