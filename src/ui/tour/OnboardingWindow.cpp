/*
 * Sizes and places one window for the tour and puts it back afterwards. `attach` comes first, as
 * the other calls do nothing without a window, and it may record the frame to return to. `animate`
 * and `restore` then work out a target rectangle and hand it to `moveTo`, which sets it at once or
 * runs the single animation the object keeps.
 */
#include "ui/tour/OnboardingWindow.h"

#include <QEasingCurve>
#include <QGuiApplication>
#include <QScreen>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace didid {

namespace OnboardingGeometry {

// On a 1440 by 900 area, 1320 by 840 fits and lands at (60, 30); on 1280 by 800 it shrinks to 1240
// by 760 at (20, 20).
QRect centred(const QRect& visible, QSize want) {
    const int w = std::min(visible.width() - 40, want.width());
    const int h = std::min(visible.height() - 40, want.height());
    const double cx = visible.x() + visible.width() / 2.0;
    const double cy = visible.y() + visible.height() / 2.0;
    return {int(std::round(cx - w / 2.0)), int(std::round(cy - h / 2.0)), w, h};
}

QRect restored(const QRect& visible, const std::optional<QRect>& original) {
    if (original && original->width() >= rememberedWidth) return *original;
    return centred(visible, {1320, 840});
}

} // namespace OnboardingGeometry

OnboardingWindow::OnboardingWindow(QObject* parent) : QObject(parent) {}

OnboardingWindow::~OnboardingWindow() {
    if (motion_) motion_->stop();
}

void OnboardingWindow::attach(QWindow* window) {
    if (!window || window == window_) return;
    window_ = window;
    // Recorded once and never replaced, so attaching a second window keeps the first frame.
    if (!original_ && window->width() >= OnboardingGeometry::rememberedWidth) original_ = window->geometry();
}

QRect OnboardingWindow::visible() const {
    if (window_ && window_->screen()) return window_->screen()->availableGeometry();
    if (auto* screen = QGuiApplication::primaryScreen()) return screen->availableGeometry();
    return {0, 0, 1440, 900};
}

void OnboardingWindow::animate(int width, int height, int milliseconds) {
    // A full-screen window is left alone, here and in `restore`.
    if (!window_ || window_->visibility() == QWindow::FullScreen) return;
    auto target = OnboardingGeometry::centred(visible(), {width, height});
    if (target == window_->geometry()) return;
    moveTo(target, milliseconds);
}

void OnboardingWindow::restore(bool animated) {
    if (!window_ || window_->visibility() == QWindow::FullScreen) return;
    auto target = OnboardingGeometry::restored(visible(), original_);
    if (animated) return moveTo(target, 700);
    if (window_->width() < OnboardingGeometry::rememberedWidth) moveTo(target, 0);
}

void OnboardingWindow::moveTo(const QRect& target, int milliseconds) {
    // Two animations would both set the geometry. Stopping also deletes the old one, and the
    // `QPointer` then reads null.
    if (motion_) motion_->stop();
    if (milliseconds <= 0) {
        window_->setGeometry(target);
        return;
    }
    auto* motion = new QVariantAnimation(this);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.2, 0.9), QPointF(0.18, 1.0), QPointF(1, 1));
    motion->setEasingCurve(curve);
    motion->setDuration(milliseconds);
    motion->setStartValue(window_->geometry());
    motion->setEndValue(target);
    // The guarded pointer lets the window be destroyed in mid-motion.
    QPointer<QWindow> window = window_;
    connect(motion, &QVariantAnimation::valueChanged, this, [window](const QVariant& value) {
        if (window) window->setGeometry(value.toRect());
    });
    motion_ = motion;
    motion->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace didid
