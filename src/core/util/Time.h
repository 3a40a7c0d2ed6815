#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace didid {

// Every stored instant has millisecond precision, so a record survives a round trip
// through its row unchanged.
using Timestamp = std::chrono::sys_time<std::chrono::milliseconds>;

inline int64_t toMillis(Timestamp t) { return t.time_since_epoch().count(); }
inline Timestamp fromMillis(int64_t ms) { return Timestamp{std::chrono::milliseconds{ms}}; }

// "yyyy-MM-dd HH:mm:ss.SSS" in UTC, the database's date-time text.
std::string formatDbDate(Timestamp t);
// Reads the database text; also takes a "T" separator, a missing fraction or seconds,
// and a trailing "Z". Nothing else is accepted.
std::optional<Timestamp> parseDbDate(std::string_view text);

// ISO-8601 UTC text with milliseconds ("2026-01-02T03:04:05.678Z").
std::string formatIso8601(Timestamp t);

class Clock {
public:
    virtual ~Clock() = default;
    virtual Timestamp now() const = 0;
};

const Clock& systemClock();

// A clock that stands still until moved; for tests.
class ManualClock final : public Clock {
public:
    explicit ManualClock(Timestamp start = fromMillis(0)) : now_(start) {}
    Timestamp now() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void set(Timestamp t) {
        std::lock_guard lock(mutex_);
        now_ = t;
    }
    void advance(std::chrono::milliseconds d) {
        std::lock_guard lock(mutex_);
        now_ += d;
    }

private:
    mutable std::mutex mutex_;
    Timestamp now_;
};

} // namespace didid
