// The employee page open in the main window while its employee works: one status line
// stored per iteration (as a tool call sets it), the shown employee's (first argument 0)
// or a colleague's (1), on the chat tab (second argument 0) or the profile (1), waited for
// until the snapshot has reached the pages. Counters:
// the main thread's time inside the snapshot's signals (the pages' slots and the bindings
// they wake) and the main thread's CPU per delivery, frames included.

#include "BenchSupport.h"
#include "BenchWindow.h"
#include "BenchWorkspace.h"
#include "ui/app/AppModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QQuickItem>

#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <vector>

namespace {

double employeePageThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Runs the event loop asleep between events until the model's next snapshot (or for
// `ms` without one).
void employeePageSleepUntil(didid::AppModel* model, int ms) {
    QEventLoop loop;
    if (model) QObject::connect(model, &didid::AppModel::snapPartsChanged, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_EmployeePageStatusLine(benchmark::State& state) {
    const bool colleague = state.range(0) == 1;
    const bool profile = state.range(1) == 1;
    didid::bench::BenchWorkspace office("Status Co");
    std::vector<std::string> people;
    for (int i = 0; i < 4; ++i) people.push_back(office.hire("Worker " + std::to_string(i)));
    office.model->db()->write([&](didid::Connection& c) {
        c.execute("UPDATE employee SET status = 'working' WHERE companyId = ?", didid::dbArgs(office.company.id));
    });
    // The signals' bracket: a slot of snapPartsChanged connected before the window (so before
    // every page's) starts it, one connected after every page ends it.
    QObject bracket;
    QElapsedTimer inSignals;
    double signalsMs = 0;
    uint64_t delivered = 0;
    QObject::connect(office.model.get(), &didid::AppModel::snapPartsChanged, &bracket, [&](unsigned) { inSignals.start(); });
    didid::bench::MainWindowOver main(*office.model, office.company.id);
    if (!main.window()) {
        state.SkipWithError("the main window could not be loaded");
        return;
    }
    const std::string shown = people[0];
    office.model->navigation().navigate(didid::Route::employee(shown));
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000) {
        auto* page = main.find(QStringLiteral("page"));
        if (page && page->property("employeeId").toString().toStdString() == shown &&
            page->property("heading").toString() != "")
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (profile)
        if (auto* page = main.find(QStringLiteral("page")))
            if (QObject* model = page->property("model").value<QObject*>())
                QMetaObject::invokeMethod(model, "showTab", Q_ARG(QString, QStringLiteral("Profile")));
    didid::bench::spinFor(1000);

    // Slots run in the order they were connected: this one went in last.
    QObject::connect(office.model.get(), &didid::AppModel::snapPartsChanged, &bracket, [&](unsigned) {
        signalsMs += double(inSignals.nsecsElapsed()) / 1e6;
        ++delivered;
    });
    const std::string writer = colleague ? people[1] : shown;
    int step = 0;
    double cpuMs = 0;
    for (auto _ : state) {
        const uint64_t before = delivered;
        const double cpu0 = employeePageThreadCpuMs();
        office.service().setStatusLine(writer, "Running tool call " + std::to_string(++step));
        // Waits asleep (a spinning wait would count as the main thread's CPU), then for
        // the frame the change asks for, if any.
        if (delivered == before) employeePageSleepUntil(office.model.get(), 10000);
        employeePageSleepUntil(nullptr, 20);
        cpuMs += employeePageThreadCpuMs() - cpu0;
    }
    if (delivered == 0) {
        state.SkipWithError("no snapshot reached the page");
        return;
    }
    state.counters["signals_ms_per_delivery"] = signalsMs / double(delivered);
    state.counters["main_cpu_ms_per_delivery"] = cpuMs / double(delivered);
    state.counters["deliveries"] = double(delivered);
}
BENCHMARK(BM_EmployeePageStatusLine)->ArgsProduct({{0, 1}, {0, 1}})->Iterations(didid::bench::smokeRun() ? 4 : 200)->Unit(benchmark::kMillisecond);

} // namespace
