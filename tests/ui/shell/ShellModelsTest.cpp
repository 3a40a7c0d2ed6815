// The shell's view models over a real model and database, without a window: the column
// widths and their user defaults, the sidebar's rows, people and menus on the demo
// workspace, the notice, the picker's rows and keys, and the shell's reactions.

#include "ui/GuiFileCalls.h"
#include "ui/UiTestSupport.h"

#include "agent/engine/OfficeEngine.h"
#include "agent/office/OfficeService.h"
#include "core/db/AppDatabase.h"
#include "core/query/Q.h"
#include "ui/shell/PanelLayout.h"
#include "ui/shell/PickerModel.h"
#include "ui/shell/Shell.h"
#include "ui/shell/SidebarModel.h"

#include <QSignalSpy>
#include <QTemporaryFile>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>

namespace didid::test {
namespace {

using K = Route::Kind;

// The fixed seed gives every run the same demo workspaces, so the tests can name companies, people
// and projects outright. Skipping onboarding keeps the tour from covering the workspace.
StartEnvironment demo() {
    StartEnvironment env;
    env.seedDemo = "1";
    env.demoSeed = "7";
    env.skipOnboarding = "1";
    return env;
}

// Returns the first row with that title, or an empty map. Reading a key from the empty map gives
// 0, false or an empty string, so a missing row fails a comparison only where something else is
// expected.
QVariantMap rowTitled(const std::vector<QVariantMap>& rows, const QString& title) {
    for (const auto& r : rows)
        if (r.value("title").toString() == title) return r;
    return {};
}

TEST(PanelLayoutTest, ReadsStoredWidthsAndSavesBoth) {
    struct Case {
        QVariant sidebar;
        QVariant inspector;
        double expectSidebar;
        double expectInspector;
    };
    // An invalid QVariant stands for a key that was never stored. Missing, non-numeric and empty
    // values each fall back to that column's own default, 248 or 460, without touching the other
    // column; whole numbers and fractions are both read.
    for (const auto& c : std::vector<Case>{
             {QVariant(), QVariant(), 248, 460},
             {QVariant(QStringLiteral("wide")), QVariant(500.0), 248, 500},
             {QVariant(100.0), QVariant(QStringLiteral("")), 100, 460},  // no limits on load
             {QVariant(300.5), QVariant(700), 300.5, 700},
         }) {
        // Each case has its own settings file, so no width leaks into the next one. QTemporaryFile
        // has a usable name only once it is open.
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        AppSettings settings(file.fileName());
        if (c.sidebar.isValid()) settings.set("sidebarWidth", c.sidebar);
        if (c.inspector.isValid()) settings.set("inspectorWidth", c.inspector);
        PanelLayout layout(&settings, nullptr);
        EXPECT_EQ(layout.sidebar(), c.expectSidebar);
        EXPECT_EQ(layout.inspector(), c.expectInspector);
        // Until the real window is measured the layout reckons with a width of 1200.
        EXPECT_EQ(layout.window(), 1200);
        EXPECT_FALSE(layout.dragging());
    }

    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    AppSettings settings(file.fileName());
    PanelLayout layout(&settings, nullptr);
    QSignalSpy sidebarSpy(&layout, &PanelLayout::sidebarChanged);
    // A drag passes the width at its start and the whole distance since then, so repeated calls do
    // not add up: 248 + 2.5 is 250.5 and rounds to 251, and 248 + 2.6 is 250.6 and gives 251
    // again.
    layout.dragSidebar(248, 2.5);
    EXPECT_EQ(layout.sidebar(), 251);
    layout.dragSidebar(248, 2.6);  // the same width: nobody is told
    EXPECT_EQ(sidebarSpy.count(), 1);
    EXPECT_FALSE(settings.string("sidebarWidth"));  // saved only at the end of a drag
    // Saving writes both columns, also the inspector that was not dragged, and whole widths are
    // stored without a decimal part.
    layout.save();
    EXPECT_EQ(settings.string("sidebarWidth"), "251");
    EXPECT_EQ(settings.string("inspectorWidth"), "460");

    // The inspector column at the minimum window is 300 wide whatever the preference, and
    // grows back to the preference when the window widens.
    layout.setSidebar(248);
    layout.setWindow(980);
    EXPECT_EQ(layout.inspectorWidth(), 300);
    layout.setWindow(1320);
    EXPECT_EQ(layout.inspectorWidth(), 460);
    // The preference may exceed what fits. At 1320 with a 248 sidebar the upper bound is 1320 -
    // 248 - 6 - 464 = 602.
    layout.setInspector(1000);
    EXPECT_EQ(layout.inspectorWidth(), 602);
    // Hiding the sidebar gives its 254 back, so the bound becomes 856. The column follows because
    // the preference is still 1000 and is clamped again for the new space.
    layout.setSidebarVisible(false);
    EXPECT_EQ(layout.inspectorWidth(), 856);
}

// Runs each test inside the first demo workspace with its people loaded. The sidebar, picker and
// shell under test are locals of the test body and hold raw pointers into the harness, so they are
// gone before the fixture releases it.
class DemoModels : public ::testing::Test {
protected:
    void SetUp() override {
        h_ = std::make_unique<ModelHarness>(ModelHarness::Options{.agentToolFound = true, .env = demo()});
        h_->start();
        // The companies arrive asynchronously after the start, and front() on the next line needs
        // at least one. A fatal failure here also keeps the test body from running.
        ASSERT_TRUE(waitUntil([&] { return m().companies().size() == 3; }));
        m().enterWorkspace(m().companies().front().id);
        // Entering a workspace loads its snapshot later. Waiting for all eight people lets the
        // tests read the snapshot straight away.
        ASSERT_TRUE(waitUntil([&] { return m().snap().employees.size() == 8; }));
    }
    AppModel& m() { return h_->model(); }
    OfficeService& office() { return *m().engine()->service(); }
    std::unique_ptr<ModelHarness> h_;
};

TEST_F(DemoModels, SidebarRowsCountWhatTheWorkspaceHolds) {
    SidebarModel sidebar(&m(), m().office());
    auto rows = sidebar.navRows();
    QStringList titles;
    for (const auto& r : rows)
        titles << r.value("title").toString();
    // The demo's first project has no folder: no Git row.
    EXPECT_EQ(titles, (QStringList{"Inbox", "Floor", "Org Chart", "Board", "Memory", "Docs", "Vault"}));

    // The expected counts are taken from the same snapshot the sidebar reads, so the test checks
    // the counting and not particular demo numbers.
    int working = 0;
    int inProgress = 0;
    for (const auto& e : m().snap().employees)
        working += e.status == EmployeeStatus::working;
    for (const auto& t : m().snap().tasks)
        inProgress += t.status == TaskStatus::inProgress;
    auto inbox = m().projectInbox();
    bool decision = std::any_of(inbox.begin(), inbox.end(), [](const InboxItem& i) { return isDecision(i.kind); });
    EXPECT_EQ(rowTitled(rows, "Inbox").value("count").toInt(), static_cast<int>(inbox.size()));
    EXPECT_EQ(rowTitled(rows, "Inbox").value("decisionTint").toBool(), decision);
    // With nobody working the row carries no text at all rather than "0 working".
    EXPECT_EQ(rowTitled(rows, "Floor").value("text").toString(),
              working ? QString::number(working) + " working" : QString());
    EXPECT_EQ(rowTitled(rows, "Board").value("text").toString(), QString::number(inProgress));
    // The floor is the page shown after entering a workspace.
    EXPECT_TRUE(rowTitled(rows, "Floor").value("selected").toBool());

    // Routines have no row of their own and light up the Board row. The rows are fetched again
    // below because the earlier list is a copy from before the navigation.
    m().navigation().navigate(Route::page(K::routines));
    EXPECT_TRUE(rowTitled(sidebar.navRows(), "Board").value("selected").toBool());
    EXPECT_FALSE(rowTitled(sidebar.navRows(), "Floor").value("selected").toBool());
}

TEST_F(DemoModels, SidebarPeopleFoldPinAndFollowTheOffice) {
    SidebarModel sidebar(&m(), m().office());
    ASSERT_EQ(sidebar.departments().size(), 2u);
    // The demo may already have pinned people, so the later checks compare against this number and
    // not against zero.
    auto pinnedBefore = sidebar.pinned().size();
    EXPECT_TRUE(sidebar.teamLabel());
    auto engineering = sidebar.departments()[0];
    EXPECT_EQ(engineering.value("name").toString(), "Engineering");
    const QString engineeringId = engineering.value("id").toString();
    int members = static_cast<int>(sidebar.members(engineeringId).size());
    // The test takes front() of this list further down, which needs a member.
    ASSERT_GT(members, 0);

    // Folding shows the member count (with the working ones) instead of the rows.
    sidebar.toggleDepartment(engineering.value("id").toString());
    auto folded = sidebar.departments()[0];
    EXPECT_TRUE(folded.value("collapsed").toBool());
    EXPECT_EQ(folded.value("trailing").toString(), "text");
    // The text is the bare count when nobody works, such as "5", or working over total, such as
    // "2/5". Both end with the member count.
    EXPECT_TRUE(folded.value("trailingText").toString().endsWith(QString::number(members)));
    sidebar.toggleDepartment(engineering.value("id").toString());
    EXPECT_FALSE(sidebar.departments()[0].value("collapsed").toBool());

    // Pinning moves the person out of the department into "Pinned".
    auto first = sidebar.members(engineeringId).front();
    // The pin goes through the office and comes back with a later snapshot, hence the wait. Once
    // it shows under "Pinned" the department's list is already one shorter.
    sidebar.togglePin(first.value("id").toString());
    ASSERT_TRUE(waitUntil([&] { return sidebar.pinned().size() == pinnedBefore + 1; }));
    EXPECT_EQ(sidebar.pinned().back().value("id").toString(), first.value("id").toString());
    EXPECT_EQ(static_cast<int>(sidebar.members(engineeringId).size()), members - 1);
    // Unpinning puts the person back among the department's members, which the count of loose
    // people after the deletion relies on.
    sidebar.togglePin(first.value("id").toString());
    ASSERT_TRUE(waitUntil([&] { return sidebar.pinned().size() == pinnedBefore; }));

    // The colour menu saves the department's hue; deleting makes its people loose.
    auto id = engineering.value("id").toString();
    sidebar.setDepartmentHue(id, 0.86);
    // The hue is compared exactly, so it has to survive saving and loading without rounding.
    ASSERT_TRUE(waitUntil([&] { return sidebar.departments()[0].value("hue").toDouble() == 0.86; }));
    // Deleting a department keeps its people. The loose list ends up with exactly its former
    // members, which also shows that nobody was loose before.
    sidebar.deleteDepartment(id);
    ASSERT_TRUE(waitUntil([&] { return sidebar.departments().size() == 1; }));
    EXPECT_EQ(static_cast<int>(sidebar.loose().size()), members);

    // "Hire into" opens the hire flow with the department preset.
    auto growth = sidebar.departments()[0];
    sidebar.hireInto(growth.value("id").toString());
    // The state is dereferenced next, so an unopened hire flow must stop the test here.
    ASSERT_TRUE(m().hireFlow().state());
    EXPECT_EQ(m().hireFlow().state()->departmentId, growth.value("id").toString().toStdString());
}

TEST_F(DemoModels, SidebarNoticeAndProjects) {
    SidebarModel sidebar(&m(), m().office());
    // The home folder is handed in, so shortened paths do not depend on the machine running the
    // test.
    sidebar.setHomeFolder("/home/ceo");
    int decisions = 0;
    for (const auto& i : m().projectInbox())
        decisions += isDecision(i.kind);
    // The decision notice appears only when something waits for one, so this part is checked only
    // if the demo's inbox holds a decision.
    if (decisions > 0) {
        EXPECT_EQ(sidebar.notice().value("text").toString().toStdString(),
                  std::to_string(decisions) + (decisions == 1 ? " decision" : " decisions") + " waiting for you");
        // A click on the decision notice leads to the inbox.
        sidebar.noticeClicked();
        EXPECT_EQ(m().navigation().route(), Route::page(K::inbox));
    }
    auto projects = sidebar.projects();
    ASSERT_EQ(projects.size(), 3u);
    EXPECT_TRUE(projects[0].value("current").toBool());
    EXPECT_EQ(sidebar.header().value("name"), projects[0].value("name"));
    // Without a folder the subtitle is the workspace's name.
    EXPECT_EQ(sidebar.header().value("subtitle").toString(), "Kestrel Quill");
    // The third project is the last, so the swipe below has to wrap around to the first.
    sidebar.selectProject(projects[2].value("id").toString());
    EXPECT_TRUE(sidebar.projects()[2].value("current").toBool());
    EXPECT_EQ(sidebar.header().value("id"), projects[2].value("id"));

    // A swipe to the left over the sidebar steps to the next project, wrapping around.
    EXPECT_FALSE(sidebar.scroll(100, -40, 0, "began"));
    EXPECT_FALSE(sidebar.scroll(100, -40, 0, "changed"));
    EXPECT_TRUE(sidebar.scroll(100, 0, 0, "ended"));
    EXPECT_EQ(m().selectedProjectId(), projects[0].value("id").toString().toStdString());
}

TEST_F(DemoModels, PickerRowsKeysAndOpening) {
    PickerModel picker(&m(), m().office());
    ASSERT_EQ(picker.count(), 3);
    // The hour is set by hand, so the greeting does not depend on the clock.
    picker.setHour(9);
    EXPECT_EQ(picker.greeting(), "Good morning.");
    m().settings().setString("ceoName", "Ada");
    EXPECT_EQ(picker.greeting(), "Good morning, Ada.");
    // The rows exist at once, but their statistics are gathered later. The project and people
    // figures below need them.
    ASSERT_TRUE(waitUntil([&] { return picker.rows()[0].toMap().value("hasStats").toBool(); }));
    auto first = picker.rows()[0].toMap();
    EXPECT_EQ(first.value("name").toString(), "Kestrel Quill");
    EXPECT_EQ(first.value("hint").toString(), "Ctrl+1");
    EXPECT_EQ(first.value("projectsText").toString(), "3 projects");
    EXPECT_EQ(first.value("people").toList().size(), 8);
    EXPECT_EQ(picker.rows()[2].toMap().value("hint").toString(), "Ctrl+3");

    EXPECT_EQ(picker.highlighted(), 0);
    // The selection stops at both ends and does not wrap: up from row 0 stays there, and three
    // steps down in a list of three end on row 2.
    picker.moveUp();
    EXPECT_EQ(picker.selected(), 0);
    picker.moveDown();
    picker.moveDown();
    picker.moveDown();
    EXPECT_EQ(picker.selected(), 2);
    // Entering a row with the pointer also moves the selection there, so the next step down goes
    // from 0 to 1 and not on from 2.
    picker.hoverEnter(first.value("id").toString(), 0);
    picker.moveDown();
    EXPECT_EQ(picker.selected(), 1);
    EXPECT_EQ(picker.highlighted(), 0);  // the pointer's row stays lit
    // Once the pointer has left, the highlight falls back to the keyboard's selection.
    picker.hoverLeave(first.value("id").toString());
    EXPECT_EQ(picker.highlighted(), 1);

    picker.openIndex(7);  // beyond the list: nothing
    picker.openIndex(-1);
    EXPECT_EQ(m().selectedCompanyId(), m().companies()[0].id);
    m().showWorkspacePicker();
    // The selection is still row 1 from the keys above, so the second workspace opens, on its
    // floor page.
    picker.openSelected();
    EXPECT_EQ(m().selectedCompanyId(), m().companies()[1].id);
    EXPECT_FALSE(m().showingWorkspaces());
    EXPECT_EQ(m().navigation().route(), Route::page(K::floor));
}

TEST_F(DemoModels, ShellReactsToTourTaskRequestsAndLinks) {
    Shell shell(&m(), m().office());
    EXPECT_FALSE(shell.tourShown());
    // Needing onboarding switches the whole window to the tour, with its smaller minimum width.
    // Finishing the tour clears the flag in the model too, or the tour would come straight back.
    m().setNeedsOnboarding(true);
    EXPECT_TRUE(shell.tourMode());
    EXPECT_EQ(shell.layer(), "tour");
    EXPECT_EQ(shell.minimumWidth(), 460);
    shell.finishTour();
    EXPECT_FALSE(shell.tourShown());
    EXPECT_FALSE(m().needsOnboarding());
    EXPECT_EQ(shell.minimumWidth(), 980);

    // Links: a didid-open link or an existing file opens in the inspector.
    auto file = h_->dir().path() / "note.md";
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the shell looks for it.
    std::ofstream(file) << "hello";
    // This kind of link reaches the inspector at once, so nothing is drained before it is read.
    EXPECT_TRUE(shell.openUrl(QUrl(QStringLiteral("didid-open:///tmp/x.txt"))));
    ASSERT_TRUE(m().navigation().inspector());
    EXPECT_EQ(m().navigation().inspector()->value, "/tmp/x.txt");
    EXPECT_TRUE(shell.openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string()))));
    // The file is looked for off the GUI thread.
    ASSERT_TRUE(h_->drain());
    EXPECT_EQ(m().navigation().inspector()->value, file.string());
    // A local file link is accepted before anyone knows whether the file exists, so the answer is
    // true here as well. The failed look-up then leaves the inspector on note.md.
    EXPECT_TRUE(shell.openUrl(QUrl::fromLocalFile(QStringLiteral("/no/such/file"))));
    ASSERT_TRUE(h_->drain());
    // False means the shell did not take the link: a web address is not its business, and a
    // didid-open link without a path names nothing to open.
    EXPECT_FALSE(shell.openUrl(QUrl(QStringLiteral("https://example.com/a"))));
    EXPECT_FALSE(shell.openUrl(QUrl(QStringLiteral("didid-open:"))));
    EXPECT_EQ(m().navigation().inspector()->value, file.string());
    {
        // Clicked in the window (an event of the GUI thread), the file is looked for on the pool.
        auto other = h_->dir().path() / "other.md";
        std::ofstream(other) << "other";
        GuiBlockingLog blocking;
        WatchGuiFileCalls watch;
        // The queued call runs from the event loop, as a click would, and not directly from the
        // test body. It captures the path by reference, so the wait has to finish inside this
        // block.
        QMetaObject::invokeMethod(
            &shell, [&] { shell.openUrl(QUrl::fromLocalFile(QString::fromStdString(other.string()))); },
            Qt::QueuedConnection);
        ASSERT_TRUE(waitUntil([&] { return m().navigation().inspector()->value == other.string(); }));
        EXPECT_EQ(blocking.seen(), std::vector<std::string>{});
    }

    // The same task asked twice opens its page twice.
    const auto task = m().snap().tasks.front();
    // The id works as a request and not as a state: asking again for the task that was asked for
    // last must still navigate, even though the value is the same.
    m().navigation().setOpenTaskId(task.id);
    EXPECT_EQ(m().navigation().route(), Route::task(task.id));
    m().navigation().navigate(Route::page(K::inbox));
    m().navigation().setOpenTaskId(task.id);
    EXPECT_EQ(m().navigation().route(), Route::task(task.id));
    EXPECT_EQ(shell.pageType(), "TaskDetailView");
}

} // namespace
} // namespace didid::test
