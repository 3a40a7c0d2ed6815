/*
 * Runs the office as a whole: it builds the service, session hub, dispatcher and memory mirror,
 * joins them through hooks, and drives start, recovery, routines, worktrees and pull requests.
 * Coroutines send blocking work, such as database, keyring and file access, to the runtime's pool
 * with offload. Spawned coroutines go through tasks_, which shutdown closes and then drains. The
 * dispatcher begins on hold and human chats are put aside until recover has settled what earlier
 * instances left. Shared state is guarded by several mutexes, none of them held across a co_await.
 */
#include "agent/engine/OfficeEngine.h"
#include "core/text/ErrorText.h"
#include "core/text/TextUtil.h"

#include "agent/dispatch/OfficeWakeComposer.h"
#include "agent/engine/CrashRecovery.h"
#include "agent/engine/HubSessions.h"
#include "agent/engine/ProcessGroups.h"
#include "agent/engine/RoutineScheduler.h"
#include "agent/office/OfficeText.h"
#include "agent/session/CommitBatcher.h"
#include "core/ids/IDGen.h"
#include "core/model/TaskActivity.h"
#include "core/process/Subtrees.h"
#include "core/paths/EmployeeFolders.h"
#include "core/query/EngineQueries.h"
#include "core/query/Q.h"
#include "core/util/BestEffort.h"
#include "core/util/Unicode.h"
#include "core/vault/Keychain.h"
#include "agent/process/Shell.h"
#include "git/CommandRunner.h"
#include "git/Worktrees.h"

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

namespace didid {

// The environment's readers reach the engine through this box without keeping it alive.
struct OfficeEngine::WeakBox {
    Mutex mutex;
    std::weak_ptr<OfficeEngine> engine GUARDED_BY(mutex);

