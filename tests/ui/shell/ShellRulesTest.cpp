// The window shell's rules as tables: column widths, what the window shows, routing, the
// Escape chain, the project shortcuts, the sidebar's rows and counts, the picker's texts
// and the brand mark's crescent.

#include "ui/shared/PickerRules.h"
#include "ui/shell/ShellRules.h"
#include "ui/shared/SidebarRules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace didid::shell {
namespace {

using K = Route::Kind;

TEST(PanelMathTest, InspectorRangeFollowsTheWindowAndTheSidebar) {
    struct Case {
        double sidebar, window;
        bool visible;
        WidthRange expected;
    };
    // Each upper bound is the window less 464, and less the sidebar and its 6-wide handle while
    // that is shown, held between 300 and 900. For 100 and 1000 that is 1000 - 106 - 464 = 430.
    // The lower bound is 340 unless the upper one is smaller; at 980 the sum is 262, so both ends
    // become 300.
    for (const auto& c : std::vector<Case>{
             {248, 1200, true, {340, 482}},  // before the first measurement
             {248, 1320, true, {340, 602}},
             {248, 980, true, {300, 300}},   // minimum window: a single width
             {248, 980, false, {340, 516}},
             {248, 1364, false, {340, 900}},
             {248, 3000, false, {340, 900}},
             {360, 1000, true, {300, 300}},
             {100, 1000, true, {340, 430}},
             {248, 500, false, {300, 300}},
         })
        EXPECT_EQ(inspectorRange(c.sidebar, c.window, c.visible), c.expected) << c.sidebar << " " << c.window;
}

TEST(PanelMathTest, HidingTheSidebarWidensTheUpperBoundByItsWidthAndHandle) {
    auto shown = inspectorRange(248, 1200, true);
    auto hidden = inspectorRange(248, 1200, false);
    // At 1200 the bounds are 482 and 736. Neither reaches the cap of 900, so the difference is
    // exactly what the sidebar takes up.
    EXPECT_EQ(hidden.upper - shown.upper, 248 + 6);
}

TEST(PanelMathTest, InspectorWidthIsThePreferenceClamped) {
    // The preference is used as it is inside the range and moved to the nearer end outside it. In
    // a range of a single width it has no say.
    EXPECT_EQ(inspectorWidth(460, {340, 482}), 460);
    EXPECT_EQ(inspectorWidth(1000, {340, 482}), 482);
    EXPECT_EQ(inspectorWidth(100, {340, 482}), 340);
    EXPECT_EQ(inspectorWidth(460, {300, 300}), 300);
}

TEST(PanelMathTest, SidebarDragIsHeldAndRoundedFromTheStart) {
    struct Case {
        double start, translation, expected;
    };
    // The width at the start plus the whole translation is rounded to a whole number and held
    // between 210 and 360. The start itself is not checked first, so a stored 100 stays until a
    // drag, and even a drag by 0 lifts it to 210.
    for (const auto& c : std::vector<Case>{
             {248, -500, 210},
             {248, 500, 360},
             {248, 2.4, 250},
             {248, 2.5, 251},  // halves away from zero
             {248, 0, 248},
             {248, 200, 360},
             {248, 150, 360},  // 398 is above the limit still
             {248, 111, 359},
             {248, -38, 210},
             {248, -37.6, 210},  // 210.4 rounds to 210
             {100, 0, 210},  // a stored width below the limit snaps on the first drag
         })
        EXPECT_EQ(sidebarDragWidth(c.start, c.translation), c.expected) << c.start << " + " << c.translation;
}

TEST(PanelMathTest, StoredWidthsAreNumbersOrNothing) {
    EXPECT_EQ(parseStoredWidth(std::string("300")), 300);
    EXPECT_EQ(parseStoredWidth(std::string("250.5")), 250.5);
    EXPECT_EQ(parseStoredWidth(std::string("100")), 100);  // no limits on load
    // The whole text has to be a number: trailing letters as in "12px" spoil it, and so does
    // "nan", which ordinary number parsing would accept. Nothing is returned in these cases, which
    // leaves the default to the caller.
    EXPECT_FALSE(parseStoredWidth(std::string("wide")));
    EXPECT_FALSE(parseStoredWidth(std::string("")));
    EXPECT_FALSE(parseStoredWidth(std::string("12px")));
    EXPECT_FALSE(parseStoredWidth(std::string("nan")));
    EXPECT_FALSE(parseStoredWidth(std::nullopt));
}

TEST(FrameTest, WhatTheWindowContentAndSidebarShow) {
    // One state and the three answers drawn from it: the layer filling the window, what the
    // content card holds and which sidebar goes with it.
    struct Case {
        FrameState s;
        WindowLayer layer;
        ContentKind content;
        SidebarKind sidebar;
    };
    FrameState none;
    // Builds a state from the defaults with only the named flags changed, so each row shows just
    // what matters to it.
    auto with = [](auto f) {
        FrameState s;
        f(s);
        return s;
    };
    // The order of precedence is read from rows with several flags set. The tour beats the picker,
    // and a workspace draft beats the picker too. Among the flows the workspace wizard comes
    // before the hire wizard, then the project wizard, then the welcome page for an empty list of
    // companies.
    for (const auto& c : std::vector<Case>{
             {none, WindowLayer::workspace, ContentKind::routed, SidebarKind::main},
             {with([](FrameState& s) { s.tourMode = true; s.showingWorkspaces = true; }), WindowLayer::tour,
              ContentKind::routed, SidebarKind::main},
             {with([](FrameState& s) { s.showingWorkspaces = true; }), WindowLayer::picker, ContentKind::routed,
              SidebarKind::main},
             // The workspace wizard shows in the content card, never over the picker.
             {with([](FrameState& s) { s.showingWorkspaces = true; s.companyDraft = true; }), WindowLayer::workspace,
              ContentKind::companyWizard, SidebarKind::companyFlow},
             {with([](FrameState& s) { s.companyDraft = true; s.hire = true; s.projectDraft = true; }),
              WindowLayer::workspace, ContentKind::companyWizard, SidebarKind::companyFlow},
             {with([](FrameState& s) { s.hire = true; s.projectDraft = true; }), WindowLayer::workspace,
              ContentKind::hireWizard, SidebarKind::hireFlow},
             {with([](FrameState& s) { s.projectDraft = true; s.companiesEmpty = true; }), WindowLayer::workspace,
              ContentKind::projectWizard, SidebarKind::projectFlow},
             {with([](FrameState& s) { s.companiesEmpty = true; }), WindowLayer::workspace, ContentKind::welcome,
              SidebarKind::main},
         }) {
        // The three functions are asked separately and do not look at each other's answer: under
        // the tour or the picker the content is still the routed page and the sidebar the main
        // one.
        EXPECT_EQ(windowLayer(c.s), c.layer);
        EXPECT_EQ(contentKind(c.s), c.content);
        EXPECT_EQ(sidebarKind(c.s), c.sidebar);
    }
}

TEST(FrameTest, PaddingsAndMinimumSizes) {
    // The first flag swaps the first value between 8 and 40 and the third between 0 and 8; the
    // second flag only takes the last value from 8 to 0. The inspector card's third value stays 0
    // either way.
    EXPECT_EQ(contentCardPadding(true, false), (Insets{8, 8, 0, 8}));
    EXPECT_EQ(contentCardPadding(false, false), (Insets{40, 8, 8, 8}));
    EXPECT_EQ(contentCardPadding(true, true), (Insets{8, 8, 0, 0}));
    EXPECT_EQ(contentCardPadding(false, true), (Insets{40, 8, 8, 0}));
    EXPECT_EQ(inspectorCardPadding(true), (Insets{8, 8, 0, 8}));
    EXPECT_EQ(inspectorCardPadding(false), (Insets{40, 8, 0, 8}));
    // The tour's window may be much smaller than the workspace's, which has to hold several
    // columns.
    EXPECT_EQ(minimumWindowSize(false), (Size{980, 640}));
    EXPECT_EQ(minimumWindowSize(true), (Size{460, 520}));
}

// The first frame: the usual size where the screen has room, else the screen's free area
// less 20 on each side for the window manager (a 1366 × 768 screen with a 32-point panel),
// centred in that area, and never below the minimum, whose height gives way on a screen too
// short for it (1024 × 600).
TEST(FrameTest, TheFirstWindowFrameIsCentredInTheScreensFreeAreaWithRoomAround) {
    struct Case {
        Frame available;
        bool tour;
        Frame first;
        double minimumHeight;
    };
    // Width and height are the smaller of 1320 × 840 and the free area less 40, raised to the
    // minimum where needed, then centred. For the area at 0,32 of 1366 × 736 the height is 696, x
    // is (1366 - 1320) / 2 = 23 and y is 32 + 20 = 52. On an 800-wide screen the minimum of 980
    // wins and x becomes -90, so the window hangs over both sides equally.
    for (const auto& c : std::vector<Case>{
             {{0, 0, 2560, 1440}, false, {620, 300, 1320, 840}, 640},
             {{0, 0, 1360, 880}, false, {20, 20, 1320, 840}, 640},
             {{0, 0, 1320, 840}, false, {20, 20, 1280, 800}, 640},
             {{0, 32, 1366, 736}, false, {23, 52, 1320, 696}, 640},
             {{0, 0, 1366, 768}, false, {23, 20, 1320, 728}, 640},
             {{1920, 0, 1280, 800}, false, {1940, 20, 1240, 760}, 640},
             {{0, 27, 1024, 573}, false, {20, 47, 984, 533}, 533},
             {{0, 0, 1024, 600}, false, {20, 20, 984, 560}, 560},
             {{0, 0, 800, 600}, false, {-90, 20, 980, 560}, 560},
             {{0, 0, 800, 600}, true, {20, 20, 760, 560}, 520},
             {{0, 0, 400, 400}, true, {-30, 20, 460, 360}, 360},
         }) {
        // Names the screen in a failure message, since the four checks below would otherwise not
        // tell which row they belong to.
        SCOPED_TRACE(testing::Message() << c.available.x << "," << c.available.y << " " << c.available.width << "x"
                                        << c.available.height << " tour " << c.tour);
        EXPECT_EQ(firstWindowFrame(c.available, c.tour), c.first);
        // Only the height of the minimum gives way, to the free height less 40: 573 - 40 = 533
        // instead of 640. The width stays at the full minimum even where the screen is narrower.
        const auto least = fittedMinimumSize({c.available.width, c.available.height}, c.tour);
        EXPECT_EQ(least.height, c.minimumHeight);
        EXPECT_EQ(least.width, minimumWindowSize(c.tour).width);
    }
}

TEST(RoutingTest, EveryRouteHasItsPageAndTheSplitOnlyBesideAnotherEmployee) {
    struct Case {
        Route route;
        std::optional<std::string> split;
        RoutedView view;
        std::string_view type;
    };
    // The split employee is kept only beside a different employee. It is dropped when it equals
    // the employee on the page, which would show the same person twice, and on pages that are not
    // an employee's. Routines share the Board's view type while keeping their own kind.
    for (const auto& c : std::vector<Case>{
             {Route::employee("a"), "a", {K::employee, "a", ""}, "EmployeeView"},
             {Route::employee("b"), "a", {K::employee, "b", "a"}, "EmployeeView"},
             {Route::employee("b"), std::nullopt, {K::employee, "b", ""}, "EmployeeView"},
             {Route::page(K::inbox), "a", {K::inbox, "", ""}, "InboxView"},
             {Route::task("t1"), "a", {K::task, "t1", ""}, "TaskDetailView"},
             {Route::page(K::floor), std::nullopt, {K::floor, "", ""}, "FloorView"},
             {Route::page(K::org), std::nullopt, {K::org, "", ""}, "OrgChartView"},
             {Route::page(K::board), std::nullopt, {K::board, "", ""}, "BoardView"},
             {Route::page(K::routines), std::nullopt, {K::routines, "", ""}, "BoardView"},
             {Route::page(K::git), std::nullopt, {K::git, "", ""}, "GitView"},
             {Route::page(K::memory), std::nullopt, {K::memory, "", ""}, "MemoryView"},
             {Route::page(K::docs), std::nullopt, {K::docs, "", ""}, "DocsView"},
             {Route::page(K::apps), std::nullopt, {K::apps, "", ""}, "AppsView"},
             {Route::page(K::vault), std::nullopt, {K::vault, "", ""}, "VaultView"},
             {Route::page(K::settings), std::nullopt, {K::settings, "", ""}, "SettingsView"},
         }) {
        EXPECT_EQ(routedView(c.route, c.split), c.view) << c.route.text();
        EXPECT_EQ(pageType(c.route.kind), c.type);
        // The titles themselves are not fixed here, only that none of these pages lacks one.
        EXPECT_FALSE(pageTitle(c.route.kind).empty());
    }
}

TEST(KeyboardTest, EscapeRunsExactlyOneBranch) {
    using A = EscapeAction;
    struct Case {
        EscapeState s;
        A expected;
    };
    // The flags are given by position: project wizard, palette, hire, company, preview, inspector.
    auto st = [](bool project, bool palette, bool hire, bool company, bool preview, bool inspector) {
        return EscapeState{project, palette, hire, company, preview, inspector};
    };
    // The project wizard is closed first whatever else is open. The inspector is closed only when
    // it is alone; with anything else open the overlays go first and the inspector needs another
    // Escape. With nothing open the answer is still closeOverlays, so the caller has to cope with
    // there being none.
    for (const auto& c : std::vector<Case>{
             {st(true, true, true, true, true, true), A::closeProjectWizard},
             {st(true, false, false, false, false, true), A::closeProjectWizard},
             {st(false, false, false, false, false, true), A::closeInspector},
             {st(false, true, false, false, false, true), A::closeOverlays},  // the palette first
             {st(false, false, true, false, false, true), A::closeOverlays},
             {st(false, false, false, true, false, true), A::closeOverlays},
             {st(false, false, false, false, true, true), A::closeOverlays},  // the preview first
             {st(false, false, false, false, false, false), A::closeOverlays},
         })
        EXPECT_EQ(escapeAction(c.s), c.expected);
}

TEST(KeyboardTest, ProjectShortcutsSelectOnlyExistingPositions) {
    std::vector<Project> projects(3);
    projects[0].id = "p1";
    projects[1].id = "p2";
    projects[2].id = "p3";
    // Shortcut numbers count from 1 and list positions from 0, so 3 is the last of three projects.
    EXPECT_EQ(projectForShortcut(projects, 1), "p1");
    EXPECT_EQ(projectForShortcut(projects, 3), "p3");
    // Zero and negative numbers have to be refused as well as those past the end, or the shift to
    // a list position would read outside the list.
    for (int n : {0, 4, 5, 9, 10, -1})
        EXPECT_FALSE(projectForShortcut(projects, n)) << n;
    EXPECT_FALSE(projectForShortcut({}, 1));
}

// ---- Sidebar

Employee person(std::string id, EmployeeStatus status, std::optional<std::string> dept = std::nullopt,
                bool pinned = false) {
    Employee e;
    e.id = id;
    e.name = "Name " + id;
    e.status = status;
    e.departmentId = std::move(dept);
    e.pinned = pinned;
    return e;
}

// The rules tested here look only at an item's kind, so the other fields keep their defaults.
InboxItem item(InboxKind kind) {
    InboxItem i;
    i.kind = kind;
    return i;
}

TEST(SidebarNavTest, RowsCountsAndSelection) {
    std::vector<Employee> people{person("a", EmployeeStatus::working), person("b", EmployeeStatus::working),
                                 person("c", EmployeeStatus::working), person("d", EmployeeStatus::idle)};
    std::vector<WorkTask> tasks(3);
    tasks[0].status = TaskStatus::inProgress;
    tasks[1].status = TaskStatus::inProgress;
    tasks[2].status = TaskStatus::todo;
    std::vector<InboxItem> inbox{item(InboxKind::report), item(InboxKind::question)};
    // The input holds pointers to the vectors above, which must outlive it. A vector changed in
    // place is seen by the next call without being set again.
    NavInput in;
    in.route = Route::page(K::routines);
    in.employees = &people;
    in.tasks = &tasks;
    in.projectInbox = &inbox;
    in.docsFiles = 5;
    auto rows = navRows(in);
    std::vector<std::string> titles;
    for (const auto& r : rows)
        titles.push_back(r.title);
    // Git and Apps are missing because the input's defaults have neither a project folder nor a
    // working apps key.
    EXPECT_EQ(titles, (std::vector<std::string>{"Inbox", "Floor", "Org Chart", "Board", "Memory", "Docs", "Vault"}));
    EXPECT_EQ(rows[0].text, "2");
    // The question is what tints the count; a report alone does not call for a decision.
    EXPECT_TRUE(rows[0].decisionTint);
    EXPECT_EQ(rows[1].text, "3 working");
    // Only tasks in progress are counted, so the one still to do is left out.
    EXPECT_EQ(rows[3].text, "2");
    EXPECT_EQ(rows[5].text, "5");
    EXPECT_EQ(rows[6].text, "");  // no logins: no count
    // On the routines page only the Board row is selected.
    for (const auto& r : rows)
        EXPECT_EQ(r.selected, r.title == "Board") << r.title;

    // Each flag brings in one row: the folder puts Git between Board and Memory, and the key adds
    // Apps at the end. The rows after Git therefore move down by one.
    in.projectHasFolder = true;
    in.appsKeyOk = true;
    in.activeApps = 2;
    // The count stays at two, but neither a report nor a message is a decision, so the tint goes
    // away.
    inbox = {item(InboxKind::report), item(InboxKind::message)};
    rows = navRows(in);
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[4].title, "Git");
    EXPECT_EQ(rows[8].title, "Apps");
    EXPECT_EQ(rows[8].text, "2");
    EXPECT_FALSE(rows[0].decisionTint);
}

