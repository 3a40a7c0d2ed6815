/*
 * Checks the cron parser, the search for the next due time, and the short English reading of a
 * schedule. An expression is parsed once into sets of allowed values plus two flags saying whether
 * the day fields were restricted; next then looks for the first matching local time in a given
 * zone. The flags matter because a full set written as 1-31 is not the same as a star. Results are
 * instants, so they can be compared across zones and clock changes.
 */
#include "core/model/Cron.h"
#include "core/model/ModelTestSupport.h"

#include <date/tz.h>
#include <limits>

#include <gtest/gtest.h>

using namespace didid;
using didid::test::localTime;
using Kind = CronExpression::ParseError::Kind;

namespace {

const date::time_zone* zone(const char* name) { return date::locate_zone(name); }

// Returns the parse error, or nothing when the text parses. Anything else thrown passes through
// and fails the calling test.
std::optional<CronExpression::ParseError> parseError(const std::string& text) {
    try {
        CronExpression e(text);
        return std::nullopt;
    } catch (const CronExpression::ParseError& error) {
        return error;
    }
}

} // namespace

TEST(CronExpression, ParsesFieldsIntoSets) {
    struct Case {
        std::string text;
        std::set<int> minutes, hours, dom, months, dow;
        bool domRestricted, dowRestricted;
    } cases[] = {
        {"0 9 * * 1-5", {0}, {9}, {}, {}, {1, 2, 3, 4, 5}, false, true},
        {"5/15 */6 1,15 +2 5-7", {5, 20, 35, 50}, {0, 6, 12, 18}, {1, 15}, {2}, {0, 5, 6}, true, true},
        {"0-10/5 0 1-31 * */1", {0, 5, 10}, {0}, {}, {}, {}, true, true},
        {",,1,,2, 0 * * *", {1, 2}, {0}, {}, {}, {}, false, false},
        {", 0 * * *", {}, {0}, {}, {}, {}, false, false},
        {"59 23 31 12 7", {59}, {23}, {31}, {12}, {0}, true, true},
        {"0 0 1 * 0,7", {0}, {0}, {1}, {}, {0}, true, true},
        {"00 09 * * *", {0}, {9}, {}, {}, {}, false, false},
        {"0 0 1-5/10 * *", {0}, {0}, {1}, {}, {}, true, false},
        {"0 0 * * 3/100000000000000000000", {0}, {0}, {}, {}, {3}, false, true},
    };
    auto all = [](int lo, int hi) {
        std::set<int> s;
        for (int v = lo; v <= hi; ++v) s.insert(v);
        return s;
    };
    for (const auto& c : cases) {
        CronExpression e(c.text);
        EXPECT_EQ(e.minutes, c.minutes) << c.text;
        EXPECT_EQ(e.hours, c.hours) << c.text;
        EXPECT_EQ(e.daysOfMonth, c.dom.empty() ? all(1, 31) : c.dom) << c.text;
        EXPECT_EQ(e.months, c.months.empty() ? all(1, 12) : c.months) << c.text;
        EXPECT_EQ(e.daysOfWeek, c.dow.empty() ? all(0, 6) : c.dow) << c.text;
        EXPECT_EQ(e.domRestricted, c.domRestricted) << c.text;
        EXPECT_EQ(e.dowRestricted, c.dowRestricted) << c.text;
    }
}