    // Gives null until make has filled the box and again once the engine is gone, so a reader
    // needs a fallback: no tool paths, no port, default settings, or a worktree that is not busy.
    // A non-null result keeps the engine alive for the length of the call.
    std::shared_ptr<OfficeEngine> get() {
        MutexLock lock(mutex);
        return engine.lock();
    }
    void set(std::weak_ptr<OfficeEngine> e) {
        MutexLock lock(mutex);
        engine = std::move(e);
    }
};

// ---- construction

std::shared_ptr<OfficeEngine> OfficeEngine::make(Runtime& runtime, std::shared_ptr<AppDatabase> db, Paths paths,
                                                 std::shared_ptr<const AgentProvider> provider, Options options) {
    // The constructor cannot form weak pointers to the object it is still building, so what needs
    // one is finished here once the shared pointer exists: the box, the hooks and the two error
    // subscriptions. An engine built without these steps would answer its sessions with fallbacks
    // and hear of no task starts.
    std::shared_ptr<OfficeEngine> engine(
        new OfficeEngine(runtime, std::move(db), std::move(paths), std::move(provider), std::move(options)));
    engine->box_->set(engine);
    engine->wireHooks();
    std::weak_ptr<OfficeEngine> weak = engine;
    // Both subscriptions hold the engine weakly, so being subscribed does not keep it alive. The
    // destructor removes them by the values stored here.
    engine->errorSubscription_ = runtime.errors().subscribe([weak](const BackgroundError& error) {
        if (auto self = weak.lock()) self->notifyBackgroundError(error);
    });
    // Best-effort work that keeps failing reaches the CEO like any background failure.
    engine->bestEffortTicket_ = setBestEffortSink([weak](const std::string& why, const std::string& message) {
        if (auto self = weak.lock()) self->runtime_.report(why, "It keeps failing: " + message);
    });
    return engine;
}

// Builds the parts in the order they need each other: the service takes the database and live
// feed, the hub takes a filled environment, and the dispatcher takes the sessions and the service.
// The environment's callbacks go through box_, which stays empty until make sets it, so nothing in
// here may count on them reaching this engine.
OfficeEngine::OfficeEngine(Runtime& runtime, std::shared_ptr<AppDatabase> db, Paths paths,
                           std::shared_ptr<const AgentProvider> provider, Options options)
    : runtime_(runtime), instanceId_(IDGen::uuid()), db_(std::move(db)), paths_(std::move(paths)),
      provider_(std::move(provider)), options_(std::move(options)), strand_(runtime.makeStrand()) {
    {
        MutexLock lock(lock_);
        vault_ = options_.vault ? options_.vault : std::make_shared<VaultCrypto>();
    }
    live_ = std::make_shared<LiveFeed>();
    tokens_ = std::make_shared<MemoryTokenRegistry>();
    service_ = std::make_shared<OfficeService>(db_, paths_, live_, runtime_.clock());
    // Permission checks are awaited on I/O threads; their database work goes to the pool.
    service_->setBlockingWork([rt = &runtime_](std::function<void()> work) { return rt->offload(std::move(work)); });
    mirror_ = std::make_unique<MemoryMirror>(runtime_, db_, paths_, options_.mirror);
    // Read before lock_ is taken, so that the mutex is not held during database access.
    RuntimeSettings stored = RuntimeSettings::load(*db_);
    {
        MutexLock lock(lock_);
        settings_ = stored;
    }
    box_ = std::make_shared<WeakBox>();

    SessionEnvironment env;
    env.db = db_;
    env.service = service_;
    env.provider = provider_;
    env.tokens = tokens_;
    env.live = live_;
    env.paths = paths_;
    env.toolPaths = [box = box_]() -> std::optional<ToolPaths> {
        auto e = box->get();
        return e ? e->toolPaths() : std::nullopt;
    };
    env.mcpPort = [box = box_]() -> std::optional<int> {
        auto e = box->get();
        return e ? e->mcpPort() : std::nullopt;
    };
    env.settings = [box = box_]() {
        auto e = box->get();
        return e ? e->settings() : RuntimeSettings();
    };
    env.composer = std::make_shared<OfficeWakeComposer>();
    env.runtime = &runtime_;
    env.instanceId = instanceId_;
    env.timers = options_.sessionTimers;
    env.batcher = CommitBatcher::make(runtime_, db_);
    // The same flag object the engine holds, not a copy of its value: abandonRunsAtQuit sets it
    // later and the sessions see the change.
    env.quitting = quitting_;
    env.agentNiceness = options_.agentNiceness;
    env.mcpConfigFolder = options_.mcpConfigFolder;
    env.worktreeLost = [box = box_](const std::string& taskId) {
        if (auto e = box->get()) e->worktreeLost(taskId);
    };
    env.worktreeBusy = [box = box_](const std::string& taskId) {
        auto e = box->get();
        // A count above zero means that worktreeTurn has work for this task, whether it is running
        // or still waiting for its turn. An engine that is gone does no such work, so the task is
        // not busy.
        if (!e) return false;
        MutexLock lock(e->worktreeLock_);
        return e->worktreeWork_.count(taskId) > 0;
    };
    // Passed without a move, because the dispatcher still takes env.settings from it below.
    hub_ = std::make_shared<SessionHub>(env);
    // Sessions given in the options replace the hub for the dispatcher alone. The engine's own
    // calls, such as chats, pauses and takeovers, still go to hub_.
    sessions_ = options_.sessions ? options_.sessions : std::make_shared<HubSessions>(hub_);
    dispatcher_ = Dispatcher::make(runtime_, db_, env.settings, sessions_, service_);
    // Nothing is woken before crash recovery has run.
    dispatcher_->hold();
}

// By now weak pointers to the engine no longer lock, so a callback that still arrives does
// nothing. What remains is to drop the two registrations and cancel the routine timer.
OfficeEngine::~OfficeEngine() {
    runtime_.errors().unsubscribe(errorSubscription_);
    clearBestEffortSink(bestEffortTicket_);
    stopRoutines();
}


// ---- locked state

std::optional<ToolPaths> OfficeEngine::toolPaths() const {
    MutexLock lock(lock_);
    return toolPaths_;
}

void OfficeEngine::setToolPaths(std::optional<ToolPaths> paths) {
    MutexLock lock(lock_);
    toolPaths_ = std::move(paths);
}

std::optional<int> OfficeEngine::mcpPort() const {
    MutexLock lock(lock_);
    return mcpPort_;
}

void OfficeEngine::setMcpPort(std::optional<int> port) {
    MutexLock lock(lock_);
    mcpPort_ = port;
}

RuntimeSettings OfficeEngine::settings() const {
    MutexLock lock(lock_);
    return settings_;
}

void OfficeEngine::setSettings(const RuntimeSettings& settings) {
    changeSettings([&](RuntimeSettings& s) { s = settings; });
}

void OfficeEngine::updateSettings(const std::function<void(RuntimeSettings&)>& change) { changeSettings(change); }

// Holds settingsChangeLock_ from the read to the publish, so that two changes to different fields
// cannot overwrite each other. The store comes before settings_ is replaced: if it throws, readers
// keep the old values and memory does not run ahead of the database. lock_ is taken just for the
// short copies, so readers do not wait for the write. The change function runs with
// settingsChangeLock_ held, so calling updateSettings from inside it would enter the same lock
// again.
RuntimeSettings OfficeEngine::changeSettings(const std::function<void(RuntimeSettings&)>& change) {
    MutexLock changing(settingsChangeLock_);
    RuntimeSettings next = settings();
    change(next);
    RuntimeSettings::store(*db_, next);
    MutexLock lock(lock_);
    settings_ = next;
    return next;
}

std::shared_ptr<ComposioClient> OfficeEngine::composio() const {
    MutexLock lock(lock_);
    return composio_;
}

void OfficeEngine::setComposio(std::shared_ptr<ComposioClient> client) {
    MutexLock lock(lock_);
    composio_ = std::move(client);
}

std::shared_ptr<VaultCrypto> OfficeEngine::vault() const {
    MutexLock lock(lock_);
    return vault_;
}

void OfficeEngine::setVault(std::shared_ptr<VaultCrypto> vault) {
    MutexLock lock(lock_);
    vault_ = std::move(vault);
}

SecretStore& OfficeEngine::secrets() const { return options_.secrets ? *options_.secrets : Keychain::shared(); }

// Returns whether a client is in place afterwards. A failed lookup is reported and keeps the
// present client, since a keyring that cannot be read does not show that the key is gone. A key
// that is not found, or is stored empty, clears the client. The stored key is not validated here,
// unlike one that comes through setComposioKey.
asio::awaitable<bool> OfficeEngine::loadComposio() {
    // The secret store may block (a desktop service, an unlock prompt).
    auto found = co_await runtime_.offload([self = shared_from_this()] {
        return self->secrets().lookup(Keychain::composioKeyAccount);
    });
    switch (found.status) {
    case SecretLookup::Status::failed:
        runtime_.report("engine.composio", "Couldn't read the Composio key from the keyring: " + found.error);
        co_return composio() != nullptr;
    case SecretLookup::Status::notFound:
        setComposio(nullptr);
        co_return false;
    case SecretLookup::Status::found:
        break;
    }
    if (found.value.empty()) {
        setComposio(nullptr);
        co_return false;
    }
    setComposio(std::make_shared<ComposioClient>(runtime_, std::move(found.value), options_.composioEndpoints));
    co_return true;
}

// An absent or empty key removes the stored one and drops the client. A new key is validated, then
// stored, and the client is published last, so an exception from the validation or a refusal by
// the keyring leaves the client in use as it was.
asio::awaitable<void> OfficeEngine::setComposioKey(std::optional<std::string> key) {
    auto self = shared_from_this();
    if (!key || key->empty()) {
        co_await runtime_.offload([self] { self->secrets().remove(Keychain::composioKeyAccount); });
        setComposio(nullptr);
        co_return;
    }
    auto client = std::make_shared<ComposioClient>(runtime_, *key, options_.composioEndpoints);
    co_await client->validate();
    bool stored = co_await runtime_.offload(
        [self, key] { return self->secrets().write(Keychain::composioKeyAccount, *key, true); });
    if (!stored) throw OfficeError::invalid("The keyring refused the Composio key.");
    setComposio(std::move(client));
}

asio::awaitable<std::string> OfficeEngine::awaitComposioUser() {
    co_return co_await runtime_.offload([self = shared_from_this()] { return self->composioUser(); });
}

// Looks in three places in turn: the id this run could not save, the stored one, and last a fresh
// one that it tries to store. It reads and writes the database on the calling thread, so
// coroutines use awaitComposioUser, which moves the call to the pool.
std::string OfficeEngine::composioUser() const {
    {
        MutexLock lock(lock_);
        if (unstoredComposioUser_) return *unstoredComposioUser_;
    }
    // A failed read throws: minting a new id then would lose the CEO's connected accounts.
    auto stored = db_->read([](Connection& c) { return Q::setting<std::string>(c, "composioUser"); });
    if (stored) return *stored;
    std::string id = "didid-" + IDGen::uuid();
    try {
        db_->write([&](Connection& c) { Q::setSetting(c, "composioUser", id); });
    } catch (const std::exception& e) {
        // The accounts connected under this id would be lost with a new one at every call:
        // this run keeps it, and the CEO hears that it could not be saved.
        {
            MutexLock lock(lock_);
            // Another call may have failed to save in the meantime and kept its own id. The first
            // one kept wins, so that both callers connect accounts under the same user.
            if (unstoredComposioUser_) return *unstoredComposioUser_;
            unstoredComposioUser_ = id;
        }
        runtime_.report("engine.composioUser", std::string("The app connections' user id could not be saved: ") + e.what());
    }
    return id;
}

void OfficeEngine::setOnToolPaths(std::function<void(const ToolPaths&)> callback) {
    MutexLock lock(notifyLock_);
    onToolPaths_ = std::move(callback);
}

void OfficeEngine::setOnNotify(std::function<void(const AppNotification&)> callback) {
    MutexLock lock(notifyLock_);
    onNotify_ = std::move(callback);
}

// ---- hooks

void OfficeEngine::wireHooks() {
    OfficeHooks hooks;
    std::weak_ptr<OfficeEngine> weak = weak_from_this();
    // Weak: the service is reachable from the hub and the dispatcher, so strong captures
    // here would make a cycle that keeps the whole office alive.
    std::weak_ptr<Dispatcher> dispatcher = dispatcher_;
    std::weak_ptr<SessionHub> sessionHub = hub_;
    hooks.wake = [dispatcher](const std::string& id) {
        if (auto d = dispatcher.lock()) d->trigger(id);
    };
    hooks.wakeNow = [dispatcher](const std::string& id) {
        if (auto d = dispatcher.lock()) d->triggerNow(id);
    };
    hooks.stopEmployee = [sessionHub, weak](const std::string& id) {
        auto hub = sessionHub.lock();
        auto self = weak.lock();
        if (!hub || !self) return;
        auto session = hub->session(id);
        // The hook returns at once and the stop goes on in the background. The session is passed
        // as a parameter, not captured: the coroutine's frame owns its parameters, whereas
        // captures belong to the lambda object, a temporary that is gone when the coroutine
        // resumes.
        self->tasks_.spawn(self->runtime_.executor(),
                           [](std::shared_ptr<AgentSession> s) -> asio::awaitable<void> { co_await s->stop(); }(session),
                           "engine.stopEmployee");
    };
    hooks.memoryChanged = [mirror = mirror_.get()](const std::string& company) { mirror->scheduleRender(company); };
    hooks.notify = [weak](const AppNotification& n) {
        auto self = weak.lock();
        if (!self) return;
        // Copied under the lock and called after its release, so that a slow callback holds up
        // nobody and one that calls setOnNotify does not meet a lock its own thread holds.
        std::function<void(const AppNotification&)> callback;
        {
            MutexLock lock(self->notifyLock_);
            callback = self->onNotify_;
        }
        if (callback) callback(n);
    };
    // The tasks hold the engine while they run.
    hooks.taskStarted = [weak](const std::string& taskId) {
        if (auto self = weak.lock())
            self->tasks_.spawn(self->runtime_.executor(),
                               [](std::shared_ptr<OfficeEngine> e, std::string id) -> asio::awaitable<void> {
                                   co_await e->prepareWorktree(std::move(id));
                               }(self, taskId),
                               "worktree");
    };
    hooks.taskFinished = [weak](const std::string& taskId) {
        if (auto self = weak.lock())
            self->tasks_.spawn(self->runtime_.executor(),
                               [](std::shared_ptr<OfficeEngine> e, std::string id) -> asio::awaitable<void> {
                                   co_await e->retireTaskSessions(std::move(id));
                               }(self, taskId),
                               "engine.retireTaskSessions");
    };
    hooks.humanChat = [weak](const std::string& employeeId, const std::optional<std::string>& sessionId) {
        if (auto self = weak.lock()) self->humanChat(employeeId, sessionId);
    };
    service_->setHooks(std::move(hooks));
}

// Starts a human's chat, or puts it aside before recovery. recover sets recovered_ and takes the
// deferred list under this same lock, so a chat is either in the list when it is taken or sees
// recovered_ as true and starts by itself; none can fall between the two.
void OfficeEngine::humanChat(const std::string& employeeId, const std::optional<std::string>& sessionId) {
    {
        MutexLock lock(recoveryLock_);
        if (!recovered_) {
            // Crash recovery would close a run started now as crashed.
            deferredChats_.emplace_back(employeeId, sessionId);
            return;
        }
    }
    tasks_.spawn(runtime_.executor(), chatTask(shared_from_this(), employeeId, sessionId), "engine.humanChat");
}

// With a session id the chat runs in that session. Without one, live delivery is tried first, and
// the dispatcher is triggered at once when that returns false. The engine comes as a parameter, so
// the coroutine's frame keeps it alive until the chat is over.
asio::awaitable<void> OfficeEngine::chatTask(std::shared_ptr<OfficeEngine> self, std::string employeeId,
                                             std::optional<std::string> sessionId) {
    auto session = self->hub_->session(employeeId);
    if (sessionId) {
        co_await session->runChat(*sessionId);
        co_return;
    }
    bool delivered = co_await session->deliverLive(std::nullopt);
    if (!delivered) self->dispatcher_->triggerNow(employeeId);
}

// ---- background failures reach the CEO

namespace {

// Turns the origin of an error into the title of its notice. Most areas match by prefix, so
// "recovery" and "recovery.prune" share a title, while the memory names must match exactly. An
// origin not listed, such as "engine.composio", gets the general title. storeNotice compares
// titles to find repeats, so after a change of wording here an unread notice with the old title no
// longer holds back a new one.
std::string noticeTitle(const std::string& where) {
    if (where.starts_with("routine")) return "A routine couldn't run";
    if (where.starts_with("recovery")) return "Recovery after a restart ran into a problem";
    if (where.starts_with("repository")) return "A repository couldn't be read";
    if (where.starts_with("worktree")) return "Couldn't prepare a task's worktree";
    if (where.starts_with("pullRequest")) return "Couldn't open a pull request";
    if (where.starts_with("commit")) return "A commit wasn't noted in its task's history";
    if (where == "memory.skipped") return "A memory file was skipped";
    if (where == "memory.lines") return "A memory file wasn't taken in as written";
    if (where == "memory.kept") return "Memory entries were kept";
    // Information, not failures: the mirror waits, or writes again.
    if (where == "memory.held") return "A memory file waits for a program";
    if (where == "memory.savedOver") return "A memory file keeps being saved over";
    return "Something went wrong in the background";
}

} // namespace

// Queues the error and posts a storing job unless one is already at work. The queue and
// storingNotices_ change together under noticeLock_, so one job runs at a time and stores notices
// in the order they came. An error added just before the job would end is still found, because the
// job clears the flag in the same locked step in which it sees an empty queue.
void OfficeEngine::notifyBackgroundError(const BackgroundError& error) {
    // Stored off the reporting thread; a failure to store is only told on standard error,
    // never reported again (that would loop).
    std::weak_ptr<OfficeEngine> weak = weak_from_this();
    {
        MutexLock lock(noticeLock_);
        pendingNotices_.push_back(error);
        if (storingNotices_) return;
        storingNotices_ = true;
    }
    asio::post(runtime_.blockingPool(), [weak] {
        // Held strongly until the queue is empty. An engine that is already gone takes its queued
        // notices with it.
        auto self = weak.lock();
        if (!self) return;
        for (;;) {
            BackgroundError next;
            {
                MutexLock lock(self->noticeLock_);
                if (self->pendingNotices_.empty()) {
                    self->storingNotices_ = false;
                    return;
                }
                next = std::move(self->pendingNotices_.front());
                self->pendingNotices_.pop_front();
            }
            self->storeNotice(next);
        }
    });
}

// Writes one notice for each workspace concerned, all in a single transaction, and publishes them
// after the write has returned, so that listeners do not hear of rows that were rolled back.
void OfficeEngine::storeNotice(const BackgroundError& error) {
    auto* self = this;
    {
        try {
            OfficeEffects effects;
            self->db_->write([&](Connection& c) {
                // The workspace concerned: named, or the employee's; only a failure of no
                // workspace's own goes to every live one.
                std::optional<std::string> concerned = error.companyId;
                // An employee id that no longer resolves leaves this empty, and the error is then
                // told to the workspaces that Q::companies lists.
                if (!concerned && error.employeeId)
                    if (auto e = Q::byId<Employee>(c, *error.employeeId)) concerned = e->companyId;
                std::vector<std::string> companies;
                if (concerned) companies.push_back(*concerned);
                else
                    for (auto& co : Q::companies(c)) companies.push_back(co.id);
                std::string title = noticeTitle(error.where);
                for (auto& company : companies) {
                    // The id may come straight from the error and name a workspace that has since
                    // been deleted; without this check a notice would be made for it.
                    if (!Q::byId<Company>(c, company)) continue;
                    // A failure that repeats while its notice is still unread adds nothing.
                    if (Q::hasUnreadNotification(c, company, "error", title, error.message)) continue;
                    auto n = AppNotification::make(company, "error", title, error.message, error.deeplink,
                                                   self->runtime_.clock());
                    c.insert(n);
                    effects.notifications.push_back(std::move(n));
                }
            });
            self->service_->publish(effects);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "didid: could not store a notice about %s: %s\n", error.where.c_str(), e.what());
        }
    }
}

