// The file preview over large texts (goal: no main-thread stall over 16 ms, only the lines
// in sight laid out): a 6 MiB source file (the largest shown as text) and a 10 MB one (past
// the limit: its quiet state) opened in a window, timing the longest single pass of the
// event loop until the preview is shown; and the code view over 10 MB of text prepared off
// the thread, jumped through page by page, each jump to the frame after it.

#include "BenchApp.h"
#include "BenchSupport.h"
#include "ui/preview/CodeText.h"
#include "ui/preview/FileViewerModel.h"
#include "ui/preview/PreviewCodeView.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>
#include <future>
#include <memory>
#include <string>

using namespace didid;

namespace {

// Source-like lines up to `bytes`.
std::string previewBenchText(size_t bytes) {
    std::string out;
    // The last line overshoots `bytes` by less than the spare 100, so the buffer never has to
    // grow.
    out.reserve(bytes + 100);
    for (int i = 0; out.size() < bytes; ++i)
        out += "    let value" + std::to_string(i) + " = compute(\"input\", " + std::to_string(i * 7) +
               ");  // keeps the total\n";
    // Cuts the last line short to make the size exact, which matters for the file that sits right
    // at the text limit. The text is ASCII, so the cut cannot split a character.
    out.resize(bytes);
    return out;
}

// Runs the event loop until `done`; the longest single pass in milliseconds.
double pumpLongest(const std::function<bool()>& done, int limitMs) {
    // Each pass handles what is pending, for about a millisecond at most, but a single slow
    // handler cannot be interrupted, so a stall shows up as one long pass. Running out of time
    // looks the same as success to the caller, who has to test the condition again if it matters.
    QElapsedTimer total, pass;
    total.start();
    double longest = 0;
    while (!done() && total.elapsed() < limitMs) {
        pass.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        longest = std::max(longest, double(pass.nsecsElapsed()) / 1e6);
    }
    return longest;
}

// A real window with a FilePreview bound to its `path` property, so a benchmark opens a file by
// setting that property on `root`. `window` is `root` under another type and owns nothing; it
// stays null when the QML fails to load, and users have to check it first. `engine` is declared
// before `root` so that the window is destroyed before the engine it runs on.
struct PreviewBenchWindow {
    PreviewBenchWindow() {
        bench::guiApp();
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Didid\n"
                          "Window { id: w; width: 460; height: 900; visible: true\n"
                          "  property string path\n"
                          "  FilePreview { anchors.fill: parent; path: w.path }\n"
                          "}\n",
                          QUrl(QStringLiteral("qrc:/PreviewBench.qml")));
        root.reset(component.create());
        window = qobject_cast<QQuickWindow*>(root.get());
        if (!window) return;
        // With the window as context the counter runs on the window's own thread, even if frames
        // are swapped on a render thread, so `frames` needs no lock. It moves only while events
        // are processed.
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] { ++frames; });
        window->show();
        pumpLongest([this] { return frames > 0; }, 5000);
    }
    FileViewerModel* viewer() const { return root->findChild<FileViewerModel*>(); }

    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;
    int frames = 0;
};

void openLarge(benchmark::State& state, size_t bytes, const char* shows) {
    // Called before the window is declared, because its engine member is constructed ahead of its
    // constructor body and needs an application object.
    bench::guiApp();
    QTemporaryDir dir;
    auto path = dir.filePath(QStringLiteral("large.swift")).toStdString();
    {
        // The stream closes at the end of this block, so the whole file is on disk before the
        // preview opens it.
        std::ofstream out(path, std::ios::binary);
        out << previewBenchText(bytes);
    }
    PreviewBenchWindow w;
    if (!w.window) {
        state.SkipWithError("the preview could not be loaded");
        return;
    }
    double longest = 0, totalMs = 0;
    int runs = 0;
    for (auto _ : state) {
        // Setting a property to the value it already has signals no change, so the path is emptied
        // first to make every iteration a fresh opening.
        w.root->setProperty("path", QString());
        // The condition is never true, so this runs the loop for the full 20 ms and lets the
        // emptied preview settle before the clock starts.
        pumpLongest([] { return false; }, 20);
        QElapsedTimer clock;
        clock.start();
        w.root->setProperty("path", QString::fromStdString(path));
        int before = w.frames;
        // Waits for the expected state and at least two more frames: from 10, the count has to
        // reach 12. The stall covers event loop passes only; work done inside setProperty counts
        // towards the time to shown instead.
        double stall = pumpLongest([&] { return w.viewer()->show() == QLatin1String(shows) && w.frames > before + 1; }, 30000);
        if (w.viewer()->show() != QLatin1String(shows)) {
            state.SkipWithError("the preview never showed");
            return;
        }
        totalMs += double(clock.nsecsElapsed()) / 1e6;
        longest = std::max(longest, stall);
        ++runs;
    }
    state.counters["bytes"] = double(bytes);
    state.counters["to_shown_ms"] = runs ? totalMs / runs : 0;
    state.counters["longest_main_pass_ms"] = longest;
}

