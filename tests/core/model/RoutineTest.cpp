/*
 * Checks when a routine is next due, what is reported about a schedule that can't be read, and how
 * the record is stored. The schedule tests give computeNext an instant built from a wall-clock
 * time and expect the following due instant in the routine's own zone. Where the zone is unknown
 * the system zone counts, so that test sets TZ for its scope. The storage tests send a record
 * through row and JSON and then break single columns.
 */
#include "core/model/Routine.h"
#include "core/model/RoutineSchedule.h"
#include "core/record/Codec.h"
#include "core/model/ModelTestSupport.h"

#include <date/tz.h>

#include <cstdlib>
#include <gtest/gtest.h>

using namespace didid;
using didid::test::localTime;

namespace {

// The parameters are the parts the schedule tests vary; the rest is fixed, clock included, so two
// calls with equal arguments give equal routines.
Routine sampleRoutine(std::string cron = "0 9 * * 1-5", std::string timezone = "Europe/Berlin", bool oneShot = false) {
    ManualClock clock(fromMillis(1'750'000'000'123));
    return Routine::make({.id = "r1",
                          .companyId = "c1",
                          .employeeId = "e1",
                          .name = "Morning check-in",
                          .kind = RoutineKind::checkIn,
                          .cron = std::move(cron),
                          .promptTemplate = "Look at the board.",
                          .timezone = std::move(timezone),
                          .oneShot = oneShot,
                          .nextRunAt = fromMillis(1'750'100'000'000)},
                         clock);
}

// Sets TZ for the scope of one test and puts the old value back.
class ScopedTZ {
public:
    // The old value is copied before setenv can invalidate the pointer. The optional stays empty
    // if TZ was unset, so the destructor can tell that from an empty value and unset it again.
    explicit ScopedTZ(const char* value) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", value, 1);
    }
    ~ScopedTZ() {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
    }

private:
    std::optional<std::string> old_;
};

} // namespace

TEST(Routine, InitialiserDefaults) {
    auto r = sampleRoutine();
    EXPECT_TRUE(r.enabled);
    EXPECT_EQ(r.catchUp, CatchUpPolicy::once);
    EXPECT_FALSE(r.departmentId || r.taskTitleTemplate || r.lastRunAt || r.lastStatus);
    EXPECT_EQ(r.createdAt, fromMillis(1'750'000'000'123));
    EXPECT_EQ(r.nextRunAt, fromMillis(1'750'100'000'000));
    EXPECT_EQ(r.employeeId, "e1");
    EXPECT_EQ(r.kind, RoutineKind::checkIn);
}

TEST(Routine, ComputeNext) {
    // 2025-06-13 is a Friday; Berlin is UTC+2 in summer.
    auto friday = localTime("Europe/Berlin", 2025, 6, 13, 12, 0);
    // At Friday noon the 9:00 run of that day has passed and 1-5 leaves out the weekend, so Monday
    // 16 June is next.
    EXPECT_EQ(sampleRoutine().computeNext(friday), localTime("Europe/Berlin", 2025, 6, 16, 9, 0));
    // Noon in Berlin is 10:00 UTC and 19:00 in Tokyo, still 13 June, so the next midnight in Tokyo
    // begins 14 June.
    EXPECT_EQ(sampleRoutine("@daily", "Asia/Tokyo").computeNext(friday),
              localTime("Asia/Tokyo", 2025, 6, 14, 0, 0));
    // A one-shot routine gets no next time from its cron text, though the text is readable. The
    // lines below cover a date that doesn't exist, 31 February, and texts that aren't cron; these
    // also give no time and don't throw.
    EXPECT_EQ(sampleRoutine("0 9 * * 1-5", "Europe/Berlin", true).computeNext(friday), std::nullopt);
    EXPECT_EQ(sampleRoutine("0 0 31 2 *").computeNext(friday), std::nullopt);
    EXPECT_EQ(sampleRoutine("every morning").computeNext(friday), std::nullopt);
    EXPECT_EQ(sampleRoutine("").computeNext(friday), std::nullopt);
}

TEST(Routine, UnknownZoneUsesTheSystemZone) {
    ScopedTZ tz("Asia/Tokyo");
    auto after = localTime("UTC", 2025, 6, 13, 12, 0); // Friday 21:00 in Tokyo
    // None of these names is accepted, not even the lower-case one, so the zone from TZ is used.
    // It is past 9:00 on Friday in Tokyo, which leaves Monday at 9:00 Tokyo time.
    for (const char* name : {"Mars/Olympus_Mons", "", "europe/berlin"})
        EXPECT_EQ(sampleRoutine("0 9 * * 1-5", name).computeNext(after),
                  localTime("Asia/Tokyo", 2025, 6, 16, 9, 0))
            << name;
}

