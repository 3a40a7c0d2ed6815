/*
 * Checks how an employee is built with defaults that follow from its kind, how it is stored as a
 * row and as JSON, and when its working hours cover a given moment. The storage tests start from
 * one sample employee and change fields or columns of its row. Decoding is strict: a bad value
 * throws an error that names the record and the column, even when the fault lies inside nested
 * JSON.
 */
#include "core/model/Employee.h"
#include "core/record/Codec.h"

#include <date/date.h>

#include <gtest/gtest.h>

using namespace didid;

namespace {

Employee sampleEmployee(EmployeeKind kind = EmployeeKind::ic) {
    ManualClock clock(fromMillis(1'700'000'000'123));
    return Employee::make({.id = "e1",
                           .companyId = "c1",
                           .name = "Ops Bot \u00c9clair",
                           .title = "Operator",
                           .kind = kind,
                           .personaMD = "Does ops.",
                           .model = "opus",
                           .avatar = {.hue = 0.25},
                           .workspacePath = "/tmp/w"},
                          clock);
}

} // namespace

TEST(Employee, InitialiserDefaultsDependOnKind) {
    struct Case {
        EmployeeKind kind;
        bool canHire, directLine, pinned;
    } cases[] = {{EmployeeKind::ic, false, false, false},
                 {EmployeeKind::manager, true, false, false},
                 {EmployeeKind::chiefOfStaff, true, true, true}};
    for (const auto& c : cases) {
        auto e = sampleEmployee(c.kind);
        EXPECT_EQ(e.canHire, c.canHire);
        EXPECT_EQ(e.directLineToCEO, c.directLine);
        EXPECT_EQ(e.pinned, c.pinned);
        EXPECT_EQ(e.provider, "divozo-code");
        EXPECT_EQ(e.status, EmployeeStatus::idle);
        EXPECT_EQ(e.hiredAt, fromMillis(1'700'000'000'123));
    }
    auto e = sampleEmployee();
    // The accented capital is dropped from the slug, not turned into a plain e, which leaves
    // "clair".
    EXPECT_EQ(e.slug, "ops-bot-clair");
    EXPECT_EQ(e.firstName(), "Ops");
}

// The name is split at spaces only, and leading ones are skipped. A name of nothing but spaces has
// no first word and comes back whole; a tab does not end a word.
TEST(Employee, FirstName) {
    Employee e;
    for (auto [name, first] : std::vector<std::pair<std::string, std::string>>{
             {"Ada  Lovelace", "Ada"}, {"  Ada Lovelace", "Ada"}, {"", ""}, {"   ", "   "}, {"Ada\tL", "Ada\tL"}}) {
        e.name = name;
        EXPECT_EQ(e.firstName(), first) << name;
    }
}

TEST(Employee, RowRoundTripKeepsEveryField) {
    auto e = sampleEmployee();
    e.effort = "high";
    e.dailyBudgetUSD = 2.5;
    e.workingHours = WorkingHours{{2, 3}, 540, 1020, "Europe/Berlin"};
    e.firedAt = fromMillis(1'700'000'100'000);
    Row row = encodeRow(e);
    EXPECT_EQ(row.size(), 32u);
    EXPECT_EQ(std::get<std::string>(*row.find("status")), "idle");
    // The sample's 1,700,000,000,123 ms written as UTC text, with the milliseconds kept.
    EXPECT_EQ(std::get<std::string>(*row.find("hiredAt")), "2023-11-14 22:13:20.123");
    EXPECT_EQ(std::get<std::string>(*row.find("avatar")), R"({"hue":0.25})");
    EXPECT_TRUE(isNull(*row.find("monthlyBudgetUSD")));
    EXPECT_EQ(std::get<int64_t>(*row.find("fastMode")), 0);
    EXPECT_EQ(decodeRow<Employee>(row), e);
    EXPECT_EQ(fromJson<Employee>(toJson(e)), e);
    EXPECT_EQ(hashRecord(e), hashRecord(decodeRow<Employee>(row)));
}

TEST(Employee, DecodingIsStrictAndNamesTheField) {
    auto good = encodeRow(sampleEmployee());
    struct Case {
        std::string column;
        DbValue value;
        std::string field;
    } cases[] = {
        {"status", std::string("sleeping"), "status"},
        {"status", std::string("Idle"), "status"},
        {"kind", DbValue{}, "kind"},
        {"avatar", std::string("{}"), "avatar"},
        {"avatar", std::string("not json"), "avatar"},
        {"sort", std::string("1"), "sort"},
        {"hiredAt", std::string("yesterday"), "hiredAt"},
        {"workingHours", std::string(R"({"days":[2],"startMinute":1,"endMinute":2})"), "workingHours"},
    };
    // Values are not coerced: the text "1" is no integer and Idle is not idle. The workingHours
    // text lacks the time zone, yet the error names the column, not the missing key.
    for (const auto& c : cases) {
        Row row = good;
        row.set(c.column, c.value);
        try {
            decodeRow<Employee>(row);
            ADD_FAILURE() << c.column << " should not decode";
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.record(), "Employee");
            EXPECT_EQ(e.field(), c.field);
        }
    }
    Row nulls = good;
    nulls.set("effort", DbValue{});
    nulls.set("statusLine", DbValue{});
    nulls.set("firedAt", DbValue{});
    auto e = decodeRow<Employee>(nulls);
    EXPECT_FALSE(e.effort || e.statusLine || e.firedAt);
}

