/*
 * Builds and runs the SQL for one office database: workspace rows, the task board and its
 * dependency graph, messages and inbox, memory, transcripts, spend and settings. Functions bind
 * their arguments to a statement and get back a single row, a decoded list that can pass bad rows
 * to `skipped`, or raw columns read by position. Nothing is remembered between calls, so a number,
 * sort key or cycle answer holds only while no other write comes between it and the insert that
 * uses it. Searches first turn the user's text into a quoted pattern through searchPattern, then
 * run it through fullTextSearch. Where a statement grows by optional conditions, the arguments are
 * appended in the same order as their placeholders.
 */
#include "core/query/Q.h"
#include "core/query/QueryHelpers.h"


#include "core/model/Audit.h"
#include "core/model/TaskActivity.h"
#include "core/util/TimeZone.h"
#include "core/util/Unicode.h"

#include <algorithm>
#include <date/tz.h>
#include <sqlite3.h>
#include <unordered_set>

namespace didid::Q {


// ---- Rows of one workspace

std::optional<Project> projectIn(Connection& db, std::string_view id, std::string_view company) {
    // There is no archivedAt condition here, so an archived project is still found by its id
    // although projects() and defaultProject() leave it out.
    return db.fetchOne<Project>("SELECT * FROM project WHERE id = ? AND companyId = ?",
                                dbArgs(text(id), text(company)));
}

std::optional<Department> departmentIn(Connection& db, std::string_view id, std::string_view company) {
    return db.fetchOne<Department>("SELECT * FROM department WHERE id = ? AND companyId = ?",
                                   dbArgs(text(id), text(company)));
}

std::optional<Repo> repoIn(Connection& db, std::string_view id, std::string_view company) {
    return db.fetchOne<Repo>("SELECT * FROM repo WHERE id = ? AND companyId = ?", dbArgs(text(id), text(company)));
}

std::optional<Message> messageIn(Connection& db, std::string_view id, std::string_view company) {
    return db.fetchOne<Message>("SELECT * FROM message WHERE id = ? AND companyId = ?",
                                dbArgs(text(id), text(company)));
}

// ---- Organisation and projects

std::vector<Company> companies(Connection& db, const SkipRow& skipped) {
    return list<Company>(db, "SELECT * FROM company WHERE archivedAt IS NULL ORDER BY sort, createdAt", {},
                         skipped);
}

std::vector<Employee> employees(Connection& db, std::string_view company, bool includeFired,
                                const SkipRow& skipped) {
    // Both statements share one order, so including fired employees adds rows without rearranging
    // the others.
    if (includeFired)
        return list<Employee>(db, "SELECT * FROM employee WHERE companyId = ? ORDER BY sort, hiredAt",
                              dbArgs(text(company)), skipped);
    return list<Employee>(
        db, "SELECT * FROM employee WHERE companyId = ? AND firedAt IS NULL ORDER BY sort, hiredAt",
        dbArgs(text(company)), skipped);
}

OrgSnapshot org(Connection& db, std::string_view company) {
    // No handler is passed on, so one undecodable employee fails the whole snapshot instead of
    // giving an organisation with someone silently absent.
    return OrgSnapshot(employees(db, company, false));
}

std::vector<Project> projects(Connection& db, std::string_view company, const SkipRow& skipped) {
    return list<Project>(
        db, "SELECT * FROM project WHERE companyId = ? AND archivedAt IS NULL ORDER BY sort, createdAt",
        dbArgs(text(company)), skipped);
}

// Uses the same filter and order as projects(), so the result is the first project of that list;
// change the two together.
std::optional<Project> defaultProject(Connection& db, std::string_view company) {
    // Only the first row is read, so an undecodable project further down does not fail it.
    return db.fetchOne<Project>(
        "SELECT * FROM project WHERE companyId = ? AND archivedAt IS NULL ORDER BY sort, createdAt LIMIT 1",
        dbArgs(text(company)));
}

std::vector<Department> departments(Connection& db, std::string_view company, const SkipRow& skipped) {
    return list<Department>(db, "SELECT * FROM department WHERE companyId = ? ORDER BY sort, name",
                            dbArgs(text(company)), skipped);
}

std::vector<std::string> appNames(Connection& db, std::string_view employee) {
    std::vector<std::string> names;
    // The second join also compares companyId, so a grant that points at another workspace's app
    // yields no name.
    db.each("SELECT c.name FROM app_grant g JOIN employee e ON e.id = g.employeeId\n"
            "JOIN app_connection c ON c.id = g.app AND c.companyId = e.companyId\n"
            "WHERE g.employeeId = ? AND c.status = 'active' ORDER BY c.name",
            dbArgs(text(employee)),
            [&](const Row& row) { names.push_back(Codec<std::string>::fromDb(row.columns().at(0).second)); });
    return names;
}

// ---- Task keys, board order, dependencies and lookups

TaskKey allocateTaskKey(Connection& db, std::string_view company) {
    // This is a read followed by a write of the same counter. Both must happen under one write
    // access, or two callers could read the same number.
    auto row = db.fetchOne<Company>("SELECT * FROM company WHERE id = ?", dbArgs(text(company)));
    if (!row) throw DatabaseError(SQLITE_ERROR, "company missing");
    // The row holds the next free number, not the last used one. With nextTaskNumber 7 and prefix
    // "ABC", the result is 7 and "ABC-7", and 8 is stored. Because the counter only moves forward
    // here, deleting a task does not free its number.
    int64_t n = row->nextTaskNumber;
    row->nextTaskNumber = n + 1;
    db.update(*row);
    return TaskKey{n, row->taskPrefix + "-" + std::to_string(n)};
}

double nextSortKey(Connection& db, std::string_view company, TaskStatus status) {
    auto max = db.scalar<double>("SELECT MAX(sortKey) FROM task WHERE companyId = ? AND status = ?",
                                 dbArgs(text(company), status));
    // MAX over an empty column gives no value, so the first card gets 1024. A column whose highest
    // key is 3072 gives 4096. The wide steps leave room for sortKey() to place cards in between
    // without renumbering the others.
    return max ? *max + 1024 : 1024;
}

double sortKey(std::optional<double> between, std::optional<double> below) {
    // Takes the midpoint, so only the moved card needs a new key: between 1024 and 2048 it is
    // 1536. Two neighbours with equal keys give that same key again, and statusColumn() then
    // orders them by number.
    if (between && below) return (*between + *below) * 0.5;
    if (between) return *between + 1024;
    // Dropping above the first card steps downwards, so keys may reach zero or go negative: above
    // a card at 1024 the new key is 0. Code that reads keys must not assume they are positive.
    if (below) return *below - 1024;
    return 1024;
}

std::vector<WorkTask> statusColumn(Connection& db, std::string_view company, TaskStatus status) {
    return db.fetchAll<WorkTask>("SELECT * FROM task WHERE companyId = ? AND status = ? ORDER BY sortKey, number",
                                 dbArgs(text(company), status));
}

std::vector<WorkTask> dependencies(Connection& db, std::string_view of, const SkipRow& skipped) {
    // In task_dependency, taskId is the waiting task and dependsOnId the one it waits for. The
    // statement sets no order, so callers must not rely on one.
    return list<WorkTask>(
        db, "SELECT task.* FROM task JOIN task_dependency d ON d.dependsOnId = task.id WHERE d.taskId = ?",
        dbArgs(text(of)), skipped);
}

std::vector<WorkTask> dependents(Connection& db, std::string_view of, const SkipRow& skipped) {
    // The same join as dependencies() with the two columns swapped: it finds the tasks that wait
    // for `of`.
    return list<WorkTask>(
        db, "SELECT task.* FROM task JOIN task_dependency d ON d.taskId = task.id WHERE d.dependsOnId = ?",
        dbArgs(text(of)), skipped);
}

// Walks depth first from `dependsOn` along the stored dependencies; if the walk reaches `task`,
// the new pair would close a loop. Say A waits for B and B waits for C. Asking whether C may wait
// for A visits A, then B, then C, which is `task`, so the answer is true.
bool dependencyCreatesCycle(Connection& db, std::string_view task, std::string_view dependsOn) {
    if (task == dependsOn) return true;
    std::vector<std::string> stack{text(dependsOn)};
    std::unordered_set<std::string> visited;
    while (!stack.empty()) {
        // The id is moved out before pop_back destroys its element, and it must stay alive for the
        // query below.
        std::string current = std::move(stack.back());
        stack.pop_back();
        if (current == task) return true;
        // Expands each task once. This keeps shared dependencies from being walked repeatedly, and
        // lets the loop end even if the stored pairs already contain a cycle that does not include
        // `task`.
        if (!visited.insert(current).second) continue;
        db.each(
            "SELECT dependsOnId FROM task_dependency WHERE taskId = ?", dbArgs(current),
            [&](const Row& row) { stack.push_back(Codec<std::string>::fromDb(row.columns().at(0).second)); });
    }
    return false;
}

// A cancelled dependency counts as resolved, just like a finished one. When a handler is given, an
// undecodable dependency goes to it and is absent here, so an empty result means nothing is
// pending only if the handler was not called.
std::vector<WorkTask> unresolvedDependencies(Connection& db, std::string_view of, const SkipRow& skipped) {
    auto all = dependencies(db, of, skipped);
    std::erase_if(all, [](const WorkTask& t) {
        return t.status == TaskStatus::done || t.status == TaskStatus::cancelled;
    });
    return all;
}

std::vector<WorkTask> subtasks(Connection& db, std::string_view of, const SkipRow& skipped) {
    // Finds direct children only; a subtask's own subtasks need another call.
    return list<WorkTask>(db, "SELECT * FROM task WHERE parentTaskId = ? ORDER BY number", dbArgs(text(of)),
                          skipped);
}

std::vector<WorkTask> openTasks(Connection& db, std::string_view assignee, const SkipRow& skipped) {
    // The open statuses are spelled out in the SQL, so a status added to TaskStatus stays out of
    // this list until it is named here too. Lower priority values come first, then board order.
    return list<WorkTask>(
        db,
        "SELECT * FROM task WHERE assigneeId = ? AND status IN ('todo','inProgress','blocked','inReview') "
        "ORDER BY priority, sortKey, number",
        dbArgs(text(assignee)), skipped);
}

std::optional<WorkTask> task(Connection& db, std::string_view ref, std::string_view company) {
    // The id is tried first and without a workspace condition, so `company` limits only the lookup
    // by key below.
    if (auto byId = db.fetchOne<WorkTask>("SELECT * FROM task WHERE id = ?", dbArgs(text(ref)))) return byId;
    // Only `ref` is converted to upper case, so "abc-12" finds the key "ABC-12"; this relies on
    // stored keys being in upper case.
    return db.fetchOne<WorkTask>("SELECT * FROM task WHERE companyId = ? AND key = ?",
                                 dbArgs(text(company), uppercased(ref)));
}

std::optional<WorkTask> taskIn(Connection& db, std::string_view ref, std::string_view company) {
    // Unlike task(), the id lookup is bound to the workspace as well. Use this one where a
    // reference must not reach across workspaces.
    if (auto byId = db.fetchOne<WorkTask>("SELECT * FROM task WHERE id = ? AND companyId = ?",
                                          dbArgs(text(ref), text(company))))
        return byId;
    return db.fetchOne<WorkTask>("SELECT * FROM task WHERE companyId = ? AND key = ?",
                                 dbArgs(text(company), uppercased(ref)));
}

void addDependency(Connection& db, std::string_view task, std::string_view dependsOn) {
    // The insert does not look for cycles itself; dependencyCreatesCycle() is the separate check
    // and belongs before it, in the same transaction.
    db.execute("INSERT OR IGNORE INTO task_dependency (taskId, dependsOnId) VALUES (?, ?)",
               dbArgs(text(task), text(dependsOn)));
}

void removeDependency(Connection& db, std::string_view task, std::string_view dependsOn) {
    // Removing a pair that is not stored changes nothing and raises no error.
    db.execute("DELETE FROM task_dependency WHERE taskId = ? AND dependsOnId = ?",
               dbArgs(text(task), text(dependsOn)));
}

std::vector<WorkTask> listTasks(Connection& db, std::string_view company,
                                const std::optional<std::vector<std::string>>& assignees,
                                const std::optional<std::string>& delegatedBy,
                                const std::vector<TaskStatus>& statuses, int64_t limit, const SkipRow& skipped) {
    // An empty list can match no task, so the answer is given without a query. An absent
    // `assignees` is different: it means no condition on the assignee.
    if (statuses.empty() || (assignees && assignees->empty())) return {};
    std::string sql = "SELECT * FROM task WHERE companyId = ?";
    // Arguments must be added in the order in which their placeholders appear in the text. With
    // two assignees, a delegator and one status, they are company, assignee, assignee, delegator,
    // status, limit.
    DbArgs args = dbArgs(text(company));
    if (assignees) {
        sql += " AND assigneeId IN (" + placeholders(assignees->size()) + ")";
        for (const auto& a : *assignees) args.push_back(a);
    }
    if (delegatedBy) {
        sql += " AND delegatedById = ?";
        args.push_back(*delegatedBy);
    }
    sql += " AND status IN (" + placeholders(statuses.size()) + ")";
    for (auto s : statuses) args.push_back(toDbValue(s));
    sql += " ORDER BY priority ASC, updatedAt DESC LIMIT ?";
    args.push_back(limit);
    return list<WorkTask>(db, sql, args, skipped);
}

// ---- Messages and the inbox

std::vector<Message> unreadMessages(Connection& db, std::string_view employee, const SkipRow& skipped) {
    // Both toKind and toId are compared, so an equal id under another kind of recipient does not
    // match.
    return list<Message>(
        db,
        "SELECT * FROM message WHERE toKind = 'employee' AND toId = ? AND readAt IS NULL ORDER BY createdAt",
        dbArgs(text(employee)), skipped);
}

bool hasActionableUnread(Connection& db, std::string_view employee) {
    // In SQL a comparison with NULL is not true, so a message without an `act` is not counted,
    // just like an 'inform' one.
    auto n = db.scalar<int64_t>(
        "SELECT COUNT(*) FROM message WHERE toKind = 'employee' AND toId = ? AND readAt IS NULL "
        "AND act != 'inform'",
        dbArgs(text(employee)));
    return n.value_or(0) > 0;
}

std::vector<Message> thread(Connection& db, std::string_view id, const SkipRow& skipped) {
    return list<Message>(db, "SELECT * FROM message WHERE threadId = ? ORDER BY createdAt", dbArgs(text(id)),
                         skipped);
}

int64_t nextInboxNumber(Connection& db, std::string_view company) {
    // The number comes from the stored items rather than a counter: a highest number of 41 gives
    // 42, and a workspace without items gives 1. Asking twice before inserting gives the same
    // number twice, so insert the item before asking again.
    auto max =
        db.scalar<int64_t>("SELECT MAX(number) FROM inbox_item WHERE companyId = ?", dbArgs(text(company)));
    return max ? *max + 1 : 1;
}

std::vector<InboxItem> openInboxItems(Connection& db, const std::vector<std::string>& taskIds,
                                      const SkipRow& skipped) {
    // Without tasks there is nothing to match, and the statement never gets an empty IN list.
    if (taskIds.empty()) return {};
    DbArgs args;
    for (const auto& id : taskIds) args.push_back(id);
    return list<InboxItem>(db,
                           "SELECT * FROM inbox_item WHERE status = 'open' AND taskId IN (" +
                               placeholders(taskIds.size()) + ") ORDER BY number",
                           args, skipped);
}

std::vector<Message> inboxMessages(Connection& db, std::string_view employee, bool unreadOnly, int64_t limit,
                                   const SkipRow& skipped) {
    std::string sql = "SELECT * FROM message WHERE toKind = 'employee' AND toId = ?";
    if (unreadOnly) sql += " AND readAt IS NULL";
    // The id settles messages with equal createdAt, so the cut made by LIMIT falls in the same
    // place on every call.
    sql += " ORDER BY createdAt DESC, id DESC LIMIT ?";
    return list<Message>(db, sql, dbArgs(text(employee), limit), skipped);
}

int64_t pendingOneShots(Connection& db, std::string_view employee) {
    return db
        .scalar<int64_t>("SELECT COUNT(*) FROM routine WHERE employeeId = ? AND oneShot = 1 AND enabled = 1",
                         dbArgs(text(employee)))
        .value_or(0);
}

int64_t openInboxCount(Connection& db, std::string_view company) {
    return db
        .scalar<int64_t>("SELECT COUNT(*) FROM inbox_item WHERE companyId = ? AND status = 'open' "
                         "AND assigneeEmployeeId IS NULL",
                         dbArgs(text(company)))
        .value_or(0);
}

std::vector<InboxItem> undeliveredAnswers(Connection& db, std::string_view employee, const SkipRow& skipped) {
    // Any status other than 'open' counts as decided. Only the listed kinds are returned, so a new
    // kind whose outcome should reach the employee has to be added here.
    return list<InboxItem>(
        db,
        "SELECT * FROM inbox_item WHERE fromEmployeeId = ? AND status != 'open' "
        "AND responseDelivered = 0 "
        "AND kind IN ('approval', 'permission', 'question', 'escalation', 'hireRequest', 'report') "
        "ORDER BY respondedAt",
        dbArgs(text(employee)), skipped);
}

// ---- Memory and transcripts

std::vector<MemoryEntry> memories(Connection& db, std::string_view company, std::optional<MemoryScope> scope,
                                  const std::optional<std::string>& owner, const SkipRow& skipped) {
    // An entry is live when it is neither deleted nor superseded. liveMemoryIds() and
    // searchMemory() repeat this condition, and all three must keep the same meaning.
    std::string sql =
        "SELECT * FROM memory_entry WHERE companyId = ? AND deletedAt IS NULL AND supersededBy IS NULL";
    DbArgs args = dbArgs(text(company));
    if (scope) {
        sql += " AND scope = ?";
        args.push_back(toDbValue(*scope));
    }
    if (owner) {
        sql += " AND ownerId = ?";
        args.push_back(*owner);
    }
    sql += " ORDER BY pinned DESC, importance, createdAt DESC";
    return list<MemoryEntry>(db, sql, args, skipped);
}

std::vector<std::string> liveMemoryIds(Connection& db, std::string_view company, MemoryScope scope,
                                       const std::optional<std::string>& owner) {
    // Selects the id alone, so a row with an unreadable value in another column still contributes
    // its id.
    std::string sql = "SELECT id FROM memory_entry WHERE companyId = ? AND scope = ? AND deletedAt IS NULL "
                      "AND supersededBy IS NULL";
    DbArgs args = dbArgs(text(company), scope);
    if (owner) {
        sql += " AND ownerId = ?";
        args.push_back(*owner);
    }
    std::vector<std::string> ids;
    db.each(sql, args, [&](const Row& row) { ids.push_back(Codec<std::string>::fromDb(row.columns().at(0).second)); });
    return ids;
}

std::optional<std::string> searchPattern(std::string_view query) {
    // Words as the "ascii" tokenizer reads them: ASCII letters and digits and every
    // non-ASCII byte make words; other ASCII characters separate them.
    std::vector<std::string> words;
    std::string word;
    for (char ch : query) {
        // Where char is signed, bytes from 0x80 upwards are negative and would fail the comparison
        // below; the cast keeps the parts of non-ASCII letters inside words.
        auto c = static_cast<unsigned char>(ch);
        bool inWord = c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (inWord) {
            // Only ASCII capitals are lowered. Bytes of other letters pass through unchanged, so
            // their case is kept.
            word.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : ch);
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // is collected.
            word.clear();
        }
    }
    // A word that runs to the end of the query has no separator after it to store it.
    if (!word.empty()) words.push_back(std::move(word));
    if (words.empty()) return std::nullopt;
    // Each word is quoted, so no word can act as an operator or column filter.
    std::string pattern;
    // For example, "Fix login-bug!" gives the words fix, login and bug, and the pattern "fix" OR
    // "login" OR "bug". A double quote typed by the user is a separator, so it cannot end up
    // inside a word and close the quoting early.
    for (const auto& w : words) {
        if (!pattern.empty()) pattern += " OR ";
        pattern += "\"" + w + "\"";
    }
    return pattern;
}

