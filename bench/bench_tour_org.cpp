// The tour stage's org lines are laid out and painted again on every display frame while
// the team is busy (goal: layout and painting together under 2 ms a frame on a high-density screen).

#include "BenchApp.h"
#include "ui/tour/org/OrgPoses.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace didid;

namespace {

StageClock busyTeam(double t) {
    StageClock c;
    c.scene = OnboardingState::Scene::team;
    c.t = t;
    return c;
}

// Nine lines, eight pulses, two dashed connectors.
void BM_TourOrgLayout(benchmark::State& state) {
    double t = 3;
    for (auto _ : state) {
        auto clock = busyTeam(t);
        auto lines = orgStrokes(clock);
        auto agents = subAgentStrokes(subAgents(clock));
        benchmark::DoNotOptimize(lines);
        benchmark::DoNotOptimize(agents);
        t += 1.0 / 60;
    }
}
BENCHMARK(BM_TourOrgLayout);

// The painted layer's picture: its part of the canvas, cleared and drawn, at twice the
// canvas's resolution (a high-density screen).
void BM_TourOrgPaint(benchmark::State& state) {
    bench::guiApp();
    const QRectF area = orgStrokesArea();
    QImage canvas((area.size() * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
    StrokeCanvas strokes;
    double t = 3;
    for (auto _ : state) {
        auto lines = orgStrokes(busyTeam(t));
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        painter.scale(2, 2);
        painter.translate(-area.topLeft());
        strokes.paint(painter, lines, 0);
        painter.end();
        benchmark::DoNotOptimize(canvas.constBits());
        t += 1.0 / 60;
    }
}
BENCHMARK(BM_TourOrgPaint);

} // namespace
