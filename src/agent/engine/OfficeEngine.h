#pragma once

#include "agent/apps/ComposioClient.h"
#include "agent/dispatch/DispatchSessions.h"
#include "agent/dispatch/Dispatcher.h"
#include "agent/office/OfficeService.h"
#include "agent/process/ExecutableLocator.h"
#include "agent/provider/AgentProvider.h"
#include "agent/session/RuntimeSettings.h"
#include "agent/engine/TaskGroup.h"
#include "agent/engine/TakeoverLease.h"
#include "agent/session/SessionHub.h"
#include "core/db/AppDatabase.h"
#include "core/memory/MemoryMirror.h"
#include "core/model/Notification.h"
#include "core/model/Session.h"
#include "core/paths/Paths.h"
#include "core/runtime/Runtime.h"
#include "core/util/ThreadSafety.h"
#include "core/vault/VaultCrypto.h"
#include "git/Git.h"
#include "git/GitHubCLI.h"
#include "git/RepoQueue.h"
#include "git/Worktrees.h"

#include <asio/awaitable.hpp>

#include <deque>

#include <chrono>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace didid {

class SecretStore;

// The runtime root of the office: builds and owns the office service, the live feed, the
// MCP caller tokens, the session hub, the dispatcher and the memory mirror; fills in the
// office hooks so that office changes wake, stop and notify; runs crash recovery, the
// routine loop, task worktrees and pull requests; and holds the small state many threads
// read (tool paths, MCP port, runtime settings, the tool-integration client, the vault
// sealer). One per application, made at start-up and kept until quit. Every operation may
// be called from any thread; the asynchronous ones are awaited, never block a thread, and
// report what nobody awaits to the runtime's error feed, which reaches the CEO as a
// notification.
class OfficeEngine : public std::enable_shared_from_this<OfficeEngine> {
public:
    struct Options {
        // The vault sealer; a keyring-backed one when absent.
        std::shared_ptr<VaultCrypto> vault;
        // How the dispatcher reaches the sessions; the session hub when absent.
        std::shared_ptr<DispatchSessions> sessions;
        // Where agents' MCP configuration files go; the runtime folder when absent.
        std::optional<std::filesystem::path> mcpConfigFolder;
        // The sessions' own timers; the runtime's scheduler when absent.
        std::shared_ptr<Scheduler> sessionTimers;
        MemoryMirror::Options mirror;
        // Finds the tools for start(locate: true); ExecutableLocator::locate when absent.
        std::function<ToolPaths(const std::map<std::string, std::string>&)> locate;
        // The agent tool only from DIDID_DIVOZO_PATH, never one found on the machine (no
        // when absent).
        std::optional<bool> pinnedAgentOnly;
        // Where the tool-integration service's key is kept; the desktop's secret store
        // when absent.
        std::shared_ptr<SecretStore> secrets;
        // The tool-integration service's addresses (its public ones by default).
        ComposioEndpoints composioEndpoints;
        // Whether start() loads the tool-integration key itself (yes when absent); the
        // interface says no, as its apps centre loads the key and tells the CEO calmly.
        std::optional<bool> loadComposioAtStart;
        // Added to the agents' nice value, so the window and the office's own threads run
        // first on busy cores; absent: the agents run at our priority.
        std::optional<int> agentNiceness;
        // The time limit of the git commands answered from the disk; Git's own when absent.
        std::optional<std::chrono::milliseconds> gitTimeLimit;
    };

    static constexpr std::chrono::seconds sweepPeriod{20};
    static constexpr std::chrono::seconds routinePeriod{30};
    static constexpr std::chrono::seconds setupScriptTimeout{600};

    // Builds the engine and installs the office hooks; starts nothing. The runtime must
    // outlive the engine.
    static std::shared_ptr<OfficeEngine> make(Runtime& runtime, std::shared_ptr<AppDatabase> db, Paths paths,
                                              std::shared_ptr<const AgentProvider> provider, Options options = {});
    ~OfficeEngine();
    OfficeEngine(const OfficeEngine&) = delete;
    OfficeEngine& operator=(const OfficeEngine&) = delete;

