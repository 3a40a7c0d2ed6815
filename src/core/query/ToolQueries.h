#pragma once

// Queries of the office tools that only read: a task's recent history and its granted
// pull-request approvals.

#include "core/db/Connection.h"
#include "core/model/TaskActivity.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace didid::Q {

// The task's newest `limit` activity entries, newest first.
std::vector<TaskActivity> recentActivity(Connection& db, std::string_view task, int64_t limit);
// Approved approval items of the task whose title begins "Open pull request" (ASCII
// letters in any case).
int64_t approvedPullRequestApprovals(Connection& db, std::string_view task);

} // namespace didid::Q
