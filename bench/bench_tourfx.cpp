// The tour's backdrop and text reveal are drawn on every display frame on the CPU, so each
// frame of them must stay well inside a 60 Hz frame (goal: under 2 ms each): the backdrop
// of a 1000 by 668 window, and a two-line caption a third of the way through its reveal.

#include "BenchApp.h"

#include "ui/tour/fx/GlyphReveal.h"
#include "ui/tour/fx/TourEffects.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

using namespace didid;

namespace {

void BM_TourLightFieldFrame(benchmark::State& state) {
    double t = 7.9e8;
    auto levels = tourfx::fieldLevels(OnboardingState::Scene::hello);
    for (auto _ : state) {
        QImage image = LightFieldMesh::paintField(tourfx::fieldPoints(t), levels, QSize(167, 112));
        benchmark::DoNotOptimize(image.constBits());
        t += 1.0 / 60;
    }
}
BENCHMARK(BM_TourLightFieldFrame)->Unit(benchmark::kMicrosecond);

void BM_TourGlyphRevealFrame(benchmark::State& state) {
    bench::guiApp();
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(15);
    auto layout = RevealLayout::make(
        QStringLiteral("Every agent has a role, a manager and a desk. You decide who joins, and they "
                       "report back to you when the work is done."),
        font, 560, QTextOption::WordWrap, 0);
    RevealStyle style;
    style.progress = 0.35;
    style.window = 0.18;
    style.rise = 4;
    style.blur = 4;
    style.width = 560;
    style.dpr = 2;
    QImage target(1200, 160, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2);
    for (auto _ : state) {
        target.fill(Qt::transparent);
        QPainter p(&target);
        benchmark::DoNotOptimize(paintReveal(p, layout, style));
    }
}
BENCHMARK(BM_TourGlyphRevealFrame)->Unit(benchmark::kMicrosecond);

} // namespace
