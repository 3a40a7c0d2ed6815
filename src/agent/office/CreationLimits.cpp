#include "agent/office/CreationLimits.h"

#include <algorithm>
#include <chrono>

namespace didid {

const CreationLimit& creationLimit(Creation kind) {
    // Departments and hires change the org chart and are rare; a manager splitting a
    // project into tasks or an agent noting what it learnt does more in one turn; each
    // question is an interruption of the CEO.
    static const CreationLimit department{"departments", 20, 100};
    static const CreationLimit hire{"hire requests", 20, 100};
    static const CreationLimit task{"tasks", 50, 300};
    static const CreationLimit question{"questions and requests for the CEO", 30, 150};
    static const CreationLimit memory{"memories", 50, 300};
    switch (kind) {
    case Creation::department: return department;
    case Creation::hire: return hire;
    case Creation::task: return task;
    case Creation::question: return question;
    case Creation::memory: return memory;
    }
    return task;
}

CreationLimits::Ticket::Ticket(Ticket&& other) noexcept
    : owner_(other.owner_), employee(std::move(other.employee)), kind(other.kind), run(std::move(other.run)),
      at(other.at) {
    other.owner_ = nullptr;
}

CreationLimits::Ticket::~Ticket() {
    if (owner_) owner_->giveBack(*this);
}

CreationLimits::Ticket CreationLimits::take(const Caller& by, Creation kind, Timestamp now) {
    Ticket ticket;
    if (!by.isEmployee() || !by.employeeId()) return ticket;
    const CreationLimit& limit = creationLimit(kind);
    MutexLock lock(lock_);
    Counts& counts = counts_[{*by.employeeId(), kind}];
    while (!counts.hour.empty() && counts.hour.front() <= now - std::chrono::hours(1)) counts.hour.pop_front();
    std::pair<std::string, size_t>* turn = nullptr;
    if (by.runId()) {
        auto it = std::find_if(counts.turns.begin(), counts.turns.end(),
                               [&](const auto& t) { return t.first == *by.runId(); });
        if (it == counts.turns.end()) {
            if (counts.turns.size() >= keptTurns) counts.turns.erase(counts.turns.begin());
            counts.turns.emplace_back(*by.runId(), 0);
            it = counts.turns.end() - 1;
        }
        turn = &*it;
    }
    const std::string noun(limit.noun);
    if (turn && turn->second >= limit.perTurn)
        throw OfficeError::limit("You can create at most " + std::to_string(limit.perTurn) + " " + noun +
                                 " in one turn, and this turn has reached that. Finish with what you have; "
                                 "more can wait for a later turn.");
    if (counts.hour.size() >= limit.perHour)
        throw OfficeError::limit("You can create at most " + std::to_string(limit.perHour) + " " + noun +
                                 " in an hour, and the last hour has reached that. Try again later.");
    if (turn) ++turn->second;
    counts.hour.push_back(now);
    ticket.owner_ = this;
    ticket.employee = *by.employeeId();
    ticket.kind = kind;
    ticket.run = by.runId().value_or("");
    ticket.at = now;
    return ticket;
}

void CreationLimits::giveBack(const Ticket& ticket) {
    MutexLock lock(lock_);
    auto found = counts_.find({ticket.employee, ticket.kind});
    if (found == counts_.end()) return;
    Counts& counts = found->second;
    if (!ticket.run.empty())
        for (auto& [run, count] : counts.turns)
            if (run == ticket.run && count > 0) --count;
    auto at = std::find(counts.hour.rbegin(), counts.hour.rend(), ticket.at);
    if (at != counts.hour.rend()) counts.hour.erase(std::next(at).base());
}

} // namespace didid
