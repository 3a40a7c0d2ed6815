/*
 * Turns instants into text through ICU: each public function builds a formatter for the locale,
 * and a shared helper sets the zone and runs it. If the formatter cannot be made, both fall back
 * to the database's UTC text, which ignores zone and locale.
 */
#include "core/util/LocaleDate.h"

#include "core/util/TimeZone.h"

#include <date/tz.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace didid {

namespace {

icu::Locale localeFor(const char* name) { return name ? icu::Locale(name) : icu::Locale::getDefault(); }

std::string format(icu::DateFormat& f, Timestamp instant, const date::time_zone* zone) {
    if (!zone) zone = currentZone();
    std::string zoneName(zone->name());
    // The formatter takes ownership of the new zone. ICU looks the name up in its own data and
    // uses GMT for a name it does not know.
    f.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneName)));
    icu::UnicodeString out;
    f.format(static_cast<UDate>(toMillis(instant)), out);
    std::string text;
    out.toUTF8String(text);
    return text;
}

} // namespace

std::string formatDatePattern(Timestamp instant, std::string_view pattern, const date::time_zone* zone,
                              const char* locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat f(icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), int32_t(pattern.size()))),
                            localeFor(locale), status);
    if (U_FAILURE(status)) return formatDbDate(instant);
    return format(f, instant, zone);
}

std::string formatMediumDate(Timestamp instant, const date::time_zone* zone, const char* locale) {
    std::unique_ptr<icu::DateFormat> f(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, localeFor(locale)));
    // The first ten characters are the date: "2026-01-05 09:30:00.000" gives "2026-01-05".
    if (!f) return formatDbDate(instant).substr(0, 10);
    return format(*f, instant, zone);
}

} // namespace didid
