// What the task's Changes tab says of a task: its base branch, the change summary, the
// wording without a worktree, and which pull request addresses may open.

#include "ui/task/TaskChangesText.h"

#include <gtest/gtest.h>

namespace didid::test {
namespace {

WorkTask changesTask(std::function<void(WorkTask&)> edit = {}) {
    WorkTask t;
    t.id = "t1";
    t.key = "KQ-7";
    t.title = "Fix the login race";
    t.status = TaskStatus::todo;
    t.repoId = "r1";
    if (edit) edit(t);
    return t;
}

// The default branch is trunk, not main, so a result tells whether it came from the repository or
// from the last fallback.
const std::vector<Repo> changesRepos = {Repo::make("r1", "c1", "kestrel-app", "/src/app", "trunk", std::nullopt)};

// Makes one file with a single hunk holding the given numbers of added and removed lines.
FileDiff changedFile(int added, int removed) {
    FileDiff f;
    f.newPath = "a.txt";
    DiffHunk h;
    for (int i = 0; i < added; ++i) h.lines.push_back({.kind = DiffLine::Kind::added});
    for (int i = 0; i < removed; ++i) h.lines.push_back({.kind = DiffLine::Kind::removed});
    // The context line is there even for changedFile(0, 0), so each summary also proves that
    // unchanged lines are not counted.
    h.lines.push_back({.kind = DiffLine::Kind::context});
    f.hunks.push_back(h);
    return f;
}

// The task's own baseRef wins over the repository's trunk. Main is used both when the task has no
// repository and when its id matches none in the list.
TEST(TaskChangesTextTest, BaseBranchFallsBackFromTheTaskToItsRepositoryToMain) {
    struct Case {
        const char* name;
        WorkTask task;
        std::string base;
    } cases[] = {
        {"the task's base", changesTask([](WorkTask& t) { t.baseRef = "release"; }), "release"},
        {"the repository's default", changesTask(), "trunk"},
        {"repository not in the snapshot", changesTask([](WorkTask& t) { t.repoId = "gone"; }), "main"},
        {"no repository", changesTask([](WorkTask& t) { t.repoId.reset(); }), "main"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TaskChangesText::baseBranch(c.task, changesRepos), c.base);
        EXPECT_EQ(TaskChangesText::emptyNote(c.base),
                  "The worktree matches " + c.base + ". Changes appear here as the assignee works.");
    }
}

TEST(TaskChangesTextTest, SummaryCountsFilesAndLinesWithTheMinusSign) {
    using S = TaskChangesText::Summary;
    struct Case {
        const char* name;
        std::vector<FileDiff> files;
        // No files means no summary at all, which differs from a file without lines, whose summary
        // is "+0" and "−0".
        std::optional<S> summary;
    } cases[] = {
        {"no files", {}, std::nullopt},
        {"one file", {changedFile(2, 1)}, S{"1 file", "+2", "\u22121"}},
        {"three files", {changedFile(1, 0), changedFile(0, 4), changedFile(10, 3)}, S{"3 files", "+11", "\u22127"}},
        {"a file without lines", {changedFile(0, 0)}, S{"1 file", "+0", "\u22120"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TaskChangesText::summary(c.files), c.summary);
    }
}

TEST(TaskChangesTextTest, NoWorktreeWordingFollowsTheStatusAndNamesAKnownRepository) {
    const std::string inProgress = "This task is in progress but has no worktree. It may have been removed, or "
                                   "creation failed \u2014 check the activity log.";
    struct Case {
        const char* name;
        WorkTask task;
        TaskChangesText::NoWorktree wording;
    } cases[] = {
        {"todo, known repository", changesTask(),
         {"Didid creates an isolated git worktree of kestrel-app when this task moves to In Progress.", "Start now",
          "Move to In Progress and create the worktree"}},
        {"backlog, repository not in the snapshot", changesTask([](WorkTask& t) {
             t.status = TaskStatus::backlog;
             t.repoId = "gone";
         }),
         {"Didid creates an isolated git worktree when this task moves to In Progress.", "Start now",
          "Move to In Progress and create the worktree"}},
        {"in progress", changesTask([](WorkTask& t) { t.status = TaskStatus::inProgress; }),
         {inProgress, "Create worktree", "Create the worktree now"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TaskChangesText::noWorktree(c.task, changesRepos), c.wording);
    }
}

TEST(TaskChangesTextTest, DialogsNameTheTaskAndItsBranch) {
    auto task = changesTask([](WorkTask& t) { t.branch = "didid/kq-7-fix"; });
    EXPECT_EQ(TaskChangesText::proposal(task), "KQ-7: Fix the login race");
    EXPECT_EQ(TaskChangesText::commitNote(task), "Stages and commits everything in the worktree on didid/kq-7-fix.");
    // A missing branch is worded by place: the commit note speaks of "the task branch", while the
    // branch label reads "detached".
    EXPECT_EQ(TaskChangesText::commitNote(changesTask()),
              "Stages and commits everything in the worktree on the task branch.");
    EXPECT_EQ(TaskChangesText::branch(changesTask()), "detached");
    EXPECT_EQ(TaskChangesText::removeTitle(task), "Remove the worktree for KQ-7?");
}

// The address is written by agents and gh: only the web opens.
TEST(TaskChangesTextTest, OnlyWebAddressesOfPullRequestsOpen) {
    struct Case {
        std::optional<std::string> url;
        bool opens;
    } cases[] = {
        {"https://github.com/kq/app/pull/7", true},
        {"http://git.example/kq/app/merge_requests/3", true},
        {"HTTPS://github.com/kq/app/pull/8", true},
        {std::nullopt, false},
        {"", false},
        {"not a url at all", false},
        {"file:///home/alex/.bashrc", false},
        {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},
        {"ftp://example.com/pr", false},
        {"https://", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.value_or("(none)"));
        auto task = changesTask([&](WorkTask& t) { t.prURL = c.url; });
        // Only the presence of a link is compared, so the table does not fix the form in which an
        // accepted address is returned.
        EXPECT_EQ(TaskChangesText::pullRequestLink(task).has_value(), c.opens);
    }
}

} // namespace
} // namespace didid::test
