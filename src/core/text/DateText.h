#pragma once

// Dates written for people, in the user's locale (from the environment: LC_ALL,
// LC_TIME, LANG) and time zone, never in the process's C locale.

#include "core/util/Time.h"

#include <string>

namespace date {
class time_zone;
}

namespace didid {

// An abbreviated date and a short time, for example "Jan 5, 2026, 3:04 PM" in US English.
// The system's current zone when `zone` is null; `locale` is an ICU locale id, the
// user's when empty.
std::string abbreviatedDateShortTime(Timestamp t, const date::time_zone* zone = nullptr,
                                     const std::string& locale = {});
// `t` with an ICU date pattern, for example "EEE d MMM HH:mm" ("Fri 2 Jan 15:04").
std::string datePattern(Timestamp t, const std::string& pattern, const date::time_zone* zone = nullptr,
                        const std::string& locale = {});
// The medium date style without time of day, for example "Jan 5, 2026" in US English.
std::string mediumDate(Timestamp t, const date::time_zone* zone = nullptr, const std::string& locale = {});

} // namespace didid
