/*
 * Exercises the SQLite connection layer from single bound values up to whole records, statement
 * reuse, read tracking and batched inserts. Plain SQL tests open a bare in-memory connection and
 * create their own tables, while record tests use a migrated in-memory AppDatabase and work inside
 * its write callback. Results are read back through the same connection and compared by value.
 * Where reuse matters, SQLite's own statement counters are consulted, because the rows alone would
 * look the same either way.
 */
#include "DbTestSupport.h"
#include "core/model/Company.h"
#include "core/db/InsertMany.h"
#include "core/model/Employee.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <stdexcept>

using namespace didid;
using namespace didid::test;

namespace {

// Defaulted equality lets whole vectors of rows be compared in one expectation.
struct SettingRow {
    std::string key;
    std::string value;
    bool operator==(const SettingRow&) const = default;
};

} // namespace

// A specialization has to live in the template's own namespace or one enclosing it, so the
// anonymous namespace is closed around it. It must also come before the first use of SettingRow as
// a record.
template <> struct didid::RecordInfo<SettingRow> {
    static constexpr std::string_view name = "Setting";
    static constexpr std::string_view table = "setting";
    static constexpr auto fields =
        fieldList(field("key", &SettingRow::key), field("value", &SettingRow::value));
};

namespace {

// The clock is fixed, so timestamps taken from it are the same on every run. The company is always
// c1, so a test that inserts the result has to add that company first.
Employee employee(const std::string& id, const std::string& name) {
    ManualClock clock(fromMillis(1'700'000'000'123));
    return Employee::make({.id = id,
                           .companyId = "c1",
                           .name = name,
                           .title = "Operator",
                           .model = "m",
                           .workspacePath = "/tmp/w"},
                          clock);
}

} // namespace

