#pragma once

// The catalogue of named queries through which the office is read (and a few shared
// writes made). Every operation runs on the connection of the caller's read or write
// access, inside its transaction; it never opens or commits one. Database errors pass
// to the caller unchanged.
//
// List queries take an optional `skipped` handler: without one, a row that cannot be
// decoded fails the whole query with DecodingError; with one, that row is left out and
// handed to the handler, and the rest of the list comes back.

#include "core/db/Connection.h"
#include "core/model/Company.h"
#include "core/model/Department.h"
#include "core/model/Employee.h"
#include "core/model/Inbox.h"
#include "core/model/Memory.h"
#include "core/model/Message.h"
#include "core/model/Project.h"
#include "core/model/Repo.h"
#include "core/model/RunEvent.h"
#include "core/model/Session.h"
#include "core/model/Task.h"
#include "core/policy/OrgPolicy.h"
#include "core/util/Time.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace date {
class time_zone;
}

namespace didid::Q {

using SkipRow = std::function<void(const DecodingError&)>;

// ---- Rows by primary key

// The row of R's table whose "id" equals `id` (any workspace), or nothing.
template <Record R> std::optional<R> byId(Connection& db, std::string_view id) {
    std::string sql = "SELECT * FROM " + quoteIdentifier(RecordInfo<R>::table) + " WHERE id = ?";
    return db.fetchOne<R>(sql, dbArgs(std::string(id)));
}
// Deletes the row of R's table whose "id" equals `id`; returns the number deleted.
template <Record R> int deleteById(Connection& db, std::string_view id) {
    std::string sql = "DELETE FROM " + quoteIdentifier(RecordInfo<R>::table) + " WHERE id = ?";
    return db.execute(sql, dbArgs(std::string(id)));
}

// Rows of one workspace by id: nothing for an id of another workspace.
std::optional<Project> projectIn(Connection& db, std::string_view id, std::string_view company);
std::optional<Department> departmentIn(Connection& db, std::string_view id, std::string_view company);
std::optional<Repo> repoIn(Connection& db, std::string_view id, std::string_view company);
std::optional<Message> messageIn(Connection& db, std::string_view id, std::string_view company);

// ---- Organisation and projects

std::vector<Company> companies(Connection& db, const SkipRow& skipped = {});
std::vector<Employee> employees(Connection& db, std::string_view company, bool includeFired,
                                const SkipRow& skipped = {});
OrgSnapshot org(Connection& db, std::string_view company);
std::vector<Project> projects(Connection& db, std::string_view company, const SkipRow& skipped = {});
std::optional<Project> defaultProject(Connection& db, std::string_view company);
std::vector<Department> departments(Connection& db, std::string_view company, const SkipRow& skipped = {});
// Records by id; nothing when there is no such row.
std::optional<Company> company(Connection& db, std::string_view id);
std::optional<Employee> employee(Connection& db, std::string_view id);
std::optional<Project> project(Connection& db, std::string_view id);
std::optional<Department> department(Connection& db, std::string_view id);
// Names of the active outside apps the employee is granted in its own workspace.
std::vector<std::string> appNames(Connection& db, std::string_view employee);

// ---- Task keys, board order, dependencies and lookups

struct TaskKey {
    int64_t number = 0;
    std::string key;
    bool operator==(const TaskKey&) const = default;
};

// Hands out the workspace's next task number; needs the write access that inserts the
// task. Throws DatabaseError(SQLITE_ERROR, "company missing") for an unknown workspace.
TaskKey allocateTaskKey(Connection& db, std::string_view company);
// The key that puts a new card at the bottom of its status column.
double nextSortKey(Connection& db, std::string_view company, TaskStatus status);
// The key for a card dropped between the card above (`between`) and below (`below`).
double sortKey(std::optional<double> between, std::optional<double> below);
// The workspace's tasks of one status in board order: by sort key, then by number.
std::vector<WorkTask> statusColumn(Connection& db, std::string_view company, TaskStatus status);
std::vector<WorkTask> dependencies(Connection& db, std::string_view of, const SkipRow& skipped = {});
std::vector<WorkTask> dependents(Connection& db, std::string_view of, const SkipRow& skipped = {});
// Whether recording that `task` waits for `dependsOn` would close a cycle.
bool dependencyCreatesCycle(Connection& db, std::string_view task, std::string_view dependsOn);
std::vector<WorkTask> unresolvedDependencies(Connection& db, std::string_view of,
                                             const SkipRow& skipped = {});
std::vector<WorkTask> subtasks(Connection& db, std::string_view of, const SkipRow& skipped = {});
std::vector<WorkTask> openTasks(Connection& db, std::string_view assignee, const SkipRow& skipped = {});
// A task by its id (any workspace) or by its key in `company` (case-insensitive).
std::optional<WorkTask> task(Connection& db, std::string_view ref, std::string_view company);
// A task of `company` by its id or its key (case-insensitive); a task of another
// workspace is never found.
std::optional<WorkTask> taskIn(Connection& db, std::string_view ref, std::string_view company);
// Records that `task` waits for `dependsOn`; an existing pair is left as it is.
void addDependency(Connection& db, std::string_view task, std::string_view dependsOn);
void removeDependency(Connection& db, std::string_view task, std::string_view dependsOn);
// The workspace's tasks whose status is one of `statuses`, optionally only those assigned
// to one of `assignees` or delegated by `delegatedBy`; urgent first, then most recently
// changed first, at most `limit`.
std::vector<WorkTask> listTasks(Connection& db, std::string_view company,
                                const std::optional<std::vector<std::string>>& assignees,
                                const std::optional<std::string>& delegatedBy,
                                const std::vector<TaskStatus>& statuses, int64_t limit,
                                const SkipRow& skipped = {});

// ---- Messages and the inbox

std::vector<Message> unreadMessages(Connection& db, std::string_view employee, const SkipRow& skipped = {});
bool hasActionableUnread(Connection& db, std::string_view employee);
std::vector<Message> thread(Connection& db, std::string_view id, const SkipRow& skipped = {});
int64_t nextInboxNumber(Connection& db, std::string_view company);
// Open inbox items of any of the given tasks.
std::vector<InboxItem> openInboxItems(Connection& db, const std::vector<std::string>& taskIds,
                                      const SkipRow& skipped = {});
// Messages addressed to the employee, newest first, at most `limit`.
std::vector<Message> inboxMessages(Connection& db, std::string_view employee, bool unreadOnly, int64_t limit,
                                   const SkipRow& skipped = {});
// Enabled one-shot routines of the employee (pending follow-ups and the like).
int64_t pendingOneShots(Connection& db, std::string_view employee);
// Open items waiting for the CEO (assigned to no employee).
int64_t openInboxCount(Connection& db, std::string_view company);
// Decided items the employee raised whose outcome it has not been told yet.
std::vector<InboxItem> undeliveredAnswers(Connection& db, std::string_view employee,
                                          const SkipRow& skipped = {});

// ---- Memory and transcripts

// Live entries: pinned first, then importance 1 to 3, then newest first. No scope or
// no owner means no condition on it.
std::vector<MemoryEntry> memories(Connection& db, std::string_view company, std::optional<MemoryScope> scope,
                                  const std::optional<std::string>& owner, const SkipRow& skipped = {});
// Ids of the live entries of one scope (and owner, when given), read without decoding
// the rows: what a reconcile falls back on when some rows cannot be read.
std::vector<std::string> liveMemoryIds(Connection& db, std::string_view company, MemoryScope scope,
                                       const std::optional<std::string>& owner);
// The full-text pattern for a user's query: its words joined with OR, or nothing when
// it has no words. The user's text never reaches MATCH as typed.
std::optional<std::string> searchPattern(std::string_view query);
std::vector<MemoryEntry> searchMemory(Connection& db, std::string_view company, std::string_view query,
                                      int64_t limit, const SkipRow& skipped = {});
// Entries (deleted ones included) whose id is `handle`, or whose id without hyphens ends
// with `handle`, compared as plain text (no pattern characters). Only `company`'s when
// given. An exact id match comes alone.
std::vector<MemoryEntry> memoriesByHandle(Connection& db, std::string_view handle,
                                          const std::optional<std::string>& company);
std::vector<RunEvent> searchTranscripts(Connection& db, std::string_view company, std::string_view query,
                                        int64_t limit, const SkipRow& skipped = {});
// One page of the employee's events, oldest first: the newest `limit` events of the
// session (or all sessions) with ids below `beforeId`.
std::vector<RunEvent> transcript(Connection& db, std::string_view employee,
                                 const std::optional<std::string>& session, int64_t limit,
                                 std::optional<int64_t> beforeId, const SkipRow& skipped = {});
// The newest events of the employee's non-chat sessions of `project` (and of sessions
// without a project), oldest first.
std::vector<RunEvent> officeTranscript(Connection& db, std::string_view employee,
                                       const std::optional<std::string>& project, int64_t limit,
                                       const SkipRow& skipped = {});

// ---- Agent sessions and runs

std::optional<SessionRecord> agentSession(Connection& db, std::string_view id);
// The employee's most recently active record in `state` "active" with this scope, and,
// when given, this working folder and this project.
std::optional<SessionRecord> latestActiveSession(Connection& db, std::string_view employee, SessionScope scope,
                                                 const std::optional<std::string>& cwd = std::nullopt,
                                                 const std::optional<std::string>& project = std::nullopt);
// The same within exactly one project: without a project, only records that have none
// (where latestActiveSession would take every project).
std::optional<SessionRecord> latestActiveSessionInProject(Connection& db, std::string_view employee,
                                                          SessionScope scope,
                                                          const std::optional<std::string>& project);
// Marks the agent tool's conversation as existing; false when it already did (or no row).
bool markSessionStarted(Connection& db, std::string_view session);
void setLastContextTokens(Connection& db, std::string_view session, int64_t tokens);
// Points the run at the process now running it (its own process group).
void setRunProcess(Connection& db, std::string_view run, int pid);
// A live agent process group of the application instance `instance`, recorded until the
// process ends; a record of the same id left by a gone process is replaced.
void recordAgentGroup(Connection& db, int pgid, std::string_view instance, Timestamp at);
void forgetAgentGroup(Connection& db, int pgid, std::string_view instance);
// The last top-level assistant text of the employee's latest successful run.
std::optional<std::string> lastSuccessfulRunSummary(Connection& db, std::string_view employee);
// Open inbox items the employee raised that block it.
int64_t openBlockingInboxCount(Connection& db, std::string_view employee);
// The employee's unread office messages (outside chat sessions), oldest first.
std::vector<Message> officeUnread(Connection& db, std::string_view employee, const SkipRow& skipped = {});
// The CEO's unread messages to the employee in one chat session, oldest first.
std::vector<Message> unreadChat(Connection& db, std::string_view employee, std::string_view session,
                                const SkipRow& skipped = {});
// Unread messages to the employee in a chat session, from anyone.
int64_t unreadInSession(Connection& db, std::string_view employee, std::string_view session);
// Marks a message read at `at` and delivered to `run`.
void markDelivered(Connection& db, std::string_view message, std::string_view run, Timestamp at);
// Makes messages unread and undelivered again: those delivered to `run`, or those listed.
void undeliverRun(Connection& db, std::string_view run);
void undeliverMessages(Connection& db, const std::vector<std::string>& messages);
// The listed answers count as not yet told to their employee.
void undeliverAnswers(Connection& db, const std::vector<std::string>& items);

// ---- Spend and settings

// Start of the moment's day, and of its month, in `zone` (the user's zone by default).
Timestamp startOfDay(Timestamp moment, const date::time_zone* zone = nullptr);
Timestamp startOfMonth(Timestamp moment, const date::time_zone* zone = nullptr);

struct ForCompany {
    std::string_view id;
};
struct ForEmployee {
    std::string_view id;
};
// Dollars spent since `since` (inclusive).
double spend(Connection& db, ForCompany company, Timestamp since);
double spend(Connection& db, ForEmployee employee, Timestamp since);
std::map<std::string, double> spendByEmployee(Connection& db, std::string_view company, Timestamp since);

// The stored JSON text of a setting, parsed; nothing when there is no row or the text is
// not JSON.
std::optional<Json> settingJson(Connection& db, std::string_view key);
// Stores the JSON value compactly, keys in their given order; needs a write access.
void setSettingJson(Connection& db, std::string_view key, const nlohmann::ordered_json& value);

// A setting decoded into T; nothing when absent or of another shape (never an error).
template <class T> std::optional<T> setting(Connection& db, std::string_view key) {
    auto json = settingJson(db, key);
    if (!json) return std::nullopt;
    try {
        if constexpr (std::is_same_v<T, Json>)
            return *json;
        else if constexpr (Record<T>)
            return fromJson<T>(*json);
        else
            return json->get<T>();
    } catch (...) {
        // A setting written in an older or foreign shape reads as absent.
        return std::nullopt;
    }
}

template <class T> void setSetting(Connection& db, std::string_view key, const T& value) {
    if constexpr (std::is_same_v<T, nlohmann::ordered_json>)
        setSettingJson(db, key, value);
    else if constexpr (Record<T>)
        setSettingJson(db, key, nlohmann::ordered_json::parse(toJson(value).dump()));
    else
        setSettingJson(db, key, nlohmann::ordered_json(value));
}

} // namespace didid::Q
