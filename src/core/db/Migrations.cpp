/*
 * Brings a database up to the current schema by running the steps it has not recorded yet.
 * migrate() compares kMigrations with the names in schema_migration, runs each outstanding step in
 * a transaction of its own, checks all foreign keys, and commits the step together with its name.
 * The steps share no state in memory, but each works on the tables the earlier ones left, so their
 * order matters. What they need from outside, such as the clock, random ids and the selected
 * company, arrives in the MigrationContext.
 */
#include "core/db/Migrations.h"

#include "core/ids/IDGen.h"

#include <algorithm>
#include <set>
#include <sqlite3.h>

namespace didid {

namespace {

// ---- "v1"

constexpr const char* kV1Organisation = R"SQL(
CREATE TABLE "company" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "name" TEXT NOT NULL,
  "slug" TEXT NOT NULL UNIQUE,
  "taskPrefix" TEXT NOT NULL,
  "nextTaskNumber" INTEGER NOT NULL DEFAULT 1,
  "theme" TEXT NOT NULL,
  "mission" TEXT NOT NULL DEFAULT '',
  "chiefOfStaffId" TEXT,
  "dailyBudgetUSD" DOUBLE,
  "monthlyBudgetUSD" DOUBLE,
  "settings" TEXT NOT NULL,
  "sort" INTEGER NOT NULL DEFAULT 0,
  "createdAt" DATETIME NOT NULL,
  "archivedAt" DATETIME
);
CREATE TABLE "department" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "companyId" TEXT NOT NULL REFERENCES "company"("id") ON DELETE CASCADE,
  "parentDepartmentId" TEXT REFERENCES "department"("id") ON DELETE SET NULL,
  "name" TEXT NOT NULL,
  "icon" TEXT NOT NULL,
  "hue" DOUBLE NOT NULL,
  "headEmployeeId" TEXT,
  "sort" INTEGER NOT NULL DEFAULT 0,
  "createdAt" DATETIME NOT NULL
);
CREATE INDEX "index_department_on_companyId" ON "department"("companyId");
CREATE TABLE "employee" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "companyId" TEXT NOT NULL REFERENCES "company"("id") ON DELETE CASCADE,
  "departmentId" TEXT REFERENCES "department"("id") ON DELETE SET NULL,
  "name" TEXT NOT NULL,
  "slug" TEXT NOT NULL,
  "avatar" TEXT NOT NULL,
  "title" TEXT NOT NULL,
  "roleTemplateId" TEXT,
  "reportsToId" TEXT REFERENCES "employee"("id") ON DELETE SET NULL,
  "kind" TEXT NOT NULL,
  "personaMD" TEXT NOT NULL,
  "provider" TEXT NOT NULL,
  "model" TEXT NOT NULL,
  "effort" TEXT,
  "permissionProfile" TEXT NOT NULL,
  "approvalRoute" TEXT NOT NULL,
  "canHire" BOOLEAN NOT NULL,
  "directLineToCEO" BOOLEAN NOT NULL,
  "dailyBudgetUSD" DOUBLE,
  "monthlyBudgetUSD" DOUBLE,
  "workspacePath" TEXT NOT NULL,
  "defaultRepoId" TEXT,
  "status" TEXT NOT NULL,
  "statusReason" TEXT,
  "statusLine" TEXT,
  "statusChangedAt" DATETIME NOT NULL,
  "workingHours" TEXT,
  "pinned" BOOLEAN NOT NULL,
  "sort" INTEGER NOT NULL,
  "hiredAt" DATETIME NOT NULL,
  "firedAt" DATETIME
);
CREATE INDEX "index_employee_on_companyId" ON "employee"("companyId");
CREATE INDEX "index_employee_on_companyId_reportsToId" ON "employee"("companyId", "reportsToId");
)SQL";

// Deleting an employee or a parent task sets the referring column to NULL, so assigned tasks and
// subtasks outlive it, while deleting the company takes its tasks along. repoId, departmentId,
// creatorId and delegatedById have no foreign key, so they can hold ids whose rows are gone.
// Numbers and keys are not unique within a company until v9.
constexpr const char* kV1Work = R"SQL(
CREATE TABLE "repo" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "companyId" TEXT NOT NULL REFERENCES "company"("id") ON DELETE CASCADE,
  "name" TEXT NOT NULL,
  "path" TEXT NOT NULL,
  "defaultBranch" TEXT NOT NULL,
  "remoteURL" TEXT,
  "preservePatterns" TEXT NOT NULL,
  "setupScript" TEXT,
  "prRequiresApproval" BOOLEAN NOT NULL,
  "createdAt" DATETIME NOT NULL
);
CREATE INDEX "index_repo_on_companyId" ON "repo"("companyId");
CREATE TABLE "task" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "companyId" TEXT NOT NULL REFERENCES "company"("id") ON DELETE CASCADE,
  "number" INTEGER NOT NULL,
  "key" TEXT NOT NULL,
  "title" TEXT NOT NULL,
  "descriptionMD" TEXT NOT NULL,
  "status" TEXT NOT NULL,
  "priority" INTEGER NOT NULL,
  "parentTaskId" TEXT REFERENCES "task"("id") ON DELETE SET NULL,
  "assigneeId" TEXT REFERENCES "employee"("id") ON DELETE SET NULL,
  "creatorKind" TEXT NOT NULL,
  "creatorId" TEXT,
  "delegatedById" TEXT,
  "departmentId" TEXT,
  "contract" TEXT,
  "resultMD" TEXT,
  "labels" TEXT NOT NULL,
  "repoId" TEXT,
  "worktreePath" TEXT,
  "branch" TEXT,
  "baseRef" TEXT,
  "prURL" TEXT,
  "dueAt" DATETIME,
  "sortKey" DOUBLE NOT NULL,
  "blockedReason" TEXT,
  "createdAt" DATETIME NOT NULL,
  "updatedAt" DATETIME NOT NULL,
  "startedAt" DATETIME,
  "completedAt" DATETIME
);
CREATE INDEX "index_task_on_companyId" ON "task"("companyId");
CREATE INDEX "index_task_on_companyId_status_sortKey" ON "task"("companyId", "status", "sortKey");
CREATE INDEX "index_task_on_assigneeId_status" ON "task"("assigneeId", "status");
)SQL";

