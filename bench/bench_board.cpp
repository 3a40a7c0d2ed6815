// The task board with 2,000 tasks (every status, labels, subtasks, assignees): a stored
// change delivered as a new snapshot and applied to the column lists by id (goal: under
// 4 ms, the board's part timed on its own), a search keystroke applied to the model, and
// the board in the main window: its first paint (goal: under 150 ms), then keystrokes in
// its search field, each to the frame after it (goal: under 16 ms).

#include "BenchApp.h"
#include "BenchSupport.h"
#include "BenchWorkspace.h"
#include "BenchWindow.h"
#include "agent/engine/OfficeEngine.h"
#include "agent/office/OfficeService.h"
#include "app/wiring/Bootstrap.h"
#include "core/db/AppDatabase.h"
#include "core/ids/IDGen.h"
#include "core/model/Task.h"
#include "ui/app/AppModel.h"
#include "ui/board/BoardModel.h"
#include "ui/model/AppSettings.h"
#include "ui/model/CompanySnapshot.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace didid;

namespace {

size_t boardBenchCount() { return bench::smokeRun() ? 50 : 2000; }

struct BoardBenchOffice : bench::BenchWorkspace {
    BoardBenchOffice() : BenchWorkspace("Board Co") {
        std::vector<std::string> people;
        for (int i = 0; i < 4; ++i) people.push_back(hire("Person " + std::to_string(i)));
        static const TaskStatus statuses[] = {TaskStatus::backlog, TaskStatus::todo,    TaskStatus::inProgress,
                                              TaskStatus::inReview, TaskStatus::blocked, TaskStatus::done,
                                              TaskStatus::cancelled};
        static const char* labels[] = {"infra", "design", "launch", "bug", "content", "research"};
        size_t n = boardBenchCount();
        for (size_t i = 0; i < n; ++i) {
            auto t = WorkTask::make({.id = IDGen::uuid(),
                                     .companyId = company.id,
                                     .number = int64_t(100 + i),
                                     .key = "BB-" + std::to_string(100 + i),
                                     .title = "Board task " + std::to_string(i) + " for the launch",
                                     .status = statuses[i % 7],
                                     .priority = int64_t(i % 4),
                                     .sortKey = double(i) * 1024});
            if (i % 5 != 0) t.assigneeId = people[i % people.size()];
            t.labels = {labels[i % 6]};
            if (i % 3 == 0) t.labels.push_back(labels[(i / 3) % 6]);
            if (i % 8 == 1 && i > 8) t.parentTaskId = tasks[i - 9].id;
            tasks.push_back(std::move(t));
        }
        model->db()->write([&](Connection& c) {
            for (const auto& t : tasks) c.insert(t);
        });
        enter([this] { return ready(); });
    }
    bool ready() const { return model->snap().tasks.size() >= tasks.size(); }

