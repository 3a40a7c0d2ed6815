#pragma once

// The application's wiring: builds everything below the interface (runtime, database,
// engine, the office's MCP server, the agent browsers and the companion server for phones)
// and hands it to the interface's model through its ports. The interface library links
// none of the servers; only this does.

#include "agent/apps/ComposioClient.h"
#include "ui/app/AppModel.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace didid {

class AppSettings;
class SecretStore;
class WorkspaceMoveProgress;
struct ToolPaths;

// How bootstrap() builds the services (tests replace parts).
struct BootstrapOptions {
    // Replaces the tool search of the engine (tests).
    std::function<ToolPaths(const std::map<std::string, std::string>&)> locate;
    // Runtime threads (tests keep them few). One I/O thread: nothing on it blocks, and with
    // more, every handler posted between them wakes a sleeping one, which cost about 40% of
    // the office's CPU with 32 agents streaming.
    int ioThreads = 1;
    int blockingThreads = 4;
    // The commits and writes run this much below the window's thread, and the agents
    // (DIDID_AGENT_NICE, 0-19, default 19) below both: on two cores shared with 32 streaming
    // agents the window otherwise waits for a core longer than it runs.
    int poolNiceness = 5;
    std::optional<int> agentNiceness;
    std::shared_ptr<CompanionPort> companion;
    std::shared_ptr<BrowserPort> browser;
    // Makes the QtWebEngine agent browsers when no browser port is given (the
    // application; needs prepareWebEngine() before the application object).
    bool agentBrowsers = false;
    // Makes the companion server for phones when no companion port is given.
    bool companionServer = false;
    std::shared_ptr<SystemNotifier> notifier;
    std::shared_ptr<UiTimers> timers;
    // Whether the application is in front (decides system notifications).
    std::function<bool()> isActive;
    // The office starts (its MCP server and engine), the tool search runs again and the
    // keyring is first read only after firstFrameShown() (the application's window).
    bool afterFirstFrame = false;
    // Serves the office tools to the agents on loopback; tests of the window and its models
    // go without.
    bool mcpServer = true;
    // Where the tool-integration service is and where its key is kept (tests: a loopback
    // stand-in and a memory store; the desktop's keyring otherwise).
    std::optional<ComposioEndpoints> composioEndpoints;
    std::shared_ptr<SecretStore> secrets;
    // Shows the workspaces' copy at start in a window of its own (the application with its
    // window): called on this thread as the copy begins, with what the window reads; what it
    // returns closes the window. Without it the copy's progress goes to standard error only.
    std::function<std::function<void()>(WorkspaceMoveProgress& progress)> showMoveProgress;
};

// Builds everything below the interface and the model; reports no error (a database that
// cannot be used shows as `startupError`).
std::unique_ptr<AppModel> bootstrap(AppSettings& settings, const StartEnvironment& env, BootstrapOptions options = {});

} // namespace didid
