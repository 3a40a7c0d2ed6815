// The Markdown view over long replies (goal: every pass of the GUI thread under 50 ms, and
// memory under ten times the text): a 1.2 MB reply opened in a window until its blocks are
// all shown, and a 300 KB reply streamed in 1 KB steps a frame apart. Each reports the
// longest pass of the event loop, the passes over 50 ms, and the rise of the resident memory
// over the text's size in UTF-8.

#include "BenchApp.h"
#include "BenchSupport.h"
#include "ui/views/ViewsQml.h"

#include <QElapsedTimer>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

using namespace didid;

namespace {

// Replies as agents write them: headings, paragraphs, lists, code and a table, repeated.
QString markdownBenchReply(qsizetype bytes) {
    QString out;
    for (int i = 0; out.size() < bytes; ++i) {
        out += QStringLiteral("## Step %1\n\nThe **change** to `module_%1` keeps the *totals* as they were; see "
                              "https://example.com/notes/%1 for the reasoning behind it.\n\n"
                              "- read the input\n- check the sums\n  - twice\n\n"
                              "```cpp\nint total_%1 = compute(%1);\n```\n\n| a | b |\n|---|--:|\n| %1 | %2 |\n\n")
                   .arg(i)
                   .arg(i * 7);
    }
    out.truncate(bytes);
    return out;
}

double residentMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

struct MarkdownProbe {
    double longestMs = 0, peakMb = 0;
    int slowPasses = 0;
    // One pass of the event loop, timed, with the memory after it.
    void pass() {
        QElapsedTimer t;
        t.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        double ms = double(t.nsecsElapsed()) / 1e6;
        longestMs = std::max(longestMs, ms);
        if (ms > 50) ++slowPasses;
        // The memory at most every 10 ms: reading it costs more than a quiet pass.
        if (!sampled.isValid() || sampled.elapsed() >= 10) {
            peakMb = std::max(peakMb, residentMb());
            sampled.start();
        }
    }
    QElapsedTimer sampled;
    void until(const std::function<bool()>& done, int limitMs) {
        QElapsedTimer total;
        total.start();
        while (!done() && total.elapsed() < limitMs) pass();
    }
};

struct MarkdownBenchWindow {
    // The application exists already (bench::guiApp), before the engine.
    MarkdownBenchWindow() {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Didid\n"
                          "Window { id: w; width: 760; height: 900; visible: true\n"
                          "  property string text\n"
                          "  Flickable { anchors.fill: parent; contentHeight: md.height\n"
                          "    MarkdownText { id: md; width: 720; text: w.text } }\n"
                          "}\n",
                          QUrl(QStringLiteral("qrc:/MarkdownBench.qml")));
        root.reset(component.create());
        window = qobject_cast<QQuickWindow*>(root.get());
        if (!window) return;
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] { ++frames; });
        window->show();
        MarkdownProbe warm;
        warm.until([this] { return frames > 0; }, 5000);
        // Types, fonts and glyphs loaded once per process are not a cost of any one text.
        int before = frames;
        setText(markdownBenchReply(4000));
        warm.pass();
        warm.until([&] { return settled(before); }, 10000);
        setText(QString());
        warm.until([] { return false; }, 100);
    }
    MarkdownDocument* document() const { return root->findChild<MarkdownDocument*>(); }
    // As the application gets a text: in an event, so the time it takes to set is a pass of
    // the loop, and the items it lets go are deleted as they would be there.
    void setText(const QString& text) {
        QObject* r = root.get();
        QMetaObject::invokeMethod(r, [r, text] { r->setProperty("text", text); }, Qt::QueuedConnection);
    }
    // Built and every block given to the view, and a frame drawn after.
    bool settled(int framesBefore) const { return !document()->pending() && frames > framesBefore + 1; }

    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;
    int frames = 0;
};

void report(benchmark::State& state, const MarkdownProbe& probe, double baseMb, qsizetype utf8Bytes) {
    state.counters["bytes"] = double(utf8Bytes);
    state.counters["longest_main_pass_ms"] = probe.longestMs;
    state.counters["passes_over_50ms"] = probe.slowPasses;
    state.counters["memory_rise_per_text"] = (probe.peakMb - baseMb) * 1024 * 1024 / double(utf8Bytes);
}

void BM_MarkdownOpenLongReply(benchmark::State& state) {
    bench::guiApp();
    QString text = markdownBenchReply(bench::smokeRun() ? 100'000 : 1'200'000);
    MarkdownBenchWindow w;
    if (!w.window) {
        state.SkipWithError("the Markdown view could not be loaded");
        return;
    }
    MarkdownProbe probe;
    double baseMb = residentMb();
    for (auto _ : state) {
        // Closing the last one is not part of opening this one.
        w.setText(QString());
        MarkdownProbe closing;
        closing.until([] { return false; }, 300);
        int before = w.frames;
        w.setText(text);
        probe.pass(); // the text is set
        probe.until([&] { return w.settled(before); }, 60000);
        if (w.document()->pending()) {
            state.SkipWithError("the reply was never shown");
            return;
        }
    }
    report(state, probe, baseMb, text.toUtf8().size());
}
BENCHMARK(BM_MarkdownOpenLongReply)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MarkdownStreamReply(benchmark::State& state) {
    bench::guiApp();
    QString text = markdownBenchReply(bench::smokeRun() ? 12'000 : 300'000);
    MarkdownBenchWindow w;
    if (!w.window) {
        state.SkipWithError("the Markdown view could not be loaded");
        return;
    }
    MarkdownProbe probe;
    double baseMb = residentMb();
    for (auto _ : state) {
        w.setText(QString());
        probe.until([] { return false; }, 30);
        for (qsizetype at = 0; at < text.size();) {
            at = std::min(text.size(), at + 1000);
            w.setText(text.left(at));
            QElapsedTimer step;
            step.start();
            probe.until([&] { return step.elapsed() >= 16; }, 1000);
        }
        int before = w.frames;
        // Past the first part nothing changes that would draw a frame: ask for them.
        probe.until([&] {
            w.window->update();
            return w.settled(before);
        }, 60000);
    }
    report(state, probe, baseMb, text.toUtf8().size());
}
BENCHMARK(BM_MarkdownStreamReply)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