// ---- start and shutdown

asio::awaitable<std::map<std::string, std::string>> OfficeEngine::toolOverrides() {
    // Overrides that were never stored and overrides that cannot be read both end as an empty map,
    // so callers go on in either case. The second is also noted as a best-effort failure.
    try {
        co_return co_await runtime_.offload([db = db_] {
            return db->read([](Connection& c) {
                return Q::setting<std::map<std::string, std::string>>(c, "toolOverrides")
                    .value_or(std::map<std::string, std::string>{});
            });
        });
    } catch (const std::exception& e) {
        // The tools are still found on the search path; the CEO's choices come back with
        // the next search that can read them.
        bestEffortFailed("engine.toolOverrides", e.what());
    }
    co_return std::map<std::string, std::string>{};
}

void OfficeEngine::setToolOverrides(const std::map<std::string, std::string>& overrides) {
    db_->write([&](Connection& c) { Q::setSetting(c, "toolOverrides", overrides); });
}

ExecutableLocator::Context OfficeEngine::locatorContext() const {
    auto context = ExecutableLocator::Context::current();
    context.pinnedAgentOnly = options_.pinnedAgentOnly.value_or(false);
    context.agentNiceness = options_.agentNiceness;
    return context;
}

// Searches with the stored overrides and publishes the result through setToolPaths before
// returning it. A locate function from the options replaces the search altogether. Otherwise the
// part worth remembering is written to a file, which lets a later start recall it and not wait for
// the full search.
asio::awaitable<ToolPaths> OfficeEngine::locateTools() {
    auto overrides = co_await toolOverrides();
    ToolPaths found;
    if (auto find = options_.locate) {
        found = co_await runtime_.offload([find, overrides] { return find(overrides); });
    } else {
        auto search = co_await ExecutableLocator::search(runtime_, overrides, locatorContext());
        co_await runtime_.offload(
            [file = toolSearchFile(), kept = search.remembered] { ExecutableLocator::remember(file, kept); });
        found = std::move(search.tools);
    }
    setToolPaths(found);
    co_return found;
}

