// The Floor's model on a workspace of 50 employees and 2,000 tasks (goal: under 2 ms of
// main-thread work per batch of live events while four employees stream, and a stored
// change applied to the cards and the feed under 4 ms): each iteration of the first is one
// batch of streamed text, a tool call every few batches, for four employees; each of the
// second one stored task change delivered as a new snapshot, the page's update timed alone.

#include "BenchSupport.h"
#include "BenchWorkspace.h"
#include "core/ids/IDGen.h"
#include "core/model/Task.h"
#include "core/query/Q.h"
#include "ui/app/LiveState.h"
#include "ui/floor/FloorModel.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace didid;

namespace {

size_t floorBenchPeople() { return bench::smokeRun() ? 8 : 50; }
size_t floorBenchTasks() { return bench::smokeRun() ? 80 : 2000; }

struct FloorBenchOffice : bench::BenchWorkspace {
    FloorBenchOffice() : BenchWorkspace("Floor Co") {
        for (size_t i = 0; i < floorBenchPeople(); ++i) people.push_back(hire("Person " + std::to_string(i)));
        auto project = model->db()->read([&](Connection& c) { return Q::defaultProject(c, company.id); });
        static const TaskStatus statuses[] = {TaskStatus::todo, TaskStatus::inProgress, TaskStatus::inReview,
                                              TaskStatus::done, TaskStatus::blocked, TaskStatus::backlog};
        auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
        for (size_t i = 0; i < floorBenchTasks(); ++i) {
            WorkTask t;
            t.id = IDGen::uuid();
            t.companyId = company.id;
            t.projectId = project ? std::optional<std::string>(project->id) : std::nullopt;
            t.number = int64_t(i + 1);
            t.key = "FLO-" + std::to_string(i + 1);
            t.title = "Task " + std::to_string(i) + ": tidy the billing page";
            t.status = statuses[i % 6];
            t.assigneeId = people[i % people.size()];
            t.createdAt = now - std::chrono::minutes(int(i));
            t.updatedAt = t.createdAt;
            if (t.status == TaskStatus::done) t.completedAt = t.createdAt;
            tasks.push_back(t);
        }
        model->db()->write([&](Connection& c) {
            for (const auto& t : tasks) c.insert(t);
            c.execute("UPDATE employee SET status = 'working' WHERE companyId = ?", dbArgs(company.id));
        });
        enter([this] { return ready(); });
    }
    bool ready() const {
        return model->snap().tasks.size() >= tasks.size() && model->snap().employees.size() > people.size() &&
               std::all_of(model->snap().employees.begin() + 1, model->snap().employees.end(),
                           [](const Employee& e) { return e.status == EmployeeStatus::working; });
    }

    std::vector<std::string> people;
    std::vector<WorkTask> tasks;
};

FloorBenchOffice& floorBenchOffice() {
    static auto* office = new FloorBenchOffice;
    return *office;
}

void BM_FloorLiveBatchFourStreaming(benchmark::State& state) {
    FloorBenchOffice& office = floorBenchOffice();
    if (!office.ready()) {
        state.SkipWithError("the workspace's snapshot never came");
        return;
    }
    FloorModel page(office.model.get(), office.model->office());
    auto& live = office.model->liveState();
    const std::string piece = "Looking through the billing module for the place where the totals are rounded. ";
    QElapsedTimer clock;
    double longestMs = 0;
    int n = 0;
    for (auto _ : state) {
        clock.restart();
        for (size_t k = 0; k < 4; ++k) {
            const std::string& id = office.people[k];
            if (n % 8 == 7)
                live.handleLive(LiveEvent{LiveEvent::ToolActivity{id, "s" + id, "Read",
                                                                  R"({"file_path":"/p/Billing.swift"})"}});
            else
                live.handleLive(LiveEvent{LiveEvent::PartialText{id, "s" + id, piece}});
        }
        longestMs = std::max(longestMs, double(clock.nsecsElapsed()) / 1e6);
        ++n;
    }
    state.counters["cards"] = double(page.cardRows().size());
    state.counters["batch_max_ms"] = longestMs;
}
BENCHMARK(BM_FloorLiveBatchFourStreaming)->Unit(benchmark::kMillisecond)->Iterations(bench::smokeRun() ? 4 : 400);

void BM_FloorSnapshotUpdate(benchmark::State& state) {
    FloorBenchOffice& office = floorBenchOffice();
    if (!office.ready()) {
        state.SkipWithError("the workspace's snapshot never came");
        return;
    }
    bench::SnapshotTiming timing(*office.model);
    FloorModel page(office.model.get(), office.model->office());
    timing.bracket();
    // Repetitions share the office: each writes titles the ones before did not.
    static int n = 0;
    for (auto _ : state) {
        WorkTask& t = office.tasks[size_t(n * 37) % office.tasks.size()];
        t.title = "Renamed " + std::to_string(n++);
        if (!timing.writeAndWait([&] { office.model->db()->write([&](Connection& c) { c.update(t); }); })) {
            state.SkipWithError("a change never reached the page");
            return;
        }
    }
    state.counters["update_ms"] = timing.meanMs();
    state.counters["update_max_ms"] = timing.longestMs();
}
// Each iteration's time is the whole round trip (write, fetch, delivery); update_ms is the page's.
BENCHMARK(BM_FloorSnapshotUpdate)->Unit(benchmark::kMillisecond)->Iterations(bench::smokeRun() ? 2 : 60);

} // namespace