TEST(SidebarNavTest, CountTexts) {
    // Zero gives an empty text in all three helpers, so an idle row shows nothing rather than "0".
    EXPECT_EQ(workingText(0), "");
    EXPECT_EQ(workingText(3), "3 working");
    EXPECT_EQ(countText(0), "");
    EXPECT_EQ(countText(12), "12");
    EXPECT_EQ(badgeText(0), "");
    EXPECT_EQ(badgeText(99), "99");
    // The badge stays short: 99 is the last exact number.
    EXPECT_EQ(badgeText(100), "99+");
}

TEST(SidebarPeopleTest, PinnedDepartmentsAndLoosePeople) {
    std::vector<Department> depts(2);
    depts[0].id = "d1";
    depts[1].id = "d2";
    std::vector<Employee> people{
        person("a", EmployeeStatus::working, "d1", true),  // pinned: not counted under d1
        person("b", EmployeeStatus::working, "d1"),  person("c", EmployeeStatus::idle, "d1"),
        person("d", EmployeeStatus::idle, "gone"),   person("e", EmployeeStatus::idle),
    };
    // Each person lands in exactly one list. Being pinned is looked at first, then whether the
    // department exists; whoever is left over is loose.
    auto p = sidebarPeople(people, depts);
    ASSERT_EQ(p.pinned.size(), 1u);
    EXPECT_EQ(p.pinned[0]->id, "a");
    EXPECT_TRUE(p.teamLabel);
    ASSERT_EQ(p.departments.size(), 2u);
    ASSERT_EQ(p.departments[0].members.size(), 2u);
    // Two people of d1 are working, but the pinned one has left the group, so only the other
    // counts.
    EXPECT_EQ(p.departments[0].working, 1);
    // A department without members keeps its place, so people can still be hired into it.
    EXPECT_TRUE(p.departments[1].members.empty());
    ASSERT_EQ(p.loose.size(), 2u);
    EXPECT_EQ(p.loose[0]->id, "d");  // its department no longer exists
    EXPECT_EQ(p.loose[1]->id, "e");

    // With no departments and nobody loose there is nothing under the team label, so the label is
    // dropped as well.
    std::vector<Employee> allPinned{person("a", EmployeeStatus::idle, std::nullopt, true)};
    auto q = sidebarPeople(allPinned, {});
    EXPECT_FALSE(q.teamLabel);
    EXPECT_TRUE(q.loose.empty());
}

