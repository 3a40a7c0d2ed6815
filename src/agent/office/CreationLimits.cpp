/*
 * Enforces how many things an employee may create per turn and per sliding hour. take checks both
 * counts and reserves a place under one lock, then hands out a ticket; a ticket destroyed without
 * keep returns its place through giveBack. The caller therefore takes first, creates, and keeps
 * the ticket once the creation has succeeded. Tickets point back to this object, so it must
 * outlive those not yet kept.
 */
#include "agent/office/CreationLimits.h"

#include <algorithm>
#include <chrono>

namespace didid {

const CreationLimit& creationLimit(Creation kind) {
    // Departments and hires change the org chart and are rare; a manager splitting a
    // project into tasks or an agent noting what it learnt does more in one turn; each
    // question is an interruption of the CEO; a message wakes a colleague, and the feed is
    // for a few lines a turn; a task's comments are read by everyone on it.
    static const CreationLimit department{"departments", 20, 100};
    static const CreationLimit hire{"hire requests", 20, 100};
    static const CreationLimit task{"tasks", 50, 300};
    static const CreationLimit question{"questions, requests and messages for the CEO", 30, 150};
    static const CreationLimit memory{"memories", 50, 300};
    static const CreationLimit colleagueMessage{"messages to colleagues", 50, 300};
    static const CreationLimit update{"feed updates", 20, 100};
    static const CreationLimit comment{"task comments", 50, 300};
    switch (kind) {
    case Creation::department: return department;
    case Creation::hire: return hire;
    case Creation::task: return task;
    case Creation::question: return question;
    case Creation::memory: return memory;
    case Creation::colleagueMessage: return colleagueMessage;
    case Creation::update: return update;
    case Creation::comment: return comment;
    }
    // Reached only by a value outside the enumerators, which gets the task limits.
    return task;
}

CreationLimits::CreationLimits(Stored stored, Refused refused)
    : stored_(std::move(stored)), refused_(std::move(refused)) {}

CreationLimits::Ticket::Ticket(Ticket&& other) noexcept
    : owner_(other.owner_), employee(std::move(other.employee)), kind(other.kind), run(std::move(other.run)),
      at(other.at) {
    // Leaves one owner per reservation; otherwise both destructors would give it back.
    other.owner_ = nullptr;
}

CreationLimits::Ticket::~Ticket() {
    if (owner_) owner_->giveBack(*this);
}

CreationLimits::Ticket CreationLimits::take(const Caller& by, Creation kind, Timestamp now) {
    Ticket ticket;
    // This ticket has no owner, so dropping it gives nothing back.
    if (!by.isEmployee() || !by.employeeId()) return ticket;
    const std::string& employee = *by.employeeId();
    const CreationLimit& limit = creationLimit(kind);
    const Timestamp hourAgo = now - std::chrono::hours(1);
    bool perTurn = false;
    bool tell = false;
    {
        MutexLock lock(lock_);
        Counts& counts = counts_[{employee, kind}];
        // If stored_ throws, seeded stays false and the next call reads the rows again. Only the
        // hour is seeded; turn counts start at zero.
        if (!counts.seeded && stored_) {
            // Once per employee and kind in a process; later creations are counted here.
            auto times = stored_(employee, kind, hourAgo);
            counts.hour.insert(counts.hour.end(), times.begin(), times.end());
            // Pruning looks only at the front, so the oldest time must come first. At 15:00 an
            // entry from 14:00 is dropped and one from 14:01 stays.
            std::sort(counts.hour.begin(), counts.hour.end());
        }
        counts.seeded = true;
        while (!counts.hour.empty() && counts.hour.front() <= hourAgo) counts.hour.pop_front();
        // Stays empty for an employee with no turn seen so far; such calls share one entry under
        // the empty name.
        std::string run;
        if (by.runId()) lastTurn_[employee] = run = *by.runId();
        else if (auto last = lastTurn_.find(employee); last != lastTurn_.end()) run = last->second;
        auto turn = std::find_if(counts.turns.begin(), counts.turns.end(),
                                 [&](const auto& t) { return t.first == run; });
        if (turn == counts.turns.end()) {
            // A ninth turn pushes out the one first seen. Were that turn to create again, it would
            // count from zero.
            if (counts.turns.size() >= keptTurns) counts.turns.erase(counts.turns.begin());
            counts.turns.emplace_back(run, 0);
            turn = counts.turns.end() - 1;
        }
        // With a limit of 50, the 50th creation sees 49 and passes, and the 51st sees 50 and is
        // refused. When both limits are reached, the refusal names the turn's.
        perTurn = turn->second >= limit.perTurn;
        if (!perTurn && counts.hour.size() < limit.perHour) {
            ++turn->second;
            counts.hour.push_back(now);
            ticket.owner_ = this;
            ticket.employee = employee;
            ticket.kind = kind;
            ticket.run = run;
            ticket.at = now;
            return ticket;
        }
        // insert reports true only for a new entry and told_ is never cleared, so each limit is
        // told once per employee and kind in this object's lifetime.
        tell = refused_ && told_.insert({employee, kind, perTurn}).second;
    }
    if (tell) refused_(employee, kind, perTurn);
    const std::string noun(limit.noun);
    if (perTurn)
        throw OfficeError::limit("You can create at most " + std::to_string(limit.perTurn) + " " + noun +
                                 " in one turn, and this turn has reached that. Finish with what you have; "
                                 "more can wait for a later turn.");
    throw OfficeError::limit("You can create at most " + std::to_string(limit.perHour) + " " + noun +
                             " in an hour, and the last hour has reached that. Try again later.");
}

void CreationLimits::giveBack(const Ticket& ticket) {
    MutexLock lock(lock_);
    auto found = counts_.find({ticket.employee, ticket.kind});
    if (found == counts_.end()) return;
    Counts& counts = found->second;
    // The turn may have been pushed out since, and then nothing is lowered. The check for zero
    // keeps the unsigned count from wrapping.
    for (auto& [run, count] : counts.turns)
        if (run == ticket.run && count > 0) --count;
    // Searched from the newest end, and only one entry goes even if several share the time. The
    // entry may already have aged out. erase needs a forward iterator, and next(at).base() points
    // to the same element as at.
    auto at = std::find(counts.hour.rbegin(), counts.hour.rend(), ticket.at);
    if (at != counts.hour.rend()) counts.hour.erase(std::next(at).base());
}

} // namespace didid
