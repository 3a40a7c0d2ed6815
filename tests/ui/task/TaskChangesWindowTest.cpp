// The Changes tab alone in an offscreen window over the demo's task worktree, driven by
// clicks: the toolbar, "Commit all…" through its alert, and "Remove worktree…" through its
// confirmation to the state without a worktree.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"

#include "agent/engine/EngineFixture.h"
#include "core/query/QInterface.h"
#include "git/GitHubRemote.h"
#include "support/TempDir.h"

#include "core/model/TaskActivity.h"
#include "ui/demo/DemoScenes.h"
#include "ui/app/PageContext.h"
#include "ui/design/TokensQml.h"
#include "ui/task/TaskChangesModel.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace didid::test {
namespace {

// Real git that ignores the machine's settings, and the scripted GitHub tool recording
// into `ghRecord`.
ToolPaths changesWindowTools(const std::filesystem::path& ghRecord, const std::filesystem::path& userSettings) {
    // Git is pinned to /usr/bin/git, so the test needs one at that path.
    ToolPaths t("/usr/bin:/bin", std::string("/bin/true"), std::string("/usr/bin/git"), scriptedGh());
    // The settings path is stored here while the file itself is written later, in SetUp, once the
    // remote's address is known. The author and committer come from the environment because the
    // machine's own git settings, where an identity would normally be, are shut out.
    t.extraEnv = {{"GIT_CONFIG_GLOBAL", userSettings.string()}, {"GIT_CONFIG_NOSYSTEM", "1"},
                  {"GIT_AUTHOR_NAME", "Alex"},        {"GIT_AUTHOR_EMAIL", "alex@example.com"},
                  {"GIT_COMMITTER_NAME", "Alex"},     {"GIT_COMMITTER_EMAIL", "alex@example.com"},
                  {"GH_STUB_DIR", ghRecord.string()}};
    return t;
}

// SetUp brings the demo up to a task with a worktree and opens the tab on it, so each test starts
// from a repository with uncommitted changes. Tests find items by objectName among the visible
// ones and wait for them, since git and the database answer later. Members are destroyed in
// reverse order, so the two folders outlive the harness whose tools use them.
struct TaskChangesWindow : didid::test::WindowTest {
    TempDir ghRecord;
    TempDir userSettings;
    // This initializer reads both folders' paths, so ghRecord and userSettings must stay declared
    // above it.
    ModelHarness h{{.tools = changesWindowTools(ghRecord.path(), userSettings / "gitconfig"), .env = [] {
                        StartEnvironment env;
                        env.seedDemo = "1";
                        env.demoSeed = "9";
                        return env;
                    }()}};
    WorkTask task;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    // Borrowed from root; it dangles once root is reset.
    QQuickWindow* window = nullptr;

