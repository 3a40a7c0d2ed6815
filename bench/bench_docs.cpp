// The docs library and page over a folder of 5,000 entries (goal: a scan under 100 ms, off
// the main thread): the walk alone, a rescan asked for on the main thread until its list
// is applied there, and one changed file reaching the page's rows, which are updated by
// path (the "resets" counter must stay 0).

#include "BenchWorkspace.h"
#include "ui/services/DocsLibrary.h"
#include "ui/docs/DocsPage.h"
#include "ui/services/PageServices.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <fstream>

using namespace didid;

namespace {

namespace fs = std::filesystem;

// `folders` folders of `perFolder` files each, plus `top` files at the top.
void docsBenchTree(const fs::path& root, int folders, int perFolder, int top) {
    fs::create_directories(root);
    for (int f = 0; f < folders; ++f) {
        auto folder = root / ("Folder " + std::to_string(f));
        fs::create_directories(folder);
        for (int i = 0; i < perFolder; ++i)
            std::ofstream(folder / ("note " + std::to_string(i) + ".md")) << "# note\n";
    }
    for (int i = 0; i < top; ++i)
        std::ofstream(root / ("top " + std::to_string(i) + ".md")) << "# top\n";
}

void BM_DocsScan5000(benchmark::State& state) {
    bench::ScratchDir dir;
    bool smoke = bench::smokeRun();
    docsBenchTree(dir.path() / "docs", smoke ? 2 : 50, smoke ? 5 : 99, 0);
    size_t n = 0;
    for (auto _ : state) {
        auto items = DocsLibrary::scan(dir.path() / "docs");
        n = items.size();
        benchmark::DoNotOptimize(items.data());
    }
    state.counters["entries"] = static_cast<double>(n);
}
BENCHMARK(BM_DocsScan5000)->Unit(benchmark::kMillisecond);

// Runs the loop until `done` (at most 30 s).
void docsBenchSpin(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

void BM_DocsRefresh5000(benchmark::State& state) {
    bench::BenchWorkspace ws("Docs bench");
    ws.enter([&] { return ws.model->docsDir().has_value(); });
    fs::path root(*ws.model->docsDir());
    bool smoke = bench::smokeRun();
    docsBenchTree(root, smoke ? 2 : 50, smoke ? 5 : 99, 0);
    auto& lib = ws.model->pages().docs();
    lib.track(root);
    docsBenchSpin([&] { return lib.loaded(); });
    for (auto _ : state) {
        int before = lib.scansStarted();
        lib.refresh();
        docsBenchSpin([&] { return lib.scansStarted() > before && !lib.scanning(); });
    }
    state.counters["entries"] = static_cast<double>(lib.items().size());
}
BENCHMARK(BM_DocsRefresh5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DocsOneChangeToRows5000(benchmark::State& state) {
    bench::BenchWorkspace ws("Docs rows bench");
    ws.enter([&] { return ws.model->docsDir().has_value(); });
    fs::path root(*ws.model->docsDir());
    bool smoke = bench::smokeRun();
    int top = smoke ? 20 : 5000;
    docsBenchTree(root, 0, 0, top);
    DocsPageModel page(ws.model.get());
    page.appear();
    auto& lib = ws.model->pages().docs();
    docsBenchSpin([&] { return lib.loaded() && page.rows().size() == static_cast<size_t>(top); });
    int resets = 0;
    QObject::connect(page.rowsModel(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    int next = 0;
    for (auto _ : state) {
        // One file written: it moves to the top of the list.
        auto changed = root / ("top " + std::to_string(next % top) + ".md");
        std::ofstream(changed, std::ios::app) << "more\n";
        // Newer than anything before it, whatever the clock's grain.
        fs::last_write_time(changed, fs::file_time_type::clock::now() + std::chrono::seconds(++next));
        auto key = QString::fromStdString(changed.string());
        lib.refresh();
        docsBenchSpin([&] { return !page.rows().empty() && page.rows().front().path == key; });
    }
    state.counters["rows"] = static_cast<double>(page.rows().size());
    state.counters["resets"] = resets;
}
BENCHMARK(BM_DocsOneChangeToRows5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace
