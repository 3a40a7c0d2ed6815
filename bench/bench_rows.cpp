// The pages that list every employee, on a workspace of 33 working people: the Floor's
// cards, the sidebar and the command bar. Each iteration stores one employee's status line
// (the change agents make all day) and times the page's own slot on the snapshot it brings;
// the page is picked by the argument (0 Floor, 1 sidebar, 2 command bar).

#include "BenchSupport.h"
#include "BenchWorkspace.h"
#include "core/query/Q.h"
#include "ui/floor/FloorModel.h"
#include "ui/palette/CommandBarModel.h"
#include "ui/shell/SidebarModel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace didid;

namespace {

struct RowsBenchOffice : bench::BenchWorkspace {
    RowsBenchOffice() : BenchWorkspace("Rows Co") {
        auto engineering = service().createDepartment(company.id, "Engineering", "hammer", 0.6, std::nullopt, "");
        auto design = service().createDepartment(company.id, "Design", "paintbrush", 0.1, std::nullopt, "");
        for (size_t i = 0; i < 32; ++i) {
            people.push_back(hire("Person " + std::to_string(i)));
            EmployeeChange change;
            change.departmentId = (i % 3 == 2) ? std::optional<std::string>() : (i % 3 ? design.id : engineering.id);
            service().updateEmployee(people.back(), change);
        }
        model->db()->write([&](Connection& c) {
            c.execute("UPDATE employee SET status = 'working' WHERE companyId = ?", dbArgs(company.id));
        });
        enter([this] { return ready(); });
    }
    bool ready() const {
        const auto& employees = model->snap().employees;
        return employees.size() == people.size() + 1 &&
               std::all_of(employees.begin(), employees.end(),
                           [](const Employee& e) { return e.status == EmployeeStatus::working; });
    }

    std::vector<std::string> people;
};

RowsBenchOffice& rowsBenchOffice() {
    static auto* office = new RowsBenchOffice;
    return *office;
}

void BM_StatusLineDelivery(benchmark::State& state) {
    RowsBenchOffice& office = rowsBenchOffice();
    if (!office.ready()) {
        state.SkipWithError("the workspace's snapshot never came");
        return;
    }
    bench::SnapshotTiming timing(*office.model);
    std::unique_ptr<QObject> page;
    switch (state.range(0)) {
    case 0: page = std::make_unique<FloorModel>(office.model.get(), office.model->office()); break;
    case 1: page = std::make_unique<SidebarModel>(office.model.get(), office.model->office()); break;
    default: page = std::make_unique<CommandBarModel>(office.model.get(), office.model->office()); break;
    }
    timing.bracket();
    // Counted across runs: a line stored again unchanged reaches no page.
    static int n = 0;
    for (auto _ : state) {
        const std::string& id = office.people[size_t(n * 7) % office.people.size()];
        std::string line = "Reading src/file" + std::to_string(n++) + ".cpp";
        if (!timing.writeAndWait([&] {
                office.model->db()->write([&](Connection& c) {
                    c.execute("UPDATE employee SET statusLine = ? WHERE id = ?", dbArgs(line, id));
                });
            })) {
            state.SkipWithError("a change never reached the page");
            return;
        }
    }
    state.SetLabel(state.range(0) == 0 ? "floor" : state.range(0) == 1 ? "sidebar" : "command bar");
    state.counters["people"] = double(office.model->snap().employees.size());
    state.counters["update_ms"] = timing.meanMs();
    state.counters["update_max_ms"] = timing.longestMs();
}
// Each iteration's time is the whole round trip (write, fetch, delivery); update_ms is the page's.
BENCHMARK(BM_StatusLineDelivery)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::smokeRun() ? 2 : 200);

} // namespace
