#pragma once

#include "agent/office/OfficeTypes.h"
#include "core/db/Connection.h"
#include "core/model/Task.h"
#include "core/util/Time.h"

#include <functional>
#include <string>
#include <vector>

namespace didid {

// Puts right what a crash or a forced quit left behind, once at every engine start.
namespace CrashRecovery {

inline constexpr std::string_view resumeSubject = "Resume after restart";
inline constexpr std::string_view resumeBody =
    "The office restarted while you were working. Check your open tasks and continue where you left off.";

struct Settled {
    // Process groups that an earlier instance left (of its cut-off runs and of the agent
    // processes it recorded), each once, in the order found, none of this instance's.
    std::vector<int> groups;
    // Employees given a resume message.
    std::vector<std::string> resumed;
};

// The database part, inside the caller's write transaction, at `now`: closes the open
// runs of every application instance but `instance` as crashed (whenever they started:
// clocks move back), takes over the agent process groups those instances recorded, sets
// working and queued employees idle (leaving a resume message for each one that was
// working with a cut-off run, when `autoResume`), closes the inbox items of finished
// tasks with `closeInbox`, and expires open permission requests. The live events of the
// resume messages go to `effects`.
Settled settle(Connection& db, const std::string& instance, Timestamp now, bool autoResume,
               const std::function<void(Connection&, const WorkTask&)>& closeInbox, OfficeEffects& effects);

// What a quit that gave up on its steps leaves, put right just before the process ends,
// inside the caller's write transaction, at `now`: the open runs of `instance` are closed
// as interrupted, each with the closing "Interrupted" row of a stopped turn, and working
// and queued employees are set idle. The next start then finds no run cut off and resumes
// nobody: the CEO stopped that work. Returns the number of runs closed.
int closeAtQuit(Connection& db, const std::string& instance, Timestamp now);

} // namespace CrashRecovery

} // namespace didid
