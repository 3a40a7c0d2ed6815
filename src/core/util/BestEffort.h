#pragma once

#include "core/text/ErrorText.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace didid {

// Work whose failure must not stop its caller (a cleanup, a courtesy note, a cache). A
// failure is never silent: it is written to standard error with its reason, counted per
// reason, and once one reason has failed `bestEffortPersistentAfter` times in a row (no
// success between) the sink hears about it, once, until that reason succeeds again.
inline constexpr uint64_t bestEffortPersistentAfter = 3;

// Told of a persistent failure: the reason and the last failure's text. Runs on the
// failing thread; the application points it at its error feed.
using BestEffortSink = std::function<void(const std::string& why, const std::string& message)>;

// Replaces the sink; returns a ticket for clearBestEffortSink.
uint64_t setBestEffortSink(BestEffortSink sink);
// Removes the sink, unless another one replaced it since `ticket` was handed out.
void clearBestEffortSink(uint64_t ticket);

// Records the outcome of one best-effort attempt (for failures caught by hand).
void bestEffortFailed(std::string_view why, std::string_view message);
void bestEffortSucceeded(std::string_view why);

// Failures recorded for `why` since the process started.
uint64_t bestEffortFailures(std::string_view why);

// Runs `work`; any exception is recorded under `why` and swallowed. True when it ran through.
template <class F> bool bestEffort(std::string_view why, F&& work) noexcept {
    try {
        std::forward<F>(work)();
    } catch (...) {
        bestEffortFailed(why, describeCurrentException());
        return false;
    }
    bestEffortSucceeded(why);
    return true;
}

// The same for a coroutine's step: `co_await bestEffortAsync("why", git.run(...))`.
template <class T> asio::awaitable<bool> bestEffortAsync(std::string why, asio::awaitable<T> work) {
    try {
        co_await std::move(work);
    } catch (...) {
        bestEffortFailed(why, describeCurrentException());
        co_return false;
    }
    bestEffortSucceeded(why);
    co_return true;
}

} // namespace didid