TEST(Employee, Labels) {
    EXPECT_EQ(label(EmployeeStatus::waitingOnHuman), "Needs you");
    EXPECT_FALSE(isActive(EmployeeStatus::waitingOnHuman));
    EXPECT_TRUE(isActive(EmployeeStatus::queued));
    EXPECT_EQ(divozoPermissionMode(PermissionProfile::trusted), "bypassPermissions");
    EXPECT_EQ(allCases<EmployeeStatus>().size(), 8u);
    EXPECT_EQ(fromString<EmployeeStatus>("waitingOnHuman"), EmployeeStatus::waitingOnHuman);
    auto a = sampleEmployee(), b = sampleEmployee();
    b.statusLine = "x";
    EXPECT_NE(a, b);
}

TEST(Avatar, JsonForm) {
    Avatar a{.hue = 0.5};
    EXPECT_EQ(toJsonText(a), R"({"hue":0.5})");
    EXPECT_THROW(fromJsonText<Avatar>(R"({"emoji":"x"})"), DecodingError);
    // Unknown keys are ignored, here emoji and extra, and the integer 1 is taken as a hue.
    EXPECT_EQ(fromJsonText<Avatar>(R"({"hue":1,"emoji":null,"extra":3})"), (Avatar{.hue = 1}));
}

namespace {
Timestamp utc(int y, unsigned mo, unsigned d, int h, int mi) {
    return Timestamp{date::sys_days{date::year{y} / mo / d} + std::chrono::hours{h} + std::chrono::minutes{mi}};
}
} // namespace

// Days count from Sunday as 1, so 2 to 6 is Monday to Friday, and minutes count from local
// midnight. The start is included and the end is not: 08:00 UTC is 09:00 in Berlin, minute 540,
// and counts, while 16:00 UTC is 17:00, minute 1020, and does not.
TEST(WorkingHours, Contains) {
    WorkingHours office{{2, 3, 4, 5, 6}, 540, 1020, "Europe/Berlin"};
    // 2024-01-15 is a Monday; Berlin is UTC+1 in winter.
    EXPECT_TRUE(office.contains(utc(2024, 1, 15, 8, 0)));
    EXPECT_FALSE(office.contains(utc(2024, 1, 15, 16, 0)));
    EXPECT_FALSE(office.contains(utc(2024, 1, 15, 7, 59)));
    EXPECT_FALSE(office.contains(utc(2024, 1, 20, 9, 0)));
    EXPECT_FALSE(office.contains(utc(2024, 1, 15, 7, 30)));
    EXPECT_TRUE(office.contains(utc(2024, 1, 15, 8, 30)));

    // From 22:00 to 06:00, past midnight. The day checked is that of the moment itself, not the
    // one the shift began on: Saturday 02:00 is refused until day 7 is listed too.
    WorkingHours night{{6}, 1320, 360, "UTC"};
    EXPECT_TRUE(night.contains(utc(2024, 1, 19, 23, 0)));
    EXPECT_FALSE(night.contains(utc(2024, 1, 20, 2, 0)));
    night.days = {6, 7};
    EXPECT_TRUE(night.contains(utc(2024, 1, 20, 2, 0)));

    // An equal start and end is an empty span, not a whole day, so even minute 600 is outside.
    EXPECT_FALSE((WorkingHours{{1, 2, 3, 4, 5, 6, 7}, 600, 600, "UTC"}).contains(utc(2024, 1, 15, 10, 0)));
    EXPECT_FALSE((WorkingHours{{}, 0, 1439, "UTC"}).contains(utc(2024, 1, 15, 10, 0)));
}

TEST(WorkingHours, UnknownZoneReadsInCurrentZone) {
    // An unknown zone name does not throw; the current zone is used. Setting that to UTC makes
    // 09:30 minute 570, inside 540 to 600, whatever the machine's own zone.
    setenv("TZ", "UTC", 1);
    WorkingHours w{{2}, 540, 600, "Mars/Olympus"};
    EXPECT_TRUE(w.contains(utc(2024, 1, 15, 9, 30)));
    unsetenv("TZ");
}
