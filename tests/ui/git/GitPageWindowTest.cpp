// The git page on an offscreen window over the demo workspace and its seeded repository:
// committing a ticked file with the push choice, committing a staged rename, the folder
// revealed in the file manager, a worktree's history and review by request, switching
// branches, a discard that stays with the folder it was asked on, and "Open task" ending
// on the task.

#include "ui/FakeDesktop.h"
#include "ui/UiTestSupport.h"

#include "core/text/TextUtil.h"
#include "ui/app/Navigation.h"
#include "ui/demo/DemoScenes.h"
#include "ui/design/PaletteQml.h"
#include "ui/git/GitModel.h"
#include "ui/git/GitPage.h"
#include "ui/shell/Shell.h"
#include "ui/shell/WindowTestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <functional>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace didid::test {
namespace {

class GitPageWindowTest : public DemoWindowTest {
protected:
    // Poll cycles until `done`: one tick of the poll's timer may find nothing new. A cycle
    // has ended once the page's next one is armed; only then does a tick start another.
    bool pollUntil(const std::function<bool()>& done) {
        return waitUntil(
            [&] {
                if (done()) return true;
                if (!page() || h_->timers().pendingFor(page()) == 0) return false;
                h_->timers().advance(GitPageModel::kPoll);
                return done();
            },
            std::chrono::seconds(30));
    }
    void SetUp() override {
        qputenv("GIT_CONFIG_GLOBAL", "/dev/null");
        qputenv("GIT_CONFIG_NOSYSTEM", "1");
        ASSERT_NO_FATAL_FAILURE(openDemo([&] { return m().currentProject(); }));
        bool seeded = false;
        DemoScenes::seedGit(m(), [&] { seeded = true; });
        ASSERT_TRUE(waitUntil([&] { return seeded; }, std::chrono::seconds(60)));
        ASSERT_TRUE(waitUntil([&] { return task() != nullptr; }));
        inEvent([&] { m().navigate("git"); });
        ASSERT_TRUE(waitUntil([&] {
            return page() && page()->active() && page()->active()->isRepo() && page()->active()->changeCount() == 2 &&
                   !page()->active()->commits().empty();
        }, std::chrono::seconds(30)));
        dismissToasts();
        w().settle();
    }

