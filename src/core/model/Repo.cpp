/*
 * Fills a new repository record from the caller's values and sets the starting defaults for the
 * rest, taking the registration time from the given clock.
 */
#include "core/model/Repo.h"

namespace didid {

Repo Repo::make(std::string id, std::string companyId, std::string name, std::string path, std::string defaultBranch,
                std::optional<std::string> remoteURL, const Clock& clock) {
    Repo r;
    r.id = std::move(id);
    r.companyId = std::move(companyId);
    r.name = std::move(name);
    r.path = std::move(path);
    r.defaultBranch = std::move(defaultBranch);
    r.remoteURL = std::move(remoteURL);
    r.preservePatterns = {".env", ".env.*", ".envrc"};
    r.setupScript = std::nullopt;
    r.prRequiresApproval = true;
    r.createdAt = clock.now();
    return r;
}

} // namespace didid
