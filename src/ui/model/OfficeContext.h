#pragma once

// The office as the interface's pages reach it: the runtime their work runs on, the
// database they observe, the office's operations (called as the CEO), the engine's few
// actions a page starts, and where a failure is told. The application's wiring implements
// it over the engine; tests over a temporary database with no engine or server.

#include "agent/session/RuntimeSettings.h"

#include <asio/awaitable.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace didid {

class AppDatabase;
class MainAnchor;
class OfficeService;
struct Paths;
class Runtime;
class TakeoverLease;

class OfficeContext {
public:
    virtual ~OfficeContext() = default;

    virtual Runtime& runtime() = 0;
    virtual std::shared_ptr<AppDatabase> database() = 0;
    // Blocking operations; run them off the main thread.
    virtual std::shared_ptr<OfficeService> service() = 0;
    virtual const Paths& paths() = 0;

    // ---- Engine actions
    virtual asio::awaitable<void> pause(std::string employeeId) = 0;
    virtual asio::awaitable<void> resume(std::string employeeId) = 0;
    // Wakes every employee with pending work (one sweep of the dispatcher now).
    virtual asio::awaitable<void> kick() = 0;
    // Interrupts the running turn of that conversation, or of every conversation of the
    // employee without one.
    virtual asio::awaitable<void> interrupt(std::string employeeId, std::optional<std::string> sessionId) = 0;
    virtual asio::awaitable<void> setPlanMode(std::string employeeId, std::string sessionId, bool on) = 0;
    // Takes over one of the employee's conversations (that one, else its newest main one)
    // for the CEO's terminal; nothing when it cannot. An office without agents has none.
    virtual asio::awaitable<std::shared_ptr<TakeoverLease>> beginTakeover(std::string employeeId,
                                                                          std::optional<std::string> sessionId) {
        (void)employeeId;
        (void)sessionId;
        co_return nullptr;
    }
    // Shuts the employee's agent processes and retires its office and task conversations:
    // its next message or task opens a new office conversation. Side chats stay.
    virtual asio::awaitable<void> resetConversation(std::string employeeId) = 0;
    // Fires the routine at once (enabled from then on); an unknown routine does nothing.
    virtual asio::awaitable<void> runRoutineNow(std::string routineId) = 0;

    // ---- Runtime settings and tools
    // The settings in force (a copy; no I/O).
    virtual RuntimeSettings runtimeSettings() { return RuntimeSettings(); }
    // Applies the CEO's change, stores it and only then puts it in force; the settings in
    // force after. A failed store throws and changes nothing.
    virtual asio::awaitable<RuntimeSettings> changeSettings(std::function<void(RuntimeSettings&)> change);
    // Stores the CEO's chosen executables by tool key; they count from the next search.
    virtual asio::awaitable<void> setToolOverrides(std::map<std::string, std::string> overrides);

    // ---- Task worktrees (git runs in the engine, off the interface's thread)
    // The unified diff of the task's worktree (committed, uncommitted and new work) against
    // the merge base with `base`, or with "origin/<base>" when that ref exists; a folder that
    // is not a checkout of the task's repository fails with the reason.
    virtual asio::awaitable<std::string> worktreeDiff(std::string taskId, std::string base);
    // Commits everything in the task's worktree as the CEO (see OfficeEngine::commitWorktree).
    virtual asio::awaitable<void> commitWorktree(std::string taskId, std::string message);
    // Never throws: a failure lands in the task's history.
    virtual asio::awaitable<void> prepareWorktree(std::string taskId);
    // The path of the patch that kept uncommitted work, if any.
    virtual asio::awaitable<std::optional<std::string>> cleanupWorktree(std::string taskId);
    // The GitHub tool was found: pull requests can be opened.
    virtual bool canOpenPullRequests() { return false; }
    // The new pull request's address.
    virtual asio::awaitable<std::string> openPullRequest(std::string taskId, std::string title, std::string body,
                                                         bool draft);

    // ---- Failures
    // Posts reach the main thread while the office's host lives.
    virtual std::shared_ptr<MainAnchor> anchor() = 0;
    // Tells the CEO an operation failed (a toast). Main thread.
    virtual void report(const std::string& message) = 0;
};

} // namespace didid
