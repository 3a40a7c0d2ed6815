/*
 * Matches each permission decision with the coroutine waiting for it, through one slot per item id
 * in slots_, which lock_ guards. expect() may open the slot beforehand; wait() then either takes a
 * decision already kept there or stores its resume function and sets a timer. resolve() and the
 * timer both end in finish(), where removing the slot under the lock lets just one of them resume
 * the waiter. Timers and waiters are called with the lock released.
 */
#include "agent/office/PermissionBroker.h"

#include "core/runtime/Scheduler.h"

#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace didid {

PermissionBroker::PermissionBroker(std::shared_ptr<Scheduler> scheduler) : scheduler_(std::move(scheduler)) {}

std::shared_ptr<PermissionBroker> PermissionBroker::makeRealTime() {
    // The real scheduler runs each timer on the executor it is given, here the waiter's.
    return std::make_shared<PermissionBroker>(makeRealScheduler(asio::any_io_executor()));
}

PermissionBroker::~PermissionBroker() {
    std::map<std::string, Slot> left;
    {
        MutexLock lock(lock_);
        // Taken out under the lock, so the timers are cancelled without holding it.
        left.swap(slots_);
    }
    for (auto& [id, slot] : left)
        if (slot.timer) slot.timer->cancel();
}

void PermissionBroker::expect(const std::string& itemId) {
    MutexLock lock(lock_);
    // A slot that already exists is left alone, with its kept decision or its waiter.
    slots_.try_emplace(itemId);
}

void PermissionBroker::forget(const std::string& itemId) {
    MutexLock lock(lock_);
    auto it = slots_.find(itemId);
    // A slot with a resume function has a suspended coroutine behind it; erasing it would leave
    // nothing to wake that coroutine.
    if (it != slots_.end() && !it->second.resume) slots_.erase(it);
}

asio::awaitable<std::optional<PermissionDecision>> PermissionBroker::wait(std::string itemId,
                                                                        Duration timeout) {
    auto ex = co_await asio::this_coro::executor;
    co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(std::optional<PermissionDecision>)>(
        [this, itemId, ex, timeout](auto handler) {
            // std::function needs a copyable callable and the handler may be move-only, so the
            // closure holds it through a shared pointer.
            auto h = std::make_shared<decltype(handler)>(std::move(handler));
            // Whoever decides (any thread), the waiter resumes on its own executor.
            Resume resume = [h, ex](std::optional<PermissionDecision> decision) {
                asio::post(ex, [h, decision = std::move(decision)]() mutable { std::move(*h)(std::move(decision)); });
            };
            start(itemId, ex, std::move(resume), timeout);
        },
        asio::use_awaitable);
}

void PermissionBroker::start(const std::string& itemId, asio::any_io_executor ex, Resume resume,
                             Duration timeout) {
    std::optional<PermissionDecision> early;
    {
        MutexLock lock(lock_);
        auto& slot = slots_[itemId];
        if (slot.early) {
            // Moved out before the erase, which destroys what `slot` refers to.
            early = std::move(slot.early);
            slots_.erase(itemId);
        } else {
            slot.resume = resume;
        }
    }
    if (early) {
        resume(std::move(early));
        return;
    }
    std::weak_ptr<PermissionBroker> weak = weak_from_this();
    auto timer = scheduler_->after(timeout, std::move(ex), [weak, itemId] {
        if (auto self = weak.lock()) self->finish(itemId, std::nullopt);
    });
    {
        // The lock was free while the timer was made, so finish() may have erased the slot; the
        // timer is stored only if the waiter is still there.
        MutexLock lock(lock_);
        auto it = slots_.find(itemId);
        if (it != slots_.end() && it->second.resume) {
            it->second.timer = timer;
            return;
        }
    }
    // Decided while the timer was being set up.
    timer->cancel();
}

bool PermissionBroker::resolve(const std::string& itemId, PermissionDecision decision) {
    return finish(itemId, std::move(decision));
}

bool PermissionBroker::finish(const std::string& itemId, std::optional<PermissionDecision> decision) {
    Resume resume;
    std::shared_ptr<TimerHandle> timer;
    {
        MutexLock lock(lock_);
        auto it = slots_.find(itemId);
        // Whichever of a decision and a time-out comes second ends here.
        if (it == slots_.end()) return false;
        if (!it->second.resume) {
            // Expected but not waiting yet: keep the first decision for the waiter.
            if (!decision || it->second.early) return false;
            it->second.early = std::move(decision);
            return true;
        }
        resume = std::move(it->second.resume);
        timer = std::move(it->second.timer);
        slots_.erase(it);
    }
    if (timer) timer->cancel();
    bool delivered = decision.has_value();
    resume(std::move(decision));
    return delivered;
}

size_t PermissionBroker::pendingCount() const {
    MutexLock lock(lock_);
    return slots_.size();
}

} // namespace didid