    // ---- Owned objects (fixed)
    Runtime& runtime() const { return runtime_; }
    const std::shared_ptr<AppDatabase>& db() const { return db_; }
    const Paths& paths() const { return paths_; }
    const std::shared_ptr<OfficeService>& service() const { return service_; }
    const std::shared_ptr<LiveFeed>& live() const { return live_; }
    const std::shared_ptr<MemoryTokenRegistry>& tokens() const { return tokens_; }
    const std::shared_ptr<const AgentProvider>& provider() const { return provider_; }
    const std::shared_ptr<SessionHub>& hub() const { return hub_; }
    const std::shared_ptr<Dispatcher>& dispatcher() const { return dispatcher_; }
    MemoryMirror& mirror() const { return *mirror_; }
    // This start of the application: on the runs it opens and the agent process groups it
    // records, so the next start tells what was left behind.
    const std::string& instanceId() const { return instanceId_; }

    // ---- State under the engine's lock (each access copies one whole value)
    std::optional<ToolPaths> toolPaths() const;
    void setToolPaths(std::optional<ToolPaths> paths);
    std::optional<int> mcpPort() const;
    void setMcpPort(std::optional<int> port);
    RuntimeSettings settings() const;
    // Stored as the setting "runtime", then put in force; a failed write throws and
    // changes nothing (as changeSettings).
    void setSettings(const RuntimeSettings& settings);
    void updateSettings(const std::function<void(RuntimeSettings&)>& change);
    // The CEO's change of some fields: applied to the settings in force, stored, and only
    // once stored put in force. A failed write throws and changes nothing. Changes run one
    // at a time, so two of them never lose each other's fields. The settings in force after.
    RuntimeSettings changeSettings(const std::function<void(RuntimeSettings&)>& change);
    std::shared_ptr<ComposioClient> composio() const;
    void setComposio(std::shared_ptr<ComposioClient> client);
    const ComposioEndpoints& composioEndpoints() const { return options_.composioEndpoints; }
    // Where the tool-integration key is kept. Blocking: for the runtime's pool.
    SecretStore& secrets() const;
    std::shared_ptr<VaultCrypto> vault() const;
    void setVault(std::shared_ptr<VaultCrypto> vault);
    // Reads the tool-integration service's key from the secret store and installs a client
    // for it, or none when no key is stored. A store that cannot answer keeps the current
    // client and is reported to the error feed. True when a client is installed.
    asio::awaitable<bool> loadComposio();
    // Keeps a new key in the secret store and installs its client, once the service has
    // accepted it (throws ComposioError otherwise, or OfficeError when the store refuses
    // it); with nothing, removes the stored key and the client.
    asio::awaitable<void> setComposioKey(std::optional<std::string> key);
    // The installation's stable id at the tool-integration service ("didid-" + a UUID),
    // made and stored on first use. Blocks on the database: not for an I/O thread.
    std::string composioUser() const;
    // The same, read and stored on the runtime's blocking pool.
    asio::awaitable<std::string> awaitComposioUser();
    // Where the office's notifications go (set by the interface before start); called on
    // the notifying thread.
    void setOnNotify(std::function<void(const AppNotification&)> callback);
    // Told of tool paths that a search after start found different; called on a runtime
    // thread.
    void setOnToolPaths(std::function<void(const ToolPaths&)> callback);

