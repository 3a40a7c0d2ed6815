#pragma once

// The Departments settings pane of the open workspace: its departments (created, renamed,
// given a purpose, head, symbol and colour, deleted) and each employee's one department.
// Rows are kept by id from the snapshot; each write is one narrow office operation on the
// stored row (membership through assignDepartment), so an employee's status or anything
// else the engine wrote meanwhile stays. While a row's write runs its controls do
// nothing; a failure is a toast. Main thread only.

#include "agent/office/OrgTypes.h"
#include "ui/app/AppBound.h"
#include "ui/model/KeyedListModel.h"
#include "ui/settings/panes/SettingsPaneModel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>

namespace didid {

class AppModel;

// "1 person", "0 people", "2 people".
QString peopleCount(size_t n);
QString departmentDeleteMessage(size_t members);
// The symbols a department may take, in menu order.
const QStringList& departmentIcons();

struct DepartmentSettingsItem {
    QString id;
    QString name;
    QString purpose;
    QString icon;
    QString color;
    QString headId;
    // The head's name, or "No head".
    QString headName;
    QString members;
    QString deleteTitle;
    QString deleteMessage;
    bool busy = false;
    bool operator==(const DepartmentSettingsItem&) const = default;
};

struct MemberSettingsItem {
    QString id;
    QString name;
    QString title;
    QVariantMap avatar;
    QString departmentId;
    // The department's name, or "No department".
    QString departmentName;
    bool busy = false;
    bool operator==(const MemberSettingsItem&) const = default;
};

// One entry of a picker: an employee for a head, a department for a member.
struct DepartmentPaneChoice {
    QString id;
    QString name;
    bool operator==(const DepartmentPaneChoice&) const = default;
};

class DepartmentsSettingsModel : public AppBound<SettingsPaneModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(bool hasCompany READ hasCompany NOTIFY changed)
    Q_PROPERTY(bool creating READ creating NOTIFY changed)
    // {departmentId, name, purpose, icon, color, headId, headName, members, deleteTitle,
    // deleteMessage, busy}, by id, in the snapshot's order.
    Q_PROPERTY(KeyedListBase* departments READ departmentsModel CONSTANT)
    // {employeeId, name, title, avatar, departmentId, departmentName, busy}, by id.
    Q_PROPERTY(KeyedListBase* people READ peopleModel CONSTANT)
    // {choiceId, name} of every employee, for the head pickers, and of every department,
    // for the members' pickers: list models, as a list read by index in QML copies itself
    // on every read.
    Q_PROPERTY(KeyedListBase* headChoices READ headChoicesModel CONSTANT)
    Q_PROPERTY(KeyedListBase* departmentChoices READ departmentChoicesModel CONSTANT)
    Q_PROPERTY(QStringList icons READ icons CONSTANT)

public:
    explicit DepartmentsSettingsModel(QObject* parent = nullptr);
    DepartmentsSettingsModel(AppModel* model, OfficeContext* office, QObject* parent = nullptr);

    bool hasCompany() const;
    bool creating() const { return creating_; }
    KeyedListBase* departmentsModel() const { return departments_; }
    KeyedListBase* peopleModel() const { return people_; }
    const std::vector<DepartmentSettingsItem>& departmentRows() const { return departments_->items(); }
    const std::vector<MemberSettingsItem>& memberRows() const { return people_->items(); }
    KeyedListBase* headChoicesModel() const { return headChoices_; }
    KeyedListBase* departmentChoicesModel() const { return departmentChoices_; }
    const std::vector<DepartmentPaneChoice>& headChoices() const { return headChoices_->items(); }
    const std::vector<DepartmentPaneChoice>& departmentChoices() const { return departmentChoices_->items(); }
    // The employee's name, or "No head" (for the new department's picker).
    Q_INVOKABLE QString headName(const QString& employeeId) const;
    QStringList icons() const { return departmentIcons(); }

    // A colour for a new department, uniform over 0…1.
    Q_INVOKABLE double randomHue() const;
    Q_INVOKABLE QString hueColor(double hue) const;
    // Creates the department ("folder" symbol); `created` tells whether it worked, so the
    // form closes only then. An empty (trimmed) name does nothing.
    Q_INVOKABLE void create(const QString& name, const QString& purpose, double hue, const QString& headId);
    // An empty name is ignored.
    Q_INVOKABLE void rename(const QString& departmentId, const QString& name);
    Q_INVOKABLE void setPurpose(const QString& departmentId, const QString& purpose);
    Q_INVOKABLE void setIcon(const QString& departmentId, const QString& icon);
    Q_INVOKABLE void newColour(const QString& departmentId);
    // Empty: no head. A head from elsewhere joins the department; the one they leave keeps
    // them as its head.
    Q_INVOKABLE void setHead(const QString& departmentId, const QString& employeeId);
    // After the CEO confirmed; the members are left without a department.
    Q_INVOKABLE void remove(const QString& departmentId);
    // Empty: no department. A head leaving their department leaves it without a head.
    Q_INVOKABLE void assign(const QString& employeeId, const QString& departmentId);

Q_SIGNALS:
    void changed();
    void created(bool ok);

private:
    // What a constructor given a model does with it.
    void start() override;
    const Department* stored(const QString& id) const;
    void rebuild() override;
    void change(const QString& departmentId, const char* field,
                const std::function<bool(const Department&, DepartmentChange&)>& edit);

    bool creating_ = false;
    KeyedListModel<DepartmentSettingsItem>* departments_;
    KeyedListModel<MemberSettingsItem>* people_;
    KeyedListModel<DepartmentPaneChoice>* headChoices_;
    KeyedListModel<DepartmentPaneChoice>* departmentChoices_;
};

} // namespace didid
