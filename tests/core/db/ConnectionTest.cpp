#include "DbTestSupport.h"
#include "core/model/Company.h"
#include "core/model/Employee.h"

#include <gtest/gtest.h>

using namespace didid;
using namespace didid::test;

namespace {

struct SettingRow {
    std::string key;
    std::string value;
    bool operator==(const SettingRow&) const = default;
};

} // namespace

template <> struct didid::RecordInfo<SettingRow> {
    static constexpr std::string_view name = "Setting";
    static constexpr std::string_view table = "setting";
    static constexpr auto fields =
        std::make_tuple(field("key", &SettingRow::key), field("value", &SettingRow::value));
};

namespace {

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
    c->exec("CREATE TABLE t (v)");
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

    EXPECT_EQ(c->scalar<Timestamp>("SELECT ?", dbArgs(fromMillis(1'700'000'000'123))),
              fromMillis(1'700'000'000'123));
    EXPECT_EQ(c->scalar<std::string>("SELECT ?", dbArgs(EmployeeKind::chiefOfStaff)), "chiefOfStaff");
    EXPECT_EQ(c->scalar<int64_t>("SELECT ?", dbArgs(true)), 1);
    EXPECT_EQ(c->scalar<std::string>("SELECT NULL"), std::nullopt);
    EXPECT_EQ(c->scalar<int64_t>("SELECT 1 WHERE 0"), std::nullopt);
}

TEST(Connection, MisuseIsReportedNotIgnored) {
    auto c = Connection::open("", Connection::Mode::memory);
    EXPECT_THROW(c->execute("SELECT ?, ?", dbArgs(1)), DatabaseError);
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
    EXPECT_EQ(c->scalar<int64_t>("SELECT sum(v) FROM t"), 2);
}

TEST(Connection, RecordsAreWrittenAndReadByFieldName) {
    auto db = AppDatabase::inMemory();
    db->write([](Connection& c) {
        addCompany(c, "c1");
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
        EXPECT_EQ(c.update(b), 1);
        EXPECT_EQ(c.fetchOne<Employee>("SELECT * FROM employee WHERE id = 'e2'"), b);
        EXPECT_EQ(c.update(employee("ghost", "G")), 0);
        EXPECT_THROW(c.insert(b), DatabaseError);

        c.upsert(SettingRow{"theme", "\"dark\""}, {"key"});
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
        c.execute("UPDATE employee SET status = 'sleeping' WHERE id = 'e2'");
        std::vector<std::string> skipped;
        auto list = c.fetchList<Employee>("SELECT * FROM employee ORDER BY id", {},
                                          [&](const DecodingError& e) { skipped.push_back(e.field()); });
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].id, "e1");
        EXPECT_EQ(list[1].id, "e3");
        EXPECT_EQ(skipped, std::vector<std::string>{"status"});
        EXPECT_THROW(c.fetchAll<Employee>("SELECT * FROM employee"), DecodingError);
    });
}
