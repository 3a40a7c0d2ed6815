// The pull-request sheet's model over the demo's task worktree, with the scripted GitHub
// tool: what it proposes, when it may open, a request that opens a draft as typed, and a
// failed one that keeps the sheet's values for a second try.

#include "ui/UiTestSupport.h"

#include "agent/engine/EngineFixture.h"
#include "core/query/QInterface.h"
#include "git/GitHubRemote.h"
#include "support/TempDir.h"
#include "ui/app/Notices.h"
#include "ui/demo/DemoScenes.h"
#include "ui/task/TaskChangesModel.h"
#include "ui/task/TaskPullRequestModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <functional>

namespace didid::test {
namespace {

// Runs the sheet's model against a seeded demo company with real git and a scripted gh. SetUp
// waits for a task that has a worktree, presents its repository as a GitHub one and binds the
// model to that task. The record directory links test and script: the script leaves its arguments
// and standard input there, and files a test puts there decide how it ends. What a request changes
// in the task is read back through the harness's snapshot, which goes on working without the
// sheet's model.
class TaskPullRequestModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(record.path());
        h.start();
        ASSERT_TRUE(waitUntil([&] { return h->snap().employees.size() == 8; }));
        bool seeded = false;
        // The seeding reports its end through the callback, so the flag is polled, with a limit of
        // its own.
        DemoScenes::seedGit(h.model(), [&] { seeded = true; });
        ASSERT_TRUE(waitUntil([&] { return seeded; }, std::chrono::seconds(60)));
        // The snapshot shows the stored worktree at its next delivery.
        ASSERT_TRUE(waitUntil([&] {
            // Copied at each poll until the copy has a worktree path. The copy does not follow
            // later changes.
            for (const auto& t : h->snap().tasks)
                if (t.title == "Fix the login race") task = t;
            return task.worktreePath.has_value();
        }));
        // The demo's repository registered as a GitHub one, which the user's own settings
        // take to the demo's remote on this computer.
        auto repo = h.read([&](Connection& c) { return Q::byId<Repo>(c, *task.repoId); });
        ASSERT_TRUE(repo && repo->remoteURL);
        // Has to come before the next line, which replaces the demo's own remote address that
        // these settings are built from.
        writeFile(userSettings / "gitconfig", githubRemoteSettingsAt(*repo->remoteURL));
        repo->remoteURL = githubRemote;
        h.write([&](Connection& c) { c.update(*repo); });
        pr = std::make_unique<TaskPullRequestModel>(&h.model(), h->office());
        pr->setTaskId(QString::fromStdString(task.id));
    }
    ModelHarness::Options options() {
        ToolPaths t("/usr/bin:/bin", std::string("/bin/true"), std::string("/usr/bin/git"), scriptedGh());
        // Git reads the test's settings file in place of the user's and skips the system one, so
        // the computer's own configuration cannot change the outcome. Only the path is fixed here;
        // SetUp writes the file later. The names and addresses give git an identity for its
        // commits.
        t.extraEnv = {{"GIT_CONFIG_GLOBAL", (userSettings / "gitconfig").string()}, {"GIT_CONFIG_NOSYSTEM", "1"},
                      {"GIT_AUTHOR_NAME", "Alex"},        {"GIT_AUTHOR_EMAIL", "alex@example.com"},
                      {"GIT_COMMITTER_NAME", "Alex"},     {"GIT_COMMITTER_EMAIL", "alex@example.com"},
                      {"GH_STUB_DIR", record.path().string()}};
        StartEnvironment env;
        env.seedDemo = "1";
        env.demoSeed = "9";
        return {.tools = t, .env = env};
    }
    // The script ends each argument with a NUL, so spaces and line breaks inside one survive: "a",
    // NUL, "b c", NUL gives "a" and "b c". Anything after the last NUL is left out.
    std::vector<std::string> ghArgs() {
        std::vector<std::string> out;
        auto text = readFile(record / "args");
        size_t from = 0;
        for (size_t end; (end = text.find('\0', from)) != std::string::npos; from = end + 1)
            out.push_back(text.substr(from, end - from));
        return out;
    }
    // Writes both texts straight to the row, a null result as SQL NULL, and returns once the
    // snapshot shows them, so that a following propose() works from the new ones. Of the result
    // only its presence is compared; the change to wait for has to show in the description or in
    // the result coming or going.
    void setTexts(const char* description, const char* result) {
        h.write([&](Connection& c) {
            c.execute("UPDATE task SET descriptionMD = ?, resultMD = ? WHERE id = ?",
                      dbArgs(std::string(description), result ? std::optional<std::string>(result) : std::nullopt,
                             task.id));
        });
        ASSERT_TRUE(waitUntil([&] {
            const WorkTask* t = h->snap().task(task.id);
            return t && t->descriptionMD == description && t->resultMD.has_value() == (result != nullptr);
        }));
    }

