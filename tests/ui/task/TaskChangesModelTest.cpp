// The Changes tab's model over the demo's task worktree (a real repository and real git):
// the toolbar and the summary, commit all with its history line and one reload, removal
// and the wording after it, starting again, a diff that cannot be read, and work that ends
// after the model went.

#include "ui/UiTestSupport.h"

#include "core/model/TaskActivity.h"
#include "core/query/Q.h"
#include "ui/demo/DemoScenes.h"
#include "ui/task/TaskChangesModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <filesystem>

namespace didid::test {
namespace {

// Git that ignores the machine's settings, for the engine and the demo.
ToolPaths changesTools() {
    ToolPaths t("/usr/bin:/bin", std::string("/bin/true"), std::string("/usr/bin/git"));
    t.extraEnv = {{"GIT_CONFIG_GLOBAL", "/dev/null"},    {"GIT_CONFIG_NOSYSTEM", "1"},
                  {"GIT_AUTHOR_NAME", "Alex"},           {"GIT_AUTHOR_EMAIL", "alex@example.com"},
                  {"GIT_COMMITTER_NAME", "Alex"},        {"GIT_COMMITTER_EMAIL", "alex@example.com"}};
    return t;
}

StartEnvironment changesSeed() {
    StartEnvironment env;
    env.seedDemo = "1";
    env.demoSeed = "9";
    return env;
}

class TaskChangesModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.start();
        ASSERT_TRUE(waitUntil([&] { return h->snap().employees.size() == 8; }));
        bool seeded = false;
        DemoScenes::seedGit(h.model(), [&] { seeded = true; });
        ASSERT_TRUE(waitUntil([&] { return seeded; }, std::chrono::seconds(60)));
        ASSERT_TRUE(waitUntil([&] { return seededTask() && seededTask()->worktreePath; }));
        task = *seededTask();
        model = std::make_unique<TaskChangesModel>(&h.model(), h->office());
        model->setTaskId(QString::fromStdString(task.id));
    }
    // A test ends once the tab's own git work has: git still running under a stopping office
    // keeps its coroutine, and the office with it, for ever.
    void TearDown() override {
        if (model) EXPECT_TRUE(waitUntil([&] { return !model->loading() && !model->busy(); }, std::chrono::seconds(20)));
    }
    const WorkTask* seededTask() {
        for (const auto& t : h->snap().tasks)
            if (t.title == "Fix the login race") return &t;
        return nullptr;
    }
    std::vector<TaskActivity> commits() {
        return h.read([&](Connection& c) {
            return c.fetchAll<TaskActivity>("SELECT * FROM task_activity WHERE taskId = ? AND kind = 'commit'",
                                            dbArgs(task.id));
        });
    }
    bool loaded() { return !model->loading() && model->content() != "loading"; }
    // The task's history, where a worktree that could not be made says why.
    std::string history() {
        auto rows = h.read([&](Connection& c) {
            return c.fetchAll<TaskActivity>("SELECT * FROM task_activity WHERE taskId = ?", dbArgs(task.id));
        });
        std::string out;
        for (const auto& r : rows) out += "\n  " + r.bodyMD;
        return out;
    }

    ModelHarness h{{.tools = changesTools(), .env = changesSeed()}};
    WorkTask task;
    std::unique_ptr<TaskChangesModel> model;
};

TEST_F(TaskChangesModelTest, ToolbarShowsTheBranchTheBaseAndTheChangeSummary) {
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    EXPECT_TRUE(model->hasWorktree());
    EXPECT_EQ(model->branch().toStdString(), *task.branch);
    EXPECT_EQ(model->baseBranch(), "main");
    EXPECT_EQ(model->loadKey(), QString::fromStdString(*task.worktreePath) + "#0");
    // The worktree's commit on Login.swift and its new, uncommitted test file.
    EXPECT_EQ(model->content(), "diff") << model->error().toStdString();
    EXPECT_EQ(model->filesText(), "2 files");
    EXPECT_EQ(model->additionsText(), "+5");
    EXPECT_EQ(model->deletionsText(), "\u22121");
}