// Deleting an employee cascades to its sessions, runs and run events. run.sessionId and
// run_event.runId have no foreign key, so a join through them can find nothing. run_event.id is an
// INTEGER PRIMARY KEY and therefore the table's rowid, which the full-text index uses as its link.
constexpr const char* kV1Runs = R"SQL(
CREATE TABLE "task_dependency" (
  "taskId" TEXT NOT NULL REFERENCES "task"("id") ON DELETE CASCADE,
  "dependsOnId" TEXT NOT NULL REFERENCES "task"("id") ON DELETE CASCADE,
  PRIMARY KEY ("taskId", "dependsOnId")
);
CREATE TABLE "task_activity" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "taskId" TEXT NOT NULL REFERENCES "task"("id") ON DELETE CASCADE,
  "ts" DATETIME NOT NULL,
  "actorKind" TEXT NOT NULL,
  "actorId" TEXT,
  "kind" TEXT NOT NULL,
  "bodyMD" TEXT NOT NULL
);
CREATE INDEX "index_task_activity_on_taskId" ON "task_activity"("taskId");
CREATE TABLE "agent_session" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "employeeId" TEXT NOT NULL REFERENCES "employee"("id") ON DELETE CASCADE,
  "scope" TEXT NOT NULL,
  "taskId" TEXT,
  "cwd" TEXT NOT NULL,
  "model" TEXT NOT NULL,
  "promptHash" TEXT NOT NULL,
  "state" TEXT NOT NULL,
  "started" BOOLEAN NOT NULL,
  "createdAt" DATETIME NOT NULL,
  "lastActiveAt" DATETIME NOT NULL,
  "cumulativeCostUSD" DOUBLE NOT NULL,
  "lastContextTokens" INTEGER NOT NULL
);
CREATE INDEX "index_agent_session_on_employeeId" ON "agent_session"("employeeId");
CREATE TABLE "run" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "companyId" TEXT NOT NULL,
  "employeeId" TEXT NOT NULL REFERENCES "employee"("id") ON DELETE CASCADE,
  "sessionId" TEXT NOT NULL,
  "trigger" TEXT NOT NULL,
  "wakeText" TEXT NOT NULL,
  "pid" INTEGER,
  "pgid" INTEGER,
  "startedAt" DATETIME NOT NULL,
  "endedAt" DATETIME,
  "outcome" TEXT,
  "numTurns" INTEGER NOT NULL,
  "costUSD" DOUBLE NOT NULL,
  "tokensIn" INTEGER NOT NULL,
  "tokensOut" INTEGER NOT NULL,
  "cacheRead" INTEGER NOT NULL,
  "cacheWrite" INTEGER NOT NULL,
  "error" TEXT,
  "toolCalls" INTEGER NOT NULL,
  "officeWrites" INTEGER NOT NULL
);
CREATE INDEX "index_run_on_employeeId" ON "run"("employeeId");
CREATE TABLE "run_event" (
  "id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
  "runId" TEXT NOT NULL,
  "employeeId" TEXT NOT NULL REFERENCES "employee"("id") ON DELETE CASCADE,
  "seq" INTEGER NOT NULL,
  "ts" DATETIME NOT NULL,
  "kind" TEXT NOT NULL,
  "toolName" TEXT,
  "toolUseId" TEXT,
  "parentToolUseId" TEXT,
  "text" TEXT NOT NULL,
  "rawJSON" TEXT,
  "isError" BOOLEAN NOT NULL
);
CREATE INDEX "index_run_event_on_employeeId_id" ON "run_event"("employeeId", "id");
CREATE INDEX "index_run_event_on_runId_seq" ON "run_event"("runId", "seq");
)SQL";

// The index keeps terms but reads the text itself from run_event, so the triggers must carry each
// change over. An FTS5 'delete' row has to repeat the old text exactly, because the terms to
// remove are worked out from it; that is why the update trigger takes the old values out before it
// adds the new ones.
constexpr const char* kV1RunEventFts = R"SQL(
CREATE VIRTUAL TABLE "run_event_fts" USING fts5(text, content='run_event', content_rowid='id', tokenize='porter unicode61');
CREATE TRIGGER "__run_event_fts_ai" AFTER INSERT ON "run_event" BEGIN
  INSERT INTO "run_event_fts"("rowid", "text") VALUES (new."id", new."text");
END;
CREATE TRIGGER "__run_event_fts_ad" AFTER DELETE ON "run_event" BEGIN
  INSERT INTO "run_event_fts"("run_event_fts", "rowid", "text") VALUES ('delete', old."id", old."text");
END;
CREATE TRIGGER "__run_event_fts_au" AFTER UPDATE ON "run_event" BEGIN
  INSERT INTO "run_event_fts"("run_event_fts", "rowid", "text") VALUES ('delete', old."id", old."text");
  INSERT INTO "run_event_fts"("rowid", "text") VALUES (new."id", new."text");
END;
INSERT INTO "run_event_fts"("run_event_fts") VALUES ('rebuild');
)SQL";

// The enforced references here are companyId and, for approval_grant, employeeId. Columns such as
// taskId, messageId and fromEmployeeId are plain text, so messages and inbox items stay when a
// task or an employee is deleted, and lookups through these ids must cope with finding no row.
constexpr const char* kV1Traffic = R"SQL(
CREATE TABLE "message" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "companyId" TEXT NOT NULL REFERENCES "company"("id") ON DELETE CASCADE,
  "threadId" TEXT NOT NULL,
  "inReplyToId" TEXT,
  "fromKind" TEXT NOT NULL,
  "fromId" TEXT,
  "toKind" TEXT NOT NULL,
  "toId" TEXT,
  "act" TEXT NOT NULL,
  "subject" TEXT NOT NULL,
  "bodyMD" TEXT NOT NULL,
  "taskId" TEXT,
  "hops" INTEGER NOT NULL,
  "requiresReply" BOOLEAN NOT NULL,
  "repliedAt" DATETIME,
  "deliveredRunId" TEXT,
  "readAt" DATETIME,
  "createdAt" DATETIME NOT NULL
);
CREATE INDEX "index_message_on_companyId" ON "message"("companyId");
CREATE INDEX "index_message_on_threadId" ON "message"("threadId");
CREATE INDEX "index_message_on_toKind_toId_readAt" ON "message"("toKind", "toId", "readAt");
CREATE TABLE "inbox_item" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "companyId" TEXT NOT NULL REFERENCES "company"("id") ON DELETE CASCADE,
  "number" INTEGER NOT NULL,
  "kind" TEXT NOT NULL,
  "fromEmployeeId" TEXT,
  "assigneeEmployeeId" TEXT,
  "taskId" TEXT,
  "messageId" TEXT,
  "title" TEXT NOT NULL,
  "bodyMD" TEXT NOT NULL,
  "payload" TEXT NOT NULL,
  "blocking" BOOLEAN NOT NULL,
  "priority" INTEGER NOT NULL,
  "status" TEXT NOT NULL,
  "responseMD" TEXT,
  "respondedAt" DATETIME,
  "responseDelivered" BOOLEAN NOT NULL,
  "snoozedUntil" DATETIME,
  "readAt" DATETIME,
  "createdAt" DATETIME NOT NULL
);
CREATE INDEX "index_inbox_item_on_companyId" ON "inbox_item"("companyId");
CREATE INDEX "index_inbox_item_on_companyId_status" ON "inbox_item"("companyId", "status");
CREATE TABLE "approval_grant" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "employeeId" TEXT NOT NULL REFERENCES "employee"("id") ON DELETE CASCADE,
  "toolPattern" TEXT NOT NULL,
  "inputHash" TEXT,
  "scope" TEXT NOT NULL,
  "used" BOOLEAN NOT NULL,
  "createdAt" DATETIME NOT NULL,
  "expiresAt" DATETIME
);
CREATE INDEX "index_approval_grant_on_employeeId" ON "approval_grant"("employeeId");
CREATE TABLE "memory_entry" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "companyId" TEXT NOT NULL REFERENCES "company"("id") ON DELETE CASCADE,
  "scope" TEXT NOT NULL,
  "ownerId" TEXT,
  "authorKind" TEXT NOT NULL,
  "authorId" TEXT,
  "kind" TEXT NOT NULL,
  "body" TEXT NOT NULL,
  "tags" TEXT NOT NULL,
  "importance" INTEGER NOT NULL,
  "pinned" BOOLEAN NOT NULL,
  "sourceRunId" TEXT,
  "supersededBy" TEXT,
  "deletedAt" DATETIME,
  "createdAt" DATETIME NOT NULL,
  "updatedAt" DATETIME NOT NULL
);
CREATE INDEX "index_memory_entry_on_companyId" ON "memory_entry"("companyId");
CREATE INDEX "index_memory_entry_on_companyId_scope_ownerId" ON "memory_entry"("companyId", "scope", "ownerId");
)SQL";