// The old paths must be read first: locateTools has already published the new ones when it
// returns, and a comparison after that would find no difference. The callback is told of a change,
// not of a search that found the same tools again.
asio::awaitable<void> OfficeEngine::refreshTools(std::shared_ptr<OfficeEngine> self) {
    auto before = self->toolPaths();
    auto found = co_await self->locateTools();
    if (found == before) co_return;
    std::function<void(const ToolPaths&)> callback;
    {
        MutexLock lock(self->notifyLock_);
        callback = self->onToolPaths_;
    }
    if (callback) callback(found);
}

// The counter goes up only when tasks_ has accepted the coroutine, so it counts refreshes started
// and not attempts.
void OfficeEngine::spawnToolRefresh() {
    if (tasks_.spawn(runtime_.executor(), refreshTools(shared_from_this()), "engine.tools")) ++toolRefreshesStarted_;
}

// The exchange reads and clears the flag in one step, so two calls at the same time start one
// refresh between them. A start that deferred nothing makes this do nothing.
void OfficeEngine::startDeferredToolRefresh() {
    if (toolRefreshDeferred_.exchange(false)) spawnToolRefresh();
}

// The order of the steps matters. The earlier process record is put aside before this run begins
// its own, and the tools are located before recover lets the dispatcher go, so the first turns
// find their paths. Periodic sweeps and routines begin after recovery has closed the old runs,
// since it must not meet turns that they started.
asio::awaitable<void> OfficeEngine::start(bool locate) {
    auto self = shared_from_this();
    // From here on every process of an agent's subtree is on record; what an earlier run
    // recorded is put aside for the recovery (added to what a start cut short left there).
    co_await runtime_.offload([record = agentProcessesFile()] {
        std::error_code ec;
        if (!std::filesystem::exists(record, ec)) return;
        auto earlier = record;
        earlier += ".earlier";
        {
            std::ifstream in(record);
            std::ofstream out(earlier, std::ios::app);
            out << in.rdbuf();
        }
        // The streams are closed by the end of the block above, so what they copied has been
        // written out before the original goes.
        std::filesystem::remove(record, ec);
    });
    // Begins once the old record has been put aside, since both use the same path. Started
    // earlier, it would mix this run's processes with those that recovery is to end.
    SubtreeWatch::of(runtime_).recordTo(agentProcessesFile());
    if (locate) {
        std::optional<ExecutableLocator::Remembered> kept;
        // A search given in the options has nothing remembered on file, so it leaves kept empty
        // and takes the full path through locateTools.
        if (!options_.locate)
            kept = co_await runtime_.offload([file = toolSearchFile()] { return ExecutableLocator::recall(file); });
        if (kept) {
            // The login shell's answer rarely changes between starts: the start goes on
            // with the last one while the shell is asked again.
            auto overrides = co_await toolOverrides();
            setToolPaths(
                co_await ExecutableLocator::locateRemembered(runtime_, std::move(overrides), *kept, locatorContext()));
            // When deferral is on, the flag waits for startDeferredToolRefresh, which does the
            // spawn. Until then the remembered paths stay in use.
            if (deferToolRefresh_)
                toolRefreshDeferred_ = true;
            else
                spawnToolRefresh();
        } else {
            co_await locateTools();
        }
    }
    co_await recover();
    co_await runtime_.offload([self] {
        self->mirror_->startWatching();
        // The next memory change renders again.
        bestEffort("memory.render", [&] {
            auto companies = self->db_->read([](Connection& c) { return Q::companies(c); });
            for (auto& c : companies) self->mirror_->scheduleRender(c.id);
        });
    });
    dispatcher_->startTicking(sweepPeriod);
    startRoutines();
    // Last and not awaited: a locked keyring may wait for the CEO, the office must not.
    if (options_.loadComposioAtStart.value_or(true))
        tasks_.spawn(
            runtime_.executor(),
            [](std::shared_ptr<OfficeEngine> e) -> asio::awaitable<void> { co_await e->loadComposio(); }(self),
            "engine.composio");
}

// Stops the sources of work first and the work under way after them: routines, sweeps and
// dispatching end, and tasks_ is closed before the sessions are stopped. Draining must come after
// stopAll, because a chat task awaits its session and would hold the drain for as long as that
// session went on. The mirror stops last, so that memory changes made by the finishing tasks can
// still reach it.
asio::awaitable<void> OfficeEngine::shutdown() {
    auto self = shared_from_this();
    stopRoutines();
    dispatcher_->stopTicking();
    dispatcher_->setPaused(true);
    tasks_.close();
    co_await hub_->stopAll();
    // A chat or a worktree step still going ends on its own once the sessions are stopped.
    co_await tasks_.drained();
    co_await runtime_.offload([self] { self->mirror_->stop(); });
}

// Sets the flag shared with the sessions and touches no run itself. Closing the rows is left to
// closeRunsAtQuit.
void OfficeEngine::abandonRunsAtQuit() noexcept { quitting_->store(true); }

// Must let no exception out, as one leaving a noexcept function ends the process on the spot. A
// failure of whatever type is therefore caught and told on standard error. The runs then stay open
// in the database, and settle closes them as crashed at the next start.
void OfficeEngine::closeRunsAtQuit() noexcept {
    try {
        db_->writeAside([&](Connection& c) { CrashRecovery::closeAtQuit(c, instanceId_, runtime_.clock().now()); },
                        std::chrono::milliseconds(1500));
    } catch (...) {
        std::fprintf(stderr, "didid: the runs left open at quit could not be closed: %s\n",
                     describeCurrentException().c_str());
    }
}

// Settles the database, ends processes of the earlier run, and then lets chats and the dispatcher
// go. A failure to settle is reported and leaves the list of groups empty, but the steps go on: a
// dispatcher left on hold would wake nobody. Ending the old processes comes before the release, so
// that new turns do not start beside agents of the earlier run that are still writing to the same
// folders.
asio::awaitable<void> OfficeEngine::recover() {
    auto self = shared_from_this();
    Timestamp began = runtime_.clock().now();
    bool autoResume = settings().autoResumeAfterCrash;
    CrashRecovery::Settled settled;
    try {
        settled = co_await runtime_.offload([self, began, autoResume] {
            OfficeEffects fx;
            auto done = self->db_->write([&](Connection& c) {
                return CrashRecovery::settle(
                    c, self->instanceId_, began, autoResume,
                    [&](Connection& db, const WorkTask& t) { self->service_->closeInbox(db, t, t.status); }, fx);
            });
            self->service_->publish(fx);
            return done;
        });
    } catch (...) {
        runtime_.report("recovery", "Runs cut off by the last quit could not be closed: " +
                                        describeCurrentException());
    }
    if (!settled.groups.empty())
        co_await runtime_.offload([groups = settled.groups] { ProcessGroups::stopAgentGroups(groups); });
    // Whatever else of the earlier run's agents still runs (in sessions of their own, or
    // left by an agent that had ended): the recorded ids with their start times.
    auto ended = co_await runtime_.offload([earlier = std::filesystem::path(agentProcessesFile()) += ".earlier"] {
        return endRecordedSubtrees(earlier);
    });
    // Anyone can write the record: what it names that is not the office's is left running.
    for (const auto& line : ended.skipped)
        runtime_.report("recovery", "A line of the earlier run's process record named nothing of the office's: " + line);
    // The list may hold fewer lines than were counted: with 12 counted and 10 listed, ten reports
    // are made above and this one tells of the other 2.
    if (ended.skippedCount > ended.skipped.size())
        runtime_.report("recovery", std::to_string(ended.skippedCount - ended.skipped.size()) +
                                        " more lines of the earlier run's process record named nothing of the office's");
    std::vector<Repo> repos;
    // Stale worktree records only cost space; the next start prunes them.
    co_await runtime_.offload([self, &repos] {
        // Filled by reference, which works because this coroutine waits for the offload and its
        // frame stays in place meanwhile. A failed read leaves the list empty, and this start then
        // prunes nothing.
        bestEffort("recovery.prune", [&] { repos = self->db_->read([](Connection& c) { return Q::allRepos(c); }); });
    });

    std::vector<std::pair<std::string, std::optional<std::string>>> chats;
    {
        MutexLock lock(recoveryLock_);
        recovered_ = true;
        chats.swap(deferredChats_);
    }
    dispatcher_->release();
    for (auto& [employee, session] : chats)
        tasks_.spawn(runtime_.executor(), chatTask(self, employee, session), "engine.humanChat");
    // Not awaited, one repository apiece: agents write every repository, and one git
    // cannot read (a pipe in place of a file it opens) must not hold the office or the others.
    for (auto& repo : repos) tasks_.spawn(runtime_.executor(), pruneAtStart(self, std::move(repo)), "recovery.prune");
}

