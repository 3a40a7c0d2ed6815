/*
 * Creates cost entries, either from explicit values or from a run. forRun copies the run's ids,
 * token counts and cost into an Init and passes it to make, which adds a new id and moves the
 * strings across.
 */
#include "core/model/Cost.h"

#include "core/ids/IDGen.h"

namespace didid {

CostEntry CostEntry::make(Init init, const Clock& clock, RandomSource& random) {
    CostEntry c;
    c.id = IDGen::make(clock.now(), random);
    c.ts = init.ts;
    c.companyId = std::move(init.companyId);
    c.employeeId = std::move(init.employeeId);
    c.runId = std::move(init.runId);
    c.sessionId = std::move(init.sessionId);
    c.model = std::move(init.model);
    c.tokensIn = init.tokensIn;
    c.tokensOut = init.tokensOut;
    c.cacheRead = init.cacheRead;
    c.cacheWrite = init.cacheWrite;
    c.costUSD = init.costUSD;
    return c;
}

std::optional<CostEntry> CostEntry::forRun(const Run& run, std::optional<std::string> model, Timestamp ts,
                                           const Clock& clock, RandomSource& random) {
    // The negated comparison turns away NaN as well as zero and negative costs. A run that used
    // tokens but has no cost therefore leaves no entry.
    if (!(run.costUSD > 0)) return std::nullopt;
    return make({.companyId = run.companyId,
                 .employeeId = run.employeeId,
                 .runId = run.id,
                 .sessionId = run.sessionId,
                 .model = std::move(model),
                 .tokensIn = run.tokensIn,
                 .tokensOut = run.tokensOut,
                 .cacheRead = run.cacheRead,
                 .cacheWrite = run.cacheWrite,
                 .costUSD = run.costUSD,
                 .ts = ts},
                clock, random);
}

} // namespace didid
