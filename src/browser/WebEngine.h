#pragma once

// The web engine behind the agent browsers lives in a plugin of its own
// (libdidid_webengine.so), loaded when the first browser needs it, so that starting the
// application does not load the engine's libraries. QML reaches the engine through
// "import QtWebEngine"; the few calls only its C++ interface offers go through
// WebEngineProfiles. Only Qt and standard types cross, so the plugin carries none of our
// libraries.

#include <QString>

#include <functional>

class QNetworkCookie;
class QUrl;
class QObject;

namespace didid {

class WebEngineProfiles {
public:
    virtual ~WebEngineProfiles() = default;
    // A profile that keeps its data below the two folders. `added` and `removed` hear of
    // its cookies from now on, the stored ones included (they are loaded at once).
    virtual QObject* makeProfile(const QString& storageName, const QString& storagePath, const QString& cachePath,
                                 std::function<void(const QNetworkCookie&)> added,
                                 std::function<void(const QNetworkCookie&)> removed) = 0;
    virtual void deleteCookie(QObject* profile, const QNetworkCookie& cookie) = 0;
    // An off-the-record profile for previewing the local page `page`: it keeps nothing and
    // lets only the page's own file load.
    virtual QObject* makePreviewProfile(const QUrl& page) = 0;
};

// The plugin's one entry point, by this name.
using WebEngineEntry = WebEngineProfiles* (*)();
inline constexpr const char* webEngineEntryName = "didid_webengine_profiles";

// Before the application object: lets the engine start later, when the plugin loads (it
// shares the application's OpenGL contexts and needs an OpenGL or Vulkan scene graph).
void prepareWebEngine();

// On the main thread: loads the plugin once and gives its profiles; throws BrowserError
// when it cannot be loaded.
WebEngineProfiles& webEngine();

// Whether the engine's libraries are in this process.
bool webEngineLoaded();

} // namespace didid
