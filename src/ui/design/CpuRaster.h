#pragma once

// Whether a window's pixels are drawn by the processor: under Qt's software renderer, or
// under OpenGL through a rasteriser that runs on the processor (Mesa's llvmpipe and its kin,
// where a machine has no graphics driver: virtual machines, remote desktops). There each
// layer costs the processor its every pixel in every frame, so the window's space and the
// content card's inner part are drawn as pictures composed once (`SpaceLook`,
// `CardBackdrop`). A graphics card blends the layers for next to nothing.
//
// The software renderer is known at once; an OpenGL renderer's name is read on the render
// thread as the window's first frame after the ask is synchronised, and told on the main
// thread after (`cpuChanged`). A Vulkan device is taken for a graphics card.

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <string_view>

class QQuickWindow;

namespace didid {

class CpuRaster : public QObject {
    Q_OBJECT

public:
    // The window's own, made on the first ask (a child of the window).
    static CpuRaster* of(QQuickWindow* window);
    // Whether the window is drawn by the processor; false until known.
    bool cpu() const { return cpu_; }
    // Whether an OpenGL renderer of that name (GL_RENDERER) rasterises on the processor.
    static bool rasterisesOnCpu(std::string_view renderer);

Q_SIGNALS:
    void cpuChanged();

private:
    explicit CpuRaster(QQuickWindow* window);
    void learn(bool cpu);

    bool cpu_ = false;
    std::atomic<bool> asked_{false};
    QMetaObject::Connection sync_;
};

} // namespace didid