    void SetUp() override {
        MotionSingleton::instance().setEnabled(false);
        std::filesystem::create_directories(ghRecord.path());
        h.start();
        // Seeding reaches the snapshot asynchronously, and the eight employees are the sign that
        // it has arrived.
        ASSERT_TRUE(waitUntil([&] { return h->snap().employees.size() == 8; }));
        bool seeded = false;
        DemoScenes::seedGit(h.model(), [&] { seeded = true; });
        ASSERT_TRUE(waitUntil([&] { return seeded; }, std::chrono::seconds(60)));
        // The snapshot shows the stored worktree at its next delivery.
        ASSERT_TRUE(waitUntil([&] {
            // Each poll copies the task afresh, so the copy kept is the one that already has its
            // worktree path. A copy taken once, earlier, could lack it for the rest of the test.
            for (const auto& t : h->snap().tasks)
                if (t.title == "Fix the login race") task = t;
            return task.worktreePath.has_value();
        }));
        // The demo's repository registered as a GitHub one, which the user's own settings
        // take to the demo's remote on this computer.
        auto repo = h.read([&](Connection& c) { return Q::byId<Repo>(c, *task.repoId); });
        ASSERT_TRUE(repo && repo->remoteURL);
        // The order matters: the stored address goes into the settings as the real target first,
        // and is then replaced in the row. The other way round, the GitHub address would be mapped
        // to itself.
        writeFile(userSettings / "gitconfig", githubRemoteSettingsAt(*repo->remoteURL));
        repo->remoteURL = githubRemote;
        h.write([&](Connection& c) { c.update(*repo); });

        engine = std::make_unique<QQmlEngine>();
        page_context::install(*engine, &h.model());
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Didid\n"
                          "Window { id: win; width: 1000; height: 700; visible: true; color: ThemePalette.current.windowBackground\n"
                          "  required property string task\n"
                          "  TaskChangesTab { objectName: \"tab\"; anchors.fill: parent; taskId: win.task }\n"
                          "}\n",
                          QUrl(QStringLiteral("qrc:/TaskChangesTest.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The window declares `task` as a required property, so creation fails unless it is passed
        // here.
        root.reset(component.createWithInitialProperties({{"task", QString::fromStdString(task.id)}}));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override {
        // The scene goes while its engine is still alive, and the engine goes before the harness,
        // which is a member and is destroyed later. SetUp may have stopped before making an
        // engine, hence the check.
        if (engine) endScene(*engine, [&] { root.reset(); });
        engine.reset();
    }

    // Depth-first search that skips a hidden item together with everything under it. A null result
    // therefore means "absent or hidden", and the tests use it in that sense to check that a sheet
    // has closed.
    static QQuickItem* below(QQuickItem* from, const QString& name) {
        if (!from || !from->isVisible()) return nullptr;
        if (from->objectName() == name) return from;
        for (auto* child : from->childItems())
            if (auto* found = below(child, name)) return found;
        return nullptr;
    }
    QQuickItem* item(const char* name) { return below(window->contentItem(), QString::fromLatin1(name)); }
    QString text(const char* name) {
        auto* i = item(name);
        return i ? i->property("text").toString() : QString();
    }
    // Waits for the item, since many appear only after a load. A failed assertion here leaves this
    // helper but not the calling test.
    void click(const char* name) {
        ASSERT_TRUE(waitUntil([&] { return item(name) != nullptr; })) << name;
        didid::test::click(window, item(name));
    }
    // For a person to look at, when DIDID_TEST_PNG_DIR names a folder.
    void picture(const char* name) {
        if (const char* dir = std::getenv("DIDID_TEST_PNG_DIR"))
            window->grabWindow().save(QString(dir) + "/" + name + ".png");
    }
    TaskChangesModel& model() { return *qvariant_cast<TaskChangesModel*>(item("tab")->property("model")); }
    // Counts what is stored, so a commit is confirmed by its history row and not just by what the
    // tab shows.
    size_t commitRows() {
        return h.read([&](Connection& c) {
            return c.fetchAll<TaskActivity>("SELECT * FROM task_activity WHERE taskId = ? AND kind = 'commit'",
                                            dbArgs(task.id)).size();
        });
    }
};

TEST_F(TaskChangesWindow, CommitAllThenRemoveTheWorktree) {
    ASSERT_TRUE(waitUntil([&] { return item("changesSummary") != nullptr; }));
    EXPECT_EQ(text("changesBranch").toStdString(), *task.branch);
    EXPECT_EQ(text("changesBase"), "from main");
    EXPECT_EQ(text("changesFiles"), "2 files");
    EXPECT_EQ(text("changesAdditions"), "+5");
    // The sign is U+2212, the true minus, so a plain hyphen would not match.
    EXPECT_EQ(text("changesDeletions"), "\u22121");
    EXPECT_TRUE(item("changesDiff"));
    EXPECT_FALSE(item("changesNoWorktree"));

    click("changesCommitAll");
    ASSERT_TRUE(waitUntil([&] { return item("commitConfirm") != nullptr; }));
    EXPECT_EQ(text("commitMessageField").toStdString(), task.key + ": Fix the login race");
    picture("changes-commit");
    click("commitConfirm");
    // The stored row and the closing of the alert may come in either order, so both are awaited
    // together.
    ASSERT_TRUE(waitUntil([&] { return commitRows() == 1 && !item("commitConfirm"); }));
    EXPECT_TRUE(model().loadKey().endsWith("#1"));

    click("changesRemove");
    ASSERT_TRUE(waitUntil([&] { return item("removeConfirm") != nullptr; }));
    click("removeConfirm");
    ASSERT_TRUE(waitUntil([&] { return item("changesNoWorktree") != nullptr; }, std::chrono::seconds(20)));
    EXPECT_FALSE(item("changesToolbar"));
    EXPECT_FALSE(item("removeConfirm"));
    // The empty state's texts bind a moment after it is made.
    EXPECT_TRUE(waitUntil([&] { return text("changesStart") == "Start now"; })) << text("changesStart").toStdString();
    EXPECT_TRUE(text("changesNoWorktreeText").startsWith("Didid creates an isolated git worktree of "));
    picture("changes-no-worktree");
}

// The sheet proposes "<key>: <title>", Escape closes it, and Return opens the pull request,
// which the toolbar then offers to view.
TEST_F(TaskChangesWindow, PullRequestSheetClosesOnEscapeAndOpensOnReturn) {
    ASSERT_TRUE(waitUntil([&] { return item("changesOpenPR") != nullptr; }));
    EXPECT_FALSE(item("changesViewPR"));
    click("changesOpenPR");
    // Keys go to the item with focus, so the test waits for the field to have it before pressing
    // Escape. The first half of the condition guards against the field not being there yet.
    ASSERT_TRUE(waitUntil([&] { return item("prTitleField") && item("prTitleField")->hasActiveFocus(); }));
    EXPECT_EQ(text("prTitleField").toStdString(), task.key + ": Fix the login race");
    picture("changes-pull-request");
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !item("prTitleField"); }));
    // The scripted tool leaves its arguments in this file, so its absence shows that Escape ran
    // nothing. The same file is read after Return below.
    EXPECT_FALSE(std::filesystem::exists(ghRecord / "args"));

    click("changesOpenPR");
    ASSERT_TRUE(waitUntil([&] { return item("prTitleField") && item("prTitleField")->hasActiveFocus(); }));
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !item("prTitleField"); }, std::chrono::seconds(30)));
    ASSERT_TRUE(waitUntil([&] { return item("changesViewPR") != nullptr; }));
    EXPECT_FALSE(item("changesOpenPR"));
    EXPECT_NE(readFile(ghRecord / "args").find(task.key + ": Fix the login race"), std::string::npos);
    picture("changes-tab");
}

} // namespace
} // namespace didid::test