    GitPageModel* page() {
        auto* item = w().find("page");
        return item && item->property("pageType") == "GitView"
                   ? qobject_cast<GitPageModel*>(item->property("model").value<QObject*>())
                   : nullptr;
    }
    const WorkTask* task() {
        for (const auto& t : m().snap().tasks)
            if (t.title == "Fix the login race" && t.worktreePath) return &t;
        return nullptr;
    }
    std::filesystem::path repo() const { return h_->dir().path() / "data" / "kestrel-app"; }
    static std::string git(const std::filesystem::path& in, QStringList args) {
        QProcess p;
        p.setWorkingDirectory(QString::fromStdString(in.string()));
        p.start("git", args);
        p.waitForFinished();
        return p.readAllStandardOutput().toStdString();
    }
    QQuickItem* child(QQuickItem* from, const QString& name) {
        for (auto* c : from->childItems()) {
            if (c->objectName() == name) return c;
            if (auto* found = child(c, name)) return found;
        }
        return nullptr;
    }
    void showWorktree() {
        inEvent([&] { m().navigation().requestGitTab("worktree:" + task()->key); });
        ASSERT_TRUE(waitUntil([&] { return page()->observing() && page()->active()->isRepo(); }, std::chrono::seconds(30)));
        w().settle();
    }

};

TEST_F(GitPageWindowTest, CommittingATickedFileShowsTheNoticeThePushAndTheNewCommit) {
    auto* p = page();
    EXPECT_EQ(p->subtitle().toStdString(), "kestrel-app · main · 2 changed files");
    ASSERT_TRUE(w().find("changeRow_Sources/App/Budget.swift"));
    auto* release = w().find("changeRow_docs/RELEASE.md");
    ASSERT_TRUE(release);
    EXPECT_EQ(p->letterHelp("untracked"), "New");

    // Untick the new file with its own box.
    w().click(child(release, "changeTick"));
    ASSERT_TRUE(waitUntil([&] { return p->caption() == "1 of 2 files → main"; })) << p->caption().toStdString();
    EXPECT_EQ(p->headerTick(), "mixed");

    // The push choice shows in the caption and is remembered; "Commit" takes it back.
    p->setPushAfter(true);
    EXPECT_EQ(p->caption().toStdString(), "1 of 2 files → main, then push");
    p->setPushAfter(false);
    EXPECT_FALSE(h_->settings().boolean("git.pushAfterCommit"));

    // A summary typed in the field, and Ctrl+Return.
    w().click("commitSummary");
    for (char c : std::string("Tighten the budget maths")) QTest::keyClick(w().window(), c);
    ASSERT_TRUE(waitUntil([&] { return p->ready(); }));
    QTest::keyClick(w().window(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(p->active()->isBusy());
    // What the CEO types while the commit runs is kept.
    p->setDetails("Next: the release notes");

    ASSERT_TRUE(waitUntil([&] { return p->active()->qNotice() == "Committed 1 file to main"; }, std::chrono::seconds(30)));
    w().settle();
    auto* notice = w().find("bannerNoticeText");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->property("text").toString(), "Committed 1 file to main");
    EXPECT_EQ(p->summary(), "");
    EXPECT_EQ(p->details(), "Next: the release notes");
    ASSERT_TRUE(waitUntil([&] { return p->syncKind() == "push"; }));
    EXPECT_EQ(p->syncTitle(), "Push");
    EXPECT_EQ(p->syncCount(), 1);
    EXPECT_EQ(p->active()->changeCount(), 1);
    EXPECT_EQ(git(repo(), {"log", "-1", "--format=%s"}), "Tighten the budget maths\n");

    w().click("tab_History");
    ASSERT_TRUE(waitUntil([&] { return p->qTab() == "History"; }));
    w().settle();
    EXPECT_EQ(p->selectionKind(), "commit");
    EXPECT_EQ(p->active()->commits().front().subject, "Tighten the budget maths");
    EXPECT_EQ(p->commitMark(0), "unpushed");
    EXPECT_EQ(p->commitMark(1), "none");
    ASSERT_TRUE(waitUntil([&] { return w().find("commitRow_0") != nullptr; }));

    // The sync button pushes it; the slot goes back to Fetch.
    w().settle();
    w().click("syncButton");
    ASSERT_TRUE(waitUntil([&] { return p->syncKind() == "fetch"; }, std::chrono::seconds(30)));
    EXPECT_EQ(p->commitMark(0), "none");
    EXPECT_EQ(git(repo(), {"rev-list", "--count", "origin/main..main"}), "0\n");
}

// With no remote registered, the page shows origin's URL in plain words beside its
// button, and reaches it only once the CEO clicks: exactly the URL shown is registered.
TEST_F(GitPageWindowTest, ConfirmingTheShownRemoteRegistersExactlyThatURL) {
    h_->write([](Connection& c) { c.execute("UPDATE repo SET remoteURL = NULL"); });
    auto registered = [&] {
        return h_->read([](Connection& c) {
            std::optional<std::string> url;
            for (auto& r : c.fetchAll<Repo>("SELECT * FROM repo WHERE name = 'kestrel-app'")) url = r.remoteURL;
            return url;
        });
    };
    const std::string origin = trimmed(git(repo(), {"config", "--get", "remote.origin.url"}));
    ASSERT_FALSE(origin.empty());
    page()->active()->load();
    ASSERT_TRUE(waitUntil([&] {
        auto* bar = w().find("remoteConfirm");
        return bar && bar->isVisible();
    }));
    w().settle();
    auto* text = w().find("remoteConfirmText");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->property("text").toString().toStdString(),
              "origin is " + origin + ". Fetch, pull and push reach only a remote you confirm.");
    EXPECT_EQ(text->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(registered(), std::nullopt);

    w().click("confirmRemote");
    ASSERT_TRUE(waitUntil([&] { return registered() == origin; }));
    // Nothing is left to confirm, and the strip goes (find() passes over hidden items).
    ASSERT_TRUE(waitUntil([&] {
        auto* bar = w().find("remoteConfirm");
        return !page()->active()->remoteToConfirm() && (!bar || !bar->isVisible());
    }));
}

// A staged rename is listed by its new path; committing it, alone or with everything,
// records the move and leaves the unticked files as they were.
TEST_F(GitPageWindowTest, AStagedRenameIsCommittedAloneOrWithEverything) {
    auto* p = page();
    struct Case {
        const char* from;
        const char* to;
        std::vector<QString> untick;
        const char* notice;
        const char* statusAfter;
    };
    for (const auto& c : std::vector<Case>{
             {"Sources/App/Onboarding.swift", "Sources/App/Welcome.swift",
              {"Sources/App/Budget.swift", "docs/RELEASE.md"}, "Committed 1 file to main",
              " M Sources/App/Budget.swift\n?? docs/\n"},
             {"Sources/App/Login.swift", "Sources/App/SignIn.swift", {}, "Committed 3 files to main", ""},
         }) {
        SCOPED_TRACE(c.to);
        git(repo(), {"mv", c.from, c.to});
        p->active()->refresh(true, {});
        ASSERT_TRUE(waitUntil([&] { return p->active()->changedPaths().contains(c.to); }, std::chrono::seconds(30)));
        EXPECT_FALSE(p->active()->changedPaths().contains(c.from));
        if (p->headerTick() != "on") p->toggleAll();
        for (const auto& path : c.untick) p->toggle(path);
        p->setSummary(QString("Move ") + c.from);
        ASSERT_TRUE(p->ready()) << p->caption().toStdString();
        p->commit();
        ASSERT_TRUE(waitUntil([&] { return !p->active()->isBusy() && (p->active()->notice() || p->active()->error()); },
                              std::chrono::seconds(30)));
        EXPECT_EQ(p->active()->qError().toStdString(), "");
        EXPECT_EQ(p->active()->qNotice().toStdString(), c.notice);
        EXPECT_EQ(git(repo(), {"log", "-1", "--format=%s"}), std::string("Move ") + c.from + "\n");
        auto moved = git(repo(), {"show", "-M", "--name-status", "--format=", "HEAD", "--", c.from, c.to});
        EXPECT_EQ(moved.substr(0, 1), "R") << moved;
        EXPECT_EQ(git(repo(), {"status", "--porcelain"}), c.statusAfter);
        p->active()->setNotice(QString());
    }
}

TEST_F(GitPageWindowTest, RevealInFileManagerShowsTheProjectFolder) {
    FakeDesktop desktop;
    w().click("gitMore");
    ASSERT_TRUE(waitUntil([&] { return w().find("revealFolder") != nullptr; }));
    w().settle();
    w().click("revealFolder");
    ASSERT_TRUE(waitUntil([&] { return !desktop.revealed.empty(); }));
    EXPECT_EQ(desktop.revealed, std::vector<QString>{page()->mainModel()->qRoot()});
    EXPECT_TRUE(desktop.opened.empty());
}

TEST_F(GitPageWindowTest, AWorktreeRequestShowsItsRowHistoryAndReview) {
    showWorktree();
    auto* p = page();
    auto iris = m().snap().employee(task()->assigneeId);
    ASSERT_TRUE(iris);
    EXPECT_EQ(p->subtitle().toStdString(), "kestrel-app · " + iris->firstName() + "'s worktree for " + task()->key);
    EXPECT_EQ(p->tabs(), (QStringList{"Changes", "History", "Review"}));
    auto rows = p->worktrees();
    ASSERT_GE(rows->rowCount(), 2);
    EXPECT_FALSE(rows->get(0).value("selected").toBool());
    EXPECT_TRUE(rows->get(1).value("selected").toBool());
    EXPECT_EQ(rows->get(1).value("title").toString(), "Fix the login race");

    inEvent([&] { m().navigation().requestGitTab("History"); });
    ASSERT_TRUE(waitUntil([&] { return p->qTab() == "History" && p->dividerIndex() == 1; }, std::chrono::seconds(30)));
    EXPECT_EQ(p->dividerText(), "Already in main");
    EXPECT_EQ(p->commitMark(0), "onBranch");
    EXPECT_FALSE(m().navigation().gitTabRequest());

    inEvent([&] { m().navigation().requestGitTab("Review"); });
    ASSERT_TRUE(waitUntil([&] { return p->qTab() == "Review" && p->active()->reviewLoaded(); }, std::chrono::seconds(30)));
    EXPECT_EQ(p->reviewSentence(), "Everything since main: 1 commit plus anything uncommitted.");
    EXPECT_EQ(p->reviewFilesText(), "2 files");
    EXPECT_EQ(p->selectionKind(), "reviewFile");
    EXPECT_EQ(p->detailKind(), "diff");

    // The project folder's row brings the project folder back, and Review gives way to Changes.
    w().click(QString("worktreeRow_") + p->mainModel()->qRoot());
    ASSERT_TRUE(waitUntil([&] { return !p->observing(); }));
    EXPECT_EQ(p->qTab(), "Changes");
    EXPECT_EQ(p->tabs(), (QStringList{"Changes", "History"}));
}

TEST_F(GitPageWindowTest, BranchesAreMadeAndSwitched) {
    auto* p = page();
    auto* repoModel = p->active();
    repoModel->createBranch("try this", {});
    ASSERT_TRUE(waitUntil([&] { return p->branchLabel() == "try-this"; }, std::chrono::seconds(30)));
    EXPECT_EQ(p->subtitle().toStdString(), "kestrel-app · try-this · 2 changed files");
    EXPECT_EQ(git(repo(), {"branch", "--show-current"}), "try-this\n");
    repoModel->switchTo("main", {});
    ASSERT_TRUE(waitUntil([&] { return p->branchLabel() == "main"; }, std::chrono::seconds(30)));
    EXPECT_EQ(git(repo(), {"branch", "--show-current"}), "main\n");
    EXPECT_EQ(p->active()->changeCount(), 2) << "the changes travel with the switch";
}

TEST_F(GitPageWindowTest, ADiscardAskedOnAWorktreeNeverRunsInTheProjectFolder) {
    showWorktree();
    auto* p = page();
    auto worktree = std::filesystem::path(*task()->worktreePath);
    // A new file in the worktree whose name the project folder has too.
    const QString file = "scratch.txt";
    auto edited = worktree / file.toStdString();
    writeFile(edited, "worktree\n");
    writeFile(repo() / "scratch.txt", "project\n");
    p->active()->refresh(true, {});
    ASSERT_TRUE(waitUntil([&] { return p->active()->changedPaths().contains(file); }, std::chrono::seconds(30)));
    p->askDiscard({file});
    w().settle();
    EXPECT_EQ(p->discardTitle().toStdString(), "Discard changes to " + std::filesystem::path(file.toStdString()).filename().string() + "?");

    // The project folder is shown again before the answer (the dialog holds the pointer,
    // so the switch comes from elsewhere): the question goes with it.
    p->pick(p->mainModel()->qRoot());
    ASSERT_TRUE(waitUntil([&] { return !p->observing(); }));
    EXPECT_EQ(p->discardTitle(), "");
    p->confirmDiscard();
    w().settle();
    h_->timers().advance(GitPageModel::kPoll);
    ASSERT_TRUE(waitUntil([&] { return !p->active()->isBusy(); }));
    EXPECT_EQ(readFile(edited), "worktree\n");
    EXPECT_EQ(readFile(repo() / "scratch.txt"), "project\n");
    EXPECT_EQ(git(repo(), {"status", "--porcelain"}), " M Sources/App/Budget.swift\n?? docs/\n?? scratch.txt\n");

    // Asked and answered on the worktree itself, it discards there.
    showWorktree();
    p->askDiscard({file});
    w().settle();
    auto* confirm = w().find("discardConfirm");
    ASSERT_TRUE(confirm);
    w().click(confirm);
    ASSERT_TRUE(waitUntil([&] { return !std::filesystem::exists(edited); }, std::chrono::seconds(30)));
    EXPECT_EQ(readFile(repo() / "scratch.txt"), "project\n");
}

TEST_F(GitPageWindowTest, OpenTaskEndsOnTheTask) {
    showWorktree();
    // The toolbar is off while the worktree's first read still runs, and the sync slot at
    // its right comes with the remote's read and changes with the first read ("Fetch"
    // before it, "Publish branch" after), moving the buttons left of it (a press then
    // landed on the sync button where "Open task" stood, and published the branch): the
    // press waits until both reads are in and the repository is idle, as a person's would.
    // The start's toasts at the top right lie over the header's buttons.
    ASSERT_TRUE(waitUntil([&] {
        auto* button = w().find("openTask");
        return button && button->isEnabled() && !page()->syncKind().isEmpty() && page()->active()->loaded() &&
               !page()->active()->isBusy();
    }));
    while (!m().notices().toasts().empty())
        m().notices().dismissToast(QString::fromStdString(m().notices().toasts().front().id));
    w().click("openTask");
    ASSERT_TRUE(waitUntil([&] { return m().navigation().route().kind == Route::Kind::task; }));
    EXPECT_EQ(m().navigation().route().id, task()->id);
}

TEST_F(GitPageWindowTest, RemovingAWorktreeHoldsItsModelBusyAndTheProjectFolderComesBack) {
    showWorktree();
    auto* p = page();
    auto worktree = std::filesystem::path(*task()->worktreePath);
    auto* shown = p->active();
    p->removeWorktree();
    // Nothing else may run on a folder that is being deleted.
    EXPECT_EQ(shown->qBusy(), "Removing…");
    EXPECT_FALSE(p->toolbarEnabled());
    EXPECT_FALSE(p->ready());
    ASSERT_TRUE(waitUntil([&] { return !shown->isBusy(); }, std::chrono::seconds(30)));
    EXPECT_EQ(shown->qError(), "");
    EXPECT_FALSE(std::filesystem::exists(worktree));
    // The next poll finds the worktree gone from git's list too.
    ASSERT_TRUE(pollUntil([&] { return !p->observing(); }));
    EXPECT_EQ(p->worktrees()->rowCount(), 1);
}

TEST_F(GitPageWindowTest, ThePollPicksUpAnEditWithinOneCycle) {
    auto* p = page();
    writeFile(repo() / "notes.txt", "new\n");
    ASSERT_TRUE(pollUntil([&] { return p->active()->changeCount() == 3; }));
    EXPECT_EQ(p->subtitle().toStdString(), "kestrel-app · main · 3 changed files");
    EXPECT_TRUE(waitUntil([&] { return w().find("changeRow_notes.txt") != nullptr; }));
}

TEST_F(GitPageWindowTest, AFolderWithoutARepositoryOffersToSetOneUp) {
    std::filesystem::remove_all(repo() / ".git");
    inEvent([&] { m().navigate("board"); });
    ASSERT_TRUE(waitUntil([&] { return page() == nullptr; }));
    inEvent([&] { m().navigate("git"); });
    ASSERT_TRUE(waitUntil([&] { return page() && page()->content() == "notRepo"; }, std::chrono::seconds(30)));
    EXPECT_EQ(page()->subtitle(), "Not a git repository yet");
    w().settle();
    w().click("setUpGit");
    ASSERT_TRUE(waitUntil([&] { return page()->content() == "repo"; }, std::chrono::seconds(30)));
    EXPECT_TRUE(std::filesystem::exists(repo() / ".git"));
}

TEST_F(GitPageWindowTest, TheBranchMenuMakesABranchFromItsPopover) {
    auto* p = page();
    w().click("branchMenu");
    ASSERT_TRUE(waitUntil([&] { return w().find("newBranch") != nullptr; }));
    w().settle();
    w().click("newBranch");
    ASSERT_TRUE(waitUntil([&] { return w().find("branchName") != nullptr; }));
    w().settle();
    auto* field = w().find("branchName");
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
    for (char c : std::string("  notes")) QTest::keyClick(w().window(), c);
    // Escape closes the popover and keeps the name typed so far for the next opening.
    QTest::keyClick(w().window(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !field->isVisible(); }));
    w().click("branchMenu");
    ASSERT_TRUE(waitUntil([&] { return w().find("newBranch") != nullptr; }));
    w().settle();
    w().click("newBranch");
    ASSERT_TRUE(waitUntil([&] { return field->isVisible() && field->hasActiveFocus(); }));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("  notes"));
    QTest::keyClick(w().window(), Qt::Key_End);
    for (char c : std::string(" pass ")) QTest::keyClick(w().window(), c);
    QTest::keyClick(w().window(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return p->branchLabel() == "notes-pass"; }, std::chrono::seconds(30)));
    EXPECT_EQ(git(repo(), {"branch", "--show-current"}), "notes-pass\n");
    // A branch made, the field is empty for the next one.
    EXPECT_EQ(field->property("text").toString(), QString());

    // Back to main from the same menu; the current branch's item can't be chosen.
    w().settle();
    w().click("branchMenu");
    ASSERT_TRUE(waitUntil([&] { return w().find("branch_main") != nullptr; }));
    w().settle();
    auto* current = w().find("branch_notes-pass");
    ASSERT_TRUE(current);
    EXPECT_FALSE(current->isEnabled());
    w().click("branch_main");
    ASSERT_TRUE(waitUntil([&] { return p->branchLabel() == "main"; }, std::chrono::seconds(30)));
    EXPECT_EQ(git(repo(), {"branch", "--show-current"}), "main\n");
}