asio::awaitable<void> OfficeEngine::pruneAtStart(std::shared_ptr<OfficeEngine> self, Repo repo) {
    std::optional<std::string> failure;
    try {
        co_await self->worktrees().prune(repo.path);
    } catch (const GitError& e) {
        // Git's own error output says the most about the cause. When it is blank, the general
        // description stands in, so that the report does not end without a reason.
        failure = trimmed(e.stderrText()).empty() ? e.errorDescription() : trimmed(e.stderrText());
    } catch (...) {
        failure = describeCurrentException();
    }
    if (failure)
        self->runtime_.report("repository.prune",
                              "Didid couldn't read the repository " + repo.name + " (" + repo.path + "): " + *failure,
                              repo.companyId);
}

// ---- routines

void OfficeEngine::startRoutines() {
    // Both a start and a stop raise the generation, and a pass carries the number it was started
    // with. From 4, a start, a stop and another start give 5, 6 and 7; a pass left over with 5 no
    // longer matches and schedules nothing, so two loops do not run side by side.
    uint64_t generation;
    {
        MutexLock lock(routineLock_);
        generation = ++routineGeneration_;
        if (routineTimer_) routineTimer_->cancel();
        routineTimer_.reset();
    }
    tasks_.spawn(strand_, routineTask(weak_from_this(), generation), "routine");
}

void OfficeEngine::stopRoutines() {
    MutexLock lock(routineLock_);
    ++routineGeneration_;
    if (routineTimer_) routineTimer_->cancel();
    routineTimer_.reset();
}

// One round of the routine loop: it checks that its generation still stands, fires what is due,
// and arms the timer for the next round. Arming comes after the pass has ended, so rounds of one
// loop do not overlap, and the period is counted from the end of one to the start of the next. The
// engine is held strongly for the round alone.
asio::awaitable<void> OfficeEngine::routineTask(std::weak_ptr<OfficeEngine> weak, uint64_t generation) {
    {
        auto self = weak.lock();
        if (!self) co_return;
        {
            MutexLock lock(self->routineLock_);
            if (generation != self->routineGeneration_) co_return;
        }
        co_await self->fireDueRoutines(self->runtime_.clock().now());
        self->scheduleRoutinePass(generation);
    }
}

// Checks the generation again, because stopRoutines may have run while the pass was under way. The
// check and the arming share one hold of routineLock_: a stop that comes first prevents the timer,
// and one that comes later finds it in routineTimer_ and cancels it.
void OfficeEngine::scheduleRoutinePass(uint64_t generation) {
    MutexLock lock(routineLock_);
    if (generation != routineGeneration_) return;
    std::weak_ptr<OfficeEngine> weak = weak_from_this();
    // The loop holds the engine only weakly between passes.
    routineTimer_ = runtime_.scheduler().after(routinePeriod, strand_, [weak, generation, strand = strand_] {
        if (auto self = weak.lock()) self->tasks_.spawn(strand, routineTask(weak, generation), "routine");
    });
}

// Reports a failed pass and goes no further with it, so that routineTask still arms the next
// timer; an exception let through here would end the loop. passRoutines itself does throw, for the
// sake of runRoutineNow, whose caller waits for the outcome.
asio::awaitable<void> OfficeEngine::fireDueRoutines(Timestamp now) {
    std::exception_ptr failed;
    try {
        co_await passRoutines(now);
    } catch (...) {
        failed = std::current_exception();
    }
    if (failed) runtime_.report("routine", "The routine pass failed: " + describeException(failed));
}

asio::awaitable<void> OfficeEngine::passRoutines(Timestamp now) {
    auto self = shared_from_this();
    RoutineScheduler::Pass pass = co_await runtime_.offload([self, now] {
        OfficeEffects fx;
        auto done = self->db_->write([&](Connection& c) { return RoutineScheduler::fireDue(c, now, fx); });
        self->service_->publish(fx);
        return done;
    });
    // A routine that could not fire is listed in the result and not thrown, so the targets of the
    // others are still woken below.
    for (auto& f : pass.failures)
        runtime_.report("routine", "The routine \u201c" + f.name + "\u201d couldn't fire: " + f.message, f.companyId);
    // Triggered after the transaction has ended, so that a turn started by it can read what the
    // routines wrote.
    for (auto& id : pass.targets) dispatcher_->trigger(id);
}

// Makes the routine due and then runs an ordinary pass. Both steps use the same time, so a clock
// that moves back between them cannot leave the routine not yet due. Other routines that are due
// at that moment fire in the same pass.
asio::awaitable<void> OfficeEngine::runRoutineNow(std::string routineId) {
    auto self = shared_from_this();
    Timestamp now = runtime_.clock().now();
    // Whoever asked hears of a failure, rather than of a run that never happens.
    co_await runtime_.offload([self, routineId, now] {
        self->db_->write([&](Connection& c) { RoutineScheduler::makeDueNow(c, routineId, now); });
    });
    co_await passRoutines(now);
}

// ---- controls

asio::awaitable<void> OfficeEngine::pause(std::string employeeId) {
    auto service = service_;
    // Stored before the turn is interrupted. The other way round, the dispatcher could start a new
    // turn between the interruption and the pause.
    co_await runtime_.offload([service, employeeId] { service->setEmployeePaused(employeeId, true); });
    co_await hub_->session(employeeId)->interrupt(std::nullopt);
}

// Undoes a pause in the opposite order: the session first, the stored flag after it, and the
// trigger last, when neither stands in the way of a turn. Triggered earlier, the employee might
// still count as paused and miss the wake.
asio::awaitable<void> OfficeEngine::resume(std::string employeeId) {
    auto service = service_;
    co_await hub_->session(employeeId)->resume();
    co_await runtime_.offload([service, employeeId] { service->setEmployeePaused(employeeId, false); });
    dispatcher_->trigger(employeeId);
}

asio::awaitable<void> OfficeEngine::resetConversation(std::string employeeId) {
    auto self = shared_from_this();
    // The process is shut down before the sessions are retired; otherwise a live process could
    // carry on with a conversation that the database already counts as closed.
    co_await hub_->session(employeeId)->shutdownProcess();
    co_await runtime_.offload(
        [self, employeeId] { self->db_->write([&](Connection& c) { Q::retireOfficeSessions(c, employeeId); }); });
}

asio::awaitable<void> OfficeEngine::interrupt(std::string employeeId, std::optional<std::string> sessionId) {
    co_await hub_->session(employeeId)->interrupt(std::move(sessionId));
}

// Gives null when the session does not grant a takeover. Otherwise the lease takes over the
// session handle and the session's own takeover object, while the engine is handed to it weakly,
// so that a lease kept open does not keep the engine alive.
asio::awaitable<std::shared_ptr<TakeoverLease>> OfficeEngine::beginTakeover(std::string employeeId,
                                                                            std::optional<std::string> sessionId) {
    auto session = hub_->session(employeeId);
    auto takeover = co_await session->beginTakeover(std::move(sessionId));
    if (!takeover) co_return nullptr;
    co_return std::make_shared<TakeoverLease>(weak_from_this(), std::move(session), dispatcher_, std::move(*takeover));
}

bool OfficeEngine::spawnBackground(asio::awaitable<void> work, std::string where) {
    return tasks_.spawn(runtime_.executor(), std::move(work), std::move(where));
}

