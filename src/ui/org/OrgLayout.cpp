/*
 * Lays out the reporting tree in two interleaved recursions and then answers geometry questions
 * from the result. Widths come from the leaves up, positions from the root down, each node being
 * centred over the span its subtree needs. The constructor runs the builder, which fills frames,
 * parents, children and groups. The connectors and the pulse routes are both assembled from elbow,
 * so a pulse runs along the drawn lines apart from their rounded corners.
 */
#include "ui/org/OrgLayout.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

namespace didid {

namespace {

// One pass over the tree. Subtree widths and group names are worked out once per node;
// a node already reached is never entered again, so a reporting loop in hand-made or
// damaged data cannot make the walk go round for ever.
struct OrgLayoutBuilder {
    const OrgSnapshot& org;
    const OrgLayout::DepartmentName& departmentName;
    OrgLayout& out;
    // Includes the box's insets for a node that opens a box.
    std::unordered_map<std::string, double> widths;
    // An empty optional is a cached answer too: the node opens no box.
    std::unordered_map<std::string, std::optional<std::string>> names;
    std::set<std::string, std::less<>> placed;
    // Nodes whose width is being worked out: a loop below them counts as nothing.
    std::set<std::string, std::less<>> measuring;

    bool isRoot(std::string_view id) const { return id == OrgLayout::rootId; }

    const std::vector<std::string>& childIds(std::string_view id) const {
        return isRoot(id) ? org.reportIds(std::nullopt) : org.reportIds(id);
    }

    // A box opens where the department differs from the manager's. A Design lead under the CEO
    // opens one, a Design report of that lead does not, and an Engineering report below opens a
    // nested one.
    std::optional<std::string> groupName(const std::string& id) {
        if (isRoot(id)) return std::nullopt;
        if (auto known = names.find(id); known != names.end()) return known->second;
        std::optional<std::string> name;
        const Employee* e = org.find(id);
        if (e && e->departmentId) {
            const Employee* manager = org.manager(id);
            bool continues = manager && manager->departmentId && *manager->departmentId == *e->departmentId;
            if (!continues) name = departmentName(*e->departmentId);
        }
        names.emplace(id, name);
        return name;
    }

    double nodeWidth(std::string_view id) const {
        return isRoot(id) ? OrgLayout::rootWidth : OrgLayout::nodeWidth;
    }
    double nodeHeight(std::string_view id) const {
        return isRoot(id) ? OrgLayout::rootHeight : OrgLayout::nodeHeight;
    }

    double childrenWidth(const std::string& id) {
        double sum = 0;
        int count = 0;
        for (const auto& child : childIds(id)) {
            // This child is an ancestor still being measured, or the node itself; entering it
            // would recurse without end.
            if (measuring.contains(child)) continue;
            sum += width(child);
            ++count;
        }
        return count == 0 ? 0 : sum + OrgLayout::siblingGap * (count - 1);
    }

    double width(const std::string& id) {
        if (auto known = widths.find(id); known != widths.end()) return known->second;
        measuring.insert(id);
        double w = std::max(nodeWidth(id), childrenWidth(id));
        measuring.erase(id);
        // Added after the maximum, so the insets surround whichever is wider, the node or its row
        // of reports.
        if (groupName(id)) w += 2 * OrgLayout::groupInset;
        widths.emplace(id, w);
        return w;
    }

    static double rowTop(int depth) {
        return depth == 0 ? 0 : OrgLayout::firstRowTop + OrgLayout::rowStep * (depth - 1);
    }

