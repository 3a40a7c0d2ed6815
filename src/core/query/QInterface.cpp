/*
 * Fills the interface's read models from SQL, mostly with one statement per list or figure. Lists
 * are decoded row by row into model types, while counts fall back to 0 and latest times to
 * nothing. profileStats is the exception that combines several reads, so its figures agree with
 * each other just as far as the caller's transaction holds the data still. Apart from
 * markCompanyMessagesRead at the end, the functions only read.
 */
#include "core/query/QInterface.h"

#include "core/record/Codec.h"

namespace didid::Q {

namespace {
// Binds a single text id. The employee queries use it too, so the value need not be a company.
DbArgs one(std::string_view company) { return dbArgs(std::string(company)); }
} // namespace

// A subquery in the SELECT fetches each chat's first human message, which avoids a further query
// per chat. Equal creation times are settled by rowid, so both the chat order and the chosen
// message stay the same between calls.
std::vector<SideChatRow> sideChats(Connection& db, std::string_view employee, const std::optional<std::string>& project) {
    std::vector<SideChatRow> out;
    db.each("SELECT s.*, (SELECT m.bodyMD FROM message m WHERE m.sessionId = s.id AND m.fromKind = 'human' "
            "ORDER BY m.createdAt, m.rowid LIMIT 1) AS firstHumanBody "
            "FROM agent_session s WHERE s.employeeId = ? AND s.scope = 'chat' AND s.projectId IS ? "
            "ORDER BY s.createdAt, s.rowid",
            dbArgs(std::string(employee), project), [&](const Row& row) {
                SideChatRow r{decodeRow<SessionRecord>(row), std::nullopt};
                // The name must match the alias in the SQL; if it differed, the body would
                // silently stay empty. A chat without a human message has null here, which the
                // optional codec turns into nothing.
                if (const DbValue* body = row.find("firstHumanBody"))
                    r.firstHumanBody = Codec<std::optional<std::string>>::fromDb(*body);
                out.push_back(std::move(r));
            });
    return out;
}

std::vector<WorkTask> companyTasks(Connection& db, std::string_view company) {
    return db.fetchAll<WorkTask>("SELECT * FROM task WHERE companyId = ? ORDER BY sortKey, number", one(company));
}

std::vector<InboxItem> ceoOpenInbox(Connection& db, std::string_view company) {
    return db.fetchAll<InboxItem>("SELECT * FROM inbox_item WHERE companyId = ? AND status = 'open' "
                                  "AND assigneeEmployeeId IS NULL ORDER BY priority, createdAt DESC",
                                  one(company));
}

// Differs from the companion's overload by the project filter and by the second sort key. SQLite
// sorts null as the smallest value, so descending order puts items without respondedAt last, where
// createdAt then orders them.
std::vector<InboxItem> resolvedCeoInbox(Connection& db, std::string_view company,
                                        const std::optional<std::string>& project, int64_t limit) {
    return db.fetchAll<InboxItem>("SELECT * FROM inbox_item WHERE companyId = ? AND status != 'open' "
                                  "AND assigneeEmployeeId IS NULL AND (projectId IS NULL OR projectId IS ?) "
                                  "ORDER BY respondedAt DESC, createdAt DESC LIMIT ?",
                                  dbArgs(std::string(company), project, limit));
}

std::vector<UpdatePost> latestUpdates(Connection& db, std::string_view company, int64_t limit) {
    return db.fetchAll<UpdatePost>("SELECT * FROM update_post WHERE companyId = ? ORDER BY createdAt DESC LIMIT ?",
                                   dbArgs(std::string(company), limit));
}

std::vector<Routine> companyRoutines(Connection& db, std::string_view company) {
    return db.fetchAll<Routine>("SELECT * FROM routine WHERE companyId = ? ORDER BY createdAt", one(company));
}

std::vector<Repo> companyRepos(Connection& db, std::string_view company) {
    return db.fetchAll<Repo>("SELECT * FROM repo WHERE companyId = ? ORDER BY name", one(company));
}

int64_t unreadNotificationCount(Connection& db, std::string_view company) {
    return db.scalar<int64_t>("SELECT COUNT(*) FROM notification WHERE companyId = ? AND readAt IS NULL", one(company))
        .value_or(0);
}

// Includes unassigned tasks, so it can exceed the sum of openTaskCounts, which leaves them out.
// The list of open statuses is written out in both and has to change together.
int64_t openTaskCount(Connection& db, std::string_view company) {
    return db.scalar<int64_t>("SELECT COUNT(*) FROM task WHERE companyId = ? "
                              "AND status IN ('todo', 'inProgress', 'blocked', 'inReview')",
                              one(company))
        .value_or(0);
}

// Uses the filter of ceoOpenInbox plus a list of kinds, so it can be lower than that list's
// length: an open 'report' is listed but not counted. A new kind that needs a decision must be
// added here.
int64_t decisionCount(Connection& db, std::string_view company) {
    return db.scalar<int64_t>("SELECT COUNT(*) FROM inbox_item WHERE companyId = ? AND status = 'open' "
                              "AND assigneeEmployeeId IS NULL "
                              "AND kind IN ('approval', 'permission', 'question', 'hireRequest', 'escalation')",
                              one(company))
        .value_or(0);
}

// Reads the maximum as stored text and decodes it afterwards, which relies on the stored form
// sorting in time order. Without runs MAX gives null, hence the early return.
std::optional<Timestamp> lastRunStart(Connection& db, std::string_view company) {
    auto text = db.scalar<std::string>("SELECT MAX(startedAt) FROM run WHERE companyId = ?", one(company));
    if (!text) return std::nullopt;
    return Codec<Timestamp>::fromDb(*text);
}

// The ForEmployee wrapper picks this overload; a bare employee id would go to the one above and be
// looked up as a company.
std::optional<Timestamp> lastRunStart(Connection& db, ForEmployee employee) {
    auto text = db.scalar<std::string>("SELECT MAX(startedAt) FROM run WHERE employeeId = ?", one(employee.id));
    if (!text) return std::nullopt;
    return Codec<Timestamp>::fromDb(*text);
}

std::vector<SessionRecord> employeeSessions(Connection& db, std::string_view employee, int64_t limit) {
    return db.fetchAll<SessionRecord>("SELECT * FROM agent_session WHERE employeeId = ? "
                                      "ORDER BY lastActiveAt DESC, rowid DESC LIMIT ?",
                                      dbArgs(std::string(employee), limit));
}

int64_t doneTaskCount(Connection& db, std::string_view employee) {
    return db.scalar<int64_t>("SELECT COUNT(*) FROM task WHERE assigneeId = ? AND status = 'done'", one(employee))
        .value_or(0);
}

// The reads are separate statements. With 3 done and 2 open tasks, one finished by another writer
// between the first two reads would give 3 and 1, losing a task, unless a transaction covers them.
ProfileStats profileStats(Connection& db, std::string_view employee, Timestamp now, const date::time_zone* zone) {
    ProfileStats out;
    out.done = doneTaskCount(db, employee);
    out.open = static_cast<int64_t>(openTasks(db, employee).size());
    // The zone matters at month edges: 23:30 UTC on 31 March is already April at UTC+2, so
    // spending would count from 1 April there.
    out.monthSpend = spend(db, ForEmployee{employee}, startOfMonth(now, zone));
    out.lastActive = lastRunStart(db, ForEmployee{employee});
    return out;
}

} // namespace didid::Q

namespace didid::Q {

// Has no readAt IS NULL condition, so messages read earlier get the new time as well.
void markCompanyMessagesRead(Connection& db, std::string_view company, Timestamp at) {
    db.execute("UPDATE message SET readAt = ? WHERE companyId = ?", dbArgs(at, std::string(company)));
}

} // namespace didid::Q
