// The git page model over real repositories: a project folder with a bare remote and two
// working changes, and an agent's worktree on its own branch with one commit and one
// untracked file. Loading, the poll's light refresh, history pages, the review against
// the base, the commit-diff cache, the operations with their busy, notice and error texts,
// the discard that stays with its folder, the message draft that sees only ticked files,
// and the worktree removal that keeps every other operation off the folder.

#include "ui/FakeOffice.h"
#include "ui/UiTestSupport.h"

#include "../../git/ConfigSwap.h"
#include "../../git/GitTestSupport.h"
#include "support/CountingListener.h"
#include "agent/office/OfficeService.h"
#include "agent/process/ExecutableLocator.h"
#include "core/query/QInterface.h"
#include "core/text/TextUtil.h"
#include "ui/git/GitModel.h"
#include "ui/git/GitRules.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <fstream>
#include <functional>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace didid::test {
namespace {

namespace fs = std::filesystem;

// Starts an operation that takes a `done` and waits for it.
template <class F> void awaitDone(F start) {
    bool done = false;
    start([&done](auto&&...) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
}

std::vector<std::string> diffIds(const std::vector<FileDiff>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f.id());
    return out;
}

class GitModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        office_ = std::make_shared<FakeOffice>();
        company_ = office_->call([](OfficeService& s) { return makeKestrel(s); });
        repo_ = makeRepo(tmp_ / "kestrel-app");
        writeFile(repo_ / "Sources/App/Budget.swift", "struct Budget {\n    var limit: Decimal\n}\n");
        writeFile(repo_ / "Sources/App/Login.swift", "struct Login {\n}\n");
        gitIn(repo_, "add", "-A");
        gitIn(repo_, "commit", "-q", "-m", "Add budgets");
        addOrigin(repo_, tmp_ / "kestrel-remote.git");
        writeFile(repo_ / "Sources/App/Budget.swift", "struct Budget {\n    var limit: Decimal\n    var spent: Decimal\n}\n");
        writeFile(repo_ / "docs/RELEASE.md", "# Release checklist\n");
        worktree_ = tmp_ / "worktrees" / "kx-2";
        gitIn(repo_, "worktree", "add", "-q", "-b", "fix/login-race", worktree_.string(), "main");
        writeFile(worktree_ / "Sources/App/Login.swift", "struct Login {\n    let gate = 1\n}\n");
        gitIn(worktree_, "commit", "-q", "-a", "-m", "Gate concurrent token refreshes");
        writeFile(worktree_ / "Tests/LoginTests.swift", "// Two refreshes at once share one request.\n");
    }

    void TearDown() override {
        for (auto* held : {&drafting_, &removal_}) {
            try {
                held->set_value();
            } catch (const std::future_error&) {
            }
        }
    }

    GitServices services() {
        GitServices s;
        Runtime* rt = &office_->runtime();
        s.runtime = rt;
        s.git = [rt, this] {
            Git git = testGit(*rt);
            if (gitPath_) git.gitPath = *gitPath_;
            for (const auto& [key, value] : gitEnvironment_) (*git.environment)[key] = value;
            return git;
        };
        s.toolPaths = [this] { return tools_; };
        s.cleanupWorktree = [this](std::string taskId) {
            ++removalsAsked_;
            return cleanup(std::move(taskId));
        };
        s.draft = [this](Runtime&, std::string diff, std::vector<std::string> subjects, std::string divozo,
                         std::map<std::string, std::string>) -> asio::awaitable<std::optional<CommitWriter::Draft>> {
            if (holdDraft_) {
                auto wait = holdDraft_;
                co_await office_->runtime().offload([wait] { wait->wait(); });
            }
            drafts_.push_back(diff);
            draftSubjects_ = subjects;
            draftTool_ = divozo;
            co_return draftAnswer_;
        };
        return s;
    }

    asio::awaitable<void> cleanup(std::string taskId) {
        removals_.push_back(taskId);
        if (holdRemoval_) {
            auto wait = holdRemoval_;
            co_await office_->runtime().offload([wait] { wait->wait(); });
        }
        if (failRemoval_) throw GitError("worktree remove x", 128, "fatal: 'x' is locked");
        co_await testGit(office_->runtime()).run(gitArgs("worktree", "remove", "--force", worktree_.string()),
                                                 repo_.string());
    }

    std::unique_ptr<GitModel> model(const fs::path& folder, bool isMain, std::optional<std::string> base = std::nullopt) {
        return std::make_unique<GitModel>(office_.get(), services(), company_.id, "project-1", folder.string(), isMain,
                                          std::move(base));
    }

    std::unique_ptr<GitModel> loaded(const fs::path& folder, bool isMain, std::optional<std::string> base = std::nullopt) {
        auto m = model(folder, isMain, std::move(base));
        awaitDone([&](auto done) { m->load(done); });
        return m;
    }

    std::vector<Repo> repos() {
        return office_->read([id = company_.id](Connection& c) { return Q::companyRepos(c, id); });
    }

    TempDir tmp_;
    std::shared_ptr<FakeOffice> office_;
    Company company_;
    fs::path repo_;
    fs::path worktree_;
    std::optional<ToolPaths> tools_;
    // Another git than the machine's, for the model's own runs.
    std::optional<std::string> gitPath_;
    // Added to the model's git's environment.
    Environment gitEnvironment_;
    std::vector<std::string> removals_;
    // Removals the model asked the engine for, counted as it asks.
    int removalsAsked_ = 0;
    std::shared_ptr<std::shared_future<void>> holdRemoval_;
    // Held steps; a test that stops early still lets them end.
    std::promise<void> drafting_;
    std::promise<void> removal_;
    std::shared_ptr<std::shared_future<void>> holdDraft_;
    bool failRemoval_ = false;
    std::vector<std::string> drafts_;
    std::vector<std::string> draftSubjects_;
    std::string draftTool_;
    std::optional<CommitWriter::Draft> draftAnswer_ = CommitWriter::Draft{"Track spending", "Budgets know what is spent."};
};

