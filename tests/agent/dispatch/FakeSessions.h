#pragma once

// Agent sessions that the tests drive by hand: a wake composes (and so marks) the
// employee's wake, then waits until the test finishes it.

#include "agent/dispatch/DispatchSessions.h"
#include "core/query/EngineQueries.h"
#include "core/query/Q.h"
#include "core/db/AppDatabase.h"
#include "core/ids/IDGen.h"
#include "core/runtime/Runtime.h"
#include "core/util/ThreadSafety.h"

#include <asio/async_result.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/use_future.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <map>
#include <set>
#include <thread>
#include <vector>

namespace didid::test {

// Polls until `done` holds (our asynchronous work finishing, never a timer of ours).
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// Runs a coroutine on `ex` and waits for its result.
template <class T> T sync(asio::any_io_executor ex, asio::awaitable<T> work) {
    return asio::co_spawn(ex, std::move(work), asio::use_future).get();
}

// Suspended coroutines that the test resumes by key.
class Gates {
public:
    // `registered` runs once the waiter can be opened.
    asio::awaitable<void> wait(std::string key, std::function<void()> registered = {}) {
        auto ex = co_await asio::this_coro::executor;
        co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
            [this, key, ex, registered](auto handler) {
                auto h = std::make_shared<decltype(handler)>(std::move(handler));
                {
                    MutexLock lock(mutex_);
                    waiting_[key].push_back([h, ex] { asio::post(ex, [h] { std::move (*h)(); }); });
                }
                if (registered) registered();
                changed();
            },
            asio::use_awaitable);
    }
    // Resumes the oldest waiter of `key`; false when none waits.
    bool open(const std::string& key) {
        std::function<void()> resume;
        {
            MutexLock lock(mutex_);
            auto it = waiting_.find(key);
            if (it == waiting_.end() || it->second.empty()) return false;
            resume = std::move(it->second.front());
            it->second.erase(it->second.begin());
        }
        changed();
        resume();
        return true;
    }
    // Destroys every waiter unresumed. A waiter holds its coroutine's frames, and those hold
    // what awaits the fake (the dispatcher, which holds the fake): without this the cycle
    // outlives the test.
    void drop() {
        std::map<std::string, std::vector<std::function<void()>>> gone;
        {
            MutexLock lock(mutex_);
            gone.swap(waiting_);
        }
    }
    size_t waiting(const std::string& key) const {
        MutexLock lock(mutex_);
        auto it = waiting_.find(key);
        return it == waiting_.end() ? 0 : it->second.size();
    }
    // Checks `done` now and after each waiter comes (its `registered` run) or is let
    // through, until it holds; false once `limit` passed.
    bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            uint64_t seen;
            {
                std::lock_guard lock(changeMutex_);
                seen = changes_;
            }
            if (done()) return true;
            std::unique_lock lock(changeMutex_);
            if (!changedCv_.wait_until(lock, end, [&] { return changes_ > seen; })) return done();
        }
    }

private:
    void changed() {
        {
            std::lock_guard lock(changeMutex_);
            ++changes_;
        }
        changedCv_.notify_all();
    }

    mutable Mutex mutex_;
    std::map<std::string, std::vector<std::function<void()>>> waiting_ GUARDED_BY(mutex_);
    mutable std::mutex changeMutex_;
    mutable std::condition_variable changedCv_;
    uint64_t changes_ = 0;
};

class FakeSessions final : public DispatchSessions {
public:
    FakeSessions(Runtime& rt, std::shared_ptr<AppDatabase> db) : rt_(rt), db_(std::move(db)) {}

    asio::awaitable<bool> takeover(std::string id) override {
        if (gateTakeover_) co_await takeoverGates.wait(id);
        MutexLock lock(mutex_);
        co_return takenOver_.contains(id);
    }
    asio::awaitable<int> activeRuns(std::string id) override {
        MutexLock lock(mutex_);
        auto it = active_.find(id);
        co_return it == active_.end() ? 0 : it->second;
    }
    asio::awaitable<bool> runWake(std::string id) override {
        // Takes what a wake would: every unread office message and answer (informs only
        // ride along), marked delivered.
        bool took = co_await rt_.offload([db = db_, id] {
            return db->write([&](Connection& c) {
                auto messages = Q::officeUnread(c, id);
                auto answers = Q::undeliveredAnswers(c, id);
                bool work = !answers.empty();
                for (auto& m : messages) work = work || didid::wakes(m.act);
                if (!work) return false;
                std::string runId = IDGen::make(std::chrono::system_clock::now());
                for (auto& m : messages) Q::markDelivered(c, m.id, runId, systemClock().now());
                for (auto& a : answers) Q::markAnswerDelivered(c, a.id);
                return true;
            });
        });
        co_await wakeGates.wait(id, [this, id] {
            MutexLock lock(mutex_);
            wakes_.push_back(id);
        });
        co_return took;
    }
    asio::awaitable<void> runChat(std::string id, std::string session) override {
        {
            MutexLock lock(mutex_);
            chats_.push_back({id, session});
        }
        co_return;
    }
    asio::awaitable<void> enforceWarmLimit() override {
        MutexLock lock(mutex_);
        ++warmChecks_;
        co_return;
    }

    void setTakeover(const std::string& id, bool on) {
        MutexLock lock(mutex_);
        if (on) takenOver_.insert(id);
        else takenOver_.erase(id);
    }
    void setActiveRuns(const std::string& id, int n) {
        MutexLock lock(mutex_);
        active_[id] = n;
    }
    void gateTakeover(bool on) { gateTakeover_ = on; }
    std::vector<std::string> wakes() const {
        MutexLock lock(mutex_);
        return wakes_;
    }
    size_t wakeCount() const { return wakes().size(); }
    // Whether `n` wakes have come within `limit` (looked at as each one comes).
    bool untilWoken(size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        return wakeGates.until([&] { return wakeCount() >= n; }, limit);
    }
    std::vector<std::pair<std::string, std::string>> chats() const {
        MutexLock lock(mutex_);
        return chats_;
    }

    Gates wakeGates;
    Gates takeoverGates;
    void dropWaiters() {
        wakeGates.drop();
        takeoverGates.drop();
    }

private:
    Runtime& rt_;
    std::shared_ptr<AppDatabase> db_;
    std::atomic<bool> gateTakeover_{false};
    mutable Mutex mutex_;
    std::set<std::string> takenOver_ GUARDED_BY(mutex_);
    std::map<std::string, int> active_ GUARDED_BY(mutex_);
    std::vector<std::string> wakes_ GUARDED_BY(mutex_);
    std::vector<std::pair<std::string, std::string>> chats_ GUARDED_BY(mutex_);
    int warmChecks_ GUARDED_BY(mutex_) = 0;
};

} // namespace didid::test
