#pragma once

// What the employee page shows around its tabs: who the employee is (from the open
// workspace's snapshot), which of the five tabs is open, and which conversation the chat
// tab holds. It takes the app model's one-shot tab requests while its employee is found.
// Main thread only.

#include "ui/model/PageModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>
#include <string_view>

namespace didid {

class AppModel;

class EmployeePageModel : public PageModel {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString employeeId READ qEmployeeId WRITE qSetEmployeeId NOTIFY employeeIdChanged)
    // Whether the employee is in the open workspace; the rest is empty when not.
    Q_PROPERTY(bool found READ found NOTIFY employeeChanged)
    Q_PROPERTY(QString name READ name NOTIFY employeeChanged)
    Q_PROPERTY(QString title READ title NOTIFY employeeChanged)
    Q_PROPERTY(QString status READ status NOTIFY employeeChanged)
    Q_PROPERTY(QVariantMap avatar READ avatar NOTIFY employeeChanged)
    // "Chat", "Terminal", "Tasks", "Memory" or "Profile".
    Q_PROPERTY(QString tab READ tab NOTIFY tabChanged)
    Q_PROPERTY(QString tabSymbol READ tabSymbol NOTIFY tabChanged)
    // The side chat the chat tab shows, or empty for the office conversation.
    Q_PROPERTY(QString sessionId READ sessionId NOTIFY conversationChanged)
    // Changes whenever the chat tab needs a fresh transcript: another employee, another
    // conversation or another project.
    Q_PROPERTY(QString transcriptKey READ transcriptKey NOTIFY conversationChanged)

public:
    // The application's model (QML).
    explicit EmployeePageModel(QObject* parent = nullptr);
    explicit EmployeePageModel(AppModel* model, QObject* parent = nullptr);

    // The tab a name stands for, exactly as the tabs are named; none for anything else.
    static std::optional<QString> tabNamed(std::string_view name);
    // The transcript's identity: employee, conversation ("office" without one), project.
    static QString symbolOf(const QString& tab);
    static QString transcriptKeyOf(const std::string& employeeId, const std::optional<std::string>& session,
                                   const std::optional<std::string>& projectId);

    const std::string& employeeId() const { return employeeId_; }
    void setEmployeeId(std::string id);
    bool found() const { return found_; }
    QString name() const { return name_; }
    QString title() const { return title_; }
    QString status() const { return status_; }
    QVariantMap avatar() const { return avatar_; }
    QString tab() const { return tab_; }
    QString tabSymbol() const { return symbolOf(tab_); }
    QString sessionId() const { return sessionId_; }
    QString transcriptKey() const { return transcriptKey_; }

    // Opens a tab by its name; other names change nothing.
    Q_INVOKABLE void showTab(const QString& name);
    // The address of a view of the module ("chat/TranscriptView.qml"), or an empty one
    // while the module has no such file: the page hosts views that come and go with builds.
    Q_INVOKABLE static QUrl viewSource(const QString& path);

Q_SIGNALS:
    void employeeIdChanged();
    void employeeChanged();
    void tabChanged();
    void conversationChanged();

private:
    QString qEmployeeId() const { return QString::fromStdString(employeeId_); }
    void qSetEmployeeId(const QString& id) { setEmployeeId(id.toStdString()); }

    void readEmployee();
    void readConversation();
    // The window's route shows this employee (routed or split).
    bool onScreen() const;
    void takeTabRequest();

    QPointer<AppModel> model_;
    std::string employeeId_;
    bool found_ = false;
    QString name_;
    QString title_;
    QString status_;
    QVariantMap avatar_;
    QString tab_ = QStringLiteral("Chat");
    QString sessionId_;
    QString transcriptKey_;
};

} // namespace didid
