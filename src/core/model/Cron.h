#pragma once

#include "core/util/Time.h"

#include <cstddef>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace date {
class time_zone;
}

namespace didid {

// A parsed five-field cron schedule (minute, hour, day of month, month, day of week),
// or one of the macros @hourly, @daily, @midnight, @weekly and @monthly.
struct CronExpression {
    // Why a schedule text did not parse. It carries no sentence: whoever shows it words it.
    struct ParseError : std::exception {
        enum class Kind { invalid, fieldCount };
        Kind kind = Kind::fieldCount;
        std::string field; // the offending field as written; empty for fieldCount

        static ParseError invalid(std::string field) { return ParseError(Kind::invalid, std::move(field)); }
        static ParseError fieldCount() { return ParseError(Kind::fieldCount, {}); }
        ParseError(Kind kind, std::string field) : kind(kind), field(std::move(field)) {}

        bool operator==(const ParseError& other) const { return kind == other.kind && field == other.field; }
    };

    std::set<int> minutes;     // 0…59
    std::set<int> hours;       // 0…23
    std::set<int> daysOfMonth; // 1…31
    std::set<int> months;      // 1…12
    std::set<int> daysOfWeek;  // 0 Sunday … 6 Saturday
    bool domRestricted = false;
    bool dowRestricted = false;

    // Parses a schedule text; throws ParseError.
    explicit CronExpression(std::string_view text);

    // The first moment strictly after `after` whose local minute in `zone` matches, or
    // nothing when no day within the search bound (1830 days) has one or `after` lies
    // outside the years 0000 to 9999. Local times that a daylight-saving change skips
    // never match.
    std::optional<Timestamp> next(Timestamp after, const date::time_zone* zone) const;

    // A short English reading ("Weekdays at 09:00", "Hourly"), or the text itself.
    static std::string describe(std::string_view text);

    bool operator==(const CronExpression&) const = default;
};

} // namespace didid

template <> struct std::hash<didid::CronExpression> {
    size_t operator()(const didid::CronExpression& e) const noexcept;
};
