/*
 * Chains jobs per key through one-shot signals. enqueue hands a job its predecessor's signal and
 * leaves the job's own as the key's new tail; waitFor suspends the job's coroutine until the
 * predecessor reaches finish. The queue's mutex guards the map of tails, while every signal has a
 * lock of its own.
 */
#include "git/RepoQueue.h"

#include <asio/any_io_executor.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>

#include <vector>

namespace didid {

class RepoQueue::Signal {
public:
    void set() {
        std::vector<std::function<void()>> waiters;
        {
            MutexLock lock(mutex_);
            if (done_) return;
            done_ = true;
            waiters.swap(waiters_);
        }
        // Called after the lock is released, so a callback that touches this signal again cannot
        // deadlock.
        for (auto& w : waiters) w();
    }

    // Calls `wake` once the signal is set (at once when it already is).
    void onSet(std::function<void()> wake) {
        {
            MutexLock lock(mutex_);
            if (!done_) {
                waiters_.push_back(std::move(wake));
                return;
            }
        }
        wake();
    }

private:
    Mutex mutex_;
    bool done_ GUARDED_BY(mutex_) = false;
    std::vector<std::function<void()>> waiters_ GUARDED_BY(mutex_);
};

RepoQueue::Turn RepoQueue::enqueue(const std::string& key) {
    auto mine = std::make_shared<Signal>();
    MutexLock lock(mutex_);
    auto& tail = tails_[key];
    // The old tail is copied before it is replaced; for a new key it is null, and run then starts
    // without waiting.
    Turn turn{tail, mine};
    tail = mine;
    return turn;
}

void RepoQueue::finish(const std::shared_ptr<Signal>& signal) { signal->set(); }

// Resumes the waiter on its own executor once the signal is set.
asio::awaitable<void> RepoQueue::waitFor(std::shared_ptr<Signal> signal) {
    return asio::async_initiate<decltype(asio::use_awaitable), void()>(
        [signal](auto handler) {
            auto work = asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked);
            // std::function needs a copyable target and the handler can only be moved, so it is
            // held through a shared pointer.
            auto shared = std::make_shared<decltype(handler)>(std::move(handler));
            signal->onSet([shared, work] { asio::post(work, [shared] { (*shared)(); }); });
        },
        asio::use_awaitable);
}

} // namespace didid