namespace {

// A pattern the full-text engine refuses gives no matches rather than an error.
template <Record R>
std::vector<R> fullTextSearch(Connection& db, std::string_view sql, const DbArgs& args,
                              const SkipRow& skipped) {
    try {
        return list<R>(db, sql, args, skipped);
    } catch (const DatabaseError& e) {
        // Only an error whose text mentions "fts5" becomes an empty result. Others, such as a
        // locked database, are rethrown as they were, so they are not mistaken for a search
        // without matches.
        if (std::string_view(e.what()).find("fts5") != std::string_view::npos) return {};
        throw;
    }
}

} // namespace

std::vector<MemoryEntry> searchMemory(Connection& db, std::string_view company, std::string_view query,
                                      int64_t limit, const SkipRow& skipped) {
    auto pattern = searchPattern(query);
    if (!pattern) return {};
    // bm25() gives better matches smaller values, so the ascending order puts the best first. The
    // pattern is bound first because MATCH stands in the join, ahead of the workspace condition.
    return fullTextSearch<MemoryEntry>(
        db,
        "SELECT memory_entry.* FROM memory_entry\n"
        "JOIN memory_fts ON memory_fts.rowid = memory_entry.rowid AND memory_fts MATCH ?\n"
        "WHERE memory_entry.companyId = ? AND memory_entry.deletedAt IS NULL AND memory_entry.supersededBy "
        "IS NULL\n"
        "ORDER BY bm25(memory_fts) LIMIT ?",
        dbArgs(*pattern, text(company), limit), skipped);
}

