#pragma once

// Times as the CEO reads them, in the user's locale.

#include <QString>

#include <chrono>
#include <string>

namespace didid {

// "just now" within 45 seconds either way, else the locale's short relative phrase with
// words for nearby days ("5 min. ago", "yesterday", "in 2 hr.").
QString relativeTime(std::chrono::system_clock::time_point date, std::chrono::system_clock::time_point now,
                     const std::string& locale);
// The user's locale name ("en_US", "de_DE" …).
std::string userLocale();

} // namespace didid
