// The git page while the project folder is first read: the working diff is held (a large
// one takes seconds), so the page knows the folder is a repository but not yet what
// changed. It says it is reading, never "Nothing to commit" or "Detached HEAD", and tells
// what it found once the read ends.

#include "ui/UiTestSupport.h"

#include "agent/engine/OfficeEngine.h"
#include "agent/process/ExecutableLocator.h"
#include "ui/demo/DemoScenes.h"
#include "ui/git/GitModel.h"
#include "ui/git/GitPage.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>

namespace didid::test {
namespace {

namespace fs = std::filesystem;

class GitPageLoadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("GIT_CONFIG_GLOBAL", "/dev/null");
        qputenv("GIT_CONFIG_NOSYSTEM", "1");
        // git, except that a diff waits while the hold file exists (and says it waits).
        auto script = tools_.path() / "git";
        writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do\n  if [ \"$a\" = diff ]; then\n    while [ -e '" +
                              hold().string() + "' ]; do touch '" + waiting().string() +
                              "'; sleep 0.05; done\n    break\n  fi\ndone\nexec /usr/bin/git \"$@\"\n");
        fs::permissions(script, fs::perms::owner_all);
        StartEnvironment env;
        env.seedDemo = "1";
        env.demoSeed = "7";
        env.skipOnboarding = "1";
        h_ = std::make_unique<ModelHarness>(ModelHarness::Options{
            .tools = ToolPaths("/usr/bin:/bin", std::string("/bin/true"), script.string()), .env = env});
        h_->start();
        ASSERT_TRUE(waitUntil([&] { return m().snap().employees.size() == 8 && m().currentProject(); }));
        bool seeded = false;
        DemoScenes::seedRepository(m(), [&] { seeded = true; });
        ASSERT_TRUE(waitUntil([&] { return seeded; }, std::chrono::seconds(60)));
        ASSERT_TRUE(waitUntil([&] { return m().currentProject()->path.has_value(); }));
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove(hold(), ec);
        h_.reset();
    }
    AppModel& m() { return h_->model(); }
    fs::path hold() const { return tools_.path() / "hold"; }
    fs::path waiting() const { return tools_.path() / "waiting"; }
    static void git(const fs::path& in, const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(QString::fromStdString(in.string()));
        p.start("/usr/bin/git", args);
        ASSERT_TRUE(p.waitForFinished());
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    TempDir tools_;
    std::unique_ptr<ModelHarness> h_;
};

TEST_F(GitPageLoadingTest, AFolderStillBeingReadSaysSoAndNotThatNothingChanged) {
    // A clean folder, so that once read the page rightly says there is nothing to commit.
    fs::path folder = *m().currentProject()->path;
    ASSERT_NO_FATAL_FAILURE(git(folder, {"add", "-A"}));
    ASSERT_NO_FATAL_FAILURE(git(folder, {"commit", "-q", "-m", "Write the release checklist"}));

    writeFile(hold(), "");
    GitPageModel page(&m(), GitPageDesktop{});
    ASSERT_TRUE(waitUntil([&] { return fs::exists(waiting()); }, std::chrono::seconds(30)));
    ASSERT_TRUE(page.activeReady());
    EXPECT_EQ(page.content().toStdString(), "repo");
    EXPECT_EQ(page.nothingToCommit().toStdString(), "Reading the changes…");
    EXPECT_EQ(page.detailText().toStdString(), "Reading the changes…");
    EXPECT_EQ(page.caption().toStdString(), "Reading the changes…");
    EXPECT_EQ(page.subtitle().toStdString(), "kestrel-app · Reading the folder…");
    EXPECT_EQ(page.branchLabel().toStdString(), "");
    page.setTab("History");
    EXPECT_EQ(page.detailText().toStdString(), "Reading the history…");
    page.setTab("Changes");

    fs::remove(hold());
    ASSERT_TRUE(waitUntil([&] { return !page.active()->commits().empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(page.nothingToCommit().toStdString(), "Nothing to commit. Last commit: Write the release checklist");
    EXPECT_EQ(page.detailText().toStdString(),
              "No changes. Edits in the project folder, by you or the team, show up here as they happen.");
    EXPECT_EQ(page.caption().toStdString(), "Nothing to commit");
    EXPECT_EQ(page.subtitle().toStdString(), "kestrel-app · main");
    EXPECT_EQ(page.branchLabel().toStdString(), "main");
}

// A git that cannot read the project folder (here: git's answer in a repository another
// user owns, exit 128 like "not a git repository") is told as such, with git's words, and
// the page offers no "Set up git here".
TEST_F(GitPageLoadingTest, AFolderGitCannotReadIsToldAsSuchNotAsNoRepository) {
    auto unsafe = tools_.path() / "unsafe-git";
    writeFile(unsafe, "#!/bin/sh\necho \"fatal: detected dubious ownership in repository at '$PWD'\" >&2\nexit 128\n");
    fs::permissions(unsafe, fs::perms::owner_all);
    m().engine()->setToolPaths(ToolPaths("/usr/bin:/bin", std::string("/bin/true"), unsafe.string()));
    GitPageModel page(&m(), GitPageDesktop{});
    ASSERT_TRUE(waitUntil([&] { return page.mainModel() && page.mainModel()->checked(); }, std::chrono::seconds(30)));
    EXPECT_EQ(page.content().toStdString(), "unreadable");
    EXPECT_EQ(page.subtitle().toStdString(), "Git could not read this folder");
    auto said = page.mainModel()->qReadError().toStdString();
    EXPECT_TRUE(said.starts_with("Git could not read this folder: detected dubious ownership in repository at '"))
        << said;
    EXPECT_FALSE(page.activeReady());
}

} // namespace
} // namespace didid::test
