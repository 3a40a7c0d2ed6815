// The workspace wizard's bridge on a real application model: the draft binding, the moves
// it allows and the commit it guards.

#include "ui/GuiFileCalls.h"
#include "ui/UiTestSupport.h"

#include "core/query/Q.h"
#include "ui/wizard/company/CompanyWizardModel.h"

#include <QDir>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace didid::test {
namespace {

using Step = CompanyDraft::Step;

// Drives the wizard as the window would and checks the draft kept by the application's flow, so
// both sides of the binding are covered.
class CompanyWizardModelTest : public ::testing::Test {
protected:
    // The harness must be started before its model is handed to the wizard.
    void SetUp() override {
        h.start();
        wizard = std::make_unique<CompanyWizardModel>(&h.model(), nullptr);
    }
    // Valid only while the flow holds a draft: after beginNew(), and not after a cancel or a
    // finished commit.
    const CompanyDraft& draft() { return *h->companyFlow().draft(); }
    // Counts in the database itself, not in what the model shows.
    size_t companies() {
        return h.read([](Connection& db) { return Q::companies(db).size(); });
    }

    ModelHarness h;
    // Declared after the harness, so it is destroyed first and does not outlive the model it
    // points to.
    std::unique_ptr<CompanyWizardModel> wizard;
};

TEST_F(CompanyWizardModelTest, FieldsWriteTheDraftOnlyWhenTheyChange) {
    EXPECT_FALSE(wizard->open());
    // Closed: a write does not open the wizard.
    wizard->setName("Ghost");
    EXPECT_FALSE(h->companyFlow().draft());

    h->companyFlow().beginNew();
    ASSERT_TRUE(wizard->open());
    // Made after beginNew(), so that opening the wizard is not counted.
    QSignalSpy changed(&h->companyFlow(), &CompanyFlow::changed);
    wizard->setName("Moonshot");
    wizard->setName("Moonshot");
    wizard->setMission(wizard->mission());
    wizard->setTheme(wizard->theme());
    // Four writes, one signal: the repeated name and the mission and theme written back as read
    // change nothing.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(draft().name, "Moonshot");
    EXPECT_EQ(wizard->summaryName(), "Moonshot");

    // The map is a copy, so editing it has no effect on the draft until setTheme() hands it back.
    QVariantMap theme = wizard->theme();
    theme["grain"] = 0.9;
    wizard->setTheme(theme);
    EXPECT_DOUBLE_EQ(draft().theme.grain, 0.9);
    // The window previews the look being chosen.
    EXPECT_EQ(h->effectiveTheme(), draft().theme);

    wizard->setCosName("");
    // An empty name falls back to "Chief" for the avatar.
    EXPECT_EQ(wizard->chiefAvatarName(), "Chief");
    wizard->setCosName("Ria");
    EXPECT_EQ(wizard->chiefAvatarName(), "Ria");
}

TEST_F(CompanyWizardModelTest, MovesFollowTheButtonsTheReturnKeysAndTheRows) {
    h->companyFlow().beginNew();
    // Three spaces tell the two ways forward apart: primary() treats the name as blank and stays,
    // while submitName() only needs it not to be empty and moves on.
    wizard->setName("   ");
    // Return in the name field asks only for a name that is not empty.
    wizard->primary();
    EXPECT_EQ(draft().step, Step::name);
    wizard->submitName();
    EXPECT_EQ(draft().step, Step::mission);
    // The mission is still empty, so the button offers to skip it.
    EXPECT_EQ(wizard->primaryTitle(), "Skip");
    // The mission is row 1, so row 2 is the furthest one open.
    wizard->jump(3);
    EXPECT_EQ(draft().step, Step::mission) << "a row beyond the next one stays locked";

    wizard->setName("Moonshot");
    wizard->primary();
    EXPECT_EQ(draft().step, Step::look);
    EXPECT_TRUE(wizard->wide());
    wizard->back();
    EXPECT_EQ(draft().step, Step::mission);
    EXPECT_FALSE(draft().forward);
    // One row at a time, since each move unlocks only the next; going straight to 4 from here
    // would be refused.
    wizard->jump(2);
    wizard->jump(3);
    wizard->jump(4);
    EXPECT_EQ(draft().step, Step::chief);
    wizard->setCosName(" ");
    wizard->primary();
    EXPECT_EQ(draft().step, Step::chief) << "a blank chief holds the step";
    // Return in the chief's field goes straight to the review.
    wizard->submitChief();
    // Row 4 to row 6: the step between them is passed over.
    EXPECT_EQ(draft().step, Step::review);
    EXPECT_EQ(wizard->title(), "Ready to open Moonshot");
    EXPECT_EQ(wizard->current(), 6);

    wizard->cancel();
    EXPECT_FALSE(wizard->open());
    // Cancelling also has to end the look preview, or the window would keep the colours of a
    // workspace that was never made.
    EXPECT_FALSE(h->themePreview());
}

// The rows run in order on one draft and build on each other. The file and the missing folder
// leave path and name untouched; my-app then fills the empty name as "My app"; other_app replaces
// the path, but the name is no longer empty and stays.
TEST_F(CompanyWizardModelTest, AFolderFillsAnEmptyProjectNameOnly) {
    namespace fs = std::filesystem;
    auto root = fs::path(h.dir().path()) / "folders";
    fs::create_directories(root / "my-app");
    fs::create_directories(root / "other_app");
    std::ofstream(root / "file.txt") << "x";
    h->companyFlow().beginNew();

    struct Row {
        std::string what;
        fs::path path;
        std::optional<std::string> stored;
        std::string name;
    };
    const std::vector<Row> rows = {
        {"a file", root / "file.txt", std::nullopt, ""},
        {"a missing folder", root / "gone", std::nullopt, ""},
        {"a folder into an empty name", root / "my-app", (root / "my-app").string(), "My app"},
        {"another folder keeps the name", root / "other_app", (root / "other_app").string(), "My app"},
    };
    // Kept out of the table because the project name must be cleared before it runs.
    const Row dropped{"a dropped folder's address", root / "my-app", (root / "my-app").string(), "My app"};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        wizard->choosePath(QString::fromStdString(r.path.string()));
        // The folder is looked at off the GUI thread.
        ASSERT_TRUE(h.drain());
        EXPECT_EQ(draft().projectPath, r.stored);
        EXPECT_EQ(draft().projectName, r.name);
    }
    wizard->setProjectName("");
    // With no name of its own, the project's title is made from the folder: other_app reads "Other
    // app".
    EXPECT_EQ(wizard->projectTitle(), "Other app");
    // A drop delivers a file URL instead of a path; the draft must end up with the plain local
    // path.
    wizard->choosePath(QUrl::fromLocalFile(QString::fromStdString(dropped.path.string())).toString());
    ASSERT_TRUE(h.drain());
    EXPECT_EQ(draft().projectPath, dropped.stored);
    EXPECT_EQ(draft().projectName, dropped.name);
}

