#pragma once

// The main sidebar's content for QML: navigation rows with counts, pinned people, the
// departments with their members, the notice, the project header and dots, and the
// actions of their menus. The lists are keyed list models, so a change in the office moves
// or updates rows in place. It reads the window's shared state (selection, route,
// snapshot) from the app model and writes the office through its page actions: a failed
// write reaches the CEO. One per main sidebar: the collapsed departments and the swipe sum
// live as long as it does. Main thread only.

#include "ui/app/AppBound.h"
#include "ui/model/KeyedListModel.h"
#include "ui/model/PageModel.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace didid {

class GitSidebarCount;

class AppModel;
struct Employee;
struct InboxItem;
namespace shell {
class SwipeTracker;
struct DepartmentBlock;
}

class SidebarModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // Rows {route, title, symbol, selected, trailing, count, text, decisionTint}, keyed by route.
    Q_PROPERTY(KeyedListBase* navRows READ navRowsModel CONSTANT)
    // Employee rows {id, name, status, pinned, selected, marker, offersResume,
    // hireReportTitle, avatar}, keyed by id.
    Q_PROPERTY(KeyedListBase* pinned READ pinnedModel CONSTANT)
    Q_PROPERTY(bool teamLabel READ teamLabel NOTIFY peopleChanged)
    // {id, name, hue, r, g, b, headId, collapsed, trailing, trailingText}, keyed by id; each
    // department's members are a list of their own (membersOf).
    Q_PROPERTY(KeyedListBase* departments READ departmentsModel CONSTANT)
    Q_PROPERTY(KeyedListBase* loose READ looseModel CONSTANT)
    Q_PROPERTY(QStringList collapsed READ collapsed NOTIFY peopleChanged)
    // Everyone of the workspace (the department head menu), in the snapshot's order: {id, name}.
    Q_PROPERTY(KeyedListBase* everyone READ everyoneModel CONSTANT)
    // {text, symbol} or empty.
    Q_PROPERTY(QVariantMap notice READ notice NOTIFY noticeChanged)
    // {id, name, subtitle, hasFolder, path} of the current project, or empty.
    Q_PROPERTY(QVariantMap header READ header NOTIFY projectsChanged)
    Q_PROPERTY(QString workspaceName READ workspaceName NOTIFY projectsChanged)
    // One {id, name, current, tooltip, gray, r, g, b} per project, keyed by id.
    Q_PROPERTY(KeyedListBase* projects READ projectsModel CONSTANT)
    // The department colours offered: {hue, name}.
    Q_PROPERTY(QVariantList hues READ hues CONSTANT)
    // Whether the sidebar takes the window's scroll events for the project swipe.
    Q_PROPERTY(bool swipeEnabled READ swipeEnabled WRITE setSwipeEnabled NOTIFY swipeEnabledChanged)

