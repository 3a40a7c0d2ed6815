#pragma once

// The logic of the app chooser: one chip per active connection of the open workspace,
// chosen when its slug is in the caller's selection. Clicking a chip adds or removes its
// slug; slugs of apps that are not connected stay in the selection untouched. An app
// connected from the chooser's popover is added at once, even before its chip shows.
// Main thread only.

#include "ui/services/AppsCenter.h"
#include "ui/model/KeyedListModel.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <string>
#include <vector>

namespace didid {

struct AppChoice {
    std::string slug, name, logoURL;
    bool chosen = false;
    bool operator==(const AppChoice&) const = default;
};

class AppChooserModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(didid::AppsCenter* apps READ apps WRITE setApps NOTIFY appsChanged)
    Q_PROPERTY(QStringList selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(QObject* chips READ chips CONSTANT)
    Q_PROPERTY(QString addLabel READ addLabel NOTIFY chipsChanged)

public:
    explicit AppChooserModel(QObject* parent = nullptr);
    ~AppChooserModel() override;

    AppsCenter* apps() const { return apps_; }
    void setApps(AppsCenter* apps);
    const QStringList& selection() const { return selection_; }
    void setSelection(const QStringList& selection);
    QObject* chips() const { return chips_.get(); }
    const std::vector<AppChoice>& choices() const { return chips_->items(); }
    // "Connect an app" without any active connection, else "Connect another".
    QString addLabel() const;

    // Adds the slug when absent, else removes it; tells `edited`.
    Q_INVOKABLE void toggle(const QString& slug);
    // An app that became usable through the connect popover: chosen (once).
    Q_INVOKABLE void addConnected(const QString& slug);

    // The selection after a click on `slug`.
    static QStringList toggled(const QStringList& selection, const QString& slug);

Q_SIGNALS:
    void appsChanged();
    void selectionChanged();
    void chipsChanged();
    // The CEO changed the selection; the caller keeps it.
    void edited(const QStringList& selection);

private:
    void rebuild();
    void change(QStringList next);

    QPointer<AppsCenter> apps_;
    QMetaObject::Connection watching_;
    QStringList selection_;
    std::unique_ptr<KeyedListModel<AppChoice>> chips_;
    bool anyActive_ = false;
};

} // namespace didid
