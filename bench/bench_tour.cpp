// The tour at 1000 by 668: every scene played over a recorded clock (60 frames a second of
// clock time, the hire approved a second into its scene, the carousel turned every 1.5 s),
// each frame measured from the clock's step to the frame it shows. Goal: under 16 ms.

#include "BenchApp.h"
#include "BenchSupport.h"
#include "BenchWindow.h"
#include "ui/model/Ports.h"
#include "ui/tour/TourFlow.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <memory>

using namespace didid;
using namespace std::chrono_literals;

namespace {

// Plays the scenes in order on one visible window. Each frame steps a hand-held clock, ticks the
// flow, asks the window for an update and spins the event loop until a buffer swap is seen. The
// results are the counters set at the end.
void BM_TourStageFrame(benchmark::State& state) {
    bench::guiApp();
    // The flow reads and writes this through the host's callbacks, which hold references to it and
    // to `now`. Both are declared before the flow, so they outlive it.
    std::optional<OnboardingState> stored = OnboardingState{};
    OnboardingState::Time now(1000s);
    TourFlow::Host h;
    h.state = [&] { return stored; };
    h.setState = [&](std::optional<OnboardingState> s) { stored = std::move(s); };
    h.setting = [](const std::string&) { return std::optional<std::string>("Ada"); };
    h.setSetting = [](const std::string&, const std::string&) {};
    h.toolsReady = [] { return true; };
    h.hasWorkspaces = [] { return true; };
    h.onboarded = [] {};
    h.beginNewCompany = [] {};
    // Nothing timed runs by itself: the bench moves the state.
    h.timers = std::make_shared<QtTimers>();
    h.now = [&] { return now; };
    h.tools = [] {
        TourActions::Tools t;
        t.divozo = true;
        t.divozoVersion = "2.1.0";
        t.git = true;
        return t;
    };
    TourFlow flow(std::move(h));

    // Declared after the flow, so the engine and the window go first and the QML never holds a
    // context property whose object is gone.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.rootContext()->setContextProperty(QStringLiteral("benchFlow"), &flow);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Didid\n"
                      "Window { width: 1000; height: 668; visible: true; color: '#131416'\n"
                      "  OnboardingFlow { anchors.fill: parent; flow: benchFlow }\n}\n",
                      QUrl(QStringLiteral("qrc:/TourBench.qml")));
    std::unique_ptr<QObject> root(component.create());
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    if (!window) {
        state.SkipWithError(component.errorString().toStdString().c_str());
        return;
    }
    // Qt may emit the swap signal on its render thread. With the window as context the count is
    // raised on the window's own thread, while events are processed, so a plain int is enough.
    int swapped = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++swapped; });
    // Gives up after `ms` without telling the caller, so a frame that never shows is counted with
    // the roughly 1000 ms it waited.
    auto spinUntil = [&](auto done, int ms) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    };
    // Keeps the window's first showing out of the measured frames.
    spinUntil([&] { return swapped > 0; }, 5000);

    double totalMs = 0, longestMs = 0;
    int frames = 0;
    std::map<std::string, std::pair<double, double>> scenes; // total, longest
    QElapsedTimer clock;
    // The test command's pass plays a few frames of each scene only.
    const int perScene = bench::smokeRun() ? 12 : 240;
    // 240 frames give 90, which is 1.5 s at 60 a second, so the picks fall at frames 89 and 179; a
    // smoke run's 12 give 4.
    const int pickEvery = perScene * 3 / 8;
    for (auto _ : state) {
        for (auto scene : OnboardingState::scenes) {
            stored->scene = scene;
            stored->name = "Ada";
            stored->chiefName = scene == OnboardingState::Scene::hello ? "" : "Mara Quinn";
            flow.refresh();
            for (int f = 0; f < perScene; ++f) {
                now += 16667us;
                if (scene == OnboardingState::Scene::hire && f == perScene / 4) stored->hiredAt = now;
                if (scene == OnboardingState::Scene::projects && f % pickEvery == pickEvery - 1) flow.pick(stored->project + 1, false);
                // Read before the tick and the update request, so only a swap counted after this
                // point ends the wait.
                int seen = swapped;
                clock.start();
                flow.tick();
                window->requestUpdate();
                spinUntil([&] { return swapped > seen; }, 1000);
                double ms = double(clock.nsecsElapsed()) / 1e6;
                totalMs += ms;
                longestMs = std::max(longestMs, ms);
                // A scene's first frame creates its entry with both times at zero.
                auto& [sceneTotal, sceneLongest] = scenes[std::string(OnboardingState::sceneName(scene))];
                sceneTotal += ms;
                sceneLongest = std::max(sceneLongest, ms);
                ++frames;
            }
        }
    }
    state.counters["frames"] = frames;
    state.counters["frame_ms"] = frames ? totalMs / frames : 0;
    state.counters["frame_longest_ms"] = longestMs;
    for (const auto& [name, times] : scenes) {
        state.counters[name + "_ms"] = times.first / (double(perScene) * double(state.iterations()));
        state.counters[name + "_longest_ms"] = times.second;
    }
}
// One iteration is already the whole tour, so the benchmark's own time covers all scenes; the time
// per frame is in the counters.
BENCHMARK(BM_TourStageFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
