/*
 * Makes a new post with a fresh id, storing the caller's values unchecked.
 */
#include "core/model/UpdatePost.h"

#include "core/ids/IDGen.h"

namespace didid {

UpdatePost UpdatePost::make(std::string companyId, std::optional<std::string> departmentId, ActorKind authorKind,
                            std::optional<std::string> authorId, std::string bodyMD, const Clock& clock,
                            RandomSource& random) {
    UpdatePost p;
    p.id = IDGen::make(clock.now(), random);
    p.companyId = std::move(companyId);
    p.departmentId = std::move(departmentId);
    p.authorKind = authorKind;
    p.authorId = std::move(authorId);
    p.bodyMD = std::move(bodyMD);
    // A second reading of the clock: with a running clock it can be slightly later than the time
    // the id was made from.
    p.createdAt = clock.now();
    return p;
}

} // namespace didid
