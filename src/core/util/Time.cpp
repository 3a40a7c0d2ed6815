/*
 * Converts millisecond UTC instants to fixed-width text and back, and supplies the real clock.
 * Both formatters share one split into calendar fields. The parser walks the text from left to
 * right with two small readers that advance a common position, and accepts it only if that
 * position ends at the last character.
 */
#include "core/util/Time.h"

#include <charconv>
#include <date/date.h>
#include <fmt/format.h>

namespace didid {

namespace {

class SystemClock final : public Clock {
public:
    Timestamp now() const override {
        return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    }
};

struct Parts {
    int year, month, day, hour, minute, second, milli;
};

// floor rounds towards the past even before 1970, so the remainder is never negative: -1 ms gives
// 1969-12-31 and 86,399,999 ms, which is 23:59:59.999.
Parts split(Timestamp t) {
    auto days = date::floor<date::days>(t);
    date::year_month_day ymd{days};
    auto ms = (t - days).count();
    return Parts{int(ymd.year()),      int(unsigned(ymd.month())), int(unsigned(ymd.day())),
                 int(ms / 3'600'000),  int(ms / 60'000 % 60),      int(ms / 1000 % 60),
                 int(ms % 1000)};
}

// Reads exactly `digits` digits, and leaves `pos` and `out` alone on failure. The digits are
// checked first because from_chars would accept a minus sign or stop early at another character.
bool readInt(std::string_view text, size_t& pos, size_t digits, int& out) {
    if (pos + digits > text.size()) return false;
    for (size_t i = pos; i < pos + digits; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    std::from_chars(text.data() + pos, text.data() + pos + digits, out);
    pos += digits;
    return true;
}

// Moves on only when the character matches, so a caller can try another one at the same position.
bool expect(std::string_view text, size_t& pos, char c) {
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

} // namespace

const Clock& systemClock() {
    static const SystemClock clock;
    return clock;
}

std::string formatDbDate(Timestamp t) {
    auto p = split(t);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", p.year, p.month, p.day, p.hour, p.minute,
                       p.second, p.milli);
}

std::string formatIso8601(Timestamp t) {
    auto p = split(t);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", p.year, p.month, p.day, p.hour, p.minute,
                       p.second, p.milli);
}

std::optional<Timestamp> parseDbDate(std::string_view text) {
    size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milli = 0;
    if (!readInt(text, pos, 4, year) || !expect(text, pos, '-') || !readInt(text, pos, 2, month) ||
        !expect(text, pos, '-') || !readInt(text, pos, 2, day))
        return std::nullopt;
    if (pos < text.size()) {
        if (!expect(text, pos, ' ') && !expect(text, pos, 'T')) return std::nullopt;
        if (!readInt(text, pos, 2, hour) || !expect(text, pos, ':') || !readInt(text, pos, 2, minute))
            return std::nullopt;
        if (expect(text, pos, ':')) {
            if (!readInt(text, pos, 2, second)) return std::nullopt;
            if (expect(text, pos, '.')) {
                size_t start = pos;
                while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
                if (pos == start) return std::nullopt;
                // Keep milliseconds; further digits are truncated.
                std::string frac(text.substr(start, std::min<size_t>(pos - start, 3)));
                while (frac.size() < 3) frac += '0';
                // The padding makes ".5" into "500", which is 500 ms and not 5.
                milli = std::stoi(frac);
            }
        }
        // The result is ignored because the "Z" is optional; an offset such as "+02:00" is left
        // over and refused by the length check.
        expect(text, pos, 'Z');
    }
    if (pos != text.size()) return std::nullopt;
    date::year_month_day ymd{date::year{year}, date::month{unsigned(month)}, date::day{unsigned(day)}};
    // ok() refuses dates such as 30 February. Second 60 passes and carries over in the sum:
    // 23:59:60 becomes 00:00:00 of the next day.
    if (!ymd.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    auto tp = date::sys_days{ymd} + std::chrono::hours{hour} + std::chrono::minutes{minute} +
              std::chrono::seconds{second} + std::chrono::milliseconds{milli};
    return Timestamp{tp};
}

} // namespace didid