// A branch name is anyone's text (an agent can make one): the menu shows it as written.
TEST_F(GitPageWindowTest, BranchNamesShowAsPlainText) {
    git(repo(), {"branch", "<b>bold</b>"});
    auto* p = page();
    p->active()->refresh(true, {});
    ASSERT_TRUE(waitUntil([&] { return p->active()->branchList().size() >= 2; }, std::chrono::seconds(30)));
    w().click("branchMenu");
    ASSERT_TRUE(waitUntil([&] { return w().find("branch_<b>bold</b>") != nullptr; }));
    auto* label = w().find("branch_<b>bold</b>")->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(label);
    ASSERT_GE(label->metaObject()->indexOfProperty("textFormat"), 0) << "a text item draws the name";
    EXPECT_EQ(label->property("textFormat").toInt(), 0) << "Text.PlainText";
    EXPECT_EQ(label->property("text").toString(), QStringLiteral("<b>bold</b>"));
}

TEST_F(GitPageWindowTest, TheFileMenuAsksBeforeDiscardingAndCancelKeepsTheFile) {
    auto* p = page();
    auto* row = w().find("changeRow_Sources/App/Budget.swift");
    ASSERT_TRUE(row);
    auto at = row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint();
    didid::test::click(w().window(), QPointF(at), Qt::RightButton);
    ASSERT_TRUE(waitUntil([&] { return w().find("discardOne") != nullptr; }));
    w().settle();
    w().click("discardOne");
    ASSERT_TRUE(waitUntil([&] { return w().find("discardCancel") != nullptr; }));
    EXPECT_EQ(p->discardTitle(), "Discard changes to Budget.swift?");
    w().settle();
    w().click("discardCancel");
    ASSERT_TRUE(waitUntil([&] { return p->discardTitle().isEmpty(); }));
    w().settle();
    EXPECT_EQ(git(repo(), {"status", "--porcelain"}), " M Sources/App/Budget.swift\n?? docs/\n");
}

