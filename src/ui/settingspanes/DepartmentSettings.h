#pragma once

// The Departments settings pane of the open workspace: its departments (created, renamed,
// given a purpose, head, symbol and colour, deleted) and each employee's one department.
// Rows are kept by id from the snapshot; each write is one narrow office operation on the
// stored row (membership through assignDepartment), so an employee's status or anything
// else the engine wrote meanwhile stays. While a row's write runs its controls do
// nothing; a failure is a toast. Main thread only.

#include "agent/office/OrgTypes.h"
#include "ui/model/KeyedListModel.h"
#include "ui/settingspanes/SettingsPaneModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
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
    bool busy = false;
    bool operator==(const MemberSettingsItem&) const = default;
};

class DepartmentsSettingsModel : public SettingsPaneModel {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool hasCompany READ hasCompany NOTIFY changed)
    Q_PROPERTY(bool creating READ creating NOTIFY changed)
    // {departmentId, name, purpose, icon, color, headId, members, deleteTitle,
    // deleteMessage, busy}, by id, in the snapshot's order.
    Q_PROPERTY(KeyedListBase* departments READ departmentsModel CONSTANT)
    // {employeeId, name, title, avatar, departmentId, busy}, by id.
    Q_PROPERTY(KeyedListBase* people READ peopleModel CONSTANT)
    // [{id, name}] of every employee, for the head pickers.
    Q_PROPERTY(QVariantList headChoices READ headChoices NOTIFY changed)
    // [{id, name}] of every department, for the members' pickers.
    Q_PROPERTY(QVariantList departmentChoices READ departmentChoices NOTIFY changed)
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
    QVariantList headChoices() const;
    QVariantList departmentChoices() const;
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
    const Department* stored(const QString& id) const;
    void rebuild() override;
    void change(const QString& departmentId, const char* field,
                const std::function<bool(const Department&, DepartmentChange&)>& edit);

    QPointer<AppModel> model_;
    bool creating_ = false;
    KeyedListModel<DepartmentSettingsItem>* departments_;
    KeyedListModel<MemberSettingsItem>* people_;
};

} // namespace didid
