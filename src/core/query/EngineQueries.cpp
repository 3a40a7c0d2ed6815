/*
 * Reads and updates the rows behind the office engine, mostly with one SQL statement per function
 * and the result copied into vectors or models. No function opens a transaction, so a caller that
 * needs several of them to agree must provide it. Some rules recur in the SQL and have to stay in
 * step: a message is unread while readAt is NULL, messages of chat sessions are not office work,
 * and a request counts as answered once its status is no longer 'open'.
 */
#include "core/query/EngineQueries.h"
#include "core/query/QueryHelpers.h"

namespace didid::Q {


// ---- The office inbox

std::vector<InboxLine> officeInboxLines(Connection& db, std::string_view employee) {
    // The separate test for a NULL sessionId is needed because NULL NOT IN (...) is not true in
    // SQL once the list has an entry: messages outside any session would drop out. Lines come
    // oldest first.
    std::vector<InboxLine> lines;
    db.each("SELECT fromKind, fromId, act FROM message WHERE toKind = 'employee' AND toId = ? AND readAt IS NULL\n"
            "  AND (sessionId IS NULL OR sessionId NOT IN (SELECT id FROM agent_session WHERE scope = 'chat'))\n"
            "ORDER BY createdAt",
            dbArgs(text(employee)), [&](const Row& row) {
                const auto& c = row.columns();
                // Columns are read by position, so the order here must follow the SELECT:
                // fromKind, fromId, act.
                lines.push_back(InboxLine{Codec<ActorKind>::fromDb(c.at(0).second),
                                          Codec<std::optional<std::string>>::fromDb(c.at(1).second),
                                          Codec<SpeechAct>::fromDb(c.at(2).second)});
            });
    return lines;
}

// Only the six listed kinds count; an item of another kind, such as 'budget', does not make this
// true.
bool hasUndeliveredAnswer(Connection& db, std::string_view employee) {
    return db
               .scalar<int64_t>("SELECT EXISTS (SELECT 1 FROM inbox_item WHERE fromEmployeeId = ? AND status != 'open' "
                                "AND responseDelivered = 0 "
                                "AND kind IN ('approval', 'permission', 'question', 'escalation', 'hireRequest', "
                                "'report'))",
                                dbArgs(text(employee)))
               .value_or(0) != 0;
}

int64_t chatUnreadCount(Connection& db, std::string_view employee, std::string_view session) {
    return db
        .scalar<int64_t>("SELECT COUNT(*) FROM message WHERE toId = ? AND fromKind = 'human' AND readAt IS NULL "
                         "AND sessionId = ?",
                         dbArgs(text(employee), text(session)))
        .value_or(0);
}

// Setting the flag is what takes an item out of hasUndeliveredAnswer() and
// employeesWithUnreadWork(); until then both keep finding it. Repeating the call changes nothing.
void markAnswerDelivered(Connection& db, std::string_view inboxItem) {
    db.execute("UPDATE inbox_item SET responseDelivered = 1 WHERE id = ?", dbArgs(text(inboxItem)));
}

// ---- Dispatcher

std::vector<std::string> employeesWithUnreadWork(Connection& db) {
    // Employees who are working or already queued are listed too; markQueued() then leaves their
    // row alone and returns false. An unread 'inform' does not bring an employee into this list,
    // though officeInboxLines() does return it.
    std::vector<std::string> ids;
    db.each("SELECT DISTINCT e.id FROM employee e JOIN company c ON c.id = e.companyId\n"
            "WHERE c.archivedAt IS NULL AND e.firedAt IS NULL AND e.status NOT IN ('paused', 'error')\n"
            "  AND (EXISTS (SELECT 1 FROM message m WHERE m.toKind = 'employee' AND m.toId = e.id\n"
            "               AND m.readAt IS NULL AND m.act != 'inform'\n"
            "               AND (m.sessionId IS NULL OR m.sessionId NOT IN\n"
            "                    (SELECT id FROM agent_session WHERE scope = 'chat')))\n"
            "    OR EXISTS (SELECT 1 FROM inbox_item i WHERE i.fromEmployeeId = e.id AND i.status != 'open'\n"
            "               AND i.responseDelivered = 0))",
            {}, [&](const Row& row) { ids.push_back(textColumn(row, 0)); });
    return ids;
}

std::vector<std::pair<std::string, std::string>> unreadCeoChats(Connection& db) {
    // DISTINCT folds the messages of one chat together: three unread ones in the same session give
    // one pair.
    std::vector<std::pair<std::string, std::string>> pairs;
    db.each("SELECT DISTINCT m.toId, m.sessionId FROM message m\n"
            "JOIN agent_session s ON s.id = m.sessionId AND s.scope = 'chat'\n"
            "JOIN employee e ON e.id = m.toId\n"
            "WHERE m.fromKind = 'human' AND m.readAt IS NULL AND e.firedAt IS NULL\n"
            "ORDER BY m.toId, m.sessionId",
            {}, [&](const Row& row) { pairs.emplace_back(textColumn(row, 0), textColumn(row, 1)); });
    return pairs;
}

// The status test sits in the UPDATE itself, so nothing can change the status between check and
// write. An employee that is working, paused or unknown matches no row, which gives false.
bool markQueued(Connection& db, std::string_view employee, Timestamp at) {
    return db.execute("UPDATE employee SET status = 'queued', statusChangedAt = ? WHERE id = ? "
                      "AND status IN ('offline', 'idle', 'waitingOnHuman', 'blocked')",
                      dbArgs(at, text(employee))) > 0;
}

void setStatusLine(Connection& db, std::string_view employee, const std::optional<std::string>& line) {
    // No value clears the column to NULL, whereas an empty string is stored as an empty string.
    if (line)
        db.execute("UPDATE employee SET statusLine = ? WHERE id = ?", dbArgs(*line, text(employee)));
    else
        db.execute("UPDATE employee SET statusLine = NULL WHERE id = ?", dbArgs(text(employee)));
}

void resetStaleQueued(Connection& db, const std::set<std::string>& keep) {
    // The ids are collected first so that no row is updated while the SELECT over the same table
    // is still being stepped through.
    std::vector<std::string> queued;
    db.each("SELECT id FROM employee WHERE status = 'queued'", {},
            [&](const Row& row) { queued.push_back(textColumn(row, 0)); });
    // With a, b and c queued and only b in keep, a and c become idle. An empty keep resets them
    // all.
    for (auto& id : queued)
        if (!keep.contains(id)) db.execute("UPDATE employee SET status = 'idle' WHERE id = ?", dbArgs(id));
}

// A task counts as stalled only if nothing else explains the silence: no unfinished subtask or
// dependency, no open blocking request, no recent or open run, no unread message that calls for
// work. An assignee whose latest run was interrupted is left out as well.
std::vector<WorkTask> stalledTasks(Connection& db, Timestamp cutoff) {
    // ?1 is bound once and used twice, for the task's last update and for the end of runs. With a
    // cutoff of 12:00, a task updated at 11:00 is dropped if its assignee had a run ending at
    // 12:10, but not for one ending at 11:30. COALESCE keeps assignees without any run: comparing
    // NULL with 'interrupted' would not be true and would lose the row.
    return db.fetchAll<WorkTask>(
        "SELECT t.* FROM task t\n"
        "JOIN employee e ON e.id = t.assigneeId\n"
        "JOIN company c ON c.id = t.companyId\n"
        "WHERE c.archivedAt IS NULL AND t.status = 'inProgress' AND e.firedAt IS NULL\n"
        "  AND e.status IN ('idle', 'blocked', 'offline', 'queued') AND t.updatedAt < ?1\n"
        "  AND NOT EXISTS (SELECT 1 FROM task s WHERE s.parentTaskId = t.id\n"
        "                  AND s.status IN ('todo', 'inProgress', 'blocked', 'inReview'))\n"
        "  AND NOT EXISTS (SELECT 1 FROM task_dependency d JOIN task dt ON dt.id = d.dependsOnId\n"
        "                  WHERE d.taskId = t.id AND dt.status NOT IN ('done', 'cancelled'))\n"
        "  AND NOT EXISTS (SELECT 1 FROM inbox_item i WHERE i.fromEmployeeId = e.id AND i.status = 'open'\n"
        "                  AND i.blocking = 1)\n"
        "  AND NOT EXISTS (SELECT 1 FROM run r WHERE r.employeeId = e.id AND (r.endedAt IS NULL OR r.endedAt > ?1))\n"
        "  AND COALESCE((SELECT r.outcome FROM run r WHERE r.employeeId = e.id ORDER BY r.startedAt DESC LIMIT 1),\n"
        "               '') != 'interrupted'\n"
        "  AND NOT EXISTS (SELECT 1 FROM message m WHERE m.toId = e.id AND m.readAt IS NULL AND m.act != 'inform')",
        dbArgs(cutoff));
}

// ---- Routines

std::vector<Routine> dueRoutines(Connection& db, Timestamp now) {
    // A routine appears once however many times it was missed, and keeps appearing until its
    // nextRunAt is moved on or it is disabled.
    return db.fetchAll<Routine>("SELECT r.* FROM routine r JOIN company c ON c.id = r.companyId\n"
                                "WHERE r.enabled = 1 AND r.nextRunAt IS NOT NULL AND r.nextRunAt <= ?\n"
                                "  AND c.archivedAt IS NULL",
                                dbArgs(now));
}

// ---- Notices of background failures

bool hasUnreadNotification(Connection& db, std::string_view company, std::string_view kind,
                           std::string_view title, std::string_view body) {
    // Once the notification has been read it no longer matches, so the same failure can be
    // announced again. A body that differs by one character counts as another notice.
    return db.scalar<int64_t>("SELECT EXISTS (SELECT 1 FROM notification WHERE companyId = ? AND kind = ? "
                              "AND title = ? AND body = ? AND readAt IS NULL)",
                              dbArgs(text(company), text(kind), text(title), text(body)))
               .value_or(0) != 0;
}

// ---- Crash recovery

std::vector<Run> openRunsOfOtherInstances(Connection& db, std::string_view instance) {
    // The NULL test is needed because NULL != ? is not true in SQL, which would leave runs without
    // an instance open for good. Together with openRunsOf() this splits the open runs without
    // overlap.
    return db.fetchAll<Run>("SELECT * FROM run WHERE endedAt IS NULL AND (instanceId IS NULL OR instanceId != ?)",
                            dbArgs(text(instance)));
}

std::vector<Run> openRunsOf(Connection& db, std::string_view instance) {
    return db.fetchAll<Run>("SELECT * FROM run WHERE endedAt IS NULL AND instanceId = ?", dbArgs(text(instance)));
}

std::optional<int64_t> lastRunEventSeq(Connection& db, std::string_view runId) {
    // MAX over no rows still yields one row, holding NULL, which is why the result is optional.
    return db.scalar<int64_t>("SELECT MAX(seq) FROM run_event WHERE runId = ?", dbArgs(text(runId)));
}

namespace {

// The statement passed in must have exactly one placeholder, for the instance, and the group id as
// its first column. Ids are stored as 64-bit integers and narrowed to int here.
std::vector<int> agentGroupIds(Connection& db, std::string_view sql, std::string_view instance) {
    std::vector<int> out;
    db.each(sql, dbArgs(text(instance)), [&](const Row& row) {
        out.push_back(int(Codec<int64_t>::fromDb(row.columns().at(0).second)));
    });
    return out;
}

} // namespace

std::vector<int> agentGroupsOf(Connection& db, std::string_view instance) {
    return agentGroupIds(db, "SELECT pgid FROM agent_group WHERE instanceId = ? ORDER BY startedAt, pgid", instance);
}

std::vector<int> agentGroupsOfOtherInstances(Connection& db, std::string_view instance) {
    return agentGroupIds(db, "SELECT pgid FROM agent_group WHERE instanceId != ? ORDER BY startedAt, pgid", instance);
}

// Deletes the rows that agentGroupsOfOtherInstances() reads, so that list has to be fetched first
// if the groups are still to be ended.
void forgetAgentGroupsOfOtherInstances(Connection& db, std::string_view instance) {
    db.execute("DELETE FROM agent_group WHERE instanceId != ?", dbArgs(text(instance)));
}

std::vector<Employee> employeesWorkingOrQueued(Connection& db) {
    return db.fetchAll<Employee>("SELECT * FROM employee WHERE status IN ('working', 'queued')");
}

std::vector<WorkTask> finishedTasks(Connection& db) {
    return db.fetchAll<WorkTask>("SELECT * FROM task WHERE status IN ('cancelled', 'done')");
}

std::vector<InboxItem> openPermissionItems(Connection& db) {
    return db.fetchAll<InboxItem>("SELECT * FROM inbox_item WHERE kind = 'permission' AND status = 'open'");
}

// The id settles the order of repos created at the same moment, so the list is the same on each
// call.
std::vector<Repo> allRepos(Connection& db) { return db.fetchAll<Repo>("SELECT * FROM repo ORDER BY createdAt, id"); }

// ---- Engine controls and sessions

std::vector<InboxItem> openBudgetAlerts(Connection& db, std::string_view employee) {
    return db.fetchAll<InboxItem>("SELECT * FROM inbox_item WHERE fromEmployeeId = ? AND status = 'open' "
                                  "AND kind IN ('budget', 'breaker')",
                                  dbArgs(text(employee)));
}

// Afterwards activeMainSession() finds nothing for this employee until a new main session is
// active, while chats go on as they were.
void retireOfficeSessions(Connection& db, std::string_view employee) {
    db.execute("UPDATE agent_session SET state = 'retired' WHERE employeeId = ? AND state = 'active' "
               "AND scope != 'chat'",
               dbArgs(text(employee)));
}

void retireTaskSessions(Connection& db, std::string_view task) {
    db.execute("UPDATE agent_session SET state = 'retired' WHERE taskId = ?", dbArgs(text(task)));
}

std::optional<SessionRecord> activeMainSession(Connection& db, std::string_view employee,
                                               const std::optional<std::string>& project, std::string_view cwd) {
    // IS instead of = lets an absent project match rows whose projectId is NULL; with = it would
    // match none. The folder is compared as plain text, so "/a" and "/a/" are different
    // conversations.
    return db.fetchOne<SessionRecord>("SELECT * FROM agent_session WHERE employeeId = ? AND state = 'active' "
                                      "AND scope = 'main' AND projectId IS ? AND cwd = ? "
                                      "ORDER BY lastActiveAt DESC LIMIT 1",
                                      dbArgs(text(employee), project, text(cwd)));
}

} // namespace didid::Q
