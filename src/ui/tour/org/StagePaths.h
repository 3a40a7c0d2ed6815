#pragma once

// Lines of the tour's stage: the rounded elbow every reporting line and connector takes,
// cutting a path to a fraction of its length (lines grow in, pulses run along them), and
// the stroke list a painted layer draws.

#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QTransform>

class QPainter;
#include <vector>

namespace didid {

// Down from `from`, a turn of at most 10 points into the horizontal run halfway down, a
// turn back down and on to `to`; a straight line when the ends are less than a point apart
// across.
QPainterPath elbowPath(QPointF from, QPointF to);

// The part of `path` between the fractions `from` and `to` of its length (clamped to 0…1),
// as a polyline; empty when nothing is left.
QPainterPath trimmedPath(const QPainterPath& path, double from, double to);

// The length of a path as trimmedPath measures it.
double pathLength(const QPainterPath& path);

// One white stroke of a painted stage layer.
struct StageStroke {
    QPainterPath path;
    double opacity = 1;
    double width = 1;
    Qt::PenCapStyle cap = Qt::RoundCap;
    Qt::PenJoinStyle join = Qt::RoundJoin;
    QList<qreal> dash; // on, off, … in points; empty for a solid line
    double glow = 0;   // radius of a soft white halo under the stroke, 0 for none
    double glowOpacity = 0;

    bool operator==(const StageStroke&) const = default;
};

// Paints the strokes in order; `blur` above 0.1 softens every line as a blur of about that
// radius would.
void paintStrokes(QPainter& painter, const std::vector<StageStroke>& strokes, double blur);

// Paints strokes frame after frame, keeping a picture of the plain ones (those without a
// glow: the lines, still while pulses run along them) and drawing only the glowing ones
// anew; the glowing ones come out on top.
class StrokeCanvas {
public:
    void paint(QPainter& painter, const std::vector<StageStroke>& strokes, double blur);

private:
    QImage still_;
    std::vector<StageStroke> stillStrokes_;
    double stillBlur_ = -1;
    QTransform stillTransform_;
};

} // namespace didid
