#pragma once

// How much one employee's agent may create in the office: per turn (one run) and per
// sliding hour, for each kind of thing. Far above what real work asks for, low enough
// that an agent in a loop cannot bury the org chart, the board, the CEO's inbox, a
// colleague's wakes, the feed or a task's activity.
// The hour starts from what is stored (the creation times of the employee's rows), so a
// restart forgives nothing; calls between turns count against the turn before them. Any
// thread.

#include "agent/office/OfficeTypes.h"
#include "core/util/ThreadSafety.h"
#include "core/util/Time.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace didid {

enum class Creation { department, hire, task, question, memory, colleagueMessage, update, comment };

struct CreationLimit {
    // The things counted, as the refusal names them ("departments").
    std::string_view noun;
    size_t perTurn = 0;
    size_t perHour = 0;
};

const CreationLimit& creationLimit(Creation kind);

class CreationLimits {
public:
    // The times the employee's creations of a kind were stored, from a moment on.
    using Stored = std::function<std::vector<Timestamp>(const std::string& employee, Creation kind, Timestamp since)>;
    // Told the first time an employee is refused by one limit (the turn's or the hour's);
    // called outside the lock, before the refusal is thrown.
    using Refused = std::function<void(const std::string& employee, Creation kind, bool perTurn)>;

    explicit CreationLimits(Stored stored = {}, Refused refused = {});

    // One creation counted; given back when dropped unless kept (the creation failed).
    class Ticket {
    public:
        Ticket() = default;
        Ticket(Ticket&& other) noexcept;
        Ticket& operator=(Ticket&&) = delete;
        ~Ticket();
        void keep() { owner_ = nullptr; }

    private:
        friend class CreationLimits;
        CreationLimits* owner_ = nullptr;
        std::string employee;
        Creation kind = Creation::task;
        std::string run;
        Timestamp at{};
    };

    // Counts one creation of `kind` by `by` at `now`. Throws OfficeError limit, naming the
    // limit, when this turn or the last hour has had its share. Only employees are counted:
    // the CEO and the office itself create without a bound. A call outside a turn counts
    // against the employee's last turn.
    Ticket take(const Caller& by, Creation kind, Timestamp now);

private:
    // The turns an employee is remembered for; older ones are over.
    static constexpr size_t keptTurns = 8;
    struct Counts {
        // The turns, oldest first, with their counts.
        std::vector<std::pair<std::string, size_t>> turns;
        std::deque<Timestamp> hour;
        // The hour has been read from the stored rows.
        bool seeded = false;
    };
    void giveBack(const Ticket& ticket);

    const Stored stored_;
    const Refused refused_;
    Mutex lock_;
    std::map<std::pair<std::string, Creation>, Counts> counts_ GUARDED_BY(lock_);
    // Each employee's latest turn: where calls between turns are counted.
    std::map<std::string, std::string> lastTurn_ GUARDED_BY(lock_);
    // The limits already told, by employee, kind and whether the turn's.
    std::set<std::tuple<std::string, Creation, bool>> told_ GUARDED_BY(lock_);
};

} // namespace didid
