#pragma once

// A real database file, the scripted stand-in of the agent tool, and every service a
// session needs, with short timers.

#include "agent/provider/DivozoCodeProvider.h"
#include "agent/prompts/PromptBuilder.h"
#include "agent/session/SessionHub.h"
#include "core/model/Task.h"
#include "agent/support/StandIn.h"
#include "core/ids/IDGen.h"
#include "core/model/Cost.h"
#include "core/model/Inbox.h"
#include "core/model/Message.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <thread>

namespace didid::test {

// The office side the sessions call: status lines straight into the database, wakes
// counted.
class RecordingOffice final : public OfficeCalls {
public:
    explicit RecordingOffice(std::shared_ptr<AppDatabase> db) : db_(std::move(db)) {}
    void setStatusLine(const std::string& employeeId, const std::optional<std::string>& line) override {
        db_->write([&](Connection& c) {
            c.execute("UPDATE employee SET statusLine = ? WHERE id = ?", dbArgs(line, employeeId));
        });
    }
    void wake(const std::string& employeeId) override {
        std::lock_guard lock(mutex);
        wakes.push_back(employeeId);
    }
    std::vector<std::string> woken() {
        std::lock_guard lock(mutex);
        return wakes;
    }

private:
    std::shared_ptr<AppDatabase> db_;
    std::mutex mutex;
    std::vector<std::string> wakes;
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
            c.execute("UPDATE message SET readAt = ?, deliveredRunId = ? WHERE id = ?", dbArgs(now, runId, m.id));
        }
        c.each("SELECT id, responseMD FROM inbox_item WHERE fromEmployeeId = ? AND responseMD IS NOT NULL AND "
               "responseDelivered = 0",
               dbArgs(employeeId), [&](const Row& r) {
                   wake.answerIds.push_back(std::get<std::string>(*r.find("id")));
               });
        for (auto& id : wake.answerIds)
            c.execute("UPDATE inbox_item SET responseDelivered = 1 WHERE id = ?", dbArgs(id));
        if (wake.messageIds.empty() && wake.answerIds.empty()) return std::nullopt;
        return wake;
    }
};

class SessionFixture : public ::testing::Test {
protected:
    SessionFixture() {
        db = AppDatabase::onDisk(dir / "didid.sqlite");
        tokens = std::make_shared<MemoryTokenRegistry>();
        live = std::make_shared<LiveFeed>();
        office = std::make_shared<RecordingOffice>(db);
        scheduler = makeThreadScheduler(2);
        live->subscribe([this](const LiveEvent& e) {
            std::lock_guard lock(eventsMutex);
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
            std::lock_guard lock(settingsMutex);
            return tools;
        };
        env.mcpPort = [this]() -> std::optional<int> {
            std::lock_guard lock(settingsMutex);
            return port;
        };
        env.settings = [this] {
            std::lock_guard lock(settingsMutex);
            return settings;
        };
        env.composer = std::make_shared<SimpleComposer>();
        env.scheduler = scheduler;
        env.timing.stuckCheck = std::chrono::milliseconds(600);
        env.timing.settleDelay = std::chrono::milliseconds(400);
        env.timing.settleQuiet = std::chrono::milliseconds(300);
        env.timing.stdinExitWait = std::chrono::milliseconds(1500);
        env.timing.terminateGrace = std::chrono::milliseconds(300);
        env.timing.takeoverPoll = std::chrono::milliseconds(20);
        env.timing.warmUnit = std::chrono::milliseconds(100);
        env.mcpConfigFolder = dir / "mcp";
        hub = std::make_unique<SessionHub>(env);

        company = Company::make({"c1", "Acme"});
        db->write([&](Connection& c) { c.insert(company); });
    }

    void TearDown() override {
        hub->stopAll();
        // No agent process outlives a test.
        for (auto& start : standIn.log("start")) {
            int pid = start["pid"].get<int>();
            for (int i = 0; i < 300 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_NE(::kill(pid, 0), 0) << "agent process " << pid << " still runs";
        }
    }

    void setSettings(const std::function<void(RuntimeSettings&)>& change) {
        std::lock_guard lock(settingsMutex);
        change(settings);
    }
    void setTools(std::optional<ToolPaths> t) {
        std::lock_guard lock(settingsMutex);
        tools = std::move(t);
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
        return db->read([&](Connection& c) { return c.fetchOne<Employee>("SELECT * FROM employee WHERE id = ?", dbArgs(id)); });
    }
    std::vector<didid::Run> runs(const std::string& employeeId) {
        return all<didid::Run>("SELECT * FROM run WHERE employeeId = ? ORDER BY startedAt, id", dbArgs(employeeId));
    }
    std::vector<RunEvent> runEvents(const std::string& runId) {
        return all<RunEvent>("SELECT * FROM run_event WHERE runId = ? ORDER BY seq", dbArgs(runId));
    }
    std::vector<LiveEvent> liveEvents() {
        std::lock_guard lock(eventsMutex);
        return events;
    }

    // Polls until `done` holds or the time passes.
    static bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }

    TempDir dir;
    StandIn standIn;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<MemoryTokenRegistry> tokens;
    std::shared_ptr<LiveFeed> live;
    std::shared_ptr<RecordingOffice> office;
    std::shared_ptr<Scheduler> scheduler;
    std::mutex settingsMutex;
    RuntimeSettings settings;
    std::optional<ToolPaths> tools;
    std::optional<int> port = 9; // configuration only; nothing listens there
    std::mutex eventsMutex;
    std::vector<LiveEvent> events;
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
