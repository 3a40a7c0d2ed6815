/*
 * Converts the runtime settings to and from JSON and keeps them in one settings row. Decoding is
 * all or nothing: fromJson() throws at the first bad key, and load() answers that with the full
 * defaults, so one wrong value also sets aside the good ones beside it.
 */
#include "agent/session/RuntimeSettings.h"

#include "core/db/AppDatabase.h"
#include "core/query/Q.h"
#include "core/record/Value.h"

#include <nlohmann/json.hpp>

namespace didid {

nlohmann::json RuntimeSettings::toJson() const {
    // Each element is a pair starting with a string, which makes nlohmann build an object and not
    // an array.
    return {{"maxConcurrentAgents", maxConcurrentAgents}, {"warmTTLSeconds", warmTTLSeconds},
            {"maxWarmProcesses", maxWarmProcesses},       {"autoResumeAfterCrash", autoResumeAfterCrash},
            {"settingSources", settingSources},           {"maxToolResultChars", maxToolResultChars},
            {"stallMinutes", stallMinutes}};
}

namespace {

void readInt(const nlohmann::json& j, const char* key, int64_t& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    if (it->is_number_integer() || it->is_number_unsigned()) {
        // Values above INT64_MAX fit only the unsigned type, and the conversion below would change
        // them.
        if (it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(INT64_MAX))
            throw DecodingError("RuntimeSettings", key, "out of range");
        out = it->get<int64_t>();
        return;
    }
    if (it->is_number_float()) {
        // A whole number written with a fraction part still names an integer.
        double d = it->get<double>();
        // In range before the cast: converting a double beyond int64 is undefined.
        if (d >= -9.2e18 && d <= 9.2e18 && d == double(int64_t(d))) {
            out = int64_t(d);
            return;
        }
    }
    throw DecodingError("RuntimeSettings", key, "expected an integer");
}

} // namespace

RuntimeSettings RuntimeSettings::fromJson(const nlohmann::json& j) {
    if (!j.is_object()) throw DecodingError("RuntimeSettings", "", "expected an object");
    // Starts from the defaults, and each key found replaces its own field.
    RuntimeSettings s;
    readInt(j, "maxConcurrentAgents", s.maxConcurrentAgents);
    readInt(j, "warmTTLSeconds", s.warmTTLSeconds);
    readInt(j, "maxWarmProcesses", s.maxWarmProcesses);
    if (auto it = j.find("autoResumeAfterCrash"); it != j.end() && !it->is_null()) {
        if (!it->is_boolean()) throw DecodingError("RuntimeSettings", "autoResumeAfterCrash", "expected a boolean");
        s.autoResumeAfterCrash = it->get<bool>();
    }
    if (auto it = j.find("settingSources"); it != j.end() && !it->is_null()) {
        if (!it->is_string()) throw DecodingError("RuntimeSettings", "settingSources", "expected a string");
        s.settingSources = it->get<std::string>();
    }
    readInt(j, "maxToolResultChars", s.maxToolResultChars);
    readInt(j, "stallMinutes", s.stallMinutes);
    return s;
}

RuntimeSettings RuntimeSettings::load(AppDatabase& db) {
    try {
        auto j = db.read([](Connection& c) { return Q::settingJson(c, settingKey); });
        if (!j) return {};
        return fromJson(*j);
    } catch (...) {
        return {};
    }
}

// The trip through text turns the value into the ordered JSON type. dump() throws when
// settingSources is not valid UTF-8, and that error reaches the caller just as a database error
// does.
void RuntimeSettings::store(AppDatabase& db, const RuntimeSettings& settings) {
    // Encoded before the write, so a value that cannot be encoded never opens one.
    auto value = nlohmann::ordered_json::parse(settings.toJson().dump());
    db.write([&](Connection& c) { Q::setSettingJson(c, settingKey, value); });
}

std::size_t hashValue(const RuntimeSettings& s) {
    std::size_t h = 0;
    // Each step depends on the hash so far, so the same numbers in swapped fields normally hash
    // differently. Equal settings must hash equally, so mix in only fields that operator==
    // compares.
    auto mix = [&](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<int64_t>{}(s.maxConcurrentAgents));
    mix(std::hash<int64_t>{}(s.warmTTLSeconds));
    mix(std::hash<int64_t>{}(s.maxWarmProcesses));
    mix(std::hash<bool>{}(s.autoResumeAfterCrash));
    mix(std::hash<std::string>{}(s.settingSources));
    mix(std::hash<int64_t>{}(s.maxToolResultChars));
    mix(std::hash<int64_t>{}(s.stallMinutes));
    return h;
}

} // namespace didid
