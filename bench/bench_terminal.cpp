// The terminal tab's screen under bursts of output: bytes per second through the vterm
// screen (coloured lines that scroll a 50 × 200 terminal), and one full repaint of that
// screen as the view draws it, the cost a frame pays when everything changed. Then real
// programs in pseudo-terminals while the event loop runs and the views paint once per 16 ms
// frame: `cat` of 10 MB of coloured lines as the burst, and a second `cat` that echoes
// keys typed into it, with and without the burst (goals: frames under 16 ms, key to echo
// under 50 ms). Last, a paste of 1 and 2 MB: its cost to the interface thread and the
// time until the program has read it.

#include "BenchApp.h"
#include "BenchSupport.h"
#include "core/runtime/Runtime.h"
#include "ui/terminal/TerminalScreen.h"
#include "ui/terminal/TerminalSession.h"
#include "ui/terminal/TerminalView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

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

// A view on a session, painted into an image in full when shown, then once per frame
// where cells changed since the last frame (what the scene graph repaints of a painted
// item).
struct TerminalBenchPane {
    explicit TerminalBenchPane(didid::TerminalSession& session) {
        view.setSession(&session);
        view.setSize(QSizeF(200 * view.cellSize().width(), 50 * view.cellSize().height()));
        image = QImage(view.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        // The frame that shows the item paints all of it (and takes the image's memory
        // from the system), before any output; not one of the frames measured.
        QPainter painter(&image);
        view.paint(&painter);
        painter.end();
        QObject::connect(&session, &didid::TerminalSession::damaged, &view, [this](const QRect& cells) {
            QSizeF c = view.cellSize();
            dirty |= QRectF(cells.x() * c.width(), cells.y() * c.height(), cells.width() * c.width(),
                            cells.height() * c.height())
                         .toAlignedRect();
        });
    }
    // Milliseconds the paint took; 0 when nothing changed.
    double paintFrame() {
        if (dirty.isEmpty()) return 0;
        QElapsedTimer t;
        t.start();
        QPainter painter(&image);
        painter.setClipRect(dirty);
        view.paint(&painter);
        dirty = QRect();
        return double(t.nsecsElapsed()) / 1e6;
    }
    didid::TerminalView view;
    QImage image;
    QRect dirty;
};

// Where the programs are started: made at first use, shut down when the program ends.
didid::Runtime& terminalBenchRuntime() {
    static didid::Runtime rt;
    return rt;
}

didid::LaunchSpec terminalBenchProgram(std::string executable, std::vector<std::string> arguments) {
    didid::LaunchSpec spec;
    spec.executable = std::move(executable);
    spec.arguments = std::move(arguments);
    spec.environment = {{"PATH", "/usr/bin:/bin"}, {"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}};
    return spec;
}

// Arg 1: a burst runs in one terminal while keys are typed into the other; arg 0: only
// the typing, for as long as a burst lasts. Reported: the longest time between two turns
// of the event loop (a 1 ms timer's ticks), the longest time between two frames and the
// longest paint, and key to echo: from the key given to the session to the echoed character
// on its screen (echo_ms), and to the end of the frame that painted it (echo_frame_ms).
void BM_TerminalBurstWhileTyping(benchmark::State& state) {
    didid::bench::guiApp();
    const bool burst = state.range(0) != 0;
    const size_t burstBytes = didid::bench::smokeRun() ? (1 << 20) : (10 << 20);
    didid::bench::ScratchDir dir;
    const auto burstFile = (dir.path() / "burst.txt").string();
    {
        std::ofstream out(burstFile, std::ios::binary);
        out << terminalBurst(burstBytes);
    }
    double stallMs = 0, frameGapMs = 0, paintMs = 0, burstSeconds = 0;
    std::vector<double> echoes, echoFrames;
    int frames = 0;
    for (auto _ : state) {
        auto echoSession = std::make_unique<didid::TerminalSession>(
            terminalBenchProgram("/bin/sh", {"-c", "stty raw -echo && exec cat"}), nullptr, 1);
        TerminalBenchPane echoPane(*echoSession);
        echoSession->start(terminalBenchRuntime());
        // Typing starts once the terminal is raw.
        {
            QElapsedTimer settle;
            settle.start();
            while (settle.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        std::unique_ptr<didid::TerminalSession> burstSession;
        std::unique_ptr<TerminalBenchPane> burstPane;
        if (burst) {
            burstSession = std::make_unique<didid::TerminalSession>(terminalBenchProgram("/bin/cat", {burstFile}), nullptr, 2);
            burstPane = std::make_unique<TerminalBenchPane>(*burstSession);
        }
        QEventLoop loop;
        QElapsedTimer clock;
        clock.start();
        qint64 lastTick = 0, lastFrame = 0;

        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            qint64 now = clock.nsecsElapsed();
            if (lastTick) stallMs = std::max(stallMs, double(now - lastTick) / 1e6);
            lastTick = now;
        });

        // Typing: a key at a time once the last one showed: 39 letters, then Return, which
        // takes the cursor back to the row's start (cat writes back what it reads, raw).
        int typed = 0;
        int expectedColumn = 0;
        qint64 sentAt = -1, seenAt = -1;
        auto echoed = QObject::connect(echoSession.get(), &didid::TerminalSession::damaged, echoSession.get(), [&] {
            if (sentAt < 0 || seenAt >= 0 || echoSession->screen().cursor().x() != expectedColumn) return;
            seenAt = clock.nsecsElapsed();
            echoes.push_back(double(seenAt - sentAt) / 1e6);
        });
        QTimer typist;
        typist.setTimerType(Qt::PreciseTimer);
        typist.setInterval(20);
        QObject::connect(&typist, &QTimer::timeout, [&] {
            if (sentAt >= 0 && seenAt < 0) return; // still waiting for the echo
            int inRow = typed++ % 40;
            seenAt = -1;
            sentAt = clock.nsecsElapsed();
            if (inRow == 39) {
                expectedColumn = 0;
                echoSession->key(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            } else {
                expectedColumn = inRow + 1;
                echoSession->key(Qt::Key_A + inRow % 26, Qt::NoModifier, QString(QChar(u'a' + inRow % 26)));
            }
        });

        QTimer frame;
        frame.setTimerType(Qt::PreciseTimer);
        frame.setInterval(16);
        qint64 echoPainted = -1;
        QObject::connect(&frame, &QTimer::timeout, [&] {
            qint64 now = clock.nsecsElapsed();
            if (lastFrame) frameGapMs = std::max(frameGapMs, double(now - lastFrame) / 1e6);
            lastFrame = now;
            ++frames;
            if (burstPane) paintMs = std::max(paintMs, burstPane->paintFrame());
            paintMs = std::max(paintMs, echoPane.paintFrame());
            if (seenAt >= 0 && echoPainted != seenAt) {
                echoPainted = seenAt;
                echoFrames.push_back(double(clock.nsecsElapsed() - sentAt) / 1e6);
            }
        });

        const qint64 quietRunNs = didid::bench::smokeRun() ? 200'000'000 : 1'000'000'000;
        QTimer quietEnd;
        quietEnd.setSingleShot(true);
        QObject::connect(&quietEnd, &QTimer::timeout, &loop, &QEventLoop::quit);
        if (burstSession) {
            QObject::connect(burstSession.get(), &didid::TerminalSession::finished, &loop, [&] {
                burstSeconds += double(clock.nsecsElapsed()) / 1e9;
                loop.quit();
            });
            burstSession->start(terminalBenchRuntime());
        } else {
            quietEnd.start(int(quietRunNs / 1'000'000));
        }
        ticker.start();
        typist.start();
        frame.start();
        loop.exec();
        echoSession->close();
        // It outlives this turn's locals, which the echo's handler reads.
        QObject::disconnect(echoed);
        echoSession.release(); // deletes itself once cat is gone
    }
    auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (double x : v) sum += x;
        return v.empty() ? 0.0 : sum / double(v.size());
    };
    state.counters["stall_ms"] = stallMs;
    state.counters["frame_gap_ms"] = frameGapMs;
    state.counters["paint_max_ms"] = paintMs;
    state.counters["frames"] = double(frames);
    state.counters["keys"] = double(echoes.size());
    state.counters["echo_ms"] = mean(echoes);
    state.counters["echo_max_ms"] = echoes.empty() ? 0 : *std::max_element(echoes.begin(), echoes.end());
    state.counters["echo_frame_ms"] = mean(echoFrames);
    state.counters["echo_frame_max_ms"] =
        echoFrames.empty() ? 0 : *std::max_element(echoFrames.begin(), echoFrames.end());
    if (burst && burstSeconds > 0)
        state.counters["burst_MBps"] = double(burstBytes) * double(state.iterations()) / burstSeconds / 1e6;
}
BENCHMARK(BM_TerminalBurstWhileTyping)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// A paste of arg bytes into a program that reads it all (raw `cat` to /dev/null): the time
// the interface thread spends in the paste itself (paste_ms, goal: well under a frame), and
// until the program has taken all of it while the event loop runs (drain_ms).
void BM_TerminalLargePaste(benchmark::State& state) {
    didid::bench::guiApp();
    const size_t bytes = size_t(state.range(0));
    QString text;
    text.reserve(qsizetype(bytes));
    for (size_t i = 0; size_t(text.size()) < bytes; ++i) text += (i % 80 == 79) ? QChar(u'\n') : QChar(char16_t(u'a' + i % 26));
    double pasteMs = 0, drainMs = 0;
    for (auto _ : state) {
        auto session = std::make_unique<didid::TerminalSession>(
            terminalBenchProgram("/bin/sh", {"-c", "stty raw -echo && exec cat >/dev/null"}), nullptr, 1);
        session->start(terminalBenchRuntime());
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QElapsedTimer clock;
        clock.start();
        session->paste(text);
        pasteMs = std::max(pasteMs, double(clock.nsecsElapsed()) / 1e6);
        while (session->process().pendingBytes() > 0 && clock.elapsed() < 60'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        drainMs = std::max(drainMs, double(clock.nsecsElapsed()) / 1e6);
        session->close();
        session.release(); // deletes itself once cat is gone
    }
    state.counters["paste_ms"] = pasteMs;
    state.counters["drain_ms"] = drainMs;
}
BENCHMARK(BM_TerminalLargePaste)->Arg(1 << 20)->Arg(2 << 20)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
