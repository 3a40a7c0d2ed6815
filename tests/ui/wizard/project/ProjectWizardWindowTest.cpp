// The project flow in the main window, headless, driven by keys and clicks: a project
// added from a git folder chosen through the (fake) desktop, an existing one edited and
// archived, Escape closing without saving, and Return in the notes staying a new line.

#include "ui/UiTestSupport.h"
#include "ui/FakeDesktop.h"
#include "ui/shell/WindowTestSupport.h"
#include "support/TempDir.h"
#include "ui/design/TokensQml.h"

#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace didid::test {
namespace {

namespace fs = std::filesystem;

// Sends key, mouse and drag events to a real main window and checks the result in three places:
// the items found by object name, the flow's draft and the office's snapshot. Input reaches the
// draft through the window, and a save or archive travels on to the office and comes back in the
// snapshot, so tests wait before reading what arrives late. The harness options built here skip
// onboarding, and the fixture then opens the window on a workspace with one project and two
// employees. The fake desktop answers the folder chooser, so no dialog appears.
ModelHarness::Options skipOnboarding() {
    ModelHarness::Options o;
    o.env.skipOnboarding = "1";
    return o;
}

// A drag from the file manager that enters `target`, hovers and drops there; whether the
// drop was taken. `hovering` runs while the drag is over it.
bool dropFolderOnto(QQuickWindow* window, QQuickItem* target, const QList<QUrl>& urls,
                    const std::function<void()>& hovering = {}) {
    // The events go to the window and not to the item, so the item's centre has to be given in
    // scene coordinates.
    QPoint at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QMimeData data;
    data.setUrls(urls);
    // The order matters: an item has to accept the drag on entering before it is sent the moves
    // and the drop that follow.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    // Runs between the move and the drop, the one moment when the hover state can be seen. The
    // events are sent synchronously, so no waiting is needed.
    if (hovering) hovering();
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    return drop.isAccepted();
}

// Holds the office, the window and the fake desktop for each test. Items are looked up by object
// name, and several may share a name, as the fact rows do.
class ProjectWizardWindowTest : public didid::test::WindowTest {
protected:
    void SetUp() override {
        // Set before the window exists, so that the window is built with motion already off.
        MotionSingleton::instance().setEnabled(false);
        h.start();
        company = h.call([](OfficeService& s) { return makeKestrel(s); });
        h->enterWorkspace(company.id);
        // Exactly two employees are required, because the review's sentence is compared with "Your
        // 2 people work here too."
        ASSERT_TRUE(waitUntil([&] { return h->snap().projects.size() == 1 && h->snap().employees.size() == 2; }));
        fs::create_directories(tmp / "my-app_web/.git");
        writeFile(tmp / "my-app_web/.git/HEAD", "ref: refs/heads/main\n");
        writeFile(tmp / "my-app_web/README.md", "# T\n\n[![b](x)](y)\n\nProse paragraph.\n");
        // The window is built over the harness's model, so the workspace must already be entered
        // and filled by now.
        win = std::make_unique<MainWindow>(h.model());
        ASSERT_TRUE(win->window());
        ASSERT_TRUE(waitUntil([&] { return win->find("mainSidebar") != nullptr; })) << win->layer().toStdString();
    }
    // Takes the window down first, while the model it shows is still alive.
    void TearDown() override { win.reset(); }

    QQuickWindow* window() { return win->window(); }
    // A missing item gives an empty string, so comparing with expected text fails cleanly instead
    // of reading a null pointer.
    QString text(const QString& name) {
        auto* item = win->find(name);
        return item ? item->property("text").toString() : QString();
    }
    // Returns the text of every item with this name. While one step fades into another, both may
    // have a "stepTitle", which text() alone would not reveal.
    QStringList texts(const QString& name) {
        QStringList out;
        for (auto* item : win->findAll(name)) out << item->property("text").toString();
        return out;
    }
    QStringList tagTexts() {
        QStringList out;
        for (auto* item : win->findAll("reviewTag")) out << item->property("text").toString();
        return out;
    }
    // Keys go to whichever item has the focus. Each character is narrowed to Latin-1, so only text
    // within that range can be typed, and unlike key() this does not let the window settle
    // afterwards.
    void type(const QString& text) {
        for (QChar c : text) QTest::keyClick(window(), c.toLatin1());
    }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(window(), static_cast<Qt::Key>(k), mods);
        win->settle();
    }

    ModelHarness h{skipOnboarding()};
    Company company;
    TempDir tmp;
    FakeDesktop desktop;
    std::unique_ptr<MainWindow> win;
};