TEST(SidebarPeopleTest, DepartmentTrailingByFoldAndWork) {
    using T = DepartmentTrailing;
    // The arguments are folded, members and working. Folded, the row gives working over total, or
    // just the total when nobody works. Unfolded, the rows below already show the people, so only
    // dots hint at work. An empty department shows nothing even when folded.
    EXPECT_EQ(departmentTrailing(true, 5, 2), (T{T::Kind::text, "2/5"}));
    EXPECT_EQ(departmentTrailing(true, 5, 0), (T{T::Kind::text, "5"}));
    EXPECT_EQ(departmentTrailing(false, 5, 2), (T{T::Kind::dots, ""}));
    EXPECT_EQ(departmentTrailing(false, 5, 0), T{});
    EXPECT_EQ(departmentTrailing(true, 0, 0), T{});
}

TEST(SidebarPeopleTest, HueNamesAtTheirBounds) {
    struct Case {
        double hue;
        const char* name;
    };
    // Each bound belongs to the name that starts there: 0.039 is still Red and 0.04 is Orange. The
    // scale does not close into a circle, so 1.0 is Rose although it is the same hue as 0.
    for (const auto& c : std::vector<Case>{{0.0, "Red"},     {0.039, "Red"},   {0.04, "Orange"}, {0.1, "Yellow"},
                                           {0.2, "Green"},   {0.42, "Teal"},   {0.54, "Blue"},   {0.62, "Indigo"},
                                           {0.7, "Purple"},  {0.8, "Pink"},    {0.9, "Rose"},    {1.0, "Rose"}})
        EXPECT_EQ(hueName(c.hue), c.name) << c.hue;
    // The hues offered in the menu have to fall into ten different ranges, or two of its entries
    // would carry the same name.
    std::vector<std::string> names;
    for (double h : departmentHues())
        names.push_back(hueName(h));
    EXPECT_EQ(names, (std::vector<std::string>{"Red", "Orange", "Yellow", "Green", "Teal", "Blue", "Indigo", "Purple",
                                               "Pink", "Rose"}));
}

