/*
 * Splits the choice of renderer into gathering and judging: apply() fills a Facts from the
 * platform name, the environment and a throwaway OpenGL context, and drawsInSoftware() decides
 * from those facts. Any fact that is missing or fails to be read leaves Qt's own choice standing,
 * since nothing is set in that case.
 */
#include "ui/design/RendererChoice.h"

#include "ui/design/CpuRaster.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <array>
#include <cstdio>
#include <string_view>

namespace didid::renderer_choice {

namespace {

bool backendInEnvironment() {
    // A variable set to an empty string counts as no choice.
    for (const char* name : {"QT_QUICK_BACKEND", "QMLSCENE_DEVICE", "QSG_RHI_BACKEND"})
        if (!qEnvironmentVariableIsEmpty(name)) return true;
    return false;
}

// GL_RENDERER of a context made for the purpose, or nothing without OpenGL.
bool readRenderer(std::string& renderer) {
    QOffscreenSurface surface;
    surface.create();
    if (!surface.isValid()) return false;
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface)) return false;
    const auto* name = context.functions()->glGetString(GL_RENDERER);
    // Copied while the context is still current, as the string belongs to OpenGL; on null,
    // `renderer` stays as it was.
    if (name) renderer = reinterpret_cast<const char*>(name);
    context.doneCurrent();
    return name != nullptr;
}

// Whether the platform draws windows on a display, where an OpenGL renderer can be read
// (offscreen ones are left to Qt).
bool onDisplay(std::string_view platform) {
    static constexpr std::array<std::string_view, 4> names{"xcb", "wayland", "wayland-egl", "eglfs"};
    // Names must match whole: "wayland-egl" needs its own entry beside "wayland", and "offscreen"
    // matches none.
    for (auto name : names)
        if (platform == name) return true;
    return false;
}

} // namespace

bool drawsInSoftware(const Facts& facts) {
    return !facts.backendChosen && onDisplay(facts.platform) && facts.probed &&
           CpuRaster::rasterisesOnCpu(facts.glRenderer);
}

void apply() {
    Facts facts;
    facts.platform = QGuiApplication::platformName().toStdString();
    facts.backendChosen = backendInEnvironment();
    // Skips the cost of a context when its answer could not change the decision.
    if (!facts.backendChosen && onDisplay(facts.platform)) facts.probed = readRenderer(facts.glRenderer);
    if (drawsInSoftware(facts)) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        std::fprintf(stderr,
                     "didid: drawing with the software renderer (OpenGL here is %s, on the processor)\n",
                     facts.glRenderer.c_str());
    }
}

} // namespace didid::renderer_choice
