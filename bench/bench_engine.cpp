// The office engine's hot paths: composing a busy employee's wake, and one dispatcher
// drain over many candidates.

#include "agent/dispatch/Dispatcher.h"
#include "agent/dispatch/OfficeWakeComposer.h"
#include "core/db/AppDatabase.h"
#include "core/ids/IDGen.h"
#include "core/model/Company.h"
#include "core/model/Employee.h"
#include "core/model/Message.h"
#include "core/model/Task.h"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

using namespace didid;

namespace {

// A database on disk in a directory of its own, so the timings include real file access. The
// random suffix keeps runs apart, and the directory goes with the object.
struct TempDb {
    std::filesystem::path dir;
    std::shared_ptr<AppDatabase> db;
    TempDb() {
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() / ("didid-bench-" + std::to_string(rd()));
        db = AppDatabase::onDisk(dir / "didid.sqlite");
    }
    ~TempDb() {
        // Lets go of the database before its files are deleted. The error code overload keeps a
        // failed removal from throwing out of the destructor.
        db.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// Inserts one employee of company "c1" through the caller's connection, so it belongs inside a
// `write`. The id doubles as the slug, and no manager means the top of the tree.
Employee makeEmployee(Connection& c, const std::string& id, std::optional<std::string> manager, int n) {
    Employee::Init init;
    init.id = id;
    init.companyId = "c1";
    init.name = "Person " + id;
    init.title = "Engineer";
    init.reportsToId = std::move(manager);
    init.model = "m";
    init.workspacePath = "/tmp/" + id;
    auto e = Employee::make(init);
    e.slug = id;
    e.sort = n;
    c.insert(e);
    return e;
}

// Only builds the message; the caller inserts it. Without a sender it comes from the system. Every
// third `n` is an inform and the rest are requests: `n` from 0 to 199 gives 67 informs.
Message makeMessage(const std::string& to, int n, std::optional<std::string> from) {
    Message::Init m;
    m.id = IDGen::make(std::chrono::system_clock::now());
    m.companyId = "c1";
    m.fromKind = from ? ActorKind::employee : ActorKind::system;
    m.fromId = std::move(from);
    m.toKind = RecipientKind::employee;
    m.toId = to;
    m.act = n % 3 ? SpeechAct::request : SpeechAct::inform;
    m.subject = "Subject " + std::to_string(n);
    m.bodyMD = std::string(400, 'x');
    return Message::make(m);
}

// Creates the company "c1" that the employees, messages and tasks here refer to by id, so it goes
// in ahead of them.
void seedCompany(Connection& c) {
    auto co = Company::make({"c1", "Acme"});
    co.slug = "acme";
    c.insert(co);
}

// A manager with 10 reports, 200 unread messages (a third informs) and 50 open tasks.
void BM_ComposeBusyWake(benchmark::State& state) {
    TempDb t;
    t.db->write([&](Connection& c) {
        seedCompany(c);
        makeEmployee(c, "boss", std::nullopt, 0);
        for (int i = 0; i < 10; ++i) makeEmployee(c, "r" + std::to_string(i), "boss", i + 1);
        for (int i = 0; i < 50; ++i) {
            WorkTask::Init init;
            init.id = "t" + std::to_string(i);
            init.companyId = "c1";
            init.number = i + 1;
            init.key = "ACME-" + std::to_string(i + 1);
            init.title = "Task " + std::to_string(i);
            // Even tasks are in progress and odd ones still to do, 25 of each.
            init.status = i % 2 ? TaskStatus::todo : TaskStatus::inProgress;
            init.assigneeId = "boss";
            init.sortKey = i;
            c.insert(WorkTask::make(init));
        }
    });
    std::vector<Message> messages;
    for (int i = 0; i < 200; ++i) {
        auto m = makeMessage("boss", i, "r" + std::to_string(i % 10));
        // 50 of the 200 messages name a task. Multiples of 4 modulo 50 reach just the even
        // numbers, so each of the 25 tasks in progress is named twice.
        if (i % 4 == 0) m.taskId = "t" + std::to_string(i % 50);
        messages.push_back(m);
    }
    t.db->write([&](Connection& c) {
        for (auto& m : messages) c.insert(m);
    });
    OfficeWakeComposer composer;
    // Thrown to roll the transaction back, so every iteration composes the same wake.
    struct Undo {};
    size_t bytes = 0;
    for (auto _ : state) {
        try {
            t.db->write([&](Connection& c) {
                auto wake = composer.compose(c, "boss", "run", systemClock().now(), std::nullopt, std::nullopt);
                // Stored outside the lambda before the throw, so the size outlives the rollback.
                bytes = wake ? wake->text.size() : 0;
                throw Undo{};
            });
        } catch (const Undo&) {
        }
    }
    // Catches both a missing wake and an empty one in the last iteration, which would otherwise
    // pass as a very fast result.
    if (bytes == 0) state.SkipWithError("no wake was composed");
    state.counters["textBytes"] = double(bytes);
}
BENCHMARK(BM_ComposeBusyWake)->Unit(benchmark::kMillisecond);

// The drains measured here nudge nobody.
class UnusedOffice final : public OfficeCalls {
public:
    void setStatusLine(const std::string&, const std::optional<std::string>&) override {}
    void wake(const std::string&) override {}
    void sendSystemMessages(const std::vector<SystemNote>&) override {}
    void markEmployeeWorking(const std::string&, Timestamp) override {}
    void settleEmployeeAfterRun(const std::string&, const RunSettlement&, Timestamp) override {}
    void setEmployeeStatus(const std::string&, EmployeeStatus, const std::optional<std::string>&, Timestamp) override {}
};

// Every call completes at once without running an agent, so what is timed is the dispatcher's own
// work.
class QuickSessions final : public DispatchSessions {
public:
    asio::awaitable<bool> takeover(std::string) override { co_return false; }
    asio::awaitable<int> activeRuns(std::string) override { co_return 0; }
    asio::awaitable<bool> runWake(std::string) override { co_return false; }
    asio::awaitable<void> runChat(std::string, std::string) override { co_return; }
    asio::awaitable<void> enforceWarmLimit() override { co_return; }
};

// One drain over 100 pending employees with work, the limit letting all of them start.
void BM_DrainHundredCandidates(benchmark::State& state) {
    TempDb t;
    t.db->write([&](Connection& c) {
        seedCompany(c);
        for (int i = 0; i < 100; ++i) {
            makeEmployee(c, "e" + std::to_string(i), std::nullopt, i);
            // `j + 1` runs from 1 to 3, so each employee has two requests and one inform, all from
            // the system.
            for (int j = 0; j < 3; ++j) c.insert(makeMessage("e" + std::to_string(i), j + 1, std::nullopt));
        }
    });
    auto sched = std::make_shared<ManualScheduler>();
    Runtime rt({.ioThreads = 2, .blockingThreads = 2, .scheduler = sched});
    auto d = Dispatcher::make(rt, t.db, [] {
        RuntimeSettings s;
        // Well above the 100 candidates, so the limit holds none of them back.
        s.maxConcurrentAgents = 1000;
        return s;
    }, std::make_shared<QuickSessions>(), std::make_shared<UnusedOffice>());
    uint64_t finished = 0;
    // Runs the coroutine on the runtime's threads and blocks this one for the answer, which works
    // because the benchmark's thread is not one of them.
    auto stats = [&] { return asio::co_spawn(rt.executor(), d->stats(), asio::use_future).get(); };
    for (auto _ : state) {
        // Triggering and settling are preparation and stay off the clock; only the drain is timed.
        state.PauseTiming();
        for (int i = 0; i < 100; ++i) d->trigger("e" + std::to_string(i));
        // Waits for `settle` to complete before the clock restarts, so its work is not billed to
        // the drain.
        asio::co_spawn(rt.executor(), d->settle(), asio::use_future).get();
        state.ResumeTiming();
        asio::co_spawn(rt.executor(), d->drain(), asio::use_future).get();
        state.PauseTiming();
        // `wakesFinished` is compared as a running total: the third iteration waits for 300.
        // Waiting here, off the clock, keeps one round's wakes from running into the next round's
        // triggers.
        finished += 100;
        while (stats().wakesFinished < finished) std::this_thread::yield();
        state.ResumeTiming();
    }
    // Stops the runtime while the dispatcher, scheduler and database it works with are still
    // alive.
    rt.shutdown();
}
BENCHMARK(BM_DrainHundredCandidates)->Unit(benchmark::kMillisecond);

} // namespace
