#pragma once

// The org chart page's arithmetic and rules, without Qt: the zoom steps, zooming about an
// anchor (buttons, pinch, Ctrl+wheel), fitting the chart into the window, the texts of
// the header, the zoom control and the move dialog, what a drop onto a node does, and
// where the dots of a message pulse stand at a given age.
//
// A point p of the layout is drawn at offset + zoom × p in the chart area.

#include "ui/org/OrgLayout.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid::OrgChartRules {

constexpr double minZoom = 0.35;
constexpr double maxZoom = 1.8;
constexpr std::array<double, 10> zoomSteps{0.35, 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.8};

struct View {
    double zoom = 1.0;
    OrgLayout::Point offset;
    bool operator==(const View&) const = default;
};

double clampZoom(double zoom);
// The next button step above or below the zoom (steps within 0.01 are skipped); none at
// the end of the range.
std::optional<double> stepIn(double zoom);
std::optional<double> stepOut(double zoom);
// The view at zoom `z` (clamped) with `anchor` (chart-area point) staying where it is.
View zoomAbout(const View& view, double z, OrgLayout::Point anchor);
// A pinch: the zoom it started at times the magnification, about where it started.
View pinch(const View& start, double magnification, OrgLayout::Point startPoint);
// Ctrl+wheel: one notch (120) zooms by 15 %, about the pointer.
View wheel(const View& view, double angleDeltaY, OrgLayout::Point pointer);
// The whole chart in the area, never magnified; none while the area is empty.
std::optional<View> fit(OrgLayout::Size viewport, OrgLayout::Size chart);

// "100%": the zoom as a whole percentage, halves away from zero.
std::string zoomText(double zoom);
// "3 people · 2 departments · Drag someone onto a manager to reorganize".
std::string subtitle(size_t people, size_t departments);
// "Move Iris Chen under Theo Park?", or "… under you (CEO)?" without a manager.
std::string confirmTitle(std::string_view employee, const std::optional<std::string>& manager);
// The toast of a drop that would make a loop.
inline constexpr std::string_view loopRefusal = "That would make someone report to their own report.";

// A dragged item dropped on an employee's node.
enum class Drop {
    refused, // nothing dropped, or the node itself: nothing happens
    loop,    // the target reports to the dragged one: the loop toast, no dialog
    confirm, // ask before moving
};
Drop dropOnEmployee(const std::optional<std::string>& item, std::string_view target, const OrgSnapshot& org);

// One filled circle of a pulse; `opacity` multiplies the accent colour.
struct Dot {
    OrgLayout::Point centre;
    double radius = 0;
    double opacity = 0;
    bool operator==(const Dot&) const = default;
};
// A pulse from `from` to `to` (none: the CEO) at `ageSeconds`: the trail, farthest first,
// then the head's three circles. Nothing once it has arrived or without a route.
std::vector<Dot> pulseDots(const OrgLayout& layout, const std::optional<std::string>& from,
                           const std::optional<std::string>& to, double ageSeconds);

} // namespace didid::OrgChartRules