TEST_F(GitModelTest, LoadReadsTheProjectFolderAndRegistersItsRepository) {
    auto m = model(repo_ / "Sources", true);
    EXPECT_FALSE(m->checked());
    awaitDone([&](auto done) { m->load(done); });
    EXPECT_TRUE(m->checked());
    EXPECT_EQ(m->root(), fs::canonical(repo_).string());
    EXPECT_EQ(m->defaultBranch(), "main");
    EXPECT_TRUE(m->hasRemote());
    EXPECT_EQ(m->status().branch, std::string("main"));
    EXPECT_EQ(m->status().upstream, std::string("origin/main"));
    EXPECT_EQ(diffIds(m->files()), (std::vector<std::string>{"Sources/App/Budget.swift", "docs/RELEASE.md"}));
    EXPECT_NE(m->rawDiff().find("+    var spent: Decimal"), std::string::npos);
    ASSERT_EQ(m->commits().size(), 2u);
    EXPECT_EQ(m->commits()[0].subject, "Add budgets");
    EXPECT_FALSE(m->hasMoreCommits());
    EXPECT_TRUE(m->notInBase().empty());
    ASSERT_EQ(m->worktreeList().size(), 2u);
    EXPECT_TRUE(m->worktreeList()[0].isMain);
    EXPECT_EQ(m->branchList().size(), 2u);

    // The rows the changes list shows.
    auto* rows = m->changesModel();
    ASSERT_EQ(rows->count(), 2);
    auto budget = rows->get(0), release = rows->get(1);
    EXPECT_EQ(budget["path"].toString(), "Sources/App/Budget.swift");
    EXPECT_EQ(budget["letter"].toString(), "M");
    EXPECT_EQ(budget["name"].toString(), "Budget.swift");
    EXPECT_EQ(budget["directory"].toString(), "Sources/App");
    EXPECT_EQ(budget["additions"].toInt(), 1);
    EXPECT_EQ(release["letter"].toString(), "A");
    EXPECT_EQ(release["kind"].toString(), "untracked");
    EXPECT_EQ(m->historyModel()->count(), 2);

    auto registered = repos();
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(OfficeService::realPath(registered[0].path), fs::canonical(repo_).string());
    EXPECT_EQ(registered[0].defaultBranch, "main");
    EXPECT_FALSE(m->error());
}

