/*
 * Defines the department record, its factory and the field list that describes it to the record
 * layer. The list pairs a text name with a member pointer, so a member and its entry have to
 * change together.
 */
#pragma once

#include "core/record/Fields.h"
#include "core/util/Time.h"

#include <cstdint>
#include <optional>
#include <string>

namespace didid {

// A named group of employees inside one workspace.
struct Department {
    std::string id;
    std::string companyId;
    std::optional<std::string> parentDepartmentId;
    std::string name;
    std::string icon;
    double hue = 0;
    // make leaves this empty; a head has to be assigned afterwards.
    std::optional<std::string> headEmployeeId;
    int64_t sort = 0;
    Timestamp createdAt{};
    std::string purpose;

    // A new department without a head, created now.
    static Department make(std::string id, std::string companyId, std::string name, std::string icon, double hue,
                           std::optional<std::string> parentDepartmentId, int64_t sort, std::string purpose,
                           const Clock& clock = systemClock());

    // Compares all members, createdAt included, so two departments made from the same arguments at
    // different times are unequal.
    bool operator==(const Department&) const = default;
};

// A member left out here would still take part in equality but be absent from the field list.
template <> struct RecordInfo<Department> {
    static constexpr std::string_view name = "Department";
    static constexpr std::string_view table = "department";
    static constexpr auto fields = fieldList(
        field("id", &Department::id), field("companyId", &Department::companyId),
        field("parentDepartmentId", &Department::parentDepartmentId), field("name", &Department::name),
        field("icon", &Department::icon), field("hue", &Department::hue),
        field("headEmployeeId", &Department::headEmployeeId), field("sort", &Department::sort),
        field("createdAt", &Department::createdAt), field("purpose", &Department::purpose));
};

} // namespace didid
