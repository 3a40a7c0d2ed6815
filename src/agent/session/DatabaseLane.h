#pragma once

// Where the database work of one employee's session, its conversations and their agent
// processes runs: a serial lane on the runtime's blocking pool, never their strands (an
// I/O thread must not wait for SQLite). Work handed to one lane runs one piece at a time,
// in the order it was handed over, so the employee's rows are committed in the order its
// steps wrote them, and what follows a commit runs after it.

#include "core/runtime/Runtime.h"

#include <asio/awaitable.hpp>
#include <asio/bind_executor.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace didid {

class DatabaseLane {
public:
    explicit DatabaseLane(Runtime& runtime) : lane_(asio::make_strand(runtime.blockingPool().get_executor())) {}

    // Hands `work` over and returns at once; `work` reports its own failures.
    template <class F> void post(F work) const { asio::post(lane_, std::move(work)); }

    // Hands `work` over; the awaiting coroutine resumes on its own executor with the
    // result or the exception once `work`, and so everything handed over before it, ran.
    template <class F> auto run(F work) const -> asio::awaitable<std::invoke_result_t<F&>>;

    // Resumes once everything handed over so far ran.
    asio::awaitable<void> drained() const {
        co_await run([] {});
    }

private:
    asio::strand<asio::thread_pool::executor_type> lane_;
};

template <class F> auto DatabaseLane::run(F work) const -> asio::awaitable<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    auto home = co_await asio::this_coro::executor;
    // The completion is bound to the lane: the work below runs there, then the coroutine
    // hops back home.
    co_await asio::post(asio::bind_executor(lane_, asio::use_awaitable));
    std::exception_ptr failure;
    if constexpr (std::is_void_v<R>) {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        co_await asio::post(home, asio::use_awaitable);
        if (failure) std::rethrow_exception(failure);
    } else {
        std::optional<R> result;
        try {
            result.emplace(work());
        } catch (...) {
            failure = std::current_exception();
        }
        co_await asio::post(home, asio::use_awaitable);
        if (failure) std::rethrow_exception(failure);
        co_return std::move(*result);
    }
}

} // namespace didid
