#pragma once

// Helpers of the interface tests: one offscreen application for the process, waiting for
// asynchronous deliveries by running the event loop, timers that fire only when told, and
// a model over a real data folder.

#include "agent/apps/ComposioClient.h"
#include "agent/office/OfficeService.h"
#include "agent/process/ExecutableLocator.h"
#include "core/db/AppDatabase.h"
#include "core/runtime/Runtime.h"
#include "core/runtime/ThreadRole.h"
#include "support/TempDir.h"
#include "ui/app/AppModel.h"
#include "ui/model/OfficeContext.h"
#include "ui/model/AppSettings.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <asio/post.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <future>
#include <set>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

namespace didid {
class SecretStore;
class WorkspaceMoveProgress;
}

namespace didid::test {

// The process's application object (offscreen), made on first use, with a double-click
// interval of kTestDoubleClickInterval ms.
QCoreApplication& qtApp();
inline constexpr int kTestDoubleClickInterval = 50;

// Runs `work` on the runtime's blocking pool and waits for it (without running the event
// loop): a test's own database reads and writes stay off the GUI thread, as the product's
// must. Its value, or its failure rethrown.
template <class F> auto onPool(Runtime& runtime, F work) {
    // Posted as a plain function: asio takes a packaged_task for a completion token.
    auto task = std::make_shared<std::packaged_task<std::invoke_result_t<F&>()>>(std::move(work));
    auto result = task->get_future();
    asio::post(runtime.blockingPool(), [task] { (*task)(); });
    return result.get();
}

// The same on a thread of its own, for a test without a runtime.
template <class F> auto offGuiThread(F work) { return std::async(std::launch::async, std::move(work)).get(); }

// Runs the event loop until `done` holds or `timeout` passes; the result of `done`. The
// limit only tells a hang: a sanitized build on a busy machine may take many seconds to
// build a page.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Runs git in `dir` for a test's set-up, with no settings of the machine's and a fixed
// author; a failure fails the test. Its standard output.
std::string gitInFolder(const std::filesystem::path& dir, const std::vector<std::string>& args);
// Whether Qt warned of a polish or binding loop in the running test (which failed it then);
// every wait ends at once after one.
bool layoutLoopInThisTest();

// Waits until every office operation the interface started has handed back what it brought
// here (its write stored, its completion run, a failure's toast up): the one wait for "the
// page's writes are done", and what makes a check that an action wrote nothing sound.
bool waitForOfficeCalls();

// Lets the work in flight on `runtime` finish, for a test that asserts something did not
// happen: a few rounds of every pool thread and every I/O thread at a barrier at once (so
// every job queued before has run), then the GUI thread's posted events; enough for work
// that goes pool, GUI, pool and back. The thread counts are the runtime's. False if a thread
// never came free.
bool drain(Runtime& runtime, int poolThreads, int ioThreads, int rounds = 3);

// The small workspace several interface tests start from: "Kestrel" (project "App"), its
// chief of staff Nora and Iris Chen, Senior Engineer.
Company makeKestrel(OfficeService& service);
// A workspace `name` of `employees` people: its chief of staff and engineers reporting to
// the chief; their ids, the chief's first.
std::vector<std::string> makeStaffedCompany(OfficeService& service, const std::string& name, int employees);

// Timers that fire only on advance(), each at its own time within the advance.
class ManualUiTimers final : public UiTimers {
public:
    void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> f) override;
    void advance(std::chrono::milliseconds by);
    size_t pending() const { return entries_.size(); }
    // Those started for `context`.
    size_t pendingFor(const QObject* context) const {
        return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(),
                                                 [&](const Entry& e) { return e.context == context; }));
    }

private:
    struct Entry {
        std::chrono::milliseconds due;
        QPointer<QObject> context;
        std::function<void()> f;
    };
    std::chrono::milliseconds now_{0};
    std::vector<Entry> entries_;
};

// A browser registry that records what the model asks of it.
class FakeBrowser : public BrowserPort {
public:
    bool hasSession(const std::string& id) const override { return sessions.count(id) > 0; }
    bool frontFloatingWindow(const std::string& id) override {
        if (!floating.count(id)) return false;
        fronted.push_back(id);
        return true;
    }
    void setOnOpen(std::function<void(std::string, std::string)> h) override { opened = std::move(h); }
    void retireSharedStore() override { retired = true; }
    void forget(const std::string& id) override { forgotten.push_back(id); }
    void signOut(const std::string& id, const std::vector<std::string>& sites) override {
        signedOut.push_back({id, sites});
        if (onSignOut) onSignOut();
    }
    std::set<std::string> sessions, floating;
    // Runs at each sign-out, to look at what the model had done by then.
    std::function<void()> onSignOut;
    std::vector<std::pair<std::string, std::vector<std::string>>> signedOut;
    std::vector<std::string> fronted, forgotten;
    std::function<void(std::string, std::string)> opened;
    bool retired = false;
};

