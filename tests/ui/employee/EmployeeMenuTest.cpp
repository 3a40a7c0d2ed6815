// The actions menu's rows, the Tasks row's figure, whom "Open someone alongside" opens and
// the colour of the header's status word, as plain values.

#include "ui/employee/EmployeeMenu.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace didid::test {
namespace {

using MenuRow = EmployeeMenuRow;

// Leaves status and pin at their defaults; tests that need others set them on a copy.
Employee menuPerson(std::string id, std::string name, EmployeeKind kind = EmployeeKind::ic,
                    std::optional<std::string> manager = std::nullopt) {
    Employee e;
    e.id = std::move(id);
    e.companyId = "c1";
    e.name = std::move(name);
    e.kind = kind;
    e.reportsToId = std::move(manager);
    // Reads `e.id` and not `id`, which has been moved from by now.
    e.workspacePath = "/tmp/ws/" + e.id;
    return e;
}

// The snapshot of a small workspace: the chief of staff, a manager and two reports.
CompanySnapshot menuOffice() {
    CompanySnapshot s;
    // The order counts, since the tests for "alongside" expect the first other person in it. The
    // last one reports to "gone", an id nobody here has, which stands for a manager outside the
    // workspace.
    s.employees = {menuPerson("cos", "Ada Lovelace", EmployeeKind::chiefOfStaff),
                   menuPerson("mgr", "Grace Hopper", EmployeeKind::manager, "cos"),
                   menuPerson("eng", "Linus Torvalds", EmployeeKind::ic, "mgr"),
                   menuPerson("orphan", "Alan Turing", EmployeeKind::ic, "gone")};
    return s;
}

// Flattens the rows into strings so that one comparison covers both content and order: a separator
// becomes "---", a section its title in brackets, and other rows their bare title.
std::vector<std::string> titles(const std::vector<MenuRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows)
        out.push_back(r.kind == MenuRow::Kind::separator ? "---" : r.kind == MenuRow::Kind::section ? "[" + r.title + "]" : r.title);
    return out;
}

// Returns the first row with that action, or null when the menu has none. The pointer goes into
// the caller's vector, so it is good only while that vector lives unchanged.
const MenuRow* rowDoing(const std::vector<MenuRow>& rows, MenuRow::Action action) {
    for (const auto& r : rows)
        if (r.action == action) return &r;
    return nullptr;
}

TEST(EmployeeMenuTest, AnEngineerOnTheMainPageHasEveryRowInOrder) {
    auto snap = menuOffice();
    // The last two arguments are the figure for the Tasks row and whether the pane is compact. A
    // figure of 0 leaves the title as plain "Tasks".
    auto rows = employee_page::menuRows(*snap.employee("eng"), snap, "Chat", 0, false);
    EXPECT_EQ(titles(rows), (std::vector<std::string>{
                                "[View]", "Chat", "Terminal", "Tasks", "Memory", "Profile", "---", "Pause Linus",
                                "Pin to sidebar", "Open someone alongside", "Hire a report for Linus", "Go to Grace",
                                "Reveal workspace in the file manager", "---", "Fire Linus\u2026"}));
    // Tab rows carry the tabs' symbols and pick their own tab.
    std::vector<std::pair<std::string, std::string>> tabs;
    // Gathers only the tab rows, in menu order, so a tab added, dropped or moved breaks the
    // comparison below.
    for (const auto& r : rows)
        if (r.kind == MenuRow::Kind::tab) {
            EXPECT_EQ(r.action, MenuRow::Action::pick);
            tabs.emplace_back(r.tab, r.symbol);
        }
    EXPECT_EQ(tabs, (std::vector<std::pair<std::string, std::string>>{{"Chat", "bubble.left.and.text.bubble.right"},
                                                                      {"Terminal", "terminal"},
                                                                      {"Tasks", "checklist"},
                                                                      {"Memory", "brain"},
                                                                      {"Profile", "person.text.rectangle"}}));
    // The row is found by its action, because its title changes with the manager's first name.
    const MenuRow* manager = rowDoing(rows, MenuRow::Action::manager);
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->detail, std::optional<std::string>("Their manager"));
    EXPECT_EQ(manager->symbol, "arrow.up.forward");
    const MenuRow* fire = rowDoing(rows, MenuRow::Action::fire);
    ASSERT_TRUE(fire);
    EXPECT_TRUE(fire->destructive);
    EXPECT_EQ(fire->symbol, "person.fill.xmark");
    // Only the Fire row is drawn in red.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const MenuRow& r) { return r.destructive; }), 1);
}

