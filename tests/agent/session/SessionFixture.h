#pragma once

// A real database file, the scripted stand-in of the agent tool, a runtime, and every
// service a session needs. The session layer's own timers run on a manual scheduler:
// tests move its time with advance(); processes run in real time.

#include "agent/office/OfficeService.h"
#include "agent/prompts/PromptBuilder.h"
#include "agent/provider/DivozoCodeProvider.h"
#include "agent/session/SessionHub.h"
#include "agent/support/StandIn.h"
#include "core/ids/IDGen.h"
#include "core/model/Cost.h"
#include "core/model/Inbox.h"
#include "core/model/Message.h"
#include "core/model/Task.h"
#include "core/query/Q.h"
#include "support/TempDir.h"
#include "support/TestRuntime.h"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <future>
#include <set>
#include <thread>
#include <unistd.h>

namespace didid::test {

// The office side the sessions call: the real office service, with wakes counted
// instead of dispatched.
class RecordingOffice final : public OfficeCalls {
public:
    RecordingOffice(std::shared_ptr<AppDatabase> db, Paths paths, std::shared_ptr<LiveFeed> live)
        : service_(std::make_shared<OfficeService>(std::move(db), std::move(paths), std::move(live))) {
        OfficeHooks hooks;
        hooks.wake = [this](const std::string& id) { record(id); };
        service_->setHooks(hooks);
    }
    void setStatusLine(const std::string& employeeId, const std::optional<std::string>& line) override {
        service_->setStatusLine(employeeId, line);
    }
    void wake(const std::string& employeeId) override { record(employeeId); }
    void sendSystemMessages(const std::vector<SystemNote>& notes) override { service_->sendSystemMessages(notes); }
    void markEmployeeWorking(const std::string& employeeId, Timestamp at) override {
        service_->markEmployeeWorking(employeeId, at);
    }
    void settleEmployeeAfterRun(const std::string& employeeId, const RunSettlement& end,
                                Timestamp at) override {
        service_->settleEmployeeAfterRun(employeeId, end, at);
    }
    void setEmployeeStatus(const std::string& employeeId, EmployeeStatus status,
                           const std::optional<std::string>& reason, Timestamp at) override {
        service_->setEmployeeStatus(employeeId, status, reason, at);
    }
    // For the CEO's edits while a turn runs.
    OfficeService& service() { return *service_; }
    std::vector<std::string> woken() {
        MutexLock lock(mutex_);
        return wakes_;
    }

private:
    void record(const std::string& employeeId) {
        MutexLock lock(mutex_);
        wakes_.push_back(employeeId);
    }

    std::shared_ptr<OfficeService> service_;
    Mutex mutex_;
    std::vector<std::string> wakes_ GUARDED_BY(mutex_);
};

// Composes office wakes from every unread message and every answered, undelivered
// request of the employee.
class SimpleComposer final : public WakeComposer {
public:
    std::optional<std::string> focusProject(Connection&, const std::string&) override { return std::nullopt; }
    std::optional<Wake> compose(Connection& c, const std::string& employeeId, const std::string& runId, Timestamp now,
                                const std::optional<std::string>& preamble,
                                const std::optional<std::string>&) override {
        Wake wake;
        wake.trigger = RunTrigger::message;
        wake.text = preamble.value_or("");
        for (auto& m : officeUnread(c, employeeId)) {
            wake.text += "Message: " + m.bodyMD + "\n";
            wake.messageIds.push_back(m.id);
            Q::markDelivered(c, m.id, runId, now);
        }
        for (auto& item : Q::undeliveredAnswers(c, employeeId)) wake.answerIds.push_back(item.id);
        for (auto& id : wake.answerIds)
            c.execute("UPDATE inbox_item SET responseDelivered = 1 WHERE id = ?", dbArgs(id));
        if (wake.messageIds.empty() && wake.answerIds.empty()) return std::nullopt;
        return wake;
    }
};

// Threads of this process.
// The ids of this process's threads. Compared as sets: a thread an earlier test left (a pool
// thread expiring) may end during a test, which a count would take for one of its own.
inline std::set<int> threadIds() {
    std::set<int> ids;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (dirent* e = ::readdir(dir))
            if (e->d_name[0] != '.') ids.insert(std::atoi(e->d_name));
        ::closedir(dir);
    }
    return ids;
}

// Processes whose parent is this process (zombies included).
inline std::vector<int> childProcesses() {
    std::vector<int> out;
    int self = ::getpid();
    if (DIR* dir = ::opendir("/proc")) {
        while (dirent* e = ::readdir(dir)) {
            int pid = std::atoi(e->d_name);
            if (pid <= 0) continue;
            std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
            std::string line;
            std::getline(stat, line);
            auto close = line.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 2));
            char state;
            int ppid = 0;
            rest >> state >> ppid;
            if (ppid == self) out.push_back(pid);
        }
        ::closedir(dir);
    }
    return out;
}

