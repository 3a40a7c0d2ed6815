/*
 * Decides what the sidebar shows from plain input values: the page rows, the grouping of people,
 * the one notice, and project colours and subtitles. Most functions are stateless and turn their
 * arguments into texts or small structs. SwipeTracker is the exception: it sums scroll events in
 * sum_ until a gesture ends and then reports a step of 1 or -1.
 */
#include "ui/shared/SidebarRules.h"

#include <algorithm>
#include <cmath>

namespace didid::shell {

// ---- Navigation rows

std::string workingText(int working) { return working > 0 ? std::to_string(working) + " working" : std::string(); }

// Zero gives empty text rather than "0".
std::string countText(int count) { return count > 0 ? std::to_string(count) : std::string(); }

std::string badgeText(int count) {
    if (count < 1) return {};
    if (count >= 100) return "99+";
    return std::to_string(count);
}

// The order of the rows is the order of the push_back calls. Git appears only for a project with a
// folder, and Apps only when appsKeyOk is set.
std::vector<NavRow> navRows(const NavInput& in) {
    using K = Route::Kind;
    // Base of every row: the route text comes from the page kind, and the row is selected when the
    // current route has that kind. Counts and trailing parts are added by the callers.
    auto page = [&](std::string title, std::string symbol, K kind) {
        NavRow r;
        r.title = std::move(title);
        r.symbol = std::move(symbol);
        r.route = Route::page(kind).text();
        r.selected = in.route.kind == kind;
        return r;
    };
    auto withCount = [](NavRow r, int n) {
        r.trailing = NavRow::Trailing::count;
        r.count = n;
        r.text = countText(n);
        return r;
    };

    std::vector<NavRow> rows;

    NavRow inbox = page("Inbox", "tray", K::inbox);
    inbox.trailing = NavRow::Trailing::badge;
    // Without inbox data the count keeps its initial value and the tint is not touched. One
    // decision among the items is enough for the tint.
    if (in.projectInbox) {
        inbox.count = static_cast<int>(in.projectInbox->size());
        inbox.decisionTint = std::any_of(in.projectInbox->begin(), in.projectInbox->end(),
                                         [](const InboxItem& i) { return isDecision(i.kind); });
    }
    inbox.text = badgeText(inbox.count);
    rows.push_back(std::move(inbox));

    NavRow floor = page("Floor", "square.grid.2x2", K::floor);
    floor.trailing = NavRow::Trailing::working;
    if (in.employees)
        floor.count = static_cast<int>(std::count_if(in.employees->begin(), in.employees->end(), [](const Employee& e) {
            return e.status == EmployeeStatus::working;
        }));
    floor.text = workingText(floor.count);
    rows.push_back(std::move(floor));

    rows.push_back(page("Org Chart", "point.3.connected.trianglepath.dotted", K::org));

    // The board counts tasks in progress, not all tasks.
    int inProgress = 0;
    if (in.tasks)
        inProgress = static_cast<int>(std::count_if(in.tasks->begin(), in.tasks->end(), [](const WorkTask& t) {
            return t.status == TaskStatus::inProgress;
        }));
    NavRow board = withCount(page("Board", "rectangle.split.3x1", K::board), inProgress);
    // The board hosts the routines page.
    board.selected = in.route.kind == K::board || in.route.kind == K::routines;
    rows.push_back(std::move(board));

    if (in.projectHasFolder) rows.push_back(withCount(page("Git", "arrow.triangle.branch", K::git), in.gitChanges));

    rows.push_back(page("Memory", "brain", K::memory));
    rows.push_back(withCount(page("Docs", "doc.text", K::docs), in.docsFiles));
    rows.push_back(withCount(page("Vault", "key.horizontal", K::vault), in.vaultLogins));
    if (in.appsKeyOk) rows.push_back(withCount(page("Apps", "puzzlepiece", K::apps), in.activeApps));
    return rows;
}

// ---- People

SidebarPeople sidebarPeople(const std::vector<Employee>& employees, const std::vector<Department>& departments) {
    // The result holds pointers into `employees` and `departments`, so both vectors must outlive
    // it and stay unchanged while it is used.
    SidebarPeople out;
    std::vector<const Employee*> unpinned;
    for (const auto& e : employees)
        (e.pinned ? out.pinned : unpinned).push_back(&e);
    // False only when there are no departments and everyone is pinned, or there is no one at all.
    out.teamLabel = !departments.empty() || !unpinned.empty();
    for (const auto& d : departments) {
        DepartmentBlock block;
        block.department = &d;
        // Pinned people are missing from their department's block and from its working count. A
        // department without members still gets a block.
        for (const auto* e : unpinned)
            if (e->departmentId && *e->departmentId == d.id) {
                block.members.push_back(e);
                if (e->status == EmployeeStatus::working) ++block.working;
            }
        out.departments.push_back(std::move(block));
    }
    for (const auto* e : unpinned) {
        // An id that matches no department is treated like none, so an unpinned employee whose
        // department is gone still shows up among the loose ones.
        bool known = e->departmentId && std::any_of(departments.begin(), departments.end(), [&](const Department& d) {
                         return d.id == *e->departmentId;
                     });
        if (!known) out.loose.push_back(e);
    }
    return out;
}

DepartmentTrailing departmentTrailing(bool collapsed, int members, int working) {
    // A collapsed department hides its members, so the text sums them up: 2 working of 5 gives
    // "2/5", none working gives "5". An expanded one shows dots while someone works.
    if (collapsed && members > 0) {
        std::string text = working > 0 ? std::to_string(working) + "/" + std::to_string(members) : std::to_string(members);
        return {DepartmentTrailing::Kind::text, std::move(text)};
    }
    if (working > 0) return {DepartmentTrailing::Kind::dots, {}};
    return {};
}

std::string hueName(double h) {
    // The bounds are exclusive and tested in rising order, so 0.10 is already "Yellow". Reordering
    // the lines would change the names.
    if (h < 0.04) return "Red";
    if (h < 0.10) return "Orange";
    if (h < 0.20) return "Yellow";
    if (h < 0.42) return "Green";
    if (h < 0.54) return "Teal";
    if (h < 0.62) return "Blue";
    if (h < 0.70) return "Indigo";
    if (h < 0.80) return "Purple";
    if (h < 0.90) return "Pink";
    return "Rose";
}

const std::vector<double>& departmentHues() {
    // One hue for each name that hueName gives, in the same order. A changed value should stay
    // within its name's range, or two choices would carry the same name.
    static const std::vector<double> hues{0.0, 0.07, 0.13, 0.33, 0.5, 0.58, 0.66, 0.76, 0.86, 0.94};
    return hues;
}

EmployeeMarker employeeMarker(EmployeeStatus status) {
    if (status == EmployeeStatus::working) return EmployeeMarker::typing;
    if (status == EmployeeStatus::waitingOnHuman) return EmployeeMarker::waiting;
    return EmployeeMarker::none;
}

bool offersResume(EmployeeStatus status) {
    return status == EmployeeStatus::paused || status == EmployeeStatus::error;
}

std::string hireReportTitle(const Employee& employee) { return "Hire a report for " + employee.firstName(); }

// ---- Notice

std::string decisionsWaitingText(int decisions) {
    return std::to_string(decisions) + " decision" + (decisions == 1 ? "" : "s") + " waiting for you";
}

std::optional<Notice> sidebarNotice(const NoticeInput& in) {
    // The order is the priority: the tool not found, then waiting decisions, then the startup
    // error. Until toolsLocated is set the first is held back, whatever agentToolFound says.
    if (in.toolsLocated && !in.agentToolFound)
        return Notice{"Divozo Code not found — set it up", "exclamationmark.triangle", Notice::Action::onboarding};
    int decisions = 0;
    if (in.projectInbox)
        decisions = static_cast<int>(std::count_if(in.projectInbox->begin(), in.projectInbox->end(),
                                                   [](const InboxItem& i) { return isDecision(i.kind); }));
    if (decisions > 0) return Notice{decisionsWaitingText(decisions), "hand.raised", Notice::Action::inbox};
    // Shown only when neither case above applies, and it leads to no page.
    if (in.startupError) return Notice{*in.startupError, "exclamationmark.triangle", Notice::Action::none};
    return std::nullopt;
}

// ---- Projects

std::optional<RGB> projectDotColor(const SpaceTheme& theme) {
    if (theme.colors.empty()) return std::nullopt;
    const auto& c = theme.colors.front();
    // For c.y from 0 to 1, s falls from 0.96 to 0.04 while v rises from about 0.76 to 0.88, so the
    // dot stays clear of both extremes of s and is never very dark.
    double s = (1 - c.y) * 0.92 + 0.04;
    double v = 0.88 - 0.12 * s;
    return RGB::hsv(c.x, s, v);
}

SpaceTheme projectDotTheme(const Project& project, const std::optional<Company>& company) {
    // The project's own theme wins, then the company's, then the default.
    if (project.theme) return *project.theme;
    if (company) return company->theme;
    return SpaceTheme::defaultTheme();
}

std::string projectSubtitle(const Project& project, const std::optional<Company>& company, std::string_view home) {
    // A project without a path to display falls back to the company's name, or to empty text
    // without a company.
    if (auto shown = project.displayPath(home)) return *shown;
    return company ? company->name : std::string();
}

std::string projectDotTooltip(const Project& project, std::string_view home) {
    if (auto shown = project.displayPath(home)) return project.name + " \u00b7 " + *shown;
    return project.name;
}

// ---- Project swipe

std::optional<int> SwipeTracker::feed(const ScrollEvent& e, double storedSidebarWidth) {
    using P = ScrollEvent::Phase;
    // A stored width of 0 counts as 248. Events at or beyond the edge are ignored.
    double edge = storedSidebarWidth == 0 ? 248 : storedSidebarWidth;
    if (!(e.x < edge)) return std::nullopt;
    // Mostly vertical scrolling does not add to the sum. The ended event is let through
    // regardless, because it may carry no movement and still has to settle the swipe.
    if (!(std::abs(e.dy) < std::abs(e.dx) || e.phase == P::ended)) return std::nullopt;
    if (e.phase == P::began) sum_ = 0;
    sum_ += e.dx;
    // The sum is judged once, when the gesture is over, so one swipe gives at most one step
    // however far it goes.
    if (e.phase != P::ended && e.phase != P::cancelled) return std::nullopt;
    std::optional<int> step;
    // A negative sum beyond the threshold gives 1, a positive one -1. A sum exactly at the
    // threshold gives no step.
    if (sum_ < -threshold)
        step = 1;
    else if (sum_ > threshold)
        step = -1;
    // Cleared here as well as at the start, so nothing carries over into a gesture whose began
    // event was not counted.
    sum_ = 0;
    return step;
}

} // namespace didid::shell