asio::awaitable<void> OfficeEngine::setPlanMode(std::string employeeId, std::string sessionId, bool on) {
    co_await hub_->session(employeeId)->setPlanMode(on, std::move(sessionId));
}

// Finds the employee's main session for a project or creates it, inside one write transaction, so
// that two calls at once cannot both find none and insert two. The project is the one asked for,
// else the workspace's default, else none. The folder is the project's when it has one, else the
// employee's working folder. A session is looked up by project and folder together, so a project
// whose folder has changed gets a new record.
asio::awaitable<SessionRecord> OfficeEngine::officeSession(std::string employeeId, std::optional<std::string> projectId) {
    auto self = shared_from_this();
    Timestamp now = runtime_.clock().now();
    co_return co_await runtime_.offload([self, employeeId, projectId, now] {
        return self->db_->write([&](Connection& c) {
            Employee employee = self->service_->employee(c, employeeId);
            std::optional<std::string> chosen = projectId;
            if (!chosen)
                if (auto d = Q::defaultProject(c, employee.companyId)) chosen = d->id;
            std::optional<Project> project;
            // A project of another workspace (a stale or forged id from the phone) is none
            // of this employee's: its folder must not become the conversation's.
            if (chosen) {
                project = Q::projectIn(c, *chosen, employee.companyId);
                if (!project) throw OfficeError::notFound("No project " + *chosen + ".");
            }
            std::string cwd;
            if (auto folder = AgentSession::folder(project)) {
                cwd = *folder;
            } else {
                Company company = self->service_->company(c, employee.companyId);
                cwd = workingFolder(self->paths_, company, employee).string();
            }
            if (auto found = Q::activeMainSession(c, employeeId, chosen, cwd)) return *found;
            // The record takes its times from a clock, and one fixed at `now` gives it the moment
            // of the request, not the later one at which the pool came to it.
            ManualClock at(now);
            auto record = SessionRecord::make(
                {employeeId, SessionScope::main, std::nullopt, cwd, employee.model, "", chosen, std::nullopt}, at);
            c.insert(record);
            return record;
        });
    });
}

asio::awaitable<std::vector<SubagentEvent>> OfficeEngine::liveSubagents(std::string employeeId) {
    auto session = hub_->existing(employeeId);
    // No session means no live subagents, so the answer is an empty list and not an error.
    if (!session) co_return std::vector<SubagentEvent>{};
    co_return session->liveSubagents();
}

asio::awaitable<void> OfficeEngine::kick() { co_await dispatcher_->sweep(); }

// ---- worktrees

Git OfficeEngine::git() const {
    // Put together anew at each call, so that paths found by a later tool search are used from the
    // next call on. Without a located git or a time limit in the options, the defaults of Git stay
    // in place.
    Git g;
    g.runtime = &runtime_;
    g.mirrorFolder = (paths_.appSupport / "git-mirrors").string();
    auto tools = toolPaths();
    if (tools && tools->git) g.gitPath = *tools->git;
    if (tools) g.environment = tools->environment();
    if (options_.gitTimeLimit) g.localTimeout = *options_.gitTimeLimit;
    return g;
}

WorktreeManager OfficeEngine::worktrees() const { return WorktreeManager{git(), repoQueue_}; }

std::optional<GitHubCLI> OfficeEngine::gh() const {
    auto tools = toolPaths();
    if (!tools || !tools->gh) return std::nullopt;
    GitHubCLI cli;
    cli.runtime = &runtime_;
    cli.ghPath = *tools->gh;
    cli.environment = tools->environment();
    return cli;
}

// Tries the SHELL variable, then the shell of the user's account entry, then /bin/sh. A candidate
// must be an absolute path that this process may execute, so a value of "zsh" is passed over even
// when such a shell could be found on the search path.
std::string OfficeEngine::loginShell() {
    auto usable = [](const char* p) { return p && *p == '/' && ::access(p, X_OK) == 0; };
    if (const char* s = std::getenv("SHELL"); usable(s)) return s;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && usable(pw->pw_shell)) return pw->pw_shell;
    return "/bin/sh";
}

// Runs a job through taskWorktrees_ under the task's id and counts it in worktreeWork_ from before
// it is queued until it ends, also when it throws. It is a count because several jobs of one task
// can be pending: two make it 2, and after the first ends the remaining 1 still marks the task as
// busy. The entry is erased at zero, which matters because the busy check asks whether an entry
// exists and does not read its value.
template <class T>
asio::awaitable<T> OfficeEngine::worktreeTurn(std::string taskId, std::function<asio::awaitable<T>()> job) {
    {
        MutexLock lock(worktreeLock_);
        ++worktreeWork_[taskId];
    }
    struct Done {
        std::shared_ptr<OfficeEngine> self;
        std::string taskId;
        ~Done() {
            MutexLock lock(self->worktreeLock_);
            if (--self->worktreeWork_[taskId] <= 0) self->worktreeWork_.erase(taskId);
        }
    } done{shared_from_this(), taskId};
    // The guard has its own copy of the id, so moving it away here still leaves the destructor the
    // right key.
    co_return co_await taskWorktrees_->run<T>(std::move(taskId), std::move(job));
}

asio::awaitable<void> OfficeEngine::prepareWorktree(std::string taskId) {
    auto self = shared_from_this();
    co_await worktreeTurn<void>(taskId, [self, taskId] { return self->prepareWorktreeInTurn(taskId); });
}

// Creates the worktree of a started task, within its turn: look up the rows, settle the default
// branch, create, record, run the setup script, wake the assignee. The wake comes last so that the
// agent finds a recorded folder with the script already run. A failure to create or to record is
// noted in the task's history, reported to its workspace and ends the work without a wake; a
// failed setup script does not.
asio::awaitable<void> OfficeEngine::prepareWorktreeInTurn(std::string taskId) {
    auto self = shared_from_this();

    struct Start {
        WorkTask task;
        Repo repo;
        Company company;
    };
    std::optional<Start> start;
    try {
        start = co_await runtime_.offload([self, taskId] {
            return self->db_->read([&](Connection& c) -> std::optional<Start> {
                auto t = Q::byId<WorkTask>(c, taskId);
                // A task that already has a path is left alone, so a second start of the same task
                // creates nothing. A task without a repository needs no worktree.
                if (!t || (t->worktreePath && !t->worktreePath->empty()) || !t->repoId) return std::nullopt;
                auto r = Q::byId<Repo>(c, *t->repoId);
                auto co = Q::byId<Company>(c, t->companyId);
                if (!r || !co) return std::nullopt;
                return Start{*t, *r, *co};
            });
        });
    } catch (const std::exception& e) {
        runtime_.report("worktree", std::string("A task's worktree could not be looked up: ") + e.what());
        co_return;
    }
    if (!start) co_return;
    const WorkTask& task = start->task;
    Repo repo = start->repo;
    Git g = git();

    // The task's history is a courtesy; what it would say is reported on its own.
    auto note = [self, taskId](TaskActivityKind kind, std::string body) -> asio::awaitable<void> {
        co_await self->runtime_.offload([self, taskId, kind, body] {
            bestEffort("task.activity", [&] { self->service_->addTaskNote(taskId, kind, body); });
        });
    };

    // A stored default branch that is gone is detected again, and replaced only by one that
    // exists: a git that cannot answer keeps the stored one (the worktree add reports it).
    std::optional<std::string> detected;
    try {
        if (!co_await g.refExists(repo.path, repo.defaultBranch)) {
            std::string found = co_await g.defaultBranch(repo.path);
            if (co_await g.refExists(repo.path, found)) detected = found;
        }
    } catch (const std::exception&) {
        detected.reset(); // told by the worktree add below, which meets the same failure
    }
    if (detected) {
        // Changed in the local copy as well as in the database: the creation below uses the branch
        // that exists even when saving it fails.
        repo.defaultBranch = *detected;
        co_await runtime_.offload([self, repo] {
            bestEffort("worktree.defaultBranch",
                       [&] { self->service_->setRepoDefaultBranch(repo.id, repo.defaultBranch); });
        });
    }

    std::string root = paths_.worktreesDir(start->company.slug).string();
    WorktreeInfo info;
    // Kept as text outside the handler, because a catch block may not contain a co_await and the
    // note below has to be awaited.
    std::optional<std::string> failure;
    try {
        info = co_await WorktreeManager{g, repoQueue_}.create(repo.path, root, task.key, task.title, repo.defaultBranch,
                                                  repo.preservePatterns, repo.remoteURL);
    } catch (...) {
        failure = describeCurrentException();
    }
    if (failure) {
        co_await note(TaskActivityKind::worktree, "Couldn't create a worktree: " + *failure);
        runtime_.report("worktree", task.key + ": couldn't create a worktree: " + *failure, task.companyId);
        co_return;
    }

    try {
        co_await runtime_.offload(
            [self, taskId, info] { self->service_->recordWorktree(taskId, info.path, info.branch, info.base); });
    } catch (...) {
        failure = describeCurrentException();
    }
    if (failure) {
        co_await note(TaskActivityKind::worktree, "Couldn't create a worktree: " + *failure);
        runtime_.report("worktree", task.key + ": the new worktree could not be recorded: " + *failure,
                        task.companyId);
        co_return;
    }

    co_await runSetupScript(taskId, repo, info.path);
    if (task.assigneeId) dispatcher_->trigger(*task.assigneeId);
}

