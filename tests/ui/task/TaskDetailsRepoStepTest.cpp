// The screenshot set-up that gives a task a repository: the repository is registered once
// for the workspace, the task takes it through the office (with its history line), the
// engine makes the task's worktree and the notes file is written into it.

#include "ui/UiTestSupport.h"

#include "core/model/TaskActivity.h"
#include "core/query/Q.h"
#include "core/query/QOrg.h"
#include "ui/demo/DemoScenes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace didid::test {
namespace {

// Sets an environment variable for one test and puts the old value back.
struct RepoStepEnv {
    std::string name;
    std::optional<std::string> old;
    RepoStepEnv(std::string n, const char* value) : name(std::move(n)) {
        if (const char* v = std::getenv(name.c_str())) old = v;
        ::setenv(name.c_str(), value, 1);
    }
    ~RepoStepEnv() {
        if (old)
            ::setenv(name.c_str(), old->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
};

TEST(TaskDetailsRepoStepTest, TheTaskTakesTheRepositoryAndGetsItsWorktreeWithNotes) {
    // The user's own git settings (hooks, signing) stay out of the repository made here.
    RepoStepEnv global("GIT_CONFIG_GLOBAL", "/dev/null");
    RepoStepEnv system("GIT_CONFIG_NOSYSTEM", "1");
    ModelHarness h{[] {
        ModelHarness::Options o;
        o.env.seedDemo = "1";
        o.env.demoSeed = "3";
        o.agentToolFound = true;
        return o;
    }()};
    h.start();
    ASSERT_TRUE(waitUntil([&] { return !h->snap().tasks.empty() && h->currentProject(); }));
    bool seeded = false;
    DemoScenes::seedRepository(h.model(), [&] { seeded = true; });
    ASSERT_TRUE(waitUntil([&] { return seeded; }, std::chrono::seconds(30)));
    const auto repoPath = std::filesystem::path(*h->environment().dataDir) / "kestrel-app";
    ASSERT_TRUE(std::filesystem::exists(repoPath / ".git"));

    WorkTask task;
    for (const auto& t : h->snap().tasks)
        if (t.title == "Add crash reporting") task = t;
    ASSERT_FALSE(task.id.empty());
    bool done = false;
    DemoScenes::giveTaskRepo(h.model(), task.id, task.companyId, repoPath.string(), [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }, std::chrono::seconds(30)));

    auto stored = *h.read([&](Connection& c) { return Q::byId<WorkTask>(c, task.id); });
    auto repos = h.read([&](Connection& c) { return Q::repos(c, task.companyId); });
    // The project's folder was registered already: the same repository, not a second one.
    ASSERT_EQ(repos.size(), 1u);
    EXPECT_EQ(stored.repoId, repos[0].id);
    ASSERT_TRUE(stored.worktreePath);
    std::ifstream notes(std::filesystem::path(*stored.worktreePath) / "NOTES.md");
    std::stringstream text;
    text << notes.rdbuf();
    EXPECT_EQ(text.str(), "# Beta\n\nShip it on Friday.\n");
    auto history = h.read([&](Connection& c) {
        return c.fetchAll<TaskActivity>("SELECT * FROM task_activity WHERE taskId = ? AND kind = 'worktree' ORDER BY ts",
                                        dbArgs(task.id));
    });
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history[0].bodyMD, "Set the repository to " + repos[0].name);
    h.stop();
}

} // namespace
} // namespace didid::test
