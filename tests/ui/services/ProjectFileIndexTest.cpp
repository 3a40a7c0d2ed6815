// The project file index: the folder walk, git's listing of a real repository, the
// 60-second cache and the one shared load per folder, all off the GUI thread.

#include "ui/FakeOffice.h"
#include "ui/UiTestSupport.h"
#include "support/TestRuntime.h"

#include "git/Git.h"
#include "support/TestRuntime.h"
#include "ui/services/ProjectFileIndex.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace didid::test {
namespace {

namespace fs = std::filesystem;

// Asks a ProjectFileIndex for the files of temporary folders, some plain and some real git
// repositories made with the git program. The fixture's listed() turns the callback of files()
// into a plain result by waiting for it. The index reads its time from the fixture, so cached
// listings age only when a test moves that clock. The walk and the tidying of git's output are
// also called directly, with small caps.
Git indexTestGit(const std::string& path = "/usr/bin/git") {
    Git git;
    git.gitPath = path;
    Environment env = processEnvironment();
    // The machine's own git settings are shut out, since an excludes file configured there could
    // change which files are listed.
    env["GIT_CONFIG_GLOBAL"] = "/dev/null";
    env["GIT_CONFIG_NOSYSTEM"] = "1";
    // An inherited GIT_DIR or GIT_WORK_TREE would point git at another repository than the test's
    // folder, for example when the tests run from a git hook.
    env.erase("GIT_DIR");
    env.erase("GIT_WORK_TREE");
    git.environment = env;
    return git;
}

void indexGit(Runtime& runtime, const fs::path& dir, std::vector<std::string> args) {
    Git git = indexTestGit();
    git.runtime = &runtime;
    // Waits for the command to end, so the next step of a test finds its result on disk.
    test::await(runtime, git.run(std::move(args), dir.string(), std::nullopt, 0));
}

struct IndexFixture : ::testing::Test {
    FakeOffice office;
    // The index reads this through the function passed below, so moving it forward is all that is
    // needed to age a listing.
    std::chrono::steady_clock::time_point now{};
    // Takes the office's runtime, so it must stay declared after the office: members are built in
    // order of declaration and destroyed in reverse.
    ProjectFileIndex index{office.runtime(), [this] { return now; }};
    TempDir tmp;

