#pragma once

#include "core/util/ThreadSafety.h"

#include <asio/awaitable.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace didid {

// Runs jobs one after another per repository key; different keys run in parallel.
// The key is the path exactly as given (no resolving), so two spellings of one folder
// are two keys. Each job runs as part of its caller's coroutine, on the caller's
// executor; a job waiting for its turn holds no thread (it resumes through the earlier
// job's completion), and one that suspends inside keeps the key until it returns.
// Owned by the git service that serialises through it (no process-wide instance).
class RepoQueue {
public:
    // Runs `job` after every job chained earlier for `key` has finished (failed ones
    // included); returns its value or rethrows its error. Jobs are never cancelled.
    template <class T> asio::awaitable<T> run(std::string key, std::function<asio::awaitable<T>()> job);

    // Set once a job finished; wakes every waiter on its own executor.
    class Signal;

private:
    struct Turn {
        std::shared_ptr<Signal> previous;
        std::shared_ptr<Signal> mine;
    };
    // Takes the key's tail and puts this job's signal in its place, in one step.
    Turn enqueue(const std::string& key);
    static asio::awaitable<void> waitFor(std::shared_ptr<Signal> signal);
    static void finish(const std::shared_ptr<Signal>& signal);

    Mutex mutex_;
    std::map<std::string, std::shared_ptr<Signal>> tails_ GUARDED_BY(mutex_);
};

template <class T> asio::awaitable<T> RepoQueue::run(std::string key, std::function<asio::awaitable<T>()> job) {
    Turn turn = enqueue(key);
    struct Done {
        std::shared_ptr<Signal> signal;
        ~Done() { RepoQueue::finish(signal); }
    } done{turn.mine};
    if (turn.previous) co_await waitFor(turn.previous);
    co_return co_await job();
}

} // namespace didid