TEST_F(ProjectWizardWindowTest, AddsAProjectFromAGitFolder) {
    key(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return win->find("folderDropZone") != nullptr; }));
    EXPECT_EQ(text("stepTitle"), "Where does the work live?");
    EXPECT_EQ(text("flowTitle"), "New project");
    EXPECT_EQ(text("projectSummaryName"), "Untitled");
    // Return does nothing without a folder.
    key(Qt::Key_Return);
    EXPECT_EQ(h->projectFlow().draft()->step, ProjectDraft::Step::folder);

    // The answer has to be queued before the click, because the click is what opens the chooser.
    desktop.answers.push_back({QString::fromStdString((tmp / "my-app_web").string())});
    win->click("folderDropZone");
    // The rows appear once the folder has been read, so three titles also mean that the path and
    // the suggested name have landed.
    ASSERT_TRUE(waitUntil([&] { return texts("factTitle").size() == 3; }));
    EXPECT_EQ(texts("factTitle"), (QStringList{"Git repository", "No DIVOZO.md", "README found"}));
    EXPECT_EQ(texts("factDetail")[0], "On main. Coding tasks get their own worktree and branch.");
    EXPECT_EQ(text("folderName"), "my-app_web");
    EXPECT_EQ(text("projectSummaryName"), "My app web");
    EXPECT_TRUE(text("projectSummaryPath").endsWith("/my-app_web"));
    // With a folder chosen, the footer no longer offers to go on without one.
    EXPECT_EQ(win->find("continueWithoutFolder"), nullptr);

    win->click("wizardPrimary");
    ASSERT_TRUE(waitUntil([&] { return win->find("projectName") != nullptr; }));
    auto* name = win->find("projectName");
    // The name field takes the focus by itself when the step opens. The typing below depends on
    // it, since nothing clicks into the field.
    EXPECT_TRUE(name->hasActiveFocus());
    EXPECT_EQ(name->property("text").toString(), "My app web");
    EXPECT_EQ(win->find("projectNotes")->property("text").toString(), "Prose paragraph.");
    // The details step has no scene of its own: a picture for a person to look at.
    win->save(win->grab(), "project-details.png");
    // Moves the cursor behind the suggested name, so that " 2" is appended and gives "My app web
    // 2".
    QTest::keyClick(window(), Qt::Key_End);
    type(" 2");
    EXPECT_EQ(h->projectFlow().draft()->name, "My app web 2");
    // Return in the name runs the step's primary action once.
    key(Qt::Key_Return);
    // If the field and the window both acted on the key, the draft would already be at the review.
    ASSERT_EQ(h->projectFlow().draft()->step, ProjectDraft::Step::look);

    win->click("workspaceLook");
    EXPECT_FALSE(h->projectFlow().draft()->ownLook);
    // Return with Control also runs the primary action and moves on from the look step.
    key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(h->projectFlow().draft()->step, ProjectDraft::Step::review);
    // Two tags are expected: the branch and the look. The folder has no DIVOZO.md, and what is
    // missing gets no tag.
    ASSERT_TRUE(waitUntil([&] { return tagTexts().size() == 2; }));
    EXPECT_EQ(tagTexts(), (QStringList{"git · main", "Workspace look"}));
    EXPECT_EQ(text("stepTitle"), "Ready to create My app web 2");
    EXPECT_EQ(text("teamSentence"), "Your 2 people work here too.");

    win->click("wizardPrimary");
    ASSERT_TRUE(waitUntil([&] { return !h->projectFlow().draft() && h->snap().projects.size() == 2; }));
    // The new project is looked up by the selected id, which also checks that creating a project
    // selects it.
    const Project* made = h->snap().project(h->selectedProjectId());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name, "My app web 2");
    EXPECT_EQ(made->path, (tmp / "my-app_web").string());
    EXPECT_EQ(made->notes, "Prose paragraph.");
    // Choosing the workspace's look is saved as having no theme at all.
    EXPECT_FALSE(made->theme);
}

