/*
 * Builds elbow lines, cuts paths by length and paints white strokes. Length work runs on straight
 * pieces: `flatten` turns each subpath into points, `pathLength` adds up their distances, and
 * `trimmedPath` walks the same points, so its fractions agree with that total.
 * `StrokeCanvas::paint` keeps the strokes without a glow in an image and uses `paintStrokes` both
 * to fill it and to draw the glowing ones.
 */
#include "ui/tour/org/StagePaths.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace didid {

namespace {

// Curves become this many straight pieces; the stage's turns are 10 points across.
constexpr int curvePieces = 16;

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
            // A cubic curve takes three path elements, two control points and an end, so the loop
            // skips two more afterwards. Pieces start at k = 1 because `last`, the curve's start,
            // is already in the list.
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

QColor whiteAt(double opacity) {
    QColor c(Qt::white);
    c.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

// A soft fall-off of about `radius` either side of a line: three wider, fainter strokes whose
// strengths add up to `opacity` in the middle (blurring the picture every frame would cost
// far more).
constexpr double softShares[] = {0.2, 0.3, 0.5};
constexpr double softReach[] = {1.0, 0.6, 0.3};

void paintSoft(QPainter& p, const QPainterPath& path, double width, double radius, double opacity) {
    // Widest and faintest first: a 2.2 point pulse with radius 4 gets strokes 10.2, 7 and 4.6
    // points wide.
    for (int k = 0; k < 3; ++k) {
        QPen pen(whiteAt(opacity * softShares[k]), width + 2 * radius * softReach[k], Qt::SolidLine,
                 Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.drawPath(path);
    }
}

} // namespace

QPainterPath elbowPath(QPointF from, QPointF to) {
    QPainterPath path(from);
    const double x1 = from.x(), y1 = from.y(), x2 = to.x(), y2 = to.y();
    if (std::abs(x2 - x1) >= 1) {
        const double mid = (y1 + y2) / 2;
        // Half the distance across caps the radius, so the two turns never overlap: 12 points
        // across gives r = 6 and no horizontal run between them. From (0, 0) to (100, 60), r is 10
        // and the path passes (0, 20), (10, 30), (90, 30) and (100, 40). The turns need 2r of
        // height between the ends.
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
    // On a path 100 points long, 0.25 to 0.5 keeps the stretch from 25 to 50. The gaps between
    // subpaths count for nothing.
    const double start = from * total, end = to * total;
    double walked = 0;
    for (const auto& line : flatten(path)) {
        // Each subpath begins with its own moveTo, so the cut never draws a line across a gap.
        bool open = false;
        for (std::size_t i = 1; i < line.size(); ++i) {
            const QPointF a = line[i - 1], b = line[i];
            const double len = distance(a, b);
            const double a0 = walked, a1 = walked + len;
            walked = a1;
            if (a1 < start || len <= 0) continue;
            if (a0 > end) return out;
            // The point `d` along the whole path, held within this segment; the length check above
            // keeps the division from meeting zero.
            auto at = [&](double d) { return a + (b - a) * std::clamp((d - a0) / len, 0.0, 1.0); };
            if (!open) {
                out.moveTo(at(std::max(start, a0)));
                open = true;
            }
            out.lineTo(at(std::min(end, a1)));
        }
    }
    return out;
}

void paintStrokes(QPainter& p, const std::vector<StageStroke>& strokes, double blur) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    for (const auto& s : strokes) {
        if (s.path.isEmpty() || s.opacity <= 0) continue;
        if (s.glow > 0 && s.glowOpacity > 0) paintSoft(p, s.path, s.width, s.glow, s.glowOpacity);
        if (blur > 0.1) {
            // The line's ink spread over the blurred width.
            const double spread = s.width / (s.width + blur);
            paintSoft(p, s.path, s.width, blur, s.opacity * spread);
            continue;
        }
        QPen pen(whiteAt(s.opacity), s.width, Qt::SolidLine, s.cap, s.join);
        pen.setMiterLimit(10);
        if (!s.dash.isEmpty()) {
            // A pen's dashes are counted in line widths.
            QList<qreal> dashes;
            // A dash of 3 on and 4 off at width 1.1 becomes about 2.73 and 3.64.
            for (auto d : s.dash) dashes.push_back(d / s.width);
            pen.setDashPattern(dashes);
        }
        p.setPen(pen);
        p.drawPath(s.path);
    }
}

void StrokeCanvas::paint(QPainter& painter, const std::vector<StageStroke>& strokes, double blur) {
    std::vector<StageStroke> still, glowing;
    for (const auto& s : strokes) (s.glow > 0 ? glowing : still).push_back(s);
    auto* device = painter.device();
    const double ratio = device->devicePixelRatioF();
    const QSize pixels(device->width(), device->height());
    const QTransform transform = painter.worldTransform();
    // Whatever shapes the picture is compared here: strokes, blur, transform, pixel size and
    // ratio. The initial blur of -1 matches no real blur, so the first paint fills the image.
    if (still != stillStrokes_ || blur != stillBlur_ || transform != stillTransform_ ||
        still_.size() != pixels || still_.devicePixelRatio() != ratio) {
        still_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        still_.setDevicePixelRatio(ratio);
        still_.fill(Qt::transparent);
        QPainter p(&still_);
        p.setTransform(transform);
        paintStrokes(p, still, blur);
        p.end();
        stillStrokes_ = std::move(still);
        stillBlur_ = blur;
        stillTransform_ = transform;
    }
    painter.save();
    // The image was painted with the transform already applied; leaving it on would move the lines
    // twice.
    painter.resetTransform();
    painter.drawImage(QPointF(0, 0), still_);
    painter.restore();
    paintStrokes(painter, glowing, blur);
}

} // namespace didid
