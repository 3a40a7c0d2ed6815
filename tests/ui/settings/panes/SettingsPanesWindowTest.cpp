// The Repositories and Departments panes alone on an offscreen window over the
// application's model (a real engine without agents, real git on fixture folders), driven
// by clicks and keys: a repository added from a chosen folder, edited and removed; a
// department created and a member placed in it while their status stays as the engine
// wrote it; an input merely focused and left writes nothing over a newer value.

#include "ui/UiTestSupport.h"
#include "ui/FakeDesktop.h"
#include "ui/shell/WindowTestSupport.h"

#include "core/query/Q.h"
#include "core/query/QOrg.h"
#include "ui/app/PageContext.h"
#include "ui/design/TokensQml.h"
#include "ui/settings/panes/RepositorySettings.h"
#include "ui/settings/panes/WorkspaceSettings.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <filesystem>
#include <memory>

namespace didid::test {
namespace {

namespace fs = std::filesystem;

// Each test starts the harness with a fresh workspace of two employees, prepares the store or a
// folder, calls show once to build one pane, and then works it with real clicks and keys. Results
// are checked on two sides: the items on screen and the rows in the database. Writes and snapshots
// arrive later than the click that caused them, so most checks on their effects go through
// waitUntil.
struct SettingsPanesWindow : didid::test::WindowTest {
    ModelHarness h;
    FakeDesktop desktop;
    // The workspace as it was at set-up. Tests use its id and read the row again when they need
    // current values, such as a changed name.
    Company company;
    // The engine must outlive the scene it created. Declaring it before root makes the members'
    // own destruction follow that order too.
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    // Points at the object root owns. It is null until show has run and must not be used after
    // root is reset.
    QQuickWindow* window = nullptr;

    void SetUp() override {
        // Keeps the machine's own git settings out of the fixture repositories, so they come out
        // the same everywhere. Git processes started later inherit both variables.
        qputenv("GIT_CONFIG_GLOBAL", "/dev/null");
        qputenv("GIT_CONFIG_NOSYSTEM", "1");
        MotionSingleton::instance().setEnabled(false);
        h.start();
        company = h.call([](OfficeService& s) { return makeKestrel(s); });
        h->enterWorkspace(company.id);
        // The snapshot fills in some time after entering the workspace. Tests rely on these two
        // employees, for the number of member rows and for the archive question.
        ASSERT_TRUE(waitUntil([&] { return h->snap().employees.size() == 2; }));
    }
    void TearDown() override {
        // The scene goes first, inside endScene, and the engine after it. The check covers a test
        // that ended before show had made an engine.
        if (engine) endScene(*engine, [&] { root.reset(); });
        engine.reset();
    }

