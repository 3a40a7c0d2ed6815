// The project folder's facts (goal: one read under 2 ms whatever the README's size, as it
// is bounded to 64 KiB): a git folder whose README.md holds 40 MB of prose after its
// heading, and one whose README.md is a single 40 MB paragraph.

#include "BenchSupport.h"
#include "ui/shared/FolderFacts.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace didid;

namespace {

void writeBenchFile(const std::filesystem::path& path, const std::string& head, size_t fill, char c) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << head;
    std::string chunk(1 << 20, c);
    for (size_t written = 0; written < fill; written += chunk.size())
        out.write(chunk.data(), static_cast<std::streamsize>(std::min(chunk.size(), fill - written)));
}

void BM_FolderFactsOfAHugeReadme(benchmark::State& state) {
    bench::ScratchDir dir;
    size_t fill = bench::smokeRun() ? (1 << 20) : 40'000'000;
    auto root = dir.path() / "app";
    writeBenchFile(root / ".git/HEAD", "ref: refs/heads/main\n", 0, ' ');
    std::string head = state.range(0) == 0 ? "# App\n\nThe first paragraph.\n\n" : "";
    writeBenchFile(root / "README.md", head, fill, 'w');
    for (auto _ : state) {
        auto facts = FolderFacts::read(root.string());
        benchmark::DoNotOptimize(facts);
        if (!facts.readme) state.SkipWithError("no summary");
    }
}
BENCHMARK(BM_FolderFactsOfAHugeReadme)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
