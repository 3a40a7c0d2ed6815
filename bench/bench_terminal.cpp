// The terminal tab's screen under bursts of output: bytes per second through the vterm
// screen (coloured lines that scroll a 50 × 200 terminal), and one full repaint of that
// screen as the view draws it, the cost a frame pays when everything changed.

#include "BenchApp.h"
#include "ui/terminal/TerminalScreen.h"
#include "ui/terminal/TerminalSession.h"
#include "ui/terminal/TerminalView.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string terminalBurst(size_t bytes) {
    std::string out;
    int line = 0;
    while (out.size() < bytes) {
        out += "\x1b[38;5;" + std::to_string(16 + line % 216) + "m" + std::to_string(line) + "\x1b[0m ";
        out += "\x1b[1mbuild\x1b[0m step " + std::string(120, char('a' + line % 26)) + "\r\n";
        ++line;
    }
    return out;
}

void BM_TerminalOutputBurst(benchmark::State& state) {
    didid::TerminalScreen screen(50, 200);
    const std::string burst = terminalBurst(size_t(state.range(0)));
    for (auto _ : state) {
        screen.feed(burst);
        benchmark::DoNotOptimize(screen.takeDamage());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(burst.size()));
}
BENCHMARK(BM_TerminalOutputBurst)->Arg(4 << 10)->Arg(256 << 10);

void BM_TerminalFullRepaint(benchmark::State& state) {
    didid::bench::guiApp();
    didid::TerminalSession session(didid::LaunchSpec{}, nullptr, 1);
    didid::TerminalView view;
    view.setSession(&session);
    view.setSize(QSizeF(200 * view.cellSize().width(), 50 * view.cellSize().height()));
    session.screen().feed(terminalBurst(64 << 10));
    QImage image(view.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        view.paint(&painter);
    }
    state.counters["cells"] = double(session.screen().rows() * session.screen().columns());
}
BENCHMARK(BM_TerminalFullRepaint)->Unit(benchmark::kMillisecond);

} // namespace
