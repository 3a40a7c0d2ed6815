// The plugin that brings in the web engine (see browser/WebEngine.h).

#include "browser/WebEngine.h"
#include "ui/preview/PreviewWebRule.h"

#include <QNetworkCookie>
#include <QtWebEngineCore/QWebEngineCookieStore>
#include <QtWebEngineCore/QWebEngineUrlRequestInterceptor>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

namespace {

// Refuses every request of a preview but its own page.
class PreviewInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
    PreviewInterceptor(QUrl page, QObject* parent) : QWebEngineUrlRequestInterceptor(parent), page_(std::move(page)) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        // Requests that pass the rule are left untouched and go on as usual.
        if (!didid::PreviewWebRule::allows(page_, info.requestUrl())) info.block(true);
    }

private:
    QUrl page_;
};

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
        // The profile is the context object, so both callbacks are disconnected when it is
        // destroyed.
        QObject::connect(cookies, &QWebEngineCookieStore::cookieAdded, profile, std::move(added));
        QObject::connect(cookies, &QWebEngineCookieStore::cookieRemoved, profile, std::move(removed));
        // Comes after the connections because stored cookies are reported through cookieAdded;
        // loading first could let some go by unheard.
        cookies->loadAllCookies();
        // Created without a parent, so its lifetime is up to the caller.
        return profile;
    }

    void deleteCookie(QObject* profile, const QNetworkCookie& cookie) override {
        // The cast gives null for a null pointer or another kind of object, and the call then does
        // nothing.
        if (auto* p = qobject_cast<QQuickWebEngineProfile*>(profile)) p->cookieStore()->deleteCookie(cookie);
    }

    QObject* makePreviewProfile(const QUrl& page) override {
        // No storage name: off the record, nothing kept or shared with another view.
        auto* profile = new QQuickWebEngineProfile();
        profile->setOffTheRecord(true);
        profile->setHttpCacheType(QQuickWebEngineProfile::MemoryHttpCache);
        profile->setPersistentCookiesPolicy(QQuickWebEngineProfile::NoPersistentCookies);
        // Setting an interceptor doesn't hand over ownership; having the profile as parent makes
        // the interceptor go away with it.
        profile->setUrlRequestInterceptor(new PreviewInterceptor(page, profile));
        return profile;
    }
};

} // namespace

// C linkage keeps the symbol name unmangled and the visibility attribute exports it, so it can be
// looked up by name. The static is built on the first call and shared by later ones; callers must
// not delete it.
extern "C" __attribute__((visibility("default"))) didid::WebEngineProfiles* didid_webengine_profiles() {
    static Profiles profiles;
    return &profiles;
}