TEST(CronExpression, MacrosAndSeparators) {
    EXPECT_EQ(CronExpression("@hourly"), CronExpression("0 * * * *"));
    EXPECT_EQ(CronExpression("@daily"), CronExpression("0 0 * * *"));
    EXPECT_EQ(CronExpression("@midnight"), CronExpression("0 0 * * *"));
    EXPECT_EQ(CronExpression("@weekly"), CronExpression("0 0 * * 0"));
    EXPECT_EQ(CronExpression("@monthly"), CronExpression("0 0 1 * *"));
    EXPECT_EQ(CronExpression("  @daily\t"), CronExpression("0 0 * * *"));
    EXPECT_EQ(CronExpression(" 0  9\t\t*  * 1-5 "), CronExpression("0 9 * * 1-5"));
    // Sunday may be written 7 or 0; both are stored as 0, so the expressions compare equal and,
    // further down, must hash equal too.
    EXPECT_EQ(CronExpression("0 9 * * 7"), CronExpression("0 9 * * 0"));
    // The same days are allowed, but the restricted flag differs and changes how the two day
    // fields combine, so equality must see it.
    EXPECT_NE(CronExpression("0 9 1-31 * *"), CronExpression("0 9 * * *"));
    EXPECT_EQ(std::hash<CronExpression>{}(CronExpression("0 9 * * 7")),
              std::hash<CronExpression>{}(CronExpression("0 9 * * 0")));
}

// The error carries the whole text of the failing field, so 1,8 is reported and not just 8. Fields
// are split at spaces and tabs but not at a newline, which is why one of the last two cases has
// four fields and fails the count, while the other has five and fails on its second. Macros are
// matched in lower case, and an unknown one such as @yearly is just a single field.
TEST(CronExpression, ParseErrorsNameTheField) {
    struct Case {
        std::string text;
        Kind kind;
        std::string field;
    } cases[] = {
        {"*/0 * * * *", Kind::invalid, "*/0"},
        {"0 */0 * * *", Kind::invalid, "*/0"},
        {"60 * * * *", Kind::invalid, "60"},
        {"0 24 * * *", Kind::invalid, "24"},
        {"0 0 0 * *", Kind::invalid, "0"},
        {"0 0 * 0 *", Kind::invalid, "0"},
        {"0 0 * 13 *", Kind::invalid, "13"},
        {"0 0 * * 8", Kind::invalid, "8"},
        {"0 0 * * 1,8", Kind::invalid, "1,8"},
        {"0 0 * * MON", Kind::invalid, "MON"},
        {"0 0 * JAN *", Kind::invalid, "JAN"},
        {"0 0 ? * *", Kind::invalid, "?"},
        {"0 0 L * *", Kind::invalid, "L"},
        {"0 0 * * 1#2", Kind::invalid, "1#2"},
        {"-5 0 * * *", Kind::invalid, "-5"},
        {"5-1 0 * * *", Kind::invalid, "5-1"},
        {"1-2-3 0 * * *", Kind::invalid, "1-2-3"},
        {"1- 0 * * *", Kind::invalid, "1-"},
        {"*/ 0 * * *", Kind::invalid, "*/"},
        {"+ 0 * * *", Kind::invalid, "+"},
        {"** 0 * * *", Kind::invalid, "**"},
        {"99999999999999999999 0 * * *", Kind::invalid, "99999999999999999999"},
        {"1 99 x * *", Kind::invalid, "99"}, // the first failing field stops the parse
        {"0 9 * *", Kind::fieldCount, ""},
        {"", Kind::fieldCount, ""},
        {"   ", Kind::fieldCount, ""},
        {"@yearly", Kind::fieldCount, ""},
        {"@DAILY", Kind::fieldCount, ""},
        {"@daily *", Kind::fieldCount, ""},
        {"0 0 * * * *", Kind::fieldCount, ""},
        {"0 9 *\n* *", Kind::fieldCount, ""},
        {"0 9\n* * * *", Kind::invalid, "9\n*"},
    };
    for (const auto& c : cases) {
        auto error = parseError(c.text);
        ASSERT_TRUE(error) << c.text;
        EXPECT_EQ(error->kind, c.kind) << c.text;
        EXPECT_EQ(error->field, c.field) << c.text;
    }
}

