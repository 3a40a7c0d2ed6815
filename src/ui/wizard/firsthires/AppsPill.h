#pragma once

// The apps pill of a first-hires line: which of the workspace's active app connections a
// person is given, as up to three logos and a count, with the names as its tooltip. Ids
// that name no active connection are neither shown nor counted, and stay in the set.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <set>
#include <string>
#include <vector>

namespace didid {

struct AppsPillApp {
    std::string id;
    std::string name;
    std::string logoUrl;
    bool operator==(const AppsPillApp&) const = default;
};

struct AppsPillFace {
    std::vector<AppsPillApp> logos; // the first three chosen
    std::string more;               // "+2" for five chosen, else empty
    std::string tooltip;
    bool operator==(const AppsPillFace&) const = default;
};

// `active`: the workspace's active connections in the apps centre's order.
AppsPillFace appsPillFace(const std::vector<AppsPillApp>& active, const std::set<std::string>& selection);
// The set with `id` taken out when it is there, else put in.
std::set<std::string> appsToggled(std::set<std::string> selection, const std::string& id);

class AppsPillModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // {id, name, logoUrl} per active connection.
    Q_PROPERTY(QVariantList active READ active WRITE setActive NOTIFY changed)
    Q_PROPERTY(QStringList selection READ selection WRITE setSelection NOTIFY changed)
    // {id, name, logoUrl, chosen} per active connection, for the chooser.
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
    Q_PROPERTY(QVariantList logos READ logos NOTIFY changed)
    Q_PROPERTY(QString more READ more NOTIFY changed)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY changed)

public:
    explicit AppsPillModel(QObject* parent = nullptr) : QObject(parent) {}

    QVariantList active() const { return active_; }
    void setActive(const QVariantList& active);
    QStringList selection() const { return selection_; }
    void setSelection(const QStringList& selection);
    QVariantList chips() const;
    QVariantList logos() const;
    QString more() const;
    QString tooltip() const;

    // The selection after a click on the chip of `id`.
    Q_INVOKABLE QStringList toggled(const QString& id) const;

Q_SIGNALS:
    void changed();

private:
    std::vector<AppsPillApp> apps() const;
    std::set<std::string> chosen() const;
    AppsPillFace face() const { return appsPillFace(apps(), chosen()); }

    QVariantList active_;
    QStringList selection_;
};

} // namespace didid
