#pragma once

#include "agent/process/ExecutableLocator.h"
#include "agent/provider/AgentProvider.h"
#include "agent/session/LiveFeed.h"
#include "agent/session/OfficeCalls.h"
#include "agent/session/RuntimeSettings.h"
#include "agent/session/TokenRegistry.h"
#include "agent/session/Wake.h"
#include "core/db/AppDatabase.h"
#include "core/paths/Paths.h"
#include "core/runtime/Runtime.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace didid {

class CommitBatcher;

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
    // The executors every session, conversation and agent process runs on, and the error
    // feed. Outlives everything made from this environment.
    Runtime* runtime = nullptr;
    // The session layer's own timers and clock (warm expiry, settle and stuck checks, the
    // waits of a shutdown and a takeover); the runtime's scheduler when absent.
    std::shared_ptr<Scheduler> timers;
    // Gathers the rows of agent output of every conversation into shared commits; each
    // step commits on its own when absent.
    std::shared_ptr<CommitBatcher> batcher;
    // For benchmarks only, never set by the application: a step with nothing to store goes
    // on as plain lane work even while rows of its lane wait for the tick, as it did before
    // it joined the tick, so both ways can be measured side by side in one run.
    bool benchStreamedTextAsPlainWork = false;
    // Where MCP configuration files go; the runtime folder when absent.
    std::optional<std::filesystem::path> mcpConfigFolder;
    // The application instance (one start of it): stamped on the runs it opens and on the
    // agent process groups it records while they live, so the next start can tell what
    // this one left behind.
    std::string instanceId;
    // Told when a turn is refused because its task's worktree is not a checkout of the
    // task's repository (gone, emptied, or pointing elsewhere).
    std::function<void(const std::string& taskId)> worktreeLost;
    // Whether the task's worktree is being made or checked out again right now.
    std::function<bool(const std::string& taskId)> worktreeBusy;
    // Set when a quit gives up on the steps and kills the agents: a turn whose process
    // ends from then on was interrupted by the quit, not failed.
    std::shared_ptr<std::atomic<bool>> quitting;
    // Added to the agents' nice value (their whole process groups); absent: as ours.
    std::optional<int> agentNiceness;

    RuntimeSettings currentSettings() const { return settings ? settings() : RuntimeSettings(); }
    std::optional<ToolPaths> currentToolPaths() const { return toolPaths ? toolPaths() : std::nullopt; }
    std::optional<int> currentMcpPort() const { return mcpPort ? mcpPort() : std::nullopt; }
    Scheduler& scheduler() const { return timers ? *timers : runtime->scheduler(); }
    const Clock& clock() const { return scheduler().clock(); }
    Timestamp now() const { return clock().now(); }
    bool isQuitting() const { return quitting && quitting->load(); }
    // A failure nobody awaits: to the runtime's error feed (and standard error). With an
    // empty message, the exception being handled describes it.
    void report(const std::string& where, const std::string& employeeId, std::string message = {}) const {
        if (runtime) runtime->report(where, std::move(message), std::nullopt, employeeId);
    }
};

} // namespace didid
