// The diff view over a generated diff of 20,000 lines (goals: parsed within 200 ms off the
// main thread, a file's first screen within 50 ms, scrolling at 60 frames a second, and the
// document holding at most 5 times the diff's text): a raw diff from the call to its files
// published, with the main thread's share timed on its own; the bytes the document holds;
// the diff view in a window, from choosing a file to the frame that shows its lines; and
// wheel notches down a long file, each to the frame after it.

#include "BenchApp.h"
#include "BenchSupport.h"
#include "ui/diff/DiffDocument.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace didid;

namespace {

int diffBenchLines() { return bench::smokeRun() ? 2000 : 20000; }

// Files of 500 lines each in hunks of 50 (a third removed, a third added), the text of
// source code.
std::string diffBenchText(int lines) {
    // The same line count gives the same text on every call: 20,000 lines make 40 files of 10
    // hunks, and 2,000 make 4 files.
    std::string out;
    int perFile = 500, perHunk = 50;
    for (int f = 0; f * perFile < lines; ++f) {
        std::string name = "src/module" + std::to_string(f) + "/File" + std::to_string(f) + ".cpp";
        out += "diff --git a/" + name + " b/" + name + "\nindex 1234567..89abcde 100644\n--- a/" + name + "\n+++ b/" +
               name + "\n";
        // The last file takes what is left: for 1,200 lines, files 0 and 1 get 500 each and file 2
        // gets 200.
        int n = std::min(perFile, lines - f * perFile);
        for (int h = 0; h * perHunk < n; ++h) {
            int start = h * 80 + 1;
            out += "@@ -" + std::to_string(start) + "," + std::to_string(perHunk) + " +" + std::to_string(start) + "," +
                   std::to_string(perHunk) + " @@ void handler" + std::to_string(h) + "()\n";
            for (int l = 0; l < perHunk && h * perHunk + l < n; ++l) {
                // A full hunk of 50 rows comes out as 17 removed, 17 added and 16 context lines,
                // in turn.
                char sign = l % 3 == 0 ? '-' : l % 3 == 1 ? '+' : ' ';
                out += sign;
                out += "    auto value" + std::to_string(l) + " = compute(input, " + std::to_string(h * l) +
                       ");  // keeps the previous total in step\n";
            }
        }
    }
    return out;
}

// Drives the calling thread's event loop, which queued signals and rendering need to make
// progress. It polls rather than sleeps, and returns at once if `done` already holds. A timeout is
// not reported, so callers test their condition again afterwards.
void pumpUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// Each iteration parses the same text into a fresh document. The total runs from `setRawDiff`
// until `loading` is seen false; the main thread's share runs from the signal that loading ended
// to the last `shownChanged` seen before the wait returns.
void BM_DiffDocumentParse20k(benchmark::State& state) {
    bench::guiApp();
    const auto text = QString::fromStdString(diffBenchText(diffBenchLines()));
    double totalMs = 0, mainMs = 0, longestMain = 0;
    int runs = 0;
    for (auto _ : state) {
        DiffDocument doc;
        QElapsedTimer clock, onMain;
        QObject::connect(&doc, &DiffDocument::loadingChanged, &doc, [&] {
            if (!doc.loading()) onMain.start();
        });
        double publishMs = 0;
        // `onMain` is valid only once loading has ended, so an earlier `shownChanged` is not
        // counted. Each later one overwrites the value; with none, the share stays 0.
        QObject::connect(&doc, &DiffDocument::shownChanged, &doc, [&] {
            if (onMain.isValid()) publishMs = double(onMain.nsecsElapsed()) / 1e6;
        });
        clock.start();
        doc.setRawDiff(text);
        pumpUntil([&] { return !doc.loading(); }, 20000);
        // The wait may have ended on its 20 s limit, and a document still loading must not enter
        // the averages.
        if (doc.loading()) {
            state.SkipWithError("the parse never came back");
            return;
        }
        totalMs += double(clock.nsecsElapsed()) / 1e6;
        mainMs += publishMs;
        longestMain = std::max(longestMain, publishMs);
        ++runs;
    }
    state.counters["lines"] = diffBenchLines();
    state.counters["to_files_ms"] = runs ? totalMs / runs : 0;
    state.counters["main_thread_ms"] = runs ? mainMs / runs : 0;
    state.counters["main_thread_max_ms"] = longestMain;
}
BENCHMARK(BM_DiffDocumentParse20k)->Unit(benchmark::kMillisecond)->Iterations(10);

// Parses and fills the document directly on this thread, with no event loop run. The figure is the
// document's own count from `bytesHeld`, not the process's memory.
void BM_DiffDocumentMemory20k(benchmark::State& state) {
    bench::guiApp();
    const auto raw = diffBenchText(diffBenchLines());
    size_t held = 0;
    for (auto _ : state) {
        DiffDocument doc;
        doc.setFiles(DiffParser::parse(raw));
        held = doc.bytesHeld();
        benchmark::DoNotOptimize(held);
    }
    state.counters["diff_bytes"] = double(raw.size());
    state.counters["held_bytes"] = double(held);
    // A ratio, so it does not depend on the size of the diff: 4 MB held for a 1 MB diff gives 4.
    state.counters["held_per_diff_byte"] = double(held) / double(raw.size());
}
BENCHMARK(BM_DiffDocumentMemory20k)->Unit(benchmark::kMillisecond)->Iterations(3);

// A diff view in a window of its own over a document.
struct DiffBenchWindow {
    // Builds the window from inline QML and waits up to 5 s for its first frame. If loading fails,
    // `window` or `doc` stays null, so users must check both before calling anything else here.
    DiffBenchWindow() {
        bench::guiApp();
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        // The alias on the root object is what lets C++ read the inner DiffDocument through
        // `property("document")`.
        component.setData("import QtQuick\nimport Didid\n"
                          "Window { width: 1200; height: 800; visible: true\n"
                          "  property alias document: d\n"
                          "  DiffDocument { id: d }\n"
                          "  DiffView { anchors.fill: parent; document: d }\n"
                          "}\n",
                          QUrl(QStringLiteral("qrc:/DiffBench.qml")));
        root.reset(component.create());
        window = qobject_cast<QQuickWindow*>(root.get());
        if (!window) return;
        doc = qvariant_cast<DiffDocument*>(root->property("document"));
        // With the window as context object, the count changes on the window's thread even if the
        // signal comes from a render thread, so `frames` needs no lock.
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] { ++frames; });
        window->show();
        pumpUntil([this] { return frames > 0; }, 5000);
    }
    // The QML objects go first, while their engine is still alive; `window` and `doc` dangle from
    // here on.
    ~DiffBenchWindow() {
        root.reset();
        engine.clearComponentCache();
    }
    // Depth-first search by object name. A hidden item ends its branch, so a match is itself
    // visible; null means nothing visible has the name.
    static QQuickItem* find(QQuickItem* item, const QString& name) {
        if (!item || !item->isVisible()) return nullptr;
        if (item->objectName() == name) return item;
        for (auto* child : item->childItems())
            if (auto* found = find(child, name)) return found;
        return nullptr;
    }
    QQuickItem* lines() { return find(window->contentItem(), QStringLiteral("diffLines")); }
    // Runs until a frame after `before` was shown.
    bool frameAfter(int before) {
        // `before` has to be read ahead of the action being timed. Read afterwards, it could
        // already include the frame wanted, and the wait would run on to a later one.
        pumpUntil([&] { return frames > before; }, 5000);
        return frames > before;
    }

    // Declared ahead of `root` so that it is destroyed after it.
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    // This and `doc` point into the tree that `root` owns; neither is deleted on its own.
    QQuickWindow* window = nullptr;
    DiffDocument* doc = nullptr;
    int frames = 0;
};