    // ---- Start and shutdown
    // Locates the tools (when asked: from the search remembered by an earlier run when
    // there is one, which is then searched again in the background), runs crash recovery
    // (no wake or chat starts before it has finished), starts the memory watcher and renders, the dispatcher's sweep and the
    // routine loop; then starts loading the tool-integration client without waiting for
    // it (the keyring may wait on an unlock prompt). Never fails.
    asio::awaitable<void> start(bool locate);
    // Cancels the routine loop, stops the sweep and pauses the dispatcher, refuses new
    // background work, stops every session and its processes, waits for the background
    // work still running, stops the memory watcher.
    asio::awaitable<void> shutdown();
    // For a quit that stopped waiting for shutdown(), just before the process ends: closes
    // the runs this instance left open as interrupted and sets nobody working
    // (CrashRecovery::closeAtQuit), on the calling thread, whichever it is. Waits a bounded
    // time for the database and never for a thread of the application: the one that hangs
    // may hold the writer. Never throws; a failure is said on standard error (the next
    // start then settles those runs as crashed).
    void closeRunsAtQuit() noexcept;
    // For the same quit, before it kills the agents: a turn whose process ends from now on
    // closes as interrupted, not failed (and tells nobody of a failure). Any thread.
    void abandonRunsAtQuit() noexcept;
    // Crash recovery alone (start() runs it).
    asio::awaitable<void> recover();
    // Locates the tools anew with the stored overrides, remembers the search for the next
    // start and installs the result. Never fails.
    asio::awaitable<ToolPaths> locateTools();
    // Stores the CEO's chosen executables by tool key (the setting "toolOverrides"; an
    // empty map stores the empty object); they count from the next search. Throws the
    // database error.
    void setToolOverrides(const std::map<std::string, std::string>& overrides);
    // Before start(): a start that goes on with the remembered search leaves searching
    // again (the login shell) to startDeferredToolRefresh(), so the window draws first.
    void deferToolRefresh() { deferToolRefresh_ = true; }
    // Starts the search again that start() left for later, once; nothing when none was left.
    void startDeferredToolRefresh();
    // How many searches again this engine has started, counted as they start (a test's
    // way to know one was not).
    size_t toolRefreshesStarted() const { return toolRefreshesStarted_; }
    // Where the last search is kept between starts.
    std::filesystem::path toolSearchFile() const { return paths_.appSupport / "tool-search.json"; }
    // The processes of the agents' subtrees, for the next start should this one crash.
    std::filesystem::path agentProcessesFile() const { return paths_.appSupport / "agent-processes"; }

    // ---- Controls
    // Pause, resume, reset and "Run now" throw to their caller when their write fails.
    asio::awaitable<void> pause(std::string employeeId);
    asio::awaitable<void> resume(std::string employeeId);
    asio::awaitable<void> resetConversation(std::string employeeId);
    asio::awaitable<void> interrupt(std::string employeeId, std::optional<std::string> sessionId);
    asio::awaitable<void> setPlanMode(std::string employeeId, std::string sessionId, bool on);
    // The employee's office conversation record for a project (the workspace's default
    // project when none is given), created when missing. Throws OfficeError.
    asio::awaitable<SessionRecord> officeSession(std::string employeeId, std::optional<std::string> projectId);
    asio::awaitable<std::vector<SubagentEvent>> liveSubagents(std::string employeeId);
    // One sweep now.
    asio::awaitable<void> kick();
    // The CEO takes over one of the employee's conversations (that one, or its newest main
    // one) in a terminal: its queue pauses until the lease is handed back or let go.
    // Nothing when the takeover could not begin.
    asio::awaitable<std::shared_ptr<TakeoverLease>> beginTakeover(std::string employeeId,
                                                                  std::optional<std::string> sessionId);
    // Starts work the engine's shutdown waits for; false once shutdown has begun.
    bool spawnBackground(asio::awaitable<void> work, std::string where);

    // ---- Routines
    // A failed pass goes to the error feed.
    asio::awaitable<void> fireDueRoutines(Timestamp now);
    asio::awaitable<void> runRoutineNow(std::string routineId);

