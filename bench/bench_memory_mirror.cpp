// A large MEMORY.md written again and again (a tool regenerating it), each text taken in by
// the memory mirror on a pool of eight threads: the resident memory the process keeps once
// the file is quiet, over what it had before the first rewrite (counter `keptMB`; goal:
// under 20 MB), for a file of 120,000 lines and for one of 20,000 (under a megabyte).
// Before the mirror handed the freed copies of a large read back to the system and fixed
// the allocator's thresholds, 27 rewrites of the first left about 740 MB more resident for
// good (150 MB with the trim alone: the tops of the threads' arenas); while only reads of a
// megabyte or more were followed by a trim, 40 rewrites of the second left hundreds.

#include "BenchSupport.h"
#include "core/db/AppDatabase.h"
#include "core/memory/MemoryMirror.h"
#include "core/model/Company.h"
#include "core/model/Employee.h"
#include "core/runtime/Runtime.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

using namespace didid;

namespace {

// Resident memory of the process, in MB.
double mirrorBenchResidentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * 4096.0 / (1024.0 * 1024.0);
}

void saveText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

void BM_MemoryMirrorHugeFileRewrites(benchmark::State& state) {
    const int lines = bench::smokeRun() ? 2000 : int(state.range(0));
    const int rewrites = bench::smokeRun() ? 2 : int(state.range(1));
    bench::ScratchDir dir;
    Runtime rt(Runtime::Options{.ioThreads = 1, .blockingThreads = 8});
    auto db = AppDatabase::onDisk(dir.path() / "didid.sqlite");
    Paths paths{dir.path() / "support", dir.path() / "root"};
    db->write([](Connection& c) {
        Company company;
        company.id = company.slug = "acme";
        company.name = "Acme";
        company.taskPrefix = "A";
        c.insert(company);
        Employee ann;
        ann.id = ann.slug = "ann";
        ann.companyId = "acme";
        ann.name = "Ann";
        c.insert(ann);
    });
    for (auto _ : state) {
        MemoryMirror mirror(rt, db, paths);
        mirror.render("acme");
        const auto file = paths.personMemoryFile("acme", "ann");
        const double before = mirrorBenchResidentMb();
        for (int round = 0; round < rewrites; ++round) {
            std::string text;
            text.reserve(size_t(lines) * 24);
            for (int i = 1; i <= lines; ++i)
                text += "- Generated line " + std::to_string(i) + " of pass " + std::to_string(round % 3) + "\n";
            saveText(file, text);
            mirror.reconcile(file);
        }
        state.counters["keptMB"] = mirrorBenchResidentMb() - before;
    }
}
BENCHMARK(BM_MemoryMirrorHugeFileRewrites)
    ->Args({120'000, 27})
    ->Args({20'000, 40})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
