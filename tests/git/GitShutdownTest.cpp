#include "GitTestSupport.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <thread>

namespace didid::test {
namespace {

// What a poll of the git page reads, holding `alive` in its frame until it ends.
asio::awaitable<void> pollRepository(std::shared_ptr<int> alive, Git git, std::string repo) {
    (void)alive;
    co_await git.repoStatus(repo);
    co_await git.branches(repo);
    co_await git.commits(repo, std::nullopt, 50, 0);
    co_await git.worktrees(repo);
}

// Git commands still in flight when the runtime stops are dropped with it: no coroutine
// frame that waits for them (nor what it holds) outlives the runtime, and no child. The
// runtime goes at a range of moments: before the commands start, while they run, while
// their ends are delivered.
TEST(GitShutdown, CommandsInFlightAreFreedWithTheRuntime) {
    TempDir dir;
    auto repo = makeRepo(dir.path() / "repo").string();
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::weak_ptr<int>> watched;
        {
            TestRuntime rt(TestRuntime::Options{.realTime = true});
            Git git = testGit(*rt);
            for (int i = 0; i < 4; ++i) {
                auto alive = std::make_shared<int>(0);
                watched.push_back(alive);
                asio::co_spawn(rt->makeStrand(), pollRepository(std::move(alive), git, repo), asio::detached);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(round * 5));
            rt->shutdown();
        }
        for (size_t i = 0; i < watched.size(); ++i) EXPECT_TRUE(watched[i].expired()) << "poll " << i;
        EXPECT_TRUE(childProcesses().empty());
    }
}

} // namespace
} // namespace didid::test