    // ---- Task worktrees and pull requests
    Git git() const;
    // Worktree changes of one repository run one after another, whichever task asks.
    WorktreeManager worktrees() const;
    std::optional<GitHubCLI> gh() const;
    // Never throws; every outcome lands in the task's activity. Waits for the task's other
    // worktree work, then finds the worktree made or makes it.
    asio::awaitable<void> prepareWorktree(std::string taskId);
    // The saved patch's path, if any; throws the database or git error that stopped it.
    asio::awaitable<std::optional<std::string>> cleanupWorktree(std::string taskId);
    // A turn found the task's worktree unusable: a lost one (no folder, or an empty one)
    // is checked out again from the task's branch and the assignee woken; anything else
    // is told on the task and to the CEO, once. Never throws.
    asio::awaitable<void> restoreWorktree(std::string taskId);
    // Starts restoreWorktree in the background.
    void worktreeLost(const std::string& taskId);
    asio::awaitable<void> retireTaskSessions(std::string taskId);
    // The task's work in its worktree against `base` (see WorktreeManager::changes): only
    // from a checkout of the task's repository. Throws OfficeError (no worktree, an unknown
    // repository) or GitError.
    asio::awaitable<std::string> worktreeDiff(std::string taskId, std::string base);
    // Stages and commits everything in the task's worktree as the CEO, with the message
    // trimmed, and notes the commit in the task's history. Throws OfficeError (no worktree,
    // a blank message) or the GitError of a commit git refused. Once git has committed, the
    // commit stands: a history line that cannot be written goes to the error feed.
    asio::awaitable<void> commitWorktree(std::string taskId, std::string message);
    // Commits what the worktree holds, pushes the branch and opens the pull request;
    // returns its address. Throws OfficeError, GitError or the database error.
    asio::awaitable<std::string> openPullRequest(std::string taskId, std::string title, std::string body, bool draft);

    // The shell that runs a repository's setup script: the user's login shell.
    static std::string loginShell();

private:
    OfficeEngine(Runtime& runtime, std::shared_ptr<AppDatabase> db, Paths paths,
                 std::shared_ptr<const AgentProvider> provider, Options options);

    struct WeakBox;

    ExecutableLocator::Context locatorContext() const;
    void wireHooks();
    void humanChat(const std::string& employeeId, const std::optional<std::string>& sessionId);
    void startRoutines();
    void stopRoutines();
    void scheduleRoutinePass(uint64_t generation);
    // One routine pass; throws when its transaction fails.
    asio::awaitable<void> passRoutines(Timestamp now);
    void notifyBackgroundError(const BackgroundError& error);
    asio::awaitable<std::map<std::string, std::string>> toolOverrides();
    static asio::awaitable<void> refreshTools(std::shared_ptr<OfficeEngine> self);
    void spawnToolRefresh();

    static asio::awaitable<void> routineTask(std::weak_ptr<OfficeEngine> weak, uint64_t generation);
    // Clears the worktree records of one repository at start-up; a failure is told in its workspace.
    static asio::awaitable<void> pruneAtStart(std::shared_ptr<OfficeEngine> self, Repo repo);
    static asio::awaitable<void> chatTask(std::shared_ptr<OfficeEngine> self, std::string employeeId,
                                          std::optional<std::string> sessionId);

    Runtime& runtime_;
    const std::string instanceId_;
    const std::shared_ptr<AppDatabase> db_;
    const Paths paths_;
    const std::shared_ptr<const AgentProvider> provider_;
    const Options options_;
    std::shared_ptr<LiveFeed> live_;
    std::shared_ptr<MemoryTokenRegistry> tokens_;
    std::shared_ptr<OfficeService> service_;
    std::unique_ptr<MemoryMirror> mirror_;
    const std::shared_ptr<RepoQueue> repoQueue_ = std::make_shared<RepoQueue>();
    std::shared_ptr<WeakBox> box_;
    const std::shared_ptr<std::atomic<bool>> quitting_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<SessionHub> hub_;
    std::shared_ptr<DispatchSessions> sessions_;
    std::shared_ptr<Dispatcher> dispatcher_;
    Strand strand_;
    // Every coroutine the engine starts and nobody awaits; shutdown waits for them.
    TaskGroup tasks_{runtime_};
    uint64_t errorSubscription_ = 0;
    uint64_t bestEffortTicket_ = 0;

