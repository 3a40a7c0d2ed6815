#pragma once

// Blocking office work (database reads and writes, office operations) from a tool's
// coroutine: it runs on the runtime's pool and the coroutine resumes on its own executor.

#include <asio/awaitable.hpp>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace didid {

class Runtime;

asio::awaitable<void> runBlocking(Runtime& runtime, std::function<void()> work);

template <class F>
auto offload(Runtime& runtime, F work) -> asio::awaitable<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
        co_await runBlocking(runtime, std::move(work));
    } else {
        std::optional<R> result;
        co_await runBlocking(runtime, [&result, &work] { result.emplace(work()); });
        co_return std::move(*result);
    }
}

} // namespace didid
