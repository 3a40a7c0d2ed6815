// The task page of a task with 5,000 activity rows of every kind (comments and reviews
// with Markdown bodies, status rows, commits with code spans) in the main window: from the
// route's change to the first frame that shows the timeline's rows (goal: under 150 ms).
// Each iteration leaves for the board and opens the page afresh, so every paint builds a
// new page, a new observation and its rows.

#include "BenchApp.h"
#include "BenchSupport.h"
#include "BenchWorkspace.h"
#include "agent/engine/OfficeEngine.h"
#include "agent/office/OfficeService.h"
#include "app/wiring/Bootstrap.h"
#include "core/db/AppDatabase.h"
#include "core/ids/IDGen.h"
#include "core/model/Task.h"
#include "core/model/TaskActivity.h"
#include "ui/app/AppModel.h"
#include "ui/app/PageContext.h"
#include "ui/model/AppSettings.h"
#include "ui/model/CompanySnapshot.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace didid;

namespace {

// The fixture and the paint check both take their row count from here, so a smoke run waits for
// 100 rows and not 5,000.
size_t taskBenchRows() { return bench::smokeRun() ? 100 : 5000; }

// The constructor works in dependency order: the worker is hired first because the task needs an
// assignee, the task is created next because the rows need its id, and the rows are written before
// the workspace is entered.
struct TaskBenchOffice : bench::BenchWorkspace {
    TaskBenchOffice() : BenchWorkspace("Task Co") {
        std::string worker = hire("Worker One");
        TaskDraft draft;
        draft.title = "A task with a long history";
        draft.description = "What it is about, in **Markdown**.";
        draft.assigneeId = worker;
        taskId = service().createTask(Caller::human(), company.id, draft).id;

        auto start = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()) -
                     std::chrono::hours(24 * 30);
        std::vector<TaskActivity> rows;
        for (size_t i = 0; i < taskBenchRows(); ++i) {
            TaskActivity a;
            a.id = IDGen::uuid();
            a.taskId = taskId;
            // Rows are one minute apart and ascending. Row 4,999 falls about 3.5 days after a
            // start 30 days back, so no row lies in the future.
            a.ts = start + std::chrono::seconds(int64_t(i) * 60);
            // The actor cycles by 3 and the kind by 5, so the pattern repeats every 15 rows and
            // each kind appears with both actors: row 0 is a human comment, row 5 an employee's.
            a.actorKind = i % 3 == 0 ? ActorKind::human : ActorKind::employee;
            if (a.actorKind == ActorKind::employee) a.actorId = worker;
            switch (i % 5) {
            case 0: a.kind = TaskActivityKind::comment; a.bodyMD = "Checked the **logs** for run " + std::to_string(i) + ", see `out.txt`."; break;
            case 1: a.kind = TaskActivityKind::status; a.bodyMD = "Todo \u2192 In Progress"; break;
            case 2: a.kind = TaskActivityKind::commit; a.bodyMD = "Committed: `fix " + std::to_string(i) + "`"; break;
            case 3: a.kind = TaskActivityKind::review; a.bodyMD = "Changes requested: more *states* please"; break;
            default: a.kind = TaskActivityKind::assign; a.bodyMD = "Assigned to Worker One"; break;
            }
            rows.push_back(std::move(a));
        }
        // The rows go straight into the database in one write call, not through the service that
        // created the task.
        model->db()->write([&](Connection& c) {
            for (const auto& r : rows) c.insert(r);
        });
        enter([this] { return ready(); });
    }
    // The snapshot is looked up on each call, so this can be polled until the task turns up in it.
    bool ready() const { return model->snap().task(taskId) != nullptr; }

    std::string taskId;
};

// Built on first use and never deleted, so its destructor doesn't run during static teardown at
// exit.
TaskBenchOffice& taskBenchOffice() {
    static auto* office = new TaskBenchOffice;
    return *office;
}

// Depth-first search that returns the first match. An invisible item ends the search of its whole
// subtree, so a page that is hidden is not found even if its items still exist.
QQuickItem* taskBenchFind(QQuickItem* item, const QString& name) {
    if (!item || !item->isVisible()) return nullptr;
    if (item->objectName() == name) return item;
    for (auto* child : item->childItems())
        if (auto* found = taskBenchFind(child, name)) return found;
    return nullptr;
}

