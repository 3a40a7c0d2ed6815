// The quit over the git page's work behind a slow git (one whose working diff waits at a
// gate nobody opens): the refresh is cancelled, its git ended and its result dropped, so
// the quit waits only for the writes, which are stored.

#include "ui/UiTestSupport.h"

#include "../../git/GitTestSupport.h"
#include "agent/office/OfficeService.h"
#include "core/query/Q.h"
#include "ui/git/GitModel.h"
#include "ui/model/PageModel.h"
#include "ui/services/PageServices.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace didid::test {
namespace {

namespace fs = std::filesystem;

// A zombie counts as gone: the runner reaps it once its output ended.
bool quitGitRuns(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

class GitQuitTest : public ::testing::Test {
protected:
    void SetUp() override {
        h_.start();
        company_ = h_.call([](OfficeService& s) { return makeKestrel(s); });
        repo_ = makeRepo(tmp_ / "kestrel-app");
        worktree_ = tmp_ / "worktrees" / "kx-2";
        gitIn(repo_, "worktree", "add", "-q", "-b", "fix/login-race", worktree_.string(), "main");
        // A git whose first working diff from then on writes its process id and waits at a
        // gate (a pipe nobody writes).
        gate_ = tmp_ / "gate";
        ASSERT_EQ(::mkfifo(gate_.c_str(), 0600), 0);
        fs::create_directories(tmp_ / "bin");
        slow_ = tmp_ / "bin/gated-git";
        writeFile(slow_, "#!/bin/sh\nfor a in \"$@\"; do\n  if [ \"$a\" = diff ] && mkdir '" + (tmp_ / "held").string() +
                             "' 2>/dev/null; then echo $$ > '" + pidFile().string() + "'; read line < '" +
                             gate_.string() + "'; break; fi\ndone\nexec /usr/bin/git \"$@\"\n");
        fs::permissions(slow_, fs::perms::owner_all);
    }

    void TearDown() override {
        // A git the quit failed to end still goes on.
        int fd = ::open(gate_.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            [[maybe_unused]] auto n = ::write(fd, "go\n", 3);
            ::close(fd);
        }
    }

    fs::path pidFile() const { return tmp_ / "held.pid"; }

    // A model over the application's office and engine whose git turns slow on `slow`.
    std::unique_ptr<GitModel> model(const fs::path& folder, bool isMain, const bool& slow) {
        auto services = GitServices::forApp(h_.model());
        Runtime* rt = &h_->runtime();
        services.git = [rt, this, &slow] {
            Git git = testGit(*rt);
            if (slow) git.gitPath = slow_.string();
            return git;
        };
        auto m = std::make_unique<GitModel>(h_->office(), std::move(services), company_.id, "", folder.string(), isMain,
                                            isMain ? std::nullopt : std::optional<std::string>("main"));
        bool loaded = false;
        m->load([&] { loaded = true; });
        EXPECT_TRUE(waitUntil([&] { return loaded; }));
        return m;
    }

    // Holds the model's refresh at the gate, and hands back its git's process id.
    int holdARefresh(GitModel& m, bool& refreshed) {
        m.refresh(true, [&refreshed] { refreshed = true; });
        int pid = 0;
        EXPECT_TRUE(waitUntil([&] {
            std::ifstream in(pidFile());
            return static_cast<bool>(in >> pid) && pid > 0;
        }));
        return pid;
    }

    // The quit, with no time limit passing (the harness's timers stand still): it ends only
    // when the interface's jobs have.
    bool quit() {
        bool done = false;
        h_->shutdown([&] { done = true; });
        return waitUntil([&] { return done; });
    }

    TempDir tmp_;
    ModelHarness h_;
    Company company_;
    fs::path repo_;
    fs::path worktree_;
    fs::path gate_;
    fs::path slow_;
};

TEST_F(GitQuitTest, QuittingDuringASlowRefreshStoresTheWriteAndEndsTheRead) {
    bool slow = false;
    auto m = model(repo_, true, slow);
    slow = true;
    bool refreshed = false;
    int pid = holdARefresh(*m, refreshed);
    ASSERT_GT(pid, 0);
    OfficeWriter writer(h_->office(), h_->anchor());
    bool stored = false;
    writer.actOnService(
        [id = company_.id](OfficeService& s) { s.createDepartment(id, "Design", "folder", 0.1, std::nullopt, ""); },
        {}, [&](bool ok) { stored = ok; });
    ASSERT_TRUE(quit()) << "the quit waited for the slow read";
    EXPECT_TRUE(stored);
    std::set<std::string> names;
    for (const auto& d : h_.read([&](Connection& c) { return Q::departments(c, company_.id); })) names.insert(d.name);
    EXPECT_TRUE(names.contains("Design"));
    // The read's git was ended, not let go, and what the read found is dropped.
    EXPECT_FALSE(quitGitRuns(pid));
    QCoreApplication::processEvents();
    EXPECT_FALSE(refreshed);
}

// The removal waits for the refresh in flight; the quit cancels that refresh, so the
// removal never begins: the task still names its worktree and the folder is there. Had it
// begun, the quit would wait for it and both would be gone.
TEST_F(GitQuitTest, QuittingWithARemovalBehindASlowRefreshLeavesTheRowAndTheFolderAgreeing) {
    auto taskId = h_.call([&](OfficeService& s) {
        auto repo = s.ensureRepo(company_.id, std::nullopt, repo_.string(), std::string("main"), std::nullopt);
        TaskDraft draft;
        draft.title = "Fix the login race";
        draft.status = TaskStatus::inProgress;
        draft.repoId = repo.id;
        auto task = s.createTask(Caller::human(), company_.id, draft);
        s.recordWorktree(task.id, worktree_.string(), "fix/login-race", "main");
        return task.id;
    });
    bool slow = false;
    auto wt = model(worktree_, false, slow);
    slow = true;
    bool refreshed = false;
    ASSERT_GT(holdARefresh(*wt, refreshed), 0);
    std::optional<bool> removed;
    wt->removeWorktree(taskId, [&](bool ok) { removed = ok; });
    EXPECT_EQ(wt->busy(), std::string("Removing\u2026"));
    ASSERT_TRUE(quit()) << "the quit waited for the slow read";
    auto task = h_.read([&](Connection& c) { return Q::byId<WorkTask>(c, taskId); });
    ASSERT_TRUE(task);
    EXPECT_EQ(task->worktreePath.has_value(), fs::exists(worktree_));
    EXPECT_TRUE(fs::exists(worktree_));
    QCoreApplication::processEvents();
    EXPECT_FALSE(refreshed);
    EXPECT_FALSE(removed.has_value());
}

} // namespace
} // namespace didid::test