// The result lies strictly after the start: from 09:00 exactly the next is tomorrow, from one
// millisecond before it is today. With both day fields restricted either may match, so "0 9 1 * 1"
// gives Monday 31 March and then Tuesday 1 April. 29 February is found years ahead in 2028, but 30
// February or an empty minute set must end in no value, not an endless search.
TEST(CronExpression, NextInAZoneWithoutDaylightSaving) {
    const char* tz = "Asia/Tokyo";
    struct Case {
        std::string text;
        Timestamp after;
        std::optional<Timestamp> expected;
    } cases[] = {
        {"0 9 * * *", localTime(tz, 2025, 3, 10, 9, 0), localTime(tz, 2025, 3, 11, 9, 0)},
        {"0 9 * * *", localTime(tz, 2025, 3, 10, 8, 59, 59), localTime(tz, 2025, 3, 10, 9, 0)},
        {"0 9 * * *", localTime(tz, 2025, 3, 10, 9, 0) - std::chrono::milliseconds{1},
         localTime(tz, 2025, 3, 10, 9, 0)},
        // 2025-03-14 is a Friday.
        {"0 9 * * 1-5", localTime(tz, 2025, 3, 14, 10, 0), localTime(tz, 2025, 3, 17, 9, 0)},
        {"30 7,19 * * *", localTime(tz, 2025, 3, 10, 8, 0), localTime(tz, 2025, 3, 10, 19, 30)},
        {"*/15 * * * *", localTime(tz, 2025, 12, 31, 23, 50), localTime(tz, 2026, 1, 1, 0, 0)},
        // Both day fields restricted: the first of the month or any Monday.
        {"0 9 1 * 1", localTime(tz, 2025, 3, 25, 10, 0), localTime(tz, 2025, 3, 31, 9, 0)},
        {"0 9 1 * 1", localTime(tz, 2025, 3, 31, 10, 0), localTime(tz, 2025, 4, 1, 9, 0)},
        // Only the day of month restricted: weekday plays no part.
        {"0 9 1 * *", localTime(tz, 2025, 3, 25, 10, 0), localTime(tz, 2025, 4, 1, 9, 0)},
        {"0 0 29 2 *", localTime(tz, 2025, 3, 1, 0, 0), localTime(tz, 2028, 2, 29, 0, 0)},
        {"0 0 1 1 *", localTime(tz, 2025, 6, 1, 0, 0), localTime(tz, 2026, 1, 1, 0, 0)},
        {"0 0 30 2 *", localTime(tz, 2025, 1, 1, 0, 0), std::nullopt},
        {"0 0 31 2 *", localTime(tz, 2025, 1, 1, 0, 0), std::nullopt},
        {", * * * *", localTime(tz, 2025, 1, 1, 0, 0), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(CronExpression(c.text).next(c.after, zone(tz)), c.expected) << c.text;
}

// The start is 12:00 UTC, which is 08:00 in New York, so 09:00 is still to come there, at 13:00
// UTC. In Kolkata it is already 17:30, so the next is tomorrow's 09:00, or 03:30 UTC.
TEST(CronExpression, NextIsReadInTheGivenZone) {
    CronExpression e("0 9 * * *");
    auto after = localTime("UTC", 2025, 6, 1, 12, 0);
    EXPECT_EQ(e.next(after, zone("UTC")), localTime("UTC", 2025, 6, 2, 9, 0));
    EXPECT_EQ(e.next(after, zone("America/New_York")), localTime("UTC", 2025, 6, 1, 13, 0));
    EXPECT_EQ(e.next(after, zone("Asia/Kolkata")), localTime("UTC", 2025, 6, 2, 3, 30));
}

TEST(CronExpression, NextAcrossDaylightSavingChanges) {
    const char* berlin = "Europe/Berlin";
    // 2025-03-30: clocks jump from 02:00 to 03:00, so 02:30 does not exist that day.
    EXPECT_EQ(CronExpression("30 2 * * *").next(localTime(berlin, 2025, 3, 29, 12, 0), zone(berlin)),
              localTime(berlin, 2025, 3, 31, 2, 30));
    // Other times of that day are unaffected.
    EXPECT_EQ(CronExpression("30 3 * * *").next(localTime(berlin, 2025, 3, 29, 12, 0), zone(berlin)),
              localTime(berlin, 2025, 3, 30, 3, 30));
    // This is 20 hours after the start rather than 21, since the night loses one: the search must
    // go by local time, not by days of 24 hours.
    EXPECT_EQ(CronExpression("0 9 * * *").next(localTime(berlin, 2025, 3, 29, 12, 0), zone(berlin)),
              localTime(berlin, 2025, 3, 30, 9, 0));

    // 2025-10-26: clocks go back from 03:00 to 02:00; 02:30 happens twice and is due once,
    // at its first occurrence (00:30 UTC).
    auto firstOccurrence = localTime("UTC", 2025, 10, 26, 0, 30);
    EXPECT_EQ(CronExpression("30 2 * * *").next(localTime(berlin, 2025, 10, 25, 12, 0), zone(berlin)),
              firstOccurrence);
    // Starting at the first 02:30, the second one at 01:30 UTC is passed over and the next day's
    // is returned.
    EXPECT_EQ(CronExpression("30 2 * * *").next(firstOccurrence, zone(berlin)),
              localTime(berlin, 2025, 10, 27, 2, 30));
    // The hour that repeats does not fire each minute twice.
    EXPECT_EQ(CronExpression("0 * * * *").next(localTime("UTC", 2025, 10, 26, 0, 0), zone(berlin)),
              localTime("UTC", 2025, 10, 26, 2, 0));
}

TEST(CronExpression, Describe) {
    struct Case {
        std::string text, reading;
    } cases[] = {
        {"0 9 * * 1-5", "Weekdays at 09:00"},
        {"0 16 * * 5", "Fridays at 16:00"},
        {"30 7 * * *", "Daily at 07:30"},
        {"@daily", "Daily at 00:00"},
        {"@midnight", "Daily at 00:00"},
        {"@weekly", "Sundays at 00:00"},
        {"0 9 * * 7", "Sundays at 09:00"},
        {"0 9 * * 6", "Saturdays at 09:00"},
        {"@hourly", "Hourly"},
        {"15 * * * *", "Hourly"},
        {"0 9 * 1 *", "0 9 * 1 *"},
        {"0 9 * 1-6 1-5", "0 9 * 1-6 1-5"},
        {"0 16 * 12 5", "0 16 * 12 5"},
        {"15 * * 3 *", "15 * * 3 *"},
        {"0 9 * 1-12 *", "Daily at 09:00"},
        {"0 9 * */1 1-5", "Weekdays at 09:00"},
        {"0 */3 * * *", "0 */3 * * *"},
        {"@monthly", "@monthly"},
        {"0 9 1 * *", "0 9 1 * *"},
        {"0 9 * * 0,6", "0 9 * * 0,6"},
        {"0 9 * * 1,2,3,4,5", "Weekdays at 09:00"},
        {"0 9 1 * 1-5", "0 9 1 * 1-5"},
        {"0,30 9 * * *", "0,30 9 * * *"},
        {"0 9 * * */1", "0 9 * * */1"},
        {"not a schedule", "not a schedule"},
        {"*/0 * * * *", "*/0 * * * *"},
    };
    for (const auto& c : cases) EXPECT_EQ(CronExpression::describe(c.text), c.reading) << c.text;
}

TEST(CronExpressionFaults, StartsNoDateCanHoldGiveNothing) {
    // Counting days from a start near the clock's limits overflowed the local-time
    // arithmetic; starts outside the years 0000 to 9999 now give nothing.
    CronExpression e("0 9 * * *");
    const auto* utc = date::locate_zone("UTC");
    EXPECT_FALSE(e.next(fromMillis(std::numeric_limits<int64_t>::max()), utc));
    EXPECT_FALSE(e.next(fromMillis(std::numeric_limits<int64_t>::min()), utc));
    // The first millisecond of year 10000 in UTC, just past the last accepted start.
    EXPECT_FALSE(e.next(fromMillis(253'402'300'800'000), utc));
    EXPECT_TRUE(e.next(fromMillis(0), utc));
    // The first millisecond of year 0000, still accepted: the lower bound is inclusive.
    EXPECT_TRUE(e.next(fromMillis(-62'167'219'200'000), utc));
}