std::vector<MemoryEntry> memoriesByHandle(Connection& db, std::string_view handle,
                                          const std::optional<std::string>& company) {
    if (handle.empty()) return {};
    // The same suffix ends the conditions of both statements below, which is why the company is
    // the last argument each time.
    std::string scope = company ? " AND companyId = ?" : "";
    DbArgs exactArgs = dbArgs(text(handle));
    if (company) exactArgs.push_back(*company);
    if (auto exact = db.fetchOne<MemoryEntry>("SELECT * FROM memory_entry WHERE id = ?" + scope, exactArgs))
        return {*exact};
    // The ending is compared as text, so "%" or "_" in a handle are only themselves.
    DbArgs args = dbArgs(static_cast<int64_t>(handle.size()), text(handle));
    if (company) args.push_back(*company);
    // A negative start makes substr count from the end. For the handle "9f3c" it takes the last 4
    // characters, so the id "12ab-77-9f3c" matches. Hyphens are removed from the stored id only,
    // so a handle containing one can match only as an exact id above. Several entries may share an
    // ending, and the caller has to handle more than one result.
    return db.fetchAll<MemoryEntry>(
        "SELECT * FROM memory_entry WHERE substr(replace(id, '-', ''), -?) = ?" + scope + " ORDER BY createdAt",
        args);
}

