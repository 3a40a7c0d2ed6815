#pragma once

// The catalogue's queries for the companion link: what a paired phone reads of the office
// beyond the interface's lists. Same rules as Q.h: the caller's connection and
// transaction, database errors unchanged.

#include "core/db/Connection.h"
#include "core/model/Inbox.h"
#include "core/model/Message.h"
#include "core/model/Notification.h"
#include "core/model/Run.h"
#include "core/model/RunEvent.h"
#include "core/model/Session.h"
#include "core/model/Task.h"
#include "core/model/TaskActivity.h"
#include "core/util/Time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid::Q {

// Done and cancelled tasks of the workspace, most recently changed first, at most `limit`.
std::vector<WorkTask> closedTasks(Connection& db, std::string_view company, int64_t limit);
// The employee's chat conversations (of `project` and of none when a project is given,
// of every project otherwise), most recently active first, at most `limit`.
std::vector<SessionRecord> chatSessions(Connection& db, std::string_view employee,
                                        const std::optional<std::string>& project, int64_t limit);
// The CEO's first message in a conversation.
std::optional<Message> firstHumanMessage(Connection& db, std::string_view session);
// The CEO's messages the employee has not read yet: of `session` when given, else those
// of no session that belong to `project` or to none. Oldest first.
std::vector<Message> queuedHumanMessages(Connection& db, std::string_view employee,
                                         const std::optional<std::string>& session,
                                         const std::optional<std::string>& project);
// The employee's events with an id above `after`, in id order, at most `limit`: of
// `session` when given, else of its main and task sessions of `project` or of none.
std::vector<RunEvent> runEventsAfter(Connection& db, std::string_view employee,
                                     const std::optional<std::string>& session,
                                     const std::optional<std::string>& project, int64_t after, int64_t limit);
// The highest event id of the employee; nothing without events.
std::optional<int64_t> maxRunEventId(Connection& db, std::string_view employee);
// Decided items of the CEO (no employee assignee), latest answer first, at most `limit`.
std::vector<InboxItem> resolvedCeoInbox(Connection& db, std::string_view company, int64_t limit);
// The task's history, oldest first.
std::vector<TaskActivity> taskActivityOldestFirst(Connection& db, std::string_view task);
// Notifications created after `after` (strictly), oldest first.
std::vector<AppNotification> notificationsAfter(Connection& db, Timestamp after);
// Runs not ended.
std::vector<Run> openRuns(Connection& db);

} // namespace didid::Q