TEST_F(TaskChangesModelTest, CommitAllNotesTheCommitAndLoadsOnceMore) {
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    QSignalSpy keys(model.get(), &TaskChangesModel::loadKeyChanged);
    QSignalSpy committed(model.get(), &TaskChangesModel::committed);
    model->prepareCommit();
    EXPECT_EQ(model->commitMessage().toStdString(), task.key + ": Fix the login race");
    model->setCommitMessage("  " + model->commitMessage() + "\n");
    ASSERT_TRUE(model->commit());
    EXPECT_TRUE(model->busy());
    // One commit at a time.
    EXPECT_FALSE(model->commit());
    ASSERT_TRUE(waitUntil([&] { return committed.count() == 1; }));
    EXPECT_FALSE(model->busy());
    auto rows = commits();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].bodyMD, "Committed: " + task.key + ": Fix the login race");
    EXPECT_EQ(rows[0].actorKind, ActorKind::human);
    EXPECT_EQ(keys.count(), 1);
    EXPECT_TRUE(model->loadKey().endsWith("#1"));
    // The committed text is gone from the field.
    EXPECT_EQ(model->commitMessage(), QString());
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    EXPECT_EQ(model->filesText(), "2 files");
    EXPECT_EQ(keys.count(), 1);
}

// Blank after trimming: no git, no row, no reload. A commit git refuses: a toast, no row,
// the message kept, no reload.
TEST_F(TaskChangesModelTest, CommitsThatDoNotHappenChangeNothing) {
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    QSignalSpy keys(model.get(), &TaskChangesModel::loadKeyChanged);
    model->setCommitMessage(" \n\t ");
    EXPECT_FALSE(model->commit());
    EXPECT_FALSE(model->busy());

    model->setCommitMessage("First");
    QSignalSpy committed(model.get(), &TaskChangesModel::committed);
    ASSERT_TRUE(model->commit());
    ASSERT_TRUE(waitUntil([&] { return committed.count() == 1; }));
    keys.clear();
    auto toasts = h->notices().toasts().size();
    model->setCommitMessage("Nothing left");
    ASSERT_TRUE(model->commit());
    ASSERT_TRUE(waitUntil([&] { return !model->busy(); }));
    ASSERT_TRUE(waitUntil([&] { return h->notices().toasts().size() > toasts; }));
    EXPECT_EQ(committed.count(), 1);
    EXPECT_EQ(commits().size(), 1u);
    EXPECT_EQ(model->commitMessage(), "Nothing left");
    EXPECT_EQ(keys.count(), 0);
}

// Text typed while the commit ran is the CEO's next message: it stays.
TEST_F(TaskChangesModelTest, TextTypedDuringACommitIsKept) {
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    QSignalSpy committed(model.get(), &TaskChangesModel::committed);
    model->setCommitMessage("Gate refreshes");
    ASSERT_TRUE(model->commit());
    model->setCommitMessage("Gate refreshes, and test it");
    ASSERT_TRUE(waitUntil([&] { return committed.count() == 1; }));
    EXPECT_EQ(model->commitMessage(), "Gate refreshes, and test it");
    EXPECT_EQ(commits().at(0).bodyMD, "Committed: Gate refreshes");
}

