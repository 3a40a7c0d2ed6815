#pragma once

// Where each task page was opened from, for the label of its back button. Only
// AppModel::showTask writes it; entries are replaced by a later opening, never removed, and
// live for the run of the application. Main thread only.

#include "ui/model/CompanySnapshot.h"
#include "ui/model/UiValues.h"

#include <map>
#include <optional>
#include <string>

namespace didid {

struct TaskPageOrigin {
    static std::map<std::string, Route>& routes();
    static std::optional<Route> of(const std::string& taskId);
    // The short name of a route as a back label: a person's name or a task's key as the
    // snapshot has them ("Back" when it has them no longer), else the page's name.
    static std::string routeTitle(const Route& route, const CompanySnapshot& snap);
    // The label of a task page's back button: its origin's title, else "Board".
    static std::string backTitle(const std::string& taskId, const CompanySnapshot& snap);
};

} // namespace didid
