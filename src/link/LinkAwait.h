#pragma once

// A one-shot wake-up for a coroutine that waits on state kept on a strand.

#include <asio/any_io_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <functional>
#include <memory>

namespace didid::linkdetail {

// Suspends the calling coroutine until `slot` is called; `slot` must then be called on
// the coroutine's executor context or later (it posts the resumption there).
inline asio::awaitable<void> suspendInto(std::function<void()>& slot) {
    auto ex = co_await asio::this_coro::executor;
    co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
        [&slot, ex](auto handler) {
            auto h = std::make_shared<decltype(handler)>(std::move(handler));
            slot = [h, ex] { asio::post(ex, [h] { std::move(*h)(); }); };
        },
        asio::use_awaitable);
}

// Calls and clears a wake-up slot, if one is set.
inline void wake(std::function<void()>& slot) {
    if (!slot) return;
    auto f = std::move(slot);
    slot = nullptr;
    f();
}

} // namespace didid::linkdetail
