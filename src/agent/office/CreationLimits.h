#pragma once

// How much one employee's agent may create in the office: per turn (one run) and per
// sliding hour, for each kind of thing. Far above what real work asks for, low enough
// that an agent in a loop cannot bury the org chart, the board or the CEO's inbox.
// Counts live in memory only: a restart forgives. Any thread.

#include "agent/office/OfficeTypes.h"
#include "core/util/ThreadSafety.h"
#include "core/util/Time.h"

#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace didid {

enum class Creation { department, hire, task, question, memory };

struct CreationLimit {
    // The things counted, as the refusal names them ("departments").
    std::string_view noun;
    size_t perTurn = 0;
    size_t perHour = 0;
};

const CreationLimit& creationLimit(Creation kind);

class CreationLimits {
public:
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
    // the CEO and the office itself create without a bound. Outside a turn only the hour
    // counts.
    Ticket take(const Caller& by, Creation kind, Timestamp now);

private:
    // The turns an employee is remembered for; older ones are over.
    static constexpr size_t keptTurns = 8;
    struct Counts {
        // The turns, oldest first, with their counts.
        std::vector<std::pair<std::string, size_t>> turns;
        std::deque<Timestamp> hour;
    };
    void giveBack(const Ticket& ticket);

    Mutex lock_;
    std::map<std::pair<std::string, Creation>, Counts> counts_ GUARDED_BY(lock_);
};

} // namespace didid