TEST(Connection, ValuesRoundTripThroughBoundParameters) {
    auto c = Connection::open("", Connection::Mode::memory);
    // The column has no declared type, so SQLite applies no conversion and each value keeps the
    // storage class it was bound with.
    c->exec("CREATE TABLE t (v)");
    // Values chosen for where a careless binding loses something: -9007199254740993 is beyond what
    // a double holds exactly, the string carries a zero byte before its last character, and NULL,
    // empty text and empty blob must remain three different values.
    std::vector<DbValue> values = {DbValue{},
                                   int64_t(-9'007'199'254'740'993),
                                   2.5,
                                   std::string(""),
                                   std::string("it's \"quoted\"; DROP TABLE t; --\0x", 33),
                                   Bytes{},
                                   Bytes{0, 1, 255}};
    for (const auto& v : values)
        c->execute("INSERT INTO t (v) VALUES (?)", {v});
    auto rows = c->rows("SELECT v FROM t ORDER BY rowid");
    ASSERT_EQ(rows.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(*rows[i].find("v"), values[i]) << i;

    // The odd 123 milliseconds would be lost if timestamps were stored in whole seconds.
    EXPECT_EQ(c->scalar<Timestamp>("SELECT ?", dbArgs(fromMillis(1'700'000'000'123))),
              fromMillis(1'700'000'000'123));
    EXPECT_EQ(c->scalar<std::string>("SELECT ?", dbArgs(EmployeeKind::chiefOfStaff)), "chiefOfStaff");
    EXPECT_EQ(c->scalar<int64_t>("SELECT ?", dbArgs(true)), 1);
    // A NULL value and a missing row both come back as nullopt, so scalar alone can't tell them
    // apart.
    EXPECT_EQ(c->scalar<std::string>("SELECT NULL"), std::nullopt);
    EXPECT_EQ(c->scalar<int64_t>("SELECT 1 WHERE 0"), std::nullopt);
}

TEST(Connection, MisuseIsReportedNotIgnored) {
    auto c = Connection::open("", Connection::Mode::memory);
    // SQLite itself would treat the unbound second parameter as NULL, so the count has to be
    // checked by the wrapper.
    EXPECT_THROW(c->execute("SELECT ?, ?", dbArgs(1)), DatabaseError);
    // SQLite's prepare call compiles just the first statement and leaves the rest as a tail.
    // Without an error the second SELECT would silently not run.
    EXPECT_THROW(c->execute("SELECT 1; SELECT 2"), DatabaseError);
    EXPECT_THROW(c->execute("SELEC 1"), DatabaseError);
    try {
        c->exec("CREATE TABLE t (k TEXT PRIMARY KEY)");
        c->execute("INSERT INTO t VALUES ('a')");
        c->execute("INSERT INTO t VALUES ('a')");
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.isConstraintViolation());
        EXPECT_NE(std::string(e.what()).find("UNIQUE"), std::string::npos) << e.what();
    }
    // The cached statement that failed is usable again.
    EXPECT_NO_THROW(c->execute("INSERT INTO t VALUES ('b')"));
    EXPECT_THROW(Connection::open("/nonexistent-folder/x/y.sqlite", Connection::Mode::readWrite),
                 DatabaseError);
}

TEST(Connection, TransactionRollsBackUnlessCommitted) {
    auto c = Connection::open("", Connection::Mode::memory);
    c->exec("CREATE TABLE t (v)");
    try {
        // The exception leaves the block before any commit, so the destructor rolls back during
        // unwinding and the row with 1 is gone.
        Transaction tx(*c);
        c->execute("INSERT INTO t VALUES (1)");
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(c->inTransaction());
    {
        Transaction tx(*c);
        c->execute("INSERT INTO t VALUES (2)");
        tx.commit();
    }
    // The sum is 2 when just the committed row remains; a rollback that failed would make it 3.
    EXPECT_EQ(c->scalar<int64_t>("SELECT sum(v) FROM t"), 2);
}

TEST(Connection, RecordsAreWrittenAndReadByFieldName) {
    auto db = AppDatabase::inMemory();
    db->write([](Connection& c) {
        addCompany(c, "c1");
        // The name would break out of a quoted literal if values were pasted into the SQL.
        // Comparing the fetched record with a shows it travelled as plain data.
        auto a = employee("e1", "Robert'); DROP TABLE employee; --");
        a.workingHours = WorkingHours{{1, 2}, 540, 1020, "Europe/Berlin"};
        a.dailyBudgetUSD = 3.5;
        a.firedAt = fromMillis(1'700'000'100'000);
        c.insert(a);
        auto b = employee("e2", "Bea");
        c.insert(b);
        EXPECT_EQ(c.fetchAll<Employee>("SELECT * FROM employee ORDER BY id"), (std::vector<Employee>{a, b}));
        EXPECT_EQ(c.fetchOne<Employee>("SELECT * FROM employee WHERE id = ?", dbArgs("e1")), a);
        EXPECT_EQ(c.fetchOne<Employee>("SELECT * FROM employee WHERE id = ?", dbArgs("none")), std::nullopt);

        b.title = "Lead";
        b.fastMode = true;
        // update returns the number of rows changed: 1 for a stored employee, and 0 rather than an
        // error for the id ghost, which was never inserted.
        EXPECT_EQ(c.update(b), 1);
        EXPECT_EQ(c.fetchOne<Employee>("SELECT * FROM employee WHERE id = 'e2'"), b);
        EXPECT_EQ(c.update(employee("ghost", "G")), 0);
        // The id e2 is taken. SQLite's default conflict handling undoes just the failing
        // statement, so the callback can carry on with the rows written before.
        EXPECT_THROW(c.insert(b), DatabaseError);

        c.upsert(SettingRow{"theme", "\"dark\""}, {"key"});
        // The rowid is kept to show that the second upsert changes the row in place. A replace
        // would delete the row and insert it again under a new rowid.
        int64_t rowid = *c.scalar<int64_t>("SELECT rowid FROM setting");
        c.upsert(SettingRow{"theme", "\"light\""}, {"key"});
        EXPECT_EQ(c.fetchAll<SettingRow>("SELECT * FROM setting"),
                  (std::vector<SettingRow>{{"theme", "\"light\""}}));
        EXPECT_EQ(c.scalar<int64_t>("SELECT rowid FROM setting"), rowid);

        // An upsert matches on its key only: a clash on another unique column is an error,
        // never a rewrite of the other row.
        c.execute("DELETE FROM company");
        Company original;
        original.id = "c1";
        original.name = "Acme";
        original.slug = "acme";
        original.taskPrefix = "ACM";
        c.insert(original);
        // The copy has a new id but keeps the slug and task prefix, so it does not match on the
        // key and collides elsewhere.
        auto clash = original;
        clash.id = "c9";
        clash.name = "Impostor";
        EXPECT_THROW(c.upsert(clash), DatabaseError);
        EXPECT_EQ(c.fetchAll<Company>("SELECT * FROM company"), std::vector<Company>{original});
        auto renamed = original;
        renamed.name = "Renamed";
        c.upsert(renamed);
        EXPECT_EQ(c.fetchAll<Company>("SELECT * FROM company"), std::vector<Company>{renamed});
    });
}

TEST(Connection, ListFetchSkipsAndReportsAnUndecodableRow) {
    auto db = AppDatabase::inMemory();
    db->write([](Connection& c) {
        addCompany(c, "c1");
        for (auto id : {"e1", "e2", "e3"})
            c.insert(employee(id, id));
        // Raw SQL is used to store a status the Employee type can't decode, leaving the rows on
        // either side intact.
        c.execute("UPDATE employee SET status = 'sleeping' WHERE id = 'e2'");
        std::vector<std::string> skipped;
        auto list = c.fetchList<Employee>("SELECT * FROM employee ORDER BY id", {},
                                          [&](const DecodingError& e) { skipped.push_back(e.field()); });
        // ASSERT leaves the lambda at once on a mismatch, which keeps the indexing below within
        // the list.
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].id, "e1");
        EXPECT_EQ(list[1].id, "e3");
        EXPECT_EQ(skipped, std::vector<std::string>{"status"});
        // fetchAll is strict where fetchList is lenient: the same bad row makes the whole fetch
        // throw instead of being reported and skipped.
        EXPECT_THROW(c.fetchAll<Employee>("SELECT * FROM employee"), DecodingError);
    });
}

