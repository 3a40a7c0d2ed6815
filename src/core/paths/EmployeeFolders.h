#pragma once

#include "core/model/Company.h"
#include "core/model/Employee.h"
#include "core/paths/Paths.h"

#include <filesystem>

namespace didid {

// The employee's working folder under the current folder layout. The folder stored on
// the employee row is where it was when the employee was hired; a moved workspace root
// (DIDID_DATA_DIR, the "workspaceRoot" default) leaves that path stale, so agents are
// started here instead. Throws PathComponentError for an unusable slug.
inline std::filesystem::path workingFolder(const Paths& paths, const Company& company, const Employee& employee) {
    return paths.personWorkspace(company.slug, employee.slug);
}

} // namespace didid
