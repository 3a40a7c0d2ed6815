// The hand-over of agent output rows from the conversations' strands to the shared commit:
// CPU of the whole process per row, with each batch handed over by a hop to its employee's
// lane (a pool thread woken per batch) or directly from the conversation's strand when
// nothing of the lane waits.

#include "BenchSupport.h"
#include "agent/session/CommitBatcher.h"
#include "agent/session/DatabaseLane.h"
#include "core/db/AppDatabase.h"
#include "core/runtime/Runtime.h"

#include <asio/post.hpp>
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace didid;

namespace {

using bench::ScratchDir;

void BM_RowHandOverToTheTick(benchmark::State& state) {
    const bool direct = state.range(0) != 0;
    const int lanes = bench::smokeRun() ? 4 : 32;
    ScratchDir dir;
    Runtime rt;
    auto db = AppDatabase::onDisk(dir.path() / "lanes.sqlite");
    db->write([](Connection& c) { c.exec("CREATE TABLE handed_row (id INTEGER PRIMARY KEY, lane INTEGER)"); });
    auto batcher = CommitBatcher::make(rt, db, std::chrono::milliseconds(2));
    std::vector<DatabaseLane> laneList;
    std::vector<Strand> strands;
    for (int i = 0; i < lanes; ++i) {
        laneList.emplace_back(rt);
        strands.push_back(rt.makeStrand());
    }
    std::mutex mutex;
    std::condition_variable cv;
    int done = 0;
    int64_t rows = 0;
    for (auto _ : state) {
        {
            std::lock_guard lock(mutex);
            done = 0;
        }
        for (int i = 0; i < lanes; ++i) {
            asio::post(strands[size_t(i)], [&, i] {
                TurnWrites batch;
                batch.write([i](Connection& c) { c.execute("INSERT INTO handed_row (lane) VALUES (?)", dbArgs(i)); });
                batch.then([&] {
                    std::lock_guard lock(mutex);
                    if (++done == lanes) cv.notify_one();
                });
                const auto& lane = laneList[size_t(i)];
                if (direct && lane.holdNow()) {
                    batcher->addHeld(std::move(batch), lane, "bench", "bench.lanes");
                    return;
                }
                lane.postGathered([&, i, b = std::make_shared<TurnWrites>(std::move(batch))]() mutable {
                    batcher->add(std::move(*b), laneList[size_t(i)], "bench", "bench.lanes");
                });
            });
        }
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return done == lanes; });
        rows += lanes;
    }
    state.SetItemsProcessed(rows);
    state.SetLabel(direct ? "directly when the lane is idle" : "by a hop to the lane");
    batcher->stop();
    rt.shutdown();
}
BENCHMARK(BM_RowHandOverToTheTick)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
