#pragma once

// Where everything of the org chart stands: one node for the CEO at the top and one per
// employee reachable from it, a box behind each subtree that starts a department, the
// elbow lines from managers to reports, and the route a message dot travels along the
// tree. A plain value built in one pass from an org snapshot; no Qt, no state.

#include "core/policy/OrgPolicy.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

struct OrgLayout {
    // The CEO's node; never an employee id.
    static constexpr std::string_view rootId = "__ceo__";

    static constexpr double rootWidth = 112, rootHeight = 32;
    static constexpr double nodeWidth = 180, nodeHeight = 54;
    static constexpr double firstRowTop = 94, rowStep = 116;
    static constexpr double siblingGap = 12;
    static constexpr double groupInset = 10;
    static constexpr double groupTop = 26, groupBottom = 10;
    static constexpr double busDrop = 22;
    static constexpr double cornerRadius = 7;
    static constexpr double straightBelow = 0.5;

    struct Point {
        double x = 0, y = 0;
        bool operator==(const Point&) const = default;
    };
    struct Size {
        double width = 0, height = 0;
        bool operator==(const Size&) const = default;
    };
    struct Rect {
        double x = 0, y = 0, width = 0, height = 0;
        double midX() const { return x + width / 2; }
        double midY() const { return y + height / 2; }
        double maxY() const { return y + height; }
        double area() const { return width * height; }
        bool operator==(const Rect&) const = default;
    };
    struct Group {
        std::string id;   // the head's employee id
        std::string name; // the department's name
        Rect rect;
        bool operator==(const Group&) const = default;
    };
    // One step of the connector path: a move, a straight line, or a quadratic curve around
    // `control`.
    struct PathStep {
        enum class Kind { move, line, quad };
        Kind kind = Kind::move;
        Point to;
        Point control;
        bool operator==(const PathStep&) const = default;
    };

    using DepartmentName = std::function<std::optional<std::string>(const std::string& departmentId)>;

    OrgLayout(const OrgSnapshot& org, const DepartmentName& departmentName);

    std::map<std::string, Rect, std::less<>> frames;
    std::map<std::string, std::string, std::less<>> parents;
    std::map<std::string, std::vector<std::string>, std::less<>> children;
    // Largest first: an enclosing box comes before the boxes inside it.
    std::vector<Group> groups;
    Size size;

    // One open subpath per manager and report.
    std::vector<PathStep> connectors() const;
    // The points a dot passes from one node to another through their nearest common
    // manager (or the root); empty for the same node or one that is not placed.
    std::vector<Point> route(std::string_view from, std::string_view to) const;
    // The point at that fraction of the polyline's length; none for no points.
    static std::optional<Point> pointAlong(const std::vector<Point>& points, double t);

private:
    // The parent's bottom centre, the bus above each end, the child's top centre; empty
    // when either frame is missing.
    std::vector<Point> elbow(std::string_view parent, std::string_view child) const;
};

} // namespace didid
