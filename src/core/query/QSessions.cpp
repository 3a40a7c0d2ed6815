// Records by id, and the queries and writes of the agent sessions and their runs.

#include "core/query/Q.h"
#include "core/query/QueryHelpers.h"

namespace didid::Q {


namespace {




// One bound value per id, in list order, to match the placeholders built from the same slice's
// size.
DbArgs textArgs(const std::vector<std::string>& ids) {
    DbArgs a;
    a.reserve(ids.size());
    for (const auto& id : ids) a.emplace_back(id);
    return a;
}

// Lists longer than this go in slices, below SQLite's bound-parameter limit.
constexpr size_t kSlice = 500;

// Hands `f` consecutive copies of at most kSlice ids: 1200 ids give calls of 500, 500 and 200. An
// empty list makes no call, so a statement with an empty IN list is never built. Each call runs
// its own statement, so a long list changes as a whole only inside a transaction of the caller.
template <class F> void inSlices(const std::vector<std::string>& ids, F&& f) {
    for (size_t at = 0; at < ids.size(); at += kSlice) {
        std::vector<std::string> slice(ids.begin() + long(at), ids.begin() + long(std::min(ids.size(), at + kSlice)));
        f(slice);
    }
}

// Messages outside every chat session.
constexpr const char* kOutsideChat =
    "(sessionId IS NULL OR sessionId NOT IN (SELECT id FROM agent_session WHERE scope = 'chat'))";

} // namespace

// The id is the sole condition here and in the four lookups below, so archived or fired rows are
// found as well.
std::optional<Company> company(Connection& db, std::string_view id) {
    return db.fetchOne<Company>("SELECT * FROM company WHERE id = ?", dbArgs(text(id)));
}

std::optional<Employee> employee(Connection& db, std::string_view id) {
    return db.fetchOne<Employee>("SELECT * FROM employee WHERE id = ?", dbArgs(text(id)));
}

std::optional<Project> project(Connection& db, std::string_view id) {
    return db.fetchOne<Project>("SELECT * FROM project WHERE id = ?", dbArgs(text(id)));
}

std::optional<Department> department(Connection& db, std::string_view id) {
    return db.fetchOne<Department>("SELECT * FROM department WHERE id = ?", dbArgs(text(id)));
}

std::optional<SessionRecord> agentSession(Connection& db, std::string_view id) {
    return db.fetchOne<SessionRecord>("SELECT * FROM agent_session WHERE id = ?", dbArgs(text(id)));
}

// The optional filters are appended as text and argument together, since the arguments bind by
// position. A filter that is not given puts no condition on its column, so sessions with any value
// there qualify.
std::optional<SessionRecord> latestActiveSession(Connection& db, std::string_view employee, SessionScope scope,
                                                 const std::optional<std::string>& cwd,
                                                 const std::optional<std::string>& project) {
    std::string sql = "SELECT * FROM agent_session WHERE employeeId = ? AND state = 'active' AND scope = ?";
    DbArgs args = dbArgs(text(employee), scope);
    if (cwd) {
        sql += " AND cwd = ?";
        args.emplace_back(*cwd);
    }
    if (project) {
        sql += " AND projectId = ?";
        args.emplace_back(*project);
    }
    sql += " ORDER BY lastActiveAt DESC LIMIT 1";
    return db.fetchOne<SessionRecord>(sql, args);
}

// `IS ?` makes an absent project match the sessions whose projectId is NULL, where `=` would match
// no row. This is the difference from latestActiveSession, which ignores the project when none is
// given.
std::optional<SessionRecord> latestActiveSessionInProject(Connection& db, std::string_view employee,
                                                          SessionScope scope,
                                                          const std::optional<std::string>& project) {
    return db.fetchOne<SessionRecord>("SELECT * FROM agent_session WHERE employeeId = ? AND state = 'active' "
                                      "AND scope = ? AND projectId IS ? ORDER BY lastActiveAt DESC LIMIT 1",
                                      dbArgs(text(employee), scope, project));
}

// The `started = 0` condition makes this a one-way switch: the first call changes the row and
// returns true, a repeated call or an unknown id changes nothing and returns false.
bool markSessionStarted(Connection& db, std::string_view session) {
    return db.execute("UPDATE agent_session SET started = 1 WHERE id = ? AND started = 0", dbArgs(text(session))) >
           0;
}

void setLastContextTokens(Connection& db, std::string_view session, int64_t tokens) {
    db.execute("UPDATE agent_session SET lastContextTokens = ? WHERE id = ?", dbArgs(tokens, text(session)));
}

void setRunProcess(Connection& db, std::string_view run, int pid) {
    // The numbered parameter ?1 fills both columns from one argument, so the process given must
    // lead its own process group.
    db.execute("UPDATE run SET pid = ?1, pgid = ?1 WHERE id = ?2", dbArgs(int64_t(pid), text(run)));
}

void recordAgentGroup(Connection& db, int pgid, std::string_view instance, Timestamp at) {
    // A row that collides on a unique key is replaced instead of failing the insert, taking the
    // new instance and start time.
    db.execute("INSERT OR REPLACE INTO agent_group (pgid, instanceId, startedAt) VALUES (?, ?, ?)",
               dbArgs(int64_t(pgid), text(instance), at));
}

void forgetAgentGroup(Connection& db, int pgid, std::string_view instance) {
    // The instance is compared too, so a group number since recorded by another instance keeps its
    // row.
    db.execute("DELETE FROM agent_group WHERE pgid = ? AND instanceId = ?", dbArgs(int64_t(pgid), text(instance)));
}

// Finds the most recently started successful run first, then the last text in it. If that run has
// no such text the result is empty; older runs are not tried.
std::optional<std::string> lastSuccessfulRunSummary(Connection& db, std::string_view employee) {
    auto run = db.scalar<std::string>(
        "SELECT id FROM run WHERE employeeId = ? AND outcome = 'success' ORDER BY startedAt DESC LIMIT 1",
        dbArgs(text(employee)));
    if (!run) return std::nullopt;
    // Text with a parent tool use is left out, and the highest seq picks the last of the remaining
    // texts.
    return db.scalar<std::string>("SELECT text FROM run_event WHERE runId = ? AND kind = 'assistantText' AND "
                                  "parentToolUseId IS NULL ORDER BY seq DESC LIMIT 1",
                                  dbArgs(*run));
}

int64_t openBlockingInboxCount(Connection& db, std::string_view employee) {
    return db
        .scalar<int64_t>(
            "SELECT COUNT(*) FROM inbox_item WHERE fromEmployeeId = ? AND status = 'open' AND blocking = 1",
            dbArgs(text(employee)))
        .value_or(0);
}

// A message without a session needs the explicit NULL test in kOutsideChat: NULL NOT IN (...)
// yields NULL, which would drop the row. Messages in chat sessions are left to unreadChat.
std::vector<Message> officeUnread(Connection& db, std::string_view employee, const SkipRow& skipped) {
    return list<Message>(db,
                         std::string("SELECT * FROM message WHERE toKind = 'employee' AND toId = ? AND readAt IS "
                                     "NULL AND ") +
                             kOutsideChat + " ORDER BY createdAt",
                         dbArgs(text(employee)), skipped);
}

// Takes the human's messages alone, whereas unreadInSession counts unread messages of every
// sender, so the two can differ for the same session.
std::vector<Message> unreadChat(Connection& db, std::string_view employee, std::string_view session,
                                const SkipRow& skipped) {
    return list<Message>(db,
                         "SELECT * FROM message WHERE sessionId = ? AND toId = ? AND fromKind = 'human' AND "
                         "readAt IS NULL ORDER BY createdAt",
                         dbArgs(text(session), text(employee)), skipped);
}

int64_t unreadInSession(Connection& db, std::string_view employee, std::string_view session) {
    return db
        .scalar<int64_t>("SELECT COUNT(*) FROM message WHERE toId = ? AND sessionId = ? AND readAt IS NULL",
                         dbArgs(text(employee), text(session)))
        .value_or(0);
}

// The run is stored with the read time because undeliverRun finds the messages to give back by it.
void markDelivered(Connection& db, std::string_view message, std::string_view run, Timestamp at) {
    db.execute("UPDATE message SET readAt = ?, deliveredRunId = ? WHERE id = ?",
               dbArgs(at, text(run), text(message)));
}

// Clearing readAt puts the run's messages back among the rows officeUnread and unreadChat select.
// Messages marked by another run keep their state.
void undeliverRun(Connection& db, std::string_view run) {
    db.execute("UPDATE message SET readAt = NULL, deliveredRunId = NULL WHERE deliveredRunId = ?",
               dbArgs(text(run)));
}

// Works from message ids, whichever run they were delivered to; ids without a row are passed over.
void undeliverMessages(Connection& db, const std::vector<std::string>& messages) {
    inSlices(messages, [&](const std::vector<std::string>& slice) {
        db.execute("UPDATE message SET readAt = NULL, deliveredRunId = NULL WHERE id IN (" +
                       placeholders(slice.size()) + ")",
                   textArgs(slice));
    });
}

// Resets the delivery flag alone, so the item's status and answer stay as they are.
void undeliverAnswers(Connection& db, const std::vector<std::string>& items) {
    inSlices(items, [&](const std::vector<std::string>& slice) {
        db.execute("UPDATE inbox_item SET responseDelivered = 0 WHERE id IN (" + placeholders(slice.size()) + ")",
                   textArgs(slice));
    });
}

} // namespace didid::Q