std::vector<RunEvent> searchTranscripts(Connection& db, std::string_view company, std::string_view query,
                                        int64_t limit, const SkipRow& skipped) {
    auto pattern = searchPattern(query);
    if (!pattern) return {};
    // The workspace condition goes through the event's employee. Results are ordered by newest
    // event, not by relevance as in searchMemory().
    return fullTextSearch<RunEvent>(
        db,
        "SELECT run_event.* FROM run_event\n"
        "JOIN run_event_fts ON run_event_fts.rowid = run_event.id AND run_event_fts MATCH ?\n"
        "JOIN employee ON employee.id = run_event.employeeId\n"
        "WHERE employee.companyId = ?\n"
        "ORDER BY run_event.id DESC LIMIT ?",
        dbArgs(*pattern, text(company), limit), skipped);
}

std::vector<RunEvent> transcript(Connection& db, std::string_view employee,
                                 const std::optional<std::string>& session, int64_t limit,
                                 std::optional<int64_t> beforeId, const SkipRow& skipped) {
    std::string sql = "SELECT * FROM run_event WHERE employeeId = ?";
    DbArgs args = dbArgs(text(employee));
    if (session) {
        sql += " AND sessionId = ?";
        args.push_back(*session);
    }
    // The bound is exclusive, so passing the id of a page's first event fetches the page before
    // it. With events 1 to 10 and limit 3, the first call returns 8, 9, 10, and `beforeId` 8 then
    // returns 5, 6, 7.
    if (beforeId) {
        sql += " AND id < ?";
        args.push_back(*beforeId);
    }
    sql += " ORDER BY id DESC LIMIT ?";
    args.push_back(limit);
    // LIMIT counts rows before they are decoded. With a handler, a page can therefore be shorter
    // than `limit` while older events still exist.
    auto page = list<RunEvent>(db, sql, args, skipped);
    // The query has to read newest first for LIMIT to keep the latest events; reversing restores
    // reading order.
    std::reverse(page.begin(), page.end());
    return page;
}