TEST(EmployeeMenuTest, TheStatusRowPausesOrResumesByStatus) {
    // One case for each status listed: error and paused offer to resume, the other six offer to
    // pause. Only the pausing row carries a detail line.
    struct Case {
        EmployeeStatus status;
        MenuRow::Action action;
        const char* title;
        const char* symbol;
        std::optional<std::string> detail;
    };
    const std::optional<std::string> pauseDetail = "No new work until resumed";
    for (const auto& c : std::vector<Case>{
             {EmployeeStatus::error, MenuRow::Action::resume, "Resume Linus", "play.fill", std::nullopt},
             {EmployeeStatus::paused, MenuRow::Action::resume, "Resume Linus", "play.fill", std::nullopt},
             {EmployeeStatus::idle, MenuRow::Action::pause, "Pause Linus", "pause.fill", pauseDetail},
             {EmployeeStatus::offline, MenuRow::Action::pause, "Pause Linus", "pause.fill", pauseDetail},
             {EmployeeStatus::working, MenuRow::Action::pause, "Pause Linus", "pause.fill", pauseDetail},
             {EmployeeStatus::queued, MenuRow::Action::pause, "Pause Linus", "pause.fill", pauseDetail},
             {EmployeeStatus::waitingOnHuman, MenuRow::Action::pause, "Pause Linus", "pause.fill", pauseDetail},
             {EmployeeStatus::blocked, MenuRow::Action::pause, "Pause Linus", "pause.fill", pauseDetail},
         }) {
        auto snap = menuOffice();
        // The status is changed on a copy while the snapshot keeps the old one, so the row has to
        // follow the employee passed in and not the one looked up by id.
        Employee e = *snap.employee("eng");
        e.status = c.status;
        auto rows = employee_page::menuRows(e, snap, "Chat", std::nullopt, false);
        // The row right after the first separator.
        const MenuRow& row = rows[7];
        EXPECT_EQ(row.action, c.action) << toString(c.status);
        EXPECT_EQ(row.title, c.title) << toString(c.status);
        EXPECT_EQ(row.symbol, c.symbol) << toString(c.status);
        EXPECT_EQ(row.detail, c.detail) << toString(c.status);
        // Looks for the opposite action, so a menu offering both pause and resume would fail.
        EXPECT_FALSE(rowDoing(rows, c.action == MenuRow::Action::pause ? MenuRow::Action::resume : MenuRow::Action::pause));
    }
}