// Runs the repository's script in the given folder through the login shell, with -l so that the
// shell reads its login files as it would for the user. Without located tools it passes no
// environment of its own. A nonzero exit or an exception is noted in the task's history as a
// failure and not passed on, so the caller still goes on to wake the assignee.
asio::awaitable<void> OfficeEngine::runSetupScript(std::string taskId, Repo repo, std::string folder) {
    if (!repo.setupScript || repo.setupScript->empty()) co_return;
    auto self = shared_from_this();
    auto tools = toolPaths();
    std::optional<Environment> env;
    if (tools) env = tools->environment();
    bool ok = false;
    std::string out, err;
    try {
        // What the script starts (a watcher, a dev server) is held like an agent's: at the
        // agents' nice value, and ended with the script.
        auto result = co_await Shell::run(runtime_, loginShell(), gitArgs("-lc", *repo.setupScript), folder, env,
                                          std::nullopt, setupScriptTimeout, Shell::AgentRun{options_.agentNiceness});
        ok = result.status == 0;
        out = std::move(result.stdout);
        err = std::move(result.stderr);
    } catch (...) {
        // Told below in the task's history as a failed setup script.
        ok = false;
    }
    // Keeps the ends of the two streams, at most 1500 characters of output and 800 of errors,
    // because the cause of a failure tends to stand last. After an exception both are empty and
    // the note holds the verdict alone.
    std::string body = std::string("Setup script ") + (ok ? "succeeded" : "failed") + "\n```\n" +
                       suffixCharacters(out, 1500) + suffixCharacters(err, 800) + "\n```";
    co_await runtime_.offload([self, taskId, body] {
        bestEffort("task.activity", [&] { self->service_->addTaskNote(taskId, TaskActivityKind::script, body); });
    });
}

// Throws unless the folder is a checkout linked to this repository, so it must be awaited before
// git changes anything there. Run in a folder that is not linked, git could act on whatever
// repository it found around it.
asio::awaitable<void> OfficeEngine::requireCheckout(std::optional<Repo> repo, std::string worktree) {
    if (!repo) throw OfficeError::invalid("This task's repository is no longer known.");
    auto link = co_await runtime_.offload(
        [path = repo->path, worktree] { return WorktreeLink::check(path, worktree); });
    if (link.state != WorktreeLink::State::linked) throw OfficeError::invalid(link.problem);
}

// Returns at once and restores in the background, since it is called from a session through the
// environment's callback. Repeated calls for one task are sorted out in restoreWorktree.
void OfficeEngine::worktreeLost(const std::string& taskId) {
    // The work holds the engine while it runs.
    spawnBackground([](std::shared_ptr<OfficeEngine> e, std::string id) -> asio::awaitable<void> {
        co_await e->restoreWorktree(std::move(id));
    }(shared_from_this(), taskId),
                    "worktree");
}

// Lets one restoration per task wait or run at a time; a further call returns at once, as the one
// under way will wake the assignee or tell the failure. The guard is made after the insertion has
// succeeded, so a call that is turned away does not erase the entry of the one still at work.
asio::awaitable<void> OfficeEngine::restoreWorktree(std::string taskId) {
    {
        MutexLock lock(worktreeLock_);
        if (!restoring_.insert(taskId).second) co_return;
    }
    auto self = shared_from_this();
    struct Done {
        std::shared_ptr<OfficeEngine> self;
        std::string taskId;
        ~Done() {
            MutexLock lock(self->worktreeLock_);
            self->restoring_.erase(taskId);
        }
    } done{self, taskId};
    co_await worktreeTurn<void>(taskId, [self, taskId] { return self->restoreWorktreeInTurn(taskId); });
}

// Acts on what WorktreeLink finds at the recorded path. A missing checkout is made again from its
// branch. A foreign one is left untouched and treated as a failure, since it holds something that
// is not this task's. A linked one needs nothing. Unless there was a failure, the assignee is
// woken at the end, also when the checkout turned out to be in place.
asio::awaitable<void> OfficeEngine::restoreWorktreeInTurn(std::string taskId) {
    auto self = shared_from_this();
    struct Found {
        WorkTask task;
        Repo repo;
    };
    std::optional<Found> found;
    try {
        found = co_await runtime_.offload([self, taskId] {
            return self->db_->read([&](Connection& c) -> std::optional<Found> {
                auto t = Q::byId<WorkTask>(c, taskId);
                // Path and branch are both needed to make the checkout again. They are read here,
                // within the turn, so a cleanup that ran while this waited is taken into account.
                if (!t || !t->worktreePath || t->worktreePath->empty() || !t->branch || t->branch->empty() ||
                    !t->repoId)
                    return std::nullopt;
                auto r = Q::byId<Repo>(c, *t->repoId);
                if (!r) return std::nullopt;
                return Found{*t, *r};
            });
        });
    } catch (const std::exception& e) {
        runtime_.report("worktree", std::string("A task's worktree could not be looked up: ") + e.what());
        co_return;
    }
    if (!found) co_return;
    const WorkTask& task = found->task;
    const Repo& repo = found->repo;
    // A task without a recorded base, or with an empty one, is measured against the repository's
    // default branch; removeWorktreeInTurn falls back the same way.
    WorktreeInfo info{*task.worktreePath, *task.branch,
                      task.baseRef && !task.baseRef->empty() ? *task.baseRef : repo.defaultBranch};
    auto note = [self, taskId](std::string body) -> asio::awaitable<void> {
        co_await self->runtime_.offload([self, taskId, body] {
            bestEffort("task.activity", [&] { self->service_->addTaskNote(taskId, TaskActivityKind::worktree, body); });
        });
    };

    std::optional<std::string> failure;
    auto link = co_await runtime_.offload(
        [path = repo.path, worktree = info.path] { return WorktreeLink::check(path, worktree); });
    bool restored = false;
    if (link.state == WorktreeLink::State::missing) {
        try {
            co_await worktrees().restore(repo.path, info, repo.preservePatterns);
            restored = true;
        } catch (...) {
            failure = describeCurrentException();
        }
    } else if (link.state == WorktreeLink::State::foreign) {
        failure = link.problem;
    }
    if (failure) {
        // Told once: every wake until it is mended comes back here.
        bool first = false;
        {
            MutexLock lock(worktreeLock_);
            first = lostTold_.insert(taskId).second;
        }
        if (first) {
            co_await note("No turn starts in this task's worktree: " + *failure);
            runtime_.report("worktree", task.key + ": no turn starts in its worktree: " + *failure, task.companyId);
        }
        co_return;
    }
    {
        MutexLock lock(worktreeLock_);
        // Forgotten as soon as the worktree is in order, so that a later loss is told again and
        // not taken for the old one.
        lostTold_.erase(taskId);
    }
    if (restored) {
        co_await note("The worktree `" + info.path + "` was gone; checked out branch `" + info.branch + "` there again");
        // A checkout made anew has none of the untracked files that the script produced in the old
        // one, so it runs again. One found in place skips this.
        co_await runSetupScript(taskId, repo, info.path);
    }
    if (task.assigneeId) dispatcher_->trigger(*task.assigneeId);
}