TEST(SidebarPeopleTest, EmployeeRowMarkersAndMenuTexts) {
    using S = EmployeeStatus;
    EXPECT_EQ(employeeMarker(S::working), EmployeeMarker::typing);
    EXPECT_EQ(employeeMarker(S::waitingOnHuman), EmployeeMarker::waiting);
    // The remaining states show no marker, not even an error or a block.
    for (auto s : {S::offline, S::idle, S::queued, S::blocked, S::error, S::paused})
        EXPECT_EQ(employeeMarker(s), EmployeeMarker::none);
    // Resuming is offered for a paused or failed employee. One that is blocked or waits for a
    // human needs something else first.
    EXPECT_TRUE(offersResume(S::paused));
    EXPECT_TRUE(offersResume(S::error));
    EXPECT_FALSE(offersResume(S::blocked));
    EXPECT_FALSE(offersResume(S::waitingOnHuman));
    Employee e;
    e.name = "Ada Lovelace";
    // Only the part of the name before the first space is used; a name without a space is used
    // whole.
    EXPECT_EQ(hireReportTitle(e), "Hire a report for Ada");
    e.name = "Plato";
    EXPECT_EQ(hireReportTitle(e), "Hire a report for Plato");
}

TEST(SidebarNoticeTest, FirstRuleThatHolds) {
    std::vector<InboxItem> none;
    // Between them the lists cover the three kinds that count as decisions, question, approval and
    // hire request, and two that do not, report and message.
    std::vector<InboxItem> one{item(InboxKind::question), item(InboxKind::report)};
    std::vector<InboxItem> two{item(InboxKind::approval), item(InboxKind::hireRequest)};
    std::vector<InboxItem> reports{item(InboxKind::report), item(InboxKind::message)};
    // The arguments are whether the tools have been looked for, whether they were found, the inbox
    // and a possible error text.
    auto notice = [](bool located, bool found, const std::vector<InboxItem>* inbox, std::optional<std::string> err) {
        return sidebarNotice(NoticeInput{located, found, inbox, std::move(err)});
    };
    // All three rules could apply here: the tool is missing, two decisions wait and there is an
    // error. Only the first is shown, because without the tool the others cannot be acted on.
    auto missing = notice(true, false, &two, "boom");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->text, "Divozo Code not found — set it up");
    EXPECT_EQ(missing->action, Notice::Action::onboarding);
    // Before the tools are located the first rule does not hold.
    EXPECT_EQ(notice(false, false, &one, std::nullopt)->text, "1 decision waiting for you");
    EXPECT_EQ(notice(true, true, &two, std::nullopt)->text, "2 decisions waiting for you");
    EXPECT_EQ(notice(true, true, &two, std::nullopt)->symbol, "hand.raised");
    // Reports and messages alone raise no notice, however many there are.
    EXPECT_FALSE(notice(true, true, &reports, std::nullopt));
    // The error comes last, shown in its own words and with nothing to click.
    auto error = notice(true, true, &none, "The port is taken");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text, "The port is taken");
    EXPECT_EQ(error->action, Notice::Action::none);
}

