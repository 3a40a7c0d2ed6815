#pragma once

// The Apps pane: the tool-integration service's key pasted, checked by the apps centre and
// kept or refused, which kind of key is installed, and the open workspace's active apps.
// The pane stores nothing itself; the apps centre checks, keeps and removes the key.
// Main thread only.

#include "ui/app/AppBound.h"
#include "ui/model/PageModel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace didid {

class AppModel;

// The second sentence of the key row's caption names the Connect keys' prefix.
QString appsKeyCaption();
// The installed key's caption by its kind ("connect", "project", or empty without a client).
QString appsKindCaption(const QString& kind);
// The active apps' names in order, or the calm sentence for none.
QString appsActiveCaption(const QStringList& names);
// Whether "Save" may act: never while checking, and never for a key of blanks.
bool appsCanSave(const QString& key, const QString& keyState);

class AppsSettingsModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // The key being pasted; kept after a refusal, emptied after a success.
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(bool installed READ installed NOTIFY stateChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY stateChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY stateChanged)
    Q_PROPERTY(QString saveTitle READ saveTitle NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(QString keyringNote READ keyringNote NOTIFY stateChanged)
    Q_PROPERTY(QString keyCaption READ keyCaption CONSTANT)
    Q_PROPERTY(QString kindCaption READ kindCaption NOTIFY stateChanged)
    Q_PROPERTY(QString activeCaption READ activeCaption NOTIFY stateChanged)

public:
    static constexpr const char* kConnectPage = "https://platform.composio.dev/?next_page=connect";
    static constexpr const char* kDashboard = "https://platform.composio.dev";

    explicit AppsSettingsModel(QObject* parent = nullptr);
    AppsSettingsModel(AppModel* model, QObject* parent = nullptr);

    const QString& key() const { return key_; }
    void setKey(const QString& key);
    bool installed() const;
    bool checking() const;
    bool canSave() const;
    QString saveTitle() const;
    QString error() const;
    QString keyringNote() const;
    QString keyCaption() const { return appsKeyCaption(); }
    QString kindCaption() const;
    QString activeCaption() const;

    // Hands the pasted key to the apps centre; the field empties only once it is kept.
    Q_INVOKABLE void save();
    // At once, no confirmation; connections stay.
    Q_INVOKABLE void removeKey();
    Q_INVOKABLE void openApps();
    Q_INVOKABLE void openConnectPage();
    Q_INVOKABLE void openDashboard();

Q_SIGNALS:
    void keyChanged();
    void stateChanged();

private:
    // What a constructor given a model does with it.
    void start() override;
    QString keyState() const;

    QString key_;
};

} // namespace didid