void BM_FilePreviewText6MiB(benchmark::State& state) { openLarge(state, FileLoader::textLimit, "code"); }
BENCHMARK(BM_FilePreviewText6MiB)->Unit(benchmark::kMillisecond)->Iterations(didid::bench::smokeRun() ? 1 : 5);

void BM_FilePreviewText10MB(benchmark::State& state) { openLarge(state, 10'000'000, "calm"); }
BENCHMARK(BM_FilePreviewText10MB)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CodeView10MBJumps(benchmark::State& state) {
    bench::guiApp();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Didid\n"
                      "Window { width: 460; height: 900; visible: true\n"
                      "  PreviewCodeView { objectName: \"code\"; anchors.fill: parent; wrap: true }\n}\n",
                      QUrl(QStringLiteral("qrc:/CodeBench.qml")));
    std::unique_ptr<QObject> root(component.create());
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    auto* code = root ? root->findChild<PreviewCodeView*>(QStringLiteral("code")) : nullptr;
    if (!window || !code) {
        state.SkipWithError("the code view could not be loaded");
        return;
    }
    int frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++frames; });
    window->show();
    pumpLongest([&] { return frames > 0; }, 5000);

    // The wait for the worker is timed as a whole, so the figure includes generating and
    // converting the text as well as CodeText::make.
    QElapsedTimer prepare;
    prepare.start();
    auto text = std::async(std::launch::async, [] {
                    return std::make_shared<const CodeText>(
                        CodeText::make(QString::fromStdString(previewBenchText(10'000'000)), QStringLiteral("swift")));
                }).get();
    double prepareMs = double(prepare.nsecsElapsed()) / 1e6;
    QElapsedTimer set;
    set.start();
    code->setText(text);
    double setMs = double(set.nsecsElapsed()) / 1e6;
    // Waits for a frame with the new text in place, so that the first jump does not pay for
    // showing it.
    int before = frames;
    pumpLongest([&] { return frames > before; }, 5000);

    double longest = 0, total = 0;
    int runs = 0, laidOut = 0;
    for (auto _ : state) {
        int at = frames;
        QElapsedTimer clock;
        clock.start();
        // 37 shares no factor with 100, so the jumps land on different percentages of the height,
        // far from one another: 13, 50, 87, 24 and so on, without a repeat in 30 iterations.
        code->setScrollY(code->contentHeight() * ((runs * 37 + 13) % 100) / 100.0);
        pumpLongest([&] { return frames > at; }, 5000);
        double ms = double(clock.nsecsElapsed()) / 1e6;
        total += ms;
        longest = std::max(longest, ms);
        // Keeps the largest count of any jump, to show whether layout stays limited to the lines
        // in sight.
        laidOut = std::max(laidOut, code->lastLaidOut());
        ++runs;
    }
    state.counters["lines"] = code->lineCount();
    state.counters["prepare_off_thread_ms"] = prepareMs;
    state.counters["set_text_main_ms"] = setMs;
    state.counters["jump_to_frame_ms"] = runs ? total / runs : 0;
    state.counters["jump_to_frame_max_ms"] = longest;
    state.counters["lines_laid_out_max"] = laidOut;
}
BENCHMARK(BM_CodeView10MBJumps)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace
