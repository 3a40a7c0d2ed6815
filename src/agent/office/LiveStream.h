#pragma once

// One subscription of the live feed as a bounded stream: events wait in the
// subscriber's own buffer (at most `capacity`, 500 by default; when it is full the oldest
// streamed text is dropped, or the oldest event when it holds none) until the consumer
// takes them. The sender never waits for the
// consumer. Destroying the stream (or close()) ends the subscription.

#include "agent/session/LiveFeed.h"
#include "core/util/ThreadSafety.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace didid {

class LiveStream {
public:
    static constexpr size_t kDefaultCapacity = 500;

    // Subscribes to `feed`; sees only events sent from now on.
    static std::unique_ptr<LiveStream> open(const std::shared_ptr<LiveFeed>& feed,
                                            size_t capacity = kDefaultCapacity);
    ~LiveStream();
    LiveStream(const LiveStream&) = delete;
    LiveStream& operator=(const LiveStream&) = delete;

    // The oldest buffered event, or nothing when the buffer is empty.
    std::optional<LiveEvent> next();
    // Every buffered event, oldest first.
    std::vector<LiveEvent> drain();
    // Called on the sender's thread, outside any lock, when an event lands in an empty
    // buffer; it should only post a drain to the consumer's own thread.
    void onReady(std::function<void()> ready);
    // Ends the subscription; buffered events stay readable. Safe after the feed is gone.
    void close();
    // Events dropped because the buffer was full.
    size_t dropped() const;

private:
    struct State {
        Mutex mutex;
        std::deque<LiveEvent> buffer GUARDED_BY(mutex);
        size_t capacity = kDefaultCapacity;
        size_t dropped GUARDED_BY(mutex) = 0;
        std::function<void()> ready GUARDED_BY(mutex);
    };

    LiveStream(std::weak_ptr<LiveFeed> feed, std::shared_ptr<State> state, uint64_t id)
        : feed_(std::move(feed)), state_(std::move(state)), id_(id) {}

    std::weak_ptr<LiveFeed> feed_;
    std::shared_ptr<State> state_;
    uint64_t id_ = 0;
    bool open_ = true;
};

} // namespace didid