std::vector<RunEvent> officeTranscript(Connection& db, std::string_view employee,
                                       const std::optional<std::string>& project, int64_t limit,
                                       const SkipRow& skipped) {
    // IS, unlike =, treats two NULLs as equal, so without a project only sessions that have none
    // are read. The employee is bound twice, once for the events and once for the sessions.
    auto page = list<RunEvent>(db,
                               "SELECT * FROM run_event WHERE employeeId = ? AND sessionId IN (\n"
                               "  SELECT id FROM agent_session WHERE employeeId = ? AND scope != 'chat' AND "
                               "(projectId IS ? OR projectId IS NULL)\n"
                               ") ORDER BY id DESC LIMIT ?",
                               dbArgs(text(employee), text(employee), project, limit), skipped);
    std::reverse(page.begin(), page.end());
    return page;
}

// ---- Spend and settings

namespace {

Timestamp localToInstant(date::local_days day, const date::time_zone* zone) {
    // A midnight skipped by a clock change begins the day at the change.
    auto info = zone->get_info(date::local_seconds{day});
    using namespace std::chrono;
    // If clocks jump from 00:00 to 01:00, that midnight never happens, and the day starts at the
    // instant the new offset takes effect.
    if (info.result == date::local_info::nonexistent) return floor<milliseconds>(info.second.begin);
    // When clocks go back across midnight it occurs twice; taking the earlier one keeps the
    // repeated stretch inside the day.
    return floor<milliseconds>(zone->to_sys(date::local_seconds{day}, date::choose::earliest));
}

} // namespace

