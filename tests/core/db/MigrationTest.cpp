/*
 * Opens databases at older schema versions and checks what the later migrations make of the rows
 * in them. A test builds a file with buildAt up to a named version, writes rows in that version's
 * shape through a raw connection from openFile, then runs the remaining migrations by calling
 * migrate or by opening the file with AppDatabase::onDisk. Rows have to go in before that second
 * step, because the columns and tables they use may be changed by it. Where onDisk is used, the
 * raw connection sits in a block of its own, so it is gone before the file is opened again.
 */
#include "DbTestSupport.h"
#include "core/ids/IDGen.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <regex>

using namespace didid;
using namespace didid::test;

namespace {

// Collects the first column of each row, in query order, so a whole result can be compared with
// one list. NULL turns into the word "NULL"; std::get throws on a number, so integer columns have
// to be read with value<int64_t> or joined into a string in the SQL.
std::vector<std::string> texts(Connection& c, const std::string& sql, const DbArgs& args = {}) {
    std::vector<std::string> out;
    c.each(sql, args, [&](const Row& r) {
        const DbValue& v = r.columns()[0].second;
        out.push_back(isNull(v) ? "NULL" : std::get<std::string>(v));
    });
    return out;
}

} // namespace

// The name passed to buildAt is included in what is applied, so a file built at v4 has four
// recorded names and migrate returns the seven after it. The list is compared in order, so a new
// migration has to be added at its place here.
TEST(Migration, RecordedUpToAVersionAppliesExactlyTheRestInOrder) {
    TempDir dir;
    MigrationFixture f;
    auto file = dir / "didid.sqlite";
    buildAt(file, "v4-projects-sessions", f);
    auto c = openFile(file);
    EXPECT_EQ(appliedMigrations(*c).size(), 4u);
    EXPECT_EQ(migrate(*c, f.context()),
              (std::vector<std::string>{"v5-inbox-projects", "v6-apps", "v7-vault", "v8-isolation",
                                        "v9-unique-numbers", "v10-instances", "v11-relative-memory-files"}));
    // With everything recorded, a second run finds nothing to do and returns an empty list.
    EXPECT_TRUE(migrate(*c, f.context()).empty());
    // An unknown target is an error even when no migration is left to run, so a mistyped name
    // cannot pass for an up-to-date database.
    EXPECT_THROW(migrate(*c, f.context(), "v99"), DatabaseError);
}