void BM_DiffFirstScreen(benchmark::State& state) {
    DiffBenchWindow w;
    if (!w.window || !w.doc) {
        state.SkipWithError("the diff view could not be loaded");
        return;
    }
    w.doc->setFiles(DiffParser::parse(diffBenchText(diffBenchLines())));
    // Lets a frame pass after the files are set, so that drawing them first is not charged to the
    // first choice.
    w.frameAfter(w.frames);
    const auto count = w.doc->fileCount();
    double totalMs = 0, longestMs = 0;
    int runs = 0;
    for (auto _ : state) {
        // Starts at row 1 and wraps: with 40 files the 30 iterations choose rows 1 to 30, with 4
        // files rows 1, 2, 3, 0, 1. Consecutive choices differ, so each one changes the file
        // shown.
        auto row = w.doc->fileRows()->get((runs + 1) % count);
        QElapsedTimer clock;
        int before = w.frames;
        clock.start();
        w.doc->select(row.value(QStringLiteral("fileId")).toString());
        if (!w.frameAfter(before)) {
            state.SkipWithError("no frame after choosing a file");
            return;
        }
        double ms = double(clock.nsecsElapsed()) / 1e6;
        totalMs += ms;
        longestMs = std::max(longestMs, ms);
        ++runs;
    }
    state.counters["first_screen_ms"] = runs ? totalMs / runs : 0;
    state.counters["first_screen_max_ms"] = longestMs;
}
BENCHMARK(BM_DiffFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_DiffScrollFrames(benchmark::State& state) {
    DiffBenchWindow w;
    if (!w.window || !w.doc) {
        state.SkipWithError("the diff view could not be loaded");
        return;
    }
    // One long file: every line of the diff under one header.
    auto files = DiffParser::parse(diffBenchText(diffBenchLines()));
    // Copies the first file with its hunks, then takes over the hunks of the others. 40 files of
    // 10 hunks become one file of 400, and `files` is not used after that.
    FileDiff one = files.front();
    for (size_t i = 1; i < files.size(); ++i)
        for (auto& h : files[i].hunks)
            one.hunks.push_back(std::move(h));
    w.doc->setFiles({one});
    w.frameAfter(w.frames);
    auto* list = w.lines();
    if (!list) {
        state.SkipWithError("no lines shown");
        return;
    }
    // The middle of the list in scene coordinates, so the wheel event lands on the list.
    QPointF at = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
    double totalMs = 0, longestMs = 0;
    // Notches 0 to 298 go down; the direction turns when the count reaches 299, and again at 599.
    int notches = 0, down = 1;
    for (auto _ : state) {
        // Down to the end, then back up.
        if (notches % 300 == 299) down = -down;
        QElapsedTimer clock;
        int before = w.frames;
        clock.start();
        // 120 is one standard wheel notch, and a negative value moves towards the end. The pixel
        // delta is left empty, so only the angle carries the movement.
        QWheelEvent wheel(at, w.window->mapToGlobal(at), QPoint(), QPoint(0, -120 * down), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // Delivered synchronously, so the view's handling of the event counts towards the notch's
        // time.
        QGuiApplication::sendEvent(w.window, &wheel);
        if (!w.frameAfter(before)) {
            state.SkipWithError("no frame after a wheel notch");
            return;
        }
        double ms = double(clock.nsecsElapsed()) / 1e6;
        totalMs += ms;
        longestMs = std::max(longestMs, ms);
        ++notches;
    }
    state.counters["rows"] = w.doc->lines()->count();
    state.counters["notch_to_frame_ms"] = notches ? totalMs / notches : 0;
    state.counters["notch_to_frame_max_ms"] = longestMs;
}
BENCHMARK(BM_DiffScrollFrames)->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace
