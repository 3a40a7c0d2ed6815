#pragma once

// The profile tab of an employee's page: its hero (name and title edited in place, the
// avatar shuffle, four figures), its brief, autonomy and switches, its team, its
// conversations, and letting it go. The employee is read from the open workspace's
// snapshot; the figures and conversations from one observed read. Every write names only
// the fields it changes and is decided against the stored row inside the office's write,
// so a save never carries back what the tab last showed (the status above all). Main
// thread only.

#include "ui/app/AppBound.h"
#include "ui/model/PageModel.h"

#ifndef Q_MOC_RUN
#include "core/model/Department.h"
#include "core/model/Employee.h"
#include "core/model/Session.h"
#include "core/query/QInterface.h"
#endif

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace didid {

class AppModel;
struct EmployeeChange;

class ProfileModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString employeeId READ qEmployeeId WRITE qSetEmployeeId NOTIFY employeeIdChanged)
    Q_PROPERTY(bool found READ found NOTIFY employeeChanged)
    Q_PROPERTY(QString name READ name NOTIFY employeeChanged)
    Q_PROPERTY(QString firstName READ firstName NOTIFY employeeChanged)
    Q_PROPERTY(QString title READ title NOTIFY employeeChanged)
    Q_PROPERTY(QString status READ status NOTIFY employeeChanged)
    Q_PROPERTY(QVariantMap avatar READ avatar NOTIFY employeeChanged)
    // The avatar label's identity: its seed, else the name.
    Q_PROPERTY(QString avatarKey READ avatarKey NOTIFY employeeChanged)

    // ---- Hero
    Q_PROPERTY(QString nameDraft READ nameDraft WRITE setNameDraft NOTIFY draftsChanged)
    Q_PROPERTY(QString titleDraft READ titleDraft WRITE setTitleDraft NOTIFY draftsChanged)
    Q_PROPERTY(QString doneText READ doneText NOTIFY statsChanged)
    Q_PROPERTY(QString openText READ openText NOTIFY statsChanged)
    Q_PROPERTY(QString monthText READ monthText NOTIFY statsChanged)
    Q_PROPERTY(QString lastActiveText READ lastActiveText NOTIFY statsChanged)

    // ---- Role
    Q_PROPERTY(QString persona READ persona NOTIFY employeeChanged)
    Q_PROPERTY(bool hasBrief READ hasBrief NOTIFY employeeChanged)
    Q_PROPERTY(QString roleCaption READ roleCaption NOTIFY employeeChanged)
    Q_PROPERTY(QString noBriefText READ noBriefText NOTIFY employeeChanged)
    Q_PROPERTY(bool editingPersona READ editingPersona NOTIFY personaEditChanged)
    Q_PROPERTY(QString personaText READ personaText WRITE setPersonaText NOTIFY personaEditChanged)
    Q_PROPERTY(bool canSavePersona READ canSavePersona NOTIFY personaEditChanged)

    // ---- Brain and autonomy
    // Empty unless the employee is working.
    Q_PROPERTY(QString brainCaption READ brainCaption NOTIFY employeeChanged)
    // Empty unless fast mode is on and the account refused it.
    Q_PROPERTY(QString fastBlockedText READ fastBlockedText NOTIFY employeeChanged)
    Q_PROPERTY(QString permissionProfile READ permissionProfile NOTIFY employeeChanged)
    // [{profile, name, description}] in the levels' order.
    Q_PROPERTY(QVariantList autonomyLevels READ autonomyLevels CONSTANT)
    Q_PROPERTY(bool approvalsToManager READ approvalsToManager NOTIFY employeeChanged)
    Q_PROPERTY(bool canHire READ canHire NOTIFY employeeChanged)
    Q_PROPERTY(bool directLine READ directLine NOTIFY employeeChanged)

    // ---- Team
    Q_PROPERTY(bool hasManager READ hasManager NOTIFY employeeChanged)
    Q_PROPERTY(QString managerName READ managerName NOTIFY employeeChanged)
    Q_PROPERTY(QVariantMap managerAvatar READ managerAvatar NOTIFY employeeChanged)
    // [{id, name}]: everyone else, in the workspace's order.
    Q_PROPERTY(QVariantList managerChoices READ managerChoices NOTIFY employeeChanged)
    Q_PROPERTY(bool hasDepartment READ hasDepartment NOTIFY employeeChanged)
    Q_PROPERTY(QString departmentName READ departmentName NOTIFY employeeChanged)
    Q_PROPERTY(double departmentHue READ departmentHue NOTIFY employeeChanged)
    // [{id, name}] in the workspace's order.
    Q_PROPERTY(QVariantList departments READ departments NOTIFY employeeChanged)
    // [{id, name, firstName, avatar, status}].
    Q_PROPERTY(QVariantList reports READ reports NOTIFY employeeChanged)
    Q_PROPERTY(QString reportsLine READ reportsLine NOTIFY employeeChanged)

    // ---- Apps and logins: apps while the apps centre's key is accepted; logins while the
    // vault holds one.
    Q_PROPERTY(bool showApps READ showApps NOTIFY appsChanged)
    // The slugs of the apps the employee may use.
    Q_PROPERTY(QStringList grantedApps READ grantedApps NOTIFY appsChanged)
    Q_PROPERTY(QString appsCaption READ appsCaption NOTIFY employeeChanged)
    Q_PROPERTY(bool showLogins READ showLogins NOTIFY loginsChanged)
    // The ids of the logins the employee may sign in with.
    Q_PROPERTY(QStringList grantedLogins READ grantedLogins NOTIFY loginsChanged)
    Q_PROPERTY(QString loginsCaption READ loginsCaption NOTIFY employeeChanged)

    // ---- Conversations
    // [{id, scope, label, status, cost, usage, help}], at most six, most recent first.
    Q_PROPERTY(QVariantList conversations READ conversations NOTIFY sessionsChanged)
    Q_PROPERTY(bool freshEnabled READ freshEnabled NOTIFY employeeChanged)

    // ---- Letting go
    Q_PROPERTY(bool canFire READ canFire NOTIFY employeeChanged)
    // "Let Ada go…", "Let Ada Park go?", "Fire Ada".
    Q_PROPERTY(QString fireLabel READ fireLabel NOTIFY employeeChanged)
    Q_PROPERTY(QString fireTitle READ fireTitle NOTIFY employeeChanged)
    Q_PROPERTY(QString fireAction READ fireAction NOTIFY employeeChanged)

