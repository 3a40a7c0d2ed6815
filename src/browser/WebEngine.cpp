#include "browser/WebEngine.h"

#include "core/browser/BrowserHub.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibrary>
#include <QQuickWindow>

namespace didid {

namespace {

// Beside an installed executable's folder (bin/ and lib/didid/), and the same way up from
// the build's app/, tests/ and bench/ folders.
QString webEnginePluginPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/didid/libdidid_webengine.so");
}

} // namespace

void prepareWebEngine() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    auto api = QQuickWindow::graphicsApi();
    if (api != QSGRendererInterface::OpenGL && api != QSGRendererInterface::Vulkan)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
}

WebEngineProfiles& webEngine() {
    static WebEngineProfiles* profiles = nullptr;
    if (profiles) return *profiles;
    // Never unloaded: the engine cannot be taken out of a process once it ran.
    QLibrary library(webEnginePluginPath());
    library.setLoadHints(QLibrary::PreventUnloadHint);
    auto entry = reinterpret_cast<WebEngineEntry>(library.resolve(webEngineEntryName));
    if (!entry) throw BrowserError("Couldn't start the browser engine: " + library.errorString().toStdString());
    profiles = entry();
    return *profiles;
}

bool webEngineLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    return maps.readAll().contains("libQt6WebEngineCore");
}

} // namespace didid
