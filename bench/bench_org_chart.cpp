// The org chart's layout: built once per snapshot change, on the main thread, so a
// workspace of 200 people should lay out in well under a frame (goal: under 5 ms).

#include "ui/org/OrgLayout.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

using namespace didid;

namespace {

// A chief of staff, managers of six reports each, every team its manager's department
// and every third manager a department of its own (so boxes nest).
std::vector<Employee> chartWorkforce(int count) {
    std::vector<Employee> list;
    list.reserve(count);
    auto idOf = [](int i) {
        std::string s = std::to_string(i);
        return "0190f3c2-7a1b-7c3d-8e4f-" + std::string(12 - s.size(), '0') + s;
    };
    for (int i = 0; i < count; ++i) {
        Employee e;
        e.id = idOf(i);
        e.name = "Employee " + std::to_string((i * 7919) % count);
        if (i > 0) {
            int manager = (i - 1) / 6;
            e.reportsToId = idOf(manager);
            e.departmentId = "dept-" + std::to_string(i % 3 == 0 ? i : manager);
        }
        e.sort = i % 3;
        list.push_back(std::move(e));
    }
    return list;
}

void BM_OrgChartLayout(benchmark::State& state) {
    OrgSnapshot org(chartWorkforce(int(state.range(0))));
    auto name = [](const std::string& id) -> std::optional<std::string> { return "Team " + id; };
    for (auto _ : state) {
        OrgLayout layout(org, name);
        auto path = layout.connectors();
        benchmark::DoNotOptimize(path);
    }
}
BENCHMARK(BM_OrgChartLayout)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

// One frame of a pulse: its route between two far leaves, and a point along it.
void BM_OrgChartPulseRoute(benchmark::State& state) {
    auto people = chartWorkforce(2000);
    OrgSnapshot org(people);
    OrgLayout layout(org, [](const std::string&) { return std::optional<std::string>(); });
    for (auto _ : state) {
        auto route = layout.route(people[1999].id, people[1000].id);
        benchmark::DoNotOptimize(OrgLayout::pointAlong(route, 0.5));
    }
}
BENCHMARK(BM_OrgChartPulseRoute)->Unit(benchmark::kMicrosecond);

} // namespace
