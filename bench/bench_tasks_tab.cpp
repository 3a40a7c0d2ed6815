// The employee's tasks tab with 2,000 tasks of the employee (mixed statuses, priorities,
// due dates, assignees; goal: under 5 ms per change): the grouping alone after one task
// changed, and the tab's model over a real office, where each iteration is one stored
// change delivered as a new snapshot and the tab's update by id of its four lists is timed
// on its own (the snapshot's fetch is not the tab's and is left out).

#include "BenchApp.h"
#include "BenchSupport.h"
#include "BenchWorkspace.h"
#include "agent/engine/OfficeEngine.h"
#include "agent/office/OfficeService.h"
#include "app/wiring/Bootstrap.h"
#include "core/db/AppDatabase.h"
#include "core/ids/IDGen.h"
#include "core/model/Task.h"
#include "core/query/Q.h"
#include "ui/app/AppModel.h"
#include "ui/shared/TasksGroups.h"
#include "ui/employee/TasksTab.h"
#include "ui/model/AppSettings.h"
#include "ui/model/CompanySnapshot.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace didid;

namespace {

size_t tasksTabBenchCount() { return bench::smokeRun() ? 50 : 2000; }

// Tasks of `employee` in every status, with some handed to `others` by the employee, some
// unassigned, due dates around today, four priorities; no project (always in view).
std::vector<WorkTask> tasksTabBenchTasks(size_t n, const std::string& company, const std::string& employee,
                                         const std::vector<std::string>& others) {
    static const TaskStatus statuses[] = {TaskStatus::backlog,  TaskStatus::todo, TaskStatus::inProgress,
                                          TaskStatus::inReview, TaskStatus::blocked, TaskStatus::done,
                                          TaskStatus::cancelled, TaskStatus::todo, TaskStatus::done};
    auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    std::vector<WorkTask> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        auto t = WorkTask::make({.id = IDGen::uuid(),
                                 .companyId = company,
                                 .number = int64_t(100 + i),
                                 .key = "TT-" + std::to_string(100 + i),
                                 .title = "Task " + std::to_string(i) + " of the tab",
                                 .status = statuses[i % 9],
                                 .priority = int64_t(i % 4),
                                 .sortKey = double(i)});
        switch (i % 10) {
        case 7: // handed to someone else by the employee
            t.assigneeId = others[i % others.size()];
            t.delegatedById = employee;
            break;
        case 8: // handed out by the employee, taken by no one yet
            t.delegatedById = employee;
            break;
        case 9: // someone else's
            t.assigneeId = others[(i / 10) % others.size()];
            break;
        default: t.assigneeId = employee;
        }
        if (i % 3 != 0) t.dueAt = now + std::chrono::hours(24 * (int(i % 40) - 10));
        t.updatedAt = now - std::chrono::minutes(int(i));
        if (t.status == TaskStatus::inProgress || t.status == TaskStatus::inReview || t.status == TaskStatus::blocked)
            t.startedAt = now - std::chrono::minutes(int(i) * 2);
        if (t.status == TaskStatus::done) t.completedAt = now - std::chrono::minutes(int(i) * 3);
        if (t.status == TaskStatus::blocked) t.blockedReason = "Waiting on review";
        out.push_back(std::move(t));
    }
    return out;
}

// The `n`th change: a task moves to another group, gets a new title, or a new due date.
void tasksTabBenchChange(WorkTask& t, int n) {
    auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    t.updatedAt = now;
    switch (n % 3) {
    case 0: {
        static const TaskStatus next[] = {TaskStatus::inProgress, TaskStatus::done, TaskStatus::todo};
        t.status = next[(n / 3) % 3];
        if (t.status == TaskStatus::inProgress) t.startedAt = now;
        if (t.status == TaskStatus::done) t.completedAt = now;
        break;
    }
    case 1: t.title = "Task renamed " + std::to_string(n); break;
    default: t.dueAt = now + std::chrono::hours(24 * (n % 5)); break;
    }
}

void BM_TasksTabGrouping2000(benchmark::State& state) {
    std::vector<std::string> others{"other-1", "other-2", "other-3"};
    auto tasks = tasksTabBenchTasks(tasksTabBenchCount(), "c1", "employee", others);
    int n = 0;
    for (auto _ : state) {
        tasksTabBenchChange(tasks[size_t(n * 37) % tasks.size()], n);
        ++n;
        auto groups = TasksGroups::make(tasks, "employee");
        benchmark::DoNotOptimize(groups.openCount());
    }
    state.counters["tasks"] = double(tasks.size());
}
BENCHMARK(BM_TasksTabGrouping2000)->Unit(benchmark::kMillisecond);

// A workspace of four people whose first has the tasks above, open in the application's
// model (no agent tool: nothing runs), and the first person's tasks tab.
struct TasksTabBenchOffice : bench::BenchWorkspace {
    TasksTabBenchOffice() : BenchWorkspace("Tabs Co") {
        std::vector<std::string> people;
        for (int i = 0; i < 4; ++i) people.push_back(hire("Person " + std::to_string(i)));
        employee = people.front();
        tasks = tasksTabBenchTasks(tasksTabBenchCount(), company.id, employee,
                                   std::vector<std::string>(people.begin() + 1, people.end()));
        model->db()->write([&](Connection& c) {
            for (const auto& t : tasks) c.insert(t);
        });
        enter([this] { return model->snap().tasks.size() >= tasks.size(); });
    }
    std::string employee;
    std::vector<WorkTask> tasks;
};

// Set up once for the whole run, like the other offices of the benchmarks.
TasksTabBenchOffice& tasksTabBenchOffice() {
    static auto* office = new TasksTabBenchOffice;
    return *office;
}

void BM_TasksTabModelUpdate2000(benchmark::State& state) {
    TasksTabBenchOffice& office = tasksTabBenchOffice();
    if (office.model->snap().tasks.size() < office.tasks.size()) {
        state.SkipWithError("the workspace's snapshot never came");
        return;
    }
    bench::SnapshotTiming timing(*office.model);
    EmployeeTasksModel tab(office.model.get());
    timing.bracket();
    tab.setEmployeeId(office.employee);
    if (tab.upNextRows().empty() || tab.inProgressRows().empty()) {
        state.SkipWithError("the tab lists none of the employee's tasks");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        WorkTask& t = office.tasks[size_t(n * 37) % office.tasks.size()];
        tasksTabBenchChange(t, n);
        ++n;
        if (!timing.writeAndWait([&] { office.model->db()->write([&](Connection& c) { c.update(t); }); })) {
            state.SkipWithError("a change never reached the tab");
            return;
        }
    }
    state.counters["tasks"] = double(office.tasks.size());
    state.counters["rows"] = double(tab.inProgressRows().size() + tab.upNextRows().size() +
                                    tab.delegatedRows().size() + tab.doneRows().size());
    state.counters["update_ms"] = timing.meanMs();
    state.counters["update_max_ms"] = timing.longestMs();
}
// Each iteration's time is the whole round trip (write, fetch, delivery); update_ms is the tab's.
BENCHMARK(BM_TasksTabModelUpdate2000)->Unit(benchmark::kMillisecond);

} // namespace
