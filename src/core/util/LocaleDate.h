#pragma once

#include "core/util/Time.h"

#include <string>
#include <string_view>

namespace date {
class time_zone;
}

namespace didid {

// Dates as the user reads them: formatted by ICU in a locale (the user's current one by
// default, from LC_ALL / LC_MESSAGES / LANG) and a time zone (the system's by default).

// `instant` with an ICU date pattern, e.g. "EEE d MMM HH:mm".
std::string formatDatePattern(Timestamp instant, std::string_view pattern, const date::time_zone* zone = nullptr,
                              const char* locale = nullptr);
// The medium date style of the locale, without time of day ("Jan 5, 2026" in en_US).
std::string formatMediumDate(Timestamp instant, const date::time_zone* zone = nullptr, const char* locale = nullptr);

} // namespace didid
