/*
 * Turns a timestamp into text through ICU date formats. The three public functions differ in the
 * format they build, by style or by pattern, with a locale that falls back to the environment's.
 * They then share one helper, which sets the time zone and writes UTF-8. When ICU yields no usable
 * format, the result is ISO 8601 text, not an error.
 */
#include "core/text/DateText.h"

#include "core/util/TimeZone.h"
#include "core/util/Unicode.h"

#include <date/tz.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cstdlib>
#include <memory>

namespace didid {

namespace {

// The user's locale as POSIX names it ("de_DE.UTF-8@euro" becomes "de_DE").
icu::Locale userLocale() {
    // The first variable that is set and not empty decides; later ones are not read.
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* v = std::getenv(name);
        if (!v || !*v) continue;
        std::string id(v);
        if (auto cut = id.find_first_of(".@"); cut != std::string::npos) id.resize(cut);
        // Tested after the cut, so "C.UTF-8" counts as "C" too.
        if (id == "C" || id == "POSIX") return icu::Locale("en_US");
        return icu::Locale(id.c_str());
    }
    return icu::Locale("en_US");
}

// Formats with `format` in the zone (the system's when null); null format: ISO text.
std::string formatIn(icu::DateFormat* format, Timestamp t, const date::time_zone* zone) {
    if (!format) return formatIso8601(t);
    if (!zone) zone = currentZone();
    std::string zoneName(zone->name());
    // ICU gets its own zone object, looked up by name; the format takes ownership of it, so it is
    // not deleted here.
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneName)));
    icu::UnicodeString out;
    format->format(static_cast<UDate>(toMillis(t)), out);
    std::string text;
    out.toUTF8String(text);
    return text;
}

icu::Locale localeOr(const std::string& locale) { return locale.empty() ? userLocale() : icu::Locale(locale.c_str()); }

} // namespace

std::string abbreviatedDateShortTime(Timestamp t, const date::time_zone* zone, const std::string& locale) {
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, localeOr(locale)));
    return formatIn(format.get(), t, zone);
}

std::string datePattern(Timestamp t, const std::string& pattern, const date::time_zone* zone,
                        const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString::fromUTF8(pattern), localeOr(locale), status);
    // A failed construction leaves a format that must not be used, hence the return before
    // formatIn.
    if (U_FAILURE(status)) return formatIso8601(t);
    return formatIn(&format, t, zone);
}

std::string mediumDate(Timestamp t, const date::time_zone* zone, const std::string& locale) {
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, localeOr(locale)));
    return formatIn(format.get(), t, zone);
}

} // namespace didid