// A schedule that cannot be read is told, with why; a one-shot routine keeps its own time.
TEST(Routine, ScheduleProblems) {
    const std::string invalid(invalidCronText);
    struct Case {
        std::string cron, zone;
        bool oneShot;
        std::optional<std::string> problem;
    } cases[] = {
        {"0 9 * * 1-5", "Europe/Berlin", false, std::nullopt},
        {"@daily", "UTC", false, std::nullopt},
        {"0 0 31 2 *", "UTC", false, std::nullopt}, // reads, though it never comes due
        {"75 * * * *", "UTC", false, invalid},
        {"0 9 * *", "UTC", false, invalid},
        {"", "UTC", false, invalid},
        {"every morning", "Mars/Olympus_Mons", false, invalid},
        {"0 9 * * *", "Mars/Olympus_Mons", false, "Unknown time zone \u201cMars/Olympus_Mons\u201d"},
        {"0 9 * * *", "", false, "Unknown time zone \u201c\u201d"},
        {"0 9 * * *", "europe/berlin", false, "Unknown time zone \u201ceurope/berlin\u201d"},
        {"every morning", "", true, std::nullopt},
    };
    // The cron text is judged before the zone: with both unreadable, the answer is the cron
    // message. An unknown zone is still reported when the cron text is fine, although computeNext
    // would fall back to the system zone. The one-shot row has both wrong and reports nothing.
    for (const auto& c : cases)
        EXPECT_EQ(scheduleProblem(sampleRoutine(c.cron, c.zone, c.oneShot)), c.problem) << c.cron << " / " << c.zone;
}

TEST(Routine, RowRoundTripAndStrictDecoding) {
    auto r = sampleRoutine();
    r.departmentId = "d1";
    r.taskTitleTemplate = "Report for {date}";
    r.lastRunAt = fromMillis(1'750'050'000'000);
    r.lastStatus = "skipped (missed)";
    r.catchUp = CatchUpPolicy::skip;
    Row row = encodeRow(r);
    EXPECT_EQ(row.size(), 17u);
    EXPECT_EQ(std::get<std::string>(*row.find("kind")), "checkIn");
    EXPECT_EQ(std::get<std::string>(*row.find("catchUp")), "skip");
    EXPECT_EQ(std::get<int64_t>(*row.find("enabled")), 1);
    EXPECT_EQ(decodeRow<Routine>(row), r);
    EXPECT_EQ(fromJson<Routine>(toJson(r)), r);
    EXPECT_EQ(hashRecord(r), hashRecord(decodeRow<Routine>(row)));

    Row sparse = encodeRow(sampleRoutine());
    EXPECT_TRUE(isNull(*sparse.find("lastRunAt")));
    // An empty next time must stay empty after decoding and not be worked out again from the cron
    // text.
    sparse.set("nextRunAt", DbValue{});
    EXPECT_EQ(decodeRow<Routine>(sparse).nextRunAt, std::nullopt);

    // Enumeration texts must match in case, so CheckIn and Once fail like the unknown weekly. Null
    // is refused in a column that needs a value, and a flag is stored as an integer, so the text
    // "no" is not read as false.
    struct Case {
        std::string column;
        DbValue value;
    } bad[] = {{"kind", std::string("CheckIn")}, {"kind", std::string("weekly")}, {"catchUp", std::string("Once")},
               {"catchUp", DbValue{}},           {"cron", DbValue{}},             {"oneShot", std::string("no")}};
    for (const auto& c : bad) {
        Row broken = encodeRow(sampleRoutine());
        broken.set(c.column, c.value);
        try {
            decodeRow<Routine>(broken);
            ADD_FAILURE() << c.column << " should not decode";
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.record(), "Routine");
            EXPECT_EQ(e.field(), c.column);
        }
    }
}

TEST(Routine, Enumerations) {
    EXPECT_EQ(fromString<RoutineKind>("checkIn"), RoutineKind::checkIn);
    EXPECT_EQ(label(RoutineKind::checkIn), "Check-in");
    EXPECT_EQ(label(RoutineKind::recurringTask), "Recurring task");
    EXPECT_EQ(label(RoutineKind::followup), "Follow-up");
    EXPECT_EQ(fromString<RoutineKind>("checkin"), std::nullopt);
    auto cases = allCases<RoutineKind>();
    // Comparing whole vectors fixes the order of the kinds as well as their number.
    EXPECT_EQ(std::vector<RoutineKind>(cases.begin(), cases.end()),
              (std::vector<RoutineKind>{RoutineKind::standup, RoutineKind::recurringTask, RoutineKind::report,
                                        RoutineKind::checkIn, RoutineKind::followup}));
    EXPECT_EQ(fromString<CatchUpPolicy>("skip"), CatchUpPolicy::skip);
    EXPECT_EQ(fromString<CatchUpPolicy>("never"), std::nullopt);
}
