/*
 * Paints a rounded outline shaded from a top to a bottom colour. The setters skip equal values and
 * otherwise go through `changed`, which asks for a repaint and emits the one signal that all four
 * properties share.
 */
#include "ui/tour/people/GradientRim.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <algorithm>

namespace didid {

GradientRim::GradientRim(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void GradientRim::changed() {
    update();
    Q_EMIT looksChanged();
}

void GradientRim::setRadius(double v) {
    if (v == radius_) return;
    radius_ = v;
    changed();
}

void GradientRim::setLineWidth(double v) {
    if (v == lineWidth_) return;
    lineWidth_ = v;
    changed();
}

void GradientRim::setTopColor(const QColor& c) {
    if (c == top_) return;
    top_ = c;
    changed();
}

void GradientRim::setBottomColor(const QColor& c) {
    if (c == bottom_) return;
    bottom_ = c;
    changed();
}

void GradientRim::paint(QPainter* painter) {
    const double w = width();
    const double h = height();
    // Leaves early when no room remains inside the line, which also keeps the upper bound of the
    // clamp below from going negative.
    if (w <= lineWidth_ || h <= lineWidth_ || lineWidth_ <= 0) return;
    QLinearGradient shade(0, 0, 0, h);
    shade.setColorAt(0, top_);
    shade.setColorAt(1, bottom_);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QBrush(shade), lineWidth_));
    painter->setBrush(Qt::NoBrush);
    // The line lies inside the item, as a border does.
    const double half = lineWidth_ / 2;
    const QRectF inner(half, half, w - lineWidth_, h - lineWidth_);
    // The pen runs along the middle of the line, so radius 12 with a line of 2 uses 11 here and
    // the outer edge still turns at 12.
    const double r = std::clamp(radius_ - half, 0.0, std::min(inner.width(), inner.height()) / 2);
    painter->drawRoundedRect(inner, r, r);
}

} // namespace didid
