/*
 * Builds databases at a chosen schema version and fills them with small valid rows for the
 * database tests. A typical path is to make a MigrationFixture, build a file with buildAt, reopen
 * it with openFile and add rows through the helpers. The helpers use plain SQL instead of the
 * record types, so they can also write to older schemas. Rows that refer to others take their ids
 * as arguments, so parents such as the company should be added first.
 */
#pragma once

#include "core/db/AppDatabase.h"
#include "core/db/Connection.h"
#include "core/db/Migrations.h"

#include <filesystem>
#include <memory>
#include <string>

namespace didid::test {

// Fixed clock and random bytes so migrations that make ids are repeatable.
struct MigrationFixture {
    ManualClock clock{fromMillis(1'767'225'600'000)}; // 2026-01-01 00:00:00 UTC
    // One generator serves every context from the same fixture and moves on as it is used, so
    // repeatable ids need a fresh fixture for each database.
    SeededRandom random{42};
    std::optional<std::string> selectedCompany;

    // The context holds pointers into the fixture, so the fixture must outlive it and must not be
    // moved or copied in its place.
    MigrationContext context() {
        MigrationContext c;
        c.clock = &clock;
        c.random = &random;
        // Reads the field when called, not when the context is made, so a test may set
        // selectedCompany after asking for the context.
        c.selectedCompany = [this] { return selectedCompany; };
        return c;
    }
    DatabaseOptions options() {
        DatabaseOptions o;
        o.migration = context();
        return o;
    }
};

// A file database migrated up to and including `upTo` (nothing when empty), closed.
inline void buildAt(const std::filesystem::path& file, std::string_view upTo, MigrationFixture& f) {
    auto c = Connection::open(file.string(), Connection::Mode::readWriteCreate);
    c->exec("PRAGMA foreign_keys = ON");
    // An empty upTo skips migration and leaves a database without a schema. The connection closes
    // when c goes out of scope, so the file can be opened again afterwards.
    if (!upTo.empty()) migrate(*c, f.context(), upTo);
}

// Opens an existing file without migrating it, so the test sees the schema just as buildAt left
// it. Foreign keys are a setting of the connection, not the file, and have to be turned on again.
inline std::unique_ptr<Connection> openFile(const std::filesystem::path& file) {
    auto c = Connection::open(file.string(), Connection::Mode::readWrite);
    c->exec("PRAGMA foreign_keys = ON");
    return c;
}

// Minimal rows, using only columns every schema version has (projectId where given is
// for databases at "v4-projects-sessions" or later).
inline void addCompany(Connection& c, const std::string& id,
                       const std::string& createdAt = "2025-01-01 00:00:00.000") {
    // The id doubles as the slug, so distinct ids give distinct slugs. The task prefix is T for
    // every company.
    c.execute("INSERT INTO company (id, name, slug, taskPrefix, theme, settings, createdAt) "
              "VALUES (?, ?, ?, 'T', '{}', '{}', ?)",
              dbArgs(id, "Company " + id, id, createdAt));
}

// Name and slug are derived from the id. Leaving out firedAt stores NULL, and passing a time makes
// an employee who has been let go.
inline void addEmployee(Connection& c, const std::string& id, const std::string& companyId,
                        const std::string& model = "divozo-opus-5-5", const std::string& status = "idle",
                        std::optional<std::string> firedAt = std::nullopt) {
    c.execute(
        "INSERT INTO employee (id, companyId, name, slug, avatar, title, kind, personaMD, provider, model, "
        "permissionProfile, approvalRoute, canHire, directLineToCEO, dailyBudgetUSD, monthlyBudgetUSD, "
        "workspacePath, status, statusChangedAt, workingHours, pinned, sort, hiredAt, firedAt) "
        "VALUES (?, ?, ?, ?, '{}', 'Worker', 'ic', '', 'divozo-code', ?, 'staff', 'human', 0, 0, 1.5, 30.0, "
        "'/tmp', ?, '2025-01-01 00:00:00.000', '{\"days\":[1]}', 0, 0, '2025-01-01 00:00:00.000', ?)",
        dbArgs(id, companyId, "Person " + id, id, model, status, firedAt));
}

inline void addTask(Connection& c, const std::string& id, const std::string& companyId,
                    std::optional<std::string> parentTaskId = std::nullopt) {
    // The subquery picks the next number within the company: 1 for its first task, since MAX over
    // no rows is NULL, then 2 and so on. The key follows from it, as in T-1. Numbered parameters
    // let the company id be bound once and used twice.
    c.execute(
        "INSERT INTO task (id, companyId, number, key, title, descriptionMD, status, priority, parentTaskId, "
        "creatorKind, labels, sortKey, createdAt, updatedAt) "
        "SELECT ?1, ?2, n, 'T-' || n, 'Title', '', 'todo', 2, ?3, 'human', '[]', 1024, '2025-01-01 00:00:00.000', "
        "'2025-01-01 00:00:00.000' FROM (SELECT COALESCE(MAX(number), 0) + 1 AS n FROM task WHERE companyId = ?2)",
        dbArgs(id, companyId, parentTaskId));
}

inline void addMessage(Connection& c, const std::string& id, const std::string& companyId,
                       std::optional<std::string> taskId = std::nullopt) {
    // All messages share one thread id, so a test that depends on separate threads needs its own
    // insert.
    c.execute(
        "INSERT INTO message (id, companyId, threadId, fromKind, toKind, act, subject, bodyMD, taskId, hops, "
        "requiresReply, createdAt) "
        "VALUES (?, ?, 'thread', 'human', 'employee', 'inform', 'Hi', 'Body', ?, 0, 0, '2025-01-01 "
        "00:00:00.000')",
        dbArgs(id, companyId, taskId));
}

inline void addInbox(Connection& c, const std::string& id, const std::string& companyId,
                     const std::string& kind, std::optional<std::string> fromEmployeeId = std::nullopt,
                     std::optional<std::string> taskId = std::nullopt,
                     std::optional<std::string> messageId = std::nullopt,
                     const std::string& createdAt = "2025-06-01 00:00:00.000") {
    // Numbers items per company in the same way as addTask. The optional references become NULL
    // when left out, and createdAt can be set so that tests control the order by time.
    c.execute("INSERT INTO inbox_item (id, companyId, number, kind, fromEmployeeId, taskId, messageId, "
              "title, bodyMD, "
              "payload, blocking, priority, status, responseDelivered, createdAt) "
              "SELECT ?1, ?2, n, ?3, ?4, ?5, ?6, 'Title', '', '{}', 0, 1, 'open', 0, ?7 "
              "FROM (SELECT COALESCE(MAX(number), 0) + 1 AS n FROM inbox_item WHERE companyId = ?2)",
              dbArgs(id, companyId, kind, fromEmployeeId, taskId, messageId, createdAt));
}

inline void addSession(Connection& c, const std::string& id, const std::string& employeeId, double cost = 0) {
    // The employee must exist first. Just the cost can be varied, and it is stored as the running
    // total of the session.
    c.execute("INSERT INTO agent_session (id, employeeId, scope, cwd, model, promptHash, state, started, "
              "createdAt, "
              "lastActiveAt, cumulativeCostUSD, lastContextTokens) "
              "VALUES (?, ?, 'main', '/tmp', 'm', 'h', 'active', 1, '2025-01-01 00:00:00.000', "
              "'2025-01-01 00:00:00.000', ?, 0)",
              dbArgs(id, employeeId, cost));
}

inline void addRun(Connection& c, const std::string& id, const std::string& companyId,
                   const std::string& employeeId, const std::string& sessionId,
                   const std::string& startedAt = "2025-01-01 00:00:00.000") {
    // The column name trigger is quoted because it is an SQL keyword. The counters and the cost
    // start at 0, so totals over runs are unaffected until a test changes them.
    c.execute(
        "INSERT INTO run (id, companyId, employeeId, sessionId, \"trigger\", wakeText, startedAt, numTurns, "
        "costUSD, tokensIn, tokensOut, cacheRead, cacheWrite, toolCalls, officeWrites) "
        "VALUES (?, ?, ?, ?, 'message', 'wake', ?, 0, 0, 0, 0, 0, 0, 0, 0)",
        dbArgs(id, companyId, employeeId, sessionId, startedAt));
}

// Unlike the other add helpers this one takes no id: the database assigns it and the function
// returns it. The default seq is 0 for every call, so pass one where order matters.
inline int64_t addRunEvent(Connection& c, const std::string& runId, const std::string& employeeId,
                           const std::string& text, int64_t seq = 0) {
    c.execute("INSERT INTO run_event (runId, employeeId, seq, ts, kind, text, isError) "
              "VALUES (?, ?, ?, '2025-01-01 00:00:00.000', 'text', ?, 0)",
              dbArgs(runId, employeeId, seq, text));
    // Must follow the insert directly, as another insert on this connection would change the
    // value.
    return c.lastInsertRowId();
}

inline void addMemory(Connection& c, const std::string& id, const std::string& companyId,
                      const std::string& body, const std::string& tags = "[]") {
    // tags is stored as given, so the caller passes JSON text such as the default empty array.
    c.execute(
        "INSERT INTO memory_entry (id, companyId, scope, authorKind, kind, body, tags, importance, pinned, "
        "createdAt, updatedAt) VALUES (?, ?, 'company', 'human', 'fact', ?, ?, 2, 0, '2025-01-01 "
        "00:00:00.000', "
        "'2025-01-01 00:00:00.000')",
        dbArgs(id, companyId, body, tags));
}

inline void addProject(Connection& c, const std::string& id, const std::string& companyId, int64_t sort,
                       const std::string& createdAt, bool archived = false) {
    // The archived flag becomes a fixed time in archivedAt, or NULL for an active project.
    c.execute("INSERT INTO project (id, companyId, name, slug, sort, createdAt, archivedAt) VALUES (?, ?, ?, "
              "?, ?, ?, ?)",
              dbArgs(id, companyId, "Project " + id, id, sort, createdAt,
                     archived ? std::optional<std::string>("2025-02-01 00:00:00.000") : std::nullopt));
}

// Reads the first column of the first row. An empty result and a stored NULL both give nullopt, so
// a test that must tell them apart should count rows.
template <class T = std::string>
std::optional<T> value(Connection& c, const std::string& sql, const DbArgs& args = {}) {
    return c.scalar<T>(sql, args);
}

} // namespace didid::test