public:
    // Made by QML: bound to its engine's model and office as QML begins it.
    explicit SidebarModel(QObject* parent = nullptr);
    // The window's state from `model`, the office's writes through `office`.
    SidebarModel(AppModel* model, OfficeContext* office, QObject* parent = nullptr);
    ~SidebarModel() override;

    // The rows as shown.
    const std::vector<QVariantMap>& navRows() const { return navRows_->items(); }
    const std::vector<QVariantMap>& pinned() const { return pinned_->items(); }
    bool teamLabel() const { return teamLabel_; }
    const std::vector<QVariantMap>& departments() const { return departments_->items(); }
    // The members of a department, as its rows show them (empty for one not shown).
    const std::vector<QVariantMap>& members(const QString& departmentId) const;
    const std::vector<QVariantMap>& loose() const { return loose_->items(); }
    QStringList collapsed() const { return collapsed_; }
    const std::vector<QVariantMap>& everyone() const { return everyone_->items(); }
    QVariantMap notice() const { return notice_; }
    QVariantMap header() const { return header_; }
    QString workspaceName() const { return workspaceName_; }
    const std::vector<QVariantMap>& projects() const { return projects_->items(); }
    QVariantList hues() const;
    bool swipeEnabled() const { return swipeEnabled_; }
    void setSwipeEnabled(bool on);
    // How many times every list was worked out again (a status change updates rows alone).
    int rebuilds() const { return rebuilds_; }

    // The home folder that project folders are shown under (tests set it).
    void setHomeFolder(std::string home);

    // ---- Rows
    Q_INVOKABLE void navigate(const QString& route);
    Q_INVOKABLE void hireSomeone();
    Q_INVOKABLE void toggleDepartment(const QString& id);
    // The list of a department's members: one list per department for the sidebar's life,
    // whose rows change in place, so a status or a selection never makes the rows (and a
    // menu open on one) again.
    Q_INVOKABLE didid::KeyedListBase* membersOf(const QString& departmentId);
    Q_INVOKABLE void openEmployee(const QString& id);
    // The pointer rests on the employee's row: their page is made ahead.
    Q_INVOKABLE void prepareEmployee(const QString& id);
    // ---- Department menu
    Q_INVOKABLE void hireInto(const QString& departmentId);
    // An empty employee id makes nobody the head.
    Q_INVOKABLE void setDepartmentHead(const QString& departmentId, const QString& employeeId);
    Q_INVOKABLE void setDepartmentHue(const QString& departmentId, double hue);
    Q_INVOKABLE void manageDepartments();
    Q_INVOKABLE void deleteDepartment(const QString& departmentId);
    // ---- Employee menu
    Q_INVOKABLE void togglePin(const QString& employeeId);
    Q_INVOKABLE void openSplit(const QString& employeeId);
    Q_INVOKABLE void pauseOrResume(const QString& employeeId);
    Q_INVOKABLE void hireReport(const QString& employeeId);
    // ---- Search, notice, footer, header
    Q_INVOKABLE void search();
    Q_INVOKABLE void noticeClicked();
    Q_INVOKABLE void showWorkspaces();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void newProject();
    Q_INVOKABLE void editProject();
    Q_INVOKABLE void selectProject(const QString& id);
    Q_INVOKABLE void revealProjectFolder();
    // ---- Project swipe: one scroll event over the window ("began", "ended", "cancelled",
    // anything else for none); true when it switched the project.
    Q_INVOKABLE bool scroll(double x, double dx, double dy, const QString& phase);

Q_SIGNALS:
    void peopleChanged();
    void noticeChanged();
    void projectsChanged();
    void swipeEnabledChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Follows the model (when there is one) and builds the rows.
    void start() override;
    void rebuild();
    void rebuildNav(const std::vector<InboxItem>& inbox);
    void rebuildNotice(const std::vector<InboxItem>& inbox);
    void rebuildPeople();
    // Only tasks or the inbox changed: the rows that count them and the notice are read
    // again, not the people (32 agents moving their tasks change the tasks 60 times a second).
    void countsChanged();
    // Only these employees' live status changed: their rows alone are read again.
    void statusChanged(const std::vector<std::string>& ids);
    QVariantMap employeeRow(const Employee& employee) const;
    QVariantMap departmentRow(const shell::DepartmentBlock& block) const;
    KeyedListBase* navRowsModel() const { return navRows_; }
    KeyedListBase* pinnedModel() const { return pinned_; }
    KeyedListBase* departmentsModel() const { return departments_; }
    KeyedListBase* looseModel() const { return loose_; }
    KeyedListBase* everyoneModel() const { return everyone_; }
    KeyedListBase* projectsModel() const { return projects_; }

    std::string home_;
    KeyedListModel<QVariantMap>* navRows_;
    KeyedListModel<QVariantMap>* pinned_;
    bool teamLabel_ = false;
    KeyedListModel<QVariantMap>* departments_;
    std::map<QString, KeyedListModel<QVariantMap>*> members_;
    KeyedListModel<QVariantMap>* loose_;
    QStringList collapsed_;
    KeyedListModel<QVariantMap>* everyone_;
    QVariantMap notice_;
    QVariantMap header_;
    QString workspaceName_;
    KeyedListModel<QVariantMap>* projects_;
    bool swipeEnabled_ = false;
    int rebuilds_ = 0;
    std::unique_ptr<shell::SwipeTracker> swipe_;
    // The Git row's count of changed files.
    GitSidebarCount* gitCount_ = nullptr;
};

} // namespace didid
