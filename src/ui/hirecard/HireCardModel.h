#pragma once

// The view model of the hire card: one proposed hire, either the hire wizard's draft (the
// card edits it field by field through the hire flow, writing only a changed value) or a
// fixed copy handed in (an inbox hire request; the card is then read-only whatever the host
// says). It also keeps the card's own state: the role brief folded or open and the entry of
// a new department, which is stored at once through the hire flow and selected for the hire
// once stored. Main thread only.

#include "ui/app/AppBound.h"
#include "ui/hirecard/HireCard.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace didid {

class AppModel;

class HireCardModel : public AppBound<QObject> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // The host's wish: the card edits the hire draft.
    Q_PROPERTY(bool editable READ editable WRITE setEditable NOTIFY changed)
    // A fixed hire state to show read-only (an inbox hire request); undefined for the draft.
    Q_PROPERTY(QVariant fixedState READ fixedState WRITE setFixedState NOTIFY changed)
    // The card's writes go through: editable, on the open draft, without a fixed state.
    Q_PROPERTY(bool canEdit READ canEdit NOTIFY changed)

    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    Q_PROPERTY(QString pitch READ pitch WRITE setPitch NOTIFY changed)
    Q_PROPERTY(QString persona READ persona WRITE setPersona NOTIFY changed)
    Q_PROPERTY(QString model READ model WRITE setModel NOTIFY changed)
    Q_PROPERTY(QString effort READ effort WRITE setEffort NOTIFY changed)
    Q_PROPERTY(bool fastMode READ fastMode WRITE setFastMode NOTIFY changed)
    // "intern", "staff", "senior", "trusted".
    Q_PROPERTY(QString profile READ profile WRITE setProfile NOTIFY changed)
    // The manager's id; "" for the CEO.
    Q_PROPERTY(QString managerId READ managerId WRITE setManagerId NOTIFY changed)
    // The department's id; "" for none.
    Q_PROPERTY(QString departmentId READ departmentId WRITE setDepartmentId NOTIFY changed)
    Q_PROPERTY(QStringList loginIds READ loginIds WRITE setLoginIds NOTIFY changed)
    // The chosen apps' connection ids.
    Q_PROPERTY(QStringList appIds READ appIds WRITE setAppIds NOTIFY changed)

    Q_PROPERTY(bool isManager READ isManager NOTIFY changed)
    Q_PROPERTY(QStringList responsibilities READ responsibilities NOTIFY changed)
    Q_PROPERTY(QVariantMap avatar READ avatar NOTIFY changed)
    Q_PROPERTY(QString avatarName READ avatarName NOTIFY changed)
    // Changes exactly when the picture does (a new seed, or the name without one).
    Q_PROPERTY(QString avatarKey READ avatarKey NOTIFY changed)
    Q_PROPERTY(QString avatarTip READ avatarTip NOTIFY changed)
    Q_PROPERTY(QColor bandTop READ bandTop NOTIFY changed)
    Q_PROPERTY(QColor bandBottom READ bandBottom NOTIFY changed)
    Q_PROPERTY(QColor checkColor READ checkColor NOTIFY changed)
    Q_PROPERTY(bool showsPitch READ showsPitch NOTIFY changed)
    Q_PROPERTY(QString personaHint READ personaHint NOTIFY changed)

    Q_PROPERTY(bool hasManager READ hasManager NOTIFY changed)
    Q_PROPERTY(QString managerName READ managerName NOTIFY changed)
    Q_PROPERTY(QVariantMap managerAvatar READ managerAvatar NOTIFY changed)
    // The workspace's people as the Reports-to menu lists them: [{id, name}].
    Q_PROPERTY(QVariantList people READ people NOTIFY choicesChanged)
    Q_PROPERTY(bool hasDepartment READ hasDepartment NOTIFY changed)
    Q_PROPERTY(QString departmentName READ departmentName NOTIFY changed)
    Q_PROPERTY(QColor departmentColor READ departmentColor NOTIFY changed)
    // [{id, name}] in the workspace's order.
    Q_PROPERTY(QVariantList departments READ departments NOTIFY choicesChanged)
    // [{profile, name, description}] in the levels' order.
    Q_PROPERTY(QVariantList autonomyLevels READ autonomyLevels CONSTANT)

    Q_PROPERTY(bool showsApps READ showsApps NOTIFY changed)
    Q_PROPERTY(QString appsLine READ appsLine NOTIFY changed)
    Q_PROPERTY(bool showsLogins READ showsLogins NOTIFY changed)
    Q_PROPERTY(QString loginsLine READ loginsLine NOTIFY changed)

    Q_PROPERTY(bool showPersona READ showPersona WRITE setShowPersona NOTIFY changed)
    Q_PROPERTY(bool addingDepartment READ addingDepartment WRITE setAddingDepartment NOTIFY changed)
    Q_PROPERTY(QString newDepartment READ newDepartment WRITE setNewDepartment NOTIFY changed)
    // A department is being stored: "Add" and Return do nothing meanwhile.
    Q_PROPERTY(bool creatingDepartment READ creatingDepartment NOTIFY changed)
    Q_PROPERTY(bool canAddDepartment READ canAddDepartment NOTIFY changed)