class SessionFixture : public ::testing::Test {
protected:
    SessionFixture() {
        threadsBefore = threadIds();
        // Every thread of the runtime starts with SIGUSR2 blocked, so a child that did not
        // clear its signal mask shows it.
        sigset_t usr2;
        sigemptyset(&usr2);
        sigaddset(&usr2, SIGUSR2);
        pthread_sigmask(SIG_BLOCK, &usr2, &savedMask);
        rt = std::make_unique<Runtime>(Runtime::Options{.ioThreads = 4, .blockingThreads = 2});
        pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
        timers = std::make_shared<ManualScheduler>(fromMillis(1'767'225'600'000));

        db = AppDatabase::onDisk(dir / "didid.sqlite");
        tokens = std::make_shared<MemoryTokenRegistry>();
        live = std::make_shared<LiveFeed>();
        office = std::make_shared<RecordingOffice>(db, Paths(dir / "support", dir / "Didid"), live);
        live->subscribe([this](const LiveEvent& e) {
            MutexLock lock(eventsMutex);
            events.push_back(e);
        });
        ToolPaths t(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin", StandIn::path());
        t.extraEnv = standIn.environment();
        tools = t;

        env.db = db;
        env.service = office;
        env.provider = std::make_shared<DivozoCodeProvider>();
        env.tokens = tokens;
        env.live = live;
        env.paths = Paths(dir / "support", dir / "Didid");
        env.toolPaths = [this]() -> std::optional<ToolPaths> {
            MutexLock lock(settingsMutex);
            return tools;
        };
        env.mcpPort = [this]() -> std::optional<int> {
            MutexLock lock(settingsMutex);
            return port;
        };
        env.settings = [this] {
            MutexLock lock(settingsMutex);
            return settings;
        };
        env.composer = std::make_shared<SimpleComposer>();
        env.runtime = rt.get();
        env.timers = timers;
        env.mcpConfigFolder = dir / "mcp";
        env.instanceId = instanceId;
        env.quitting = quitting;
        hub = std::make_unique<SessionHub>(env);

        company = Company::make({"c1", "Acme"});
        db->write([&](Connection& c) { c.insert(company); });
    }

    void TearDown() override {
        // A process that lingers after its input closed is waited for on the session's
        // clock: move it along until every session has stopped (unless a test stopped the
        // runtime under them).
        if (rt && !rt->stopped()) {
            auto stopped = begin(hub->stopAll());
            while (stopped.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
                timers->advance(std::chrono::milliseconds(500));
            stopped.get();
        }
        // No agent process outlives a test.
        for (auto& start : standIn.log("start")) {
            int pid = start["pid"].get<int>();
            EXPECT_TRUE(eventually([&] { return ::kill(pid, 0) != 0; }, std::chrono::seconds(3)))
                << "agent process " << pid << " still runs";
        }
        hub.reset();
        timers.reset();
        env = SessionEnvironment{};
        if (rt) rt->shutdown();
        EXPECT_EQ(childProcesses(), std::vector<int>{}) << "a child process was left behind";
        std::vector<int> outlived;
        for (int id : threadIds())
            if (!threadsBefore.count(id)) outlived.push_back(id);
        EXPECT_EQ(outlived, std::vector<int>{}) << "a thread outlived the runtime";
    }

    // Runs an operation on the runtime and waits for it on the test's thread.
    template <class T> T wait(asio::awaitable<T> work) {
        return asio::co_spawn(rt->executor(), std::move(work), asio::use_future).get();
    }
    // Starts an operation on the runtime; the future tells its end.
    template <class T> std::future<T> begin(asio::awaitable<T> work) {
        return asio::co_spawn(rt->executor(), std::move(work), asio::use_future);
    }

    void setSettings(const std::function<void(RuntimeSettings&)>& change) {
        MutexLock lock(settingsMutex);
        change(settings);
    }
    void setTools(std::optional<ToolPaths> t) {
        MutexLock lock(settingsMutex);
        tools = std::move(t);
    }
    void setPort(std::optional<int> p) {
        MutexLock lock(settingsMutex);
        port = p;
    }
    ToolPaths currentTools() {
        MutexLock lock(settingsMutex);
        return *tools;
    }
    // The agent tool replaced by a shell script (which may exec the stand-in).
    void useAgentScript(const std::string& name, const std::string& body) {
        auto script = dir / name;
        writeFile(script, "#!/bin/sh\n" + body);
        ::chmod(script.c_str(), 0755);
        ToolPaths wrapped = currentTools();
        wrapped.divozo = script.string();
        setTools(wrapped);
    }
    void setScenario(const nlohmann::json& scenario) { standIn.setScenario(scenario); }

    Employee addEmployee(const std::string& id, PermissionProfile profile = PermissionProfile::staff) {
        Employee::Init init;
        init.id = id;
        init.companyId = company.id;
        init.name = "Worker " + id;
        init.title = "Engineer";
        init.model = "divozo-sonnet-5-5";
        init.permissionProfile = profile;
        init.workspacePath = (dir / "Didid" / "acme" / "people" / id / "workspace").string();
        auto e = Employee::make(init);
        db->write([&](Connection& c) { c.insert(e); });
        return e;
    }

    std::string addMessage(const std::string& employeeId, const std::string& body,
                           ActorKind from = ActorKind::human, std::optional<std::string> sessionId = std::nullopt,
                           std::string subject = "Hello") {
        Message::Init init;
        init.id = IDGen::make(systemClock().now());
        init.companyId = company.id;
        init.fromKind = from;
        init.toKind = RecipientKind::employee;
        init.toId = employeeId;
        init.act = SpeechAct::request;
        init.subject = std::move(subject);
        init.bodyMD = body;
        auto m = Message::make(init);
        m.sessionId = std::move(sessionId);
        db->write([&](Connection& c) { c.insert(m); });
        return m.id;
    }

    SessionRecord addChatSession(const Employee& e) {
        auto s = SessionRecord::make({e.id, SessionScope::chat, std::nullopt, e.workspacePath, e.model, ""});
        db->write([&](Connection& c) { c.insert(s); });
        return s;
    }

    template <class R> std::vector<R> all(const std::string& sql, const DbArgs& args = {}) {
        return db->read([&](Connection& c) { return c.fetchAll<R>(sql, args); });
    }
    std::optional<Message> message(const std::string& id) {
        return db->read([&](Connection& c) { return c.fetchOne<Message>("SELECT * FROM message WHERE id = ?", dbArgs(id)); });
    }
    std::optional<Employee> employee(const std::string& id) {
        return db->read([&](Connection& c) { return Q::employee(c, id); });
    }
    // In the order they were written (the manual clock gives many runs one start time).
    std::vector<didid::Run> runs(const std::string& employeeId) {
        return all<didid::Run>("SELECT * FROM run WHERE employeeId = ? ORDER BY rowid", dbArgs(employeeId));
    }
    // The agent process groups on record, as "pgid:instance".
    std::vector<std::string> agentGroups() {
        std::vector<std::string> out;
        db->read([&](Connection& c) {
            c.each("SELECT pgid, instanceId FROM agent_group ORDER BY pgid", {}, [&](const Row& r) {
                out.push_back(std::to_string(std::get<int64_t>(r.columns()[0].second)) + ":" +
                              std::get<std::string>(r.columns()[1].second));
            });
        });
        return out;
    }
    std::vector<RunEvent> runEvents(const std::string& runId) {
        return all<RunEvent>("SELECT * FROM run_event WHERE runId = ? ORDER BY seq", dbArgs(runId));
    }
    std::vector<LiveEvent> liveEvents() {
        MutexLock lock(eventsMutex);
        return events;
    }

    // Until `done`, about the agent tool's log, holds: checked on each change of the log.
    bool logged(const std::function<bool()>& done) {
        return untilFolderShows(standIn.dir().path(), done, std::chrono::seconds(10));
    }

    // Polls until `done` holds or the time passes: for what real processes do.
    static bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    const std::string instanceId = "this-instance";
    std::set<int> threadsBefore;
    sigset_t savedMask{};
    TempDir dir;
    StandIn standIn;
    std::unique_ptr<Runtime> rt;
    // Destroyed before the runtime: its timers hold the runtime's strands.
    std::shared_ptr<ManualScheduler> timers;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<MemoryTokenRegistry> tokens;
    std::shared_ptr<LiveFeed> live;
    // The quit's mark that it gave up and kills the agents.
    std::shared_ptr<std::atomic<bool>> quitting = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<RecordingOffice> office;
    Mutex settingsMutex;
    RuntimeSettings settings GUARDED_BY(settingsMutex);
    std::optional<ToolPaths> tools GUARDED_BY(settingsMutex);
    std::optional<int> port GUARDED_BY(settingsMutex) = 9; // configuration only; nothing listens there
    Mutex eventsMutex;
    std::vector<LiveEvent> events GUARDED_BY(eventsMutex);
    SessionEnvironment env;
    std::unique_ptr<SessionHub> hub;
    Company company;
};

// A scenario turn that answers and reports a result.
inline nlohmann::json answerTurn(const std::string& text, double totalCost = 0.0, int sleepMs = 0) {
    nlohmann::json steps = nlohmann::json::array();
    steps.push_back({{"init", nlohmann::json::object()}});
    if (sleepMs) steps.push_back({{"sleep", sleepMs}});
    steps.push_back({{"text", text}});
    steps.push_back({{"result",
                      {{"total_cost_usd", totalCost},
                       {"num_turns", 2},
                       {"usage",
                        {{"input_tokens", 100},
                         {"output_tokens", 40},
                         {"cache_read_input_tokens", 7},
                         {"cache_creation_input_tokens", 3}}}}}});
    return steps;
}

} // namespace didid::test