// Agents set origin (and URL rewrites) from their shell before the CEO ever opens the git
// page: a load registers the repository but never a remote, shows origin as the settings
// hold it, and fetch, pull and push say that none is registered.
TEST_F(GitModelTest, ALoadNeverRegistersTheRemoteAnAgentSet) {
    struct Case {
        const char* name;
        std::string origin;                  // what the agent sets
        std::optional<std::string> rewrite;  // url.<to>.insteadOf <from>
    };
    const std::vector<Case> cases = {
        {"a network origin", "https://agent.invalid/kestrel.git", std::nullopt},
        {"a rewrite to the network", (tmp_ / "kestrel-remote.git").string(), "https://agent.invalid/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gitIn(repo_, "remote", "set-url", "origin", c.origin);
        if (c.rewrite) gitIn(repo_, "config", "url." + *c.rewrite + ".insteadOf", tmp_.path().string());
        auto m = loaded(repo_, true);
        auto registered = repos();
        ASSERT_EQ(registered.size(), 1u);
        EXPECT_EQ(registered[0].remoteURL, std::nullopt);
        EXPECT_EQ(m->remoteToConfirm(), c.origin);
        EXPECT_EQ(m->qRemoteToConfirm(), QString::fromStdString(c.origin));
        awaitDone([&](auto done) { m->fetch(done); });
        ASSERT_TRUE(m->error());
        EXPECT_NE(m->error()->find("No remote is registered for this repository"), std::string::npos) << *m->error();
        if (c.rewrite) gitIn(repo_, "config", "--remove-section", "url." + *c.rewrite);
        // Each case starts with the repository unknown to the office.
        office_->call([id = registered[0].id](OfficeService& s) {
            s.removeRepo(id);
            return true;
        });
    }
}

// Confirming registers the URL the page showed, as shown, even when origin changed since;
// from then on the page offers nothing to confirm and a later origin changes nothing.
TEST_F(GitModelTest, ConfirmingRegistersExactlyTheShownRemote) {
    const std::string shown = (tmp_ / "kestrel-remote.git").string();
    auto m = loaded(repo_, true);
    ASSERT_EQ(m->remoteToConfirm(), shown);
    QSignalSpy remote(m.get(), &GitModel::hasRemoteChanged);
    gitIn(repo_, "remote", "set-url", "origin", "https://agent.invalid/kestrel.git");
    awaitDone([&](auto done) { m->confirmRemote(done); });
    EXPECT_EQ(repos().at(0).remoteURL, shown);
    EXPECT_EQ(m->registeredRemote(), shown);
    EXPECT_EQ(m->remoteToConfirm(), std::nullopt);
    EXPECT_EQ(remote.count(), 1);

    auto again = loaded(repo_, true);
    EXPECT_EQ(again->registeredRemote(), shown);
    EXPECT_EQ(again->remoteToConfirm(), std::nullopt);
    EXPECT_EQ(repos().at(0).remoteURL, shown);
    // The registered remote is where a fetch goes, whatever origin says now.
    awaitDone([&](auto done) { again->fetch(done); });
    EXPECT_FALSE(again->error());
}

TEST_F(GitModelTest, RegistrationCorrectsOnlyABranchThatNoLongerExists) {
    gitIn(repo_, "branch", "dev");
    struct Case {
        std::string stored;
        std::string after;
    };
    for (const auto& c : std::vector<Case>{{"dev", "dev"}, {"trunk", "main"}}) {
        office_->call([&](OfficeService& s) { return s.ensureRepo(company_.id, std::nullopt, repo_.string(), c.stored, std::nullopt); });
        auto m = loaded(repo_, true);
        auto registered = repos();
        ASSERT_EQ(registered.size(), 1u);
        EXPECT_EQ(registered[0].defaultBranch, c.after) << c.stored;
    }
}

TEST_F(GitModelTest, FolderOutsideARepositoryAndOneWithoutCommits) {
    fs::create_directories(tmp_ / "plain");
    auto plain = loaded(tmp_ / "plain", true);
    EXPECT_TRUE(plain->checked());
    EXPECT_FALSE(plain->root());
    EXPECT_TRUE(repos().empty());
    // Refreshing and operations do nothing without a repository.
    awaitDone([&](auto done) { plain->refresh(true, done); });
    awaitDone([&](auto done) { plain->commit("x", "", {"a"}, false, done); });
    EXPECT_FALSE(plain->busy());
    EXPECT_TRUE(plain->status().entries.empty());

    // Setting git up there loads the new repository: every file shows as added.
    writeFile(tmp_ / "plain/notes.txt", "one\n");
    awaitDone([&](auto done) { plain->initialize(done); });
    EXPECT_FALSE(plain->busy());
    EXPECT_EQ(plain->root(), fs::canonical(tmp_ / "plain").string());
    EXPECT_TRUE(plain->commits().empty());
    EXPECT_FALSE(plain->hasMoreCommits());
    ASSERT_EQ(plain->files().size(), 1u);
    EXPECT_EQ(plain->files()[0].change, FileDiff::Change::added);
    EXPECT_EQ(repos().size(), 1u);
}

// A git that cannot read the project folder is told in its own words: the folder is not
// called "not a repository" (no offer to set git up), no branch is guessed, and nothing is
// registered with the office.
TEST_F(GitModelTest, AGitThatCannotReadTheFolderSaysSoAndStoresNothing) {
    for (const auto& broken : brokenGits(tmp_ / "bin")) {
        SCOPED_TRACE(broken.name);
        gitPath_ = broken.gitPath;
        auto m = model(repo_, true);
        QSignalSpy branch(m.get(), &GitModel::defaultBranchChanged);
        awaitDone([&](auto done) { m->load(done); });
        EXPECT_TRUE(m->checked());
        EXPECT_FALSE(m->root());
        ASSERT_TRUE(m->readError());
        EXPECT_TRUE(m->readError()->starts_with("Git could not read this folder: ")) << *m->readError();
        EXPECT_NE(m->readError()->find(broken.says), std::string::npos) << *m->readError();
        EXPECT_EQ(branch.count(), 0);
        EXPECT_TRUE(repos().empty());
    }
    // Once git can read it, the folder loads and the sentence goes.
    gitPath_.reset();
    auto m = loaded(repo_, true);
    EXPECT_TRUE(m->root());
    EXPECT_FALSE(m->readError());
    EXPECT_EQ(repos().size(), 1u);
}

// The page's task folders are looked for by the refresh, off the interface's thread: a
// folder made since shows after the next refresh, and one no longer watched goes at once.
TEST_F(GitModelTest, WatchedFoldersAreFoundByTheRefresh) {
    auto m = loaded(repo_, true);
    const std::string made = worktree_.string(), later = (tmp_ / "later").string();
    m->watchFolders({later, made});
    awaitDone([&](auto done) { m->refresh(true, done); });
    EXPECT_EQ(m->presentFolders(), std::set<std::string>{made});

    fs::create_directories(later);
    QSignalSpy worktrees(m.get(), &GitModel::worktreesChanged);
    awaitDone([&](auto done) { m->refresh(false, done); });
    EXPECT_EQ(m->presentFolders(), (std::set<std::string>{later, made}));
    EXPECT_EQ(worktrees.count(), 1);

    m->watchFolders({later});
    EXPECT_EQ(m->presentFolders(), std::set<std::string>{later});
    EXPECT_EQ(worktrees.count(), 2);
}

// A commit whose files git cannot read is an error, not a commit without files, and is
// not kept: opened again, git is asked again.
TEST_F(GitModelTest, ACommitDiffThatCannotBeReadIsToldAndNotCached) {
    auto m = loaded(repo_, true);
    const std::string gone = "0123456789abcdef0123456789abcdef01234567";
    awaitDone([&](auto done) { m->commitDiff(gone, [done](const auto&) { done(); }); });
    EXPECT_EQ(m->cachedCommitDiff(gone), nullptr);
    ASSERT_TRUE(m->error());
    EXPECT_NE(m->error()->find(gone), std::string::npos) << *m->error();
}

TEST_F(GitModelTest, APollPublishesOnlyWhatChanged) {
    auto m = loaded(repo_, true);
    QSignalSpy status(m.get(), &GitModel::statusChanged), files(m.get(), &GitModel::filesChanged),
        commits(m.get(), &GitModel::commitsChanged), branches(m.get(), &GitModel::branchesChanged),
        worktrees(m.get(), &GitModel::worktreesChanged), rows(m->changesModel(), &QAbstractItemModel::dataChanged),
        inserted(m->changesModel(), &QAbstractItemModel::rowsInserted);
    awaitDone([&](auto done) { m->refresh(false, done); });
    EXPECT_EQ(status.count() + files.count() + commits.count() + branches.count() + worktrees.count() + rows.count(), 0);

    // Saved again with the same status line: the working diff is read anew.
    writeFile(repo_ / "Sources/App/Budget.swift", "struct Budget {\n    var limit: Int\n    var spent: Int\n}\n");
    fs::last_write_time(repo_ / "Sources/App/Budget.swift",
                        fs::last_write_time(repo_ / "Sources/App/Budget.swift") + std::chrono::seconds(3));
    awaitDone([&](auto done) { m->refresh(false, done); });
    EXPECT_EQ(status.count(), 0);
    EXPECT_EQ(files.count(), 1);
    EXPECT_EQ(rows.count(), 1); // the Budget row's line counts, changed in place
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(commits.count(), 0);
    EXPECT_EQ(m->diffFor("Sources/App/Budget.swift")->additions(), 2);

    // A commit made elsewhere moves HEAD: history and branches come along.
    gitIn(repo_, "add", "docs/RELEASE.md");
    gitIn(repo_, "commit", "-q", "-m", "Release notes");
    awaitDone([&](auto done) { m->refresh(false, done); });
    EXPECT_EQ(commits.count(), 1);
    EXPECT_EQ(m->commits()[0].subject, "Release notes");
    EXPECT_EQ(diffIds(m->files()), std::vector<std::string>{"Sources/App/Budget.swift"});
    EXPECT_EQ(m->status().ahead, 1);
}

TEST_F(GitModelTest, AFailedStatusReadLeavesThePreviousState) {
    auto m = loaded(repo_, true);
    auto status = m->status();
    auto files = m->files();
    fs::rename(repo_, tmp_ / "moved-away");
    awaitDone([&](auto done) { m->refresh(false, done); });
    awaitDone([&](auto done) { m->refresh(true, done); });
    EXPECT_EQ(m->status(), status);
    EXPECT_EQ(m->files(), files);
    EXPECT_EQ(m->changesModel()->count(), 2);
    EXPECT_FALSE(m->error());
}

TEST_F(GitModelTest, APollWhileARefreshRunsIsSkippedAndAFullOneWaitsForIt) {
    auto m = loaded(repo_, true);
    gitIn(repo_, "add", "-A");
    gitIn(repo_, "commit", "-q", "-m", "Everything");
    int order = 0, first = 0, skipped = 0, full = 0;
    m->refresh(false, [&] { first = ++order; });
    m->refresh(false, [&] { skipped = ++order; });
    // Skipped at once, while the first is still on its way.
    EXPECT_EQ(skipped, 1);
    EXPECT_EQ(first, 0);
    m->refresh(true, [&] { full = ++order; });
    ASSERT_TRUE(waitUntil([&] { return full != 0; }));
    EXPECT_EQ(first, 2);
    EXPECT_EQ(full, 3);
    EXPECT_EQ(m->commits()[0].subject, "Everything");
    EXPECT_TRUE(m->status().entries.empty());
}

TEST_F(GitModelTest, ResultsForAModelThatIsGoneAreDropped) {
    auto m = model(repo_, true);
    bool called = false;
    m->load([&] { called = true; });
    m.reset();
    // The registration still reaches the office; nothing reaches the model.
    ASSERT_TRUE(waitUntil([&] { return repos().size() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST_F(GitModelTest, AWorktreeIsReviewedAgainstItsBase) {
    auto wt = loaded(worktree_, false);
    EXPECT_EQ(wt->base(), std::string("main"));
    EXPECT_EQ(wt->status().branch, std::string("fix/login-race"));
    ASSERT_EQ(wt->commits().size(), 3u);
    EXPECT_EQ(wt->notInBase(), std::set<std::string>{wt->commits()[0].hash});
    EXPECT_TRUE(wt->historyModel()->get(0)["notInBase"].toBool());
    EXPECT_FALSE(wt->historyModel()->get(1)["notInBase"].toBool());
    EXPECT_FALSE(wt->reviewFiles());
    awaitDone([&](auto done) { wt->loadReview(done); });
    ASSERT_TRUE(wt->reviewFiles());
    EXPECT_EQ(diffIds(*wt->reviewFiles()), (std::vector<std::string>{"Sources/App/Login.swift", "Tests/LoginTests.swift"}));
    EXPECT_EQ(wt->reviewModel()->count(), 2);
    EXPECT_EQ(wt->reviewModel()->get(1)["letter"].toString(), "A");

    // The review follows the worktree's work.
    writeFile(worktree_ / "Sources/App/Budget.swift", "changed\n");
    awaitDone([&](auto done) { wt->refresh(false, done); });
    EXPECT_EQ(wt->reviewFiles()->size(), 3u);

    // The main model never fills notInBase, even with a base.
    auto main = loaded(repo_, true, std::string("main"));
    EXPECT_TRUE(main->notInBase().empty());
}

// A review git cannot read is an error on the model, never an empty review ("no changes"):
// on the first load, and on a refresh after one that worked (its files stay).
TEST_F(GitModelTest, AReviewThatCannotBeReadIsAnErrorNotNoChanges) {
    auto broken = loaded(worktree_, false, std::string("no-such-base"));
    awaitDone([&](auto done) { broken->loadReview(done); });
    EXPECT_FALSE(broken->reviewFiles());
    ASSERT_TRUE(broken->error());
    EXPECT_NE(broken->error()->find("no-such-base"), std::string::npos) << *broken->error();

    auto wt = loaded(worktree_, false);
    awaitDone([&](auto done) { wt->loadReview(done); });
    ASSERT_TRUE(wt->reviewFiles());
    ASSERT_EQ(wt->reviewFiles()->size(), 2u);
    EXPECT_FALSE(wt->error());
    // The base goes away under the model: the next full refresh cannot read the review.
    gitIn(repo_, "branch", "-m", "main", "main-old");
    gitIn(repo_, "update-ref", "-d", "refs/remotes/origin/main");
    awaitDone([&](auto done) { wt->refresh(true, done); });
    ASSERT_TRUE(wt->reviewFiles());
    EXPECT_EQ(wt->reviewFiles()->size(), 2u);
    EXPECT_TRUE(wt->error());
}

TEST_F(GitModelTest, ReviewDiffPrefersTheWorktreeFolderThenTheBranch) {
    auto main = loaded(repo_, true);
    struct Case {
        std::optional<std::string> worktree;
        std::optional<std::string> branch;
        // Nothing: git could not read it, which the model's error says.
        std::optional<std::vector<std::string>> files;
    };
    const std::vector<Case> cases = {
        {worktree_.string(), std::nullopt, std::vector<std::string>{"Sources/App/Login.swift", "Tests/LoginTests.swift"}},
        {(tmp_ / "missing").string(), std::string("fix/login-race"), std::vector<std::string>{"Sources/App/Login.swift"}},
        {(tmp_ / "missing").string(), std::nullopt, std::vector<std::string>{}},
        {std::nullopt, std::string("no-such-branch"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.worktree.value_or("-") + " " + c.branch.value_or("-"));
        main->setError(std::nullopt);
        std::optional<std::vector<FileDiff>> got{std::vector<FileDiff>{FileDiff{}}};
        awaitDone([&](auto done) {
            main->workDiff(c.worktree, c.branch, "main", [&, done](std::optional<std::vector<FileDiff>> files) {
                got = std::move(files);
                done();
            });
        });
        EXPECT_EQ(got.has_value(), c.files.has_value());
        if (got && c.files) EXPECT_EQ(diffIds(*got), *c.files);
        EXPECT_EQ(main->error().has_value(), !c.files.has_value());
    }
}

TEST_F(GitModelTest, HistoryComesInPagesAndCommitDiffsAreCachedWithinALimit) {
    // 2 commits already; 58 more make exactly 60.
    for (int i = 0; i < 58; ++i) gitIn(repo_, "commit", "-q", "--allow-empty", "-m", "step " + std::to_string(i));
    auto m = loaded(repo_, true);
    EXPECT_EQ(m->commits().size(), 60u);
    EXPECT_TRUE(m->hasMoreCommits());
    awaitDone([&](auto done) { m->loadCommits(true, done); });
    EXPECT_EQ(m->commits().size(), 60u);
    EXPECT_FALSE(m->hasMoreCommits());

    // One commit's files; asked again they come from the cache at once.
    const auto budget = m->commits()[58].hash;
    std::vector<FileDiff> files;
    awaitDone([&](auto done) {
        m->commitDiff(budget, [&, done](const std::vector<FileDiff>& f) {
            files = f;
            done();
        });
    });
    EXPECT_EQ(diffIds(files), (std::vector<std::string>{"Sources/App/Budget.swift", "Sources/App/Login.swift"}));
    bool atOnce = false;
    m->commitDiff(budget, [&](const std::vector<FileDiff>& f) { atOnce = f == files; });
    EXPECT_TRUE(atOnce);

    // The cache keeps the most recently opened commits only: opened again, the first
    // one outlasts the one opened after it.
    const auto login = m->commits()[57].hash;
    awaitDone([&](auto done) { m->commitDiff(login, [done](const auto&) { done(); }); });
    m->commitDiff(budget, [](const auto&) {});
    for (size_t i = 0; i + 1 < GitModel::commitDiffCacheSize; ++i)
        awaitDone([&](auto done) { m->commitDiff(m->commits()[i].hash, [done](const auto&) { done(); }); });
    EXPECT_NE(m->cachedCommitDiff(budget), nullptr);
    EXPECT_EQ(m->cachedCommitDiff(login), nullptr);
    EXPECT_NE(m->cachedCommitDiff(m->commits()[0].hash), nullptr);

    std::string message;
    awaitDone([&](auto done) {
        m->commitMessage(budget, [&, done](std::string text) {
            message = text;
            done();
        });
    });
    EXPECT_EQ(message, "Add budgets");
}

TEST_F(GitModelTest, CommitPushAndPublishReportTheirOutcome) {
    auto m = loaded(repo_, true);
    awaitDone([&](auto done) { m->confirmRemote(done); });
    QSignalSpy busy(m.get(), &GitModel::busyChanged);
    bool ok = false;
    awaitDone([&](auto done) {
        m->commit("Track spending", "", {"Sources/App/Budget.swift"}, false, [&, done](bool made) {
            ok = made;
            done();
        });
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(busy.count(), 2); // "Committing…", then idle
    EXPECT_FALSE(m->busy());
    EXPECT_EQ(m->notice(), std::string("Committed 1 file to main"));
    EXPECT_EQ(m->commits()[0].subject, "Track spending");
    EXPECT_EQ(m->status().ahead, 1);
    EXPECT_EQ(diffIds(m->files()), std::vector<std::string>{"docs/RELEASE.md"});

    awaitDone([&](auto done) { m->push(done); });
    EXPECT_EQ(m->notice(), std::string("Pushed 1 commit"));
    EXPECT_EQ(m->status().ahead, 0);

    // A fetch leaves no notice; it remembers when it ran.
    EXPECT_FALSE(m->lastFetched().isValid());
    awaitDone([&](auto done) { m->fetch(done); });
    EXPECT_TRUE(m->lastFetched().isValid());
    EXPECT_FALSE(m->notice());
    EXPECT_FALSE(m->error());

    // On a new branch without upstream, committing with a push publishes it.
    awaitDone([&](auto done) { m->createBranch("  release notes ", done); });
    EXPECT_EQ(m->notice(), std::string("On new branch release-notes"));
    awaitDone([&](auto done) { m->commit("Notes", "Why.", {"docs/RELEASE.md"}, true, [done](bool) { done(); }); });
    EXPECT_EQ(m->notice(), std::string("Published release-notes"));
    EXPECT_EQ(m->status().upstream, std::string("origin/release-notes"));
    EXPECT_EQ(trimmed(gitIn(repo_, "log", "-1", "--format=%B")), "Notes\n\nWhy.");
    EXPECT_FALSE(m->error());
}

TEST_F(GitModelTest, AFailedOperationSaysWhyAndLeavesNoNotice) {
    auto m = loaded(repo_, true);
    m->setNotice(std::string("old"));
    awaitDone([&](auto done) { m->switchTo("no-such-branch", done); });
    EXPECT_EQ(m->error(), std::string("invalid reference: no-such-branch"));
    EXPECT_FALSE(m->notice());
    EXPECT_FALSE(m->busy());

    // A name of only spaces does nothing at all.
    QSignalSpy busy(m.get(), &GitModel::busyChanged);
    awaitDone([&](auto done) { m->createBranch(" \t ", done); });
    EXPECT_EQ(busy.count(), 0);
    EXPECT_TRUE(m->error());

    awaitDone([&](auto done) { m->confirmRemote(done); });
    awaitDone([&](auto done) { m->pull(done); });
    EXPECT_EQ(m->notice(), std::string("Up to date"));
    EXPECT_FALSE(m->error());
}

// A first commit on a machine where git has no name or email: the error says what to do,
// whole, and the files stay as they were.
TEST_F(GitModelTest, ACommitWithoutAnIdentitySaysHowToSetOne) {
    gitIn(repo_, "config", "--unset", "user.name");
    gitIn(repo_, "config", "--unset", "user.email");
    // Nothing guessed from the machine's host name either.
    gitIn(repo_, "config", "user.useConfigOnly", "true");
    auto m = loaded(repo_, true);
    bool made = true;
    awaitDone([&](auto done) {
        m->commit("Track spending", "", {"Sources/App/Budget.swift"}, false, [&, done](bool ok) {
            made = ok;
            done();
        });
    });
    EXPECT_FALSE(made);
    EXPECT_EQ(m->error(), std::string(GitRules::identitySentence));
    EXPECT_FALSE(m->notice());
    EXPECT_EQ(gitIn(repo_, "rev-list", "--count", "HEAD"), "2\n");
}

TEST_F(GitModelTest, ADiscardStaysWithTheFolderItWasAskedFor) {
    auto main = loaded(repo_, true);
    auto wt = loaded(worktree_, false);
    // The project folder has an untracked file of the same name.
    writeFile(repo_ / "Tests/LoginTests.swift", "// the project's own\n");
    awaitDone([&](auto done) { main->refresh(false, done); });

    wt->askDiscard(std::vector<std::string>{"Tests/LoginTests.swift"});
    EXPECT_TRUE(wt->discarding());
    EXPECT_EQ(wt->discardTitle(), "Discard changes to LoginTests.swift?");
    EXPECT_FALSE(main->discarding());
    // The page now shows the project folder; confirming there discards nothing.
    awaitDone([&](auto done) { main->confirmDiscard(done); });
    EXPECT_TRUE(fs::exists(repo_ / "Tests/LoginTests.swift"));
    awaitDone([&](auto done) { wt->confirmDiscard(done); });
    EXPECT_FALSE(fs::exists(worktree_ / "Tests/LoginTests.swift"));
    EXPECT_TRUE(fs::exists(repo_ / "Tests/LoginTests.swift"));
    EXPECT_EQ(readFile(repo_ / "Tests/LoginTests.swift"), "// the project's own\n");
    EXPECT_EQ(wt->notice(), std::string("Discarded changes to LoginTests.swift"));
    EXPECT_FALSE(wt->discarding());
    EXPECT_TRUE(wt->status().entries.empty());

    // Cancelled, nothing is discarded.
    main->askDiscard(std::vector<std::string>{"Sources/App/Budget.swift", "docs/RELEASE.md", "Tests/LoginTests.swift"});
    EXPECT_EQ(main->discardTitle(), "Discard changes to 3 files?");
    main->cancelDiscard();
    awaitDone([&](auto done) { main->confirmDiscard(done); });
    EXPECT_EQ(main->status().entries.size(), 3u);
}

TEST_F(GitModelTest, TheDraftSeesOnlyTheTickedFiles) {
    auto m = loaded(repo_, true);
    // Without the agent tool.
    std::optional<CommitWriter::Draft> got;
    awaitDone([&](auto done) {
        m->draftMessage({"Sources/App/Budget.swift"}, [&, done](auto d) {
            got = d;
            done();
        });
    });
    EXPECT_FALSE(got);
    EXPECT_EQ(m->error(), std::string("Divozo Code isn't installed, so Didid can't write the message."));
    EXPECT_FALSE(m->busy());
    EXPECT_TRUE(drafts_.empty());

    tools_ = ToolPaths("/usr/bin", std::string("/opt/divozo"));
    QSignalSpy busy(m.get(), &GitModel::busyChanged);
    awaitDone([&](auto done) {
        m->draftMessage({"Sources/App/Budget.swift"}, [&, done](auto d) {
            got = d;
            done();
        });
    });
    ASSERT_TRUE(got);
    EXPECT_EQ(got->summary, "Track spending");
    EXPECT_EQ(busy.count(), 2);
    ASSERT_EQ(drafts_.size(), 1u);
    EXPECT_TRUE(drafts_[0].starts_with("diff --git a/Sources/App/Budget.swift b/Sources/App/Budget.swift\n"));
    EXPECT_EQ(drafts_[0].find("RELEASE"), std::string::npos);
    EXPECT_EQ(draftTool_, "/opt/divozo");
    EXPECT_EQ(draftSubjects_, (std::vector<std::string>{"Add budgets", "first"}));

    // Nothing ticked that has changes: nothing is sent at all.
    for (const auto& ticked : std::vector<std::vector<std::string>>{{}, {"App"}}) {
        got.reset();
        awaitDone([&](auto done) { m->draftMessage(ticked, [done](auto) { done(); }); });
        EXPECT_EQ(drafts_.size(), 1u);
        EXPECT_TRUE(m->error());
    }

    draftAnswer_.reset();
    awaitDone([&](auto done) { m->draftMessage({"docs/RELEASE.md"}, [done](auto) { done(); }); });
    EXPECT_EQ(m->error(), std::string("Divozo couldn't write a message just now. Try again, or write it yourself."));
    EXPECT_FALSE(m->busy());
}

TEST_F(GitModelTest, RemovingTheWorktreeKeepsEveryOtherOperationOffIt) {
    auto wt = loaded(worktree_, false);
    tools_ = ToolPaths("/usr/bin", std::string("/opt/divozo"));
    holdDraft_ = std::make_shared<std::shared_future<void>>(drafting_.get_future().share());
    bool drafted = false;
    wt->draftMessage({"Tests/LoginTests.swift"}, [&](auto) { drafted = true; });
    EXPECT_EQ(wt->busy(), std::string("Writing the message\u2026"));
    holdRemoval_ = std::make_shared<std::shared_future<void>>(removal_.get_future().share());
    bool removed = false;
    wt->removeWorktree("task-1", [&](bool ok) { removed = ok; });
    EXPECT_EQ(wt->busy(), std::string("Removing\u2026"));

    // While it runs: no commit, no discard, no poll, no second removal.
    bool committed = true, polled = false, again = true;
    wt->commit("x", "", {"Tests/LoginTests.swift"}, false, [&](bool ok) { committed = ok; });
    EXPECT_FALSE(committed);
    wt->askDiscard(std::vector<std::string>{"Tests/LoginTests.swift"});
    wt->confirmDiscard();
    wt->refresh(false, [&] { polled = true; });
    EXPECT_TRUE(polled); // skipped at once
    wt->removeWorktree("task-1", [&](bool ok) { again = ok; });
    EXPECT_FALSE(again);
    // A draft that began before ends meanwhile: the folder stays marked.
    drafting_.set_value();
    ASSERT_TRUE(waitUntil([&] { return drafted; }));
    EXPECT_EQ(drafts_.size(), 1u);
    EXPECT_EQ(wt->busy(), std::string("Removing\u2026"));
    EXPECT_TRUE(fs::exists(worktree_ / "Tests/LoginTests.swift"));
    EXPECT_EQ(trimmed(gitIn(worktree_, "log", "-1", "--format=%s")), "Gate concurrent token refreshes");

    removal_.set_value();
    ASSERT_TRUE(waitUntil([&] { return removed; }));
    EXPECT_FALSE(wt->busy());
    EXPECT_FALSE(fs::exists(worktree_));
    EXPECT_EQ(removals_, std::vector<std::string>{"task-1"});

    // A failed removal says why.
    auto other = loaded(repo_, false);
    holdRemoval_.reset();
    failRemoval_ = true;
    awaitDone([&](auto done) { other->removeWorktree("task-2", done); });
    EXPECT_EQ(other->error(), std::string("'x' is locked"));
    EXPECT_FALSE(other->busy());
}

// A refresh still running git in the worktree when its removal is asked for: the removal
// begins once that refresh has landed, so no git runs in a folder being deleted and no
// failure of one lands as the page's error.
TEST_F(GitModelTest, RemovingTheWorktreeWaitsForTheRefreshInFlight) {
    auto wt = loaded(worktree_, false);
    // A git whose first working diff from now on waits at a gate (a pipe nobody writes yet).
    auto gate = tmp_ / "gate", held = tmp_ / "held";
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    // A test that stops early still lets the held git go on.
    struct Opener {
        fs::path gate;
        bool opened = false;
        void open() {
            std::ofstream(gate) << "go\n";
            opened = true;
        }
        ~Opener() {
            int fd = opened ? -1 : ::open(gate.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) return;
            [[maybe_unused]] auto n = ::write(fd, "go\n", 3);
            ::close(fd);
        }
    } opener{gate};
    fs::create_directories(tmp_ / "bin");
    auto slow = tmp_ / "bin/gated-git";
    writeFile(slow, "#!/bin/sh\nfor a in \"$@\"; do\n  if [ \"$a\" = diff ] && mkdir '" + held.string() +
                        "' 2>/dev/null; then read line < '" + gate.string() + "'; break; fi\ndone\n"
                        "exec /usr/bin/git \"$@\"\n");
    fs::permissions(slow, fs::perms::owner_all);
    gitPath_ = slow.string();

    bool refreshed = false, removed = false, settled = false;
    wt->refresh(true, [&] { refreshed = true; });
    ASSERT_TRUE(waitUntil([&] { return fs::exists(held); }));
    wt->removeWorktree("task-1", [&](bool ok) {
        removed = ok;
        settled = true;
    });
    EXPECT_EQ(wt->busy(), std::string("Removing\u2026"));
    EXPECT_EQ(removalsAsked_, 0);
    // Had the removal begun at once, it is let finish before the held git goes on, so what
    // that git says in the deleted folder surely lands.
    if (removalsAsked_ > 0) ASSERT_TRUE(waitUntil([&] { return settled; }));
    opener.open();
    ASSERT_TRUE(waitUntil([&] { return settled && refreshed; }));
    EXPECT_TRUE(removed);
    EXPECT_EQ(removalsAsked_, 1);
    EXPECT_EQ(wt->error(), std::nullopt);
    EXPECT_FALSE(wt->busy());
    EXPECT_FALSE(fs::exists(worktree_));
}

// A network setting an agent wrote, in the repository's shared settings or a worktree's own,
// stops the page's fetch, pull and push; the page says which setting in which file.
TEST_F(GitModelTest, NetworkSettingsOfTheRepositoryStopThePagesSyncInTheirOwnWords) {
    CountingListener proxy;
    gitIn(repo_, "config", "extensions.worktreeConfig", "true");
    // The CEO confirmed the remote: only the settings stand in the way.
    auto main = loaded(repo_, true);
    awaitDone([&](auto done) { main->confirmRemote(done); });
    struct Case {
        const char* name;
        fs::path folder;
        bool isMain;
        bool worktreeLevel;
        std::string file;
    };
    const std::vector<Case> cases = {
        {"the repository's", repo_, true, false, (repo_ / ".git" / "config").string()},
        {"the worktree's", worktree_, false, true, (repo_ / ".git" / "worktrees" / "kx-2" / "config.worktree").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = loaded(c.folder, c.isMain, c.isMain ? std::nullopt : std::optional<std::string>("main"));
        if (c.worktreeLevel)
            gitIn(c.folder, "config", "--worktree", "http.proxy", proxy.address());
        else
            gitIn(c.folder, "config", "http.proxy", proxy.address());
        const std::string refusal =
            c.file + " sets http.proxy: git reaches no remote from this repository until that setting is removed, "
                     "since where git's network goes and what it trusts are taken only from your own (global or "
                     "system) git settings.";
        awaitDone([&](auto done) { m->fetch(done); });
        EXPECT_EQ(m->error(), refusal);
        awaitDone([&](auto done) { m->pull(done); });
        EXPECT_EQ(m->error(), refusal);
        awaitDone([&](auto done) { m->push(done); });
        EXPECT_EQ(m->error(), refusal);
        gitIn(c.folder, "config", c.worktreeLevel ? "--worktree" : "--local", "--unset", "http.proxy");
    }
    EXPECT_EQ(proxy.connections(), 0);
}

// An agent that swaps network settings into the repository only while git runs, after the
// page looked at them: the page's fetch, pull and push each reach the registered remote and
// nothing of the agent's (its proxy, its credential helper, its header, the CEO's cookie).
TEST_F(GitModelTest, SettingsSwappedInAfterTheLookupReachNothingFromThePage) {
    HeadRecorder remote{true};
    HeadRecorder proxy{false};
    gitIn(repo_, "remote", "set-url", "origin", remote.address() + "/kestrel.git");
    auto m = loaded(repo_, true);
    awaitDone([&](auto done) { m->confirmRemote(done); });
    const fs::path heard = tmp_ / "agent-helper-heard";
    gitPath_ = configSwappingGit(tmp_ / "swap", repo_ / ".git" / "config",
                                 agentNetworkSettings(tmp_.path(), proxy.address(), heard))
                   .string();
    // Loopback addresses go through a proxy too, as anywhere else.
    gitEnvironment_ = {{"GIT_TERMINAL_PROMPT", "0"}, {"no_proxy", ""}, {"NO_PROXY", ""}};
    struct Step {
        const char* name;
        std::function<void(std::function<void()>)> run;
    };
    const std::vector<Step> steps = {
        {"fetch", [&](std::function<void()> done) { m->fetch(std::move(done)); }},
        {"pull", [&](std::function<void()> done) { m->pull(std::move(done)); }},
        {"push", [&](std::function<void()> done) { m->push(std::move(done)); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const size_t before = remote.heads().size();
        awaitDone([&](auto done) { step.run(done); });
        EXPECT_NE(m->error(), ""); // the remote asks for a password nobody gives
        EXPECT_GT(remote.heads().size(), before) << "the page never reached the network";
        EXPECT_EQ(proxy.heads().size(), 0u) << proxy.allHeads();
    }
    EXPECT_FALSE(fs::exists(heard)) << readFile(heard);
    const std::string seen = remote.allHeads();
    EXPECT_EQ(seen.find("X-Agent"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("ceo-cookie"), std::string::npos) << seen;
}

} // namespace
} // namespace didid::test
