#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace didid {

class AppDatabase;

// The runtime limits and switches of the agent machinery. Accepts any value; consumers
// decide what to do with odd ones.
struct RuntimeSettings {
    int64_t maxConcurrentAgents = 8;
    int64_t warmTTLSeconds = 300;
    int64_t maxWarmProcesses = 12;
    bool autoResumeAfterCrash = true;
    std::string settingSources = "project,local";
    int64_t maxToolResultChars = 64000;
    int64_t stallMinutes = 8;

    bool operator==(const RuntimeSettings&) const = default;

    // All seven keys, none null.
    nlohmann::json toJson() const;
    // Absent or null keys take their default; a present key of the wrong type throws
    // DecodingError, so no field of that text is used.
    static RuntimeSettings fromJson(const nlohmann::json& json);

    // The setting key the value is stored under.
    static constexpr const char* settingKey = "runtime";
    // The stored value, or the defaults when the row is missing, does not decode or the
    // read fails.
    static RuntimeSettings load(AppDatabase& db);
    // Inserts or replaces the stored row; throws the database error.
    static void store(AppDatabase& db, const RuntimeSettings& settings);
};

std::size_t hashValue(const RuntimeSettings& settings);

} // namespace didid

template <> struct std::hash<didid::RuntimeSettings> {
    std::size_t operator()(const didid::RuntimeSettings& s) const { return didid::hashValue(s); }
};