TEST(SidebarProjectTest, DotColoursThemesAndTexts) {
    SpaceTheme theme;
    struct Case {
        double y, s, v;
    };
    // Saturation falls and brightness rises evenly with y: s is 0.96 - 0.92 y and v is 0.7648 +
    // 0.1104 y. For y = 0.5 that gives 0.5 and 0.82, so red is 0.82 and blue 0.41.
    for (const auto& c : std::vector<Case>{{0, 0.96, 0.7648}, {0.5, 0.5, 0.82}, {1, 0.04, 0.8752}}) {
        theme.colors = {ThemeColor{0, c.y}};  // hue 0: red is the value, blue is v (1 - s)
        auto rgb = projectDotColor(theme);
        ASSERT_TRUE(rgb);
        EXPECT_NEAR(rgb->r, c.v, 1e-9);
        EXPECT_NEAR(rgb->b, c.v * (1 - c.s), 1e-9);
    }
    // A theme without colours gives no dot colour, so the caller has to handle the empty result.
    theme.colors.clear();
    EXPECT_FALSE(projectDotColor(theme));

    Project p;
    p.name = "Site";
    Company co;
    co.name = "Acme";
    co.theme.colors = {ThemeColor{0.3, 0.3}};
    // The project's own theme comes first, then the company's, then the default one.
    EXPECT_EQ(projectDotTheme(p, co), co.theme);
    EXPECT_EQ(projectDotTheme(p, std::nullopt), SpaceTheme::defaultTheme());
    // A theme that is set counts even when it holds nothing but defaults: what matters is that it
    // is there, not what is in it.
    p.theme = SpaceTheme{};
    EXPECT_EQ(projectDotTheme(p, co), SpaceTheme{});

    // Without a folder the subtitle falls back to the company's name, and to nothing when there is
    // no company either. The tooltip has no such fallback and gives just the project's name.
    EXPECT_EQ(projectSubtitle(p, co, "/home/ceo"), "Acme");
    EXPECT_EQ(projectSubtitle(p, std::nullopt, "/home/ceo"), "");
    EXPECT_EQ(projectDotTooltip(p, "/home/ceo"), "Site");
    // With a folder the path takes the place of the company's name, its home part shortened to
    // "~".
    p.path = "/home/ceo/code/site";
    EXPECT_EQ(projectSubtitle(p, co, "/home/ceo"), "~/code/site");
    EXPECT_EQ(projectDotTooltip(p, "/home/ceo"), "Site \u00b7 ~/code/site");
}

