/*
 * Reads a task's activity and approval count and spends one-call grants, each in a single
 * statement on the caller's connection.
 */
#include "core/query/ToolQueries.h"

namespace didid::Q {

std::vector<TaskActivity> recentActivity(Connection& db, std::string_view task, int64_t limit) {
    // The id orders entries with equal times, so the limit cuts at a repeatable place.
    return db.fetchAll<TaskActivity>("SELECT * FROM task_activity WHERE taskId = ? ORDER BY ts DESC, id DESC LIMIT ?",
                                     dbArgs(std::string(task), limit));
}

int64_t approvedPullRequestApprovals(Connection& db, std::string_view task) {
    return db
        .scalar<int64_t>("SELECT COUNT(*) FROM inbox_item WHERE taskId = ? AND kind = 'approval' AND "
                         "status = 'approved' AND assigneeEmployeeId IS NULL AND title LIKE 'Open pull request%'",
                         dbArgs(std::string(task)))
        .value_or(0);
}

int64_t spendOnceGrantsSince(Connection& db, std::string_view employee, std::string_view tool,
                             std::string_view inputDigest, Timestamp since) {
    // Testing and setting `used` in one statement lets a grant count once: repeating the call
    // returns 0 unless a new grant was made.
    return db.execute("UPDATE approval_grant SET used = 1 WHERE employeeId = ? AND toolPattern = ? AND "
                      "scope = 'once' AND used = 0 AND inputHash = ? AND createdAt >= ?",
                      dbArgs(std::string(employee), std::string(tool), std::string(inputDigest), since));
}

} // namespace didid::Q
