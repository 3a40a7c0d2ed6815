/*
 * Runs an I/O context on one thread of its own and passes time control to a manual scheduler held
 * through its declared base type.
 */
#include "agent/office/ManualTime.h"

#include "core/runtime/Scheduler.h"

namespace didid::test {

ManualTime::ManualTime() : scheduler_(std::make_shared<ManualScheduler>()) {
    // Without the guard, run() would return at once, as nothing is queued yet.
    guard_.emplace(io_.get_executor());
    thread_ = std::thread([this] { io_.run(); });
}

ManualTime::~ManualTime() {
    guard_.reset();
    io_.stop();
    thread_.join();
}

void ManualTime::advance(std::chrono::milliseconds by) { static_cast<ManualScheduler&>(*scheduler_).advance(by); }

size_t ManualTime::pendingTimers() const { return static_cast<const ManualScheduler&>(*scheduler_).pending(); }

bool ManualTime::untilTimers(const std::function<bool()>& done) const {
    return static_cast<const ManualScheduler&>(*scheduler_).waitUntil(done, std::chrono::seconds(20));
}

} // namespace didid::test
