// The sidebar's count of the project folder's changed files: counted at once, again on its
// timer (4 seconds on the git page, 20 elsewhere), taken from the page when it polls the
// same folder, and reset when the project moves to one without a folder.

#include "ui/UiTestSupport.h"

#include "ui/demo/DemoScenes.h"
#include "ui/shared/GitSidebarCount.h"


#include <gtest/gtest.h>

#include <functional>

#include <filesystem>

namespace didid::test {
namespace {

class GitPageSidebarCountTest : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("GIT_CONFIG_GLOBAL", "/dev/null");
        qputenv("GIT_CONFIG_NOSYSTEM", "1");
        StartEnvironment env;
        env.seedDemo = "1";
        env.demoSeed = "7";
        env.skipOnboarding = "1";
        h_ = std::make_unique<ModelHarness>(ModelHarness::Options{.agentToolFound = true, .env = env});
        h_->start();
        ASSERT_TRUE(waitUntil([&] { return m().snap().employees.size() == 8 && m().currentProject(); }));
        bool seeded = false;
        DemoScenes::seedRepository(m(), [&] { seeded = true; });
        ASSERT_TRUE(waitUntil([&] { return seeded; }, std::chrono::seconds(60)));
        ASSERT_TRUE(waitUntil([&] { return m().currentProject()->path.has_value(); }));
    }
    AppModel& m() { return h_->model(); }
    // Counts until `done`: one tick may find nothing new; later ticks come every 20 seconds
    // off the git page. A count has ended once `count`'s next tick is armed; only then does
    // moving the clock start another.
    bool countsUntil(const GitSidebarCount& count, const std::function<bool()>& done) {
        return waitUntil(
            [&] {
                if (done()) return true;
                if (h_->timers().pendingFor(&count) == 0) return false;
                h_->timers().advance(GitSidebarCount::kElsewhere);
                return done();
            },
            std::chrono::seconds(30));
    }
    std::filesystem::path folder() { return *m().currentProject()->path; }

    std::unique_ptr<ModelHarness> h_;
};

TEST_F(GitPageSidebarCountTest, CountsOnItsTimerAndTakesThePagesCount) {
    GitSidebarCount count(&m());
    ASSERT_TRUE(waitUntil([&] { return count.changed() == 2; }, std::chrono::seconds(30))) << count.changed();

    writeFile(folder() / "notes.txt", "new\n");
    // Off the git page the next count comes after 20 seconds, not 4.
    // A tick that fired would have taken its timer: the one armed after the first count waits on.
    ASSERT_EQ(h_->timers().pendingFor(&count), 1u);
    h_->timers().advance(GitSidebarCount::kOnPage);
    EXPECT_EQ(h_->timers().pendingFor(&count), 1u) << "counted again after 4 seconds";
    EXPECT_EQ(count.changed(), 2);
    h_->timers().advance(GitSidebarCount::kElsewhere - GitSidebarCount::kOnPage);
    ASSERT_TRUE(countsUntil(count, [&] { return count.changed() == 3; }));

    // On the git page, the page's own poll of the same folder (reached through a link too,
    // as the poll resolved it) gives the number.
    m().navigate("git");
    auto link = h_->dir().path() / "link";
    std::filesystem::create_directory_symlink(folder(), link);
    folders::Resolved resolved;
    for (const auto& p : {link, folder()}) resolved[p.string()] = folders::resolved(p.string());
    GitSidebarCount::shareWithAll(link.string(), 4);
    EXPECT_EQ(count.changed(), 3) << "a link not resolved yet is not the folder";
    GitSidebarCount::shareWithAll(link.string(), 5, resolved);
    EXPECT_EQ(count.changed(), 5);
    GitSidebarCount::shareWithAll((h_->dir().path() / "elsewhere").string(), 9);
    EXPECT_EQ(count.changed(), 5);
}

TEST_F(GitPageSidebarCountTest, AFolderThatStopsBeingARepositoryCountsNothing) {
    GitSidebarCount count(&m());
    ASSERT_TRUE(waitUntil([&] { return count.changed() == 2; }, std::chrono::seconds(30)));
    std::filesystem::remove_all(folder() / ".git");
    h_->timers().advance(GitSidebarCount::kElsewhere);
    ASSERT_TRUE(countsUntil(count, [&] { return count.changed() == 0; }));
}

} // namespace
} // namespace didid::test