    // Wraps the named pane type in a small window and waits until it is on screen. A failed
    // assertion here only returns from this method, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void show(const char* pane) {
        engine = std::make_unique<QQmlEngine>();
        // The context is installed before the component is created, because the pane's bindings
        // are evaluated during creation and look the model up there.
        page_context::install(*engine, &h.model());
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(engine.get());
        // The strip named elsewhere takes the top 20 pixels and the pane starts below it at y 20.
        // It gives the focus somewhere to go that belongs to no pane.
        component.setData(QByteArray("import QtQuick\nimport Didid\n"
                                     "Window { width: 900; height: 1000; visible: true\n"
                                     "  Item { objectName: \"elsewhere\"; width: 900; height: 20; activeFocusOnTab: true }\n"
                                     "  ") + pane + " { y: 20; width: 860 }\n}\n",
                          QUrl(QStringLiteral("qrc:/SettingsPanesWindowTest.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        window->requestActivate();
        // Clicks and keys are sent to the window itself, so it has to be exposed before a test
        // sends the first one.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    // Walks the visual tree depth first and adds a match before the matches inside it. The
    // starting item itself is not compared, only what lies below it.
    static void collect(QQuickItem* from, const QString& name, std::vector<QQuickItem*>& out) {
        for (auto* child : from->childItems()) {
            if (child->objectName() == name) out.push_back(child);
            collect(child, name, out);
        }
    }
    // Items that exist but are hidden or have no width are left out, so an empty result means that
    // nothing of that name is on screen, not that no such object exists.
    std::vector<QQuickItem*> shown(const char* name) {
        std::vector<QQuickItem*> found, out;
        collect(window->contentItem(), QString::fromLatin1(name), found);
        for (auto* f : found)
            if (f->isVisible() && f->width() > 0) out.push_back(f);
        return out;
    }
    // The first match in tree order, or null when none is shown. Wait for an item before using the
    // result; where several rows share a name, this gives only the first row's.
    QQuickItem* item(const char* name) {
        auto all = shown(name);
        return all.empty() ? nullptr : all.front();
    }
    bool waitFor(const char* name) {
        return waitUntil([&] { return item(name) != nullptr; });
    }
    void click(QQuickItem* target) { didid::test::click(window, target); }
    // Keys go to whatever item has the focus, so the field must have it already. Each character is
    // sent as Latin-1, so text outside that range cannot be typed this way.
    void type(const QString& text) {
        for (QChar c : text) QTest::keyClick(window, c.toLatin1());
    }
    void focusElsewhere() { item("elsewhere")->forceActiveFocus(); }
    // A pane's write starts as its field is left: none running just after means none was asked for.
    template <class Pane> bool writing() {
        // The template argument is the model type behind the pane, found anywhere below the
        // window. If there is none, the expectation fails and the answer is false.
        auto* pane = root->findChild<Pane*>();
        EXPECT_TRUE(pane);
        return pane && pane->writing();
    }
    // Reads the database and not the model's snapshot, so it shows what was really stored, even
    // before the screen has caught up.
    std::vector<Repo> repos() {
        return h.read([&](Connection& c) { return Q::repos(c, company.id); });
    }
    // Runs git and waits for it to end. The assertions return only from this helper; the calling
    // test goes on unless it checks for a fatal failure.
    static void git(const fs::path& in, QStringList args) {
        QProcess p;
        p.setWorkingDirectory(QString::fromStdString(in.string()));
        p.start("git", args);
        ASSERT_TRUE(p.waitForFinished());
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
};

TEST_F(SettingsPanesWindow, AddEditAndRemoveARepositoryOnAFixtureFolder) {
    // Inside this test the name root means the folder and hides the fixture's scene pointer of the
    // same name.
    const fs::path root = h.dir().path() / "src" / "shop";
    fs::create_directories(root / "web");
    // The branch is named outright because git's default name depends on its settings, and the
    // summary below expects main.
    git(root, {"init", "-q", "-b", "main"});
    // Adding a remote only records its address, so nothing is contacted. The address returns
    // unchanged at the end of the summary.
    git(root, {"remote", "add", "origin", "git@example.com:kestrel/shop.git"});
    ASSERT_NO_FATAL_FAILURE(show("RepositoriesSettingsPane"));
    ASSERT_TRUE(waitFor("noRepositoriesNote"));

    // A cancelled chooser adds nothing; a chosen subfolder adds its repository.
    click(item("addRepositoryButton"));
    // No answer was queued for this first click, which stands for a cancelled chooser. The request
    // is there straight after the click, with no wait.
    ASSERT_EQ(desktop.requests.size(), 1u);
    EXPECT_TRUE(desktop.requests.front().folders);
    EXPECT_EQ(desktop.requests.front().acceptLabel, "Add Repository");
    // The answer must be queued before the click that asks for it. It names the subfolder web, yet
    // the stored path below must be the repository's top folder.
    desktop.answers.push_back({QString::fromStdString((root / "web").string())});
    click(item("addRepositoryButton"));
    ASSERT_TRUE(waitFor("repoSection"));
    EXPECT_FALSE(item("noRepositoriesNote"));
    ASSERT_EQ(repos().size(), 1u);
    EXPECT_EQ(repos().front().path, root.string());
    EXPECT_EQ(item("repoSummary")->property("text").toString(),
              "Default branch main \u00b7 git@example.com:kestrel/shop.git");

    // Typed patterns go in on Return; the switch writes at once, even while the patterns'
    // write is still on its way (the writer is held until both were asked for).
    {
        // While held is alive no write gets through, so the patterns' write is sure to be pending
        // when the switch is clicked. Leaving the block lets both go on.
        HeldWriter held(h->db());
        click(item("repoPatternsField"));
        // Selects the present text so that the typing replaces it instead of adding to it.
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        type(".env, ,.npmrc ");
        QTest::keyClick(window, Qt::Key_Return);
        // The disabled Remove button shows that the patterns' write is under way. The switch must
        // stay usable during that time.
        ASSERT_TRUE(waitUntil([&] { return item("removeRepositoryButton") && !item("removeRepositoryButton")->isEnabled(); }));
        EXPECT_TRUE(item("repoApprovalToggle")->isEnabled());
        click(item("repoApprovalToggle"));
    }
    // Both changes are awaited together: neither write may put back the other's old value. The
    // typed ".env, ,.npmrc " becomes two patterns, the blank one between the commas being dropped.
    ASSERT_TRUE(waitUntil([&] {
        const Repo r = repos().front();
        return r.preservePatterns == std::vector<std::string>{".env", ".npmrc"} && !r.prRequiresApproval;
    }));
    // The database can be ahead of the screen, and a click on a button that is still disabled
    // would do nothing.
    ASSERT_TRUE(waitUntil([&] { return item("removeRepositoryButton")->isEnabled(); }));

    // Remove asks first, then forgets the repository; the folder stays.
    click(item("removeRepositoryButton"));
    ASSERT_TRUE(waitFor("removeRepositoryConfirm"));
    EXPECT_EQ(item("paneConfirmTitle")->property("text").toString(), "Remove shop?");
    EXPECT_EQ(item("paneConfirmMessage")->property("text").toString(),
              "Didid forgets this repository. Nothing on disk is deleted.");
    click(item("removeRepositoryConfirm"));
    // The row must be gone from the store and the section from the screen; either can happen
    // first.
    ASSERT_TRUE(waitUntil([&] { return repos().empty() && !item("repoSection"); }));
    EXPECT_TRUE(waitFor("noRepositoriesNote"));
    EXPECT_TRUE(fs::is_directory(root / ".git"));
}

// Plays the newer-value rule of CommitEdit through the real field, model and store, with a second
// writer changing the patterns in between.
TEST_F(SettingsPanesWindow, AFieldMerelyFocusedAndLeftKeepsANewerStoredValue) {
    Repo repo = h.call([&](OfficeService& s) {
        return s.addRepo(company.id, (h.dir().path() / "shop").string(), "main", std::nullopt);
    });
    ASSERT_NO_FATAL_FAILURE(show("RepositoriesSettingsPane"));
    ASSERT_TRUE(waitFor("repoPatternsField"));
    click(item("repoPatternsField"));
    // The change must come after the field has taken the focus, or the test would only show an
    // idle field being refreshed.
    ASSERT_TRUE(waitUntil([&] { return item("repoPatternsField")->hasActiveFocus(); }));
    // Something else stores other patterns while the field has the focus.
    h.call([&](OfficeService& s) {
        RepoChange change;
        change.preservePatterns = std::vector<std::string>{".tool-versions"};
        s.updateRepo(repo.id, change);
    });
    // The model must have the new patterns before the focus leaves. Otherwise the field would be
    // left while it still knew only the old ones, and the case would not arise.
    ASSERT_TRUE(waitUntil([&] { return h->snap().repos.front().preservePatterns.size() == 1; }));
    focusElsewhere();
    ASSERT_TRUE(waitUntil([&] { return item("repoPatternsField")->property("text").toString() == ".tool-versions"; }));
    // Looking at the stored value alone would miss a write still on its way, so the model is asked
    // first. It must not be writing at all.
    EXPECT_FALSE(writing<RepositoriesSettingsModel>());
    EXPECT_EQ(repos().front().preservePatterns, std::vector<std::string>{".tool-versions"});
}

TEST_F(SettingsPanesWindow, CreateADepartmentAndPlaceAMemberWhoseStatusStays) {
    // Tests further down pick Iris by id, since rows and pickers for both employees carry the same
    // object names.
    std::string irisId;
    for (const auto& e : h->snap().employees)
        if (e.name == "Iris Chen") irisId = e.id;
    // Sets the status directly in the database, as values that placing her in a department has no
    // reason to touch. If the placement wrote back more than the department, the checks at the end
    // would show it.
    h.write([&](Connection& c) {
        auto e = *Q::byId<Employee>(c, irisId);
        e.status = EmployeeStatus::working;
        e.statusLine = "Fixing the build";
        c.update(e);
    });
    ASSERT_NO_FATAL_FAILURE(show("DepartmentsSettingsPane"));
    ASSERT_TRUE(waitFor("newDepartmentButton"));
    EXPECT_EQ(shown("memberRow").size(), 2u);
    // With no department yet there is nothing to choose, so the picker is disabled.
    EXPECT_FALSE(item("memberDepartmentPicker")->isEnabled());

    // Escape over a typed name warns, the second closes the form; opening it again shows it
    // empty.
    click(item("newDepartmentButton"));
    // Opening the form puts the focus in the name field. The wait matters because the typed keys
    // go to whichever item has the focus.
    ASSERT_TRUE(waitUntil([&] { return item("newDepartmentName") && item("newDepartmentName")->hasActiveFocus(); }));
    type("Eng");
    // The first Escape must keep both the form and the typed "Eng"; only the second gives the
    // draft up.
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return item("draftEscapeWarning"); }));
    EXPECT_TRUE(item("newDepartmentForm"));
    EXPECT_EQ(item("newDepartmentName")->property("text").toString(), "Eng");
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !item("newDepartmentForm"); }));
    click(item("newDepartmentButton"));
    ASSERT_TRUE(waitUntil([&] { return item("newDepartmentName") && item("newDepartmentName")->hasActiveFocus(); }));
    EXPECT_EQ(item("newDepartmentName")->property("text").toString(), "");
    // The name is empty again, so there is nothing to create yet.
    EXPECT_FALSE(item("createDepartmentButton")->isEnabled());

