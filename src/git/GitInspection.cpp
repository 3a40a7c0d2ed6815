/*
 * Reads a repository's state through git commands and hands their output to RepoParser, or returns
 * it as text for messages and diffs. Most failures reach the caller as GitError. The exceptions
 * are an empty history, which gives an empty list, and the work summary, which falls back to
 * simpler or zero counts so that it can still be shown.
 */
#include "git/Git.h"

#include <exception>

namespace didid {

// With -z, paths end in a NUL and stay unquoted, so names with spaces or line breaks survive.
// --untracked-files=all names each file inside a new folder, not just the folder.
asio::awaitable<RepoStatus> Git::repoStatus(std::string repo) const {
    // Polled in the background: it never takes the index lock to write back a refreshed
    // index, so the CEO's and the agents' own git commands never find the index locked.
    co_return RepoParser::status(co_await run(gitArgs("--no-optional-locks", "status", "--porcelain=v2", "--branch", "-z",
                                                      "--untracked-files=all"),
                                              repo, std::nullopt, 3, 30.0));
}

asio::awaitable<std::vector<CommitInfo>> Git::commits(std::string repo, std::optional<std::string> ref, int64_t limit,
                                                      int64_t skip) const {
    auto args = gitArgs("log", std::string(RepoParser::logFormat), "-n", std::to_string(limit),
                        "--skip", std::to_string(skip));
    if (ref) {
        args.push_back("--end-of-options");
        args.push_back(*ref);
    }
    std::string out;
    try {
        out = co_await run(std::move(args), repo, std::nullopt, 3, 30.0);
    } catch (const GitError& e) {
        const auto& err = e.stderrText();
        // A repository without commits, or a ref that doesn't resolve, counts as an empty history;
        // other failures go on to the caller.
        if (err.find("does not have any commits") == std::string::npos &&
            err.find("unknown revision") == std::string::npos)
            throw;
        out.clear();
    }
    co_return RepoParser::commits(out);
}

asio::awaitable<std::string> Git::commitMessage(std::string repo, std::string hash) const {
    co_return trimmed(co_await run(gitArgs("log", "-1", "--format=%B", "--end-of-options", hash), repo));
}

asio::awaitable<std::string> Git::commitDiff(std::string repo, std::string hash) const {
    // The empty format drops the commit header and leaves just the patch. A merge is compared with
    // its first parent, so it shows what it brought into that branch.
    co_return co_await run(
        gitArgs("show", "--format=", "--no-color", "--no-ext-diff", "-M", "--diff-merges=first-parent", "--end-of-options", hash), repo,
        std::nullopt, 0, 60.0);
}

asio::awaitable<std::string> Git::workingDiff(std::string repo) const {
    // Before the first commit HEAD resolves to nothing, so the empty tree stands in and tracked
    // files show as added. Comparing with a tree covers staged and unstaged edits alike; untracked
    // files are outside it and are appended below.
    std::string against(emptyTree);
    if (co_await refExists(repo, "HEAD")) against = "HEAD";
    std::string text =
        co_await run(gitArgs("diff", "--no-color", "--no-ext-diff", "-M", against), repo, std::nullopt, 0, 60.0);
    std::string added = co_await untrackedDiffs(repo, 300, 20.0);
    co_return text + added;
}

asio::awaitable<std::vector<BranchInfo>> Git::branches(std::string repo) const {
    co_return RepoParser::branches(co_await run(
        gitArgs("for-each-ref", "--sort=-committerdate", std::string(RepoParser::branchFormat), "refs/heads"),
        repo));
}

asio::awaitable<std::vector<WorktreeEntry>> Git::worktrees(std::string repo) const {
    co_return RepoParser::worktrees(co_await run(gitArgs("worktree", "list", "--porcelain"), repo));
}

asio::awaitable<std::string> Git::compareBase(std::string repo, std::string branch) const {
    std::string remote = "origin/" + branch;
    if (co_await refExists(repo, remote)) co_return remote;
    // The local name is returned unchecked, so it may not exist either.
    co_return branch;
}

asio::awaitable<DiffStat> Git::workStat(std::string repo, std::string base) const {
    std::string start = base;
    try {
        // Starting at the fork point keeps commits made on the base since then from counting as
        // changes of this work.
        start = co_await mergeBase(repo, "HEAD", base);
    } catch (const GitError&) {
        // No common history: counted against the base itself.
        start = base;
    }
    DiffStat stat;
    try {
        stat = RepoParser::shortstat(
            co_await run(gitArgs("diff", "--shortstat", "-M", "--end-of-options", start), repo, std::nullopt, 3, 30.0));
    } catch (const GitError&) {
        // A summary for display: what cannot be counted shows as no change.
        stat = RepoParser::shortstat("");
    }
    size_t untracked = 0;
    try {
        untracked = (co_await untrackedFiles(repo)).size();
    } catch (const GitError&) {
        untracked = 0; // as above
    }
    // Untracked files raise only the file count: 3 files in the diff and 2 untracked give 5, with
    // the line counts unchanged.
    stat.files += int64_t(untracked);
    co_return stat;
}

} // namespace didid