    // Members are built in this order, and options() uses both directories while h is being built,
    // so they have to stay above it.
    TempDir record;
    TempDir userSettings;
    ModelHarness h{options()};
    // The state at the end of SetUp, used for its id, key and repository; tests look up later
    // values in the snapshot by id.
    WorkTask task;
    // Held by pointer, so that a test can destroy the model while its request is still running.
    std::unique_ptr<TaskPullRequestModel> pr;
};

TEST_F(TaskPullRequestModelTest, ProposesTheKeyAndTitleAndTheResultBeforeTheDescription) {
    struct Case {
        const char* name;
        const char* description;
        const char* result;
        const char* body;
    } cases[] = {
        {"result and description", "What to do", "What was done", "What was done"},
        {"description only", "What to do", nullptr, "What to do"},
        {"neither", "", nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setTexts(c.description, c.result);
        // Makes the sheet a changed one first, so that discard() has something to throw away;
        // without it propose() would keep the changed draft setting.
        pr->setDraft(true);
        pr->discard();
        pr->propose();
        EXPECT_FALSE(pr->draft());
        EXPECT_EQ(pr->title().toStdString(), task.key + ": Fix the login race");
        EXPECT_EQ(pr->body(), c.body);
    }
}

// What the CEO changed in the sheet is there at its next opening, whatever the task says
// meanwhile, until thrown away or opened; an unchanged proposal follows the task.
TEST_F(TaskPullRequestModelTest, AChangedProposalStaysAtTheNextOpeningUntilDiscarded) {
    struct Case {
        const char* what;
        std::function<void()> edit;
    };
    // Each case changes one value only, since any of the three alone must count as an edit.
    const Case cases[] = {
        {"title", [&] { pr->setTitle("Gate the login refresh"); }},
        {"description", [&] { pr->setBody("Two refreshes share one request."); }},
        {"draft", [&] { pr->setDraft(true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the texts the previous case left, so that each one starts from a task without a
        // result.
        setTexts("What to do", nullptr);
        pr->discard();
        pr->propose();
        EXPECT_FALSE(pr->edited());
        c.edit();
        EXPECT_TRUE(pr->edited());
        // All three values are kept, not only the changed one: with just the title edited, the
        // body must stay "What to do" although the task now has a result.
        const QString title = pr->title(), body = pr->body();
        const bool draft = pr->draft();
        setTexts("What to do now", "What was done");
        pr->propose();
        EXPECT_TRUE(pr->edited());
        EXPECT_EQ(pr->title(), title);
        EXPECT_EQ(pr->body(), body);
        EXPECT_EQ(pr->draft(), draft);
        pr->discard();
        pr->propose();
        EXPECT_FALSE(pr->edited());
        // After the discard the proposal follows the task again, and the result goes before the
        // new description.
        EXPECT_EQ(pr->body(), "What was done");
        EXPECT_FALSE(pr->draft());
    }
    // Unchanged, the next opening shows what the task says now.
    setTexts("Another text", nullptr);
    // No discard is needed here, as nothing was changed since the last proposal. The result was
    // removed, so the body falls back to the description.
    pr->propose();
    EXPECT_EQ(pr->body(), "Another text");
}

TEST_F(TaskPullRequestModelTest, OpensOnlyWithATitleBeyondSpacesAndTabs) {
    struct Case {
        const char* title;
        bool opens;
    } cases[] = {{"", false}, {" \t ", false}, {"\n", true}, {" Fix ", true}};
    // Only spaces and tabs count as blank: a lone line break is enough to open, while a space, a
    // tab and a space are not.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        pr->setTitle(c.title);
        EXPECT_EQ(pr->canOpen(), c.opens);
    }
    pr->setTitle(" \t");
    // open() has to refuse by itself, whether or not the caller asked canOpen() first, and must
    // not start a request.
    EXPECT_FALSE(pr->open());
    EXPECT_FALSE(pr->working());
}

TEST_F(TaskPullRequestModelTest, OpensADraftAsTypedAndTheTabOffersIt) {
    // A second model on the same task, with no tie to the sheet's model, so the link can reach it
    // only through the shared company data.
    TaskChangesModel tab(&h.model(), h->office());
    tab.setTaskId(QString::fromStdString(task.id));
    EXPECT_TRUE(tab.canOpenPullRequests());
    EXPECT_EQ(tab.pullRequestLink(), QString());
    QSignalSpy opened(pr.get(), &TaskPullRequestModel::opened);
    pr->setTitle("  Gate the login refresh ");
    pr->setBody("Two refreshes share one request.\n");
    pr->setDraft(true);
    ASSERT_TRUE(pr->open());
    EXPECT_TRUE(pr->working());
    EXPECT_FALSE(pr->canOpen());
    // A second press while the first request runs is turned away, so one sheet cannot open two
    // pull requests.
    EXPECT_FALSE(pr->open());
    ASSERT_TRUE(waitUntil([&] { return opened.count() == 1; }, std::chrono::seconds(30)));
    EXPECT_FALSE(pr->working());
    auto args = ghArgs();
    // Fatal, because the highest index read below is 9 and a shorter list would be read past its
    // end.
    ASSERT_GE(args.size(), 10u);
    EXPECT_EQ(args[2], "--repo");
    EXPECT_EQ(args[3], "example/repo");
    EXPECT_EQ(args[8], "--title");
    // The title as typed, cleaned as every title is before anything is pushed.
    EXPECT_EQ(args[9], "Gate the login refresh");
    EXPECT_EQ(args.back(), "--draft");
    // The description travels on standard input rather than as an argument and, unlike the title,
    // keeps its final line break.
    EXPECT_EQ(readFile(record / "stdin"), "Two refreshes share one request.\n");
    ASSERT_TRUE(waitUntil([&] { return !tab.pullRequestLink().isEmpty(); }));
    EXPECT_EQ(tab.pullRequestLink(), "https://github.com/example/repo/pull/7");
}

TEST_F(TaskPullRequestModelTest, AFailedRequestKeepsTheValuesAndCanBeTriedAgain) {
    // These files make the scripted gh fail with this message.
    writeFile(record / "status", "1");
    writeFile(record / "stderr", "no permission\n");
    QSignalSpy opened(pr.get(), &TaskPullRequestModel::opened);
    pr->setTitle("Gate the login refresh");
    pr->setBody("Body");
    // SetUp may have left toasts, so the test waits for one more than there were.
    auto toasts = h->notices().toasts().size();
    ASSERT_TRUE(pr->open());
    ASSERT_TRUE(waitUntil([&] { return !pr->working(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(waitUntil([&] { return h->notices().toasts().size() > toasts; }));
    // The signal stands for success only; a failure leaves the sheet's values in place and
    // canOpen() true again.
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(pr->title(), "Gate the login refresh");
    EXPECT_EQ(pr->body(), "Body");
    EXPECT_TRUE(pr->canOpen());

    // The stderr file stays, so the second try succeeds on its exit status even with that text
    // still there. No value is set again before it.
    std::filesystem::remove(record / "status");
    ASSERT_TRUE(pr->open());
    ASSERT_TRUE(waitUntil([&] { return opened.count() == 1; }, std::chrono::seconds(30)));
}

// The request goes on when the sheet goes: the pull request is opened and recorded, and
// its end lands nowhere.
TEST_F(TaskPullRequestModelTest, ARequestOutlivesItsSheet) {
    pr->setTitle("Gate the login refresh");
    ASSERT_TRUE(pr->open());
    // Destroyed right after the start, while the request is under way; from here only the snapshot
    // can tell how it ended.
    pr.reset();
    ASSERT_TRUE(waitUntil([&] {
        const WorkTask* t = h->snap().task(task.id);
        return t && t->prURL;
    }, std::chrono::seconds(30)));
    // Delivers whatever is still queued, so that an end meant for the destroyed model would come
    // up within this test.
    QCoreApplication::processEvents();
    EXPECT_EQ(*h->snap().task(task.id)->prURL, "https://github.com/example/repo/pull/7");
}

} // namespace
} // namespace didid::test
