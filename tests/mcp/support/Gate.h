#pragma once

#include "support/TestRuntime.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>

#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace didid::test {

// A door coroutines wait at without holding a thread, until a test opens it.
class Gate {
public:
    // `strand`: a serial executor of its own.
    explicit Gate(asio::any_io_executor strand) : strand_(std::move(strand)), timer_(strand_) {
        timer_.expires_at(asio::steady_timer::time_point::max());
    }
    asio::awaitable<void> wait() {
        co_await asio::post(strand_, asio::use_awaitable);
        {
            std::lock_guard lock(mutex_);
            ++waiting_;
        }
        arrived_.notify_all();
        if (!open_) {
            asio::error_code ec;
            co_await timer_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        }
    }
    // Returns once the opening is over: the waiters it lets through may let the test end, and
    // the gate with it, while the opening still touches the timer.
    void open() {
        asio::post(strand_, [this] {
            open_ = true;
            timer_.cancel();
        });
        sync(strand_);
    }
    // Coroutines that reached the gate so far.
    int waiting() const { return waiting_; }
    // Whether `count` coroutines reach the gate within `limit`.
    bool untilWaiting(int count, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, limit, [&] { return waiting_ >= count; });
    }

private:
    asio::any_io_executor strand_;
    asio::steady_timer timer_;
    bool open_ = false;
    std::atomic<int> waiting_{0};
    std::mutex mutex_;
    std::condition_variable arrived_;
};

} // namespace didid::test