TEST(EmployeeMenuTest, RowsFollowPinManagerPaneAndKind) {
    // Each case names a person from menuOffice() and changes pin or pane, so a row's presence can
    // be put down to one of those or to the person's kind and manager.
    struct Case {
        const char* name;
        std::string id;
        bool pinned;
        bool compact;
        // Expected: the pin row's action, whether "Go to …" and the split and fire rows show.
        MenuRow::Action pin;
        // Empty where the row must be missing: for the chief of staff, who has no manager, and for
        // "orphan", whose manager is not in the snapshot.
        std::optional<std::string> goTo;
        // False in the two compact cases only; the kind of employee makes no difference to it.
        bool split;
        // False only for the chief of staff, in either pane.
        bool fire;
    };
    for (const auto& c : std::vector<Case>{
             {"engineer", "eng", false, false, MenuRow::Action::pin, "Go to Grace", true, true},
             {"pinned engineer", "eng", true, false, MenuRow::Action::unpin, "Go to Grace", true, true},
             {"compact pane", "eng", false, true, MenuRow::Action::pin, "Go to Grace", false, true},
             {"manager", "mgr", false, false, MenuRow::Action::pin, "Go to Ada", true, true},
             {"manager not in the workspace", "orphan", false, false, MenuRow::Action::pin, std::nullopt, true, true},
             {"chief of staff", "cos", false, false, MenuRow::Action::pin, std::nullopt, true, false},
             {"chief of staff, compact and pinned", "cos", true, true, MenuRow::Action::unpin, std::nullopt, false, false},
         }) {
        auto snap = menuOffice();
        Employee e = *snap.employee(c.id);
        e.pinned = c.pinned;
        auto rows = employee_page::menuRows(e, snap, "Chat", std::nullopt, c.compact);
        // Searching by the expected action checks it at the same time: a pinned employee whose row
        // still said pin would give null here.
        const MenuRow* pin = rowDoing(rows, c.pin);
        ASSERT_TRUE(pin) << c.name;
        EXPECT_EQ(pin->title, c.pinned ? "Unpin from sidebar" : "Pin to sidebar") << c.name;
        EXPECT_EQ(pin->symbol, c.pinned ? "pin.slash" : "pin") << c.name;
        const MenuRow* goTo = rowDoing(rows, MenuRow::Action::manager);
        // A missing row becomes an empty optional, so one comparison covers both the title and the
        // absence.
        EXPECT_EQ(goTo ? std::optional(goTo->title) : std::nullopt, c.goTo) << c.name;
        EXPECT_EQ(rowDoing(rows, MenuRow::Action::split) != nullptr, c.split) << c.name;
        EXPECT_EQ(rowDoing(rows, MenuRow::Action::fire) != nullptr, c.fire) << c.name;
        // The last separator goes with the Fire row.
        auto separators = std::count_if(rows.begin(), rows.end(), [](const MenuRow& r) { return r.kind == MenuRow::Kind::separator; });
        // The engineer's menu has one separator after the tabs and one before Fire. Without Fire
        // only the first is left, and the menu must not end in a line.
        EXPECT_EQ(separators, c.fire ? 2 : 1) << c.name;
        EXPECT_EQ(rows.back().kind == MenuRow::Kind::separator, false) << c.name;
        // Hire and reveal are always there.
        EXPECT_TRUE(rowDoing(rows, MenuRow::Action::hire)) << c.name;
        EXPECT_TRUE(rowDoing(rows, MenuRow::Action::reveal)) << c.name;
    }
}

TEST(EmployeeMenuTest, OneTabIsSelectedAndOnlyTheTasksRowCarriesAFigure) {
    auto snap = menuOffice();
    const Employee& e = *snap.employee("eng");
    // The selected tab and the figure vary together, to show that the figure stays on the Tasks
    // row whichever tab is open: with Profile open and 3 tasks, Tasks still shows 3.
    struct Case {
        const char* tab;
        std::optional<int> tasks;
        std::optional<int> shown;
    };
    // No figure, zero and a negative number all show nothing; 1 is the smallest that appears.
    for (const auto& c : std::vector<Case>{{"Chat", std::nullopt, std::nullopt},
                                           {"Tasks", 0, std::nullopt},
                                           {"Profile", 3, 3},
                                           {"Memory", 1, 1},
                                           {"Terminal", -2, std::nullopt}}) {
        auto rows = employee_page::menuRows(e, snap, c.tab, c.tasks, false);
        int selected = 0;
        for (const auto& r : rows) {
            if (r.selected) {
                ++selected;
                EXPECT_EQ(r.tab, c.tab);
            }
            // For rows other than Tasks the expected value is empty, so a figure turning up on a
            // separator or an action row fails too.
            EXPECT_EQ(r.count, r.tab == "Tasks" ? c.shown : std::nullopt) << c.tab << " " << r.title;
        }
        EXPECT_EQ(selected, 1) << c.tab;
    }
    // A tab name not quite the tab's selects nothing.
    auto rows = employee_page::menuRows(e, snap, "chat", std::nullopt, false);
    // The match is exact, case included: "chat" does not select "Chat", and no other tab is
    // selected in its place.
    EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [](const MenuRow& r) { return r.selected; }));
}