TEST(SidebarSwipeTest, HorizontalSwipesOverTheSidebarStepProjects) {
    using P = ScrollEvent::Phase;
    struct Case {
        const char* name;
        std::vector<ScrollEvent> events;
        double stored;
        std::optional<int> expected;
    };
    // A whole gesture at one x: the distance is split over two changed events with a little
    // vertical movement, while the began and ended events bring none.
    auto swipe = [](double x, double total) {
        return std::vector<ScrollEvent>{{x, 0, 0, P::began}, {x, total / 2, 1, P::changed},
                                        {x, total / 2, 1, P::changed}, {x, 0, 0, P::ended}};
    };
    // The summed distance has to go beyond 70, so -70 itself does nothing; left gives 1 and right
    // gives -1. The pointer has to be left of the sidebar's edge, which is the stored width or 248
    // when that is 0, so x = 248 is already outside and x = 300 counts only with 320 stored.
    for (const auto& c : std::vector<Case>{
             {"left -80: next", swipe(100, -80), 0, 1},
             {"right +80: previous", swipe(100, 80), 0, -1},
             {"-60: nothing", swipe(100, -60), 0, std::nullopt},
             {"exactly -70: nothing", swipe(100, -70), 0, std::nullopt},
             {"over the content", swipe(300, -80), 0, std::nullopt},
             {"beyond 248 with no stored width", swipe(248, -80), 0, std::nullopt},
             {"within a stored wider sidebar", swipe(300, -80), 320, 1},
             {"mostly vertical",
              {{100, 0, 0, P::began}, {100, -5, 40, P::changed}, {100, -5, 40, P::changed}, {100, 0, 0, P::ended}},
              0, std::nullopt},
             {"cancelled decides too", {{100, -50, 0, P::began}, {100, -40, 0, P::cancelled}}, 0, 1},
             // Phase-less events add up but never decide; the ended event does.
             {"momentum adds, ended decides", {{100, -40, 0, P::none}, {100, -40, 0, P::none}, {100, 0, 0, P::ended}},
              0, 1},
         }) {
        // Each case starts with a new tracker, because the sum lives on between events.
        SwipeTracker t;
        std::optional<int> result;
        for (const auto& e : c.events)
            if (auto r = t.feed(e, c.stored)) result = r;
        EXPECT_EQ(result, c.expected) << c.name;
        // The end of a gesture clears the sum whether or not it stepped, so a short swipe adds
        // nothing to the next one.
        EXPECT_EQ(t.sum(), 0) << c.name;
    }
    // A began event that fails the direction test leaves the sum alone.
    SwipeTracker t;
    // The lone changed event leaves -30 behind. The began event that follows has no movement in
    // either direction, so it is not taken as the start of a horizontal swipe.
    t.feed({100, -30, 0, P::changed}, 0);
    t.feed({100, 0, 0, P::began}, 0);
    EXPECT_EQ(t.sum(), -30);
}