// Goes through the same turns as creation and restoration, under the task's id. The result is what
// the removal returned for the patch, or empty when the task has no recorded worktree to remove.
asio::awaitable<std::optional<std::string>> OfficeEngine::cleanupWorktree(std::string taskId) {
    auto self = shared_from_this();
    co_return co_await worktreeTurn<std::optional<std::string>>(
        taskId, [self, taskId] { return self->removeWorktreeInTurn(taskId); });
}

asio::awaitable<std::optional<std::string>> OfficeEngine::removeWorktreeInTurn(std::string taskId) {
    auto self = shared_from_this();
    struct Found {
        WorkTask task;
        Repo repo;
    };
    auto found = co_await runtime_.offload([self, taskId] {
        return self->db_->read([&](Connection& c) -> std::optional<Found> {
            auto t = Q::byId<WorkTask>(c, taskId);
            if (!t || !t->repoId) return std::nullopt;
            auto r = Q::byId<Repo>(c, *t->repoId);
            if (!r) return std::nullopt;
            return Found{*t, *r};
        });
    });
    if (!found) co_return std::nullopt;
    const WorkTask& task = found->task;
    if (!task.worktreePath || task.worktreePath->empty() || !task.branch || task.branch->empty())
        co_return std::nullopt;
    WorktreeInfo info{*task.worktreePath, *task.branch,
                      task.baseRef && !task.baseRef->empty() ? *task.baseRef : found->repo.defaultBranch};
    // The removal comes before the record is cleared. If git fails, the exception reaches the
    // caller and the task keeps its path and branch, so the cleanup can be tried again. The
    // sessions are retired last, when their folder is gone.
    auto patch = co_await worktrees().remove(found->repo.path, info, paths_.patchesDir().string());
    co_await runtime_.offload([self, taskId, patch] { self->service_->clearWorktree(taskId, patch); });
    co_await retireTaskSessions(taskId);
    co_return patch;
}

namespace {
// A task and the repository it works in, either missing when not stored.
struct TaskAndRepo {
    std::optional<WorkTask> task;
    std::optional<Repo> repo;
};
// Reads both rows in one database access, so that the repository belongs to the task as it was
// read. Callers check the two parts separately and can tell a missing worktree from a missing
// repository.
TaskAndRepo readTaskAndRepo(AppDatabase& db, const std::string& taskId) {
    return db.read([&](Connection& c) {
        TaskAndRepo f{Q::byId<WorkTask>(c, taskId), std::nullopt};
        if (f.task && f.task->repoId) f.repo = Q::byId<Repo>(c, *f.task->repoId);
        return f;
    });
}
} // namespace

asio::awaitable<std::string> OfficeEngine::worktreeDiff(std::string taskId, std::string base) {
    auto self = shared_from_this();
    auto found = co_await runtime_.offload([self, taskId] { return readTaskAndRepo(*self->db_, taskId); });
    if (!found.task || !found.task->worktreePath || found.task->worktreePath->empty())
        throw OfficeError::invalid("This task has no worktree.");
    if (!found.repo) throw OfficeError::invalid("This task's repository is no longer known.");
    co_return co_await worktrees().changes(found.repo->path, *found.task->worktreePath, std::move(base));
}

// Commits what stands in a task's worktree under a message from the user. The message is trimmed
// and refused when blank before the database or git is touched, and the checkout is verified
// before the commit.
asio::awaitable<void> OfficeEngine::commitWorktree(std::string taskId, std::string message) {
    auto self = shared_from_this();
    message = trimmed(message);
    if (message.empty()) throw OfficeError::invalid("Write a commit message.");
    auto found = co_await runtime_.offload([self, taskId] { return readTaskAndRepo(*self->db_, taskId); });
    auto& task = found.task;
    if (!task || !task->worktreePath || task->worktreePath->empty())
        throw OfficeError::invalid("This task has no worktree.");
    co_await requireCheckout(found.repo, *task->worktreePath);
    Git g = git();
    co_await g.commitAll(*task->worktreePath, message);
    // The commit stands by now. A failure to note it is reported and not thrown, since an
    // exception would tell the caller that the commit itself had failed and invite a second one.
    try {
        co_await runtime_.offload([self, taskId, message] { self->service_->recordCommit(taskId, message); });
    } catch (const std::exception& e) {
        runtime_.report("commit", task->key + ": the commit was made but not noted in the task's history: " + e.what(),
                        task->companyId);
    }
}

// Failures of the write end here as reports, so cleanupWorktree can still return its patch, and a
// finished task does not depend on this step.
asio::awaitable<void> OfficeEngine::retireTaskSessions(std::string taskId) {
    auto self = shared_from_this();
    try {
        co_await runtime_.offload(
            [self, taskId] { self->db_->write([&](Connection& c) { Q::retireTaskSessions(c, taskId); }); });
    } catch (const std::exception& e) {
        // Left active, the sessions would be offered to the agent again for a finished task.
        runtime_.report("engine.retireTaskSessions", e.what());
    }
}

// ---- pull requests

asio::awaitable<std::string> OfficeEngine::openPullRequest(std::string taskId, std::string title, std::string body,
                                                           bool draft) {
    auto self = shared_from_this();
    // Before anything is committed or pushed: a title gh cannot take would fail only after.
    title = officetext::pullRequestTitle(title);
    // Looked up before the database and git are touched, so a machine without gh is refused while
    // the worktree is still as it was.
    auto cli = gh();
    if (!cli) throw OfficeError::invalid("GitHub CLI (gh) not found.");
    struct Found {
        WorkTask task;
        Repo repo;
    };
    auto found = co_await runtime_.offload([self, taskId] {
        return self->db_->read([&](Connection& c) -> std::optional<Found> {
            auto t = Q::byId<WorkTask>(c, taskId);
            if (!t || !t->repoId) return std::nullopt;
            auto r = Q::byId<Repo>(c, *t->repoId);
            if (!r) return std::nullopt;
            return Found{*t, *r};
        });
    });
    if (!found || !found->task.worktreePath || found->task.worktreePath->empty() || !found->task.branch ||
        found->task.branch->empty())
        throw OfficeError::invalid("This task has no worktree.");
    const WorkTask& task = found->task;
    std::string folder = *task.worktreePath;
    std::string url;
    std::optional<std::string> failure;
    // Kept whole and not as text: it is reported first and then thrown again with its own type, so
    // the caller receives the original error.
    std::exception_ptr error;
    try {
        co_await requireCheckout(found->repo, folder);
        Git g = git();
        // The push and the pull request go to one repository, the one the repository was
        // registered with, never what the worktree's remotes say; it is checked before
        // anything is committed or pushed.
        std::string remote = co_await g.remoteFor(folder, found->repo.remoteURL);
        GitHubRepository target = GitHubCLI::repositoryOf(remote);
        // gh runs git in the worktree too.
        cli->environment = co_await g.environmentFor({}, folder);
        // Unreadable changes must not be read as none: the push would leave the work out.
        bool changed = false;
        try {
            changed = co_await g.hasUncommittedChanges(folder);
        } catch (const std::exception& e) {
            throw OfficeError::invalid("Couldn't read the worktree's changes, so nothing was pushed: " +
                                       std::string(e.what()));
        }
        // Work not yet committed goes into one commit named after the task, such as "AB-12: Fix
        // the login" for a task with that key and title, so that the push takes it along. A tree
        // without changes is pushed as it is.
        if (changed) co_await g.commitAll(folder, task.key + ": " + task.title);
        co_await g.push(folder, *task.branch, remote);
        url = co_await cli->createPR(folder, target, found->repo.defaultBranch, *task.branch, title, body, draft);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        runtime_.report("pullRequest", task.key + ": " + describeException(error), task.companyId);
        std::rethrow_exception(error);
    }
    // Recorded last, because the address exists only once the pull request has been created.
    co_await runtime_.offload([self, taskId, url] { self->service_->recordPullRequest(taskId, url); });
    co_return url;
}

} // namespace didid
