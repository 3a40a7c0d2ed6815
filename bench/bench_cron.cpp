#include "core/model/Cron.h"

#include <benchmark/benchmark.h>
#include <date/tz.h>

using namespace didid;

namespace {

Timestamp start() {
    // A Friday afternoon, so a weekday schedule has to look past the weekend.
    return Timestamp{date::sys_days{date::year{2025} / 6 / 13} + std::chrono::hours{14}};
}

void BM_CronNextTypical(benchmark::State& state) {
    CronExpression expr("0 9 * * 1-5");
    const auto* zone = date::locate_zone("Europe/Berlin");
    const auto after = start();
    for (auto _ : state) benchmark::DoNotOptimize(expr.next(after, zone));
}
BENCHMARK(BM_CronNextTypical);

// Never matches: the whole 1830-day bounded walk.
void BM_CronNextNeverMatches(benchmark::State& state) {
    CronExpression expr("0 0 31 2 *");
    const auto* zone = date::locate_zone("Europe/Berlin");
    const auto after = start();
    for (auto _ : state) benchmark::DoNotOptimize(expr.next(after, zone));
}
BENCHMARK(BM_CronNextNeverMatches);

void BM_CronParse(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(CronExpression("*/15 9-17 * * 1-5"));
}
BENCHMARK(BM_CronParse);

} // namespace