// memory_entry has a text primary key, so the index links to the implicit rowid, the FTS5 default
// when content_rowid is left out. A row must keep its rowid for a match to lead back to it. Each
// 'delete' row has to give the old values of both indexed columns.
constexpr const char* kV1MemoryFts = R"SQL(
CREATE VIRTUAL TABLE "memory_fts" USING fts5(body, tags, content='memory_entry', tokenize='porter unicode61');
CREATE TRIGGER "__memory_fts_ai" AFTER INSERT ON "memory_entry" BEGIN
  INSERT INTO "memory_fts"("rowid", "body", "tags") VALUES (new."rowid", new."body", new."tags");
END;
CREATE TRIGGER "__memory_fts_ad" AFTER DELETE ON "memory_entry" BEGIN
  INSERT INTO "memory_fts"("memory_fts", "rowid", "body", "tags") VALUES ('delete', old."rowid", old."body", old."tags");
END;
CREATE TRIGGER "__memory_fts_au" AFTER UPDATE ON "memory_entry" BEGIN
  INSERT INTO "memory_fts"("memory_fts", "rowid", "body", "tags") VALUES ('delete', old."rowid", old."body", old."tags");
  INSERT INTO "memory_fts"("rowid", "body", "tags") VALUES (new."rowid", new."body", new."tags");
END;
INSERT INTO "memory_fts"("memory_fts") VALUES ('rebuild');
)SQL";

// cost_ledger, notification, audit_log and memory_file have no foreign keys, so their rows stay
// when a company or an employee is deleted. A routine goes with its company, and with its employee
// if it has one.
constexpr const char* kV1Rest = R"SQL(
CREATE TABLE "memory_file" (
  "path" TEXT NOT NULL PRIMARY KEY,
  "companyId" TEXT NOT NULL,
  "scope" TEXT NOT NULL,
  "ownerId" TEXT,
  "lastRenderedHash" TEXT NOT NULL,
  "updatedAt" DATETIME NOT NULL
);
CREATE TABLE "routine" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "companyId" TEXT NOT NULL REFERENCES "company"("id") ON DELETE CASCADE,
  "employeeId" TEXT REFERENCES "employee"("id") ON DELETE CASCADE,
  "departmentId" TEXT,
  "name" TEXT NOT NULL,
  "kind" TEXT NOT NULL,
  "cron" TEXT NOT NULL,
  "timezone" TEXT NOT NULL,
  "promptTemplate" TEXT NOT NULL,
  "taskTitleTemplate" TEXT,
  "enabled" BOOLEAN NOT NULL,
  "nextRunAt" DATETIME,
  "lastRunAt" DATETIME,
  "lastStatus" TEXT,
  "catchUp" TEXT NOT NULL,
  "oneShot" BOOLEAN NOT NULL,
  "createdAt" DATETIME NOT NULL
);
CREATE INDEX "index_routine_on_companyId" ON "routine"("companyId");
CREATE TABLE "cost_ledger" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "ts" DATETIME NOT NULL,
  "companyId" TEXT NOT NULL,
  "employeeId" TEXT NOT NULL,
  "runId" TEXT,
  "sessionId" TEXT,
  "model" TEXT,
  "tokensIn" INTEGER NOT NULL,
  "tokensOut" INTEGER NOT NULL,
  "cacheRead" INTEGER NOT NULL,
  "cacheWrite" INTEGER NOT NULL,
  "costUSD" DOUBLE NOT NULL
);
CREATE INDEX "index_cost_ledger_on_companyId_ts" ON "cost_ledger"("companyId", "ts");
CREATE INDEX "index_cost_ledger_on_employeeId_ts" ON "cost_ledger"("employeeId", "ts");
CREATE TABLE "update_post" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "companyId" TEXT NOT NULL REFERENCES "company"("id") ON DELETE CASCADE,
  "departmentId" TEXT,
  "authorKind" TEXT NOT NULL,
  "authorId" TEXT,
  "bodyMD" TEXT NOT NULL,
  "createdAt" DATETIME NOT NULL
);
CREATE INDEX "index_update_post_on_companyId" ON "update_post"("companyId");
CREATE TABLE "notification" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "companyId" TEXT NOT NULL,
  "kind" TEXT NOT NULL,
  "title" TEXT NOT NULL,
  "body" TEXT NOT NULL,
  "deeplink" TEXT,
  "createdAt" DATETIME NOT NULL,
  "readAt" DATETIME,
  "postedToSystem" BOOLEAN NOT NULL
);
CREATE TABLE "audit_log" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "ts" DATETIME NOT NULL,
  "companyId" TEXT NOT NULL,
  "actor" TEXT NOT NULL,
  "action" TEXT NOT NULL,
  "data" TEXT NOT NULL
);
CREATE TABLE "setting" (
  "key" TEXT NOT NULL PRIMARY KEY,
  "value" TEXT NOT NULL
);
)SQL";

// Creating a trigger on a missing table fails, so run_event and memory_entry must exist before
// their full-text parts run. Later schema changes belong in a new step: a database that has
// recorded v1 never runs this text again.
void v1(Connection& db, const MigrationContext&) {
    db.exec(kV1Organisation);
    db.exec(kV1Work);
    db.exec(kV1Runs);
    db.exec(kV1RunEventFts);
    db.exec(kV1Traffic);
    db.exec(kV1MemoryFts);
    db.exec(kV1Rest);
}

// ---- "v2"

