// The log and the branch list read through real git, with subjects built to break the
// record format: they must show exactly the commits and branches that exist.

#include "GitTestSupport.h"

#include <gtest/gtest.h>

using namespace didid;
using namespace didid::test;
namespace fs = std::filesystem;

TEST(GitOutput, SubjectsWithSeparatorsAddNoCommitAndHideNoBranch) {
    TempDir tmp;
    Git git = testGit();
    fs::path repo = makeRepo(tmp / "repo");
    std::string r = repo.string();
    const std::string fake = std::string(40, 'f');
    // What the old \x1f / \x1e format would have read as a second commit by Mallory.
    std::string forged = "subject\x1e\n" + fake + "\x1f" + "f\x1fMallory\x1fm@x\x1f" + "1\x1f\x1f" + "forged commit";
    gitIn(repo, "commit", "-q", "--allow-empty", "-m", forged);
    gitIn(repo, "branch", "side");
    gitIn(repo, "commit", "-q", "--allow-empty", "-m", "tip\x1f" "with\x1f" "fields\x1f" "1\x1f*\x1f" "x");

    auto commits = await(git.commits(r, std::nullopt, 10, 0));
    ASSERT_EQ(commits.size(), 3u);
    for (const auto& c : commits) {
        EXPECT_NE(c.hash, fake);
        EXPECT_NE(c.author, "Mallory");
        EXPECT_EQ(c.hash.size(), 40u);
    }
    EXPECT_EQ(commits[0].subject, "tip\x1f" "with\x1f" "fields\x1f" "1\x1f*\x1f" "x");
    EXPECT_EQ(commits[1].subject.substr(0, 7), "subject");
    EXPECT_EQ(commits[2].subject, "first");
    EXPECT_EQ(commits[1].parents, std::vector<std::string>{commits[2].hash});

    auto branches = await(git.branches(r));
    ASSERT_EQ(branches.size(), 2u);
    std::vector<std::string> names{branches[0].name, branches[1].name};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"main", "side"}));
}

TEST(GitOutput, WorktreeBranchKeepsRefsHeadsInsideItsName) {
    TempDir tmp;
    Git git = testGit();
    fs::path repo = makeRepo(tmp / "repo");
    gitIn(repo, "worktree", "add", "-q", "-b", "team/refs/heads/x", (tmp / "wt").string());
    auto worktrees = await(git.worktrees(repo.string()));
    ASSERT_EQ(worktrees.size(), 2u);
    EXPECT_EQ(worktrees[1].branch, "team/refs/heads/x");
}