Timestamp startOfDay(Timestamp moment, const date::time_zone* zone) {
    if (!zone) zone = currentZone();
    // The calendar day is taken in local time. In a zone two hours ahead of UTC, 23:30 UTC on 3
    // May is 01:30 on 4 May, so the day starts at 22:00 UTC on 3 May.
    auto local = zone->to_local(moment);
    return localToInstant(date::floor<date::days>(local), zone);
}

Timestamp startOfMonth(Timestamp moment, const date::time_zone* zone) {
    if (!zone) zone = currentZone();
    auto local = zone->to_local(moment);
    date::year_month_day ymd{date::floor<date::days>(local)};
    // The first of the month is converted with the offset valid on that date, which can differ
    // from the offset at `moment` when the clocks changed during the month.
    return localToInstant(date::local_days{ymd.year() / ymd.month() / 1}, zone);
}

// The wrapper types pick the overload; with plain string ids the company and employee versions
// would have the same signature. SUM over no rows is NULL, which COALESCE turns into 0.
double spend(Connection& db, ForCompany company, Timestamp since) {
    return db
        .scalar<double>("SELECT COALESCE(SUM(costUSD),0) FROM cost_ledger WHERE companyId = ? AND ts >= ?",
                        dbArgs(text(company.id), since))
        .value_or(0);
}

