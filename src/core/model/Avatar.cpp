/*
 * Tests whether an instant falls within working hours, judged in their own time zone.
 */
#include "core/model/Avatar.h"

#include "core/util/TimeZone.h"

namespace didid {

bool WorkingHours::contains(Timestamp instant) const {
    auto parts = localParts(instant, zoneOrCurrent(timezone));
    if (!days.contains(parts.weekday)) return false;
    int m = parts.hour * 60 + parts.minute;
    // With 1320 to 360 (22:00 to 06:00), minute 1380 is inside and 360 is not. Equal bounds fall
    // through and contain nothing.
    if (endMinute < startMinute) return m >= startMinute || m < endMinute;
    return m >= startMinute && m < endMinute;
}

} // namespace didid
