/*
 * Builds new connection and grant values in memory, moving the given strings in; storing them is
 * left to the caller.
 */
#include "core/model/Apps.h"

namespace didid {

AppConnection AppConnection::make(std::string company, std::string toolkit, std::string name,
                                  std::optional<std::string> logoURL, std::optional<std::string> accountId,
                                  Status status, const Clock& clock) {
    AppConnection c;
    c.companyId = std::move(company);
    // The toolkit slug becomes the id, so making the same connection twice gives the same key.
    c.id = std::move(toolkit);
    c.name = std::move(name);
    c.logoURL = std::move(logoURL);
    c.accountId = std::move(accountId);
    c.status = status;
    c.createdAt = clock.now();
    c.updatedAt = clock.now();
    return c;
}

AppGrant AppGrant::make(std::string employeeId, std::string app, const Clock& clock) {
    return AppGrant{std::move(employeeId), std::move(app), clock.now()};
}

} // namespace didid