    type("Engineering");
    QTest::keyClick(window, Qt::Key_Return);
    // Success shows in two ways, a new row and a closed form, and the button to open the form is
    // back.
    ASSERT_TRUE(waitUntil([&] { return item("departmentRow") && !item("newDepartmentForm"); }));
    EXPECT_EQ(item("departmentMembers")->property("text").toString(), "0 people");
    EXPECT_TRUE(item("newDepartmentButton"));

    // Iris's picker offers the department.
    QQuickItem* irisRow = nullptr;
    // Rows are matched by employee id, so the test does not depend on the order in which members
    // are listed.
    for (auto* r : shown("memberRow"))
        if (r->property("employeeId").toString().toStdString() == irisId) irisRow = r;
    ASSERT_TRUE(irisRow);
    std::vector<QQuickItem*> pickers;
    // Searches inside Iris's row only. Asking the window for the first picker could return the
    // other employee's.
    collect(irisRow, QStringLiteral("memberDepartmentPicker"), pickers);
    ASSERT_EQ(pickers.size(), 1u);
    // The picker becomes usable only once the new department has reached the pane.
    ASSERT_TRUE(waitUntil([&] { return pickers.front()->isEnabled(); }));
    click(pickers.front());
    ASSERT_TRUE(waitFor("departmentChoice"));
    click(item("departmentChoice"));
    ASSERT_TRUE(waitUntil([&] { return item("departmentMembers")->property("text").toString() == "1 person"; }));

