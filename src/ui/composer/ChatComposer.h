#pragma once

// One employee chat's message box as QML shows it: the composer (draft, tray, mentions,
// send) joined with the slash menu and the application's own commands, the status line
// above the card, plan mode and the keys of the text field. The card's QML only draws
// what this tells it and hands it the keys. Interface thread only.

#include "core/model/Employee.h"
#include "ui/composer/ComposerModel.h"
#include "ui/composer/SlashMenuModel.h"

#ifndef Q_MOC_RUN
#include "core/db/ValueObservation.h"
#endif

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace didid {

class AppModel;
class MainAnchor;
class NativeCommands;

class ChatComposer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The chat makes its composer.")

    Q_PROPERTY(ComposerModel* composer READ composer CONSTANT)
    Q_PROPERTY(SlashMenuModel* slash READ slash CONSTANT)
    Q_PROPERTY(QString employeeId READ qEmployeeId CONSTANT)
    Q_PROPERTY(QString firstName READ qFirstName CONSTANT)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY planChanged)
    // The conversation has a session: a side chat, or the office conversation once it has one.
    Q_PROPERTY(bool hasSession READ hasSession NOTIFY sessionChanged)
    Q_PROPERTY(bool planOn READ planOn NOTIFY planChanged)
    Q_PROPERTY(QString planLabel READ planLabel NOTIFY planChanged)
    Q_PROPERTY(QString planHelp READ planHelp NOTIFY planChanged)
    Q_PROPERTY(bool running READ running NOTIFY statusChanged)
    Q_PROPERTY(QString sendHelp READ sendHelp NOTIFY statusChanged)
    // The status line: "working", "waitingAnswer", "waitingInbox" or "" (nothing shown).
    Q_PROPERTY(QString statusKind READ statusKind NOTIFY statusChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    Q_PROPERTY(QString agentsText READ agentsText NOTIFY statusChanged)
    Q_PROPERTY(QStringList agentTitles READ agentTitles NOTIFY statusChanged)
    // Told alone when nothing else of the status changed: a working agent's tool phrase
    // changes at every rest, the rest of the line seldom.
    Q_PROPERTY(QString activity READ activity NOTIFY activityChanged)
    Q_PROPERTY(QString attachTitle READ attachTitle CONSTANT)

public:
    ChatComposer(AppModel& model, Employee employee, std::optional<std::string> session, QObject* parent = nullptr);
    ~ChatComposer() override;

    ComposerModel* composer() const { return composer_; }
    SlashMenuModel* slash() const { return slash_; }
    NativeCommands* native() const { return native_; }

    bool hasSession() const { return conversation_.has_value(); }
    bool planOn() const;
    bool running() const;
    QString placeholder() const;
    QString planLabel() const;
    QString planHelp() const;
    QString sendHelp() const;
    QString statusKind() const;
    QString statusText() const;
    QString agentsText() const;
    QStringList agentTitles() const;
    QString activity() const;
    QString attachTitle() const;

    // A key pressed in the focused text field (Qt::Key, Qt::KeyboardModifiers); true when
    // the composer took it, false to leave it to the field.
    Q_INVOKABLE bool key(int key, int modifiers);
    // The plan button and Shift+Tab: nothing without a session or while the last switch
    // is still being told to the agent.
    Q_INVOKABLE void togglePlan();
    // The status line's Stop: interrupts the conversation's turn, sends nothing.
    Q_INVOKABLE void stop();
    Q_INVOKABLE void openInbox();
    // The open dialog's choice (or its cancel): the files go to the tray, the field gets focus.
    Q_INVOKABLE void filesPicked(const QList<QUrl>& urls);
    // Scans the agent tool's skill folders of home and the current project (when it has a
    // folder), then shows the descriptions found.
    void scanSkills();

Q_SIGNALS:
    void sessionChanged();
    void planChanged();
    void statusChanged();
    void activityChanged();

private:
    // What the status properties said when statusChanged last went out.
    QStringList shownStatus_;
    // After a change is told, a newer tool phrase alone waits for the rest's end, where the
    // latest is told: an agent's tool calls come many times a second.
    bool statusResting_ = false, statusPending_ = false;
    void restStatus();
    const Employee& current() const;
    // A picked slash command: native ones run, any other is sent as "/" and its name.
    void runPicked(const std::string& name);
    void syncSelection();
    void projectMayHaveChanged();
    void statusMayHaveChanged();
    void followOfficeSession();
    void takeConversation(std::optional<std::string> session);
    // The owner's send: an interrupt stops this conversation's turn only, then the text goes.
    void send(const std::string& text, bool interrupt, std::function<void(bool)> sent);

    QString qEmployeeId() const { return QString::fromStdString(employee_.id); }
    QString qFirstName() const { return QString::fromStdString(employee_.firstName()); }

    AppModel& model_;
    Employee employee_;
    // Where messages go: the side chat, or none for the office conversation.
    std::optional<std::string> session_;
    // The conversation's session: the side chat's, or the office conversation's in force
    // for the project in view (the last one found stays while none is active).
    std::optional<std::string> conversation_;
    std::shared_ptr<MainAnchor> anchor_;
    ValueObservationHandle officeSession_;
    // The project the office session was looked up for.
    std::optional<std::string> officeProject_;
    ComposerModel* composer_;
    SlashMenuModel* slash_;
    NativeCommands* native_;
    bool planBusy_ = false;
    std::optional<std::string> scannedFolder_;
    bool scannedOnce_ = false;
};

} // namespace didid
