// The actions menu's rows, the Tasks row's figure, whom "Open someone alongside" opens and
// the colour of the header's status word, as plain values.

#include "ui/employee/EmployeeMenu.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace didid::test {
namespace {

using Row = EmployeeMenuRow;

Employee menuPerson(std::string id, std::string name, EmployeeKind kind = EmployeeKind::ic,
                    std::optional<std::string> manager = std::nullopt) {
    Employee e;
    e.id = std::move(id);
    e.companyId = "c1";
    e.name = std::move(name);
    e.kind = kind;
    e.reportsToId = std::move(manager);
    e.workspacePath = "/tmp/ws/" + e.id;
    return e;
}

// The snapshot of a small workspace: the chief of staff, a manager and two reports.
CompanySnapshot menuOffice() {
    CompanySnapshot s;
    s.employees = {menuPerson("cos", "Ada Lovelace", EmployeeKind::chiefOfStaff),
                   menuPerson("mgr", "Grace Hopper", EmployeeKind::manager, "cos"),
                   menuPerson("eng", "Linus Torvalds", EmployeeKind::ic, "mgr"),
                   menuPerson("orphan", "Alan Turing", EmployeeKind::ic, "gone")};
    return s;
}

std::vector<std::string> titles(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows)
        out.push_back(r.kind == Row::Kind::separator ? "---" : r.kind == Row::Kind::section ? "[" + r.title + "]" : r.title);
    return out;
}

const Row* rowDoing(const std::vector<Row>& rows, Row::Action action) {
    for (const auto& r : rows)
        if (r.action == action) return &r;
    return nullptr;
}

TEST(EmployeeMenuTest, AnEngineerOnTheMainPageHasEveryRowInOrder) {
    auto snap = menuOffice();
    auto rows = employee_page::menuRows(*snap.employee("eng"), snap, "Chat", 0, false);
    EXPECT_EQ(titles(rows), (std::vector<std::string>{
                                "[View]", "Chat", "Terminal", "Tasks", "Memory", "Profile", "---", "Pause Linus",
                                "Pin to sidebar", "Open someone alongside", "Hire a report for Linus", "Go to Grace",
                                "Reveal workspace in the file manager", "---", "Fire Linus\u2026"}));
    // Tab rows carry the tabs' symbols and pick their own tab.
    std::vector<std::pair<std::string, std::string>> tabs;
    for (const auto& r : rows)
        if (r.kind == Row::Kind::tab) {
            EXPECT_EQ(r.action, Row::Action::pick);
            tabs.emplace_back(r.tab, r.symbol);
        }
    EXPECT_EQ(tabs, (std::vector<std::pair<std::string, std::string>>{{"Chat", "bubble.left.and.text.bubble.right"},
                                                                      {"Terminal", "terminal"},
                                                                      {"Tasks", "checklist"},
                                                                      {"Memory", "brain"},
                                                                      {"Profile", "person.text.rectangle"}}));
    const Row* manager = rowDoing(rows, Row::Action::manager);
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->detail, std::optional<std::string>("Their manager"));
    EXPECT_EQ(manager->symbol, "arrow.up.forward");
    const Row* fire = rowDoing(rows, Row::Action::fire);
    ASSERT_TRUE(fire);
    EXPECT_TRUE(fire->destructive);
    EXPECT_EQ(fire->symbol, "person.fill.xmark");
    // Only the Fire row is drawn in red.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.destructive; }), 1);
}

TEST(EmployeeMenuTest, TheStatusRowPausesOrResumesByStatus) {
    struct Case {
        EmployeeStatus status;
        Row::Action action;
        const char* title;
        const char* symbol;
        std::optional<std::string> detail;
    };
    const std::optional<std::string> pauseDetail = "No new work until resumed";
    for (const auto& c : std::vector<Case>{
             {EmployeeStatus::error, Row::Action::resume, "Resume Linus", "play.fill", std::nullopt},
             {EmployeeStatus::paused, Row::Action::resume, "Resume Linus", "play.fill", std::nullopt},
             {EmployeeStatus::idle, Row::Action::pause, "Pause Linus", "pause.fill", pauseDetail},
             {EmployeeStatus::offline, Row::Action::pause, "Pause Linus", "pause.fill", pauseDetail},
             {EmployeeStatus::working, Row::Action::pause, "Pause Linus", "pause.fill", pauseDetail},
             {EmployeeStatus::queued, Row::Action::pause, "Pause Linus", "pause.fill", pauseDetail},
             {EmployeeStatus::waitingOnHuman, Row::Action::pause, "Pause Linus", "pause.fill", pauseDetail},
             {EmployeeStatus::blocked, Row::Action::pause, "Pause Linus", "pause.fill", pauseDetail},
         }) {
        auto snap = menuOffice();
        Employee e = *snap.employee("eng");
        e.status = c.status;
        auto rows = employee_page::menuRows(e, snap, "Chat", std::nullopt, false);
        // The row right after the first separator.
        const Row& row = rows[7];
        EXPECT_EQ(row.action, c.action) << toString(c.status);
        EXPECT_EQ(row.title, c.title) << toString(c.status);
        EXPECT_EQ(row.symbol, c.symbol) << toString(c.status);
        EXPECT_EQ(row.detail, c.detail) << toString(c.status);
        EXPECT_FALSE(rowDoing(rows, c.action == Row::Action::pause ? Row::Action::resume : Row::Action::pause));
    }
}