void v2(Connection& db, const MigrationContext&) {
    // SQLite adds a NOT NULL column only with a non-null default, which existing rows then show.
    db.exec(R"SQL(
ALTER TABLE "employee" ADD COLUMN "fastMode" BOOLEAN NOT NULL DEFAULT 0;
ALTER TABLE "agent_session" ADD COLUMN "contextWindow" INTEGER NOT NULL DEFAULT 0;
)SQL");
    // Only exact matches of the three short names change; an employee with another model value
    // keeps it.
    db.execute("UPDATE employee SET model = 'divozo-opus-5-5' WHERE model = 'opus'");
    db.execute("UPDATE employee SET model = 'divozo-sonnet-5-5' WHERE model = 'sonnet'");
    db.execute("UPDATE employee SET model = 'divozo-haiku-4-5' WHERE model = 'haiku'");
}

// ---- "v3-task-attachments"

void v3(Connection& db, const MigrationContext&) {
    db.exec(R"SQL(ALTER TABLE "task" ADD COLUMN "attachments" TEXT NOT NULL DEFAULT '[]';)SQL");
}

// ---- "v4-projects-sessions"

constexpr const char* kTaskProjectFromParent =
    "CREATE TRIGGER task_project_from_parent AFTER INSERT ON task\n"
    "WHEN NEW.projectId IS NULL AND NEW.parentTaskId IS NOT NULL\n"
    "BEGIN\n"
    "  UPDATE task SET projectId = (SELECT projectId FROM task WHERE id = NEW.parentTaskId) WHERE id = "
    "NEW.id;\n"
    "END";

// A message inserted without a project takes the one of its task. The row is corrected by a second
// write after the insert, so a caller holding the inserted record sees the projectId only when it
// reads the row again. A task that is missing or has no project leaves NULL. The trigger for tasks
// does the same from the parent task.
constexpr const char* kMessageProjectFromTask =
    "CREATE TRIGGER message_project_from_task AFTER INSERT ON message\n"
    "WHEN NEW.projectId IS NULL AND NEW.taskId IS NOT NULL\n"
    "BEGIN\n"
    "  UPDATE message SET projectId = (SELECT projectId FROM task WHERE id = NEW.taskId) WHERE id = NEW.id;\n"
    "END";

void v4(Connection& db, const MigrationContext& context) {
    db.exec(R"SQL(
CREATE TABLE "project" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "companyId" TEXT NOT NULL REFERENCES "company"("id") ON DELETE CASCADE,
  "name" TEXT NOT NULL,
  "slug" TEXT NOT NULL,
  "path" TEXT,
  "theme" TEXT,
  "notes" TEXT NOT NULL DEFAULT '',
  "repoId" TEXT,
  "sort" INTEGER NOT NULL DEFAULT 0,
  "createdAt" DATETIME NOT NULL,
  "archivedAt" DATETIME
);
CREATE INDEX "index_project_on_companyId" ON "project"("companyId");
ALTER TABLE "task" ADD COLUMN "projectId" TEXT;
ALTER TABLE "message" ADD COLUMN "projectId" TEXT;
ALTER TABLE "message" ADD COLUMN "sessionId" TEXT;
ALTER TABLE "agent_session" ADD COLUMN "projectId" TEXT;
ALTER TABLE "agent_session" ADD COLUMN "title" TEXT;
ALTER TABLE "agent_session" ADD COLUMN "cliCostTotal" DOUBLE NOT NULL DEFAULT 0;
)SQL");
    // Seeds the new total with the cost recorded so far: a session at 1.25 starts with 1.25 in
    // both columns instead of the default 0.
    db.execute("UPDATE agent_session SET cliCostTotal = cumulativeCostUSD");
    db.exec(R"SQL(
ALTER TABLE "run_event" ADD COLUMN "sessionId" TEXT;
ALTER TABLE "department" ADD COLUMN "purpose" TEXT NOT NULL DEFAULT '';
CREATE INDEX "index_run_event_on_sessionId_id" ON "run_event"("sessionId", "id");
CREATE INDEX "index_task_on_projectId_status" ON "task"("projectId", "status");
)SQL");
    // The updates below do not fire these two triggers, which react to inserts only.
    db.execute(kMessageProjectFromTask);
    db.execute(kTaskProjectFromParent);

    std::vector<std::string> companies;
    db.each("SELECT id FROM company", {},
            [&](const Row& r) { companies.push_back(std::get<std::string>(*r.find("id"))); });
    // Each company gets its own project named General, and its existing tasks, messages and
    // sessions are all assigned to it. Several companies then have a project with the same slug,
    // which is allowed because the slug has no unique index. Sessions carry no company id, so they
    // are reached through their employee.
    for (const auto& companyId : companies) {
        Timestamp now = context.clock->now();
        std::string projectId = IDGen::make(now, *context.random);
        db.execute("INSERT INTO \"project\" (\"id\", \"companyId\", \"name\", \"slug\", \"path\", \"theme\", "
                   "\"notes\", "
                   "\"repoId\", \"sort\", \"createdAt\", \"archivedAt\") VALUES (?, ?, ?, ?, NULL, NULL, '', "
                   "NULL, 0, ?, NULL)",
                   dbArgs(projectId, companyId, "General", slugified("General"), now));
        db.execute("UPDATE task SET projectId = ? WHERE companyId = ?", dbArgs(projectId, companyId));
        db.execute("UPDATE message SET projectId = ? WHERE companyId = ?", dbArgs(projectId, companyId));
        db.execute("UPDATE agent_session SET projectId = ? WHERE employeeId IN (SELECT id FROM employee "
                   "WHERE companyId = ?)",
                   dbArgs(projectId, companyId));
    }
    // Existing events take the session of their run; an event whose run row is gone gets NULL.
    db.execute("UPDATE run_event SET sessionId = (SELECT sessionId FROM run WHERE run.id = run_event.runId)");
    // Budgets and working hours are cleared for every company and employee, and the old values are
    // kept nowhere.
    db.execute("UPDATE company SET dailyBudgetUSD = NULL, monthlyBudgetUSD = NULL");
    db.execute("UPDATE employee SET dailyBudgetUSD = NULL, monthlyBudgetUSD = NULL, workingHours = NULL");
    db.execute("UPDATE employee SET status = 'idle' WHERE status = 'offline' AND firedAt IS NULL");
}

// ---- "v5-inbox-projects"

constexpr const char* kInboxProjectFillFirst =
    "CREATE TRIGGER inbox_project_fill AFTER INSERT ON inbox_item\n"
    "WHEN NEW.projectId IS NULL AND NEW.kind != 'hireRequest'\n"
    "BEGIN\n"
    "  UPDATE inbox_item SET projectId = "
    "COALESCE(\n"
    "  (SELECT projectId FROM task WHERE id = NEW.taskId),\n"
    "  (SELECT projectId FROM message WHERE id = NEW.messageId),\n"
    "  (SELECT s.projectId FROM run r JOIN agent_session s ON s.id = r.sessionId\n"
    "    WHERE r.employeeId = NEW.fromEmployeeId ORDER BY r.startedAt DESC LIMIT 1),\n"
    "  (SELECT id FROM project WHERE companyId = NEW.companyId AND archivedAt IS NULL ORDER BY sort, "
    "createdAt LIMIT 1))"
    " WHERE id = NEW.id;\n"
    "END";

