#include "core/runtime/JobGroup.h"

#include <stdexcept>
#include <utility>

namespace didid {

// One per job, shared by the ticket's copies: the last one to go counts the job off.
struct JobGroup::Ticket::Held {
    explicit Held(std::shared_ptr<State> s) : state(std::move(s)) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { state->finished(); }
    std::shared_ptr<State> state;
};

JobGroup::Ticket::Ticket(std::shared_ptr<State> state) : held_(std::make_shared<Held>(std::move(state))) {}

JobGroup::JobGroup() = default;

void JobGroup::State::finished() {
    std::vector<std::function<void()>> waiters;
    {
        MutexLock lock(mutex);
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
    return Ticket(state_);
}

std::exception_ptr JobGroup::refusal() {
    return std::make_exception_ptr(std::runtime_error("Didid is quitting: this was not done."));
}

void JobGroup::close(std::function<void()> drained) {
    {
        MutexLock lock(state_->mutex);
        state_->closed = true;
        if (state_->running > 0) {
            if (drained) state_->drained.push_back(std::move(drained));
            return;
        }
    }
    if (drained) drained();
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
