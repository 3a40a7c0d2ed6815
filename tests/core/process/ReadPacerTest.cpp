/*
 * Checks when a reader should wait before its next read, by replaying scripted reads against a
 * pacer and comparing each answer.
 */
#include "core/process/ReadPacer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace didid;
using namespace std::chrono_literals;

namespace {

struct PaceRead {
    // Offset from the start of the case, not from the read before.
    std::chrono::milliseconds at;
    size_t bytes;
    bool pauses;
};

struct PaceCase {
    const char* name;
    std::vector<PaceRead> reads;
};

} // namespace

// A pause of 32 ms below 4 KiB: each read at its time, and whether the next one waits.
TEST(ReadPacer, PausesOnlyWhileTheChildWritesLittle) {
    // In the third case 2000 + 3000 bytes pass 4096 by 10 ms, so pausing stops, and the read at 40
    // ms still goes unpaused.
    const std::vector<PaceCase> cases{
        {"a trickle pauses from its first read",
         {{0ms, 100, true}, {32ms, 200, true}, {64ms, 150, true}}},
        {"a flood is never paused once seen",
         {{0ms, 65536, false}, {1ms, 300, false}, {2ms, 65536, false}, {40ms, 200, false}, {41ms, 65536, false}}},
        {"small reads adding up to a flood within a window stop pausing",
         {{0ms, 2000, true}, {10ms, 3000, false}, {20ms, 100, false}, {40ms, 100, false}}},
        {"after a flood, a quiet window passes, then pauses resume",
         {{0ms, 65536, false}, {40ms, 100, false}, {80ms, 100, true}}},
        {"a long silence forgets the flood before it",
         {{0ms, 65536, false}, {5000ms, 100, true}}},
    };
    for (const auto& c : cases) {
        // Earlier reads shape later answers, so each case needs a fresh pacer.
        ReadPacer pacer(32ms, 4096);
        ReadPacer::Clock::time_point start{};
        for (size_t i = 0; i < c.reads.size(); ++i) {
            const auto& r = c.reads[i];
            EXPECT_EQ(pacer.pauseAfter(r.bytes, start + r.at), r.pauses) << c.name << ", read " << i;
        }
    }
}

TEST(ReadPacer, NoPauseNeverPauses) {
    ReadPacer pacer(0ms, 4096);
    // One byte is far below 4096, so only the zero pause explains false.
    EXPECT_FALSE(pacer.pauseAfter(1, ReadPacer::Clock::now()));
}
