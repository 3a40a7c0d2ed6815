// The inbox page with 500 open items of every kind (goal: a change applied to the list
// under 4 ms on the main thread, an arrow key to the next frame under 16 ms): the page's
// model over a real office, where each iteration is one stored change of an item delivered
// as a new snapshot and the model's update by id is timed on its own; and the page in the
// main window: its first paint, then arrow keys in the list, each to the frame after it.

#include "BenchApp.h"
#include "BenchSupport.h"
#include "BenchWorkspace.h"
#include "BenchWindow.h"
#include "agent/engine/OfficeEngine.h"
#include "agent/office/OfficeService.h"
#include "app/wiring/Bootstrap.h"
#include "core/db/AppDatabase.h"
#include "core/ids/IDGen.h"
#include "core/model/Inbox.h"
#include "ui/app/AppModel.h"
#include "ui/inbox/InboxModel.h"
#include "ui/model/AppSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace didid;

namespace {

size_t inboxBenchCount() { return bench::smokeRun() ? 40 : 500; }

struct InboxBenchOffice : bench::BenchWorkspace {
    InboxBenchOffice() : BenchWorkspace("Inbox Co") {
        sender = hire("Sender One");
        static const InboxKind kinds[] = {InboxKind::approval, InboxKind::permission, InboxKind::question,
                                          InboxKind::report,   InboxKind::hireRequest, InboxKind::escalation,
                                          InboxKind::budget,   InboxKind::breaker,    InboxKind::loop,
                                          InboxKind::message};
        auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
        for (size_t i = 0; i < inboxBenchCount(); ++i) {
            InboxItem item;
            item.id = IDGen::uuid();
            item.companyId = company.id;
            item.number = int64_t(i + 1);
            item.kind = kinds[i % 10];
            if (i % 7) item.fromEmployeeId = sender;
            item.title = "Item " + std::to_string(i) + ": should we ship the change to the billing page?";
            item.bodyMD = "**Why:** the numbers moved.\n\nA longer explanation of item " + std::to_string(i) + ".";
            item.blocking = i % 5 == 0;
            item.priority = int64_t(i % 4);
            item.createdAt = now - std::chrono::minutes(int(i));
            items.push_back(item);
        }
        model->db()->write([&](Connection& c) {
            for (const auto& i : items) c.insert(i);
        });
        enter([this] { return ready(); });
        came = ready();
    }
    bool ready() const { return model->snap().openInbox.size() >= items.size(); }
    // Whether every item reached the snapshot once: a repetition's page reads some, and read
    // notes leave the open inbox, so later ones ask this rather than ready().
    bool came = false;

    std::string sender;
    std::vector<InboxItem> items;
};

InboxBenchOffice& inboxBenchOffice() {
    static auto* office = new InboxBenchOffice;
    return *office;
}

// The `n`th change: an item is read, retitled, or turns blocking.
void inboxBenchChange(InboxItem& item, int n) {
    switch (n % 3) {
    case 0: item.readAt = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()); break;
    case 1: item.title = "Renamed " + std::to_string(n); break;
    default: item.blocking = !item.blocking; break;
    }
}

void BM_InboxModelUpdate500(benchmark::State& state) {
    InboxBenchOffice& office = inboxBenchOffice();
    if (!office.came) {
        state.SkipWithError("the workspace's snapshot never came");
        return;
    }
    bench::SnapshotTiming timing(*office.model);
    InboxModel page(office.model.get(), office.model->office());
    timing.bracket();
    page.setWidth(1000);
    page.appear();
    // Repetitions share the office: each makes changes the ones before did not.
    static int n = 0;
    for (auto _ : state) {
        InboxItem& item = office.items[size_t(n * 37) % office.items.size()];
        inboxBenchChange(item, n);
        ++n;
        if (!timing.writeAndWait([&] { office.model->db()->write([&](Connection& c) { c.update(item); }); })) {
            state.SkipWithError("a change never reached the page");
            return;
        }
    }
    state.counters["rows"] = double(page.rowItems().size());
    state.counters["update_ms"] = timing.meanMs();
    state.counters["update_max_ms"] = timing.longestMs();
}
// Each iteration's time is the whole round trip (write, fetch, delivery); update_ms is the page's.
BENCHMARK(BM_InboxModelUpdate500)->Unit(benchmark::kMillisecond)->Iterations(bench::smokeRun() ? 2 : 60);

void BM_InboxWindowPaintAndKeys500(benchmark::State& state) {
    InboxBenchOffice& office = inboxBenchOffice();
    if (!office.came) {
        state.SkipWithError("the workspace's snapshot never came");
        return;
    }
    bench::MainWindowOver main(*office.model, office.company.id);
    auto* window = main.window();
    if (!window) {
        state.SkipWithError("the main window could not be loaded");
        return;
    }

    // First paint: from the route's change to the first frame that shows the list's rows.
    const double paintMs = main.paintAfter(
        [&] { office.model->navigation().navigate(Route::page(Route::Kind::inbox)); }, QStringLiteral("inboxList"));
    QElapsedTimer clock;
    if (paintMs < 0) {
        state.SkipWithError("the inbox never painted");
        return;
    }
    if (auto* list = main.find(QStringLiteral("inboxList"))) list->forceActiveFocus();

    // An arrow key to the frame after it (down the list, then back up at its end).
    int frames = 0;
    auto counted = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++frames; });
    double totalMs = 0, longestMs = 0;
    int presses = 0, down = 1;
    for (auto _ : state) {
        if (presses % 100 == 99) down = -down;
        bench::keyPhase(presses);
        int before = frames;
        clock.restart();
        const auto key = down > 0 ? Qt::Key_Down : Qt::Key_Up;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier), release(QEvent::KeyRelease, key, Qt::NoModifier);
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
BENCHMARK(BM_InboxWindowPaintAndKeys500)->Unit(benchmark::kMillisecond)->Iterations(bench::smokeRun() ? 2 : 150);

} // namespace
