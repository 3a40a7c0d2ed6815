// The memory tab's search over 2,000 loaded entries (goal: under 5 ms per keystroke): the
// filter, the grouping by kind and the rows' update by id, as a typed search text and its
// clearing cost them.

#include "BenchSupport.h"
#include "ui/employee/MemoryTab.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace didid;

namespace {

std::vector<MemoryEntry> memoryTabEntries(size_t n) {
    static const char* words[] = {"deploy", "staging", "review", "Tuesday", "rotate", "keys", "budget", "design",
                                  "release", "logs", "customer", "oncall", "Schema", "migration", "cache"};
    static const MemoryKind kinds[] = {MemoryKind::fact, MemoryKind::decision, MemoryKind::preference,
                                       MemoryKind::procedure, MemoryKind::lesson};
    std::vector<MemoryEntry> out;
    auto t = Timestamp(std::chrono::milliseconds(1'767'225'600'000));
    for (size_t i = 0; i < n; ++i) {
        MemoryEntry e;
        e.id = "m" + std::to_string(i);
        e.companyId = "c1";
        e.scope = MemoryScope::employee;
        e.authorKind = i % 3 == 0 ? ActorKind::human : ActorKind::employee;
        e.kind = kinds[i % 5];
        for (size_t w = 0; w < 24; ++w) e.body += std::string(words[(i * 7 + w * 3) % 15]) + (w % 6 == 5 ? ". " : " ");
        e.tags = {words[i % 15], words[(i + 4) % 15]};
        e.pinned = i % 50 == 0;
        e.createdAt = e.updatedAt = t - std::chrono::minutes(i);
        out.push_back(std::move(e));
    }
    return out;
}

void BM_MemoryTabSearch2000(benchmark::State& state) {
    MemoryTabModel tab(nullptr, nullptr);
    tab.showEntries(memoryTabEntries(bench::smokeRun() ? 50 : 2000), {2000, 0, 0});
    // Each iteration is one keystroke: a needle grows letter by letter, then is cleared.
    const std::vector<QString> typed = {"s", "st", "sta", "stag", "staging", "staging r", ""};
    size_t next = 0;
    for (auto _ : state) {
        tab.setQuery(typed[next]);
        next = (next + 1) % typed.size();
        benchmark::DoNotOptimize(tab.rows().size());
    }
}
BENCHMARK(BM_MemoryTabSearch2000)->Unit(benchmark::kMillisecond);

} // namespace
