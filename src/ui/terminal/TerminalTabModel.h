#pragma once

// The terminal tab of an employee's page: the invitation to take over the employee's
// conversation, and while the CEO drives, the live session with the employee's queue
// paused. Opening takes the conversation over (the one the chat shows, else the newest
// main one); handing back, the program ending or the tab going away gives it back. Only
// the newest session of the tab counts: the end of an older one changes nothing here.
// Main thread only.

#include "ui/app/AppBound.h"
#include "ui/model/PageModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ui/terminal/TerminalSession.h"

#include <cstdint>
#include <optional>
#include <string>

namespace didid {

class AppModel;
class TakeoverLease;


class TerminalTabModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString employeeId READ qEmployeeId WRITE qSetEmployeeId NOTIFY employeeIdChanged)
    Q_PROPERTY(QString firstName READ firstName NOTIFY employeeChanged)
    Q_PROPERTY(QString description READ description NOTIFY employeeChanged)
    Q_PROPERTY(QString queueNote READ queueNote NOTIFY employeeChanged)
    Q_PROPERTY(QString liveText READ liveText NOTIFY employeeChanged)
    Q_PROPERTY(QString handBackTip READ handBackTip NOTIFY employeeChanged)
    Q_PROPERTY(bool live READ live NOTIFY stateChanged)
    Q_PROPERTY(bool starting READ starting NOTIFY stateChanged)
    // "Last session ended with exit code N.", or empty.
    Q_PROPERTY(QString exitLine READ exitLine NOTIFY stateChanged)
    // The live TerminalSession, or nothing.
    Q_PROPERTY(QObject* session READ session NOTIFY stateChanged)

public:
    static inline const QString kFailure = QStringLiteral("Couldn't open a session — is Divozo Code installed?");

    // Made by QML: bound as QML begins it.
    explicit TerminalTabModel(QObject* parent = nullptr);
    explicit TerminalTabModel(AppModel* model, QObject* parent = nullptr);
    // A live session is ended and its takeover handed back.
    ~TerminalTabModel() override;

    void setEmployeeId(std::string id);
    QString firstName() const { return firstName_; }
    QString description() const;
    QString queueNote() const;
    QString liveText() const;
    QString handBackTip() const;
    bool live() const { return session_ != nullptr; }
    bool starting() const { return starting_; }
    QString exitLine() const;
    QObject* session() const;

    // Takes the conversation over; nothing while a takeover is being prepared or live.
    Q_INVOKABLE void open();
    // Ends the live session: the intro comes back at once.
    Q_INVOKABLE void handBack();

    static QString exitLineFor(std::optional<int> code);

    // The library the sessions' screens are opened from; a test names a missing one.
    void setScreenLibrary(std::string library) { screenLibrary_ = std::move(library); }

Q_SIGNALS:
    void employeeIdChanged();
    void employeeChanged();
    void stateChanged();

private:
    // Observes the model's people (when there is one).
    void start() override;
    QString qEmployeeId() const { return QString::fromStdString(employeeId_); }
    void qSetEmployeeId(const QString& id) { setEmployeeId(id.toStdString()); }
    void readEmployee();
    // A takeover, or why there is none.
    struct Opened {
        std::shared_ptr<TakeoverLease> lease;
        std::string failure;
    };
    void began(uint64_t generation, Opened opened, const std::string& screenLibrary);
    void sessionEnded(TerminalSession* session);
    void closeSession();

    std::string employeeId_;
    std::string screenLibrary_ = TerminalScreen::kLibrary;
    QString firstName_;
    bool starting_ = false;
    // Counts the tab's takeovers; a session or an answer of an older one is stale.
    uint64_t generation_ = 0;
    QPointer<TerminalSession> session_;
    // none: no session ended yet; some(none): the last ended without a status.
    std::optional<std::optional<int>> exited_;
};

} // namespace didid