public:
    // Made by QML: bound as QML begins it.
    explicit ProfileModel(QObject* parent = nullptr);
    explicit ProfileModel(AppModel* model, QObject* parent = nullptr);

    const std::string& employeeId() const { return employeeId_; }
    void setEmployeeId(std::string id);
    const std::optional<Employee>& employee() const { return employee_; }

    bool found() const { return employee_.has_value(); }
    QString name() const;
    QString firstName() const;
    QString title() const;
    QString status() const;
    QVariantMap avatar() const;
    QString avatarKey() const;

    QString nameDraft() const { return nameDraft_; }
    void setNameDraft(const QString& v);
    QString titleDraft() const { return titleDraft_; }
    void setTitleDraft(const QString& v);
    const ProfileStats& stats() const { return stats_; }
    QString doneText() const { return QString::number(stats_.done); }
    QString openText() const { return QString::number(stats_.open); }
    QString monthText() const;
    QString lastActiveText() const;

    QString persona() const;
    bool hasBrief() const;
    QString roleCaption() const;
    QString noBriefText() const;
    bool editingPersona() const { return editingPersona_; }
    QString personaText() const { return personaText_; }
    void setPersonaText(const QString& v);
    bool canSavePersona() const;

    QString brainCaption() const;
    QString fastBlockedText() const;
    QString permissionProfile() const;
    static QVariantList autonomyLevels();
    bool approvalsToManager() const;
    bool canHire() const;
    bool directLine() const;

    bool hasManager() const;
    QString managerName() const;
    QVariantMap managerAvatar() const;
    QVariantList managerChoices() const;
    bool hasDepartment() const;
    QString departmentName() const;
    double departmentHue() const;
    QVariantList departments() const;
    QVariantList reports() const;
    QString reportsLine() const;

    bool showApps() const;
    QStringList grantedApps() const;
    QString appsCaption() const;
    bool showLogins() const;
    QStringList grantedLogins() const;
    QString loginsCaption() const;

    QVariantList conversations() const;
    const std::vector<SessionRecord>& sessions() const { return sessions_; }
    bool freshEnabled() const;
    bool canFire() const;

    // A view of the module by its path, or an empty address while it has none.
    Q_INVOKABLE static QUrl viewSource(const QString& path);

    // ---- Hero
    // Saves the trimmed name and title together (Enter, or focus leaving both fields).
    Q_INVOKABLE void saveIdentity();
    // Puts the stored name and title back into the fields (Escape).
    Q_INVOKABLE void discardIdentity();
    Q_INVOKABLE void shuffleAvatar();

    // ---- Role
    Q_INVOKABLE void beginPersonaEdit();
    Q_INVOKABLE void cancelPersonaEdit();
    // Stores the editor's text as typed; the editor closes once it is stored.
    Q_INVOKABLE void savePersona();

    // ---- Autonomy
    Q_INVOKABLE void setPermissionProfile(const QString& profile);
    // Flips "approvals", "canHire" or "directLine" from the value stored when the write runs.
    Q_INVOKABLE void toggle(const QString& field);

    // ---- Team
    // An employee's id, or empty for the CEO.
    Q_INVOKABLE void reparent(const QString& managerId);
    // A department's id, or empty for none; the department the employee has calls nothing.
    Q_INVOKABLE void setDepartment(const QString& departmentId);
    Q_INVOKABLE void openEmployee(const QString& id);
    Q_INVOKABLE void hireReport();

    // ---- Apps and logins: each grant and revoke goes alone; each failure is told.
    void changeApps(const std::set<std::string>& before, const std::set<std::string>& after);
    void changeLogins(const std::set<std::string>& before, const std::set<std::string>& after);
    // The login chooser's new selection, against what the vault holds now.
    Q_INVOKABLE void setLogins(const QStringList& selection);
    Q_INVOKABLE void setApps(const QStringList& selection);

    // ---- Conversations
    Q_INVOKABLE void openConversation(const QString& sessionId);
    Q_INVOKABLE void startFreshConversation();
    Q_INVOKABLE void revealWorkspace();

    // ---- Letting go
    QString fireLabel() const;
    QString fireTitle() const;
    QString fireAction() const;
    Q_INVOKABLE void fire();

