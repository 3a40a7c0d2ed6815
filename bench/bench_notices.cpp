// A burst of 500 different questions for the CEO (ten employees, fifty each, as a turn of
// non-blocking ask_human calls makes them) raised from a worker thread while the main
// window shows the Floor: the main thread's longest stretch without returning to its event
// loop, from the first question until every one has reached the inbox, and the frames drawn
// meanwhile. Goal: no stretch over 50 ms. Before the toasts were capped and handed to QML as
// a list model, 100 such questions held the window for 34 s.

#include "BenchSupport.h"
#include "BenchWindow.h"
#include "BenchWorkspace.h"
#include "ui/app/AppModel.h"
#include "ui/model/CompanySnapshot.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kFloodAskers = 10;
int floodPerAsker() { return didid::bench::smokeRun() ? 5 : 50; }

void BM_NoticeFloodLongestDispatch(benchmark::State& state) {
    for (auto _ : state) {
        didid::bench::BenchWorkspace office("Busy Co");
        std::vector<std::string> askers;
        // Reporting to the CEO, so each has a direct line and its questions reach the inbox.
        for (int i = 0; i < kFloodAskers; ++i) {
            didid::HireSpec spec;
            spec.companyId = office.company.id;
            spec.name = "Asker " + std::to_string(i);
            spec.title = "Lead";
            spec.model = "divozo-sonnet-5-5";
            askers.push_back(office.service().hire(spec, didid::Caller::human(), false).id);
        }
        didid::bench::MainWindowOver main(*office.model, office.company.id);
        if (!main.window()) {
            state.SkipWithError("the main window could not be loaded");
            return;
        }
        const size_t before = office.model->snap().openInbox.size();
        const size_t total = size_t(kFloodAskers * floodPerAsker());

        // A zero timer runs once per pass of the event loop: the longest gap between two
        // of its runs is the longest the main thread was away.
        QElapsedTimer sinceTick;
        double longestMs = 0;
        QTimer tick;
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longestMs = std::max(longestMs, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        int frames = 0;
        auto counted = QObject::connect(main.window(), &QQuickWindow::frameSwapped, [&] { ++frames; });

        std::atomic<int> refused{0};
        QElapsedTimer clock;
        clock.start();
        sinceTick.start();
        tick.start();
        std::thread asking([&] {
            for (int n = 0; n < floodPerAsker(); ++n)
                for (const auto& asker : askers) {
                    try {
                        office.service().askHuman(didid::Caller::employee(asker),
                                                  "Question " + std::to_string(n) + " from " + asker, {},
                                                  std::nullopt, false, std::nullopt);
                    } catch (const std::exception&) {
                        ++refused;
                    }
                }
        });
        while ((office.model->snap().openInbox.size() - before) + size_t(refused.load()) < total &&
               clock.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        asking.join();
        tick.stop();
        QObject::disconnect(counted);
        state.counters["questions"] = double(total);
        state.counters["refused"] = double(refused.load());
        state.counters["longest_dispatch_ms"] = longestMs;
        state.counters["frames"] = double(frames);
        state.counters["seconds_to_inbox"] = double(clock.nsecsElapsed()) / 1e9;
    }
}
BENCHMARK(BM_NoticeFloodLongestDispatch)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
