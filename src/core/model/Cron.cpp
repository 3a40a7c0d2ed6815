/*
 * Parses cron schedules into sets of allowed values, finds their next local occurrence and words
 * the simple ones in English. The constructor splits the text, expands a macro and turns the five
 * fields into sets, plus two flags telling whether the day fields were written as something other
 * than "*". next relies on those sets being sorted and within range when it walks days, hours and
 * minutes in order. describe parses the text itself and falls back to it unchanged when no short
 * wording fits.
 */
#include "core/model/Cron.h"

#include <array>
#include <date/tz.h>
#include <functional>
#include <vector>

namespace didid {

namespace {

using ParseError = CronExpression::ParseError;

// Spaces and tabs only: a line break inside a schedule is not a separator.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        // Runs of blanks, and blanks at either end, produce no empty words. The views point into
        // the caller's text, which must outlive them.
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

struct Macro {
    std::string_view name;
    std::array<std::string_view, 5> fields;
};

// Field order matches the constructor's: minute, hour, day of month, month, day of week. Expansion
// happens before parsing, so "@daily" compares equal to "0 0 * * *".
constexpr std::array<Macro, 5> macros{{
    {"@hourly", {"0", "*", "*", "*", "*"}},
    {"@daily", {"0", "0", "*", "*", "*"}},
    {"@midnight", {"0", "0", "*", "*", "*"}},
    {"@weekly", {"0", "0", "*", "*", "0"}},
    {"@monthly", {"0", "0", "1", "*", "*"}},
}};

// One or more digits after an optional "+". Values past any bound saturate, so a long
// digit string is simply out of range rather than an overflow.
std::optional<int> decimal(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    int value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        // Once value reaches 1,000,000 further digits are still checked but no longer added. The
        // largest result is 9,999,999, which fits an int and lies above the field bounds used
        // here.
        if (value < 1'000'000) value = value * 10 + (c - '0');
    }
    return value;
}

// Returns false when the item breaks the grammar.
bool parseItem(std::string_view item, int lo, int hi, std::set<int>& out) {
    int step = 1;
    bool hasStep = false;
    std::string_view range = item;
    if (size_t slash = item.find('/'); slash != std::string_view::npos) {
        range = item.substr(0, slash);
        auto s = decimal(item.substr(slash + 1));
        if (!s || *s < 1) return false;
        step = *s;
        hasStep = true;
    }
    int start = 0, end = 0;
    if (range == "*") {
        start = lo;
        end = hi;
    } else if (size_t dash = range.find('-'); dash != std::string_view::npos) {
        auto a = decimal(range.substr(0, dash));
        auto b = decimal(range.substr(dash + 1));
        if (!a || !b || *a < lo || *b > hi || *b < *a) return false;
        start = *a;
        end = *b;
    } else {
        auto v = decimal(range);
        if (!v || *v < lo || *v > hi) return false;
        start = *v;
        // A single value with a step runs on to the top of the field: "10/20" in the minute field
        // gives 10, 30 and 50, while plain "10" gives only 10.
        end = hasStep ? hi : *v;
    }
    // "1-10/4" inserts 1, 5 and 9, then stops because only one value is left before the end. The
    // upper bound is included when a step lands on it.
    for (int v = start; v <= end; v += step) {
        out.insert(v);
        if (end - v < step) break;
    }
    return true;
}

std::set<int> parseField(std::string_view field, int lo, int hi) {
    std::set<int> out;
    size_t pos = 0;
    // The bound is inclusive so that an empty item after a trailing comma is visited and skipped
    // like other empty items: "1,,5," yields 1 and 5. When an item is bad, the exception carries
    // the whole field, not just that item.
    while (pos <= field.size()) {
        size_t comma = field.find(',', pos);
        if (comma == std::string_view::npos) comma = field.size();
        std::string_view item = field.substr(pos, comma - pos);
        if (!item.empty() && !parseItem(item, lo, hi, out))
            throw ParseError::invalid(std::string(field));
        pos = comma + 1;
    }
    return out;
}

std::string twoDigits(int v) {
    // Gives "07" for 7. Only the last two digits survive, which is enough for the hours and
    // minutes passed in.
    return std::string{char('0' + v / 10 % 10), char('0' + v % 10)};
}

} // namespace

CronExpression::CronExpression(std::string_view text) {
    auto fields = words(text);
    if (fields.size() == 1) {
        for (const auto& m : macros) {
            if (fields[0] == m.name) {
                fields.assign(m.fields.begin(), m.fields.end());
                break;
            }
        }
    }
    // An unknown macro is still a single word here, so it is reported as a wrong field count
    // rather than as an invalid field.
    if (fields.size() != 5) throw ParseError::fieldCount();

    minutes = parseField(fields[0], 0, 59);
    hours = parseField(fields[1], 0, 23);
    daysOfMonth = parseField(fields[2], 1, 31);
    months = parseField(fields[3], 1, 12);
    daysOfWeek = parseField(fields[4], 0, 7);
    // Sunday may be written as 0 or 7, but next compares against weekdays numbered 0 to 6. Folding
    // 7 into 0 turns "5-7" into {0, 5, 6} and makes both spellings of Sunday equal.
    if (daysOfWeek.erase(7) > 0) daysOfWeek.insert(0);
    // The flags follow the spelling, not the resulting set: "1-31" counts as restricted although
    // it holds every day. That matters in next, where two restricted day fields are combined
    // differently from one.
    domRestricted = fields[2] != "*";
    dowRestricted = fields[4] != "*";
}