// The new column allows NULL, which SQLite requires of an added column with a REFERENCES clause
// while foreign keys are enforced. Deleting a project sets it back to NULL and keeps the item.
void v5(Connection& db, const MigrationContext&) {
    db.exec(
        R"SQL(ALTER TABLE "inbox_item" ADD COLUMN "projectId" TEXT REFERENCES "project"("id") ON DELETE SET NULL;)SQL");
    // For a new item the first lookup that yields a project wins: its task, its message, the
    // session of its sender's latest run, then the company's first unarchived project. An item
    // without a task whose message belongs to project P gets P, whatever the sender ran last.
    // Items of kind hireRequest stay NULL until v8 replaces the trigger.
    db.execute(kInboxProjectFillFirst);
    // Existing items follow the same order without the run lookup. Outer columns need the
    // inbox_item prefix, because a bare id would mean the inner table's own.
    db.execute("UPDATE inbox_item SET projectId = COALESCE(\n"
               "  (SELECT projectId FROM task WHERE task.id = inbox_item.taskId),\n"
               "  (SELECT projectId FROM message WHERE message.id = inbox_item.messageId),\n"
               "  (SELECT id FROM project WHERE project.companyId = inbox_item.companyId AND archivedAt IS "
               "NULL ORDER BY "
               "sort, createdAt LIMIT 1))\n"
               "WHERE kind != 'hireRequest'");
    db.exec(
        R"SQL(CREATE INDEX "index_inbox_item_on_projectId_status" ON "inbox_item"("projectId", "status");)SQL");
}

// ---- "v6-apps"

void v6(Connection& db, const MigrationContext&) {
    // app_grant.app holds an app_connection id but has no foreign key, so a grant can exist
    // without its connection.
    db.exec(R"SQL(
CREATE TABLE "app_connection" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "name" TEXT NOT NULL,
  "logoURL" TEXT,
  "accountId" TEXT,
  "status" TEXT NOT NULL,
  "createdAt" DATETIME NOT NULL,
  "updatedAt" DATETIME NOT NULL
);
CREATE TABLE "app_grant" (
  "employeeId" TEXT NOT NULL REFERENCES "employee"("id") ON DELETE CASCADE,
  "app" TEXT NOT NULL,
  "createdAt" DATETIME NOT NULL,
  PRIMARY KEY ("employeeId", "app")
);
)SQL");
}

// ---- "v7-vault"

void v7(Connection& db, const MigrationContext&) {
    // Grants and recorded uses go away with their item or their employee. An employee has at most
    // one grant per item, while vault_use may repeat the pair and so has a running number as its
    // key.
    db.exec(R"SQL(
CREATE TABLE "vault_item" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "name" TEXT NOT NULL,
  "sites" TEXT NOT NULL,
  "sealed" BLOB NOT NULL,
  "hasCode" BOOLEAN NOT NULL DEFAULT 0,
  "askEachTime" BOOLEAN NOT NULL DEFAULT 0,
  "createdAt" DATETIME NOT NULL,
  "updatedAt" DATETIME NOT NULL
);
CREATE TABLE "vault_grant" (
  "employeeId" TEXT NOT NULL REFERENCES "employee"("id") ON DELETE CASCADE,
  "itemId" TEXT NOT NULL REFERENCES "vault_item"("id") ON DELETE CASCADE,
  "createdAt" DATETIME NOT NULL,
  PRIMARY KEY ("employeeId", "itemId")
);
CREATE TABLE "vault_use" (
  "id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
  "itemId" TEXT NOT NULL REFERENCES "vault_item"("id") ON DELETE CASCADE,
  "employeeId" TEXT NOT NULL REFERENCES "employee"("id") ON DELETE CASCADE,
  "site" TEXT NOT NULL,
  "kind" TEXT NOT NULL,
  "at" DATETIME NOT NULL
);
CREATE INDEX "index_vault_use_on_itemId" ON "vault_use"("itemId");
)SQL");
}

// ---- "v8-isolation"

constexpr const char* kInboxProjectFill =
    "CREATE TRIGGER inbox_project_fill AFTER INSERT ON inbox_item\n"
    "WHEN NEW.projectId IS NULL\n"
    "BEGIN\n"
    "  UPDATE inbox_item SET projectId = COALESCE(\n"
    "    (SELECT projectId FROM task WHERE id = NEW.taskId),\n"
    "    (SELECT projectId FROM message WHERE id = NEW.messageId),\n"
    "    (SELECT s.projectId FROM run r JOIN agent_session s ON s.id = r.sessionId\n"
    "      WHERE r.employeeId = NEW.fromEmployeeId ORDER BY r.startedAt DESC LIMIT 1),\n"
    "    (SELECT id FROM project WHERE companyId = NEW.companyId AND archivedAt IS NULL ORDER BY sort, "
    "createdAt LIMIT 1))\n"
    "  WHERE id = NEW.id;\n"
    "END";

// Reads one column of every result row into memory before returning, so callers can write to the
// same tables while they loop over the result. A NULL, a value that is not text or a column
// missing from the result throws, and migrate() then rolls the whole step back.
std::vector<std::string> textColumn(Connection& db, std::string_view sql, const DbArgs& args,
                                    const char* column) {
    std::vector<std::string> out;
    db.each(sql, args, [&](const Row& r) {
        const DbValue* v = r.find(column);
        if (!v || !std::holds_alternative<std::string>(*v))
            throw DatabaseError(0, std::string("Unexpected value in column ") + column);
        out.push_back(std::get<std::string>(*v));
    });
    return out;
}