public:
    // Made by QML: bound as QML begins it.
    explicit HireCardModel(QObject* parent = nullptr);
    explicit HireCardModel(AppModel* app, QObject* parent = nullptr);

    // The state shown: the fixed one, else the draft, else a fresh one.
    const HireState& shown() const;

    bool editable() const { return editable_; }
    void setEditable(bool v);
    QVariant fixedState() const;
    void setFixedState(const QVariant& v);
    void setFixed(std::optional<HireState> state);
    bool canEdit() const;

    QString name() const;
    void setName(const QString& v);
    QString title() const;
    void setTitle(const QString& v);
    QString pitch() const;
    void setPitch(const QString& v);
    QString persona() const;
    void setPersona(const QString& v);
    QString model() const;
    void setModel(const QString& v);
    QString effort() const;
    void setEffort(const QString& v);
    bool fastMode() const { return shown().fastMode; }
    void setFastMode(bool v);
    QString profile() const;
    void setProfile(const QString& v);
    QString managerId() const;
    void setManagerId(const QString& v);
    QString departmentId() const;
    void setDepartmentId(const QString& v);
    QStringList loginIds() const;
    void setLoginIds(const QStringList& v);
    QStringList appIds() const;
    void setAppIds(const QStringList& v);

    bool isManager() const { return shown().isManager; }
    QStringList responsibilities() const;
    QVariantMap avatar() const;
    QString avatarName() const;
    QString avatarKey() const;
    QString avatarTip() const;
    QColor bandTop() const;
    QColor bandBottom() const;
    QColor checkColor() const;
    bool showsPitch() const;
    QString personaHint() const;

    bool hasManager() const;
    QString managerName() const;
    QVariantMap managerAvatar() const;
    QVariantList people() const { return people_; }
    bool hasDepartment() const;
    QString departmentName() const;
    QColor departmentColor() const;
    QVariantList departments() const { return departments_; }
    static QVariantList autonomyLevels();

    bool showsApps() const;
    QString appsLine() const;
    bool showsLogins() const;
    QString loginsLine() const;

    bool showPersona() const { return showPersona_; }
    void setShowPersona(bool v);
    bool addingDepartment() const { return addingDepartment_; }
    void setAddingDepartment(bool v);
    QString newDepartment() const { return newDepartment_; }
    void setNewDepartment(const QString& v);
    bool creatingDepartment() const { return creatingDepartment_; }
    bool canAddDepartment() const;

    // "Try a different look": a new glyph seed, hue kept; false on a card that can't edit.
    Q_INVOKABLE bool reseedAvatar();
    // Stores the typed department (or finds the one of that name) and selects it; the entry
    // closes only once it was stored. False when nothing was asked: a blank name, no
    // workspace, a card that can't edit, or one already being stored.
    Q_INVOKABLE bool createDepartment();

Q_SIGNALS:
    void changed();
    // The menus' entries; only when they differ, so an open menu stays as it is.
    void choicesChanged();

private:
    // What the constructors given a model do with it.
    void start() override;
    // Writes `change` of the draft through the flow when it changes anything.
    bool edit(const std::function<void(HireState&)>& change);
    void snapshotChanged();

    bool editable_ = false;
    std::optional<HireState> fixed_;
    bool showPersona_ = false;
    bool addingDepartment_ = false;
    QString newDepartment_;
    bool creatingDepartment_ = false;
    QVariantList people_;
    QVariantList departments_;
};

} // namespace didid
