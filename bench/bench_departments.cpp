// A workspace grown to 500 departments (as an agent's create_department calls can make it),
// each with a head and a member, in the main window: from entering the workspace to the
// first frame of its Floor and sidebar, from the route's change to the first frame of the
// org chart, and of Settings › Departments, with the memory each adds. Goal: each under
// 1 s, and the three together under 150 MB over the window's own. Before department rows
// made their menus only when opened and the long lists laid out lazily, 100 departments
// took 4.8 s to the Floor and 9 s to the pane.

#include "BenchSupport.h"
#include "BenchWindow.h"
#include "BenchWorkspace.h"
#include "ui/app/AppModel.h"
#include "ui/model/CompanySnapshot.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

size_t plantedDepartments() { return didid::bench::smokeRun() ? 20 : 500; }

// Resident memory of the process, in MB.
double departmentsBenchMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * 4096.0 / (1024.0 * 1024.0);
}

struct DepartmentsOffice : didid::bench::BenchWorkspace {
    DepartmentsOffice() : BenchWorkspace("Many Teams Co") {
        for (size_t i = 0; i < plantedDepartments(); ++i) {
            auto head = hire("Head " + std::to_string(i));
            auto member = hire("Member " + std::to_string(i));
            auto dept = service().createDepartment(company.id, "Team " + std::to_string(i), "person.3",
                                                   double(i % 12) / 12.0, head, "Works on area " + std::to_string(i));
            service().assignDepartment(didid::Caller::human(), head, dept.id);
            service().assignDepartment(didid::Caller::human(), member, dept.id);
        }
    }
};

// Runs `go`, then the loop until a frame is drawn while the visible item `name` exists;
// the milliseconds from `go` to that frame, or -1 after 60 s.
double frameShowing(didid::bench::MainWindowOver& main, const std::function<void()>& go, const QString& name) {
    QElapsedTimer clock;
    double shownMs = -1;
    auto* window = main.window();
    auto drawn = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (shownMs < 0 && main.find(name)) shownMs = double(clock.nsecsElapsed()) / 1e6;
    });
    clock.start();
    go();
    while (shownMs < 0 && clock.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QObject::disconnect(drawn);
    return shownMs;
}

void BM_DepartmentsOpen500(benchmark::State& state) {
    using didid::Route;
    for (auto _ : state) {
        DepartmentsOffice office;
        bool loaded = false;
        office.enter([&] {
            loaded = office.model->snap().departments.size() >= plantedDepartments();
            return loaded;
        });
        if (!loaded) {
            state.SkipWithError("the workspace's snapshot never came");
            return;
        }
        const double before = departmentsBenchMb();
        // The window enters the workspace itself: its first frame with the Floor's title,
        // from the window's loading, includes the sidebar's department rows.
        didid::bench::MainWindowOver main(*office.model, office.company.id, QStringLiteral("floorTitle"));
        if (!main.window()) {
            state.SkipWithError("the main window could not be loaded");
            return;
        }
        const double floorMs = main.shownMs();
        const double floorMb = departmentsBenchMb() - before;
        const double orgMs = frameShowing(
            main, [&] { office.model->navigation().navigate(Route::page(Route::Kind::org)); },
            QStringLiteral("orgCanvas"));
        const double paneMs = frameShowing(
            main,
            [&] {
                office.model->setSettingsRequest(std::string("departments"));
                office.model->navigation().navigate(Route::page(Route::Kind::settings));
            },
            QStringLiteral("departmentsSettingsPane"));
        state.counters["window_and_floor_ms"] = floorMs;
        state.counters["org_chart_ms"] = orgMs;
        state.counters["departments_pane_ms"] = paneMs;
        if (floorMs < 0 || orgMs < 0 || paneMs < 0) {
            std::fprintf(stderr, "Floor %.0f ms, org chart %.0f ms, Departments pane %.0f ms (-1: not within 60 s)\n",
                         floorMs, orgMs, paneMs);
            state.SkipWithError("a page never showed");
            return;
        }
        state.counters["departments"] = double(plantedDepartments());
        state.counters["window_and_floor_ms"] = floorMs;
        state.counters["org_chart_ms"] = orgMs;
        state.counters["departments_pane_ms"] = paneMs;
        state.counters["floor_MB"] = floorMb;
        state.counters["all_MB"] = departmentsBenchMb() - before;
    }
}
BENCHMARK(BM_DepartmentsOpen500)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
