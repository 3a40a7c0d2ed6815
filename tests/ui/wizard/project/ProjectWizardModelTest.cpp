// The project flow's model over the application's model and a real office: its fields
// write the draft only while the flow is open, its actions move, commit once and archive,
// and a folder chosen through the desktop or dropped is taken with its facts.

#include "ui/UiTestSupport.h"
#include "ui/FakeDesktop.h"
#include "support/TempDir.h"
#include "ui/app/CreationFlows.h"
#include "ui/shared/FolderFacts.h"
#include "ui/wizard/project/ProjectWizardModel.h"

#include <QDir>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

namespace didid::test {
namespace {

namespace fs = std::filesystem;

// Runs the wizard model against a started office holding one workspace with one project, and
// checks the model's getters together with the draft behind them. Each test builds its own wizard
// model over the application model, so calls on `m` and on `flow()` act on the same draft and can
// be mixed. Office replies and folder facts arrive after the call that asked for them, so tests
// wait with waitUntil before reading the snapshot, the draft's path or the fact rows. The
// temporary directory supplies a git folder with a README, a bare folder and a plain file.
class ProjectWizardModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.start();
        company = h.call([](OfficeService& s) { return makeKestrel(s); });
        h->enterWorkspace(company.id);
        // The snapshot fills some time after the workspace is entered. Tests read projects[0]
        // straight away and count up from one project, so nothing may start before both lists have
        // arrived.
        ASSERT_TRUE(waitUntil([&] { return h->snap().projects.size() == 1 && !h->snap().employees.empty(); }));
        fs::create_directories(tmp / "my-app_web/.git");
        // No repository is initialised. This one line in HEAD is what later yields the "Git
        // repository" row and the branch name "main".
        writeFile(tmp / "my-app_web/.git/HEAD", "ref: refs/heads/main\n");
        // The heading and the badge line come before the prose, so a test expecting "Prose
        // paragraph." as notes also proves that both are skipped.
        writeFile(tmp / "my-app_web/README.md", "# T\n\n[![b](x)](y)\n\nProse paragraph.\n");
        fs::create_directories(tmp / "other_project");
        writeFile(tmp / "notes.txt", "x");
    }
    ProjectFlow& flow() { return h->projectFlow(); }
    std::string folder(const char* name) { return (tmp / name).string(); }
    std::vector<std::string> factTitles(ProjectWizardModel& m) {
        std::vector<std::string> out;
        for (const auto& r : m.factRowItems()) out.push_back(r.title);
        return out;
    }
    // Counts rows in the database rather than in the snapshot, so a duplicate that has not reached
    // the snapshot yet would still show.
    size_t projectCount() {
        return h.read([id = company.id](Connection& c) {
            return static_cast<size_t>(c.scalar<int64_t>("SELECT COUNT(*) FROM project WHERE companyId = ?", {id}).value_or(0));
        });
    }

    ModelHarness h;
    Company company;
    TempDir tmp;
    FakeDesktop desktop;
};

TEST_F(ProjectWizardModelTest, FieldsWriteTheDraftOnlyWhileItIsOpen) {
    ProjectWizardModel m(&h.model(), nullptr);
    QSignalSpy changes(&flow(), &ProjectFlow::changed);
    m.setName("Website");
    EXPECT_FALSE(flow().draft()) << "a write after the flow closed must not open it";
    EXPECT_EQ(m.summaryName(), "Untitled");

    flow().beginNew();
    // Drops whatever beginNew sent, so the count below covers the setters alone.
    changes.clear();
    m.setName("Website");
    m.setName("Website");
    m.setNotes("Notes");
    m.setOwnLook(false);
    // Four calls, three signals: the name once, its repeat not at all, the notes once and the look
    // once. The last one counts because ownLook starts out true in a new draft.
    EXPECT_EQ(changes.count(), 3) << "an unchanged value writes nothing";
    EXPECT_EQ(flow().draft()->name, "Website");
    EXPECT_EQ(flow().draft()->notes, "Notes");
    EXPECT_FALSE(flow().draft()->ownLook);
    // The workspace's look shows while the project has none of its own.
    EXPECT_EQ(m.shownTheme(), m.workspaceTheme());
    EXPECT_EQ(m.workspaceDetail(), "Kestrel's theme");

    m.cancel();
    EXPECT_FALSE(flow().draft());
    // A text field may still deliver its value after the flow has closed, and that write must not
    // bring a draft back.
    m.setNotes("late");
    EXPECT_FALSE(flow().draft());
}

