// The plugin that brings in the web engine (see browser/WebEngine.h).

#include "browser/WebEngine.h"

#include <QNetworkCookie>
#include <QtWebEngineCore/QWebEngineCookieStore>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

namespace {

class Profiles final : public didid::WebEngineProfiles {
public:
    QObject* makeProfile(const QString& storageName, const QString& storagePath, const QString& cachePath,
                         std::function<void(const QNetworkCookie&)> added,
                         std::function<void(const QNetworkCookie&)> removed) override {
        auto* profile = new QQuickWebEngineProfile();
        profile->setStorageName(storageName);
        profile->setOffTheRecord(false);
        profile->setPersistentStoragePath(storagePath);
        profile->setCachePath(cachePath);
        auto* cookies = profile->cookieStore();
        QObject::connect(cookies, &QWebEngineCookieStore::cookieAdded, profile, std::move(added));
        QObject::connect(cookies, &QWebEngineCookieStore::cookieRemoved, profile, std::move(removed));
        cookies->loadAllCookies();
        return profile;
    }

    void deleteCookie(QObject* profile, const QNetworkCookie& cookie) override {
        if (auto* p = qobject_cast<QQuickWebEngineProfile*>(profile)) p->cookieStore()->deleteCookie(cookie);
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) didid::WebEngineProfiles* didid_webengine_profiles() {
    static Profiles profiles;
    return &profiles;
}
