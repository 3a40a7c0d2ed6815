#pragma once

// The engine's background coroutines (chats, worktree preparation, routine passes, the
// tool search, the stop of one employee): each is counted while it runs; closing the
// group refuses new ones and waits for the rest, so none outlives the engine's shutdown.

#include "agent/session/Async.h"
#include "core/runtime/Runtime.h"
#include "core/util/ThreadSafety.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <memory>
#include <string>
#include <vector>

namespace didid {

class TaskGroup {
public:
    explicit TaskGroup(Runtime& runtime);

    // Starts `work` on `ex`; a failure it ends with goes to the error feed under `where`.
    // Once the group is closed the work is dropped unstarted and false comes back.
    bool spawn(asio::any_io_executor ex, asio::awaitable<void> work, std::string where);
    // Refuses new work from now on.
    void close();
    // Completes when the group is closed and every started task has ended.
    asio::awaitable<void> drained();
    size_t running() const;

private:
    struct State {
        Mutex mutex;
        size_t running GUARDED_BY(mutex) = 0;
        bool closed GUARDED_BY(mutex) = false;
        std::vector<OneShot<bool>> drained GUARDED_BY(mutex);
        void finished();
    };
    static asio::awaitable<void> counted(std::shared_ptr<State> state, asio::awaitable<void> work);

    Runtime& runtime_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace didid