    // Iris is read from the database again, while the department's name comes from the snapshot,
    // so the two have to agree on its id.
    auto iris = *h.read([&](Connection& c) { return Q::byId<Employee>(c, irisId); });
    ASSERT_TRUE(iris.departmentId);
    EXPECT_EQ(h->snap().department(iris.departmentId)->name, "Engineering");
    EXPECT_EQ(iris.status, EmployeeStatus::working);
    EXPECT_EQ(iris.statusLine, "Fixing the build");
}

// Covers both ends of the name rule on one field: an empty name is refused and the old one
// returns, and a padded one is stored trimmed.
TEST_F(SettingsPanesWindow, TheWorkspaceNameGoesInOnReturnAndAClearedNameWritesNothing) {
    ASSERT_NO_FATAL_FAILURE(show("CompanySettingsPane"));
    ASSERT_TRUE(waitFor("workspaceNameField"));
    EXPECT_EQ(item("workspaceNameField")->property("text").toString(), "Kestrel");
    EXPECT_TRUE(item("openChiefButton"));
    EXPECT_FALSE(item("archiveProjectButton"));
    // Reads the row anew on every call, so it can be used inside a wait.
    auto storedName = [&] { return h.read([&](Connection& c) { return Q::byId<Company>(c, company.id); })->name; };

    click(item("workspaceNameField"));
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Backspace);
    // Leaving the field is what would hand the empty text over. The two checks that follow come at
    // once: no write may be running and the stored name must be untouched.
    focusElsewhere();
    EXPECT_FALSE(writing<WorkspaceSettingsModel>());
    EXPECT_EQ(storedName(), "Kestrel");
    // The refused text does not stay: the field goes back to the stored name by itself.
    ASSERT_TRUE(waitUntil([&] { return item("workspaceNameField")->property("text").toString() == "Kestrel"; }));

    click(item("workspaceNameField"));
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    // The spaces at both ends are typed on purpose; the name must be stored as "Kestrel Labs".
    type(" Kestrel Labs ");
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return storedName() == "Kestrel Labs"; }));
    // The question below has the workspace's name in its title, so the snapshot has to carry the
    // new name before the button is clicked.
    ASSERT_TRUE(waitUntil([&] { return h->snap().company->name == "Kestrel Labs"; }));

    // The archive question counts the employees.
    click(item("archiveWorkspaceButton"));
    ASSERT_TRUE(waitFor("archiveWorkspaceConfirm"));
    EXPECT_EQ(item("paneConfirmTitle")->property("text").toString(), "Archive Kestrel Labs?");
    EXPECT_EQ(item("paneConfirmMessage")->property("text").toString(),
              "All 2 employees will stop working. Their files stay on disk.");
    // Cancelling must only close the question. The row is read once more to show that no archive
    // date was set.
    click(item("paneConfirmCancel"));
    ASSERT_TRUE(waitUntil([&] { return !item("archiveWorkspaceConfirm"); }));
    EXPECT_FALSE(h.read([&](Connection& c) { return Q::byId<Company>(c, company.id); })->archivedAt);
}

} // namespace
} // namespace didid::test
