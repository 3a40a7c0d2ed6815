#pragma once

// Where the database work of one employee's session, its conversations and their agent
// processes runs: a serial lane on the runtime's blocking pool, never their strands (an
// I/O thread must not wait for SQLite). Work handed to one lane runs one piece at a time,
// in the order it was handed over, so the employee's rows are committed in the order its
// steps wrote them, and what follows a commit runs after it. A lane may be held while
// rows it handed on wait for a shared commit: later work waits with them, in order. The
// lane's bookkeeping is under a lock, so rows may be handed on and released without a hop
// to the lane when nothing of it waits.

#include "core/runtime/Runtime.h"
#include "core/util/ThreadSafety.h"

#include <asio/awaitable.hpp>
#include <asio/bind_executor.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace didid {

class DatabaseLane {
public:
    explicit DatabaseLane(Runtime& runtime)
        : state_(std::make_shared<State>(asio::make_strand(runtime.blockingPool().get_executor()))) {
        // Work waiting behind a hold that will never be released (the runtime stopped before
        // the held rows were committed) may own the lane's owner, a suspended step holding its
        // session: once no thread is left to run it, it goes.
        runtime.onShutdown([weak = std::weak_ptr<State>(state_)] {
            if (auto state = weak.lock()) abandon(*state);
        });
    }

    // Hands `work` over and returns at once; `work` reports its own failures.
    template <class F> void post(F work) const {
        enqueue(state_, [w = std::make_shared<F>(std::move(work))] { (*w)(); });
    }

    // Hands `work` over; the awaiting coroutine resumes on its own executor with the
    // result or the exception once `work`, and so everything handed over before it, ran.
    template <class F> auto run(F work) const -> asio::awaitable<std::invoke_result_t<F&>>;

    // Resumes once everything handed over so far ran.
    asio::awaitable<void> drained() const {
        co_await run([] {});
    }

    // Hands over work that hands rows on to a shared commit (and holds the lane): it
    // waits only for work handed over before it, not for earlier rows still held, so the
    // rows of several steps can join one commit.
    template <class F> void postGathered(F work) const {
        enqueue(state_, [w = std::make_shared<F>(std::move(work))] { (*w)(); }, true);
    }

    // Called from work running on the lane: work handed over later waits until as many
    // releaseHere() as hold() came.
    void hold() const {
        MutexLock lock(state_->mutex);
        ++state_->holds;
    }
    // From the thread handing rows on: holds the lane at once, with no hop to the lane,
    // when nothing handed over before is still to run there (what postGathered would do
    // first). False leaves the lane as it was.
    bool holdNow() const {
        MutexLock lock(state_->mutex);
        if (state_->queued > 0 || !state_->waiting.empty()) return false;
        ++state_->holds;
        return true;
    }
    // Whether anything handed over is still to run or rows of the lane wait for a commit.
    bool busy() const {
        MutexLock lock(state_->mutex);
        return state_->holds > 0 || state_->queued > 0 || !state_->waiting.empty();
    }
    // Work handed over that waits for the lane (behind a hold or earlier waiting work).
    size_t waitingCount() const {
        MutexLock lock(state_->mutex);
        return state_->waiting.size();
    }
    // From the thread that committed the held rows: runs `first` there at once, then drops
    // one hold. While held, the lane runs nothing but work handing rows on, so `first` still
    // comes before the lane's later work; the lane is woken only when work waits.
    void releaseHere(const std::function<void()>& first) const {
        if (first) first();
        State& s = *state_;
        UniqueLock lock(s.mutex);
        --s.holds;
        if (!runnable(s)) return;
        ++s.queued;
        lock.native().unlock();
        asio::post(s.strand, [state = state_] {
            UniqueLock again(state->mutex);
            drain(*state, again);
        });
    }

private:
    struct Waiting {
        std::function<void()> work;
        bool gathered = false;
    };
    struct State {
        explicit State(asio::strand<asio::thread_pool::executor_type> s) : strand(std::move(s)) {}
        asio::strand<asio::thread_pool::executor_type> strand;
        Mutex mutex;
        int holds GUARDED_BY(mutex) = 0;
        // Pieces posted to the strand and not yet done: while any is, nothing runs elsewhere.
        int queued GUARDED_BY(mutex) = 0;
        std::deque<Waiting> waiting GUARDED_BY(mutex);
    };

    static void abandon(State& s) {
        std::deque<Waiting> dropped;
        {
            MutexLock lock(s.mutex);
            dropped.swap(s.waiting);
        }
        // `dropped`, and whatever it owned, goes here, outside the lock.
    }

    static bool runnable(const State& s) REQUIRES(s.mutex) {
        return !s.waiting.empty() && (s.holds == 0 || s.waiting.front().gathered);
    }
    // On the strand, as a piece counted in `queued`: runs what may run, then is done.
    static void drain(State& s, UniqueLock& lock) REQUIRES(s.mutex) {
        while (runnable(s)) {
            auto next = std::move(s.waiting.front().work);
            s.waiting.pop_front();
            lock.native().unlock();
            next();
            lock.native().lock();
        }
        --s.queued;
    }

    static void enqueue(const std::shared_ptr<State>& state, std::function<void()> work, bool gathered = false) {
        {
            MutexLock lock(state->mutex);
            ++state->queued;
        }
        asio::post(state->strand, [s = state, work = std::move(work), gathered]() mutable {
            {
                MutexLock lock(s->mutex);
                bool wait = gathered ? !s->waiting.empty() : (s->holds > 0 || !s->waiting.empty());
                if (wait) {
                    s->waiting.push_back({std::move(work), gathered});
                    --s->queued;
                    return;
                }
            }
            work();
            MutexLock lock(s->mutex);
            --s->queued;
        });
    }

    std::shared_ptr<State> state_;
};

template <class F> auto DatabaseLane::run(F work) const -> asio::awaitable<std::invoke_result_t<F&>> {
    // The work runs on the lane once the work before it ran; the coroutine waits at home.
    return Runtime::offloadVia([state = state_](std::function<void()> job) { enqueue(state, std::move(job)); },
                               std::move(work));
}

} // namespace didid