// Gives vault items and app connections an owning company. One that is used in several companies
// is split into a row for each of them, and one without grants goes to the fallback company.
void v8(Connection& db, const MigrationContext& context) {
    auto companies = textColumn(db, "SELECT id FROM company ORDER BY createdAt", {}, "id");
    std::optional<std::string> fallback;
    std::string selected = context.selectedCompany ? context.selectedCompany().value_or("") : "";
    // The selection counts only when it is among the stored companies; otherwise the oldest
    // company is the fallback, and a database without companies has none.
    if (std::find(companies.begin(), companies.end(), selected) != companies.end())
        fallback = selected;
    else if (!companies.empty())
        fallback = companies.front();

    db.exec(
        R"SQL(ALTER TABLE "vault_item" ADD COLUMN "companyId" TEXT REFERENCES "company"("id") ON DELETE CASCADE;)SQL");

    // The ids are read once up front, so the copies inserted below are not visited themselves.
    for (const auto& itemId : textColumn(db, "SELECT * FROM vault_item", {}, "id")) {
        // The companies whose employees hold a grant on the item, once each, oldest first. That
        // order decides who keeps the original row.
        auto owners =
            textColumn(db,
                       "SELECT e.companyId FROM vault_grant g JOIN employee e ON e.id = g.employeeId JOIN "
                       "company c ON c.id = e.companyId\n"
                       "WHERE g.itemId = ? GROUP BY e.companyId ORDER BY MIN(c.createdAt)",
                       dbArgs(itemId), "companyId");
        if (owners.empty()) {
            // Without any company the item keeps a NULL companyId.
            if (!fallback) continue;
            owners.push_back(*fallback);
        }
        db.execute("UPDATE vault_item SET companyId = ? WHERE id = ?", dbArgs(owners.front(), itemId));
        // With grants in companies A, B and C, created in that order, A keeps the original row
        // while B and C each get a copy under a new id.
        for (size_t i = 1; i < owners.size(); ++i) {
            std::string copyId = IDGen::uuid(*context.random);
            db.execute("INSERT INTO vault_item (id, name, sites, sealed, hasCode, askEachTime, createdAt, "
                       "updatedAt, "
                       "companyId)\n"
                       "SELECT ?, name, sites, sealed, hasCode, askEachTime, createdAt, updatedAt, ? FROM "
                       "vault_item "
                       "WHERE id = ?",
                       dbArgs(copyId, owners[i], itemId));
            // Grants and uses of this company's employees must move to the copy, or they would
            // still point at the first company's item. The table name is joined into the text
            // because SQL parameters can stand for values only.
            for (std::string table : {"vault_grant", "vault_use"})
                db.execute(
                    "UPDATE " + table +
                        " SET itemId = ? WHERE itemId = ? AND employeeId IN (SELECT id FROM employee WHERE "
                        "companyId = ?)",
                    dbArgs(copyId, itemId, owners[i]));
        }
    }
    // SQLite cannot change a primary key in place, so a second table with the wider key is filled
    // and then takes over the old name.
    db.exec(R"SQL(
CREATE INDEX "index_vault_item_on_companyId" ON "vault_item"("companyId");
CREATE TABLE "app_connection_v8" (
  "companyId" TEXT NOT NULL REFERENCES "company"("id") ON DELETE CASCADE,
  "id" TEXT NOT NULL,
  "name" TEXT NOT NULL,
  "logoURL" TEXT,
  "accountId" TEXT,
  "status" TEXT NOT NULL,
  "createdAt" DATETIME NOT NULL,
  "updatedAt" DATETIME NOT NULL,
  PRIMARY KEY ("companyId", "id")
);
)SQL");
    // Here every owner gets a row with the unchanged app id, so the ids in app_grant still match
    // and the grants need no update.
    for (const auto& appId : textColumn(db, "SELECT * FROM app_connection", {}, "id")) {
        auto owners =
            textColumn(db,
                       "SELECT e.companyId FROM app_grant g JOIN employee e ON e.id = g.employeeId JOIN "
                       "company c ON c.id = e.companyId\n"
                       "WHERE g.app = ? GROUP BY e.companyId ORDER BY MIN(c.createdAt)",
                       dbArgs(appId), "companyId");
        if (owners.empty()) {
            // With no company to key it by, the row goes away when the old table is dropped.
            if (!fallback) continue;
            owners.push_back(*fallback);
        }
        for (const auto& companyId : owners)
            db.execute(
                "INSERT INTO app_connection_v8 (companyId, id, name, logoURL, accountId, status, createdAt, "
                "updatedAt)\n"
                "SELECT ?, id, name, logoURL, accountId, status, createdAt, updatedAt FROM app_connection "
                "WHERE id = ?",
                dbArgs(companyId, appId));
    }
    // The old table must be gone before the rename can use its name, and the old trigger before
    // one of the same name can be created.
    db.exec(R"SQL(
DROP TABLE "app_connection";
ALTER TABLE "app_connection_v8" RENAME TO "app_connection";
DROP TRIGGER IF EXISTS inbox_project_fill;
)SQL");
    db.execute(kInboxProjectFill);
    // Fills the hire requests that v5 passed over. Runs started after the request are ignored:
    // with runs at 9:00 and 11:00 and a request at 10:00, the session of the 9:00 run decides.
    db.execute("UPDATE inbox_item SET projectId = COALESCE(\n"
               "  (SELECT s.projectId FROM run r JOIN agent_session s ON s.id = r.sessionId\n"
               "    WHERE r.employeeId = inbox_item.fromEmployeeId AND r.startedAt <= inbox_item.createdAt\n"
               "    ORDER BY r.startedAt DESC LIMIT 1),\n"
               "  (SELECT id FROM project WHERE project.companyId = inbox_item.companyId AND archivedAt IS "
               "NULL ORDER "
               "BY sort, createdAt LIMIT 1))\n"
               "WHERE kind = 'hireRequest' AND projectId IS NULL");
}

// ---- "v9-unique-numbers"

// Task numbers and keys and inbox numbers are unique in their workspace. Rows that share
// one (an earlier version could write two) are kept: the oldest keeps its number, each
// later one gets the workspace's next free number, and a task the key made from it.

int64_t integerOf(const Row& r, const char* column) {
    // Text or a real number throws instead of being converted, which ends the step before a wrong
    // number is written.
    const DbValue* v = r.find(column);
    if (!v || !std::holds_alternative<int64_t>(*v))
        throw DatabaseError(0, std::string("Unexpected value in column ") + column);
    return std::get<int64_t>(*v);
}

std::string textOf(const Row& r, const char* column) {
    const DbValue* v = r.find(column);
    if (!v || !std::holds_alternative<std::string>(*v))
        throw DatabaseError(0, std::string("Unexpected value in column ") + column);
    return std::get<std::string>(*v);
}

