/*
 * Checks the finished schema in two ways. The dump of a new database, and of files migrated from
 * each earlier version, must equal one stored golden text, so all routes lead to the same schema.
 * The other tests use an in-memory database and check what a dump cannot show: the defaults,
 * refusals and delete actions at work, which project the triggers choose, and whether the
 * full-text indexes keep up with their tables.
 */
#include "DbTestSupport.h"
#include "SchemaDump.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <gtest/gtest.h>
#include <sstream>

using namespace didid;
using namespace didid::test;

namespace {

// Looks next to this source file unless DIDID_TEST_SUPPORT_DIR names another folder, which is
// needed when the tests run where the source path does not exist. An unreadable file throws, so it
// shows up as its own error and not as a schema that differs from an empty text.
std::string golden() {
    std::filesystem::path file = std::filesystem::path(__FILE__).parent_path() / "golden_schema.txt";
    if (const char* dir = std::getenv("DIDID_TEST_SUPPORT_DIR")) file = std::filesystem::path(dir) / "golden_schema.txt";
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read the golden schema at " + file.string());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(Schema, FreshDatabaseHasTheGoldenSchema) {
    auto db = AppDatabase::inMemory();
    std::string dump = db->read([](Connection& c) { return schemaDump(c); });
    EXPECT_EQ(dump, golden());
}

TEST(Schema, DatabaseMigratedFromEveryEarlierVersionHasTheGoldenSchema) {
    TempDir dir;
    // The empty name stands for a file with no migration applied. The last name is included too,
    // so with eleven migrations there are twelve rounds, and the final one opens a file that is
    // already up to date.
    std::vector<std::string> steps = {""};
    for (const auto& m : migrations())
        steps.emplace_back(m.name);
    for (const auto& upTo : steps) {
        SCOPED_TRACE("from version " + (upTo.empty() ? std::string("none") : upTo));
        MigrationFixture f;
        // The rounds share one folder, so the version goes into the file name to give each round a
        // new file.
        auto file = dir / ("at-" + (upTo.empty() ? std::string("none") : upTo) + ".sqlite");
        buildAt(file, upTo, f);
        auto db = AppDatabase::onDisk(file, f.options());
        std::string dump = db->read([](Connection& c) { return schemaDump(c); });
        EXPECT_EQ(dump, golden());
        auto names = db->read([](Connection& c) { return appliedMigrations(c); });
        // The schema alone could match while a name is missing from the record, and that migration
        // would then run again at the next start.
        EXPECT_EQ(names.size(), migrations().size());
    }
}

// SQLite stores the text of a CREATE TRIGGER as written, line breaks and indentation included. The
// golden dump collapses white space, so only this test notices a change there.
TEST(Schema, ProjectTriggersHaveTheirExactText) {
    auto db = AppDatabase::inMemory();
    struct Case {
        const char* name;
        const char* sql;
    } cases[] = {
        {"task_project_from_parent", "CREATE TRIGGER task_project_from_parent AFTER INSERT ON task\nWHEN "
                                     "NEW.projectId IS NULL AND NEW.parentTaskId "
                                     "IS NOT NULL\nBEGIN\n  UPDATE task SET projectId = (SELECT projectId "
                                     "FROM task WHERE id = NEW.parentTaskId) "
                                     "WHERE id = NEW.id;\nEND"},
        {"message_project_from_task", "CREATE TRIGGER message_project_from_task AFTER INSERT ON "
                                      "message\nWHEN NEW.projectId IS NULL AND NEW.taskId IS "
                                      "NOT NULL\nBEGIN\n  UPDATE message SET projectId = (SELECT projectId "
                                      "FROM task WHERE id = NEW.taskId) WHERE id = "
                                      "NEW.id;\nEND"},
        {"inbox_project_fill", "CREATE TRIGGER inbox_project_fill AFTER INSERT ON inbox_item\nWHEN "
                               "NEW.projectId IS NULL\nBEGIN\n  UPDATE "
                               "inbox_item SET projectId = COALESCE(\n    (SELECT projectId FROM task WHERE "
                               "id = NEW.taskId),\n    (SELECT "
                               "projectId FROM message WHERE id = NEW.messageId),\n    (SELECT s.projectId "
                               "FROM run r JOIN agent_session s ON "
                               "s.id = r.sessionId\n      WHERE r.employeeId = NEW.fromEmployeeId ORDER BY "
                               "r.startedAt DESC LIMIT 1),\n    "
                               "(SELECT id FROM project WHERE companyId = NEW.companyId AND archivedAt IS "
                               "NULL ORDER BY sort, createdAt LIMIT "
                               "1))\n  WHERE id = NEW.id;\nEND"},
    };
    // The third trigger relies on COALESCE taking the first value that is not NULL: the task's
    // project, the message's, that of the raiser's latest run, then the first project not
    // archived. A task without a project therefore does not end the search.
    for (const auto& c : cases)
        EXPECT_EQ(db->read([&](Connection& conn) {
            return value(conn, "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?",
                         dbArgs(c.name));
        }),
                  c.sql);
}

// Works through one company from creation to deletion. The order of the steps matters: several
// checks read a table without a WHERE and count on c1's row being the only one, and each delete
// needs the rows set up before it.
TEST(Schema, DefaultsUniquenessAndDeleteActions) {
    auto db = AppDatabase::inMemory();
    db->write([](Connection& c) {
        addCompany(c, "c1");
        EXPECT_EQ(value<int64_t>(c, "SELECT nextTaskNumber FROM company"), 1);
        EXPECT_EQ(value(c, "SELECT mission FROM company"), "");
        EXPECT_EQ(value<int64_t>(c, "SELECT sort FROM company"), 0);
        try {
            addCompany(c, "c2-same-slug");
            // The second company is accepted first and then renamed, so the slug is the only value
            // that clashes.
            c.execute("UPDATE company SET slug = 'c1' WHERE id = 'c2-same-slug'");
            ADD_FAILURE() << "a second workspace with the same slug was accepted";
        } catch (const DatabaseError& e) {
            EXPECT_TRUE(e.isConstraintViolation()) << e.what();
        }

        c.execute("INSERT INTO department (id, companyId, name, icon, hue, createdAt) VALUES "
                  "('d1', 'c1', 'Ops', 'gear', 0.5, '2025-01-01 00:00:00.000')");
        c.execute(
            "INSERT INTO department (id, companyId, parentDepartmentId, name, icon, hue, createdAt) VALUES "
            "('d2', 'c1', 'd1', 'Sub', 'gear', 0.5, '2025-01-01 00:00:00.000')");
        EXPECT_EQ(value(c, "SELECT purpose FROM department WHERE id = 'd1'"), "");
        addEmployee(c, "boss", "c1");
        addEmployee(c, "e1", "c1");
        // Gives e1 a department and a manager, so that the two deletes below each have a reference
        // to clear.
        c.execute("UPDATE employee SET departmentId = 'd1', reportsToId = 'boss' WHERE id = 'e1'");
        EXPECT_EQ(value<int64_t>(c, "SELECT fastMode FROM employee WHERE id = 'e1'"), 0);
        // Deleting a department must clear the references to it and keep the rows: the
        // subdepartment d2 and the employee e1 both survive.
        c.execute("DELETE FROM department WHERE id = 'd1'");
        EXPECT_EQ(value(c, "SELECT parentDepartmentId FROM department WHERE id = 'd2'"), std::nullopt);
        EXPECT_EQ(value(c, "SELECT departmentId FROM employee WHERE id = 'e1'"), std::nullopt);
        c.execute("DELETE FROM employee WHERE id = 'boss'");
        EXPECT_EQ(value(c, "SELECT reportsToId FROM employee WHERE id = 'e1'"), std::nullopt);

        addTask(c, "t1", "c1");
        addTask(c, "t2", "c1", "t1");
        EXPECT_EQ(value(c, "SELECT attachments FROM task WHERE id = 't1'"), "[]");
        c.execute("INSERT INTO task_dependency (taskId, dependsOnId) VALUES ('t2', 't1')");
        // A pair of tasks can be linked only once.
        EXPECT_THROW(c.execute("INSERT INTO task_dependency (taskId, dependsOnId) VALUES ('t2', 't1')"),
                     DatabaseError);
        // The dependency row goes with its task, but the subtask t2 stays and merely loses its
        // parent.
        c.execute("DELETE FROM task WHERE id = 't1'");
        EXPECT_EQ(value<int64_t>(c, "SELECT count(*) FROM task_dependency"), 0);
        EXPECT_EQ(value(c, "SELECT parentTaskId FROM task WHERE id = 't2'"), std::nullopt);

        // This ledger row names both e1 and c1, which are deleted further down, and it must
        // outlive both.
        c.execute("INSERT INTO cost_ledger (id, ts, companyId, employeeId, tokensIn, tokensOut, cacheRead, "
                  "cacheWrite, "
                  "costUSD) VALUES ('k1', '2025-01-01 00:00:00.000', 'c1', 'e1', 0, 0, 0, 0, 2.5)");
        c.execute("INSERT INTO vault_item (id, name, sites, sealed, createdAt, updatedAt, companyId) VALUES "
                  "('v1', 'Login', '[]', x'00', '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000', 'c1')");
        // In SQL, NULL plus a number is NULL, so a sum of 0 shows that both flags have a default
        // of 0.
        EXPECT_EQ(value<int64_t>(c, "SELECT hasCode + askEachTime FROM vault_item"), 0);
        c.execute("INSERT INTO app_connection (companyId, id, name, status, createdAt, updatedAt) VALUES "
                  "('c1', 'gmail', 'Gmail', 'active', '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000')");
        EXPECT_THROW(
            c.execute(
                "INSERT INTO app_connection (companyId, id, name, status, createdAt, updatedAt) VALUES "
                "('c1', 'gmail', 'Gmail', 'active', '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000')"),
            DatabaseError);
        // What an employee has cost must still add up after the employee is gone.
        c.execute("DELETE FROM employee WHERE id = 'e1'");
        EXPECT_EQ(value<double>(c, "SELECT sum(costUSD) FROM cost_ledger"), 2.5);
        c.execute("DELETE FROM company WHERE id = 'c1'");
        // The counts cannot be negative, so a sum of 0 means each table is empty. Until this
        // delete t2, v1, the gmail connection and d2 were all still there.
        EXPECT_EQ(value<int64_t>(c,
                                 "SELECT (SELECT count(*) FROM task) + (SELECT count(*) FROM vault_item) + "
                                 "(SELECT count(*) FROM app_connection) + (SELECT count(*) FROM department)"),
                  0);
        EXPECT_EQ(value<int64_t>(c, "SELECT count(*) FROM cost_ledger"), 1);
    });
}

TEST(Schema, ProjectTriggersFillMissingProjects) {
    auto db = AppDatabase::inMemory();
    db->write([](Connection& c) {
        addCompany(c, "c1");
        addCompany(c, "empty");
        addEmployee(c, "e1", "c1");
        addEmployee(c, "e2", "c1");
        // The projects are set up so that only one rule can pick pA. pOld has the same sort value
        // and is older, but archived; pB is older still, with a higher sort value; pRun is last by
        // sort and can only be reached through a run.
        addProject(c, "pB", "c1", 1, "2025-01-01 00:00:00.000");
        addProject(c, "pOld", "c1", 0, "2025-02-01 00:00:00.000", true);
        addProject(c, "pA", "c1", 0, "2025-03-01 00:00:00.000");
        addProject(c, "pRun", "c1", 5, "2025-01-01 00:00:00.000");
        addTask(c, "parent", "c1");
        // A task without a parent gets no project from the trigger, so it is set by hand before
        // the child is added. The child copies it at insert time.
        c.execute("UPDATE task SET projectId = 'pB' WHERE id = 'parent'");
        addTask(c, "child", "c1", "parent");
        EXPECT_EQ(value(c, "SELECT projectId FROM task WHERE id = 'child'"), "pB");
        // This subtask brings its own project, pA, while its parent is in pB. The trigger fires
        // only when projectId is NULL, so pA must stay.
        c.execute("INSERT INTO task (id, companyId, number, key, title, descriptionMD, status, priority, "
                  "parentTaskId, "
                  "creatorKind, labels, sortKey, createdAt, updatedAt, projectId) VALUES ('own', 'c1', 9, "
                  "'T-9', 'x', '', "
                  "'todo', 1, 'parent', 'human', '[]', 1, '2025-01-01 00:00:00.000', '2025-01-01 "
                  "00:00:00.000', 'pA')");
        EXPECT_EQ(value(c, "SELECT projectId FROM task WHERE id = 'own'"), "pA");

        addMessage(c, "m1", "c1", "child");
        EXPECT_EQ(value(c, "SELECT projectId FROM message WHERE id = 'm1'"), "pB");
        addTask(c, "loose", "c1");
        addMessage(c, "m2", "c1", "loose");
        // For messages there is no fallback: a task without a project leaves the message without
        // one too, although c1 has projects.
        EXPECT_EQ(value(c, "SELECT projectId FROM message WHERE id = 'm2'"), std::nullopt);

        addSession(c, "s1", "e1");
        c.execute("UPDATE agent_session SET projectId = 'pRun' WHERE id = 's1'");
        addRun(c, "r1", "c1", "e1", "s1", "2025-05-01 00:00:00.000");
        // The cases follow the order of the trigger's choices. In i-task the raiser e1 also has a
        // run in pRun, but the task wins; i-hire has only the run; i-first comes from e2, who has
        // no run, and falls to pA; i-none belongs to a company without projects.
        struct Case {
            std::string id, company, kind;
            std::optional<std::string> from, task, message, expected;
        } cases[] = {
            {"i-task", "c1", "approval", "e1", "child", std::nullopt, "pB"},
            {"i-msg", "c1", "question", std::nullopt, std::nullopt, "m1", "pB"},
            {"i-hire", "c1", "hireRequest", "e1", std::nullopt, std::nullopt, "pRun"},
            {"i-first", "c1", "report", "e2", std::nullopt, std::nullopt, "pA"},
            {"i-none", "empty", "report", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        };
        for (const auto& k : cases) {
            addInbox(c, k.id, k.company, k.kind, k.from, k.task, k.message);
            EXPECT_EQ(value(c, "SELECT projectId FROM inbox_item WHERE id = ?", dbArgs(k.id)), k.expected)
                << k.id;
        }
        // Only inserts fill: moving a task later leaves its subtasks where they were.
        c.execute("UPDATE task SET projectId = 'pA' WHERE id = 'parent'");
        EXPECT_EQ(value(c, "SELECT projectId FROM task WHERE id = 'child'"), "pB");
        // Deleting a project empties inbox items only.
        c.execute("DELETE FROM project WHERE id = 'pB'");
        EXPECT_EQ(value(c, "SELECT projectId FROM inbox_item WHERE id = 'i-task'"), std::nullopt);
        // The task still names pB although that project is gone, so code that reads a task's
        // project has to expect an id without a row.
        EXPECT_EQ(value(c, "SELECT projectId FROM task WHERE id = 'child'"), "pB");
    });
}

namespace {

// Returns the first column of each row, which has to be an integer, in the order the query gives.
std::vector<int64_t> matches(Connection& c, const std::string& sql, const std::string& query) {
    std::vector<int64_t> out;
    c.each(sql, dbArgs(query),
           [&](const Row& r) { out.push_back(std::get<int64_t>(r.columns()[0].second)); });
    return out;
}

// Looks up events by words and returns their ids in the order they were written.
std::vector<int64_t> transcript(Connection& c, const std::string& query) {
    return matches(
        c,
        "SELECT run_event.id FROM run_event_fts JOIN run_event ON run_event.id = run_event_fts.rowid "
        "WHERE run_event_fts MATCH ? ORDER BY run_event.id",
        query);
}

// Joins on rowid, because the entry's own id is a text such as 'm1' and the index knows only
// numbers. bm25 gives lower values to better matches, so the best one comes first.
std::vector<int64_t> memory(Connection& c, const std::string& query) {
    return matches(c,
                   "SELECT memory_entry.rowid FROM memory_fts JOIN memory_entry ON memory_entry.rowid = "
                   "memory_fts.rowid "
                   "WHERE memory_fts MATCH ? ORDER BY bm25(memory_fts)",
                   query);
}

} // namespace

TEST(Schema, FullTextIndexesFollowTheirTables) {
    auto db = AppDatabase::inMemory();
    db->write([](Connection& c) {
        addCompany(c, "c1");
        addEmployee(c, "e1", "c1");
        // The two texts test how words are matched: "refactor" must find "refactoring", and "cafe"
        // must find "café".
        int64_t a = addRunEvent(c, "r1", "e1", "Started refactoring the parser");
        int64_t b = addRunEvent(c, "r1", "e1", "Ordered a café au lait");
        EXPECT_EQ(transcript(c, "refactor"), std::vector<int64_t>{a});
        EXPECT_EQ(transcript(c, "cafe"), std::vector<int64_t>{b});
        // An update has to take the old words out of the index and put the new ones in; the next
        // two checks look at one half each.
        c.execute("UPDATE run_event SET text = 'nothing here' WHERE id = ?", dbArgs(a));
        EXPECT_TRUE(transcript(c, "refactor").empty());
        EXPECT_EQ(transcript(c, "nothing"), std::vector<int64_t>{a});
        c.execute("DELETE FROM run_event WHERE id = ?", dbArgs(b));
        EXPECT_TRUE(transcript(c, "cafe").empty());
        // Numbers are never reused after deletes.
        c.execute("DELETE FROM run_event");
        // The table is empty at this point, and without AUTOINCREMENT SQLite would start again at
        // 1. With it, the highest id ever used is remembered, so the new id is above b.
        EXPECT_GT(addRunEvent(c, "r1", "e1", "again"), b);

        addMemory(c, "m1", "c1", "Invoices go out on Fridays", R"(["billing"])");
        addMemory(c, "m2", "c1", "Deploys happen on Mondays");
        // Search results come back as rowids, so the two entries' rowids are fetched first for
        // comparison.
        int64_t m1 = *value<int64_t>(c, "SELECT rowid FROM memory_entry WHERE id = 'm1'");
        int64_t m2 = *value<int64_t>(c, "SELECT rowid FROM memory_entry WHERE id = 'm2'");
        EXPECT_EQ(memory(c, "billing"), std::vector<int64_t>{m1});
        EXPECT_EQ(memory(c, "deploy"), std::vector<int64_t>{m2});
        c.execute("UPDATE memory_entry SET body = 'Releases happen on Tuesdays' WHERE id = 'm2'");
        EXPECT_TRUE(memory(c, "deploy").empty());
        EXPECT_EQ(memory(c, "release"), std::vector<int64_t>{m2});
        // Both the listed tag and the words of the body must leave the index with the row.
        c.execute("DELETE FROM memory_entry WHERE id = 'm1'");
        EXPECT_TRUE(memory(c, "billing").empty());
        EXPECT_TRUE(memory(c, "invoices").empty());
        // The index agrees with its table.
        c.execute("INSERT INTO memory_fts(memory_fts, rank) VALUES ('integrity-check', 1)");
        // With rank 1, FTS5 also compares the index with the rows of its table, and the statement
        // fails if they differ. It runs last, after the inserts, updates and deletes above have
        // passed through the index.
        c.execute("INSERT INTO run_event_fts(run_event_fts, rank) VALUES ('integrity-check', 1)");
    });
}