TEST_F(ProjectWizardModelTest, StepsMoveOnlyWhenThePrimaryActionMayRun) {
    ProjectWizardModel m(&h.model(), nullptr);
    flow().beginNew();
    EXPECT_FALSE(m.primaryEnabled());
    // Calls the action directly, as a key press might, so the refusal has to come from primary()
    // itself and not just from a disabled button.
    m.primary();
    EXPECT_EQ(flow().draft()->step, ProjectDraft::Step::folder);
    EXPECT_EQ(m.leading(), "withoutFolder");
    m.continueWithoutFolder();
    EXPECT_EQ(flow().draft()->step, ProjectDraft::Step::details);
    EXPECT_FALSE(flow().draft()->path);

    // Two spaces are not empty but still count as no name, so neither primary() nor a jump ahead
    // moves on.
    m.setName("  ");
    m.primary();
    EXPECT_EQ(flow().draft()->step, ProjectDraft::Step::details);
    m.jump(2);
    EXPECT_EQ(flow().draft()->step, ProjectDraft::Step::details) << "a row ahead opens only once named";
    m.setName("Site");
    // At details, row 1, rows 0 and 1 are always open and the name opens row 2. Row 3 is two ahead
    // and stays shut.
    EXPECT_EQ(m.jumpable(), (QVariantList{true, true, true, false}));
    m.primary();
    EXPECT_EQ(flow().draft()->step, ProjectDraft::Step::look);
    EXPECT_TRUE(m.wide());
    m.back();
    EXPECT_EQ(flow().draft()->step, ProjectDraft::Step::details);
    // The draft remembers the direction of the last move, and going back clears the flag.
    EXPECT_FALSE(flow().draft()->forward);
    m.jump(0);
    EXPECT_EQ(flow().draft()->step, ProjectDraft::Step::folder);
    // Back on the first step neither moves nor closes the flow: the draft is still there to read.
    m.back();
    EXPECT_EQ(flow().draft()->step, ProjectDraft::Step::folder);
}

TEST_F(ProjectWizardModelTest, ASecondPressWhileCreatingCreatesNothingMore) {
    ProjectWizardModel m(&h.model(), nullptr);
    QSignalSpy busy(&m, &ProjectWizardModel::busyChanged);
    flow().beginNew();
    m.continueWithoutFolder();
    m.setName("Site");
    // Goes straight to the review and passes over the look step, which this test does not need.
    flow().go(ProjectDraft::Step::review);
    EXPECT_EQ(m.primaryTitle(), "Create project");
    m.primary();
    EXPECT_TRUE(m.busy());
    EXPECT_FALSE(m.primaryEnabled());
    // The first press is still waiting for the office, so the draft is open and would pass every
    // other check. Busy is what stops this second press.
    m.primary();
    // Goes past the model's own check, so the flow has to refuse a second commit by itself.
    flow().commit();
    ASSERT_TRUE(waitUntil([&] { return !flow().draft(); }));
    EXPECT_FALSE(m.busy());
    // One change to busy and one back. A second commit that got through could add more.
    EXPECT_EQ(busy.count(), 2);
    ASSERT_TRUE(waitUntil([&] { return h->snap().projects.size() == 2; }));
    // One project from the fixture plus the one created here.
    EXPECT_EQ(projectCount(), 2u);
}