// ---- Picker

TEST(PickerTest, GreetingByHourAndName) {
    struct Case {
        int hour;
        const char* phrase;
    };
    // The rows sit on both sides of the changes: morning runs from 5 to 11, afternoon from 12 to
    // 16, evening from 17 to 21, and the late phrase covers 22 through midnight to 4.
    for (const auto& c : std::vector<Case>{{4, "Working late"},   {5, "Good morning"},   {11, "Good morning"},
                                           {12, "Good afternoon"}, {16, "Good afternoon"}, {17, "Good evening"},
                                           {21, "Good evening"},   {22, "Working late"},   {0, "Working late"}})
        EXPECT_EQ(greetingPhrase(c.hour), c.phrase) << c.hour;
    EXPECT_EQ(greeting(9, std::nullopt), "Good morning.");
    // An empty name counts as none, which avoids a stray comma. Any other name is used as typed,
    // spaces included.
    EXPECT_EQ(greeting(9, std::string()), "Good morning.");
    EXPECT_EQ(greeting(9, std::string("Ada")), "Good morning, Ada.");
    EXPECT_EQ(greeting(9, std::string(" Ada ")), "Good morning,  Ada .");
}

TEST(PickerTest, StatusLineBadgeAndProjects) {
    using B = PickerStatus::Badge;
    WorkspaceStats s;
    // One record is changed step by step, so what was set before still applies. Here two people
    // work as well, yet the decisions take the badge.
    s.decisions = 1;
    s.working = 2;
    s.projects = {"a"};
    EXPECT_EQ(pickerStatus(s), (PickerStatus{B::decisions, "1 needs you", "1 project"}));
    s.decisions = 3;
    s.projects = {};
    EXPECT_EQ(pickerStatus(s), (PickerStatus{B::decisions, "3 need you", "0 projects"}));
    // With the decisions gone the two working people, set at the start, come through.
    s.decisions = 0;
    s.projects = {"a", "b"};
    EXPECT_EQ(pickerStatus(s), (PickerStatus{B::working, "2 working", "2 projects"}));
    s.working = 0;
    EXPECT_EQ(pickerStatus(s), (PickerStatus{B::none, "", "2 projects"}));
}

