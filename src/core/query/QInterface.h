#pragma once

// The catalogue's queries for the interface's read models: the open workspace's lists and
// figures, and the workspace picker's figures. Same rules as Q.h: the caller's connection
// and transaction, database errors unchanged.

#include "core/db/Connection.h"
#include "core/model/Inbox.h"
#include "core/model/Repo.h"
#include "core/model/Routine.h"
#include "core/model/Session.h"
#include "core/model/Task.h"
#include "core/model/UpdatePost.h"
#include "core/query/Q.h"
#include "core/util/Time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

// A side chat as its tab shows it: the stored session (its title, state and last
// activity) and the body of the CEO's first message in it, which names an untitled chat.
struct SideChatRow {
    SessionRecord session;
    std::optional<std::string> firstHumanBody;
    bool operator==(const SideChatRow&) const = default;
};

// The four figures of an employee's profile.
struct ProfileStats {
    // Tasks assigned to the employee in status done.
    int64_t done = 0;
    // Tasks assigned to the employee in todo, inProgress, blocked or inReview.
    int64_t open = 0;
    // Dollars spent since the start of the month.
    double monthSpend = 0;
    // When the employee's latest run started; nothing when it never ran.
    std::optional<Timestamp> lastActive;
    bool operator==(const ProfileStats&) const = default;
};

} // namespace didid

namespace didid::Q {

// The employee's side chats (scope chat, open and closed) of exactly `project` (of none
// when there is no project), oldest first, each with its first message from the CEO.
// One statement, however many chats.
std::vector<SideChatRow> sideChats(Connection& db, std::string_view employee, const std::optional<std::string>& project);

// Every task of the workspace, ascending by sort key, equal keys by number.
std::vector<WorkTask> companyTasks(Connection& db, std::string_view company);
// Open items waiting for the CEO (no employee assignee): priority ascending, newest first.
std::vector<InboxItem> ceoOpenInbox(Connection& db, std::string_view company);
// Resolved items that were the CEO's (no employee assignee) of `project` or of no project
// (only of no project when there is none): the most recently answered first, items
// without an answer time last, then the newest first; at most `limit`.
std::vector<InboxItem> resolvedCeoInbox(Connection& db, std::string_view company,
                                        const std::optional<std::string>& project, int64_t limit);
// The newest `limit` update posts, newest first.
std::vector<UpdatePost> latestUpdates(Connection& db, std::string_view company, int64_t limit);
// The workspace's routines, oldest first.
std::vector<Routine> companyRoutines(Connection& db, std::string_view company);
// The workspace's repositories by name.
std::vector<Repo> companyRepos(Connection& db, std::string_view company);
// Notifications of the workspace not read yet.
int64_t unreadNotificationCount(Connection& db, std::string_view company);
// Tasks of the workspace in todo, inProgress, blocked or inReview.
int64_t openTaskCount(Connection& db, std::string_view company);
// Open items waiting for the CEO whose kind is a decision.
int64_t decisionCount(Connection& db, std::string_view company);
// The latest start of a run of the workspace, or nothing when it never ran.
std::optional<Timestamp> lastRunStart(Connection& db, std::string_view company);
// The same for one employee's runs.
std::optional<Timestamp> lastRunStart(Connection& db, ForEmployee employee);

// The employee's conversations of every scope and state, most recently active first, at
// most `limit`.
std::vector<SessionRecord> employeeSessions(Connection& db, std::string_view employee, int64_t limit);
// Tasks assigned to the employee in status done.
int64_t doneTaskCount(Connection& db, std::string_view employee);
// The employee's figures as of `now`: the month's spend counts from the start of the
// month of `now` in `zone` (the user's zone by default). Reads in this order: done, open,
// spend, last run.
ProfileStats profileStats(Connection& db, std::string_view employee, Timestamp now,
                          const date::time_zone* zone = nullptr);

} // namespace didid::Q

namespace didid::Q {
// Marks every message of the workspace read at `at` (the demo seed's fixture).
void markCompanyMessagesRead(Connection& db, std::string_view company, Timestamp at);
} // namespace didid::Q
