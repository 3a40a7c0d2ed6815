#pragma once

// The tour takes the main window over: small and centred for the greeting, larger for the
// staged office, and given back at its earlier frame when the tour ends. The dark look and
// the window not moving by its background follow the shell's tour mode; this holder only
// sizes and places. Main thread only.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QVariantAnimation;

namespace didid {

namespace OnboardingGeometry {
// A window of `want` centred on `visible`, at least 20 points from each edge.
QRect centred(const QRect& visible, QSize want);
// Where the window goes back to: the remembered frame when it was at least 900 wide,
// else 1320 by 840 centred (smaller on a small screen).
QRect restored(const QRect& visible, const std::optional<QRect>& original);
// A frame this narrow is not remembered, and a restore without animation grows only it.
inline constexpr int rememberedWidth = 900;
} // namespace OnboardingGeometry

class OnboardingWindow : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit OnboardingWindow(QObject* parent = nullptr);
    ~OnboardingWindow() override;

    // Holds the window; the first one at least 900 wide has its frame remembered.
    Q_INVOKABLE void attach(QWindow* window);
    // Resizes the held window to width by height, centred on its screen's available area.
    Q_INVOKABLE void animate(int width, int height, int milliseconds);
    Q_INVOKABLE void restore(bool animated);

    QWindow* window() const { return window_; }
    std::optional<QRect> original() const { return original_; }

private:
    QRect visible() const;
    void moveTo(const QRect& target, int milliseconds);

    QPointer<QWindow> window_;
    std::optional<QRect> original_;
    QPointer<QVariantAnimation> motion_;
};

} // namespace didid