namespace {

// The statements of `c` prepared from `sql`, and how often the first ran.
struct KeptStatements {
    int count = 0;
    int runs = 0;
    int reprepares = 0;
};

// Walks the statements SQLite holds open on the connection and matches them by exact text. The
// counters are read with a reset flag of 0, so looking does not change them, and they come from
// the first match alone.
KeptStatements keptStatements(Connection& c, std::string_view sql) {
    KeptStatements out;
    for (sqlite3_stmt* st = sqlite3_next_stmt(c.handle(), nullptr); st; st = sqlite3_next_stmt(c.handle(), st)) {
        if (std::string_view(sqlite3_sql(st)) != sql) continue;
        if (out.count++ == 0) {
            out.runs = sqlite3_stmt_status(st, SQLITE_STMTSTATUS_RUN, 0);
            out.reprepares = sqlite3_stmt_status(st, SQLITE_STMTSTATUS_REPREPARE, 0);
        }
    }
    return out;
}

// Table n holds 1, 2 and 3 and other holds 10, so a query's row count shows which table and which
// lower bound it used.
std::unique_ptr<Connection> numbersConnection() {
    auto c = Connection::open("", Connection::Mode::memory);
    c->exec("CREATE TABLE n (v INTEGER); INSERT INTO n VALUES (1), (2), (3);"
            "CREATE TABLE other (w INTEGER); INSERT INTO other VALUES (10);");
    return c;
}

} // namespace

TEST(Connection, ReadsReuseOnePreparedStatementPerText) {
    auto c = numbersConnection();
    const std::string sql = "SELECT v FROM n WHERE v >= ? ORDER BY v";
    int seen = 0;
    c->each(sql, dbArgs(1), [&](const Row&) { ++seen; });
    EXPECT_EQ(c->rows(sql, dbArgs(2)).size(), 2u);
    EXPECT_EQ(c->rows(sql, dbArgs(3)).size(), 1u);
    EXPECT_EQ(seen, 3);
    auto kept = keptStatements(*c, sql);
    // One statement with three runs means that each() and both rows() calls shared it, with new
    // arguments bound each time.
    EXPECT_EQ(kept.count, 1);
    EXPECT_EQ(kept.runs, 3);
}

