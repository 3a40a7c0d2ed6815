#pragma once

// Three small dots that pulse one after another, drawn as one picture: a step of their
// pulses changes one small rectangle of the window, not three. A window of many working
// employees shows a row of them for each, and the software renderer's cost of a frame
// grows with the number of separate rectangles it changed. Main thread only.

#include "ui/design/PulseFade.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <array>

namespace didid {

class PulseDots : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // Off: the dots stand still at full strength.
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)

public:
    static constexpr double kDot = 3.5;
    static constexpr double kSpacing = 2.5;
    // Each dot's pulse: 0.25 to 1 and back over 500 ms each way, the next one 150 ms later.
    static constexpr int kDuration = 500;
    static constexpr int kStagger = 150;

    explicit PulseDots(QQuickItem* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& c);
    bool running() const { return running_; }
    void setRunning(bool on);
    // The strength dot `i` is drawn at.
    double strength(int i) const;

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void colorChanged();
    void runningChanged();

private:
    QColor color_;
    bool running_ = false;
    std::array<PulseFade, 3> pulses_;
    // Each dot drawn once at its place within a pixel, for the colour it was drawn in.
    std::array<QImage, 3> stamps_;
    std::array<QPointF, 3> stampOffsets_;
    QColor stampColor_;
};

} // namespace didid