TEST(EmployeeMenuTest, ActionNamesGoBothWays) {
    // Going to the name and back also catches two actions sharing one name, as that name could
    // lead back to only one of them. The list is kept by hand, so a new action has to be added
    // here.
    for (auto a : {MenuRow::Action::pick, MenuRow::Action::pause, MenuRow::Action::resume, MenuRow::Action::pin, MenuRow::Action::unpin,
                   MenuRow::Action::split, MenuRow::Action::hire, MenuRow::Action::manager, MenuRow::Action::reveal, MenuRow::Action::fire})
        EXPECT_EQ(menuActionNamed(actionName(a)), a) << actionName(a);
    // Unknown names give an empty result and not some default action. Case matters as well, so
    // "Fire" is not taken for the fire action.
    EXPECT_FALSE(menuActionNamed(""));
    EXPECT_FALSE(menuActionNamed("Fire"));
    EXPECT_FALSE(menuActionNamed("delete"));
}

TEST(EmployeeMenuTest, TheTasksFigureCountsOpenWorkPastTheBacklogInThisProjectOrNone) {
    // Takes just the four fields the count depends on; the rest of the task stays at its defaults.
    auto task = [](std::string id, std::optional<std::string> assignee, TaskStatus status,
                   std::optional<std::string> project) {
        WorkTask t;
        t.id = std::move(id);
        t.assigneeId = std::move(assignee);
        t.status = status;
        t.projectId = std::move(project);
        return t;
    };
    CompanySnapshot snap = menuOffice();
    // Each task left out of the p1 count differs from t1 in one respect that matters, so a wrong
    // total points to a single rule.
    snap.tasks = {
        task("t1", "eng", TaskStatus::todo, "p1"),          // counted
        task("t2", "eng", TaskStatus::inProgress, std::nullopt), // counted: no project
        task("t3", "eng", TaskStatus::inReview, "p1"),      // counted
        task("t4", "eng", TaskStatus::blocked, "p1"),       // counted
        task("t5", "eng", TaskStatus::backlog, "p1"),       // backlog
        task("t6", "eng", TaskStatus::done, "p1"),          // done
        task("t7", "eng", TaskStatus::cancelled, "p1"),     // cancelled
        task("t8", "eng", TaskStatus::todo, "p2"),          // another project
        task("t9", "mgr", TaskStatus::todo, "p1"),          // someone else's
        task("t10", std::nullopt, TaskStatus::todo, "p1"),  // nobody's
    };
    // t1 to t4 count; t2 is among them because a task without a project belongs to every project's
    // figure.
    EXPECT_EQ(employee_page::openTaskCount(snap, "eng", "p1"), 4);
    // t8 is p2's own, and t2 joins it for having no project.
    EXPECT_EQ(employee_page::openTaskCount(snap, "eng", "p2"), 2);
    // Without a current project only the tasks without one count.
    EXPECT_EQ(employee_page::openTaskCount(snap, "eng", std::nullopt), 1);
    // No task here is assigned to "cos". The unassigned t10 does not fall to them either.
    EXPECT_EQ(employee_page::openTaskCount(snap, "cos", "p1"), 0);
}

TEST(EmployeeMenuTest, AlongsideOpensTheFirstOtherEmployeeInTheSnapshotsOrder) {
    auto snap = menuOffice();
    // "eng" gets the first in the list; "cos" is that first one and so gets the next.
    EXPECT_EQ(employee_page::alongside(snap, "eng"), std::optional<std::string>("cos"));
    EXPECT_EQ(employee_page::alongside(snap, "cos"), std::optional<std::string>("mgr"));
    snap.employees = {menuPerson("solo", "Solo Person")};
    // Someone alone in the workspace gets nobody, not themselves.
    EXPECT_FALSE(employee_page::alongside(snap, "solo"));
}

TEST(EmployeeMenuTest, OnlyOfflineAndIdleStayNeutralInTheHeader) {
    // Idle and offline are the only two without a colour; the six below, paused among them, each
    // have one.
    for (auto s : {EmployeeStatus::offline, EmployeeStatus::idle}) EXPECT_FALSE(employee_page::statusColoured(s));
    for (auto s : {EmployeeStatus::queued, EmployeeStatus::working, EmployeeStatus::waitingOnHuman,
                   EmployeeStatus::blocked, EmployeeStatus::error, EmployeeStatus::paused})
        EXPECT_TRUE(employee_page::statusColoured(s)) << toString(s);
}

} // namespace
} // namespace didid::test
