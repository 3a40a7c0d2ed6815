/*
 * Decides once per window whether its pixels come from the processor: the constructor settles it
 * from the graphics API, or for OpenGL leaves it to a one-time query on the render thread, whose
 * answer learn() stores on the object's own thread.
 */
#include "ui/design/CpuRaster.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <array>

namespace didid {

CpuRaster* CpuRaster::of(QQuickWindow* window) {
    if (!window) return nullptr;
    if (auto* found = window->findChild<CpuRaster*>(QString(), Qt::FindDirectChildrenOnly)) return found;
    return new CpuRaster(window);
}

bool CpuRaster::rasterisesOnCpu(std::string_view renderer) {
    static constexpr std::array<std::string_view, 5> names{"llvmpipe", "softpipe", "swrast", "Software Rasterizer",
                                                           "SwiftShader"};
    // A case-sensitive substring match, since drivers add details to the name: "llvmpipe (LLVM
    // 15.0, 256 bits)" still matches "llvmpipe".
    for (auto name : names)
        if (renderer.find(name) != std::string_view::npos) return true;
    return false;
}

CpuRaster::CpuRaster(QQuickWindow* window) : QObject(window) {
    auto* renderer = window->rendererInterface();
    const auto api = renderer ? renderer->graphicsApi() : QQuickWindow::graphicsApi();
    if (api == QSGRendererInterface::Software) {
        cpu_ = true;
        return;
    }
    if (api != QSGRendererInterface::OpenGL) return;
    // Read where the context is current: on the render thread, the main one waiting on it.
    sync_ = connect(
        window, &QQuickWindow::beforeSynchronizing, this,
        [this] {
            // The signal comes with every frame, and more frames may pass before the queued
            // learn() disconnects it; the atomic flag lets only the first one query.
            if (asked_.exchange(true)) return;
            auto* context = QOpenGLContext::currentContext();
            const auto* name = context ? context->functions()->glGetString(GL_RENDERER) : nullptr;
            const bool cpu = name && rasterisesOnCpu(reinterpret_cast<const char*>(name));
            // Queued because cpu_ is a plain bool that the render thread must not write.
            QMetaObject::invokeMethod(this, [this, cpu] { learn(cpu); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
}

void CpuRaster::learn(bool cpu) {
    disconnect(sync_);
    // A graphics card's answer equals the initial false, so nothing is signalled.
    if (cpu == cpu_) return;
    cpu_ = cpu;
    Q_EMIT cpuChanged();
}

} // namespace didid