    std::vector<WorkTask> tasks;
};

BoardBenchOffice& boardBenchOffice() {
    static auto* office = new BoardBenchOffice;
    return *office;
}

// The `n`th change: a new title, or a move to the next column.
void boardBenchChange(WorkTask& t, int n) {
    if (n % 2 == 0) t.title = "Board task renamed " + std::to_string(n);
    else t.status = t.status == TaskStatus::done ? TaskStatus::todo : TaskStatus::done;
}

void BM_BoardSnapshotApply2000(benchmark::State& state) {
    BoardBenchOffice& office = boardBenchOffice();
    if (!office.ready()) {
        state.SkipWithError("the workspace's snapshot never came");
        return;
    }
    // From the delivery to the board worked out: the board follows a delivery once those
    // waiting with it are in, after the snapshot's own handlers.
    QObject clocks;
    QElapsedTimer sinceDelivery;
    QObject::connect(office.model.get(), &AppModel::snapPartsChanged, &clocks, [&] { sinceDelivery.start(); });
    BoardModel board(office.model.get());
    double totalMs = 0, longestMs = 0;
    int64_t updates = 0;
    // Across the runs the framework makes, so every change is a new one.
    static int n = 0;
    for (auto _ : state) {
        WorkTask& t = office.tasks[size_t(n * 37) % office.tasks.size()];
        boardBenchChange(t, n);
        ++n;
        int before = board.rebuilds();
        office.model->db()->write([&](Connection& c) { c.update(t); });
        QElapsedTimer waited;
        waited.start();
        while (board.rebuilds() == before && waited.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (board.rebuilds() == before) {
            state.SkipWithError("a change never reached the board");
            return;
        }
        double ms = double(sinceDelivery.nsecsElapsed()) / 1e6;
        totalMs += ms;
        longestMs = std::max(longestMs, ms);
        ++updates;
    }
    state.counters["tasks"] = double(office.tasks.size());
    state.counters["update_ms"] = updates ? totalMs / double(updates) : 0;
    state.counters["update_max_ms"] = longestMs;
}
// Each iteration is the whole round trip (write, fetch, delivery, the board worked out);
// update_ms is from the delivery on.
BENCHMARK(BM_BoardSnapshotApply2000)->Unit(benchmark::kMillisecond);

const char* const kBoardBenchSearches[] = {"l", "la", "lau", "laun", "launch", "launc", "", "infra", ""};

void BM_BoardSearchKeystrokeModel2000(benchmark::State& state) {
    BoardBenchOffice& office = boardBenchOffice();
    if (!office.ready()) {
        state.SkipWithError("the workspace's snapshot never came");
        return;
    }
    BoardModel board(office.model.get());
    size_t n = 0;
    for (auto _ : state) board.setSearch(QString::fromLatin1(kBoardBenchSearches[n++ % std::size(kBoardBenchSearches)]));
    state.counters["tasks"] = double(office.tasks.size());
}
BENCHMARK(BM_BoardSearchKeystrokeModel2000)->Unit(benchmark::kMillisecond);

void BM_BoardWindowPaintAndSearch2000(benchmark::State& state) {
    BoardBenchOffice& office = boardBenchOffice();
    if (!office.ready()) {
        state.SkipWithError("the workspace's snapshot never came");
        return;
    }
    bench::MainWindowOver main(*office.model, office.company.id);
    auto* window = main.window();
    if (!window) {
        state.SkipWithError("the main window could not be loaded");
        return;
    }

    // First paint: from the route's change to the first frame that shows the columns.
    const double paintMs = main.paintAfter(
        [&] { office.model->navigation().navigate(Route::page(Route::Kind::board)); }, QStringLiteral("boardColumns"));
    QElapsedTimer clock;
    auto* search = main.find(QStringLiteral("boardSearch"));
    if (paintMs < 0 || !search) {
        state.SkipWithError("the board never painted");
        return;
    }
    search->forceActiveFocus();
    bench::spinFor(200);

    // A keystroke in the search field to the frame after it: "launch" typed, then erased.
    int frames = 0;
    auto counted = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++frames; });
    static const QString word = QStringLiteral("launch");
    double totalMs = 0, longestMs = 0;
    int presses = 0;
    for (auto _ : state) {
        const int step = presses % (2 * int(word.size()));
        const bool typing = step < word.size();
        const auto key = typing ? Qt::Key(Qt::Key_A + (word[step].unicode() - 'a')) : Qt::Key_Backspace;
        const QString text = typing ? QString(word[step]) : QString();
        bench::keyPhase(presses);
        int before = frames;
        clock.restart();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text), release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(window, &press);
        QCoreApplication::sendEvent(window, &release);
        while (frames == before && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        double ms = double(clock.nsecsElapsed()) / 1e6;
        totalMs += ms;
        longestMs = std::max(longestMs, ms);
        ++presses;
    }
    QObject::disconnect(counted);
    state.counters["first_paint_ms"] = paintMs;
    state.counters["key_to_frame_ms"] = presses ? totalMs / presses : 0;
    state.counters["key_to_frame_max_ms"] = longestMs;
}
BENCHMARK(BM_BoardWindowPaintAndSearch2000)->Unit(benchmark::kMillisecond)->Iterations(bench::smokeRun() ? 2 : 60);

} // namespace