TEST_F(ProjectWizardModelTest, ArchivingClosesTheFlowAlsoWhenTheOfficeRefuses) {
    ProjectWizardModel m(&h.model(), nullptr);
    // A copy, because it is used again after the snapshot has been replaced by newer ones.
    auto only = h->snap().projects[0];
    flow().beginEdit(only);
    EXPECT_EQ(m.leading(), "") << "the last active project cannot be archived";
    // The model refuses because archiving is not on offer here. The flow's own archive() below has
    // no such check and does reach the office.
    m.archive();
    EXPECT_TRUE(flow().draft());
    // The office refuses the last active project: a toast, and the flow closes all the same.
    flow().archive();
    ASSERT_TRUE(waitUntil([&] { return !flow().draft(); }));
    ASSERT_EQ(h->notices().toasts().size(), 1u);
    EXPECT_EQ(h->notices().toasts()[0].title, "Couldn't do that");
    EXPECT_EQ(h->notices().toasts()[0].body, "A workspace needs at least one project.");

    // Created through the office and not the flow, which stays closed. The wait after it matters
    // because the footer's offer depends on how many active projects the snapshot holds.
    h.call([&](OfficeService& s) { return s.createProject(company.id, "Second", std::nullopt, std::nullopt, ""); });
    ASSERT_TRUE(waitUntil([&] { return h->snap().projects.size() == 2; }));
    flow().beginEdit(only);
    EXPECT_EQ(m.leading(), "archive");
    m.archive();
    // The second call must not send another request. A request the office refused would add a
    // toast, and the count at the end is still the one from the first half.
    m.archive();
    ASSERT_TRUE(waitUntil([&] { return !flow().draft() && h->snap().projects.size() == 1; }));
    EXPECT_EQ(h->snap().projects[0].name, "Second");
    EXPECT_EQ(h->notices().toasts().size(), 1u);
}

TEST_F(ProjectWizardModelTest, AFolderFromTheChooserNamesTheProjectAndShowsItsFacts) {
    ProjectWizardModel m(&h.model(), nullptr);
    flow().beginNew();
    // The fake desktop hands out queued answers, so each answer must be in place before
    // chooseFolder() asks. With the queue empty the chooser counts as cancelled.
    desktop.answers.push_back({QString::fromStdString(folder("my-app_web"))});
    m.chooseFolder();
    ASSERT_EQ(desktop.requests.size(), 1u);
    EXPECT_EQ(desktop.requests[0].title, "Choose the folder for this project");
    EXPECT_TRUE(desktop.requests[0].folders);
    EXPECT_FALSE(desktop.requests[0].multiple);
    EXPECT_EQ(desktop.requests[0].acceptLabel, "Use Folder");
    EXPECT_EQ(desktop.requests[0].startFolder, QDir::homePath());
    ASSERT_TRUE(waitUntil([&] { return flow().draft()->path.has_value(); }));
    EXPECT_EQ(*flow().draft()->path, folder("my-app_web"));
    // Dashes and underscores become spaces and the first letter is raised: "my-app_web" gives "My
    // app web".
    EXPECT_EQ(flow().draft()->name, "My app web");
    EXPECT_EQ(flow().draft()->notes, "Prose paragraph.");
    EXPECT_EQ(m.folderName(), "my-app_web");
    ASSERT_TRUE(waitUntil([&] { return m.factsKnown(); }));
    EXPECT_EQ(factTitles(m), (std::vector<std::string>{"Git repository", "No DIVOZO.md", "README found"}));
    EXPECT_EQ(m.factRowItems()[0].detail, "On main. Coding tasks get their own worktree and branch.");
    EXPECT_EQ(m.leading(), "");

    // "Change…" starts in the chosen folder; the untouched name follows the new folder.
    desktop.answers.push_back({QString::fromStdString(folder("other_project"))});
    m.chooseFolder();
    EXPECT_EQ(desktop.requests[1].startFolder, QString::fromStdString(folder("my-app_web")));
    // Waits for the new path itself. A path is already set from the first choice, so waiting for
    // just any value would pass at once.
    ASSERT_TRUE(waitUntil([&] { return flow().draft()->path == folder("other_project"); }));
    EXPECT_EQ(flow().draft()->name, "Other project");
    // This folder has no README, and the notes are no longer empty, so the text taken from the
    // first folder stays.
    EXPECT_EQ(flow().draft()->notes, "Prose paragraph.");
    ASSERT_TRUE(waitUntil([&] { return m.factsKnown(); }));
    EXPECT_EQ(factTitles(m), (std::vector<std::string>{"Not a git repository", "No DIVOZO.md", "No README"}));

    // A cancelled chooser changes nothing.
    m.chooseFolder();
    h->projectFlow().go(ProjectDraft::Step::details);
    EXPECT_EQ(flow().draft()->path, folder("other_project"));
}

