/*
 * Finds time zones in the date library's database and splits instants into local calendar fields.
 * The lookup turns the library's exception for an unknown name into null, so the callers can try
 * the next choice: the given name, then TZ, then the system's zone, then UTC.
 */
#include "core/util/TimeZone.h"

#include <cstdlib>
#include <date/tz.h>
#include <string>

namespace didid {

namespace {
const date::time_zone* locate(std::string_view name) {
    try {
        return date::locate_zone(std::string(name));
    } catch (const std::exception&) {
        // An unknown zone is none; callers fall back to the current one.
        return nullptr;
    }
}
} // namespace

bool isKnownZone(std::string_view name) { return !name.empty() && locate(name) != nullptr; }

const date::time_zone* currentZone() {
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        std::string_view name(tz);
        // ":Europe/Paris" is looked up as "Europe/Paris". A value that names no known zone falls
        // through to the system's setting.
        if (name.front() == ':') name.remove_prefix(1);
        if (auto* z = locate(name)) return z;
    }
    try {
        return date::current_zone();
    } catch (const std::exception&) {
        // No readable local zone: times are told in UTC.
        return locate("UTC");
    }
}

const date::time_zone* zoneOrCurrent(std::string_view name) {
    if (auto* z = locate(name)) return z;
    return currentZone();
}

// `zone` is used unchecked and must not be null.
LocalParts localParts(Timestamp instant, const date::time_zone* zone) {
    auto local = zone->to_local(instant);
    auto days = date::floor<date::days>(local);
    date::year_month_day ymd{days};
    date::weekday wd{days};
    auto tod = date::make_time(std::chrono::duration_cast<std::chrono::seconds>(local - days));
    // c_encoding counts from 0 for Sunday, hence the added one.
    return LocalParts{int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())),
                      int(wd.c_encoding()) + 1, int(tod.hours().count()), int(tod.minutes().count()),
                      int(tod.seconds().count())};
}

} // namespace didid
