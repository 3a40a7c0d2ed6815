/*
 * Counts jobs through tickets and runs the drained callbacks once the group is closed and the
 * count is zero. Entering raises the count under the lock; the last copy of a ticket lowers it
 * through finished(). Tickets share ownership of the state, so one may outlive the group.
 * Callbacks run outside the lock, since they may enter the group again or drop a ticket.
 */
#include "core/runtime/JobGroup.h"

#include <stdexcept>
#include <utility>

namespace didid {

// One per job, shared by the ticket's copies: the last one to go counts the job off.
struct JobGroup::Ticket::Held {
    Held(std::shared_ptr<State> s, std::optional<uint64_t> c) : state(std::move(s)), cancellable(c) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { state->finished(cancellable); }
    std::shared_ptr<State> state;
    std::optional<uint64_t> cancellable;
};

JobGroup::Ticket::Ticket(std::shared_ptr<State> state, std::optional<uint64_t> cancellable)
    : held_(std::make_shared<Held>(std::move(state), cancellable)) {}

JobGroup::JobGroup() = default;

void JobGroup::State::finished(std::optional<uint64_t> cancellable) {
    std::vector<std::function<void()>> waiters;
    {
        MutexLock lock(mutex);
        // Once close() has taken the cancels out, this finds nothing to erase.
        if (cancellable) cancels.erase(*cancellable);
        // With two jobs out at close, the first to end takes running from 2 to 1 and returns; the
        // second reaches 0 and goes on to the waiters.
        if (--running > 0 || !closed) return;
        waiters.swap(drained);
    }
    for (auto& w : waiters)
        w();
}

std::optional<JobGroup::Ticket> JobGroup::enter() {
    {
        MutexLock lock(state_->mutex);
        if (state_->closed) return std::nullopt;
        ++state_->running;
    }
    return Ticket(state_, std::nullopt);
}

std::optional<JobGroup::Ticket> JobGroup::enterCancellable(std::function<void()> cancel) {
    uint64_t number = 0;
    {
        MutexLock lock(state_->mutex);
        // Checked under the same lock that raises the count, so close() either sees this job in
        // running or has it refused.
        if (state_->closed) return std::nullopt;
        ++state_->running;
        number = state_->nextCancel++;
        state_->cancels.emplace(number, std::move(cancel));
    }
    return Ticket(state_, number);
}

std::exception_ptr JobGroup::refusal() {
    return std::make_exception_ptr(std::runtime_error("Didid is quitting: this was not done."));
}

void JobGroup::close(std::function<void()> drained) {
    std::map<uint64_t, std::function<void()>> cancels;
    bool drainedNow = false;
    {
        MutexLock lock(state_->mutex);
        state_->closed = true;
        cancels.swap(state_->cancels);
        if (state_->running > 0) {
            if (drained) state_->drained.push_back(std::move(drained));
        } else {
            drainedNow = true;
        }
    }
    // Taken out under the lock, so each runs once; a read that ends meanwhile is told to
    // end all the same, which its cancel allows.
    for (auto& [number, cancel] : cancels)
        if (cancel) cancel();
    // Uses the count read under the lock: had a job been out then, finished() would run the
    // callback instead, possibly during the cancels above.
    if (drainedNow && drained) drained();
}

bool JobGroup::closed() const {
    MutexLock lock(state_->mutex);
    return state_->closed;
}

size_t JobGroup::running() const {
    MutexLock lock(state_->mutex);
    return state_->running;
}

} // namespace didid
