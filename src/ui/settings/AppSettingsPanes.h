#pragma once

// The Notifications pane (three switches kept as user defaults, which the app model's
// delivery of notices reads, and the desktop's own notification settings where this
// desktop has them) and the Advanced pane (the office MCP server's address, where the
// data lies, the tour again, the version). Main thread only.

#include "ui/app/AppBound.h"
#include "ui/model/PageModel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace didid {

class AppModel;

class NotificationsSettingsModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(bool system READ system WRITE setSystem NOTIFY changed)
    Q_PROPERTY(bool sound READ sound WRITE setSound NOTIFY changed)
    Q_PROPERTY(bool reports READ reports WRITE setReports NOTIFY changed)
    // Whether this desktop has notification settings to open.
    Q_PROPERTY(bool canOpenDesktopSettings READ canOpenDesktopSettings CONSTANT)

public:
    explicit NotificationsSettingsModel(QObject* parent = nullptr);
    NotificationsSettingsModel(AppModel* model, QObject* parent = nullptr);

    bool system() const { return read("notify.system"); }
    bool sound() const { return read("notify.sound"); }
    bool reports() const { return read("notify.reports"); }
    void setSystem(bool on) { write("notify.system", on); }
    void setSound(bool on) { write("notify.sound", on); }
    void setReports(bool on) { write("notify.reports", on); }
    bool canOpenDesktopSettings() const;
    Q_INVOKABLE void openDesktopSettings();

Q_SIGNALS:
    void changed();

private:
    bool read(const char* key) const;
    void write(const char* key, bool on);
};

// "Listening on 127.0.0.1:<port>.", "Not running." or "Starting…".
QString mcpCaption(std::optional<int> port, bool ready);
// The version as the About group shows it: "dev" without one.
QString versionText(const QString& applicationVersion);
// Shows the item in the file manager; a missing one opens its folder instead, if that exists.
void revealOrParent(AppModel* model, const QString& path);

class AdvancedSettingsModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString mcpCaption READ qMcpCaption NOTIFY serverChanged)
    Q_PROPERTY(bool hasPort READ hasPort NOTIFY serverChanged)
    Q_PROPERTY(QString databasePath READ databasePath CONSTANT)
    Q_PROPERTY(QString dataPath READ dataPath CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)

public:
    explicit AdvancedSettingsModel(QObject* parent = nullptr);
    AdvancedSettingsModel(AppModel* model, QObject* parent = nullptr);

    QString qMcpCaption() const;
    bool hasPort() const;
    QString databasePath() const;
    QString dataPath() const;
    QString version() const;

    // "http://127.0.0.1:<port>" onto the clipboard; nothing without a port.
    Q_INVOKABLE void copyAddress();
    Q_INVOKABLE void revealDatabase() { reveal(databasePath()); }
    Q_INVOKABLE void revealData() { reveal(dataPath()); }
    // The tour again, from its first scene; nothing stored changes.
    Q_INVOKABLE void startTour();

Q_SIGNALS:
    void serverChanged();

private:
    // What a constructor given a model does with it.
    void start() override;
    void reveal(const QString& path);
};

} // namespace didid
