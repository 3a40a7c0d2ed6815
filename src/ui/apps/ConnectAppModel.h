#pragma once

// The logic of the connect popover: the first catalogue apps for the search as rows with
// "Add" (already connected) or "Connect", the message of an empty list, the app whose
// browser sign-in is being waited for, and the hand-off of an app whose connection just
// completed. The search waits a moment after each keystroke; an empty one loads at once.
// Everything lives in the apps centre; this keeps only the search text. Main thread only.

#include "ui/services/AppsCenter.h"
#include "ui/model/KeyedListModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <string>
#include <vector>

namespace didid {

struct ConnectAppRow {
    std::string slug, name, summary, logo;
    // Connected and usable: the row adds it without a sign-in.
    bool active = false;
    bool operator==(const ConnectAppRow&) const = default;
};

class ConnectAppModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(didid::AppsCenter* apps READ apps WRITE setApps NOTIFY appsChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QObject* rows READ rows CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    // The app being signed in to, when it is in the catalogue; empty otherwise.
    Q_PROPERTY(QString waitingSlug READ waitingSlug NOTIFY changed)
    Q_PROPERTY(QString waitingName READ waitingName NOTIFY changed)
    Q_PROPERTY(QString waitingLogo READ waitingLogo NOTIFY changed)
    // A sign-in runs: every "Connect" is disabled.
    Q_PROPERTY(bool connectLocked READ connectLocked NOTIFY changed)

public:
    static constexpr int kRows = 30;
    static constexpr int kDelayMs = 280;

    explicit ConnectAppModel(QObject* parent = nullptr);
    ~ConnectAppModel() override;

    AppsCenter* apps() const { return apps_; }
    void setApps(AppsCenter* apps);
    const QString& query() const { return query_; }
    void setQuery(const QString& query);
    QObject* rows() const { return rows_.get(); }
    const std::vector<ConnectAppRow>& items() const { return rows_->items(); }
    QString emptyText() const;
    QString waitingSlug() const;
    QString waitingName() const;
    QString waitingLogo() const;
    bool connectLocked() const { return apps_ && apps_->connecting().has_value(); }

    // "Add" hands the slug over; "Connect" starts the sign-in (nothing while one runs).
    Q_INVOKABLE void choose(const QString& slug);
    // Stops the running sign-in; the error line stays as it is.
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void appsChanged();
    void queryChanged();
    void changed();
    // An app became usable: chosen with "Add" or just connected.
    void connected(const QString& slug);

private:
    void search();
    void rebuild();
    void connectChanged();
    const ComposioApp* waiting() const;

    QPointer<AppsCenter> apps_;
    std::vector<QMetaObject::Connection> watching_;
    QString query_;
    QTimer delay_;
    std::optional<std::string> lastJust_;
    std::unique_ptr<KeyedListModel<ConnectAppRow>> rows_;
};

} // namespace didid
