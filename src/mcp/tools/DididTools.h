#pragma once

// The office tools with which an employee's agent acts on the office: who it is, the org
// chart, messages, tasks, delegation and review, escalation, questions, approvals,
// hiring, departments, memory, status, follow-ups, pull requests, and the agent tool's
// permission prompt.

#include "core/model/Task.h"
#include "mcp/ToolDefinition.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace didid::DididTools {

// The 27 office tools in list order; made once, never changed.
const std::vector<ToolDefinition>& all();

// {"type":"object","properties":{<properties>},"required":[<"names">]} with nothing added.
std::string obj(std::string_view properties, const std::vector<std::string>& required);

// One line about a task: key [status, priority] title, then assignee, due date and
// attached files when there are any. Names map employee ids to names; an id not in it is
// shown as it is.
std::string fmt(const WorkTask& task, const std::map<std::string, std::string>& names);

} // namespace didid::DididTools