std::optional<Timestamp> CronExpression::next(Timestamp after, const date::time_zone* zone) const {
    if (!zone) return std::nullopt;
    // Days are counted from `after` in local time: keep the arithmetic far from the ends
    // of the clock's range (years 0000 to 9999, as stored dates are).
    constexpr int64_t earliest = -62'167'219'200'000, latest = 253'402'300'799'999;
    if (toMillis(after) < earliest || toMillis(after) > latest) return std::nullopt;
    const auto firstDay = date::floor<date::days>(zone->to_local(after));

    // Offset 0 is the local day of `after` itself, since a later time that day may still match.
    // The bound covers the usual 1461 days between two 29 Februaries, but not the 2922 days from
    // 2096 to 2104, so that search ends empty.
    for (int offset = 0; offset < 1830; ++offset) {
        const date::local_days day = firstDay + date::days{offset};
        const date::year_month_day ymd{day};
        if (!ymd.ok()) continue;
        const int month = int(unsigned(ymd.month()));
        const int dom = int(unsigned(ymd.day()));
        const int dow = int(date::weekday{day}.c_encoding());

        if (!months.contains(month)) continue;
        bool dayMatches = true;
        // With both day fields restricted, either one is enough: "0 9 13 * 5" matches each 13th
        // and also each Friday. With one restricted, only that one decides.
        if (domRestricted && dowRestricted)
            dayMatches = daysOfMonth.contains(dom) || daysOfWeek.contains(dow);
        else if (domRestricted)
            dayMatches = daysOfMonth.contains(dom);
        else if (dowRestricted)
            dayMatches = daysOfWeek.contains(dow);
        if (!dayMatches) continue;

        // Both sets iterate in ascending order, so the first candidate that passes the checks is
        // the earliest of the day.
        for (int h : hours) {
            for (int m : minutes) {
                const date::local_time<std::chrono::minutes> wanted = day + std::chrono::hours{h} + std::chrono::minutes{m};
                // A skipped local time maps to the end of the gap; an ambiguous one to its
                // first occurrence. The read-back below rejects the former.
                const auto instant = zone->to_sys(wanted, date::choose::earliest);
                // Equality is rejected too, so feeding a result back in as `after` moves on to the
                // next occurrence instead of repeating it.
                if (instant <= after) continue;
                const auto back = zone->to_local(instant);
                const auto backDay = date::floor<date::days>(back);
                const auto tod = date::make_time(back - backDay);
                // If clocks jump from 02:00 to 03:00, a wanted 02:30 maps to the jump and reads
                // back as 03:00. The hour differs, so the candidate is dropped. The day is
                // compared as well, for a gap that crosses midnight.
                if (tod.hours().count() != h || tod.minutes().count() != m ||
                    unsigned(date::year_month_day{backDay}.day()) != unsigned(dom))
                    continue;
                return std::chrono::time_point_cast<std::chrono::milliseconds>(instant);
            }
        }
    }
    return std::nullopt;
}

std::string CronExpression::describe(std::string_view text) {
    std::optional<CronExpression> parsed;
    try {
        parsed.emplace(text);
    } catch (const ParseError&) {
        // An expression that does not parse is described as written.
        return std::string(text);
    }
    const auto& e = *parsed;
    // A reading that left the months out would call a January-only schedule daily: a
    // schedule limited to some months reads as written.
    if (e.months.size() != 12) return std::string(text);
    // Only a single time of day gets a "... at" wording. "0 9 * * 1" becomes "Mondays at 09:00",
    // while a restricted day of month, or a weekday set other than Monday to Friday or a single
    // day, falls through to the original text.
    if (e.hours.size() == 1 && e.minutes.size() == 1) {
        const std::string time = twoDigits(*e.hours.begin()) + ":" + twoDigits(*e.minutes.begin());
        if (!e.domRestricted && !e.dowRestricted) return "Daily at " + time;
        if (!e.domRestricted && e.dowRestricted) {
            static constexpr std::array<std::string_view, 7> names{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                                   "Thursday", "Friday", "Saturday"};
            if (e.daysOfWeek == std::set<int>{1, 2, 3, 4, 5}) return "Weekdays at " + time;
            if (e.daysOfWeek.size() == 1) return std::string(names[*e.daysOfWeek.begin()]) + "s at " + time;
        }
    }
    // The minute is not shown, so "15 * * * *" reads "Hourly" just as "0 * * * *" does.
    if (e.minutes.size() == 1 && e.hours.size() == 24 && !e.domRestricted && !e.dowRestricted) return "Hourly";
    return std::string(text);
}

} // namespace didid

// Covers the same seven members that the defaulted equality compares, so equal schedules hash
// alike. The sets iterate in sorted order, which makes the result independent of how the text
// listed its values.
size_t std::hash<didid::CronExpression>::operator()(const didid::CronExpression& e) const noexcept {
    size_t h = 0;
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    for (const auto* set : {&e.minutes, &e.hours, &e.daysOfMonth, &e.months, &e.daysOfWeek}) {
        // Mixing in the size marks where one set ends and the next begins, so moving a value
        // between neighbouring sets changes the sequence being hashed.
        mix(set->size());
        for (int v : *set) mix(std::hash<int>{}(v));
    }
    mix(e.domRestricted);
    mix(e.dowRestricted);
    return h;
}