double spend(Connection& db, ForEmployee employee, Timestamp since) {
    return db
        .scalar<double>("SELECT COALESCE(SUM(costUSD),0) FROM cost_ledger WHERE employeeId = ? AND ts >= ?",
                        dbArgs(text(employee.id), since))
        .value_or(0);
}

std::map<std::string, double> spendByEmployee(Connection& db, std::string_view company, Timestamp since) {
    std::map<std::string, double> totals;
    db.each("SELECT employeeId, SUM(costUSD) AS total FROM cost_ledger WHERE companyId = ? AND ts >= ? GROUP "
            "BY employeeId",
            dbArgs(text(company), since), [&](const Row& row) {
                const DbValue& total = row.columns().at(1).second;
                // Costs recorded without an employee are left out, so these totals can add up to
                // less than the company's spend(). An employee without ledger rows in the period
                // has no entry in the map.
                if (isNull(total) || isNull(row.columns().at(0).second)) return;
                totals[Codec<std::string>::fromDb(row.columns().at(0).second)] = Codec<double>::fromDb(total);
            });
    return totals;
}

std::optional<Json> settingJson(Connection& db, std::string_view key) {
    auto row = db.fetchOne<Setting>("SELECT * FROM setting WHERE key = ?", dbArgs(text(key)));
    if (!row) return std::nullopt;
    // With exceptions turned off, malformed text comes back as a discarded value instead of
    // throwing. The stored text "null" is valid JSON, so it returns a JSON null rather than
    // nothing.
    auto parsed = Json::parse(row->value, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

void setSettingJson(Connection& db, std::string_view key, const nlohmann::ordered_json& value) {
    // Encoding comes first, so a value that cannot be encoded leaves the row untouched.
    Setting s{text(key), value.dump()};
    // Conflicts are matched on `key`, so writing an existing setting replaces its value instead of
    // adding a second row.
    db.upsert(s, {"key"});
}

} // namespace didid::Q
