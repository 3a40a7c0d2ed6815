#pragma once

// What a turn hands a conversation to start the agent tool, and the launch request made
// of it. Pure values and functions.

#include "agent/process/ExecutableLocator.h"
#include "agent/provider/AgentProvider.h"
#include "core/model/Company.h"
#include "core/model/Employee.h"
#include "core/model/Session.h"

#include <optional>
#include <string>
#include <vector>

namespace didid {

// What a live agent process was started with that a turn cannot change: a turn whose
// configuration differs needs a new process.
struct LaunchConfig {
    std::string model;
    bool fastMode = false;
    PermissionProfile profile = PermissionProfile::staff;
    // The stored effort (not the effort given to the tool).
    std::optional<std::string> effort;

    bool operator==(const LaunchConfig&) const = default;
    // "model|fast|profile|effort", for messages and logs.
    std::string describe() const;
};

// What a wake or chat turn hands a conversation to launch the agent tool.
struct LaunchContext {
    Employee employee;
    Company company;
    SessionRecord session;
    std::string systemPrompt;
    std::vector<std::string> addDirs;
    std::string divozo;
    ToolPaths tools;

    LaunchConfig config() const;
};

// The permission mode of a profile as the agent tool names it.
std::string profileMode(PermissionProfile profile);

// The headless launch request of a conversation's agent process. `mcpConfig` is the path
// of the private file holding the MCP configuration, when there is one.
LaunchRequest headlessRequest(const LaunchContext& launch, bool planMode, const std::string& token,
                              const std::optional<std::string>& mcpConfig, const std::string& settingSources);

// The interactive launch request of a terminal takeover.
LaunchRequest takeoverRequest(const Employee& employee, const SessionRecord& record, const std::string& divozo,
                              const ToolPaths& tools, const std::string& systemPrompt,
                              const std::vector<std::string>& addDirs, const std::optional<std::string>& mcpConfig,
                              const std::string& settingSources);

} // namespace didid
