/*
 * Builds rounded elbow lines and measures or cuts paths by length. Both pathLength() and
 * trimmedPath() work on the straight pieces from flatten(), so a fraction of the measured total
 * lands on the same spot when the path is walked again. They would drift apart if only one of them
 * changed how curves are split.
 */
#include "ui/tourorg/StagePaths.h"

#include <algorithm>
#include <cmath>

namespace didid {

namespace {

// Curves become this many straight pieces; the stage's turns are 10 points across.
constexpr int curvePieces = 16;

// Gives one polyline per subpath, so the jump made by a moveTo is never counted as length.
std::vector<std::vector<QPointF>> flatten(const QPainterPath& path) {
    std::vector<std::vector<QPointF>> out;
    QPointF last;
    for (int i = 0; i < path.elementCount(); ++i) {
        const auto e = path.elementAt(i);
        if (e.isMoveTo()) {
            out.push_back({QPointF(e)});
            last = e;
            continue;
        }
        if (out.empty()) out.push_back({last});
        if (e.isLineTo()) {
            out.back().push_back(e);
            last = e;
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            // QPainterPath stores a curve as three elements, first control point, second control
            // point and end, and turns quadTo into such a cubic too. The index therefore skips two
            // more below.
            const QPointF c1 = e, c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
            for (int k = 1; k <= curvePieces; ++k) {
                double s = static_cast<double>(k) / curvePieces, r = 1 - s;
                out.back().push_back(r * r * r * last + 3 * r * r * s * c1 + 3 * r * s * s * c2 +
                                     s * s * s * end);
            }
            last = end;
            i += 2;
        }
    }
    return out;
}

double distance(QPointF a, QPointF b) { return std::hypot(b.x() - a.x(), b.y() - a.y()); }

} // namespace

QPainterPath elbowPath(QPointF from, QPointF to) {
    QPainterPath path(from);
    const double x1 = from.x(), y1 = from.y(), x2 = to.x(), y2 = to.y();
    if (std::abs(x2 - x1) >= 1) {
        const double mid = (y1 + y2) / 2;
        // Capping the radius at half the sideways distance keeps the two turns from overlapping.
        // From (0, 0) to (100, 40), mid is 20 and r is 10: down to y 10, round to (10, 20), across
        // to (90, 20), round to (100, 30) and down to the end.
        const double r = std::min(std::abs(x2 - x1) / 2, 10.0);
        const double sigma = x1 < x2 ? r : -r;
        path.lineTo(x1, mid - r);
        path.quadTo(x1, mid, x1 + sigma, mid);
        path.lineTo(x2 - sigma, mid);
        path.quadTo(x2, mid, x2, mid + r);
    }
    path.lineTo(to);
    return path;
}

double pathLength(const QPainterPath& path) {
    double total = 0;
    for (const auto& line : flatten(path))
        for (std::size_t i = 1; i < line.size(); ++i) total += distance(line[i - 1], line[i]);
    return total;
}

QPainterPath trimmedPath(const QPainterPath& path, double from, double to) {
    from = std::clamp(from, 0.0, 1.0);
    to = std::clamp(to, 0.0, 1.0);
    QPainterPath out;
    const double total = pathLength(path);
    if (to <= from || total <= 0) return out;
    // On a path 100 long, 0.25 to 0.75 keeps the stretch from 25 to 75.
    const double start = from * total, end = to * total;
    double walked = 0;
    for (const auto& line : flatten(path)) {
        bool open = false;
        for (std::size_t i = 1; i < line.size(); ++i) {
            const QPointF a = line[i - 1], b = line[i];
            const double len = distance(a, b);
            const double a0 = walked, a1 = walked + len;
            walked = a1;
            // Pieces before the start are walked but not drawn. Skipping zero-length ones also
            // keeps the division in `at` from dividing by zero.
            if (a1 < start || len <= 0) continue;
            if (a0 > end) return out;
            auto at = [&](double d) { return a + (b - a) * std::clamp((d - a0) / len, 0.0, 1.0); };
            // Each subpath opens with its own moveTo, so gaps in the original stay gaps in the
            // cut.
            if (!open) {
                out.moveTo(at(std::max(start, a0)));
                open = true;
            }
            out.lineTo(at(std::min(end, a1)));
        }
    }
    return out;
}

} // namespace didid