// A folder chosen in the window (an event of the GUI thread) is looked at on the pool.
TEST_F(CompanyWizardModelTest, AChosenFolderIsLookedAtOffTheGuiThread) {
    auto folder = std::filesystem::path(h.dir().path()) / "folders" / "my-app";
    // Made before the watch begins, so the test's own file call is not recorded.
    std::filesystem::create_directories(folder);
    h->companyFlow().beginNew();
    GuiBlockingLog blocking;
    WatchGuiFileCalls watch;
    bool chosen = false;
    // Queued, so the choice runs as an event once waitUntil turns the loop, as a click in the
    // window would. A direct call would not be inside such an event.
    QMetaObject::invokeMethod(
        wizard.get(),
        [&] {
            wizard->choosePath(QString::fromStdString(folder.string()));
            chosen = true;
        },
        Qt::QueuedConnection);
    // Both are needed: chosen says the call was made, the path says the answer came back from the
    // pool.
    ASSERT_TRUE(waitUntil([&] { return chosen && draft().projectPath.has_value(); }));
    EXPECT_EQ(draft().projectPath, folder.string());
    EXPECT_EQ(blocking.seen(), std::vector<std::string>{});
}

TEST_F(CompanyWizardModelTest, TheTeamStepEditsTheSameDraft) {
    h->companyFlow().beginNew();
    wizard->setMission("A research desk for market questions");
    ASSERT_TRUE(wizard->team()->use(QStringLiteral("research-desk")));
    // With no hires the comparisons below would hold as 0 against 0 and prove nothing.
    ASSERT_FALSE(draft().hires.empty());
    EXPECT_EQ(draft().teamSource, std::optional<std::string>("research-desk"));
    h->companyFlow().go(Step::team);
    EXPECT_EQ(wizard->primaryTitle(), "Continue");
    EXPECT_EQ(wizard->hireTotal(), int(draft().hires.size()));
    // At most four faces are shown, however large the team.
    EXPECT_EQ(wizard->hireFaces().size(), std::min<qsizetype>(4, qsizetype(draft().hires.size())));
    // A change made elsewhere reaches the outline.
    auto d = draft();
    // The edit goes through the flow, not the wizard, so the outline has to pick it up from the
    // flow's change.
    d.cosName = "Zed";
    h->companyFlow().set(d);
    EXPECT_EQ(wizard->team()->chiefName(), "Zed");
}

TEST_F(CompanyWizardModelTest, PressingAgainWhileCreatingCreatesOneWorkspace) {
    h->companyFlow().beginNew();
    wizard->setName("Moonshot");
    // Goes straight to the review without passing the steps between.
    h->companyFlow().go(Step::review);
    // Compared as a difference, so workspaces already in the harness's database do not matter.
    const auto before = companies();
    QSignalSpy committing(wizard.get(), &CompanyWizardModel::committingChanged);
    wizard->primary();
    EXPECT_TRUE(wizard->committing());
    // No event loop runs between these presses, so both arrive while the first commit is still
    // under way and must be ignored.
    wizard->primary();
    wizard->primary();
    ASSERT_TRUE(waitUntil([&] { return !wizard->committing(); }));
    // Once on and once off; a second commit would add two more.
    EXPECT_EQ(committing.count(), 2);
    EXPECT_FALSE(wizard->open());
    EXPECT_EQ(companies(), before + 1);
}

} // namespace
} // namespace didid::test
