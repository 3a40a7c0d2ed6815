/*
 * Free functions that keep no state between calls. Both pinch and wheel reduce to zoomAbout, which
 * clamps the zoom and moves the offset to match, while fit applies its own bounds and works out a
 * fresh offset. The pulse's dots are points along the layout's route, so they follow the same
 * elbows as the connectors.
 */
#include "ui/org/OrgChartRules.h"

#include <algorithm>
#include <cmath>

namespace didid::OrgChartRules {

double clampZoom(double zoom) { return std::clamp(zoom, minZoom, maxZoom); }

std::optional<double> stepIn(double zoom) {
    // The steps ascend, so the first match is the nearest. At zoom 0.895 a step must exceed 0.905,
    // so 0.9 is passed over for 1.0.
    for (double step : zoomSteps)
        if (step > zoom + 0.01) return step;
    return std::nullopt;
}

std::optional<double> stepOut(double zoom) {
    for (auto it = zoomSteps.rbegin(); it != zoomSteps.rend(); ++it)
        if (*it < zoom - 0.01) return *it;
    return std::nullopt;
}

View zoomAbout(const View& view, double z, OrgLayout::Point anchor) {
    double next = clampZoom(z);
    // The ratio uses the clamped zoom, so at either limit it is 1 and the chart does not slide.
    // From zoom 1 and offset 0, zooming to 1.5 about x = 100 gives offset -50, and layout point
    // 100 still lands on 100.
    double k = next / view.zoom;
    return {next, {anchor.x - (anchor.x - view.offset.x) * k, anchor.y - (anchor.y - view.offset.y) * k}};
}

View pinch(const View& start, double magnification, OrgLayout::Point startPoint) {
    return zoomAbout(start, start.zoom * magnification, startPoint);
}

View wheel(const View& view, double angleDeltaY, OrgLayout::Point pointer) {
    return zoomAbout(view, view.zoom * std::pow(1.15, angleDeltaY / 120.0), pointer);
}

std::optional<View> fit(OrgLayout::Size viewport, OrgLayout::Size chart) {
    if (!(viewport.width > 0) || !(viewport.height > 0)) return std::nullopt;
    double sx = (viewport.width - 64) / std::max(chart.width, 1.0);
    double sy = (viewport.height - 64) / std::max(chart.height, 1.0);
    // An area of 1000 × 800 and a chart of 1872 × 600 give 0.5 from the width, then offset (32,
    // 210). The lower bound wins over fitting: a chart too wide for it overflows equally left and
    // right.
    double z = std::min(std::max(std::min(sx, sy), minZoom), 1.0);
    return View{z,
                {(viewport.width - chart.width * z) * 0.5,
                 std::max((viewport.height - chart.height * z) * 0.42, 24.0)}};
}

std::string zoomText(double zoom) {
    return std::to_string(static_cast<long long>(std::round(zoom * 100))) + "%";
}

std::string subtitle(size_t people, size_t departments) {
    return std::to_string(people) + (people == 1 ? " person" : " people") + " · " +
           std::to_string(departments) + " department" + (departments == 1 ? "" : "s") +
           " · Drag someone onto a manager to reorganize";
}

std::string confirmTitle(std::string_view employee, const std::optional<std::string>& manager) {
    return "Move " + std::string(employee) + " under " + (manager ? *manager : std::string("you (CEO)")) +
           "?";
}

Drop dropOnEmployee(const std::optional<std::string>& item, std::string_view target, const OrgSnapshot& org) {
    if (!item || *item == target) return Drop::refused;
    if (OrgPolicy::reparentCreatesCycle(*item, std::string(target), org)) return Drop::loop;
    return Drop::confirm;
}

std::vector<Dot> pulseDots(const OrgLayout& layout, const std::optional<std::string>& from,
                           const std::optional<std::string>& to, double ageSeconds) {
    auto route = layout.route(from ? std::string_view(*from) : OrgLayout::rootId,
                              to ? std::string_view(*to) : OrgLayout::rootId);
    if (route.empty()) return {};
    double p = std::clamp(ageSeconds / 1.5, 0.0, 1.0);
    // Quadratic ease in and out: a quarter of the time covers an eighth of the route.
    double eased = p < 0.5 ? 2 * p * p : 1 - (2 - 2 * p) * (2 - 2 * p) / 2;
    double fade = p <= 0.85 ? 1 : (1 - p) / 0.15;
    if (fade <= 0) return {};
    std::vector<Dot> dots;
    for (int i = 12; i >= 1; --i) {
        // Trail dots sit at fixed fractions of the route behind the head; those that would lie
        // before its start are left out.
        double at = eased - 0.006 * i;
        if (at <= 0) continue;
        if (auto point = OrgLayout::pointAlong(route, at))
            dots.push_back({*point, 2.2 - 0.1 * i, fade * 0.3 * (1 - i / 13.0)});
    }
    if (auto head = OrgLayout::pointAlong(route, eased)) {
        dots.push_back({*head, 11, 0.08 * fade});
        dots.push_back({*head, 6, 0.2 * fade});
        dots.push_back({*head, 2.6, fade});
    }
    return dots;
}

} // namespace didid::OrgChartRules
