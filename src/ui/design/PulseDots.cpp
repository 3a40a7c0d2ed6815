#include "ui/design/PulseDots.h"

#include <QPainter>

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

void PulseDots::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color_);
    const double step = width() > 0 ? (width() - kDot) / 2 : kDot + kSpacing;
    const double y = (height() - kDot) / 2;
    for (int i = 0; i < 3; ++i) {
        painter->setOpacity(strength(i));
        painter->drawEllipse(QRectF(i * step, y, kDot, kDot));
    }
}

} // namespace didid