Q_SIGNALS:
    void employeeIdChanged();
    void employeeChanged();
    void draftsChanged();
    void statsChanged();
    void sessionsChanged();
    void personaEditChanged();
    void loginsChanged();
    void appsChanged();
    // Each write that settled (stored or failed); for the tests that wait on them.
    void writeSettled();

private:
    // What the constructors given a model do with it.
    void start() override;
    QString qEmployeeId() const { return QString::fromStdString(employeeId_); }
    void qSetEmployeeId(const QString& id) { setEmployeeId(id.toStdString()); }

    void readEmployee();
    void follow();
    // A field-level write decided from the stored row; `stored` runs when it was stored.
    void edit(std::function<EmployeeChange(const Employee&)> change, std::function<void()> stored = {});
    void changeGrants(bool logins, const std::set<std::string>& before, const std::set<std::string>& after);

    std::string employeeId_;
    std::optional<Employee> employee_;
    // What the tab shows of the others (names, faces, manager and report's status) and of the
    // departments, as last read: a delivery that changed none of it, nor the employee's
    // shown fields (a status line is not), sends nothing.
    struct Colleague {
        std::string id;
        std::string name;
        Avatar avatar;
        std::optional<std::string> reportsToId;
        EmployeeStatus status = EmployeeStatus::idle;
        bool operator==(const Colleague&) const = default;
    };
    std::vector<Colleague> colleagues_;
    std::vector<Department> departments_;
    // Whether the snapshot's others and departments still read as above; takes them if not.
    bool takeTeam();
    QString nameDraft_;
    QString titleDraft_;
    ProfileStats stats_;
    std::vector<SessionRecord> sessions_;
    bool editingPersona_ = false;
    QString personaText_;
    ValueObservationHandle observation_;
};

} // namespace didid
