/*
 * Counts background coroutines so that a shutdown can wait for them. spawn counts the work before
 * starting it, and whichever comes last, close or the end of the final task, wakes those waiting
 * in drained.
 */
#include "agent/engine/TaskGroup.h"

namespace didid {

TaskGroup::TaskGroup(Runtime& runtime) : runtime_(runtime) {}

void TaskGroup::State::finished() {
    std::vector<OneShot<bool>> waiters;
    {
        MutexLock lock(mutex);
        if (--running > 0 || !closed) return;
        waiters.swap(drained);
    }
    for (auto& w : waiters) w.set(true);
}

asio::awaitable<void> TaskGroup::counted(std::shared_ptr<State> state, asio::awaitable<void> work) {
    // Counted off also when the frame is destroyed unfinished (a runtime shut down under it).
    struct Done {
        // Shares ownership of the state, so counting off still works when the TaskGroup itself is
        // gone.
        std::shared_ptr<State> state;
        ~Done() { state->finished(); }
    } done{std::move(state)};
    co_await std::move(work);
}

bool TaskGroup::spawn(asio::any_io_executor ex, asio::awaitable<void> work, std::string where) {
    {
        MutexLock lock(state_->mutex);
        if (state_->closed) return false;
        // Counted under the same lock as the closed check, so a close in between cannot miss this
        // task.
        ++state_->running;
    }
    runtime_.spawn(std::move(ex), counted(state_, std::move(work)), std::move(where));
    return true;
}

void TaskGroup::close() {
    std::vector<OneShot<bool>> waiters;
    {
        MutexLock lock(state_->mutex);
        state_->closed = true;
        if (state_->running == 0) waiters.swap(state_->drained);
    }
    // Set outside the lock, so a woken waiter can call into the group without finding the mutex
    // held.
    for (auto& w : waiters) w.set(true);
}

asio::awaitable<void> TaskGroup::drained() {
    OneShot<bool> done;
    {
        MutexLock lock(state_->mutex);
        if (state_->closed && state_->running == 0) co_return;
        state_->drained.push_back(done);
    }
    co_await done.wait();
}

size_t TaskGroup::running() const {
    MutexLock lock(state_->mutex);
    return state_->running;
}

} // namespace didid
