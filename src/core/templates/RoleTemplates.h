#pragma once

#include "core/model/Employee.h"
#include "core/record/Fields.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

// A built-in role a new employee can be hired as; it pre-fills the hire.
struct RoleTemplate {
    std::string id;
    std::string title;
    std::string symbol;
    EmployeeKind kind = EmployeeKind::ic;
    std::string model;
    PermissionProfile profile = PermissionProfile::senior;
    std::string blurb;
    // Markdown standing instructions, addressed to the employee.
    std::string persona;
    std::vector<std::string> suggestedNames;
    bool codes = false;

    bool operator==(const RoleTemplate&) const = default;

    // The eleven templates, in menu order.
    static const std::vector<RoleTemplate>& all();
    // Exact id match; null for a missing or unknown id.
    static const RoleTemplate* named(std::optional<std::string_view> id);
};

template <> struct RecordInfo<RoleTemplate> {
    static constexpr std::string_view name = "RoleTemplate";
    static constexpr std::string_view table = "";
    static constexpr auto fields = fieldList(
        field("id", &RoleTemplate::id), field("title", &RoleTemplate::title),
        field("symbol", &RoleTemplate::symbol), field("kind", &RoleTemplate::kind),
        field("model", &RoleTemplate::model), field("profile", &RoleTemplate::profile),
        field("blurb", &RoleTemplate::blurb), field("persona", &RoleTemplate::persona),
        field("suggestedNames", &RoleTemplate::suggestedNames), field("codes", &RoleTemplate::codes));
};

} // namespace didid