    mutable Mutex lock_;
    std::optional<ToolPaths> toolPaths_ GUARDED_BY(lock_);
    std::optional<int> mcpPort_ GUARDED_BY(lock_);
    RuntimeSettings settings_ GUARDED_BY(lock_);
    // Held across one change's read, write and apply (never together with lock_ inverted).
    Mutex settingsChangeLock_;
    std::shared_ptr<ComposioClient> composio_ GUARDED_BY(lock_);
    std::shared_ptr<VaultCrypto> vault_ GUARDED_BY(lock_);
    // The tool-integration user id of this run when it could not be stored.
    mutable std::optional<std::string> unstoredComposioUser_ GUARDED_BY(lock_);

    std::atomic<bool> deferToolRefresh_{false};
    std::atomic<bool> toolRefreshDeferred_{false};
    std::atomic<size_t> toolRefreshesStarted_{0};
    mutable Mutex notifyLock_;
    // Background failures are stored one after another, in the order they were reported.
    Mutex noticeLock_;
    std::deque<BackgroundError> pendingNotices_ GUARDED_BY(noticeLock_);
    bool storingNotices_ GUARDED_BY(noticeLock_) = false;
    void storeNotice(const BackgroundError& error);
    std::function<void(const AppNotification&)> onNotify_ GUARDED_BY(notifyLock_);
    std::function<void(const ToolPaths&)> onToolPaths_ GUARDED_BY(notifyLock_);

    // The routine loop: its generation (a newer start or a shutdown ends older loops) and
    // the timer of its next pass.
    Mutex routineLock_;
    uint64_t routineGeneration_ GUARDED_BY(routineLock_) = 0;
    std::shared_ptr<TimerHandle> routineTimer_ GUARDED_BY(routineLock_);

    // Chats the CEO started before crash recovery finished; they run once it has.
    Mutex recoveryLock_;
    bool recovered_ GUARDED_BY(recoveryLock_) = false;
    std::vector<std::pair<std::string, std::optional<std::string>>> deferredChats_ GUARDED_BY(recoveryLock_);

    // One task's worktree work (make, restore, remove) runs one after another, each reading
    // the record afresh: a start asked for while a restore runs is not dropped, and a
    // restore cannot check out again what a removal is taking away.
    const std::shared_ptr<RepoQueue> taskWorktrees_ = std::make_shared<RepoQueue>();
    template <class T> asio::awaitable<T> worktreeTurn(std::string taskId, std::function<asio::awaitable<T>()> job);
    asio::awaitable<void> prepareWorktreeInTurn(std::string taskId);
    asio::awaitable<std::optional<std::string>> removeWorktreeInTurn(std::string taskId);
    asio::awaitable<void> restoreWorktreeInTurn(std::string taskId);
    Mutex worktreeLock_;
    // How many pieces of worktree work each task has waiting or running: no turn starts in
    // a worktree that is being made, checked out again or removed.
    std::map<std::string, int> worktreeWork_ GUARDED_BY(worktreeLock_);
    // Tasks with a restore waiting or running: the wakes that find the same lost worktree
    // ask once.
    std::set<std::string> restoring_ GUARDED_BY(worktreeLock_);
    // Tasks whose unusable worktree was told already.
    std::set<std::string> lostTold_ GUARDED_BY(worktreeLock_);

    // Throws OfficeError unless `worktree` is a checkout of the repository.
    asio::awaitable<void> requireCheckout(std::optional<Repo> repo, std::string worktree);
    // Runs the repository's setup script, if any, in `folder` and notes the outcome on the task.
    asio::awaitable<void> runSetupScript(std::string taskId, Repo repo, std::string folder);
};

} // namespace didid
