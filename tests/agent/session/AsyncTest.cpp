// The session layer's bridges between callbacks and coroutines, when the runtime stops
// under them.

#include "agent/session/Async.h"
#include "core/runtime/Runtime.h"

#include <gtest/gtest.h>

#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <future>
#include <memory>
#include <utility>
#include <vector>

using namespace didid;

// A stop of every session that gave up waiting: the runtime stops while a piece still runs.
// The pieces go with the runtime's queues, and the coroutine waiting for them must go too,
// not be kept by its own wait.
TEST(AwaitAll, AWaitCutShortByTheRuntimeStoppingIsFreedWithIt) {
    auto rt = std::make_unique<Runtime>(Runtime::Options{.ioThreads = 1, .blockingThreads = 1});
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> weak = held;
    std::promise<void> started;
    auto forever = [](Runtime* rt, std::promise<void>* started) -> asio::awaitable<void> {
        asio::steady_timer timer(rt->io(), std::chrono::hours(1));
        started->set_value();
        co_await timer.async_wait(asio::use_awaitable);
    };
    auto waiting = [](std::shared_ptr<int> held, Runtime* rt,
                      asio::awaitable<void> piece) -> asio::awaitable<void> {
        std::vector<std::pair<asio::any_io_executor, asio::awaitable<void>>> work;
        work.emplace_back(rt->makeStrand(), std::move(piece));
        co_await awaitAll(std::move(work));
        (void)held;
    };
    rt->spawn(rt->executor(), waiting(std::move(held), rt.get(), forever(rt.get(), &started)), "test");
    started.get_future().wait();
    rt->shutdown();
    rt.reset();
    EXPECT_TRUE(weak.expired());
}
