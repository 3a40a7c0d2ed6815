// The workspace memory page taking a delivery of its live list of 2,000 entries (goal:
// under 5 ms), where an agent changed one entry since the last: the sections by kind, the
// cards' texts and the update of the five card lists by id.

#include "BenchSupport.h"
#include "ui/memory/MemoryPageModel.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace didid;

namespace {

std::vector<MemoryEntry> memoryPageEntries(size_t n) {
    static const char* words[] = {"deploy", "staging", "review", "Tuesday", "rotate", "keys", "budget", "design",
                                  "release", "logs", "customer", "oncall", "Schema", "migration", "cache"};
    std::vector<MemoryEntry> out;
    auto t = Timestamp(std::chrono::milliseconds(1'767'225'600'000));
    for (size_t i = 0; i < n; ++i) {
        MemoryEntry e;
        e.id = "m" + std::to_string(i);
        e.companyId = "c1";
        e.scope = MemoryScope::company;
        e.authorKind = i % 3 == 0 ? ActorKind::human : ActorKind::employee;
        e.authorId = i % 3 == 0 ? std::nullopt : std::optional<std::string>("e" + std::to_string(i % 7));
        e.kind = MemoryPage::kinds[i % 5];
        for (size_t w = 0; w < 24; ++w) e.body += std::string(words[(i * 7 + w * 3) % 15]) + " ";
        e.tags = {words[i % 15], words[(i + 4) % 15]};
        e.importance = int64_t(i % 3) + 1;
        e.pinned = i % 50 == 0;
        e.createdAt = e.updatedAt = t - std::chrono::minutes(i);
        out.push_back(std::move(e));
    }
    return out;
}

void BM_MemoryPageDelivery2000(benchmark::State& state) {
    MemoryPageModel page(nullptr, nullptr);
    auto before = memoryPageEntries(bench::smokeRun() ? 50 : 2000);
    auto after = before;
    after[after.size() / 2].body += " (edited)";
    page.showRows(before);
    bool flip = false;
    for (auto _ : state) {
        page.showRows(flip ? before : after);
        flip = !flip;
        benchmark::DoNotOptimize(page.sectionItems().size());
    }
}
BENCHMARK(BM_MemoryPageDelivery2000)->Unit(benchmark::kMillisecond);

} // namespace