TEST(Connection, ARowLoopMayRunItsOwnTextAgainInside) {
    auto c = numbersConnection();
    const std::string sql = "SELECT v FROM n WHERE v >= ? ORDER BY v";
    // What the callback runs with the same text while the loop holds the kept statement.
    struct Case {
        const char* name;
        std::function<int64_t(Connection&)> inner;
    };
    // The inner calls bind other values to the same text. If they took over the statement the
    // outer loop is stepping through, its position and its bound 1 would be lost. Expected inner
    // results are 2, 2, 3 and, for the nested loop, three times 3, which is 9.
    std::vector<Case> cases = {
        {"each", [&](Connection& conn) { return int64_t(conn.rows(sql, dbArgs(2)).size()); }},
        {"row", [&](Connection& conn) { return std::get<int64_t>(*conn.row(sql, dbArgs(2))->find("v")); }},
        {"scalar", [&](Connection& conn) { return *conn.scalar<int64_t>(sql, dbArgs(3)); }},
        {"each inside each",
         [&](Connection& conn) {
             int64_t n = 0;
             conn.each(sql, dbArgs(1), [&](const Row&) { n += *conn.scalar<int64_t>(sql, dbArgs(3)); });
             return n;
         }},
    };
    for (const auto& k : cases) {
        std::vector<int64_t> outer, inner;
        c->each(sql, dbArgs(1), [&](const Row& r) {
            outer.push_back(std::get<int64_t>(*r.find("v")));
            inner.push_back(k.inner(*c));
        });
        EXPECT_EQ(outer, (std::vector<int64_t>{1, 2, 3})) << k.name;
        // Every outer row must give the same inner result, so a disturbance that shows up only
        // from the second row on is caught too.
        EXPECT_EQ(inner, std::vector<int64_t>(3, inner.front())) << k.name;
        // And the kept statement is whole again afterwards.
        EXPECT_EQ(c->rows(sql, dbArgs(1)).size(), 3u) << k.name;
    }
    // A failing callback gives the statement back too.
    EXPECT_THROW(c->each(sql, dbArgs(1), [](const Row&) { throw std::runtime_error("stop"); }), std::runtime_error);
    EXPECT_EQ(c->rows(sql, dbArgs(1)).size(), 3u);
}

TEST(Connection, TrackingSeesStatementsPreparedBeforeWithoutPreparingThemAgain) {
    auto c = numbersConnection();
    const std::string join = "SELECT v, w FROM n JOIN other ON w > v";
    const std::string count = "SELECT COUNT(*) FROM other";
    // Prepared and kept outside any tracking.
    c->rows(join);
    c->scalar<int64_t>(count);
    // trackReads runs the callback and returns the tables read by the statements inside it, even
    // though both were prepared before the scope began.
    auto tables = c->trackReads([&] {
        c->rows(join);
        c->scalar<int64_t>(count);
    });
    EXPECT_EQ(tables, (TableSet{"n", "other"}));
    // Installing an SQLite authorizer expires prepared statements, and that would show here as a
    // count above 0.
    EXPECT_EQ(keptStatements(*c, join).reprepares, 0);
    EXPECT_EQ(keptStatements(*c, count).reprepares, 0);

    // Scopes are apart: a later one sees only what it ran; an inner one adds to its outer.
    EXPECT_EQ(c->trackReads([&] { c->scalar<int64_t>(count); }), (TableSet{"other"}));
    TableSet inner;
    // The inner scope reads just other, but the outer one must report n and other, since the
    // nested reads happened within it too.
    auto outer = c->trackReads([&] {
        c->scalar<int64_t>("SELECT COUNT(*) FROM n");
        inner = c->trackReads([&] { c->scalar<int64_t>(count); });
    });
    EXPECT_EQ(inner, (TableSet{"other"}));
    EXPECT_EQ(outer, (TableSet{"n", "other"}));
    EXPECT_EQ(c->trackReads([] {}), TableSet{});
}

TEST(Connection, TrackingFollowsAStatementPreparedAgainAfterASchemaChange) {
    auto c = numbersConnection();
    c->exec("CREATE VIEW shown AS SELECT v AS x FROM n");
    const std::string sql = "SELECT x FROM shown";
    c->rows(sql);
    // The text of the query stays the same while the view behind it moves from n to other, so
    // tables remembered from the first preparation would be out of date.
    c->exec("DROP VIEW shown; CREATE VIEW shown AS SELECT w AS x FROM other");
    // One row proves the new view was read, because n would have given three.
    auto tables = c->trackReads([&] { EXPECT_EQ(c->rows(sql).size(), 1u); });
    EXPECT_TRUE(tables.count("other")) << testing::PrintToString(tables);
    // Once prepared again, later scopes see the new table as well.
    EXPECT_TRUE(c->trackReads([&] { c->rows(sql); }).count("other"));
}

