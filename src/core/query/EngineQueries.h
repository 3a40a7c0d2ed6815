#pragma once

// The queries of the office engine, the dispatcher and the wake composer: the office
// inbox of an employee, what the sweep looks for, stalled work, due routines, the rows
// crash recovery settles, and the session-record updates of the engine's controls.

#include "core/db/Connection.h"
#include "core/model/Employee.h"
#include "core/model/Inbox.h"
#include "core/model/Message.h"
#include "core/model/Repo.h"
#include "core/model/Routine.h"
#include "core/model/Run.h"
#include "core/model/Session.h"
#include "core/model/Task.h"
#include "core/query/Q.h"
#include "core/util/Time.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace didid::Q {

// ---- The office inbox

// The employee's unread office messages (officeUnread) reduced to what ranking needs.
struct InboxLine {
    ActorKind fromKind = ActorKind::system;
    std::optional<std::string> fromId;
    SpeechAct act = SpeechAct::inform;
};
std::vector<InboxLine> officeInboxLines(Connection& db, std::string_view employee);
// Whether the employee has an answered request not yet handed back.
bool hasUndeliveredAnswer(Connection& db, std::string_view employee);
// How many of the CEO's messages to the employee in a chat session are unread.
int64_t chatUnreadCount(Connection& db, std::string_view employee, std::string_view session);
void markAnswerDelivered(Connection& db, std::string_view inboxItem);

// ---- Dispatcher

// Employees of live workspaces, not fired, paused or in error, with an unread office
// message that is not an inform, or an answer not yet handed back.
std::vector<std::string> employeesWithUnreadWork(Connection& db);
// Unread CEO messages in chat sessions of employees that are not fired: (employee, session).
std::vector<std::pair<std::string, std::string>> unreadCeoChats(Connection& db);
// Sets `queued` on the employee when its status is offline, idle, waitingOnHuman or
// blocked; true when it changed.
bool markQueued(Connection& db, std::string_view employee, Timestamp at);
// The employee's status line, that field alone (an agent's tool calls set it while the
// rest of the row may be changing elsewhere).
void setStatusLine(Connection& db, std::string_view employee, const std::optional<std::string>& line);
// Puts every `queued` employee not in `keep` back to idle (statusChangedAt unchanged).
void resetStaleQueued(Connection& db, const std::set<std::string>& keep);
// In-progress tasks whose assignee has gone quiet since `cutoff` (see the sweep).
std::vector<WorkTask> stalledTasks(Connection& db, Timestamp cutoff);

// ---- Routines

// Enabled routines due at `now`, of workspaces that are not archived.
std::vector<Routine> dueRoutines(Connection& db, Timestamp now);

// ---- Notices of background failures

// Whether the workspace has an unread notification of exactly this kind, title and body.
bool hasUnreadNotification(Connection& db, std::string_view company, std::string_view kind,
                           std::string_view title, std::string_view body);

// ---- Crash recovery

// Open runs opened by an application instance other than `instance` (or by a version
// that did not record one).
std::vector<Run> openRunsOfOtherInstances(Connection& db, std::string_view instance);
// Open runs opened by `instance`.
std::vector<Run> openRunsOf(Connection& db, std::string_view instance);
// The highest sequence number among a run's events; none for a run without events.
std::optional<int64_t> lastRunEventSeq(Connection& db, std::string_view runId);
// The agent process groups recorded by `instance`, or by every other instance.
std::vector<int> agentGroupsOf(Connection& db, std::string_view instance);
std::vector<int> agentGroupsOfOtherInstances(Connection& db, std::string_view instance);
void forgetAgentGroupsOfOtherInstances(Connection& db, std::string_view instance);
std::vector<Employee> employeesWorkingOrQueued(Connection& db);
std::vector<WorkTask> finishedTasks(Connection& db);
std::vector<InboxItem> openPermissionItems(Connection& db);
std::vector<Repo> allRepos(Connection& db);

// ---- Engine controls and sessions

// Open budget and circuit-breaker alerts the employee raised.
std::vector<InboxItem> openBudgetAlerts(Connection& db, std::string_view employee);
// Retires the employee's active sessions other than chats.
void retireOfficeSessions(Connection& db, std::string_view employee);
// Retires every session of a task, whatever its scope.
void retireTaskSessions(Connection& db, std::string_view task);
// The most recently active office conversation of the employee for a project (none: no
// project) and working folder.
std::optional<SessionRecord> activeMainSession(Connection& db, std::string_view employee,
                                               const std::optional<std::string>& project, std::string_view cwd);

} // namespace didid::Q
