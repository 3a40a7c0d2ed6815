/*
 * Builds an audit row whose id draws on the clock and random source passed in, so a caller can
 * control both.
 */
#include "core/model/Audit.h"

#include "core/ids/IDGen.h"

namespace didid {

AuditLog AuditLog::make(std::string companyId, std::string actor, std::string action, std::string data,
                        const Clock& clock, RandomSource& random) {
    AuditLog a;
    a.id = IDGen::make(clock.now(), random);
    a.ts = clock.now();
    a.companyId = std::move(companyId);
    a.actor = std::move(actor);
    a.action = std::move(action);
    a.data = std::move(data);
    return a;
}

} // namespace didid
