#pragma once

// The Apps page's own state over the apps centre: the search text, the chosen catalogue
// category and the connection whose just-connected sheet is open, the texts derived from
// the centre, and the page's two jobs (the catalogue load, held back while the CEO types,
// and the synchronisation with the service). Everything it lists comes from the centre.
// Main thread only.

#include "ui/app/AppBound.h"
#include "ui/model/PageModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <cstdint>
#include <memory>

namespace didid {

class AppModel;
class AppsCenter;
class UiTimers;

// True when the text holds more than spaces and tabs.
bool appsSearching(const QString& query);
// "Nothing connected yet" or "3 connected".
QString appsSubtitle(size_t active);

// What the catalogue shows in place of its grid: nothing ("grid"), a progress line
// ("loading"), the load's error ("error") or the no-match line ("empty").
struct AppsCatalogStatus {
    QString kind;
    QString text;
    bool operator==(const AppsCatalogStatus&) const = default;
};
AppsCatalogStatus appsCatalogStatus(bool catalogEmpty, bool loading, const QString& error,
                                    const QString& query);

// The action at a catalogue tile's trailing end: "" (none), "spinner", "connect",
// "connectDisabled" or "setup".
QString catalogTileAction(const QString& status, const QString& connecting, const QString& slug,
                          bool connectable, bool hovering);

class AppsPageModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(didid::AppsCenter* apps READ apps WRITE setApps NOTIFY appsChanged)
    Q_MOC_INCLUDE("ui/services/AppsCenter.h")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // The chosen category's identifier; empty for "Popular".
    Q_PROPERTY(QString category READ category WRITE setCategory NOTIFY categoryChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY queryChanged)
    Q_PROPERTY(bool locked READ locked NOTIFY appsStateChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY appsStateChanged)
    Q_PROPERTY(bool showConnected READ showConnected NOTIFY appsStateChanged)
    Q_PROPERTY(int connectionCount READ connectionCount NOTIFY appsStateChanged)
    // {id, name}: "Popular" (id "") and the first twelve categories.
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY appsStateChanged)
    Q_PROPERTY(QString statusKind READ statusKind NOTIFY appsStateChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY appsStateChanged)
    Q_PROPERTY(bool showMore READ showMore NOTIFY appsStateChanged)
    // Slug to connection status ("pending", "active", "failed") for the tiles.
    Q_PROPERTY(QVariantMap statuses READ statuses NOTIFY appsStateChanged)
    // The slug whose just-connected sheet is open; empty for none.
    Q_PROPERTY(QString access READ access NOTIFY accessChanged)

public:
    static constexpr std::chrono::milliseconds kTypingPause{280};
    static constexpr int kMaxTabs = 12;

    explicit AppsPageModel(QObject* parent = nullptr);
    // `apps` null: the page waits for one to be set. `timers` null: real timers.
    AppsPageModel(AppModel* model, AppsCenter* apps, std::shared_ptr<UiTimers> timers,
                  QObject* parent = nullptr);
    ~AppsPageModel() override;

    AppsCenter* apps() const { return apps_; }
    void setApps(AppsCenter* apps);
    QString query() const { return query_; }
    void setQuery(const QString& q);
    QString category() const { return category_; }
    void setCategory(const QString& c);
    bool searching() const { return appsSearching(query_); }
    bool locked() const;
    QString subtitle() const;
    bool showConnected() const;
    int connectionCount() const;
    QVariantList tabs() const;
    AppsCatalogStatus status() const;
    QString statusKind() const { return status().kind; }
    QString statusText() const { return status().text; }
    bool showMore() const;
    QVariantMap statuses() const;
    QString access() const { return access_; }

    Q_INVOKABLE void loadMore();
    Q_INVOKABLE void dismissError();
    Q_INVOKABLE void closeSheet();
    // The locked page's button: the settings page on its apps section.
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE static QString tileAction(const QString& status, const QString& connecting,
                                          const QString& slug, bool connectable, bool hovering) {
        return catalogTileAction(status, connecting, slug, connectable, hovering);
    }
    // Where "Set up" sends the CEO: the service's dashboard.
    Q_INVOKABLE static QString dashboardUrl() { return QStringLiteral("https://platform.composio.dev"); }
    Q_INVOKABLE void openDashboard();

Q_SIGNALS:
    void appsChanged();
    void queryChanged();
    void categoryChanged();
    void appsStateChanged();
    void accessChanged();

private:
    void keyChanged();
    void connectChanged();
    void restartCatalog();
    void runSync();

    QPointer<AppsCenter> apps_;
    std::shared_ptr<UiTimers> timers_;
    QString query_;
    QString category_;
    QString access_;
    QString seenJust_;
    bool ok_ = false;
    // A newer catalogue job makes an older one's wait end silently.
    uint64_t catalogJob_ = 0;
    QList<QMetaObject::Connection> links_;
};

} // namespace didid
