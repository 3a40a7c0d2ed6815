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

// The starters the interface uses, each one admission and one end of a job
// (ui/bridge/InterfaceJob.h): a refused job's `done` gets JobGroup::refusal() on the
// anchor's thread, like any other end.
namespace detail {
template <class T> void refuseOnAnchor(const std::shared_ptr<MainAnchor>& anchor, const JobEnd<T>& done) {
    anchor->post([done] { done(std::nullopt, JobGroup::refusal()); });
}
} // namespace detail

// Runs blocking `work` on the runtime's pool and hands its result (or failure) to `done`
// on the anchor's thread. The work counts among the interface's jobs (which the quit waits
// for); once they are closed it is not started and `done` gets the refusal.
template <class T>
void runInBackground(std::shared_ptr<MainAnchor> anchor, Runtime& runtime, std::function<T()> work,
                     std::function<void(std::optional<T>, std::exception_ptr)> done) {
    if (!startJob<T>(runtime, JobAdmission::counted, std::move(work), onAnchor<T>(anchor, done)))
        detail::refuseOnAnchor<T>(anchor, done);
}

// Runs a coroutine on a strand of the runtime and hands its result (or failure) to
// `done` on the anchor's thread; counted among the interface's jobs as runInBackground.
template <class T>
void runAwaitable(std::shared_ptr<MainAnchor> anchor, Runtime& runtime, asio::awaitable<T> work,
                  std::function<void(std::optional<T>, std::exception_ptr)> done) {
    if (!startJob<T>(runtime, JobAdmission::counted, std::move(work), onAnchor<T>(anchor, done)))
        detail::refuseOnAnchor<T>(anchor, done);
}

// A read (a refresh, a folder's facts, a scan) the interface starts: counted among its jobs
// as runAwaitable, but cancelled when the quit closes them. The quit stops the read's child
// processes (see runProcess) and drops what it found: `done` then never runs, so the quit
// waits for the write the CEO pressed, never for a slow read. Refused once they are closed.
template <class T>
void runRead(std::shared_ptr<MainAnchor> anchor, Runtime& runtime, asio::awaitable<T> work,
             std::function<void(std::optional<T>, std::exception_ptr)> done) {
    if (!startJob<T>(runtime, JobAdmission::cancellable, std::move(work), onAnchor<T>(anchor, done)))
        detail::refuseOnAnchor<T>(anchor, done);
}

// The same for a blocking read on the pool: once cancelled it is not started if it waits
// still, and what it found is dropped.
template <class T>
void runReadInBackground(std::shared_ptr<MainAnchor> anchor, Runtime& runtime, std::function<T()> work,
                         std::function<void(std::optional<T>, std::exception_ptr)> done) {
    if (!startJob<T>(runtime, JobAdmission::cancellable, std::move(work), onAnchor<T>(anchor, done)))
        detail::refuseOnAnchor<T>(anchor, done);
}

// Runs an engine coroutine on the runtime and hands its end (failure or none) to `done`
// on the anchor's thread, uncounted: the quit's own steps, which run after the interface's
// jobs were closed.
inline void runShutdownStep(std::shared_ptr<MainAnchor> anchor, Runtime& runtime, asio::awaitable<void> work,
                            std::function<void(std::exception_ptr)> done) {
    (void)startJob(runtime, JobAdmission::uncounted, std::move(work), onAnchor(std::move(anchor), std::move(done)));
}

// The same for an engine action the CEO started, counted among the interface's jobs as
// runInBackground, so the quit waits for it; once they are closed `done` gets the refusal.
inline void runEngine(std::shared_ptr<MainAnchor> anchor, Runtime& runtime, asio::awaitable<void> work,
                      std::function<void(std::exception_ptr)> done) {
    if (!startJob(runtime, JobAdmission::counted, std::move(work), onAnchor(anchor, done)))
        anchor->post([done] { done(JobGroup::refusal()); });
}

} // namespace didid