TEST_F(ProjectWizardWindowTest, EditsAndArchivesAProject) {
    // A second active project is needed, because archiving is not offered for the last one.
    h.call([&](OfficeService& s) { return s.createProject(company.id, "Second", std::nullopt, std::nullopt, ""); });
    ASSERT_TRUE(waitUntil([&] { return h->snap().projects.size() == 2; }));
    // A copy, so the old name and id stay at hand after the snapshot has changed.
    auto app = h->snap().projects[0];
    h->projectFlow().beginEdit(app);
    ASSERT_TRUE(waitUntil([&] { return win->find("projectName") != nullptr; }));
    EXPECT_EQ(text("flowTitle"), "Edit project");
    // Compares the whole list, so a leftover title from another step would fail here too.
    EXPECT_EQ(texts("stepTitle"), QStringList{"Name it"});
    EXPECT_NE(win->find("wizardBack"), nullptr);
    QTest::keyClick(window(), Qt::Key_End);
    type("s");
    EXPECT_EQ(h->projectFlow().draft()->name, app.name + "s");
    // The review from the sidebar at once; edits are saved only on "Save changes".
    win->click("flowStep3");
    // Sidebar rows count from 0, so row 3 is the review. Editing allows this jump from details
    // straight over the look step.
    ASSERT_EQ(h->projectFlow().draft()->step, ProjectDraft::Step::review);
    // The step it left goes once its fade ends.
    EXPECT_TRUE(waitUntil([&] { return text("stepTitle") == QString::fromStdString("Save " + app.name + "s?"); }))
        << texts("stepTitle").join("|").toStdString();
    EXPECT_EQ(text("wizardPrimary"), "Save changes");
    win->click("wizardPrimary");
    ASSERT_TRUE(waitUntil([&] {
        // The project may be absent from the snapshot being looked at, so the pointer is checked
        // before its name is read.
        auto* p = h->snap().project(app.id);
        return !h->projectFlow().draft() && p && p->name == app.name + "s";
    }));

    // Starts from the snapshot's current project, because `app` still holds the name from before
    // the save.
    h->projectFlow().beginEdit(*h->snap().project(app.id));
    ASSERT_TRUE(waitUntil([&] { return win->find("archiveProject") != nullptr; }));
    win->click("archiveProject");
    ASSERT_TRUE(waitUntil([&] { return !h->projectFlow().draft() && h->snap().projects.size() == 1; }));
    EXPECT_EQ(h->snap().projects[0].name, "Second");
    // Archiving with another project left must not end in the office's refusal. Toasts with other
    // text are allowed.
    EXPECT_TRUE(h->notices().toasts().empty() ||
                h->notices().toasts().back().body != "A workspace needs at least one project.");
}

TEST_F(ProjectWizardWindowTest, EscapeClosesWithoutSavingAndReturnInTheNotesIsANewLine) {
    h->projectFlow().beginNew();
    ASSERT_TRUE(waitUntil([&] { return win->find("continueWithoutFolder") != nullptr; }));
    win->click("continueWithoutFolder");
    ASSERT_TRUE(waitUntil([&] { return win->find("projectNotes") != nullptr; }));
    // Goes into the name field, which has the focus when the details step opens. The notes need a
    // click first.
    type("Site");
    win->click("projectNotes");
    type("one");
    key(Qt::Key_Return);
    type("two");
    // The notes field keeps the key for itself. Had it reached the primary action, the step would
    // be look by now, since the name "Site" allows moving on.
    EXPECT_EQ(h->projectFlow().draft()->step, ProjectDraft::Step::details);
    EXPECT_EQ(h->projectFlow().draft()->notes, "one\ntwo");

    key(Qt::Key_Escape);
    EXPECT_FALSE(h->projectFlow().draft());
    win->settle();
    // Lets outstanding office calls finish before counting, so a save wrongly started by Escape
    // would show up as a second project.
    ASSERT_TRUE(waitForOfficeCalls());
    EXPECT_EQ(h->snap().projects.size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return win->find("mainSidebar") != nullptr; }));
}

TEST_F(ProjectWizardWindowTest, ADroppedFolderIsTakenAndTheZoneLightsUpWhileItHovers) {
    h->projectFlow().beginNew();
    ASSERT_TRUE(waitUntil([&] { return win->find("folderDropZone") != nullptr; }));
    // The folder step stays open after a drop, so this pointer can be read again once the drop is
    // done.
    auto* step = win->find("folderStep");
    ASSERT_TRUE(step);
    auto file = QUrl::fromLocalFile(QString::fromStdString((tmp / "my-app_web/README.md").string()));
    auto folder = QUrl::fromLocalFile(QString::fromStdString((tmp / "my-app_web").string()));

    // A file is accepted by the drag and then left alone.
    EXPECT_TRUE(dropFolderOnto(window(), win->find("folderDropZone"), {file}));
    win->settle();
    // The drop being accepted says nothing about the draft: a file as the first item leaves the
    // path unset.
    EXPECT_FALSE(h->projectFlow().draft()->path);

    // Filled in during the hover, because the flag is already false again once the drop has been
    // delivered.
    bool lit = false;
    EXPECT_TRUE(dropFolderOnto(window(), win->find("folderDropZone"), {folder, file},
                               [&] { lit = step->property("dropTargeted").toBool(); }));
    EXPECT_TRUE(lit);
    EXPECT_FALSE(step->property("dropTargeted").toBool());
    // The path is set after the drop returns, so it has to be waited for. The folder comes first
    // in the list, and the file behind it is ignored.
    ASSERT_TRUE(waitUntil([&] { return h->projectFlow().draft()->path.has_value(); }));
    EXPECT_EQ(*h->projectFlow().draft()->path, (tmp / "my-app_web").string());
    EXPECT_EQ(h->projectFlow().draft()->name, "My app web");
}

} // namespace
} // namespace didid::test
