#pragma once

// The main sidebar's content for QML: navigation rows with counts, pinned people, the
// departments with their members, the notice, the project header and dots, and the
// actions of their menus. One per main sidebar: the collapsed departments and the swipe
// sum live as long as it does. Main thread only.

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <string>

namespace didid {

class AppModel;
struct Employee;
namespace shell {
class SwipeTracker;
}

class SidebarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QVariantList navRows READ navRows NOTIFY navRowsChanged)
    Q_PROPERTY(QVariantList pinned READ pinned NOTIFY peopleChanged)
    Q_PROPERTY(bool teamLabel READ teamLabel NOTIFY peopleChanged)
    Q_PROPERTY(QVariantList departments READ departments NOTIFY peopleChanged)
    Q_PROPERTY(QVariantList loose READ loose NOTIFY peopleChanged)
    Q_PROPERTY(QStringList collapsed READ collapsed NOTIFY peopleChanged)
    // Everyone of the workspace (the department head menu), in the snapshot's order.
    Q_PROPERTY(QVariantList everyone READ everyone NOTIFY peopleChanged)
    // {text, symbol} or empty.
    Q_PROPERTY(QVariantMap notice READ notice NOTIFY noticeChanged)
    // {id, name, subtitle, hasFolder, path} of the current project, or empty.
    Q_PROPERTY(QVariantMap header READ header NOTIFY projectsChanged)
    Q_PROPERTY(QString workspaceName READ workspaceName NOTIFY projectsChanged)
    // One {id, name, current, tooltip, selected, gray, r, g, b} per project.
    Q_PROPERTY(QVariantList projects READ projects NOTIFY projectsChanged)
    // The department colours offered: {hue, name}.
    Q_PROPERTY(QVariantList hues READ hues CONSTANT)
    // Whether the sidebar takes the window's scroll events for the project swipe.
    Q_PROPERTY(bool swipeEnabled READ swipeEnabled WRITE setSwipeEnabled NOTIFY swipeEnabledChanged)

public:
    explicit SidebarModel(QObject* parent = nullptr);
    SidebarModel(AppModel* model, QObject* parent);
    ~SidebarModel() override;

    QVariantList navRows() const { return navRows_; }
    QVariantList pinned() const { return pinned_; }
    bool teamLabel() const { return teamLabel_; }
    QVariantList departments() const { return departments_; }
    QVariantList loose() const { return loose_; }
    QStringList collapsed() const { return collapsed_; }
    QVariantList everyone() const { return everyone_; }
    QVariantMap notice() const { return notice_; }
    QVariantMap header() const { return header_; }
    QString workspaceName() const { return workspaceName_; }
    QVariantList projects() const { return projects_; }
    QVariantList hues() const;
    bool swipeEnabled() const { return swipeEnabled_; }
    void setSwipeEnabled(bool on);

    // The home folder that project folders are shown under (tests set it).
    void setHomeFolder(std::string home);

    // ---- Rows
    Q_INVOKABLE void navigate(const QString& route);
    Q_INVOKABLE void hireSomeone();
    Q_INVOKABLE void toggleDepartment(const QString& id);
    Q_INVOKABLE void openEmployee(const QString& id);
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
    void navRowsChanged();
    void peopleChanged();
    void noticeChanged();
    void projectsChanged();
    void swipeEnabledChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void rebuildPeople();
    QVariantMap employeeRow(const Employee& employee) const;
    void officeCall(std::function<void()> work);

    AppModel* model_;
    std::string home_;
    QVariantList navRows_;
    QVariantList pinned_;
    bool teamLabel_ = false;
    QVariantList departments_;
    QVariantList loose_;
    QStringList collapsed_;
    QVariantList everyone_;
    QVariantMap notice_;
    QVariantMap header_;
    QString workspaceName_;
    QVariantList projects_;
    bool swipeEnabled_ = false;
    std::unique_ptr<shell::SwipeTracker> swipe_;
};

} // namespace didid
