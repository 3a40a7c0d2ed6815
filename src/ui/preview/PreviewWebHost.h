#pragma once

// Hosts the web view of an HTML preview, with the page's scripts off: a private,
// off-the-record profile per page whose requests pass only for the page's own file
// (PreviewWebRule), made by the web engine's
// plugin when the application wired one. Without it (tests, a missing engine) the host
// stays empty and says so through `available`. A raised `version` reloads the same page,
// bypassing caches; another address loads afresh. Main thread only.

#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace didid {

class PreviewWebHost : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY inputChanged)
    Q_PROPERTY(int version READ version WRITE setVersion NOTIFY inputChanged)
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)

public:
    // Makes the profile of a preview of `page` (null when no engine can be had).
    using ProfileMaker = std::function<QObject*(const QUrl& page)>;
    static void setProfileMaker(ProfileMaker maker);

    explicit PreviewWebHost(QQuickItem* parent = nullptr);
    ~PreviewWebHost() override;

    QUrl url() const { return url_; }
    void setUrl(const QUrl& url);
    int version() const { return version_; }
    void setVersion(int version);
    bool available() const { return available_; }

Q_SIGNALS:
    void inputChanged();
    void availableChanged();

protected:
    void componentComplete() override;

private:
    void update();

    QUrl url_;
    int version_ = -1;
    QUrl loadedUrl_;
    int loadedVersion_ = -1;
    bool available_ = true;
    QPointer<QObject> profile_;
    QPointer<QQuickItem> view_;
};

} // namespace didid