// Rows gathered for one INSERT come out as if inserted one by one: in order, each value in
// its column, however many statements a table's width needs, with rows of other columns
// (or another table) between them kept in their place.
TEST(Connection, RowsInsertedTogetherKeepTheirOrderAndValues) {
    struct Case {
        const char* name;
        int columns;
        int rows;
        // A row with only the first column after each this many (0: none).
        int shortEvery;
    };
    // The sizes cover one row, 1200 rows of 2 values, 130 rows of 40 columns (5200 values), and 20
    // rows broken up by other shapes. SQLite limits the bound parameters in one statement, so wide
    // rows fill it sooner.
    for (const Case& k : {Case{"one row", 3, 1, 0}, Case{"many narrow rows", 2, 1200, 0},
                          Case{"wide rows over several statements", 40, 130, 0},
                          Case{"other columns between", 3, 20, 7}}) {
        SCOPED_TRACE(k.name);
        auto c = Connection::open("", Connection::Mode::memory);
        std::string create = "CREATE TABLE t (id INTEGER PRIMARY KEY";
        for (int col = 0; col < k.columns; ++col) create += ", c" + std::to_string(col);
        c->exec(create + ")");
        c->exec("CREATE TABLE other (n)");
        // Text, numbers and NULL in turn.
        auto value = [](int r, int col) {
            return col % 3 == 0 ? DbValue(std::to_string(r) + "." + std::to_string(col))
                   : col % 3 == 1 ? DbValue(int64_t(r * 100 + col))
                                  : DbValue{};
        };
        std::vector<DbValue> firsts;
        InsertMany many(*c);
        for (int r = 0; r < k.rows; ++r) {
            Row row;
            for (int col = 0; col < k.columns; ++col) row.set("c" + std::to_string(col), value(r, col));
            many.add("t", std::move(row));
            firsts.push_back(value(r, 0));
            // With 20 rows and an interval of 7 this happens after rows 6 and 13. The short row
            // changes the column set and the next one changes the table, so two different breaks
            // follow each other.
            if (k.shortEvery && (r + 1) % k.shortEvery == 0) {
                Row shorter;
                shorter.set("c0", std::string("between"));
                many.add("t", std::move(shorter));
                firsts.push_back(std::string("between"));
                Row other;
                other.set("n", int64_t(r));
                many.add("other", std::move(other));
            }
        }
        // Rows may still be held back until flush, so the table can't be read for comparison
        // before this.
        many.flush();
        EXPECT_TRUE(many.empty());

        auto rows = c->rows("SELECT * FROM t ORDER BY id");
        ASSERT_EQ(rows.size(), firsts.size());
        // Counts full rows only, while i counts every row of t. With an interval of 7, index 7 is
        // a short row and index 8 holds full row 7.
        int r = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            // The ids were assigned by SQLite on an empty table, so an id of i + 1 shows the rows
            // went in in the order they were added.
            EXPECT_EQ(*rows[i].find("id"), DbValue(int64_t(i + 1)));
            EXPECT_EQ(*rows[i].find("c0"), firsts[i]) << "row " << i;
            if (firsts[i] == DbValue(std::string("between"))) continue;
            for (int col = 1; col < k.columns; ++col)
                EXPECT_EQ(*rows[i].find("c" + std::to_string(col)), value(r, col)) << "row " << i << " column " << col;
            ++r;
        }
        EXPECT_EQ(c->scalar<int64_t>("SELECT count(*) FROM other"),
                  std::optional<int64_t>(k.shortEvery ? k.rows / k.shortEvery : 0));
    }
}

// A failing row fails its INSERT, and what was gathered is let go of, so the caller can
// write the rows again one by one.
TEST(Connection, RowsInsertedTogetherFailAsOneAndAreLetGo) {
    auto c = Connection::open("", Connection::Mode::memory);
    c->exec("CREATE TABLE t (tag TEXT UNIQUE NOT NULL)");
    InsertMany many(*c);
    // The third tag repeats the first, so the rows are fine one by one until the last. All three
    // go into one INSERT, and its failure must take a and b with it, hence the count of 0.
    for (const char* tag : {"a", "b", "a"}) {
        Row row;
        row.set("tag", std::string(tag));
        many.add("t", std::move(row));
    }
    EXPECT_THROW(many.flush(), DatabaseError);
    EXPECT_TRUE(many.empty());
    EXPECT_EQ(c->scalar<int64_t>("SELECT count(*) FROM t"), std::optional<int64_t>(0));
    // A flush with nothing gathered must do nothing; an exception here would fail the test.
    many.flush();
}