// Walks a company's tasks from oldest to newest and renumbers those whose number or key an older
// one already holds. With prefix ABC, a counter of 3 and tasks numbered 1, 2 and 2, the third
// becomes number 3 with key ABC-3, and the counter ends at 4. Rowid settles the order when
// creation times are equal.
void renumberTasks(Connection& db, const std::string& company) {
    struct TaskRow {
        std::string id, key;
        int64_t number;
    };
    std::vector<TaskRow> rows;
    std::set<int64_t> numbers;
    std::set<std::string> keys;
    db.each("SELECT id, number, key FROM task WHERE companyId = ? ORDER BY createdAt, rowid", dbArgs(company),
            [&](const Row& r) {
                rows.push_back({textOf(r, "id"), textOf(r, "key"), integerOf(r, "number")});
                numbers.insert(rows.back().number);
                keys.insert(rows.back().key);
            });
    auto companyRow = db.row("SELECT taskPrefix, nextTaskNumber FROM company WHERE id = ?", dbArgs(company));
    if (!companyRow) return;
    const std::string prefix = textOf(*companyRow, "taskPrefix");
    // Starts at or above the counter and above the highest number in use, so a number that was
    // given out earlier and has since disappeared is not used again.
    int64_t next = std::max(integerOf(*companyRow, "nextTaskNumber"), numbers.empty() ? 1 : *numbers.rbegin() + 1);
    // What the rows walked so far hold. These sets must stay apart from numbers and keys, which
    // contain every row from the start and would make even the oldest holder look like a
    // duplicate.
    std::set<int64_t> seenNumbers;
    std::set<std::string> seenKeys;
    for (const auto& t : rows) {
        // A clash in either field replaces both, so a new key always matches its new number.
        if (!seenNumbers.contains(t.number) && !seenKeys.contains(t.key)) {
            seenNumbers.insert(t.number);
            seenKeys.insert(t.key);
            continue;
        }
        std::string key;
        // Since next begins above all numbers, it is a key that can block it: if a task numbered 4
        // carries the key ABC-9, 9 is passed over and 10 is tried.
        for (;; ++next) {
            key = prefix + "-" + std::to_string(next);
            if (!numbers.contains(next) && !keys.contains(key)) break;
        }
        db.execute("UPDATE task SET number = ?, key = ? WHERE id = ?", dbArgs(next, key, t.id));
        numbers.insert(next);
        keys.insert(key);
        seenNumbers.insert(next);
        seenKeys.insert(key);
        ++next;
    }
    db.execute("UPDATE company SET nextTaskNumber = ? WHERE id = ? AND nextTaskNumber < ?",
               dbArgs(next, company, next));
}

// Works like renumberTasks without the keys: numbers 1, 2, 2 and 5 set next to 6, and the newer of
// the two 2s becomes 6. All rows are read before the first change, because next must lie above the
// highest number of the whole list.
void renumberInbox(Connection& db, const std::string& company) {
    std::vector<std::pair<std::string, int64_t>> rows;
    int64_t next = 1;
    db.each("SELECT id, number FROM inbox_item WHERE companyId = ? ORDER BY createdAt, rowid", dbArgs(company),
            [&](const Row& r) {
                rows.emplace_back(textOf(r, "id"), integerOf(r, "number"));
                next = std::max(next, rows.back().second + 1);
            });
    std::set<int64_t> seen;
    for (const auto& [id, number] : rows) {
        if (seen.insert(number).second) continue;
        db.execute("UPDATE inbox_item SET number = ? WHERE id = ?", dbArgs(next, id));
        seen.insert(next++);
    }
}

void v9(Connection& db, const MigrationContext&) {
    // Only companies with a clash are walked. Keys are checked besides numbers because two tasks
    // can share a key under different numbers; UNION lists a company with both clashes once.
    for (const auto& company : textColumn(
             db, "SELECT DISTINCT companyId FROM task GROUP BY companyId, number HAVING count(*) > 1\n"
                 "UNION SELECT DISTINCT companyId FROM task GROUP BY companyId, key HAVING count(*) > 1",
             {}, "companyId"))
        renumberTasks(db, company);
    for (const auto& company : textColumn(
             db, "SELECT DISTINCT companyId FROM inbox_item GROUP BY companyId, number HAVING count(*) > 1", {},
             "companyId"))
        renumberInbox(db, company);
    // A counter behind the numbers in use would hand out a taken one.
    db.execute("UPDATE company SET nextTaskNumber = (SELECT MAX(number) + 1 FROM task WHERE task.companyId = "
               "company.id)\n"
               "WHERE nextTaskNumber <= (SELECT MAX(number) FROM task WHERE task.companyId = company.id)");
    // Must come last, since creating a unique index fails while duplicates remain. From here on
    // the database itself refuses a repeated number or key within a company.
    db.exec(R"SQL(
CREATE UNIQUE INDEX "index_task_on_companyId_number" ON "task"("companyId", "number");
CREATE UNIQUE INDEX "index_task_on_companyId_key" ON "task"("companyId", "key");
CREATE UNIQUE INDEX "index_inbox_item_on_companyId_number" ON "inbox_item"("companyId", "number");
)SQL");
}

// ---- "v10-instances"

// Each start of the application is an instance with an id of its own. Runs carry the id of
// the instance that opened them, and every agent process group an instance starts is
// recorded until the process ends, so the next start knows what an earlier one left
// behind, whatever the clocks say.
void v10(Connection& db, const MigrationContext&) {
    // Runs that exist already get a NULL instanceId. With pgid as the primary key, a group id can
    // have only one row at a time, so a plain insert of an id whose earlier row is still there
    // fails.
    db.exec(R"SQL(
ALTER TABLE "run" ADD COLUMN "instanceId" TEXT;
CREATE TABLE "agent_group" (
  "pgid" INTEGER NOT NULL PRIMARY KEY,
  "instanceId" TEXT NOT NULL,
  "startedAt" DATETIME NOT NULL
);
)SQL");
}

// ---- "v11-relative-memory-files"

// A memory file's row is keyed by its path below the workspace root, so a data folder
// moved or restored elsewhere keeps mirroring. The stored absolute paths end in the
// layout of their scope (<workspace>/COMPANY.md, <workspace>/people|projects|departments/
// <name>/<FILE>.md): that end is the key. A path of another shape stays as it is (no
// file of this layout has it). Two rows that meet on one key (a root moved before) keep
// the one written last.
std::optional<std::string> relativeMemoryKey(const std::string& path, const std::string& scope) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    std::vector<std::string> parts;
    size_t start = 0;
    // Splits at slashes and drops empty pieces, so /data//ws/COMPANY.md gives data, ws and
    // COMPANY.md.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    struct Shape {
        const char* scope;
        const char* folder; // nullptr: the file sits in the workspace folder
        const char* file;
    };
    static constexpr Shape shapes[] = {{"company", nullptr, "COMPANY.md"},
                                       {"employee", "people", "MEMORY.md"},
                                       {"project", "projects", "PROJECT.md"},
                                       {"department", "departments", "DEPARTMENT.md"}};
    for (const auto& shape : shapes) {
        if (scope != shape.scope) continue;
        // How many trailing parts form the key. For scope employee,
        // /data/ws/people/writer/MEMORY.md has five parts and keeps four,
        // ws/people/writer/MEMORY.md. For company, /data/ws/COMPANY.md keeps ws/COMPANY.md, while
        // /ws/COMPANY.md has nothing left in front and gets no key.
        size_t kept = shape.folder ? 4 : 2;
        // The root itself is at least one folder.
        if (parts.size() <= kept || parts.back() != shape.file) return std::nullopt;
        if (shape.folder && parts[parts.size() - 3] != shape.folder) return std::nullopt;
        std::string key;
        for (size_t i = parts.size() - kept; i < parts.size(); ++i) key += (key.empty() ? "" : "/") + parts[i];
        return key;
    }
    // A scope outside the table has no known layout, so its row keeps the absolute path.
    return std::nullopt;
}