    // Places the subtree in the span starting at left and returns its lowest edge, box padding
    // included, so that an enclosing box can reach below it.
    double place(const std::string& id, double left, int depth) {
        // Marked before the reports are visited, so a descendant that lists this node as its own
        // report skips it.
        placed.insert(id);
        double w = width(id);
        auto group = groupName(id);
        double inset = group ? OrgLayout::groupInset : 0;
        double nw = nodeWidth(id), nh = nodeHeight(id);
        double top = rowTop(depth);
        out.frames[id] = {left + w / 2 - nw / 2, top, nw, nh};
        double bottom = top + nh;

        std::vector<std::string> kids;
        for (const auto& child : childIds(id))
            if (!placed.contains(child)) kids.push_back(child);
        out.children[id] = kids;

        double kidsWidth = 0;
        for (const auto& child : kids) kidsWidth += width(child);
        if (!kids.empty()) kidsWidth += OrgLayout::siblingGap * static_cast<double>(kids.size() - 1);
        // Centres the row of reports between the insets. With left 0, w 200, inset 10 and a row of
        // 100, it starts at 50 and its middle is 100, the same as the node's.
        double x = left + inset + ((w - 2 * inset) - kidsWidth) / 2;
        for (const auto& child : kids) {
            // Reached meanwhile through another path of a damaged index: drawn once only.
            if (placed.contains(child)) continue;
            out.parents[child] = id;
            bottom = std::max(bottom, place(child, x, depth + 1));
            x += width(child) + OrgLayout::siblingGap;
        }
        if (group) {
            double groupTop = top - OrgLayout::groupTop;
            // Raised before returning, so each enclosing box adds its own padding below this one.
            bottom += OrgLayout::groupBottom;
            out.groups.push_back({id, *group, {left, groupTop, w, bottom - groupTop}});
        }
        return bottom;
    }
};

} // namespace

OrgLayout::OrgLayout(const OrgSnapshot& org, const DepartmentName& departmentName) {
    OrgLayoutBuilder builder{org, departmentName, *this, {}, {}, {}, {}};
    std::string root(rootId);
    double height = builder.place(root, 0, 0);
    size = {builder.width(root), height};
    // Boxes were added innermost first; larger ones must come first so that nested boxes are drawn
    // over them.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group& a, const Group& b) { return a.rect.area() > b.rect.area(); });
}

// Four points: the parent's bottom centre, down to the bus, across, and down to the child's top
// centre. The bus height depends on the parent alone, so siblings share one line. Empty when
// either node has no frame.
std::vector<OrgLayout::Point> OrgLayout::elbow(std::string_view parent, std::string_view child) const {
    auto p = frames.find(parent);
    auto c = frames.find(child);
    if (p == frames.end() || c == frames.end()) return {};
    double bus = p->second.maxY() + busDrop;
    return {{p->second.midX(), p->second.maxY()},
            {p->second.midX(), bus},
            {c->second.midX(), bus},
            {c->second.midX(), c->second.y}};
}

std::vector<OrgLayout::PathStep> OrgLayout::connectors() const {
    using K = PathStep::Kind;
    std::vector<PathStep> path;
    for (const auto& [parent, kids] : children) {
        for (const auto& child : kids) {
            auto pts = elbow(parent, child);
            if (pts.empty()) continue;
            const Point a = pts[0], d = pts[3];
            const double bus = pts[1].y;
            path.push_back({K::move, a, {}});
            double dx = d.x - a.x;
            // Too little sideways travel for two corners, so one direct line replaces the elbow.
            if (std::abs(dx) < straightBelow) {
                path.push_back({K::line, d, {}});
                continue;
            }
            // Half the sideways distance keeps the two corners from overlapping: at 10 across, the
            // radius is at most 5 and they just meet. The other limits keep each curve within its
            // vertical leg.
            double r = std::min({cornerRadius, std::abs(dx) / 2, bus - a.y, d.y - bus});
            double s = d.x > a.x ? 1 : -1;
            path.push_back({K::line, {a.x, bus - r}, {}});
            // The end point comes first, then the control point, which is the sharp corner being
            // rounded.
            path.push_back({K::quad, {a.x + s * r, bus}, {a.x, bus}});
            path.push_back({K::line, {d.x - s * r, bus}, {}});
            path.push_back({K::quad, {d.x, bus + r}, {d.x, bus}});
            path.push_back({K::line, d, {}});
        }
    }
    return path;
}

// Climbs from the sender to the nearest shared ancestor, then descends to the receiver. With
// chains a, m, root and b, root, the hops are a to m, m to root and root to b.
std::vector<OrgLayout::Point> OrgLayout::route(std::string_view from, std::string_view to) const {
    // A node and its ancestors, nearest first; the parents come from one tree walk, but a
    // repeat still ends the chain.
    auto chainOf = [this](std::string_view id) {
        std::vector<std::string> chain{std::string(id)};
        std::set<std::string, std::less<>> seen{std::string(id)};
        for (auto it = parents.find(id); it != parents.end(); it = parents.find(it->second)) {
            if (!seen.insert(it->second).second) break;
            chain.push_back(it->second);
        }
        return chain;
    };
    if (from == to || !frames.contains(from) || !frames.contains(to)) return {};
    auto up = chainOf(from);
    auto down = chainOf(to);
    // The chain's length, never a valid index, stands for no meeting found; it also ends the outer
    // loop once a match is set.
    size_t meetUp = up.size(), meetDown = down.size();
    for (size_t i = 0; i < up.size() && meetUp == up.size(); ++i)
        for (size_t j = 0; j < down.size(); ++j)
            if (up[i] == down[j]) {
                meetUp = i;
                meetDown = j;
                break;
            }
    if (meetUp == up.size()) return {};

    std::vector<Point> points;
    for (size_t i = 0; i < meetUp; ++i) {
        // Below the meeting point each node has a parent entry, because the chain was built from
        // those entries.
        auto hop = elbow(parents.find(up[i])->second, up[i]);
        // Elbows run downwards, so the climb adds them reversed. Joining two hops at one manager
        // may repeat a point, which pointAlong has to tolerate.
        points.insert(points.end(), hop.rbegin(), hop.rend());
    }
    for (size_t j = meetDown; j-- > 0;) {
        auto hop = elbow(parents.find(down[j])->second, down[j]);
        points.insert(points.end(), hop.begin(), hop.end());
    }
    return points;
}

// Finds the point at share t of the total length, not of the number of points. For (0,0), (30,0),
// (30,10) and t = 0.875, 35 of 40 are covered: 30 on the first segment, then half the second,
// giving (30,5).
std::optional<OrgLayout::Point> OrgLayout::pointAlong(const std::vector<Point>& points, double t) {
    if (points.empty()) return std::nullopt;
    if (points.size() == 1) return points.front();
    std::vector<double> lengths;
    double total = 0;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        lengths.push_back(std::hypot(points[i + 1].x - points[i].x, points[i + 1].y - points[i].y));
        total += lengths.back();
    }
    double d = std::clamp(t, 0.0, 1.0) * total;
    size_t i = 0;
    // Stops at the last segment, so a rounding remainder cannot run past the end.
    while (d > lengths[i] && i + 1 < lengths.size()) {
        d -= lengths[i];
        ++i;
    }
    // A segment of no length counts as finished, which avoids dividing zero by zero.
    double f = lengths[i] == 0 ? 1 : std::min(d / lengths[i], 1.0);
    const Point& a = points[i];
    const Point& b = points[i + 1];
    return Point{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)};
}

} // namespace didid
