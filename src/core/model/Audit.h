#pragma once

#include "core/record/Fields.h"
#include "core/util/Random.h"
#include "core/util/Time.h"

#include <string>

namespace didid {

// One change to a workspace's organisation. `actor` is "ceo", "system" or the acting
// employee's id. Audit rows are identified by id only and have no equality.
struct AuditLog {
    std::string id;
    Timestamp ts{};
    std::string companyId;
    std::string actor;
    std::string action;
    std::string data;

    // A new row: a fresh id and the current time, each read from the clock in turn.
    static AuditLog make(std::string companyId, std::string actor, std::string action, std::string data,
                         const Clock& clock = systemClock(), RandomSource& random = secureRandom());
};

template <> struct RecordInfo<AuditLog> {
    static constexpr std::string_view name = "AuditLog";
    static constexpr std::string_view table = "audit_log";
    static constexpr auto fields =
        fieldList(field("id", &AuditLog::id), field("ts", &AuditLog::ts),
                        field("companyId", &AuditLog::companyId), field("actor", &AuditLog::actor),
                        field("action", &AuditLog::action), field("data", &AuditLog::data));
};

// One entry of the application-wide key-value store; `value` is JSON text.
struct Setting {
    std::string key;
    std::string value;
};

template <> struct RecordInfo<Setting> {
    static constexpr std::string_view name = "Setting";
    static constexpr std::string_view table = "setting";
    static constexpr auto fields = fieldList(field("key", &Setting::key), field("value", &Setting::value));
};

} // namespace didid
