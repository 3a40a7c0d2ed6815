/*
 * Runs read-only SQL for the companion link, each function being one statement on the caller's
 * connection with its values bound as parameters. No state is kept between calls, so paging rests
 * with the caller, who passes back the last event id or time it saw. An absent project does not
 * mean the same thing throughout: it widens chatSessions to every project, but narrows
 * queuedHumanMessages and runEventsAfter to rows without a project.
 */
#include "core/query/QCompanion.h"

namespace didid::Q {

// Sorting goes by updatedAt, not by a closing time, so a later edit that touches updatedAt moves
// an old closed task back to the top.
std::vector<WorkTask> closedTasks(Connection& db, std::string_view company, int64_t limit) {
    return db.fetchAll<WorkTask>("SELECT * FROM task WHERE companyId = ? AND status IN ('done', 'cancelled') "
                                 "ORDER BY updatedAt DESC LIMIT ?",
                                 dbArgs(std::string(company), limit));
}

std::vector<SessionRecord> chatSessions(Connection& db, std::string_view employee,
                                        const std::optional<std::string>& project, int64_t limit) {
    // Two statements are needed because no project means no filter here; binding null into the
    // first one would return just the chats without a project.
    if (project)
        return db.fetchAll<SessionRecord>("SELECT * FROM agent_session WHERE employeeId = ? AND scope = 'chat' "
                                          "AND (projectId = ? OR projectId IS NULL) "
                                          "ORDER BY lastActiveAt DESC LIMIT ?",
                                          dbArgs(std::string(employee), *project, limit));
    return db.fetchAll<SessionRecord>("SELECT * FROM agent_session WHERE employeeId = ? AND scope = 'chat' "
                                      "ORDER BY lastActiveAt DESC LIMIT ?",
                                      dbArgs(std::string(employee), limit));
}

std::optional<Message> firstHumanMessage(Connection& db, std::string_view session) {
    return db.fetchOne<Message>("SELECT * FROM message WHERE sessionId = ? AND fromKind = 'human' "
                                "ORDER BY createdAt LIMIT 1",
                                dbArgs(std::string(session)));
}

std::vector<Message> queuedHumanMessages(Connection& db, std::string_view employee,
                                         const std::optional<std::string>& session,
                                         const std::optional<std::string>& project) {
    // A given session decides alone and the project is then ignored.
    if (session)
        return db.fetchAll<Message>("SELECT * FROM message WHERE toId = ? AND fromKind = 'human' AND readAt IS NULL "
                                    "AND sessionId = ? ORDER BY createdAt",
                                    dbArgs(std::string(employee), *session));
    // IS compares null with null as true, where = would match nothing. Without a project both
    // halves therefore reduce to projectId IS NULL.
    return db.fetchAll<Message>("SELECT * FROM message WHERE toId = ? AND fromKind = 'human' AND readAt IS NULL "
                                "AND sessionId IS NULL AND (projectId IS ? OR projectId IS NULL) ORDER BY createdAt",
                                dbArgs(std::string(employee), project));
}

// Works as a cursor: with ids 38, 41, 45 and 47, after = 40 and limit = 2 give 41 and 45, and the
// next call with after = 45 gives 47.
std::vector<RunEvent> runEventsAfter(Connection& db, std::string_view employee,
                                     const std::optional<std::string>& session,
                                     const std::optional<std::string>& project, int64_t after, int64_t limit) {
    if (session)
        return db.fetchAll<RunEvent>("SELECT * FROM run_event WHERE employeeId = ? AND sessionId = ? AND id > ? "
                                     "ORDER BY id LIMIT ?",
                                     dbArgs(std::string(employee), *session, after, limit));
    // The employee is bound twice, for the events and for the subquery, and the arguments must
    // keep the order of the question marks. Events without a session drop out, since null is never
    // IN a list, and chat events are reached by passing their session.
    return db.fetchAll<RunEvent>("SELECT * FROM run_event WHERE employeeId = ? AND id > ? AND sessionId IN (\n"
                                 "  SELECT id FROM agent_session WHERE employeeId = ? AND scope != 'chat' AND "
                                 "(projectId IS ? OR projectId IS NULL)\n"
                                 ") ORDER BY id LIMIT ?",
                                 dbArgs(std::string(employee), after, std::string(employee), project, limit));
}

// MAX over no rows yields one row holding null, which is how an employee without events ends up as
// nothing rather than 0.
std::optional<int64_t> maxRunEventId(Connection& db, std::string_view employee) {
    return db.scalar<int64_t>("SELECT MAX(id) FROM run_event WHERE employeeId = ?", dbArgs(std::string(employee)));
}

std::vector<InboxItem> resolvedCeoInbox(Connection& db, std::string_view company, int64_t limit) {
    return db.fetchAll<InboxItem>("SELECT * FROM inbox_item WHERE companyId = ? AND status != 'open' "
                                  "AND assigneeEmployeeId IS NULL ORDER BY respondedAt DESC LIMIT ?",
                                  dbArgs(std::string(company), limit));
}

std::vector<TaskActivity> taskActivityOldestFirst(Connection& db, std::string_view task) {
    return db.fetchAll<TaskActivity>("SELECT * FROM task_activity WHERE taskId = ? ORDER BY ts",
                                     dbArgs(std::string(task)));
}

// Neither filtered by workspace nor limited, so an early `after` loads the notifications of all
// workspaces since then.
std::vector<AppNotification> notificationsAfter(Connection& db, Timestamp after) {
    return db.fetchAll<AppNotification>("SELECT * FROM notification WHERE createdAt > ? ORDER BY createdAt",
                                        dbArgs(after));
}

std::vector<Run> openRuns(Connection& db) { return db.fetchAll<Run>("SELECT * FROM run WHERE endedAt IS NULL"); }

} // namespace didid::Q
