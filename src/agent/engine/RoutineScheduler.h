#pragma once

#include "agent/office/OfficeTypes.h"
#include "core/db/Connection.h"
#include "core/model/Routine.h"
#include "core/util/Time.h"

#include <optional>
#include <string>
#include <vector>

namespace didid {

// The rules of one routine pass: which routines fire, whom they wake, what a firing
// writes. Runs inside the caller's write transaction.
namespace RoutineScheduler {

// A routine found this many seconds or more past its time was missed.
inline constexpr int64_t lateSeconds = 900;

struct Failure {
    std::string routineId;
    std::string companyId;
    std::string name;
    std::string message;
};

struct Pass {
    // The employees to wake, each once, in firing order.
    std::vector<std::string> targets;
    // Routines whose firing failed: each was undone on its own, recorded with
    // "error: " and its message, and moved on like any other.
    std::vector<Failure> failures;
};

// Fires or skips every due routine of a live workspace, each under its own savepoint;
// the live events of the messages it wrote go to `effects`.
Pass fireDue(Connection& db, Timestamp now, OfficeEffects& effects);

// The employee a routine wakes, or none: its own employee when present and not fired;
// else, when it names a department that exists, that department's head when present
// and not fired (and none otherwise); else the workspace's chief of staff.
std::optional<std::string> target(Connection& db, const Routine& routine);

// The title of a routine's task: every "{date}" replaced by the day of `at`.
std::string taskTitle(const std::string& titleTemplate, Timestamp at);

// Makes the routine due one second ago and enabled; false when there is no such routine.
bool makeDueNow(Connection& db, const std::string& routineId, Timestamp now);

} // namespace RoutineScheduler

} // namespace didid
