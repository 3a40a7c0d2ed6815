#pragma once

#include <chrono>
#include <cstddef>

namespace didid {

// Whether a reader pauses before its next read: while the child writes less than `below`
// bytes a `pause`, each read waits that long after the last, so a child writing many small
// pieces wakes its reader once a pause, not once a piece. A child writing faster is never
// paused: a pause would only leave its pipe full and the child blocked.
class ReadPacer {
public:
    using Clock = std::chrono::steady_clock;

    explicit ReadPacer(std::chrono::milliseconds pause, size_t below = 4096) : pause_(pause), below_(below) {}

    // After a read of `n` bytes at `now`.
    bool pauseAfter(size_t n, Clock::time_point now) {
        if (pause_.count() <= 0) return false;
        if (!started_ || now - windowStart_ >= pause_) {
            lastWindowBytes_ = started_ && now - windowStart_ < 2 * pause_ ? windowBytes_ : 0;
            windowStart_ = now;
            windowBytes_ = 0;
            started_ = true;
        }
        windowBytes_ += n;
        return windowBytes_ < below_ && lastWindowBytes_ < below_;
    }
    std::chrono::milliseconds pause() const { return pause_; }

private:
    std::chrono::milliseconds pause_;
    size_t below_;
    bool started_ = false;
    Clock::time_point windowStart_{};
    // The bytes read in the current window of `pause` and in the one before it.
    size_t windowBytes_ = 0;
    size_t lastWindowBytes_ = 0;
};

} // namespace didid