TEST_F(GitPageWindowTest, TheCommitDetailCopiesTheFullHash) {
    auto* p = page();
    w().click("tab_History");
    ASSERT_TRUE(waitUntil([&] { return p->detailKind() == "commit" && !p->detailLoading(); }, std::chrono::seconds(30)));
    w().settle();
    auto hash = QString::fromStdString(p->active()->commits().front().hash);
    auto* button = w().find("copyHash");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->property("text").toString(), QString::fromStdString(p->active()->commits().front().shortHash));
    w().click(button);
    ASSERT_TRUE(waitUntil([&] { return button->property("text").toString() == "Copied"; }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), hash);
}

// The commit detail at the window's widest and narrowest (the minimum window with a file
// open beside the page): author, date and hash side by side without overprinting, the
// detail beside or under the list, never over it.
TEST_F(GitPageWindowTest, TheCommitDetailReadsAtEveryWidth) {
    auto* p = page();
    auto readme = h_->dir().path() / "README.md";
    std::ofstream(readme) << "# Notes\n";
    struct Case {
        int width;
        bool inspector;
        const char* picture;
    };
    for (const Case& c : {Case{1320, false, "git-commit-wide"}, Case{w().shell().minimumWidth(), true, "git-commit-narrow"}}) {
        SCOPED_TRACE(c.picture);
        w().window()->resize(c.width, 760);
        if (c.inspector)
            inEvent([&] { m().navigation().openFile(readme.string()); });
        else m().navigation().closeInspector();
        ASSERT_TRUE(waitUntil([&] { return w().window()->width() == c.width && (w().find("previewTitle") != nullptr) == c.inspector; }));
        w().click("tab_History");
        ASSERT_TRUE(waitUntil([&] { return p->detailKind() == "commit" && !p->detailLoading(); }, std::chrono::seconds(30)));
        w().settle();
        auto rect = [](QQuickItem* i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); };
        auto* detail = w().find("commitDetail");
        auto* list = w().find("historyList");
        ASSERT_TRUE(detail && list);
        EXPECT_FALSE(rect(detail).intersects(rect(list)));
        EXPECT_GE(rect(detail).width(), 300);
        EXPECT_GE(rect(list).height(), 120) << "the list keeps room for its commits";
        std::vector<QQuickItem*> meta;
        for (const char* name : {"commitAuthor", "commitDate", "copyHash"}) {
            auto* item = w().find(name);
            ASSERT_TRUE(item) << name;
            EXPECT_TRUE(rect(detail).contains(rect(item))) << name;
            for (auto* before : meta) EXPECT_FALSE(rect(before).intersects(rect(item))) << name;
            meta.push_back(item);
        }
        // The commit's diff keeps room for its lines beside or under its file list.
        auto* diff = w().find("fileDiffView");
        ASSERT_TRUE(diff);
        EXPECT_GE(rect(diff).width(), 300);
        EXPECT_FALSE(rect(diff).intersects(rect(w().find("diffFileList"))));
        auto* subject = w().find("commitSubject");
        ASSERT_TRUE(subject);
        EXPECT_LE(subject->property("lineCount").toInt(), 2) << "the subject squeezed to a word a line";
        // The pictures in light and dark: the default theme in place of the workspace's own.
        PaletteSingleton::instance().setThemeOverride(PaletteSingleton::instance().defaultTheme());
        for (bool dark : {false, true}) {
            w().setDark(dark);
            w().settle();
            w().save(w().grab(), std::string(c.picture) + (dark ? "-dark.png" : "-light.png"));
        }
        PaletteSingleton::instance().setThemeOverride(QVariant());
        w().setDark(false);
    }
}

} // namespace
} // namespace didid::test
