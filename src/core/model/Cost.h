#pragma once

#include "core/model/Run.h"
#include "core/record/Fields.h"
#include "core/util/Random.h"
#include "core/util/Time.h"

#include <cstdint>
#include <optional>
#include <string>

namespace didid {

// One spend of an employee's agent. Written once, never changed; every spending figure
// is a sum over these rows by `ts`.
struct CostEntry {
    std::string id;
    Timestamp ts{};
    std::string companyId;
    std::string employeeId;
    std::optional<std::string> runId;
    std::optional<std::string> sessionId;
    std::optional<std::string> model;
    int64_t tokensIn = 0;
    int64_t tokensOut = 0;
    int64_t cacheRead = 0;
    int64_t cacheWrite = 0;
    double costUSD = 0;

    struct Init {
        std::string companyId;
        std::string employeeId;
        std::optional<std::string> runId;
        std::optional<std::string> sessionId;
        std::optional<std::string> model;
        int64_t tokensIn = 0;
        int64_t tokensOut = 0;
        int64_t cacheRead = 0;
        int64_t cacheWrite = 0;
        double costUSD = 0;
        Timestamp ts{};
    };
    // The id comes from the clock at construction, not from `ts`.
    static CostEntry make(Init init, const Clock& clock = systemClock(), RandomSource& random = secureRandom());

    // The entry a finished run leaves, or nothing when it cost nothing.
    static std::optional<CostEntry> forRun(const Run& run, std::optional<std::string> model, Timestamp ts,
                                           const Clock& clock = systemClock(),
                                           RandomSource& random = secureRandom());

    bool operator==(const CostEntry&) const = default;
};

template <> struct RecordInfo<CostEntry> {
    static constexpr std::string_view name = "CostEntry";
    static constexpr std::string_view table = "cost_ledger";
    static constexpr auto fields = fieldList(
        field("id", &CostEntry::id), field("ts", &CostEntry::ts), field("companyId", &CostEntry::companyId),
        field("employeeId", &CostEntry::employeeId), field("runId", &CostEntry::runId),
        field("sessionId", &CostEntry::sessionId), field("model", &CostEntry::model),
        field("tokensIn", &CostEntry::tokensIn), field("tokensOut", &CostEntry::tokensOut),
        field("cacheRead", &CostEntry::cacheRead), field("cacheWrite", &CostEntry::cacheWrite),
        field("costUSD", &CostEntry::costUSD));
};

} // namespace didid