TEST(PickerTest, SelectionHintsAndHighlight) {
    EXPECT_EQ(pickerShortcutHint(0), "Ctrl+1");
    EXPECT_EQ(pickerShortcutHint(8), "Ctrl+9");
    // The hints count from 1 and end with the ninth row, as there is no single digit left for a
    // tenth.
    EXPECT_EQ(pickerShortcutHint(9), "");
    // The arguments are the position, the step and the number of rows. The result stays within the
    // list, and an empty list gives 0 rather than -1.
    EXPECT_EQ(pickerMove(0, -1, 3), 0);
    EXPECT_EQ(pickerMove(0, 1, 3), 1);
    EXPECT_EQ(pickerMove(2, 1, 3), 2);
    EXPECT_EQ(pickerMove(0, 1, 0), 0);
    EXPECT_EQ(pickerMove(0, 1, 1), 0);
    std::vector<std::string> ids{"a", "b", "c", "d"};
    EXPECT_EQ(pickerHighlight(std::string("c"), 3, ids), 2);  // the pointer wins
    EXPECT_EQ(pickerHighlight(std::nullopt, 3, ids), 3);
    // A pointer over a row that has gone lights nothing; the highlight does not fall back to the
    // selection while something is hovered.
    EXPECT_EQ(pickerHighlight(std::string("gone"), 1, ids), -1);
}

TEST(PickerTest, FacePileCut) {
    // The result is how many faces are drawn and how many are left for the remainder. The two
    // always add up to the first argument, so four people with room for three give 3 and 1.
    EXPECT_EQ(facePileCut(3, 3), (FacePileCut{3, 0}));
    EXPECT_EQ(facePileCut(4, 3), (FacePileCut{3, 1}));
    EXPECT_EQ(facePileCut(3, 0), (FacePileCut{0, 3}));
    EXPECT_EQ(facePileCut(0, 3), (FacePileCut{0, 0}));
}

TEST(MarkTest, CrescentGeometry) {
    // The last argument says how far the crescent is open. The inner radius shrinks by a quarter
    // of the outer one at full opening: 50 becomes 37.5, and at 0.5 it is 43.75.
    auto c = crescent(0, 0, 100, 100, 1);
    EXPECT_EQ(c.outer, (Circle{50, 50, 50}));
    EXPECT_DOUBLE_EQ(c.inner.r, 37.5);
    // The inner circle touches the outer one at the lower left.
    double d = std::hypot(c.inner.cx - c.outer.cx, c.inner.cy - c.outer.cy);
    // One circle touches another from inside when the distance of the centres plus the inner
    // radius equals the outer radius, here 12.5 + 37.5 = 50.
    EXPECT_NEAR(d + c.inner.r, c.outer.r, 1e-6);
    EXPECT_LT(c.inner.cx, c.outer.cx);
    // The y axis points down, so a larger cy means lower.
    EXPECT_GT(c.inner.cy, c.outer.cy);
    EXPECT_DOUBLE_EQ(crescent(0, 0, 100, 100, 0.5).inner.r, 0.875 * 50);
    // At 0 or less there is nothing to draw, and callers can ask empty() for that. Values above 1
    // are treated as 1.
    EXPECT_TRUE(crescent(0, 0, 100, 100, 0).empty());
    EXPECT_TRUE(crescent(0, 0, 100, 100, -1).empty());
    EXPECT_EQ(crescent(0, 0, 100, 100, 2).inner, c.inner);
    // Not square: the smaller side, centred.
    auto wide = crescent(0, 0, 200, 100, 1);
    // In 200 × 100 the diameter is 100, and the centre is the middle of the whole area, at 100
    // across and 50 down.
    EXPECT_EQ(wide.outer, (Circle{100, 50, 50}));
    // Small marks share a least edge of 0.75, so both 20 and 52 give that; at 100 the edge has
    // grown beyond it.
    EXPECT_DOUBLE_EQ(markEdge(52), 0.75);
    EXPECT_DOUBLE_EQ(markEdge(20), 0.75);
    EXPECT_NEAR(markEdge(100), 1.1, 1e-12);
}

} // namespace
} // namespace didid::shell
