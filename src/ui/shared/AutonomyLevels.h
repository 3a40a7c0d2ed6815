#pragma once

// The autonomy levels as the profile and the hire card offer them. Plain values, tested
// without a window.

#include "core/model/Employee.h"

#include <QVariantList>

#include <string>

namespace didid {

namespace profile {

// The segment's short name and the line under the picker ("Acts autonomously, risky
// actions checked. Recommended.").
struct AutonomyText {
    std::string name;
    std::string description;
};
AutonomyText autonomyText(PermissionProfile level);

} // namespace profile

// Every level, most guarded first, as QML's picker reads them: profile, name, description.
QVariantList autonomyLevels();

} // namespace didid
