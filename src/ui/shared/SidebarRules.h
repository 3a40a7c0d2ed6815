#pragma once

// The main sidebar's content as plain values: the navigation rows and their counts, the
// people by pin and department, the notice, the project dots' colours and the two-finger
// project swipe. No Qt here.

#include "core/model/Company.h"
#include "core/model/Department.h"
#include "core/model/Employee.h"
#include "core/model/Inbox.h"
#include "core/model/Project.h"
#include "core/model/Task.h"
#include "core/model/Theme.h"
#include "ui/design/Rgb.h"
#include "ui/model/UiValues.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace didid::shell {

// ---- Navigation rows

struct NavInput {
    Route route;
    const std::vector<Employee>* employees = nullptr;
    const std::vector<WorkTask>* tasks = nullptr;
    // The open inbox items of the current project and of no project.
    const std::vector<InboxItem>* projectInbox = nullptr;
    // A current project exists and has a folder.
    bool projectHasFolder = false;
    // Changed files of the project folder, as last counted.
    int gitChanges = 0;
    int docsFiles = 0;
    int vaultLogins = 0;
    bool appsKeyOk = false;
    int activeApps = 0;
};

struct NavRow {
    enum class Trailing { none, badge, working, count };
    std::string title;
    std::string symbol;
    // The route the row navigates to, in its text form.
    std::string route;
    bool selected = false;
    Trailing trailing = Trailing::none;
    int count = 0;
    // The text drawn at the trailing end (empty when nothing is drawn).
    std::string text;
    // The inbox badge takes the decision colour.
    bool decisionTint = false;
    bool operator==(const NavRow&) const = default;
};

std::vector<NavRow> navRows(const NavInput& in);
// "3 working"; empty for none.
std::string workingText(int working);
// The number alone; empty for none.
std::string countText(int count);
// A count badge's text: empty below 1, "99+" from 100.
std::string badgeText(int count);

// ---- People

struct DepartmentBlock {
    const Department* department = nullptr;
    std::vector<const Employee*> members;
    int working = 0;
};

struct SidebarPeople {
    std::vector<const Employee*> pinned;
    bool teamLabel = false;
    std::vector<DepartmentBlock> departments;
    // Unpinned people of no known department.
    std::vector<const Employee*> loose;
};

SidebarPeople sidebarPeople(const std::vector<Employee>& employees, const std::vector<Department>& departments);

struct DepartmentTrailing {
    enum class Kind { none, text, dots };
    Kind kind = Kind::none;
    std::string text;
    bool operator==(const DepartmentTrailing&) const = default;
};

DepartmentTrailing departmentTrailing(bool collapsed, int members, int working);

// The colour name of a department hue.
std::string hueName(double hue);
// The hues the department colour menu offers, in menu order.
const std::vector<double>& departmentHues();

enum class EmployeeMarker { none, typing, waiting };
EmployeeMarker employeeMarker(EmployeeStatus status);
// Paused and failed employees are offered "Resume"; everyone else "Pause".
bool offersResume(EmployeeStatus status);
std::string hireReportTitle(const Employee& employee);

// ---- Notice

struct Notice {
    enum class Action { onboarding, inbox, none };
    std::string text;
    std::string symbol;
    Action action = Action::none;
    bool operator==(const Notice&) const = default;
};

struct NoticeInput {
    // The tools were located (`toolPaths` is known) and the agent tool was not among them.
    bool toolsLocated = false;
    bool agentToolFound = false;
    const std::vector<InboxItem>* projectInbox = nullptr;
    std::optional<std::string> startupError;
};

std::optional<Notice> sidebarNotice(const NoticeInput& in);
// "1 decision waiting for you", "3 decisions waiting for you".
std::string decisionsWaitingText(int decisions);

// ---- Projects

// The colour of an unselected project dot (before its 0.9 opacity); nothing means gray.
std::optional<RGB> projectDotColor(const SpaceTheme& theme);
// The theme a project's dot wears: its own, else the workspace's, else the default.
SpaceTheme projectDotTheme(const Project& project, const std::optional<Company>& company);
// The project header's second line: the folder, else the workspace's name, else nothing.
std::string projectSubtitle(const Project& project, const std::optional<Company>& company, std::string_view home);
// A project dot's tooltip: the name, and " · " and the folder when it has one.
std::string projectDotTooltip(const Project& project, std::string_view home);

// ---- Project swipe

struct ScrollEvent {
    enum class Phase { none, began, changed, ended, cancelled };
    double x = 0;
    double dx = 0;
    double dy = 0;
    Phase phase = Phase::none;
};

// Adds up a two-finger horizontal swipe over the sidebar; a finished swipe beyond 70
// points steps to the next (leftwards) or previous (rightwards) project.
class SwipeTracker {
public:
    static constexpr double threshold = 70;
    // `storedSidebarWidth` is the stored "sidebarWidth" (0 when absent). The offset to
    // switch by, or nothing.
    std::optional<int> feed(const ScrollEvent& e, double storedSidebarWidth);
    double sum() const { return sum_; }

private:
    double sum_ = 0;
};

} // namespace didid::shell