TEST_F(TaskChangesModelTest, RemovalShowsTheWordingForTheStatusAndStartMakesANewWorktree) {
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    QSignalSpy removed(model.get(), &TaskChangesModel::removed);
    ASSERT_TRUE(model->removeWorktree());
    EXPECT_TRUE(model->busy());
    ASSERT_TRUE(waitUntil([&] { return removed.count() == 1 && !model->hasWorktree(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(model->busy());
    EXPECT_FALSE(std::filesystem::exists(*task.worktreePath));
    EXPECT_EQ(model->loadKey(), QString());
    EXPECT_FALSE(model->loading());
    // The demo's task is still to do.
    EXPECT_EQ(model->startTitle(), "Start now");
    EXPECT_EQ(model->startHelp(), "Move to In Progress and create the worktree");
    EXPECT_TRUE(model->noWorktreeText().startsWith("Didid creates an isolated git worktree of "));

    // "Start now" moves it to In Progress without a busy flag; the office makes the worktree.
    model->startWork();
    EXPECT_FALSE(model->busy());
    ASSERT_TRUE(waitUntil([&] { return model->hasWorktree(); }, std::chrono::seconds(20))) << history();
    EXPECT_EQ(h->snap().task(task.id)->status, TaskStatus::inProgress);
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    EXPECT_EQ(model->content(), "diff") << model->error().toStdString();
}

// For a task already in progress the button makes the worktree itself, busy until the
// engine is done; without its repository record the engine does nothing and the flag
// still comes down.
TEST_F(TaskChangesModelTest, CreateWorktreeIsBusyUntilTheEngineIsDone) {
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    QSignalSpy removed(model.get(), &TaskChangesModel::removed);
    ASSERT_TRUE(model->removeWorktree());
    ASSERT_TRUE(waitUntil([&] { return removed.count() == 1 && !model->hasWorktree(); }, std::chrono::seconds(20)));
    h.write([&](Connection& c) {
        c.execute("UPDATE task SET status = 'inProgress' WHERE id = ?", dbArgs(task.id));
    });
    ASSERT_TRUE(waitUntil([&] { return model->startTitle() == "Create worktree"; }));
    EXPECT_EQ(model->startHelp(), "Create the worktree now");

    for (bool repoKnown : {false, true}) {
        SCOPED_TRACE(repoKnown ? "repository known" : "repository record gone");
        auto repoId = *task.repoId;
        if (!repoKnown) h.write([&](Connection& c) { c.execute("UPDATE task SET repoId = 'gone' WHERE id = ?", dbArgs(task.id)); });
        else h.write([&](Connection& c) { c.execute("UPDATE task SET repoId = ? WHERE id = ?", dbArgs(repoId, task.id)); });
        QSignalSpy busy(model.get(), &TaskChangesModel::busyChanged);
        model->startWork();
        EXPECT_TRUE(model->busy());
        ASSERT_TRUE(waitUntil([&] { return !model->busy(); }, std::chrono::seconds(20)));
        EXPECT_EQ(busy.count(), 2);
        EXPECT_EQ(h->snap().task(task.id)->status, TaskStatus::inProgress);
        if (repoKnown)
            ASSERT_TRUE(waitUntil([&] { return model->hasWorktree(); })) << history();
        else
            EXPECT_FALSE(h.read([&](Connection& c) { return Q::byId<WorkTask>(c, task.id)->worktreePath; }));
    }
}

// A worktree folder git cannot read is shown in place, with git's words, and tried again.
TEST_F(TaskChangesModelTest, ADiffThatCannotBeReadIsShownInPlace) {
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    auto plain = h.dir().path() / "not-a-repository";
    std::filesystem::create_directories(plain);
    h.write([&](Connection& c) {
        c.execute("UPDATE task SET worktreePath = ? WHERE id = ?", dbArgs(plain.string(), task.id));
    });
    ASSERT_TRUE(waitUntil([&] { return model->worktreePath().toStdString() == plain.string() && loaded(); }));
    EXPECT_EQ(model->content(), "failed");
    EXPECT_TRUE(model->error().startsWith("git ")) << model->error().toStdString();
    // The earlier files stay counted.
    EXPECT_EQ(model->filesText(), "2 files");
    model->refresh();
    EXPECT_TRUE(model->loading());
    EXPECT_EQ(model->content(), "failed");
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    EXPECT_EQ(model->content(), "failed");
}

// Work goes on when the tab goes; what it reports lands nowhere, and nothing breaks.
TEST_F(TaskChangesModelTest, ACommitOutlivesItsModel) {
    ASSERT_TRUE(waitUntil([&] { return loaded(); }));
    model->setCommitMessage("Late commit");
    ASSERT_TRUE(model->commit());
    model.reset();
    ASSERT_TRUE(waitUntil([&] { return commits().size() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(commits()[0].bodyMD, "Committed: Late commit");
}

} // namespace
} // namespace didid::test
