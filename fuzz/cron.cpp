// Cron schedules: parse throws only ParseError; describe never fails; next() gives a
// moment after the start whose local time matches the schedule.

#include "FuzzCheck.h"

#include "core/model/Cron.h"
#include "core/util/TimeZone.h"

#include <date/tz.h>
#include <fuzzer/FuzzedDataProvider.h>

using namespace didid;

DIDID_FUZZ_TARGET(cron) {
    FuzzedDataProvider in(data, size);
    static const std::vector<const date::time_zone*> zones = {
        zoneOrCurrent("UTC"), zoneOrCurrent("Europe/Berlin"), zoneOrCurrent("America/New_York"),
        zoneOrCurrent("Australia/Lord_Howe"), zoneOrCurrent("Asia/Kathmandu")};
    const auto* zone = zones[in.ConsumeIntegralInRange<size_t>(0, zones.size() - 1)];
    int64_t after = in.ConsumeIntegral<int64_t>();
    std::string text = in.ConsumeRemainingBytesAsString();

    (void)CronExpression::describe(text);
    std::optional<CronExpression> e;
    try {
        e.emplace(text);
    } catch (const CronExpression::ParseError&) {
        return 0;
    }
    (void)std::hash<CronExpression>{}(*e);
    // (A field of commas alone is an empty set by design: such a schedule never comes due.)
    auto next = e->next(fromMillis(after), zone);
    if (next) {
        FUZZ_CHECK(*next > fromMillis(after));
        auto local = localParts(*next, zone);
        FUZZ_CHECK(e->minutes.contains(local.minute) && e->hours.contains(local.hour));
        FUZZ_CHECK(e->months.contains(local.month));
        FUZZ_CHECK(local.second == 0);
    }
    return 0;
}
