// What the running model costs while four employees stream: the application's model on
// the seeded demo (its observations of the workspaces, their figures and the open
// workspace's snapshot, as the window uses them, without a window), while four writers
// store what four streaming agents store: numbered run events at about 235 rows a second
// in all, a status line with each tool call, a run opened and closed with its cost entry
// every 40 events. Reports the process's CPU per second of streaming as a share of one
// core (goal: under 0.10), the writers' own share, and the rest: the model's.

#include "BenchApp.h"
#include "BenchSupport.h"
#include "agent/engine/OfficeEngine.h"
#include "agent/office/OfficeService.h"
#include "core/db/AppDatabase.h"
#include "core/model/Cost.h"
#include "core/model/Run.h"
#include "core/model/RunEvent.h"
#include "core/model/Session.h"
#include "core/query/Q.h"
#include "app/wiring/Bootstrap.h"
#include "ui/app/AppModel.h"
#include "ui/model/AppSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <time.h>

using namespace didid;

namespace {

using bench::ScratchDir;
using bench::guiApp;

double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Runs the main thread's loop for `ms`, waiting for events as the application does (a loop
// of processEvents() would spin and count as the model's CPU).
void pump(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// One streaming agent: a session, and runs of numbered events.
struct Streamer {
    std::string companyId;
    std::string employeeId;
    std::string sessionId;
    Run run;
    int64_t seq = 0;
};

constexpr int kEventsPerRun = 40;
constexpr double kRowsPerSecond = 235.0 / 4;

void openRun(AppDatabase& db, Streamer& s) {
    s.run = Run::make(s.companyId, s.employeeId, s.sessionId, RunTrigger::task, "Work on the task.");
    s.seq = 0;
    db.write([&](Connection& c) {
        c.insert(s.run);
        c.insert(RunEvent::make({.runId = s.run.id, .employeeId = s.employeeId, .seq = ++s.seq,
                                 .kind = RunEventKind::wake, .text = s.run.wakeText, .sessionId = s.sessionId}));
    });
}

void closeRun(AppDatabase& db, Streamer& s) {
    s.run.endedAt = systemClock().now();
    s.run.outcome = RunOutcome::success;
    s.run.costUSD = 0.02;
    db.write([&](Connection& c) {
        c.update(s.run);
        c.insert(CostEntry::make({.companyId = s.companyId, .employeeId = s.employeeId, .runId = s.run.id,
                                  .sessionId = s.sessionId, .tokensIn = 1200, .tokensOut = 300, .costUSD = 0.02,
                                  .ts = systemClock().now()}));
    });
}

// Stores one agent's stream until `stop`; returns the thread's CPU seconds.
double stream(AppDatabase& db, OfficeService& service, Streamer& s, const std::atomic<bool>& stop,
              std::atomic<int64_t>& rows) {
    double cpuStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    auto next = std::chrono::steady_clock::now();
    auto step = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / kRowsPerSecond));
    openRun(db, s);
    while (!stop) {
        auto n = s.seq % 4;
        auto kind = n == 1 ? RunEventKind::toolUse : n == 2 ? RunEventKind::toolResult : RunEventKind::assistantText;
        std::string text = kind == RunEventKind::toolUse ? R"({"file_path":"/work/src/main.cpp"})"
                                                         : "Reading the code around the failing test, line by line.";
        db.write([&](Connection& c) {
            c.insert(RunEvent::make({.runId = s.run.id, .employeeId = s.employeeId, .seq = ++s.seq, .kind = kind,
                                     .text = text, .sessionId = s.sessionId}));
        });
        ++rows;
        if (kind == RunEventKind::toolUse) service.setStatusLine(s.employeeId, "Reading file" + std::to_string(s.seq) + ".cpp");
        if (s.seq >= kEventsPerRun) {
            closeRun(db, s);
            openRun(db, s);
        }
        next += step;
        std::this_thread::sleep_until(next);
    }
    closeRun(db, s);
    return cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
}

void BM_FourAgentsStreaming(benchmark::State& state) {
    guiApp();
    ScratchDir dir;
    AppSettings settings(QString::fromStdString((dir.path() / "settings.ini").string()));
    StartEnvironment env;
    env.dataDir = (dir.path() / "data").string();
    env.seedDemo = "1";
    env.demoSeed = "1";
    env.skipOnboarding = "1";
    BootstrapOptions options;
    options.locate = [](const std::map<std::string, std::string>&) { return ToolPaths("/usr/bin:/bin", "/bin/true"); };
    auto model = bootstrap(settings, env, options);
    // Nothing runs the tool: the writers below stand in for the agents.
    model->engine()->dispatcher()->setPaused(true);
    bool ready = false;
    model->start([&] { ready = true; });
    while (!ready) pump(10);
    auto db = model->db();
    auto company = db->read([](Connection& c) { return Q::companies(c).front().id; });
    model->enterWorkspace(company);
    QElapsedTimer settle;
    settle.start();
    while (model->snap().employees.empty() && settle.elapsed() < 10000) pump(10);
    pump(500);

    std::vector<Streamer> streamers;
    for (const auto& e : model->snap().employees) {
        if (streamers.size() == 4 || e.firedAt) continue;
        Streamer s;
        s.companyId = company;
        s.employeeId = e.id;
        auto session = SessionRecord::make({.employeeId = e.id, .cwd = dir.path().string(), .model = e.model});
        db->write([&](Connection& c) { c.insert(session); });
        s.sessionId = session.id;
        streamers.push_back(std::move(s));
    }
    if (streamers.size() < 4) {
        state.SkipWithError("the demo has fewer than four employees");
        return;
    }
    pump(200);

    int snapshots = 0;
    QObject::connect(model.get(), &AppModel::snapPartsChanged, model.get(), [&](unsigned) { ++snapshots; });
    auto& service = *model->engine()->service();
    constexpr int streamMs = 3000;
    double processCpu = 0, writersCpu = 0, wall = 0;
    std::atomic<int64_t> rows{0};
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::vector<double> threadCpu(streamers.size());
        double cpuStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        QElapsedTimer t;
        t.start();
        std::vector<std::thread> writers;
        for (size_t i = 0; i < streamers.size(); ++i)
            writers.emplace_back([&, i] { threadCpu[i] = stream(*db, service, streamers[i], stop, rows); });
        pump(streamMs);
        stop = true;
        for (auto& w : writers) w.join();
        // What the last writes set off belongs to the stream too.
        pump(100);
        wall += double(t.nsecsElapsed()) / 1e9;
        processCpu += cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
        for (double c : threadCpu) writersCpu += c;
    }
    state.counters["cpu_core"] = processCpu / wall;
    state.counters["writers_core"] = writersCpu / wall;
    state.counters["model_core"] = (processCpu - writersCpu) / wall;
    state.counters["rows_per_s"] = double(rows.load()) / wall;
    state.counters["snapshots_per_s"] = double(snapshots) / wall;

    bool down = false;
    model->shutdown([&] { down = true; });
    while (!down) pump(10);
}

BENCHMARK(BM_FourAgentsStreaming)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