// A database written by the first version, with rows every later migration moves.
TEST(Migration, DataOfTheFirstVersionIsMovedByEveryLaterMigration) {
    // The file starts with only v1 applied, so the rows below pass through each later step in one
    // go. Ids are chosen so that ORDER BY id gives a fixed order in the checks.
    TempDir dir;
    MigrationFixture f;
    auto file = dir / "didid.sqlite";
    buildAt(file, "v1", f);
    {
        auto c = openFile(file);
        addCompany(*c, "a", "2025-01-01 00:00:00.000");
        addCompany(*c, "b", "2025-02-01 00:00:00.000");
        // Gives both companies budgets, so the later check that the budget columns are NULL proves
        // that a migration cleared them.
        c->execute("UPDATE company SET dailyBudgetUSD = 5, monthlyBudgetUSD = 100");
        // Three employees carry a short model name and "other" carries a longer one that must stay
        // as it is. Both opus and haiku are offline, but only haiku has the extra date, and the
        // status check below depends on that difference.
        addEmployee(*c, "opus", "a", "opus", "offline");
        addEmployee(*c, "sonnet", "a", "sonnet");
        addEmployee(*c, "haiku", "b", "haiku", "offline", "2025-03-01 00:00:00.000");
        addEmployee(*c, "other", "b", "opus-large", "working");
        addTask(*c, "ta", "a");
        addTask(*c, "tb", "b");
        addMessage(*c, "ma", "a");
        // A session is given an employee but no project; its project has to be found through that
        // employee's company.
        addSession(*c, "sa", "opus", 1.25);
        addSession(*c, "sb", "other", 0.5);
        // The two start times lie on either side of 2025-06-01, the time of both hire requests
        // below: ra is earlier, rb-late is later.
        addRun(*c, "ra", "a", "opus", "sa", "2025-05-01 00:00:00.000");
        addRun(*c, "rb-late", "b", "other", "sb", "2025-07-01 00:00:00.000");
        addRunEvent(*c, "ra", "opus", "first event");
        addRunEvent(*c, "rb-late", "other", "second event");
        // One item points at a task, one at a message and one at neither, which covers the
        // different ways an inbox item can get its project.
        addInbox(*c, "i-task", "a", "approval", std::nullopt, "ta");
        addInbox(*c, "i-msg", "a", "question", std::nullopt, std::nullopt, "ma");
        addInbox(*c, "i-plain", "b", "report");
        // The raiser's only run started after the request: the request takes the first project.
        addInbox(*c, "i-hire-b", "b", "hireRequest", "other", std::nullopt, std::nullopt,
                 "2025-06-01 00:00:00.000");
        // A run no later than the request gives its conversation's project.
        addInbox(*c, "i-hire-a", "a", "hireRequest", "opus", std::nullopt, std::nullopt,
                 "2025-06-01 00:00:00.000");
        // The word "billing" stands only in the JSON list and not in the sentence, so the search
        // for it further down also shows that the list is indexed.
        addMemory(*c, "m1", "a", "Invoices go out on Fridays", R"(["billing"])");
    }
    // Opening the database through AppDatabase runs the ten outstanding migrations before the
    // first read.
    auto db = AppDatabase::onDisk(file, f.options());
    db->read([&](Connection& c) {
        // v2: short model names.
        EXPECT_EQ(texts(c, "SELECT model FROM employee ORDER BY id"),
                  (std::vector<std::string>{"divozo-haiku-4-5", "divozo-opus-5-5", "opus-large",
                                            "divozo-sonnet-5-5"}));
        // SQL sum gives NULL when there is no value to add, so a result of 0 also shows that the
        // old rows received a real default.
        EXPECT_EQ(value<int64_t>(c, "SELECT sum(fastMode) FROM employee"), 0);
        EXPECT_EQ(value<int64_t>(c, "SELECT count(*) FROM agent_session WHERE contextWindow = 0"), 2);
        // v3: attachments.
        EXPECT_EQ(texts(c, "SELECT attachments FROM task"), (std::vector<std::string>{"[]", "[]"}));
        // v4: one "General" project per workspace, holding its work.
        auto projects = c.rows("SELECT * FROM project ORDER BY companyId");
        // ASSERT_EQ returns from this lambda only, not from the test. Stopping here matters
        // because the later checks look projects up by company in the map filled below.
        ASSERT_EQ(projects.size(), 2u);
        // Maps a company id to the id of its project. The project ids are generated during the
        // migration, so the checks that follow can only name them through this map.
        std::map<std::string, std::string> general;
        for (const auto& p : projects) {
            std::string company = std::get<std::string>(*p.find("companyId"));
            std::string id = std::get<std::string>(*p.find("id"));
            general[company] = id;
            EXPECT_EQ(std::get<std::string>(*p.find("name")), "General");
            EXPECT_EQ(std::get<std::string>(*p.find("slug")), "general");
            EXPECT_EQ(std::get<int64_t>(*p.find("sort")), 0);
            EXPECT_EQ(std::get<std::string>(*p.find("notes")), "");
            // Neither company was created at this time, so the value is set when the project is
            // made and not copied from its company.
            EXPECT_EQ(std::get<std::string>(*p.find("createdAt")), "2026-01-01 00:00:00.000");
            EXPECT_TRUE(isNull(*p.find("path")) && isNull(*p.find("theme")) && isNull(*p.find("repoId")) &&
                        isNull(*p.find("archivedAt")));
            // The 7 that opens the third group is the UUID version digit and [89ab] the variant,
            // so the project id must be a version 7 UUID. Login copies, checked in the isolation
            // test, use version 4.
            EXPECT_TRUE(std::regex_match(
                id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
                << id;
        }
        EXPECT_NE(general["a"], general["b"]);
        EXPECT_EQ(texts(c, "SELECT projectId FROM task ORDER BY id"),
                  (std::vector<std::string>{general["a"], general["b"]}));
        EXPECT_EQ(texts(c, "SELECT projectId FROM message"), (std::vector<std::string>{general["a"]}));
        // Session sa belongs to opus in company a and sb to other in company b, so the two
        // sessions must end in different projects.
        EXPECT_EQ(texts(c, "SELECT projectId FROM agent_session ORDER BY id"),
                  (std::vector<std::string>{general["a"], general["b"]}));
        // addRunEvent was given a run and an employee but no session. The expected values are the
        // sessions of those runs: ra leads to sa and rb-late to sb.
        EXPECT_EQ(texts(c, "SELECT sessionId FROM run_event ORDER BY id"),
                  (std::vector<std::string>{"sa", "sb"}));
        // The cost written at v1 must come through the changes to the session table unaltered.
        EXPECT_EQ(value<double>(c, "SELECT cliCostTotal FROM agent_session WHERE id = 'sa'"), 1.25);
        EXPECT_EQ(value<int64_t>(
                      c, "SELECT count(*) FROM company WHERE dailyBudgetUSD IS NOT NULL OR monthlyBudgetUSD "
                         "IS NOT NULL"),
                  0);
        EXPECT_EQ(value<int64_t>(c, "SELECT count(*) FROM employee WHERE dailyBudgetUSD IS NOT NULL OR "
                                    "monthlyBudgetUSD IS NOT NULL OR workingHours IS NOT NULL"),
                  0);
        // In id order the rows are haiku, opus, other, sonnet. Opus was offline without the extra
        // date and becomes idle; haiku was offline with it and stays offline; a working employee
        // is left alone.
        EXPECT_EQ(texts(c, "SELECT status FROM employee ORDER BY id"),
                  (std::vector<std::string>{"offline", "idle", "working", "idle"}));
        // v5 and v8: inbox items filed under projects.
        EXPECT_EQ(
            texts(c, "SELECT projectId FROM inbox_item ORDER BY id"),
            (std::vector<std::string>{general["a"], general["b"], general["a"], general["b"], general["a"]}));
        // The full-text indexes still answer for rows written before.
        EXPECT_EQ(value<int64_t>(c, "SELECT count(*) FROM memory_fts WHERE memory_fts MATCH 'billing'"), 1);
        // Both events contain the word "event", so a count of 2 shows that neither row dropped out
        // of the index while its table was changed.
        EXPECT_EQ(value<int64_t>(c, "SELECT count(*) FROM run_event_fts WHERE run_event_fts MATCH 'event'"),
                  2);
    });
}

// The last version before isolation: logins and app connections shared by workspaces.
TEST(Migration, IsolationGivesEveryLoginAndAppConnectionToOneWorkspace) {
    TempDir dir;
    MigrationFixture f;
    // The selected workspace is the youngest on purpose: a login or app that nobody was granted
    // must go to it and not to the oldest one.
    f.selectedCompany = "young";
    auto file = dir / "didid.sqlite";
    buildAt(file, "v7-vault", f);
    {
        auto c = openFile(file);
        // The companies are inserted out of age order, so a migration that took the first row for
        // the oldest would be caught.
        addCompany(*c, "young", "2025-03-01 00:00:00.000");
        addCompany(*c, "old", "2025-01-01 00:00:00.000");
        addCompany(*c, "middle", "2025-02-01 00:00:00.000");
        // The first pair spells out its type so that the list has an element type to deduce; the
        // other braces then convert to it. Workspace old gets two employees, the others one each.
        for (auto [e, company] : {std::pair{"eo", "old"}, {"eo2", "old"}, {"em", "middle"}, {"ey", "young"}})
            addEmployee(*c, e, company);
        // The sealed bytes and hasCode = 1 differ from plain defaults, so the field comparison
        // further down would notice a copy that lost them.
        auto item = [&](const char* id) {
            c->execute("INSERT INTO vault_item (id, name, sites, sealed, hasCode, askEachTime, createdAt, "
                       "updatedAt) "
                       "VALUES (?, 'Login', '[\"example.com\"]', x'0102', 1, 0, '2025-01-01 00:00:00.000', "
                       "'2025-01-02 00:00:00.000')",
                       dbArgs(id));
        };
        item("shared");
        item("nobody");
        // Two grants fall in old and one in young, while middle gets none. So "shared" must end up
        // as two rows, not three and not one per grant; "nobody" has no grant at all.
        for (auto e : {"eo", "eo2", "ey"})
            c->execute("INSERT INTO vault_grant (employeeId, itemId, createdAt) VALUES (?, 'shared', "
                       "'2025-01-01 00:00:00.000')",
                       dbArgs(e));
        // One use from old and two from young, so the history has to be split between the original
        // login and its copy.
        for (auto e : {"eo", "ey", "ey"})
            c->execute("INSERT INTO vault_use (itemId, employeeId, site, kind, at) VALUES ('shared', ?, "
                       "'example.com', "
                       "'login', '2025-01-01 00:00:00.000')",
                       dbArgs(e));
        auto app = [&](const char* id) {
            c->execute(
                "INSERT INTO app_connection (id, name, logoURL, status, createdAt, updatedAt) VALUES (?, ?, "
                "'https://logo', 'active', '2025-01-01 00:00:00.000', '2025-01-02 00:00:00.000')",
                dbArgs(id, std::string("App ") + id));
        };
        app("gmail");
        app("orphan");
        // Unlike the login, this app is granted in all three workspaces, and each of them must get
        // its own row.
        for (auto e : {"eo", "em", "ey"})
            c->execute("INSERT INTO app_grant (employeeId, app, createdAt) VALUES (?, 'gmail', '2025-01-01 "
                       "00:00:00.000')",
                       dbArgs(e));
        // This project has the lowest sort value and would be the plain fallback for young. The
        // hire request must not end here, because its raiser has an earlier run in the other
        // project.
        addProject(*c, "p-young", "young", 0, "2025-01-01 00:00:00.000");
        addSession(*c, "s-ey", "ey");
        // There is only one session, so no WHERE is needed. The project it names is inserted on
        // the next line, so this column accepts an id that has no row yet.
        c->execute("UPDATE agent_session SET projectId = 'p-young-run'");
        addProject(*c, "p-young-run", "young", 3, "2025-01-01 00:00:00.000");
        addRun(*c, "r-early", "young", "ey", "s-ey", "2025-05-01 00:00:00.000");
        addInbox(*c, "hire", "young", "hireRequest", "ey", std::nullopt, std::nullopt,
                 "2025-06-01 00:00:00.000");
        // Workspace old has no project, so this request has nothing to be filed under.
        addInbox(*c, "hire-old", "old", "hireRequest", "eo");
        // At v7 a hire request is stored without a project even though young has two. This check
        // makes sure the value found after the migration was put there by the migration.
        EXPECT_EQ(value(*c, "SELECT projectId FROM inbox_item WHERE id = 'hire'"), std::nullopt);
    }
    auto db = AppDatabase::onDisk(file, f.options());
    db->read([&](Connection& c) {
        auto rows = c.rows("SELECT * FROM vault_item ORDER BY companyId");
        // The three rows are "shared" for old, its copy for young, and "nobody" for young.
        ASSERT_EQ(rows.size(), 3u);
        // The original id stays with old, the oldest workspace that holds a grant; young receives
        // the copy under a new id.
        EXPECT_EQ(value(c, "SELECT companyId FROM vault_item WHERE id = 'shared'"), "old");
        EXPECT_EQ(value(c, "SELECT companyId FROM vault_item WHERE id = 'nobody'"),
                  "young"); // the selected workspace
        auto copy = value(c, "SELECT id FROM vault_item WHERE companyId = 'young' AND id != 'nobody'");
        ASSERT_TRUE(copy);
        EXPECT_TRUE(std::regex_match(
            *copy, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
            << *copy;
        // Joins the copy to the original and compares them inside SQL, the sealed bytes included.
        // A NULL or a difference on either side drops the row and turns the count into 0. Both
        // timestamps must be carried over too, not set to the time of the migration.
        EXPECT_EQ(value<int64_t>(
                      c,
                      "SELECT count(*) FROM vault_item v JOIN vault_item s ON s.id = 'shared' WHERE v.id = ? "
                      "AND v.name = s.name AND v.sites = s.sites AND v.sealed = s.sealed AND v.hasCode = "
                      "s.hasCode AND v.createdAt = s.createdAt AND v.updatedAt = s.updatedAt",
                      dbArgs(*copy)),
                  1);
        // In employee order the grants are eo, eo2, ey: the two from old keep the original id and
        // the one from young is moved to the copy.
        EXPECT_EQ(texts(c, "SELECT itemId FROM vault_grant ORDER BY employeeId"),
                  (std::vector<std::string>{"shared", "shared", *copy}));
        EXPECT_EQ(texts(c, "SELECT itemId FROM vault_use ORDER BY id"),
                  (std::vector<std::string>{"shared", *copy, *copy}));

        // App rows keep their id in each workspace, so from here on an app is identified by
        // company and id together. The app without a grant goes to the selected workspace, young.
        EXPECT_EQ(texts(c, "SELECT companyId || '/' || id FROM app_connection ORDER BY companyId, id"),
                  (std::vector<std::string>{"middle/gmail", "old/gmail", "young/gmail", "young/orphan"}));
        EXPECT_EQ(
            value(c,
                  "SELECT name || ' ' || logoURL || ' ' || updatedAt FROM app_connection WHERE companyId = "
                  "'middle'"),
            "App gmail https://logo 2025-01-02 00:00:00.000");
        // There was one grant per employee before and there is one after: splitting the connection
        // must neither lose nor multiply grants.
        EXPECT_EQ(value<int64_t>(c, "SELECT count(*) FROM app_grant"), 3);

        // The run started on 2025-05-01, before the request of 2025-06-01, so the project of its
        // session wins over p-young, although p-young sorts first.
        EXPECT_EQ(value(c, "SELECT projectId FROM inbox_item WHERE id = 'hire'"), "p-young-run");
        EXPECT_EQ(value(c, "SELECT projectId FROM inbox_item WHERE id = 'hire-old'"),
                  std::nullopt); // no project at all
    });
    // Hire requests are filed like every other kind from now on.
    db->write([](Connection& c) { addInbox(c, "hire-new", "young", "hireRequest", "em"); });
    // The raiser em has no run, so the request falls to the first project by sort: p-young with 0
    // before p-young-run with 3. The company on the item decides, not the one em works for.
    EXPECT_EQ(db->read([](Connection& c) {
        return value(c, "SELECT projectId FROM inbox_item WHERE id = 'hire-new'");
    }),
              "p-young");
}

// Covers logins and apps without a grant when the selection is no help: it names a workspace that
// does not exist, or there is none. Both times "a" must win by its earlier createdAt, although "b"
// is inserted first. With no workspace at all, the login has no owner and no app connection is
// left.
TEST(Migration, IsolationFallbackIsTheOldestWorkspaceOrNone) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> companies; // id, createdAt
        std::optional<std::string> selected;
        std::optional<std::string> loginOwner;
        std::vector<std::string> apps;
    } cases[] = {
        {{{"b", "2025-02-01 00:00:00.000"}, {"a", "2025-01-01 00:00:00.000"}}, "gone", "a", {"a/orphan"}},
        {{{"b", "2025-02-01 00:00:00.000"}, {"a", "2025-01-01 00:00:00.000"}},
         std::nullopt,
         "a",
         {"a/orphan"}},
        {{}, "anything", std::nullopt, {}},
    };
    for (const auto& k : cases) {
        TempDir dir;
        MigrationFixture f;
        f.selectedCompany = k.selected;
        auto file = dir / "didid.sqlite";
        // Starts before v4 because that is the step that creates the "General" projects. Companies
        // added after it would have none, and the project count at the end of the loop would be
        // wrong.
        buildAt(file, "v3-task-attachments", f);
        auto c = openFile(file);
        for (const auto& [id, at] : k.companies)
            addCompany(*c, id, at);
        // Stops at v7, where logins and app connections exist but do not yet belong to a
        // workspace.
        migrate(*c, f.context(), "v7-vault");
        c->execute("INSERT INTO vault_item (id, name, sites, sealed, createdAt, updatedAt) VALUES ('login', "
                   "'L', '[]', "
                   "x'00', '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000')");
        c->execute("INSERT INTO app_connection (id, name, status, createdAt, updatedAt) VALUES ('orphan', "
                   "'O', 'active', "
                   "'2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000')");
        // Runs the rest on the same connection, starting with v8, the step under test.
        migrate(*c, f.context());
        EXPECT_EQ(value(*c, "SELECT companyId FROM vault_item WHERE id = 'login'"), k.loginOwner);
        EXPECT_EQ(texts(*c, "SELECT companyId || '/' || id FROM app_connection"), k.apps);
        // One project for each company: 2 in the first two cases and 0 in the last.
        EXPECT_EQ(value<int64_t>(*c, "SELECT count(*) FROM project"), int64_t(k.companies.size()));
    }
}

// A file at v7 gets a row that v8 must refuse. The error has to name the migration and the table,
// and the file has to stay exactly at v7 with none of v8's changes in it.
TEST(Migration, AFailingMigrationIsRolledBackAndEarlierOnesStay) {
    TempDir dir;
    MigrationFixture f;
    auto file = dir / "didid.sqlite";
    buildAt(file, "v7-vault", f);
    {
        // A grant of a login that does not exist, left behind with checks off.
        auto c = openFile(file);
        addCompany(*c, "a");
        addEmployee(*c, "e", "a");
        // SQLite keeps this setting per connection, so it lasts only until this connection closes.
        // With checks on, the insert below would be refused.
        c->exec("PRAGMA foreign_keys = OFF");
        c->execute("INSERT INTO vault_grant (employeeId, itemId, createdAt) VALUES ('e', 'missing', "
                   "'2025-01-01 00:00:00.000')");
    }
    try {
        // The result is not kept, since only the exception counts. If nothing is thrown, FAIL ends
        // the test, because the checks after it make sense only for a rolled back file.
        AppDatabase::onDisk(file, f.options());
        FAIL() << "the migration succeeded over a broken reference";
    } catch (const MigrationError& e) {
        EXPECT_EQ(e.migration(), "v8-isolation");
        EXPECT_NE(std::string(e.what()).find("vault_grant"), std::string::npos) << e.what();
    }
    auto c = openFile(file);
    // v1 to v7 stay recorded and v8 is not, so the next start would try v8 again.
    EXPECT_EQ(appliedMigrations(*c).size(), 7u);
    // In SQLite a change of schema is part of the transaction, so the new column must have gone
    // together with the moved rows.
    EXPECT_EQ(
        value<int64_t>(*c, "SELECT count(*) FROM pragma_table_info('vault_item') WHERE name = 'companyId'"),
        0);
    EXPECT_EQ(value<int64_t>(*c, "SELECT count(*) FROM sqlite_master WHERE name = 'app_connection_v8'"), 0);
    // Read on a newly opened connection, this shows that openFile turns the checks on. That is why
    // the broken grant needed them switched off first.
    EXPECT_EQ(value<int64_t>(*c, "PRAGMA foreign_keys"), 1);
}

// Two tasks with one key and two inbox items with one number, as a stale write once left
// them: the database still opens, the oldest row keeps its number, the later one gets the
// workspace's next free one, and from then on the database refuses a duplicate.
TEST(Migration, DuplicateNumbersAreRenumberedAndThenRefused) {
    TempDir dir;
    MigrationFixture f;
    auto file = dir / "didid.sqlite";
    buildAt(file, "v8-isolation", f);
    {
        auto c = openFile(file);
        addCompany(*c, "a");
        addCompany(*c, "b");
        // Company a's counter is set to 3, behind the 7 that a task below uses. Company b's
        // counter is not touched and falls behind its task number 2.
        c->execute("UPDATE company SET nextTaskNumber = 3 WHERE id = 'a'");
        auto task = [&](const std::string& id, const std::string& company, int64_t number, const std::string& key,
                        const std::string& createdAt) {
            c->execute("INSERT INTO task (id, companyId, number, key, title, descriptionMD, status, priority, "
                       "creatorKind, labels, sortKey, createdAt, updatedAt) "
                       "VALUES (?, ?, ?, ?, 'Title', '', 'todo', 2, 'human', '[]', 1024, ?, ?)",
                       dbArgs(id, company, number, key, createdAt, createdAt));
        };
        // The later of the two comes first in the table.
        task("late", "a", 2, "T-2", "2025-03-01 00:00:00.000");
        // Shares number and key with "late" but is older, so this one keeps T-2.
        task("early", "a", 2, "T-2", "2025-01-01 00:00:00.000");
        task("one", "a", 1, "T-1", "2025-02-01 00:00:00.000");
        // Its number 7 is unique, but its key T-1 belongs to the older task "one". A clash in the
        // key alone must also lead to a new number.
        task("same-key", "a", 7, "T-1", "2025-04-01 00:00:00.000");
        // Has the same number and key as tasks in a, but in another workspace, so it is not a
        // duplicate.
        task("other", "b", 2, "T-2", "2025-01-01 00:00:00.000");
        auto item = [&](const std::string& id, const std::string& company, int64_t number, const std::string& at) {
            c->execute("INSERT INTO inbox_item (id, companyId, number, kind, title, bodyMD, payload, blocking, "
                       "priority, status, responseDelivered, createdAt) "
                       "VALUES (?, ?, ?, 'question', 'Title', '', '{}', 0, 1, 'open', 0, ?)",
                       dbArgs(id, company, number, at));
        };
        // As with the tasks, the later of the two rows goes in first, so table order cannot decide
        // which one keeps number 1.
        item("i-late", "a", 1, "2025-03-01 00:00:00.000");
        item("i-early", "a", 1, "2025-01-01 00:00:00.000");
        item("i-two", "a", 2, "2025-02-01 00:00:00.000");
        item("i-other", "b", 1, "2025-01-01 00:00:00.000");
    }
    auto db = AppDatabase::onDisk(file, f.options());
    db->read([](Connection& c) {
        // The highest number in a is 7, so new ones start at 8 in order of createdAt: "late"
        // (March) gets 8 and "same-key" (April) gets 9. The 7 that "same-key" gives up is not
        // handed out again.
        EXPECT_EQ(texts(c, "SELECT id || ' ' || number || ' ' || key FROM task ORDER BY companyId, number"),
                  (std::vector<std::string>{"one 1 T-1", "early 2 T-2", "late 8 T-8", "same-key 9 T-9",
                                            "other 2 T-2"}));
        // 8 and 9 have been given out, so the counter stands at 10.
        EXPECT_EQ(value<int64_t>(c, "SELECT nextTaskNumber FROM company WHERE id = 'a'"), 10);
        // A counter left behind the numbers in use moves past them.
        EXPECT_EQ(value<int64_t>(c, "SELECT nextTaskNumber FROM company WHERE id = 'b'"), 3);
        // Numbers 1 and 2 are taken in a, so i-late gets 3.
        EXPECT_EQ(texts(c, "SELECT id || ' ' || number FROM inbox_item ORDER BY companyId, number"),
                  (std::vector<std::string>{"i-early 1", "i-two 2", "i-late 3", "i-other 1"}));
    });
    db->write([](Connection& c) {
        // Each update breaks just one rule: the first takes the number of "one" but keeps its own
        // key, the second does the reverse. A refused statement is undone on its own, so the ones
        // after it still run.
        EXPECT_THROW(c.execute("UPDATE task SET number = 1 WHERE id = 'early'"), DatabaseError);
        EXPECT_THROW(c.execute("UPDATE task SET key = 'T-1' WHERE id = 'early'"), DatabaseError);
        EXPECT_THROW(c.execute("UPDATE inbox_item SET number = 1 WHERE id = 'i-two'"), DatabaseError);
        // Another workspace may use the same numbers.
        c.execute("UPDATE inbox_item SET number = 2 WHERE id = 'i-other'");
    });
}

// Memory file rows were keyed by absolute path; a moved data folder found none of them.
// The key becomes the path below the workspace root, read off the layout of the file's
// scope; of two rows that meet on one key the one written last stays, and a path of
// another shape is left as it is.
TEST(Migration, MemoryFileRowsAreKeyedBelowTheWorkspaceRoot) {
    TempDir dir;
    MigrationFixture f;
    auto file = dir / "didid.sqlite";
    buildAt(file, "v10-instances", f);
    {
        auto c = openFile(file);
        addCompany(*c, "a");
        // The hash serves as a label here: it tells which row survived when two paths meet on one
        // key.
        auto row = [&](const std::string& path, const std::string& scope, const std::string& hash,
                       const std::string& at) {
            c->execute("INSERT INTO memory_file (path, companyId, scope, ownerId, lastRenderedHash, updatedAt) "
                       "VALUES (?, 'a', ?, NULL, ?, ?)",
                       dbArgs(path, scope, hash, at));
        };
        // For the company scope the key keeps two segments, the workspace folder and the file:
        // acme/COMPANY.md. The three scopes below it keep four, as in acme/people/ann/MEMORY.md.
        row("/home/ceo/Didid/acme/COMPANY.md", "company", "c", "2025-01-01 00:00:00.000");
        row("/home/ceo/Didid/acme/people/ann/MEMORY.md", "employee", "e", "2025-01-01 00:00:00.000");
        row("/home/ceo/Didid/acme/projects/web/PROJECT.md", "project", "p", "2025-01-01 00:00:00.000");
        // A root of another depth: /data/ws here, /home/ceo/Didid above. The key must be counted
        // from the end of the path, not from its start.
        row("/data/ws/acme/departments/r-d/DEPARTMENT.md", "department", "d", "2025-01-01 00:00:00.000");
        // The same file under a root used later.
        row("/mnt/new/Didid/acme/people/ann/MEMORY.md", "employee", "e-new", "2025-02-01 00:00:00.000");
        // Shapes no memory file of this layout has.
        row("/MEMORY.md", "employee", "x", "2025-01-01 00:00:00.000");
        // Has enough segments for an employee file, but the folder is "notes" where "people" is
        // expected, so the path must stay absolute.
        row("/home/ceo/Didid/acme/notes/ann/MEMORY.md", "employee", "y", "2025-01-01 00:00:00.000");
    }
    auto db = AppDatabase::onDisk(file, f.options());
    db->read([](Connection& c) {
        // Eight rows become seven minus one merged pair's loser: for ann's file e-new (February)
        // replaces e (January). A slash sorts before letters, so the two paths left absolute come
        // first.
        EXPECT_EQ(texts(c, "SELECT path || ' ' || lastRenderedHash FROM memory_file ORDER BY path"),
                  (std::vector<std::string>{"/MEMORY.md x", "/home/ceo/Didid/acme/notes/ann/MEMORY.md y",
                                            "acme/COMPANY.md c", "acme/departments/r-d/DEPARTMENT.md d",
                                            "acme/people/ann/MEMORY.md e-new", "acme/projects/web/PROJECT.md p"}));
    });
}
