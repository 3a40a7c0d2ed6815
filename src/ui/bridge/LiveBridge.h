#pragma once

// Carries the engine's live events to the interface's thread in batches: the first event
// that lands in an empty buffer posts one drain; the drain takes every event buffered by
// then, in order. Streaming text therefore costs one posted call per batch, not per piece.

#include "agent/office/LiveStream.h"
#include "ui/bridge/MainAnchor.h"

#include <functional>
#include <memory>
#include <vector>

namespace didid {

class LiveBridge {
public:
    using Batch = std::function<void(const std::vector<LiveEvent>&)>;

    LiveBridge(const std::shared_ptr<LiveFeed>& feed, std::shared_ptr<MainAnchor> anchor, Batch onBatch);
    // Ends the subscription; a drain already posted finds nothing to do.
    ~LiveBridge();
    LiveBridge(const LiveBridge&) = delete;
    LiveBridge& operator=(const LiveBridge&) = delete;

    // Events lost because the interface fell more than the buffer behind.
    size_t dropped() const { return stream_->dropped(); }
    // Posted drains so far (for tests and benchmarks).
    size_t drains() const { return drains_; }

private:
    struct Shared {
        std::unique_ptr<LiveStream> stream;
        Batch onBatch;
    };
    std::shared_ptr<Shared> shared_;
    LiveStream* stream_ = nullptr;
    size_t drains_ = 0;
};

} // namespace didid
