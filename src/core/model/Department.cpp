/*
 * Builds a Department from its parts, moving the strings in and stamping createdAt from the given
 * clock. The head stays empty because no parameter carries one.
 */
#include "core/model/Department.h"

namespace didid {

Department Department::make(std::string id, std::string companyId, std::string name, std::string icon, double hue,
                            std::optional<std::string> parentDepartmentId, int64_t sort, std::string purpose,
                            const Clock& clock) {
    Department d;
    d.id = std::move(id);
    d.companyId = std::move(companyId);
    d.name = std::move(name);
    d.icon = std::move(icon);
    d.hue = hue;
    d.parentDepartmentId = std::move(parentDepartmentId);
    d.sort = sort;
    d.purpose = std::move(purpose);
    d.createdAt = clock.now();
    return d;
}

} // namespace didid
