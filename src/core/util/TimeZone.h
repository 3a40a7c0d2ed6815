#pragma once

#include "core/util/Time.h"

#include <string_view>

namespace date {
class time_zone;
}

namespace didid {

// The zone named by an IANA identifier, or the system's current zone when the name is
// unknown. Never null.
const date::time_zone* zoneOrCurrent(std::string_view name);
// The system's current zone (from TZ, then /etc/localtime); UTC when neither names one.
const date::time_zone* currentZone();
// Whether `name` is a known IANA zone.
bool isKnownZone(std::string_view name);

struct LocalParts {
    int year, month, day;
    int weekday; // 1 Sunday … 7 Saturday
    int hour, minute, second;
};
LocalParts localParts(Timestamp instant, const date::time_zone* zone);

} // namespace didid
