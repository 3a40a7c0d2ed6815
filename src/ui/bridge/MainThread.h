#pragma once

// How core results reach the interface's thread: posted through the anchor of the
// interface object that asked, and dropped when that object is gone.

#include "core/db/ValueObservation.h"
#include "core/runtime/Runtime.h"
#include "ui/bridge/InterfaceJob.h"
#include "ui/bridge/MainAnchor.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace didid {

// The least time between two fetches of one of the interface's observations: one frame.
inline constexpr std::chrono::milliseconds kObservationFrame{16};

namespace detail {
// Fetches on the runtime's blocking pool, at most once a frame.
inline ObservationExecutor poolExecutor(Runtime& runtime) {
    return [&pool = runtime.blockingPool()](std::function<void()> job) { asio::post(pool, std::move(job)); };
}
inline ObservationPace framePace(Runtime& runtime) {
    return ObservationPace{runtime.sharedScheduler(), runtime.executor(), kObservationFrame};
}
// Posts each value to the anchor's thread, where it is dropped once `flag` says the handle
// was cancelled. The flag is set on that thread once the handle exists, and read only there:
// a first result may be posted before it is set.
template <class T>
std::function<void(T)> postToAnchor(std::shared_ptr<MainAnchor> anchor,
                                    std::shared_ptr<std::shared_ptr<const std::atomic<bool>>> flag,
                                    std::function<void(T)> onValue) {
    return [anchor, flag, onValue = std::move(onValue)](T value) {
        anchor->post([flag, onValue, value = std::move(value)]() mutable {
            if (*flag && (*flag)->load()) return;
            onValue(std::move(value));
        });
    };
}
} // namespace detail

// Observes a value of the database for an object of the interface: the fetch runs on the
// runtime's blocking pool, at most once a frame; each result lands on the anchor's
// thread, never after the handle was cancelled there and never on a destroyed object.
template <class T>
ValueObservationHandle observeOnMain(std::shared_ptr<MainAnchor> anchor, const std::shared_ptr<AppDatabase>& db,
                                     Runtime& runtime, std::function<T(Connection&)> fetch,
                                     std::function<void(T)> onValue, bool removeDuplicates) {
    auto flag = std::make_shared<std::shared_ptr<const std::atomic<bool>>>();
    auto handle = observeValue<T>(db, detail::poolExecutor(runtime), std::move(fetch),
                                  detail::postToAnchor<T>(std::move(anchor), flag, std::move(onValue)),
                                  removeDuplicates, {}, detail::framePace(runtime));
    *flag = handle.cancelledFlag();
    return handle;
}

// The same for a value observed in parts (see observeParts).
template <class T>
ValueObservationHandle observePartsOnMain(std::shared_ptr<MainAnchor> anchor, const std::shared_ptr<AppDatabase>& db,
                                          Runtime& runtime, std::vector<ObservedPart<T>> parts,
                                          std::function<void(T)> onValue, bool removeDuplicates) {
    auto flag = std::make_shared<std::shared_ptr<const std::atomic<bool>>>();
    auto handle = observeParts<T>(db, detail::poolExecutor(runtime), std::move(parts),
                                  detail::postToAnchor<T>(std::move(anchor), flag, std::move(onValue)),
                                  removeDuplicates, {}, detail::framePace(runtime));
    *flag = handle.cancelledFlag();
    return handle;
}

// The starters the interface uses: a job of its kind (ui/bridge/InterfaceJob.h) whose end
// is handed to `done` on the anchor's thread, dropped once the anchor's object is gone. A
// refused job's `done` gets JobGroup::refusal() there too, like any other end, and its
// handle is empty.
namespace detail {
template <class T> void refuseOnAnchor(const std::shared_ptr<MainAnchor>& anchor, const JobEnd<T>& done) {
    anchor->post([done] { done(std::nullopt, JobGroup::refusal()); });
}
} // namespace detail

// Blocking work on the runtime's pool.
template <class T>
JobHandle startJob(std::shared_ptr<MainAnchor> anchor, Runtime& runtime, JobKind kind, std::function<T()> work,
                   JobEnd<T> done) {
    auto handle = startJob<T>(runtime, kind, std::move(work), onAnchor<T>(anchor, done));
    if (!handle) detail::refuseOnAnchor<T>(anchor, done);
    return handle;
}

// A coroutine on a strand of its own.
template <class T>
JobHandle startJob(std::shared_ptr<MainAnchor> anchor, Runtime& runtime, JobKind kind, asio::awaitable<T> work,
                   JobEnd<T> done) {
    auto handle = startJob<T>(runtime, kind, std::move(work), onAnchor<T>(anchor, done));
    if (!handle) detail::refuseOnAnchor<T>(anchor, done);
    return handle;
}

// The same for a coroutine with no result (an engine action, a step of the quit).
inline JobHandle startJob(std::shared_ptr<MainAnchor> anchor, Runtime& runtime, JobKind kind,
                          asio::awaitable<void> work, VoidJobEnd done) {
    auto handle = startJob(runtime, kind, std::move(work), onAnchor(anchor, done));
    if (!handle) anchor->post([done] { done(JobGroup::refusal()); });
    return handle;
}

} // namespace didid
