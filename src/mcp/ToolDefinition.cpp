/*
 * Reads the loosely typed JSON arguments of a tool call and turns a tool's result text into
 * content blocks. The ToolArgs readers look a key up through find() and convert what they get by
 * its JSON kind, with the helpers of the anonymous namespace doing the parsing. A value that does
 * not fit gives nothing, and require() alone makes an error of that. date() and require() build on
 * string(), so they accept numbers as text too. In the other direction image() packs a picture
 * into one marked string, which content() later takes apart again.
 */
#include "mcp/ToolDefinition.h"

#include "core/text/TextUtil.h"
#include "core/util/Base64.h"
#include "core/util/TimeZone.h"
#include "core/util/Unicode.h"

#include <date/date.h>
#include <date/tz.h>
#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace didid {

namespace {

using Json = nlohmann::json;

// The text Foundation's number type gives for a JSON number.
std::string numberText(const Json& v) {
    if (v.is_boolean()) return v.get<bool>() ? "1" : "0";
    // is_number_integer() is true for unsigned values as well, so this test comes first; otherwise
    // 18446744073709551615 would print as -1.
    if (v.is_number_unsigned()) return std::to_string(v.get<uint64_t>());
    if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
    double d = v.get<double>();
    // A whole value loses its fraction, so 42.0 gives "42"; the bound keeps the cast inside
    // int64_t. 3.5 goes on to the line below.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15) return fmt::format("{}", int64_t(d));
    return fmt::format("{}", d);
}

// nlohmann's is_number() leaves booleans out, so they are added here.
bool isNumeric(const Json& v) { return v.is_number() || v.is_boolean(); }

double numericValue(const Json& v) {
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    return v.get<double>();
}

std::optional<int64_t> parseInteger(std::string_view text) {
    if (text.empty()) return std::nullopt;
    size_t at = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        at = 1;
    }
    if (at == text.size()) return std::nullopt;
    // Checking the digits here also refuses a second sign: "+-5" would otherwise be rebuilt as
    // "-5" below and accepted.
    for (size_t i = at; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    // Parse the magnitude with the sign, so INT64_MIN fits.
    std::string digits = (negative ? "-" : "") + std::string(text.substr(at));
    int64_t value = 0;
    // from_chars takes no leading "+", which is why the text was rebuilt without it.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Overflow ends here too: "9223372036854775808" gives nothing, while "-9223372036854775808" is
    // read.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::optional<double> parseDouble(const std::string& text) {
    // strtod skips leading white space by itself, so it has to be refused beforehand; trailing
    // space fails the end check below.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return std::nullopt;
    // Made once and kept for the life of the process. With the "C" locale the decimal sign is a
    // point, whatever locale the process runs in.
    static locale_t posix = newlocale(LC_ALL_MASK, "C", nullptr);
    char* end = nullptr;
    errno = 0;
    double value = strtod_l(text.c_str(), &end, posix);
    // The whole text must be consumed, so "12abc" is refused, and so is text with a NUL inside,
    // where strtod stops early.
    if (end != text.c_str() + text.size()) return std::nullopt;
    // Infinities and NaN are no amounts an agent means.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// Fixed-width decimal digits at `at`.
bool digitsAt(std::string_view s, size_t at, size_t n, int& out) {
    if (at + n > s.size()) return false;
    int v = 0;
    for (size_t i = 0; i < n; ++i) {
        char c = s[at + i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    // Written only after all n digits were read; a failed call leaves the caller's value as it
    // was.
    out = v;
    return true;
}

struct DateParts {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
};

bool readDay(std::string_view s, DateParts& p) {
    // The length test must come first, as s[4] and s[7] are read directly. ok() refuses days the
    // calendar lacks, such as 2025-02-30. Text after the tenth character is left to the caller.
    return s.size() >= 10 && digitsAt(s, 0, 4, p.y) && s[4] == '-' && digitsAt(s, 5, 2, p.mo) && s[7] == '-' &&
           digitsAt(s, 8, 2, p.d) && date::year_month_day(date::year(p.y), date::month(unsigned(p.mo)),
                                                          date::day(unsigned(p.d)))
                                         .ok();
}

bool readClock(std::string_view s, size_t at, bool seconds, DateParts& p) {
    // With `at` = 11 the hour is at 11, the minute at 14 and the second at 17, so a full clock
    // ends before index 19.
    if (!digitsAt(s, at, 2, p.h) || s.size() <= at + 2 || s[at + 2] != ':' || !digitsAt(s, at + 3, 2, p.mi))
        return false;
    if (seconds && (s.size() <= at + 5 || s[at + 5] != ':' || !digitsAt(s, at + 6, 2, p.s))) return false;
    // Second 60 is let through for leap seconds and rolls over: 23:59:60 becomes 00:00:00 of the
    // next day.
    return p.h < 24 && p.mi < 60 && p.s < 61;
}

date::local_seconds localOf(const DateParts& p) {
    return date::local_days(date::year(p.y) / date::month(unsigned(p.mo)) / date::day(unsigned(p.d))) +
           std::chrono::hours(p.h) + std::chrono::minutes(p.mi) + std::chrono::seconds(p.s);
}

Timestamp utcOf(const DateParts& p, std::chrono::minutes offset) {
    // The local reading is relabelled as UTC and the offset taken away: 10:00 at +02:00 is 08:00
    // UTC.
    auto local = localOf(p);
    return std::chrono::time_point_cast<std::chrono::milliseconds>(
        date::sys_seconds(local.time_since_epoch()) - offset);
}

std::optional<Timestamp> inLocalZone(const DateParts& p) {
    const date::time_zone* zone = currentZone();
    try {
        // A time skipped by a clock change reads as the instant just after the gap; a
        // repeated one as its first occurrence.
        auto info = zone->get_info(localOf(p));
        // For a unique or repeated time info.first holds the offset to use. When clocks go back
        // from +02:00 to +01:00, a repeated 02:30 therefore reads as 00:30 UTC.
        date::sys_seconds sys;
        if (info.result == date::local_info::nonexistent)
            sys = info.second.begin;
        else
            sys = date::sys_seconds(localOf(p).time_since_epoch()) - info.first.offset;
        return std::chrono::time_point_cast<std::chrono::milliseconds>(sys);
    } catch (...) {
        // A time the zone data cannot place is no time; the tool refuses it.
        return std::nullopt;
    }
}

std::optional<Timestamp> parseDate(std::string_view s) {
    // The length picks the form: 10 characters for a day, 16 for a local time, 20 or more for a
    // time with a zone.
    DateParts p;
    if (!readDay(s, p)) return std::nullopt;
    if (s.size() == 10) return utcOf(p, std::chrono::minutes(0));
    if (s.size() < 16) return std::nullopt;
    // Internet date and time: "T", seconds, then "Z" or an offset.
    if (s[10] == 'T' && s.size() >= 20 && readClock(s, 11, true, p)) {
        std::string_view zone = s.substr(19);
        if (zone == "Z") return utcOf(p, std::chrono::minutes(0));
        int oh = 0, om = 0;
        bool colon = zone.size() == 6 && zone[3] == ':';
        // Takes "+05:30" and "+0530"; the minutes start at index 4 with the colon and at 3
        // without. Fractional seconds are refused, since ".000Z" has the right length but no sign.
        if ((zone.size() == 6 && colon) || zone.size() == 5) {
            if ((zone[0] == '+' || zone[0] == '-') && digitsAt(zone, 1, 2, oh) &&
                digitsAt(zone, colon ? 4 : 3, 2, om) && oh < 24 && om < 60) {
                // "+05:30" gives 5 * 60 + 30 = 330 minutes. A minus sign negates it, so that
                // utcOf() adds the time instead.
                auto offset = std::chrono::minutes(oh * 60 + om);
                return utcOf(p, zone[0] == '-' ? -offset : offset);
            }
        }
        return std::nullopt;
    }
    // Local forms without seconds.
    if (s.size() == 16 && (s[10] == ' ' || s[10] == 'T') && readClock(s, 11, false, p)) return inLocalZone(p);
    return std::nullopt;
}

} // namespace

// ---- ToolArgs

ToolArgs::ToolArgs(nlohmann::json raw) {
    // For null, an array or a scalar raw_ keeps its empty object, so lookups find no key.
    if (raw.is_object()) raw_ = std::move(raw);
}

const nlohmann::json* ToolArgs::find(std::string_view key) const {
    auto it = raw_.find(key);
    if (it == raw_.end()) return nullptr;
    // Points into raw_, so it is valid only as long as this object is. A key sent as null is found
    // too; the readers' type tests then turn it down.
    return &*it;
}

std::optional<std::string> ToolArgs::string(std::string_view key) const {
    const Json* v = find(key);
    if (!v) return std::nullopt;
    if (v->is_string()) {
        const auto& s = v->get_ref<const std::string&>();
        // An empty string counts as not sent.
        if (s.empty()) return std::nullopt;
        return s;
    }
    if (isNumeric(*v)) return numberText(*v);
    return std::nullopt;
}

std::string ToolArgs::require(std::string_view key) const {
    auto s = string(key);
    // A number or boolean passes as its text, so 0 satisfies the requirement while "  " does not.
    std::string text = s ? trimmed(*s) : std::string();
    if (text.empty()) throw OfficeError::invalid(fmt::format("Missing required argument \"{}\".", key));
    return text;
}

std::optional<bool> ToolArgs::boolean(std::string_view key) const {
    const Json* v = find(key);
    if (!v) return std::nullopt;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_number()) {
        double d = v->get<double>();
        if (d == 0) return false;
        if (d == 1) return true;
        return std::nullopt;
    }
    if (v->is_string()) {
        std::string s = lowercased(v->get_ref<const std::string&>());
        // Unlike an unfitting number, any other string is a definite false, the empty one and an
        // untrimmed " yes" included.
        return s == "true" || s == "yes" || s == "1";
    }
    return std::nullopt;
}

std::optional<int64_t> ToolArgs::integer(std::string_view key) const {
    const Json* v = find(key);
    if (!v) return std::nullopt;
    if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
    if (v->is_number_integer()) {
        // nlohmann's parser stores non-negative integers as unsigned, so an ordinary 42 takes this
        // branch; values above INT64_MAX give nothing instead of wrapping to a negative.
        if (v->is_number_unsigned()) {
            uint64_t u = v->get<uint64_t>();
            if (u > uint64_t(std::numeric_limits<int64_t>::max())) return std::nullopt;
            return int64_t(u);
        }
        return v->get<int64_t>();
    }
    if (v->is_number_float()) {
        // 3.9 becomes 3 and -3.9 becomes -3. The range is tested before the cast because casting a
        // double that does not fit is undefined.
        double d = std::trunc(v->get<double>());
        // Only values a 64-bit integer holds; 2^63 itself does not fit.
        if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) return std::nullopt;
        return int64_t(d);
    }
    // Text is not cut the way numbers are: "3.9" gives nothing.
    if (v->is_string()) return parseInteger(v->get_ref<const std::string&>());
    return std::nullopt;
}

std::optional<double> ToolArgs::number(std::string_view key) const {
    const Json* v = find(key);
    if (!v) return std::nullopt;
    if (isNumeric(*v)) return numericValue(*v);
    if (v->is_string()) return parseDouble(v->get_ref<const std::string&>());
    return std::nullopt;
}

std::vector<std::string> ToolArgs::strings(std::string_view key) const {
    std::vector<std::string> out;
    const Json* v = find(key);
    if (!v) return out;
    if (v->is_array()) {
        for (const auto& e : *v) {
            // Elements of other kinds are skipped, so the result can be shorter than the array.
            // Empty strings are kept here, unlike in the split below.
            if (e.is_string()) out.push_back(e.get<std::string>());
            else if (isNumeric(e)) out.push_back(numberText(e));
        }
        return out;
    }
    if (v->is_string()) {
        const auto& s = v->get_ref<const std::string&>();
        size_t at = 0;
        // After the last piece `at` is set to size + 1, which ends the loop. "a, b,," yields "a"
        // and "b": the pieces after the last two commas are empty and dropped.
        while (at <= s.size()) {
            size_t comma = s.find(',', at);
            std::string piece = s.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            at = comma == std::string::npos ? s.size() + 1 : comma + 1;
            if (piece.empty()) continue;
            out.push_back(trimmedSpacesAndTabs(piece));
        }
    }
    return out;
}

std::optional<ToolArgs> ToolArgs::object(std::string_view key) const {
    const Json* v = find(key);
    if (!v || !v->is_object()) return std::nullopt;
    // Copies the nested object, so the result does not depend on this one's lifetime.
    return ToolArgs(*v);
}

std::optional<Timestamp> ToolArgs::date(std::string_view key) const {
    auto s = string(key);
    if (!s) return std::nullopt;
    // The text is not trimmed, so a space before or after a date makes it unreadable.
    return parseDate(*s);
}

std::string ToolArgs::json(std::string_view key) const {
    const Json* v = find(key);
    if (!v || !(v->is_array() || v->is_object())) return "{}";
    // nlohmann keeps object keys sorted.
    return compactJSON(*v);
}

// ---- ToolDefinition

ToolDefinition::ToolDefinition(std::string name_, std::string description_, std::string schemaJSON_, Effect effect_,
                               ToolHandler handler_, ToolVisibility visible_)
    : name(std::move(name_)), description(std::move(description_)), schemaJSON(std::move(schemaJSON_)),
      effect(effect_), handler(std::move(handler_)), visible(std::move(visible_)) {}

namespace {
// The literal is split because a hex escape takes every hex digit after it: "\x01didid" would
// start with the escape \x01d.
constexpr std::string_view kImagePrefix = "\x01" "didid-image" "\x01";
}

std::string ToolDefinition::image(std::span<const uint8_t> bytes, std::string_view mimeType,
                                  std::string_view caption) {
    // The caption comes last because content() splits at the first two separators after the
    // prefix; a U+0001 in the caption does no harm, but one in the MIME type would shift the
    // fields.
    std::string out(kImagePrefix);
    out += mimeType;
    out += '\x01';
    out += base64Encode(bytes);
    out += '\x01';
    out += caption;
    return out;
}

nlohmann::json ToolDefinition::content(std::string_view text) {
    if (text.starts_with(kImagePrefix)) {
        std::string_view rest = text.substr(kImagePrefix.size());
        // With "image/png" in front, `first` is 9 and the Base64 text runs from index 10 up to
        // `second`.
        size_t first = rest.find('\x01');
        if (first != std::string_view::npos) {
            size_t second = rest.find('\x01', first + 1);
            if (second != std::string_view::npos) {
                return Json::array({
                    {{"type", "image"},
                     {"data", std::string(rest.substr(first + 1, second - first - 1))},
                     {"mimeType", std::string(rest.substr(0, first))}},
                    {{"type", "text"}, {"text", std::string(rest.substr(second + 1))}},
                });
            }
        }
    }
    // Text that has the prefix but lacks a separator also ends up here, as plain text.
    return Json::array({{{"type", "text"}, {"text", std::string(text)}}});
}

std::string compactJSON(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace didid
