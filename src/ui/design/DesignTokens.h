#pragma once

#include "core/model/Employee.h"
#include "core/model/Task.h"
#include "ui/design/Rgb.h"

namespace didid::tokens {

// Layout measures in points (one point is one device-independent pixel here).
inline constexpr double sidebarWidth = 248;
inline constexpr double sidebarMin = 210;
inline constexpr double sidebarMax = 360;
inline constexpr double cardInset = 8;
inline constexpr double cardRadius = 11;
inline constexpr double rowHeight = 30;
inline constexpr double rowRadius = 8;

// Fixed accent colour that does not follow the workspace palette.
inline constexpr Rgba indigo{0.29, 0.30, 0.86, 1};
// The platform's standard grey.
inline constexpr Rgba grey{0.557, 0.557, 0.576, 1};

// Animations: an ease-out of 0.15 s, and a spring of response 0.35 s, damping 0.85.
inline constexpr double quickSeconds = 0.15;
inline constexpr double springResponse = 0.35;
inline constexpr double springDamping = 0.85;

Rgba statusColor(EmployeeStatus status);
Rgba statusColor(TaskStatus status);

} // namespace didid::tokens