TEST_F(ProjectWizardModelTest, ADropTakesTheFirstItemWhenItIsAFolder) {
    ProjectWizardModel m(&h.model(), nullptr);
    flow().beginNew();
    EXPECT_FALSE(m.dropUrls({}));
    // True says that the drop was taken, not that a folder was applied. A plain file and a missing
    // path are both taken and then leave the draft alone, while an empty list is refused.
    EXPECT_TRUE(m.dropUrls({QUrl::fromLocalFile(QString::fromStdString(folder("notes.txt")))}));
    EXPECT_TRUE(m.dropUrls({QUrl::fromLocalFile(QString::fromStdString(folder("missing")))}));
    // Just the first URL counts. The second is a valid folder too, so ending up with
    // "other_project" shows that it was ignored.
    EXPECT_TRUE(m.dropUrls({QUrl::fromLocalFile(QString::fromStdString(folder("other_project"))),
                            QUrl::fromLocalFile(QString::fromStdString(folder("my-app_web")))}));
    ASSERT_TRUE(waitUntil([&] { return flow().draft()->path.has_value(); }));
    EXPECT_EQ(*flow().draft()->path, folder("other_project"));
    EXPECT_EQ(flow().draft()->name, "Other project");
}

TEST_F(ProjectWizardModelTest, AFolderChosenForAClosedFlowIsDropped) {
    ProjectWizardModel m(&h.model(), nullptr);
    flow().beginNew();
    m.applyFolder(QString::fromStdString(folder("my-app_web")));
    // Closes the first draft while its folder is still being read, then opens another. An open
    // draft is therefore not enough for a late result to be applied: it has to be the draft the
    // folder was chosen for.
    flow().set(std::nullopt);
    flow().beginNew();
    QSignalSpy applied(&m, &ProjectWizardModel::folderApplied);
    m.applyFolder(QString::fromStdString(folder("other_project")));
    ASSERT_TRUE(waitUntil([&] { return applied.count() == 1; }));
    // Only the folder chosen in the open draft landed.
    EXPECT_EQ(flow().draft()->path, folder("other_project"));
    // The earlier folder's facts may still be on their way: once they are read, the wizard's
    // own wait for them (queued before this one) has run.
    auto* cache = m.findChild<FolderFactsCache*>();
    ASSERT_TRUE(cache);
    bool firstRead = false;
    // The callback writes to a local by reference, so the wait below must see it run before the
    // test may end.
    cache->whenRead(folder("my-app_web"), [&](const FolderFacts&) { firstRead = true; });
    ASSERT_TRUE(waitUntil([&] { return firstRead; }));
    // Still one: the earlier folder's late facts neither signalled nor replaced the path.
    EXPECT_EQ(applied.count(), 1);
    EXPECT_EQ(flow().draft()->path, folder("other_project"));
}

TEST_F(ProjectWizardModelTest, TheSidebarAndReviewFollowTheDraftAndTheWorkspace) {
    ProjectWizardModel m(&h.model(), nullptr);
    auto only = h->snap().projects[0];
    // Editing opens on details rather than on the folder step, and all four rows can be clicked
    // from the start.
    flow().beginEdit(only);
    EXPECT_EQ(m.sidebarTitle(), "Edit project");
    EXPECT_EQ(m.jumpable(), (QVariantList{true, true, true, true}));
    EXPECT_EQ(m.title(), "Name it");
    m.jump(3);
    EXPECT_EQ(m.title(), "Save App?");
    EXPECT_EQ(m.primaryTitle(), "Save changes");
    EXPECT_EQ(m.people().size(), 2);
    EXPECT_EQ(m.qTeamSentence(), "Your 2 people work here too.");
    // Only a truly empty name shows the placeholder. A single space is shown as typed, yet still
    // keeps the primary action disabled.
    m.setName("");
    EXPECT_EQ(m.summaryName(), "Untitled");
    m.setName(" ");
    EXPECT_EQ(m.summaryName(), " ");
    EXPECT_FALSE(m.primaryEnabled());
}

} // namespace
} // namespace didid::test
