/*
 * Times building an org snapshot, running policy checks against it, and the two together, over
 * made-up staffs of 100 and 1,000. Everything about an employee follows from its index, so runs
 * repeat exactly and the reporting tree has a known shape. The staff is built before each timed
 * loop, and the ids handed to the checks are references into that list, which has to stay alive
 * and unchanged while the loop runs.
 */
#include "core/model/Task.h"
#include "core/policy/OrgPolicy.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace didid;

namespace {

// A chief of staff, managers of about eight reports each and individual contributors
// below them, in several departments, with UUID-length ids.
std::vector<Employee> workforce(int count) {
    std::vector<Employee> list;
    list.reserve(count);
    auto idOf = [](int i) {
        std::string s = std::to_string(i);
        return "0190f3c2-7a1b-7c3d-8e4f-" + std::string(12 - s.size(), '0') + s;
    };
    for (int i = 0; i < count; ++i) {
        Employee e;
        e.id = idOf(i);
        e.companyId = "company";
        // 7919 is a prime that divides neither 100 nor 1,000, so names stay unique but out of
        // index order: of 100, employee 1 is "Employee 19".
        e.name = "Employee " + std::to_string((i * 7919) % count);
        e.title = "Worker";
        e.personaMD = "A capable colleague who writes clear notes and finishes what it starts.";
        e.workspacePath = "/home/ceo/Didid/acme/people/" + e.id;
        e.departmentId = "dept-" + std::to_string(i % 10);
        if (i == 0) {
            e.kind = EmployeeKind::chiefOfStaff;
        } else {
            // Employees 1 to 8 report to 0, 9 to 16 to 1, and so on. Of 100, the last (99) reports
            // to 12, which is also count / 8, so everyone below the chief who has reports is a
            // manager.
            int manager = (i - 1) / 8;
            e.reportsToId = idOf(manager);
            e.kind = i <= count / 8 ? EmployeeKind::manager : EmployeeKind::ic;
        }
        e.sort = i % 3;
        list.push_back(std::move(e));
    }
    return list;
}

void BM_OrgSnapshotBuild(benchmark::State& state) {
    auto list = workforce(int(state.range(0)));
    for (auto _ : state) {
        OrgSnapshot org(list);
        benchmark::DoNotOptimize(org);
    }
}
BENCHMARK(BM_OrgSnapshotBuild)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The office builds a snapshot per check; measure the check alone and the pair.
void BM_OrgPolicyCheck(benchmark::State& state) {
    auto list = workforce(int(state.range(0)));
    OrgSnapshot org(list);
    const auto& from = list.back().id;       // a deep individual contributor
    const auto& to = list[list.size() / 2].id; // someone elsewhere in the chart
    WorkTask task;
    task.assigneeId = list.back().id;
    for (auto _ : state) {
        // Of 100, employee 99 sits under 12 and 1, and employee 50 under 6, so their lines meet
        // only at the chief.
        benchmark::DoNotOptimize(OrgPolicy::canMessage(from, to, org));
        benchmark::DoNotOptimize(OrgPolicy::canDelegate(list[1].id, to, org));
        benchmark::DoNotOptimize(OrgPolicy::canUpdateTask(list[0].id, task, org));
    }
}
BENCHMARK(BM_OrgPolicyCheck)->Arg(100)->Arg(1000);

void BM_OrgSnapshotAndCheck(benchmark::State& state) {
    auto list = workforce(int(state.range(0)));
    const auto& from = list.back().id;
    const auto& to = list[list.size() / 2].id;
    for (auto _ : state) {
        OrgSnapshot org(list);
        benchmark::DoNotOptimize(OrgPolicy::canMessage(from, to, org));
    }
}
BENCHMARK(BM_OrgSnapshotAndCheck)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