void BM_TaskPageFirstPaint5000(benchmark::State& state) {
    TaskBenchOffice& office = taskBenchOffice();
    if (!office.ready()) {
        state.SkipWithError("the workspace's snapshot never came");
        return;
    }
    // The model is shared through the office, so it is started only if it isn't ready yet. Events
    // are pumped until the callback sets the flag, for at most 20 seconds.
    if (!office.model->ready()) {
        bool started = false;
        office.model->start([&] { started = true; });
        QElapsedTimer t;
        t.start();
        while (!started && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QQmlApplicationEngine qml;
    // The context is installed and the import path added before load, because Main.qml resolves
    // its names and imports while loading.
    page_context::install(qml, office.model.get());
    qml.addImportPath(QStringLiteral("qrc:/"));
    qml.load(QUrl(QStringLiteral("qrc:/Didid/Main.qml")));
    // load() returns nothing; a failure shows as an empty root list, which must be tested before
    // first() is called. The cast gives null if the root is not a window.
    auto* window = qml.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(qml.rootObjects().first());
    if (!window) {
        state.SkipWithError("the main window could not be loaded");
        return;
    }
    window->resize(1320, 840);
    window->show();
    office.model->enterWorkspace(office.company.id);
    // Waits by running the event loop rather than sleeping, so the interface can go on loading and
    // painting meanwhile.
    auto wait = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    wait(800);

    const auto rows = int(taskBenchRows());
    double totalMs = 0, longestMs = 0;
    int paints = 0;
    for (auto _ : state) {
        // Going back to the board and letting it settle stays outside the benchmark's own timing.
        state.PauseTiming();
        // The board is made whole before the task page replaces it: a page replaced while
        // Qt Quick still builds it in slices takes Qt's menu teardown down with it.
        office.model->navigation().navigate(Route::page(Route::Kind::board));
        QElapsedTimer boardClock;
        boardClock.start();
        for (;;) {
            auto* columns = taskBenchFind(window->contentItem(), QStringLiteral("boardColumns"));
            // The columns must be both visible and filled. After 20 seconds the loop gives up and
            // the iteration goes on.
            if ((columns && columns->property("count").toInt() > 0) || boardClock.elapsed() > 20000) break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        wait(150);
        state.ResumeTiming();
        QElapsedTimer clock;
        double paintMs = -1;
        // With Qt's threaded render loop this signal comes from the render thread. Naming window
        // as the context object has the handler run on the window's thread, where the item tree
        // may be walked.
        auto painted = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
            // A negative paintMs means not painted yet; once it is set, later frames are ignored,
            // so the first matching frame counts.
            if (paintMs >= 0) return;
            auto* list = taskBenchFind(window->contentItem(), QStringLiteral("taskOverview"));
            // The list may hold more entries than the inserted rows, hence >=. Nanoseconds become
            // milliseconds: 42,500,000 gives 42.5.
            if (list && list->property("count").toInt() >= rows) paintMs = double(clock.nsecsElapsed()) / 1e6;
        });
        // The handler is connected before the route changes so that no frame is missed, and the
        // clock starts right before the change.
        clock.start();
        office.model->showTask(office.taskId);
        while (paintMs < 0 && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        // The handler refers to this iteration's clock and paintMs, so its connection must not
        // outlast them.
        QObject::disconnect(painted);
        if (paintMs < 0) {
            state.SkipWithError("the task page never painted its timeline");
            return;
        }
        totalMs += paintMs;
        longestMs = std::max(longestMs, paintMs);
        ++paints;
    }
    state.counters["rows"] = rows;
    // Mean of the wall-clock times to the painted frame, kept apart from the benchmark's own time;
    // zero if nothing was painted.
    state.counters["first_paint_ms"] = paints ? totalMs / paints : 0;
    state.counters["first_paint_max_ms"] = longestMs;
    qml.clearComponentCache();
    // The window goes while the engine, a local destroyed on return, is still alive.
    delete window;
}
// The count is fixed at ten paints instead of being chosen by the library from the elapsed time.
BENCHMARK(BM_TaskPageFirstPaint5000)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