TEST(EmployeeMenuTest, RowsFollowPinManagerPaneAndKind) {
    struct Case {
        const char* name;
        std::string id;
        bool pinned;
        bool compact;
        // Expected: the pin row's action, whether "Go to …" and the split and fire rows show.
        Row::Action pin;
        std::optional<std::string> goTo;
        bool split;
        bool fire;
    };
    for (const auto& c : std::vector<Case>{
             {"engineer", "eng", false, false, Row::Action::pin, "Go to Grace", true, true},
             {"pinned engineer", "eng", true, false, Row::Action::unpin, "Go to Grace", true, true},
             {"compact pane", "eng", false, true, Row::Action::pin, "Go to Grace", false, true},
             {"manager", "mgr", false, false, Row::Action::pin, "Go to Ada", true, true},
             {"manager not in the workspace", "orphan", false, false, Row::Action::pin, std::nullopt, true, true},
             {"chief of staff", "cos", false, false, Row::Action::pin, std::nullopt, true, false},
             {"chief of staff, compact and pinned", "cos", true, true, Row::Action::unpin, std::nullopt, false, false},
         }) {
        auto snap = menuOffice();
        Employee e = *snap.employee(c.id);
        e.pinned = c.pinned;
        auto rows = employee_page::menuRows(e, snap, "Chat", std::nullopt, c.compact);
        const Row* pin = rowDoing(rows, c.pin);
        ASSERT_TRUE(pin) << c.name;
        EXPECT_EQ(pin->title, c.pinned ? "Unpin from sidebar" : "Pin to sidebar") << c.name;
        EXPECT_EQ(pin->symbol, c.pinned ? "pin.slash" : "pin") << c.name;
        const Row* goTo = rowDoing(rows, Row::Action::manager);
        EXPECT_EQ(goTo ? std::optional(goTo->title) : std::nullopt, c.goTo) << c.name;
        EXPECT_EQ(rowDoing(rows, Row::Action::split) != nullptr, c.split) << c.name;
        EXPECT_EQ(rowDoing(rows, Row::Action::fire) != nullptr, c.fire) << c.name;
        // The last separator goes with the Fire row.
        auto separators = std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.kind == Row::Kind::separator; });
        EXPECT_EQ(separators, c.fire ? 2 : 1) << c.name;
        EXPECT_EQ(rows.back().kind == Row::Kind::separator, false) << c.name;
        // Hire and reveal are always there.
        EXPECT_TRUE(rowDoing(rows, Row::Action::hire)) << c.name;
        EXPECT_TRUE(rowDoing(rows, Row::Action::reveal)) << c.name;
    }
}

TEST(EmployeeMenuTest, OneTabIsSelectedAndOnlyTheTasksRowCarriesAFigure) {
    auto snap = menuOffice();
    const Employee& e = *snap.employee("eng");
    struct Case {
        const char* tab;
        std::optional<int> tasks;
        std::optional<int> shown;
    };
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
            EXPECT_EQ(r.count, r.tab == "Tasks" ? c.shown : std::nullopt) << c.tab << " " << r.title;
        }
        EXPECT_EQ(selected, 1) << c.tab;
    }
    // A tab name not quite the tab's selects nothing.
    auto rows = employee_page::menuRows(e, snap, "chat", std::nullopt, false);
    EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [](const Row& r) { return r.selected; }));
}

TEST(EmployeeMenuTest, ActionNamesGoBothWays) {
    for (auto a : {Row::Action::pick, Row::Action::pause, Row::Action::resume, Row::Action::pin, Row::Action::unpin,
                   Row::Action::split, Row::Action::hire, Row::Action::manager, Row::Action::reveal, Row::Action::fire})
        EXPECT_EQ(menuActionNamed(actionName(a)), a) << actionName(a);
    EXPECT_FALSE(menuActionNamed(""));
    EXPECT_FALSE(menuActionNamed("Fire"));
    EXPECT_FALSE(menuActionNamed("delete"));
}

TEST(EmployeeMenuTest, TheTasksFigureCountsOpenWorkPastTheBacklogInThisProjectOrNone) {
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
    EXPECT_EQ(employee_page::openTaskCount(snap, "eng", "p1"), 4);
    EXPECT_EQ(employee_page::openTaskCount(snap, "eng", "p2"), 2);
    // Without a current project only the tasks without one count.
    EXPECT_EQ(employee_page::openTaskCount(snap, "eng", std::nullopt), 1);
    EXPECT_EQ(employee_page::openTaskCount(snap, "cos", "p1"), 0);
}

TEST(EmployeeMenuTest, AlongsideOpensTheFirstOtherEmployeeInTheSnapshotsOrder) {
    auto snap = menuOffice();
    EXPECT_EQ(employee_page::alongside(snap, "eng"), std::optional<std::string>("cos"));
    EXPECT_EQ(employee_page::alongside(snap, "cos"), std::optional<std::string>("mgr"));
    snap.employees = {menuPerson("solo", "Solo Person")};
    EXPECT_FALSE(employee_page::alongside(snap, "solo"));
}

TEST(EmployeeMenuTest, OnlyOfflineAndIdleStayNeutralInTheHeader) {
    for (auto s : {EmployeeStatus::offline, EmployeeStatus::idle}) EXPECT_FALSE(employee_page::statusColoured(s));
    for (auto s : {EmployeeStatus::queued, EmployeeStatus::working, EmployeeStatus::waitingOnHuman,
                   EmployeeStatus::blocked, EmployeeStatus::error, EmployeeStatus::paused})
        EXPECT_TRUE(employee_page::statusColoured(s)) << toString(s);
}

} // namespace
} // namespace didid::test