    std::vector<std::string> listed(const std::string& root, Git git = indexTestGit()) {
        std::optional<ProjectFileIndex::Listing> got;
        index.files(root, git, [&](ProjectFileIndex::Listing l) { got = l; });
        EXPECT_TRUE(waitUntil([&] { return got.has_value(); })) << root;
        // A timeout and a missing listing both give an empty list here; the check above is what
        // reports a timeout.
        return got && *got ? **got : std::vector<std::string>{};
    }
};

TEST_F(IndexFixture, TheWalkSkipsHiddenAndBuildFoldersAndFollowsNoFolderLinks) {
    auto root = tmp / "plain";
    // The skipped names are matched with their letter case: lib/build is left out, while lib/Build
    // is kept.
    for (auto f : {"README.md", "src/app.cpp", "src/.env", ".hidden/inner.txt", "node_modules/x/index.js",
                   "lib/build/out.o", "lib/Build/kept.o", "src/deep/more/z.txt"})
        writeFile(root / f, "x");
    fs::create_directories(root / "empty/also");
    // A link back up the tree would loop if followed; a link is listed like a file.
    fs::create_directory_symlink(root, root / "src/loop");
    auto files = listed(root.string());
    // README.md comes first because capital letters sort before small ones. The empty folders do
    // not appear, as only files and links are listed.
    EXPECT_EQ(files, (std::vector<std::string>{"README.md", "lib/Build/kept.o", "src/app.cpp", "src/deep/more/z.txt",
                                               "src/loop"}));
    // A folder that does not exist lists nothing; a relative root is walked (never git).
    EXPECT_EQ(listed((tmp / "missing").string()), std::vector<std::string>{});
    EXPECT_EQ(listed("relative/that/is/not/there"), std::vector<std::string>{});
}

TEST_F(IndexFixture, TheWalkStopsAtItsCapAndSortsWhatItMet) {
    auto root = tmp / "many";
    for (int i = 0; i < 30; ++i) writeFile(root / ("f" + std::to_string(100 + i)), "x");
    // Called directly with a cap of 7, away from the GUI thread as in real use.
    auto files = offGuiThread([&] { return ProjectFileIndex::walk(root.string(), 7); });
    ASSERT_EQ(files.size(), 7u);
    // Which seven files are met depends on the order the file system gives them, so only their
    // number and sorting can be checked.
    EXPECT_TRUE(std::is_sorted(files.begin(), files.end()));
}

TEST_F(IndexFixture, ARepositoryListsWhatGitKeepsAndFallsBackToTheWalkWhenGitFails) {
    auto repo = tmp / "repo";
    fs::create_directories(repo);
    indexGit(office.runtime(), repo, {"init", "-q", "-b", "main"});
    writeFile(repo / ".gitignore", "*.log\n");
    writeFile(repo / ".github/ci.yml", "x");
    writeFile(repo / "build/keep.txt", "x");
    writeFile(repo / "b.txt", "x");
    writeFile(repo / "debug.log", "x");
    // b.txt and build/keep.txt are not added, yet they must be listed: untracked files count
    // unless they are ignored.
    indexGit(office.runtime(), repo, {"add", ".gitignore", ".github/ci.yml"});
    // Git mode: hidden names and build folders are listed, ignored files are not.
    EXPECT_EQ(listed(repo.string()), (std::vector<std::string>{".github/ci.yml", ".gitignore", "b.txt",
                                                               "build/keep.txt"}));
    // A git that cannot run: the walk's listing (hidden and build folders out, the log in).
    now += std::chrono::seconds(60);
    // The clock was moved by 60 seconds first, or the listing cached by the working git would be
    // returned again.
    EXPECT_EQ(listed(repo.string(), indexTestGit((tmp / "no-git").string())),
              (std::vector<std::string>{"b.txt", "debug.log"}));
}

TEST_F(IndexFixture, GitListingsAreDeduplicatedSortedAndCappedToTheFirstPaths) {
    // The second "a" goes as a duplicate and "c" falls to the cap of 3. The rest is sorted with
    // the capital first.
    EXPECT_EQ(ProjectFileIndex::fromGit({"b", "a", "B", "a", "c"}, 3), (std::vector<std::string>{"B", "a", "b"}));
}

TEST_F(IndexFixture, OneLoadIsSharedAndAListingIsReusedForSixtySeconds) {
    auto root = tmp / "shared";
    writeFile(root / "a.txt", "x");
    GuiBlockingLog blocking;
    std::vector<ProjectFileIndex::Listing> got;
    index.files(root.string(), indexTestGit(), [&](auto l) { got.push_back(l); });
    // Asked before the first load can have answered, so this caller has to join that load instead
    // of starting its own.
    index.files(root.string(), indexTestGit(), [&](auto l) { got.push_back(l); });
    EXPECT_EQ(index.loadsStarted(), 1u);
    ASSERT_TRUE(waitUntil([&] { return got.size() == 2; }));
    EXPECT_EQ(got[0], got[1]);
    EXPECT_EQ(*got[0], std::vector<std::string>{"a.txt"});
    // Nothing blocked the GUI thread while the two listings were loaded.
    EXPECT_EQ(blocking.seen(), std::vector<std::string>{});

    writeFile(root / "b.txt", "x");
    now += std::chrono::seconds(59);
    // At 59 seconds the old listing still stands, so b.txt is missing although it is on disk.
    EXPECT_EQ(listed(root.string()), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(index.loadsStarted(), 1u);
    // This makes exactly 60 seconds, the age at which a listing is loaded again.
    now += std::chrono::seconds(1);
    EXPECT_EQ(listed(root.string()), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(index.loadsStarted(), 2u);
}

} // namespace
} // namespace didid::test
