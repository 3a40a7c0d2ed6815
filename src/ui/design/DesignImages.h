#pragma once

// Pictures the design system draws, served to QML as image://design/<kind>/<id>:
// mesh/<nine colours> (the smooth background mesh; with ?corner=<fraction> cut to a
// rounded square at the size asked for), glow/<rrggbb>?alpha=<a>&x=<fraction>&y=<fraction>&
// radius=<pixels> (a round glow, at the size asked for) and avatar/<key> (a fetched avatar
// picture).

#include "ui/design/Rgb.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSize>
#include <QString>

#include <vector>

class QQmlEngine;

namespace didid {

struct DesignImages {
    // Adds the provider to the engine once (safe to call repeatedly). Also makes the
    // text font the application's default.
    static void install(QQmlEngine* engine);
    // The id of nine colours for image://design/mesh/<id>.
    static QString meshId(const std::vector<Rgba>& colors);
    // The mesh drawn at size × size pixels: each axis interpolated through its three
    // control colours with a quadratic, so the picture passes through every colour.
    static QImage meshImage(const std::vector<Rgba>& nine, int size);
    // The picture with its corners cut away (transparent) on a radius of `corner` times
    // its shorter side: rounded shapes without a layer, which some renderers draw blank.
    static QImage roundedCut(const QImage& picture, double corner);
    // A picture of `size` with a round glow in it: `tone` at `alpha` at `centre` (pixels),
    // fading evenly to nothing `radius` pixels out (premultiplied). Drawn unscaled, it costs
    // what a plain picture of the window costs, not a painting of the gradient.
    static QImage glowImage(const QColor& tone, double alpha, QSize size, QPointF centre, double radius);
    static QImage fromId(const QString& id, const QSize& requested = {});
};

} // namespace didid
