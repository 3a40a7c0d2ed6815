#pragma once

// A looping fade of one value (an opacity): from `from` to `to` and back, each way over
// `duration` ms eased in and out, after `pause` ms held before each way. Every running pulse
// of the application steps on one shared clock, about 15 times a second: a breathing dot
// needs no more, and a window of 32 working employees then draws a quarter of the frames
// its pulses would ask of the render loop (a frame visits the whole scene however small
// its change: at 20 steps a second, the pulses were a tenth of a streaming chat's cost).
// Each pulse keeps its own phase, starting at `from`. Stopped, `value` rests at `from`.
// Given the item it fades (`target`), it holds its value while none of that item is in
// sight (scrolled out of a clipping view, or outside the window): a list of working rows
// longer than its view then draws only the rows shown. Main thread only.

#include "ui/model/Beat.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

namespace didid {

class PulseFade : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(double from MEMBER from_ NOTIFY shapeChanged)
    Q_PROPERTY(double to MEMBER to_ NOTIFY shapeChanged)
    Q_PROPERTY(int duration MEMBER duration_ NOTIFY shapeChanged)
    Q_PROPERTY(int pause MEMBER pause_ NOTIFY shapeChanged)
    Q_PROPERTY(double value READ value NOTIFY valueChanged)
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)

public:
    // The shared clock's step: it steps on multiples of it on the interface's beat
    // (ui/model/Beat.h).
    static constexpr int kStepMs = beat::kPulseStepMs;

    explicit PulseFade(QObject* parent = nullptr);
    ~PulseFade() override;

    bool running() const { return running_; }
    void setRunning(bool on);
    double value() const { return value_; }
    QQuickItem* target() const { return target_; }
    void setTarget(QQuickItem* item);

    // Whether some of `item` lies in its window's view: inside the window and inside every
    // clipping item it lies in (an item in no window counts as seen).
    static bool inView(const QQuickItem* item);

    // The value `ms` after the start of a pulse of this shape.
    static double at(double from, double to, int duration, int pause, int64_t ms);
    // How many pulses run now (the clock steps only while some do).
    static int runningCount();

Q_SIGNALS:
    void runningChanged();
    void shapeChanged();
    void valueChanged();
    void targetChanged();

private:
    friend class PulseFadeClock;
    void step(int64_t now);
    void setValue(double v);

    bool running_ = false;
    double from_ = 1;
    double to_ = 0.45;
    int duration_ = 900;
    int pause_ = 0;
    double value_ = 1;
    QPointer<QQuickItem> target_;
    // The clock's time when it started running.
    int64_t started_ = 0;
};

} // namespace didid
