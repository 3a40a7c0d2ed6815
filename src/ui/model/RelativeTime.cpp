/*
 * Turns a moment into a short phrase relative to a given present, in a locale's words. Anything
 * nearer than 45 seconds is settled first; beyond that an ICU calendar finds the largest unit that
 * differs, and ICU's relative formatter words the count. One status runs through all the ICU
 * calls, and a failure gives an empty string, not an error to catch.
 */
#include "ui/model/RelativeTime.h"

#include <QLocale>

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

namespace didid {

namespace {

// Both sides hold UTF-16, so the units are copied as they are; the length is passed because the
// ICU buffer need not end in a NUL.
QString fromIcu(const icu::UnicodeString& s) {
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

} // namespace

std::string userLocale() { return QLocale::system().name().toStdString(); }

QString relativeTime(std::chrono::system_clock::time_point date, std::chrono::system_clock::time_point now,
                     const std::string& locale) {
    using namespace std::chrono;
    // Negative for the past, positive for the future, and the calendar difference below keeps that
    // sign.
    double seconds = duration<double>(date - now).count();
    if (std::abs(seconds) < 45) return QStringLiteral("just now");
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale loc(locale.c_str());
    std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(loc, status));
    if (U_FAILURE(status)) return {};
    // The largest calendar field that differs decides the unit, as the platform's
    // component difference does.
    UDate from = static_cast<UDate>(duration_cast<milliseconds>(now.time_since_epoch()).count());
    UDate to = static_cast<UDate>(duration_cast<milliseconds>(date.time_since_epoch()).count());
    // No check is needed here: ICU calls do nothing once the status holds a failure, so the loop's
    // first check catches it.
    cal->setTime(from, status);
    struct FieldUnit {
        UCalendarDateFields field;
        URelativeDateTimeUnit unit;
    };
    // Largest first, because the loop stops at the first difference that is not zero.
    static const FieldUnit order[] = {
        {UCAL_YEAR, UDAT_REL_UNIT_YEAR},     {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
        {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK}, {UCAL_DATE, UDAT_REL_UNIT_DAY},
        {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR}, {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
        {UCAL_SECOND, UDAT_REL_UNIT_SECOND},
    };
    int32_t value = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    for (const FieldUnit& f : order) {
        // Whole units passed are counted, not boundaries crossed: 23 hours ago gives 0 days and
        // then -23 hours, even over midnight. 90 seconds ago gives -1 minute, and the seconds left
        // over are dropped.
        int32_t d = cal->fieldDifference(to, f.field, status);
        if (U_FAILURE(status)) return {};
        if (d != 0) {
            value = d;
            unit = f.unit;
            break;
        }
    }
    icu::RelativeDateTimeFormatter fmt(loc, nullptr, UDAT_STYLE_SHORT, UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status)) return {};
    icu::UnicodeString out;
    // Unlike formatNumeric, format may use a word for the number, such as "yesterday" for -1 day.
    fmt.format(static_cast<double>(value), unit, out, status);
    if (U_FAILURE(status)) return {};
    return fromIcu(out);
}

} // namespace didid