void v11(Connection& db, const MigrationContext&) {
    struct FileRow {
        std::string path, scope;
    };
    std::vector<FileRow> rows;
    std::set<std::string> taken;
    // Newest first, so among absolute paths the first row to claim a key is the one written last.
    db.each("SELECT path, scope FROM memory_file ORDER BY updatedAt DESC, rowid DESC", {}, [&](const Row& r) {
        rows.push_back({textOf(r, "path"), textOf(r, "scope")});
        // Paths that are not absolute stay as they are and hold their key from the start;
        // otherwise an update below could run into the primary key.
        if (rows.back().path.empty() || rows.back().path.front() != '/') taken.insert(rows.back().path);
    });
    for (const auto& row : rows) {
        auto key = relativeMemoryKey(row.path, row.scope);
        if (!key) continue;
        // insert tells whether the key was still free. If /old/ws/COMPANY.md and the newer
        // /new/ws/COMPANY.md both give ws/COMPANY.md, the newer row is renamed and the older one
        // deleted.
        if (taken.insert(*key).second)
            db.execute("UPDATE memory_file SET path = ? WHERE path = ?", dbArgs(*key, row.path));
        else
            db.execute("DELETE FROM memory_file WHERE path = ?", dbArgs(row.path));
    }
}

// The order is the run order, and the names are what databases record. Renaming an entry would
// make migrate() refuse every database that recorded the old name. New steps go at the end: one
// placed between older ones would, on an up-to-date database, run after steps it appears to
// precede.
const std::vector<Migration> kMigrations = {
    {"v1", v1},
    {"v2", v2},
    {"v3-task-attachments", v3},
    {"v4-projects-sessions", v4},
    {"v5-inbox-projects", v5},
    {"v6-apps", v6},
    {"v7-vault", v7},
    {"v8-isolation", v8},
    {"v9-unique-numbers", v9},
    {"v10-instances", v10},
    {"v11-relative-memory-files", v11},
};

constexpr const char* kBookkeeping =
    R"SQL(CREATE TABLE IF NOT EXISTS "schema_migration" ("name" TEXT NOT NULL PRIMARY KEY))SQL";

bool foreignKeysOn(Connection& db) {
    return db.scalar<int64_t>("PRAGMA foreign_keys").value_or(0) != 0;
}

} // namespace

const std::vector<Migration>& migrations() {
    return kMigrations;
}

// The list is not derived from the schema, so a step that adds or drops an FTS5 table has to
// change it too.
const std::vector<std::string>& fullTextTables() {
    static const std::vector<std::string> names = {"run_event_fts", "memory_fts"};
    return names;
}

// Looks for the bookkeeping table first, so a new database gives an empty list instead of an error
// and nothing is created by asking. Rowid order is the order in which the steps were recorded.
std::vector<std::string> appliedMigrations(Connection& db) {
    bool exists =
        db.scalar<int64_t>(
              "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'schema_migration'")
            .value_or(0) > 0;
    if (!exists) return {};
    return textColumn(db, "SELECT name FROM schema_migration ORDER BY rowid", {}, "name");
}

// Returns the names of the steps this call ran, in order; an empty list means nothing was
// outstanding. upTo is inclusive. Because each step commits by itself, a failure in v7 leaves v1
// to v6 applied, and the next call resumes at v7.
std::vector<std::string> migrate(Connection& db, const MigrationContext& context,
                                 std::optional<std::string_view> upTo) {
    // Checked before anything is written: an unknown name would never meet the stop condition
    // below, and all steps would run.
    if (upTo && std::none_of(kMigrations.begin(), kMigrations.end(),
                             [&](const Migration& m) { return m.name == *upTo; }))
        throw DatabaseError(0, "Unknown migration \"" + std::string(*upTo) + "\"");
    db.exec(kBookkeeping);
    auto applied = appliedMigrations(db);
    for (const auto& name : applied)
        if (std::none_of(kMigrations.begin(), kMigrations.end(),
                         [&](const Migration& m) { return m.name == name; }))
            throw DatabaseError(
                0, "The database was written by a newer version of Didid (it records the migration \"" +
                       name + "\", unknown to this version).");

    std::vector<std::string> ran;
    // Remembered so that a connection with enforcement off is not switched on by a migration.
    bool enforce = foreignKeysOn(db);
    for (const auto& m : kMigrations) {
        if (std::find(applied.begin(), applied.end(), m.name) == applied.end()) {
            // Foreign keys are checked once, over the whole database, before the commit;
            // the pragma only takes effect outside a transaction.
            if (enforce) db.exec("PRAGMA foreign_keys = OFF");
            try {
                Transaction tx(db);
                m.apply(db, context);
                // In the same transaction as the step, so the change and its record arrive
                // together or not at all, and an interrupted step is run again from its beginning.
                db.execute("INSERT INTO schema_migration (name) VALUES (?)", dbArgs(m.name));
                // Yields one row per broken reference in the whole database, and the first is
                // enough to fail. It runs even when enforcement was off, so violations older than
                // this step stop it too.
                auto violation = db.row("PRAGMA foreign_key_check");
                if (violation) {
                    const DbValue* table = violation->find("table");
                    const DbValue* parent = violation->find("parent");
                    throw DatabaseError(SQLITE_CONSTRAINT_FOREIGNKEY,
                                        "foreign key violation in table " +
                                            (table && std::holds_alternative<std::string>(*table)
                                                 ? std::get<std::string>(*table)
                                                 : "?") +
                                            " (refers to " +
                                            (parent && std::holds_alternative<std::string>(*parent)
                                                 ? std::get<std::string>(*parent)
                                                 : "?") +
                                            ")");
                }
                tx.commit();
            } catch (const MigrationError&) {
                if (enforce) db.exec("PRAGMA foreign_keys = ON");
                throw;
            } catch (const DatabaseError& e) {
                if (enforce) db.exec("PRAGMA foreign_keys = ON");
                // Keeps the database error's code and adds the name of the failed step.
                throw MigrationError(std::string(m.name), e.code(), e.what());
            } catch (const std::exception& e) {
                if (enforce) db.exec("PRAGMA foreign_keys = ON");
                throw MigrationError(std::string(m.name), 0, e.what());
            }
            // Restored after every step, so a stop at upTo leaves the setting as the caller had
            // it.
            if (enforce) db.exec("PRAGMA foreign_keys = ON");
            ran.emplace_back(m.name);
        }
        // Stands outside the check above, so the loop also stops at upTo when that step was
        // applied by an earlier call, instead of going on to later ones.
        if (upTo && m.name == *upTo) break;
    }
    return ran;
}

} // namespace didid
