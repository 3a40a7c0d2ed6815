#pragma once

// Whether a routine's stored schedule can be read, told in words for the CEO.

#include "core/model/Routine.h"

#include <optional>
#include <string>
#include <string_view>

namespace didid {

// What a schedule that does not parse is told with.
inline constexpr std::string_view invalidCronText =
    "Not a valid cron expression (5 fields: minute hour day month weekday)";
// What a time-zone identifier no zone has is told with.
std::string unknownTimeZoneText(std::string_view zone);

// Why the routine's schedule cannot be read as stored: a cron text that does not parse
// (the routine never comes due) or an unknown time-zone identifier. Nothing when it can,
// and for a one-shot routine, which keeps its own time.
std::optional<std::string> scheduleProblem(const Routine& routine);

} // namespace didid