// Blocking work on the GUI thread, written down (not aborted) for the length of one test.
// Holds the database's writer on a thread of its own from construction until release()
// (or the end of its scope), so a test can act while every write waits behind it.
class HeldWriter {
public:
    explicit HeldWriter(const std::shared_ptr<AppDatabase>& db);
    ~HeldWriter();
    HeldWriter(const HeldWriter&) = delete;
    HeldWriter& operator=(const HeldWriter&) = delete;
    void release();

private:
    std::promise<void> release_;
    std::thread holder_;
};

class GuiBlockingLog {
public:
    GuiBlockingLog() : wasArmed_(threadChecksArmed()) {
        qtApp();
        armThreadChecks(true);
        previous_ = setBlockingViolationHandler([this](ThreadRole role, const char* what) {
            if (role != ThreadRole::gui) return;
            std::lock_guard lock(mutex_);
            seen_.push_back(what);
        });
    }
    ~GuiBlockingLog() {
        setBlockingViolationHandler(previous_);
        armThreadChecks(wasArmed_);
    }
    std::vector<std::string> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    bool wasArmed_;
    BlockingViolationHandler previous_;
    mutable std::mutex mutex_;
    std::vector<std::string> seen_;
};

// A model over a data folder in a temporary folder, with its own settings file.
class ModelHarness {
public:
    struct Options {
        bool agentToolFound = false;
        // The tools the engine finds, in place of agentToolFound's.
        std::optional<ToolPaths> tools;
        StartEnvironment env;
        std::function<void(AppSettings&)> presets;
        std::shared_ptr<CompanionPort> companion;
        std::shared_ptr<BrowserPort> browser;
        std::shared_ptr<SystemNotifier> notifier;
        // The office's MCP server: only the start and quit tests need one.
        bool mcpServer = false;
        // The agent browsers on the web engine, in place of `browser`.
        bool agentBrowsers = false;
        // The tool-integration service and the store of its key, in place of the real ones.
        std::optional<ComposioEndpoints> composioEndpoints;
        std::shared_ptr<SecretStore> secrets;
        // As the application with its window: what waits for its first frame waits.
        bool afterFirstFrame = false;
        // A workspace move's copy shown as the application shows it.
        std::function<std::function<void()>(WorkspaceMoveProgress&)> showMoveProgress;
    };
    ModelHarness() : ModelHarness(Options{}) {}
    explicit ModelHarness(Options options);
    ~ModelHarness();

    AppModel& model() { return *model_; }
    // A call of the office service, a read and a write of the database, each run on the
    // pool while the test waits (see onPool).
    template <class F> auto call(F work) {
        return onPool(model_->runtime(), [service = model_->office()->service(), work = std::move(work)]() mutable {
            return work(*service);
        });
    }
    template <class F> auto read(F work) {
        return onPool(model_->runtime(), [db = model_->db(), work = std::move(work)]() mutable { return db->read(work); });
    }
    template <class F> auto write(F work) {
        return onPool(model_->runtime(), [db = model_->db(), work = std::move(work)]() mutable { return db->write(work); });
    }
    AppModel* operator->() { return model_.get(); }
    // See test::drain.
    bool drain() { return test::drain(model_->runtime(), kBlockingThreads, kIoThreads); }
    AppSettings& settings() { return *settings_; }
    ManualUiTimers& timers() { return *timers_; }
    const TempDir& dir() const { return dir_; }
    // start() and wait for ready.
    void start();
    // Shuts the services down and destroys the model.
    void stop();
    // As the application quit and started again over the same data folder and settings
    // file: stop(), then a new model, started.
    void restart();

    // As the application runs.
    static constexpr int kIoThreads = 1;
    static constexpr int kBlockingThreads = 2;

private:
    void make();

    TempDir dir_;
    Options options_;
    std::unique_ptr<AppSettings> settings_;
    std::shared_ptr<ManualUiTimers> timers_ = std::make_shared<ManualUiTimers>();
    std::unique_ptr<AppModel> model_;
};

} // namespace didid::test
