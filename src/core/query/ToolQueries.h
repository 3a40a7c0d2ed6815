#pragma once

// Queries of the office tools: a task's recent history, its granted pull-request
// approvals, and the one-call grants a permission prompt's approval leaves behind.

#include "core/db/Connection.h"
#include "core/model/TaskActivity.h"
#include "core/util/Time.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace didid::Q {

// The task's newest `limit` activity entries, newest first.
std::vector<TaskActivity> recentActivity(Connection& db, std::string_view task, int64_t limit);
// Approved approval items of the task whose title begins "Open pull request" (ASCII
// letters in any case) that the CEO decided: routed to no employee, so no agent could.
int64_t approvedPullRequestApprovals(Connection& db, std::string_view task);
// Marks as used the unused one-call grants of the employee for exactly this tool and
// input digest that were made at or after `since`; needs a write access. How many.
int64_t spendOnceGrantsSince(Connection& db, std::string_view employee, std::string_view tool,
                             std::string_view inputDigest, Timestamp since);

} // namespace didid::Q
