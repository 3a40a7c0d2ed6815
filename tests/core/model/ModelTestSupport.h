#pragma once

// Clocks and times the record tests of this folder share.

#include "core/util/Time.h"

#include <date/tz.h>

#include <chrono>
#include <string>

namespace didid::test {

// A clock that gives its start at the first reading and moves on by one millisecond at every
// reading after, to show which fields take separate readings.
class TickingClock final : public Clock {
public:
    explicit TickingClock(Timestamp start) : next_(start) {}
    Timestamp now() const override { return next_++; }

private:
    mutable Timestamp next_;
};

// A wall-clock time in the time zone `tz` as an instant (unambiguous times only).
inline Timestamp localTime(const std::string& tz, int y, unsigned mo, unsigned d, int h, int mi, int s = 0) {
    auto lt = date::local_days{date::year{y} / mo / d} + std::chrono::hours{h} + std::chrono::minutes{mi} +
              std::chrono::seconds{s};
    return std::chrono::time_point_cast<std::chrono::milliseconds>(date::locate_zone(tz)->to_sys(lt));
}

} // namespace didid::test
