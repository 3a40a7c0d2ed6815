#include "ui/design/PulseDots.h"

#include <QPainter>

#include <cmath>

namespace didid {

PulseDots::PulseDots(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitWidth(3 * kDot + 2 * kSpacing);
    setImplicitHeight(kDot);
    for (int i = 0; i < 3; ++i) {
        auto& pulse = pulses_[size_t(i)];
        pulse.setProperty("from", 0.25);
        pulse.setProperty("to", 1.0);
        pulse.setProperty("duration", kDuration);
        pulse.setProperty("pause", i * kStagger);
        pulse.setTarget(this);
        // The three step on one tick of the shared clock: one repaint.
        connect(&pulse, &PulseFade::valueChanged, this, [this] { update(); });
    }
}

void PulseDots::setColor(const QColor& c) {
    if (c == color_) return;
    color_ = c;
    update();
    Q_EMIT colorChanged();
}

void PulseDots::setRunning(bool on) {
    if (on == running_) return;
    running_ = on;
    for (auto& pulse : pulses_) pulse.setRunning(on);
    update();
    Q_EMIT runningChanged();
}

double PulseDots::strength(int i) const { return running_ ? pulses_[size_t(i)].value() : 1.0; }

// Each dot is drawn once into a small picture and stamped at its strength at every step:
// rasterising three smooth circles fifteen times a second for every working row cost more
// than the rest of such a frame's painting.
void PulseDots::paint(QPainter* painter) {
    const double step = width() > 0 ? (width() - kDot) / 2 : kDot + kSpacing;
    const double y = (height() - kDot) / 2;
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    for (int i = 0; i < 3; ++i) {
        const QPointF at(i * step, y);
        const QPointF whole(std::floor(at.x()), std::floor(at.y()));
        QImage& stamp = stamps_[size_t(i)];
        const QPointF offset = at - whole;
        if (stamp.isNull() || stampColor_ != color_ || stamp.devicePixelRatio() != ratio || stampOffsets_[size_t(i)] != offset) {
            const int side = int(std::ceil((kDot + 1) * ratio));
            stamp = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
            stamp.setDevicePixelRatio(ratio);
            stamp.fill(Qt::transparent);
            QPainter dot(&stamp);
            dot.setRenderHint(QPainter::Antialiasing);
            dot.setPen(Qt::NoPen);
            dot.setBrush(color_);
            dot.drawEllipse(QRectF(offset, QSizeF(kDot, kDot)));
            stampOffsets_[size_t(i)] = offset;
        }
        painter->setOpacity(strength(i));
        painter->drawImage(whole, stamp);
    }
    stampColor_ = color_;
}

} // namespace didid
