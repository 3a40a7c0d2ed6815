#pragma once

#include "agent/process/ExecutableLocator.h"
#include "agent/provider/AgentProvider.h"
#include "agent/session/RuntimeSettings.h"
#include "agent/session/SessionServices.h"
#include "core/db/AppDatabase.h"
#include "core/paths/Paths.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace didid {

// The shared services of every session, conversation, the hub and the dispatcher. The
// three functions are asked at every decision, never cached.
struct SessionEnvironment {
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<OfficeCalls> service;
    std::shared_ptr<const AgentProvider> provider;
    std::shared_ptr<TokenRegistry> tokens;
    std::shared_ptr<LiveFeed> live;
    Paths paths;
    std::function<std::optional<ToolPaths>()> toolPaths;
    std::function<std::optional<int>()> mcpPort;
    std::function<RuntimeSettings()> settings;

    // Composes wake and chat turns (the dispatcher's composer).
    std::shared_ptr<WakeComposer> composer;
    std::shared_ptr<Scheduler> scheduler;
    SessionTiming timing;
    // Where MCP configuration files go; the runtime folder when absent.
    std::optional<std::filesystem::path> mcpConfigFolder;

    RuntimeSettings currentSettings() const { return settings ? settings() : RuntimeSettings(); }
    std::optional<ToolPaths> currentToolPaths() const { return toolPaths ? toolPaths() : std::nullopt; }
    std::optional<int> currentMcpPort() const { return mcpPort ? mcpPort() : std::nullopt; }
};

} // namespace didid
