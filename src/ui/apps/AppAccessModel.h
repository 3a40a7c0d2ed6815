#pragma once

// Who of the open workspace may use one connected app: one row per employee with whether
// the app is granted, the bulk choices, and the people and usage line of the app's card.
// It keeps nothing of its own: the employees come from the snapshot, the grants from the
// apps centre, and every change is one office write per employee, read back through the
// centre's observation. A failed write is told as a toast; the rows keep showing what is stored.
// Main thread only.

#include "ui/app/AppBound.h"
#include "ui/model/KeyedListModel.h"
#include "ui/model/PageModel.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <string>
#include <vector>

namespace didid {

class AppModel;

struct AppAccessRow {
    std::string id, name, title;
    QVariantMap avatar;
    bool allowed = false;
    // The last row draws no line under it.
    bool last = false;
    bool operator==(const AppAccessRow&) const = default;
};

class AppAccessModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(QObject* rows READ rows CONSTANT)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(bool canEveryone READ canEveryone NOTIFY changed)
    Q_PROPERTY(bool canNoOne READ canNoOne NOTIFY changed)
    // The allowed employees as {id, name, avatar}, in the snapshot's order.
    Q_PROPERTY(QVariantList users READ users NOTIFY changed)
    Q_PROPERTY(QString usage READ usage NOTIFY changed)
    // The app's name and logo, from its connection (or the catalogue before the row shows).
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString logoURL READ logoURL NOTIFY changed)
    // A bulk change is being written.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit AppAccessModel(QObject* parent = nullptr);
    AppAccessModel(AppModel* model, OfficeContext* office, QObject* parent = nullptr);
    ~AppAccessModel() override;

    const QString& app() const { return app_; }
    void setApp(const QString& app);
    QObject* rows() const { return rows_.get(); }
    const std::vector<AppAccessRow>& items() const { return rows_->items(); }
    bool empty() const { return rows_->items().empty(); }
    bool canEveryone() const;
    bool canNoOne() const { return !granted_.empty(); }
    QVariantList users() const;
    QString usage() const;
    bool busy() const { return busy_; }
    const QString& name() const { return name_; }
    const QString& logoURL() const { return logoURL_; }

    // One employee's grant; the switch follows once the centre delivers the new grants.
    Q_INVOKABLE void setAllowed(const QString& employeeId, bool allowed);
    // Every employee of the snapshot in turn; a failure on one goes on with the next.
    Q_INVOKABLE void everyone() { setAll(true); }
    Q_INVOKABLE void noOne() { setAll(false); }

    // "No one can use it yet", one first name, "A and B", or "A, B +n".
    static QString usageText(const std::vector<std::string>& names);
    // The first word of a name; the whole name when it has none.
    static std::string firstName(const std::string& name);
    // The status line of a connection's card; `usage` is shown for an active one.
    Q_INVOKABLE static QString statusLine(const QString& status, const QString& usage);

Q_SIGNALS:
    void appChanged();
    void changed();
    void busyChanged();

private:
    // What a constructor given a model does with it.
    void start() override;
    void rebuild();
    void setAll(bool allowed);

    QString app_;
    std::vector<std::string> granted_;
    std::unique_ptr<KeyedListModel<AppAccessRow>> rows_;
    bool busy_ = false;
    QString name_, logoURL_;
};

} // namespace didid
