/*
 * Runs the git commands that alter a repository and its working tree, and counts how far two
 * revisions have diverged. Committing and discarding go by status entries: the kind of a change
 * and, for a rename, its old path decide which paths a command names. Steps run one after another
 * with no rollback, so a GitError that isn't caught here leaves the earlier steps done. Pushing is
 * handed to pushBranch, which does the network work.
 */
#include "git/Git.h"

#include "core/text/TextUtil.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

namespace didid {

// Git prints the commits only in `first`, then those only in `second`; the pair comes back
// swapped, so "2 5" gives {5, 2}. A failed command also gives {0, 0}, so zeros don't prove that
// the two are level.
asio::awaitable<std::pair<int64_t, int64_t>> Git::aheadBehind(std::string repo, std::string first,
                                                              std::string second) const {
    std::string out;
    try {
        out = co_await run(gitArgs("rev-list", "--left-right", "--count", "--end-of-options", first + "..." + second), repo);
    } catch (const GitError&) {
        // No such ref or no common history: no counts to show.
        out.clear();
    }
    std::vector<int64_t> numbers;
    size_t i = 0;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (i < out.size()) {
        while (i < out.size() && space(out[i])) ++i;
        size_t start = i;
        while (i < out.size() && !space(out[i])) ++i;
        if (i == start) break;
        std::string_view piece(out.data() + start, i - start);
        // from_chars refuses a leading plus sign, so it is dropped first.
        if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
        int64_t v = 0;
        auto [p, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v);
        // A piece counts only when all of it parses: "12x" or a number too large for int64_t is
        // left out, and the size check below then yields zeros.
        if (!piece.empty() && ec == std::errc() && p == piece.data() + piece.size()) numbers.push_back(v);
    }
    if (numbers.size() != 2) co_return std::pair<int64_t, int64_t>{0, 0};
    co_return std::pair<int64_t, int64_t>{numbers[1], numbers[0]};
}

asio::awaitable<void> Git::commit(std::string repo, std::string message,
                                  std::optional<std::vector<std::string>> paths) const {
    if (!paths) {
        co_await commitAll(repo, message);
        co_return;
    }
    if (paths->empty()) co_return;
    // A staged rename named by its new path alone would commit a copy and leave the old
    // path's removal staged: its old path goes along.
    // (It is no longer in the index, so only the commit names it.)
    std::vector<std::string> named = *paths;
    for (const auto& entry : (co_await repoStatus(repo)).entries)
        if (entry.origPath && std::find(paths->begin(), paths->end(), entry.path) != paths->end() &&
            std::find(named.begin(), named.end(), *entry.origPath) == named.end())
            named.push_back(*entry.origPath);
    // With -A, a listed file that is gone from disk is staged as a removal.
    auto add = gitArgs("add", "-A", "--");
    add.insert(add.end(), paths->begin(), paths->end());
    co_await run(std::move(add), repo);
    co_await commitStaged(*this, repo, message, named);
}

asio::awaitable<void> Git::discard(std::string repo, std::vector<StatusEntry> entries) const {
    using Kind = StatusEntry::Kind;
    std::vector<std::string> restored, added;
    std::vector<StatusEntry> moved;
    for (auto& e : entries) {
        switch (e.kind) {
        case Kind::modified:
        case Kind::deleted:
        case Kind::conflicted:
        case Kind::typeChanged: restored.push_back(e.path); break;
        case Kind::renamed: moved.push_back(e); break;
        case Kind::added:
        case Kind::untracked: added.push_back(e.path); break;
        }
    }
    const auto restore = gitArgs("restore", "--source=HEAD", "--staged", "--worktree", "--");
    if (!restored.empty()) {
        auto args = restore;
        args.insert(args.end(), restored.begin(), restored.end());
        co_await run(std::move(args), repo);
    }
    // The coroutine reads `this` and `repo` through the lambda object, so it must finish while
    // both the lambda and `repo` live; the loops below await each call at once.
    auto unstageAndDelete = [this, &repo](std::string path) -> asio::awaitable<void> {
        try {
            co_await run(gitArgs("rm", "--cached", "-q", "--", path), repo, std::nullopt, 0);
        } catch (const GitError&) {
            // Not in the index (an untracked file): there is nothing to unstage.
        }
        // `rm --cached` leaves the file on disk, so it is deleted here. Errors end in `ec` and are
        // dropped: one path that can't be deleted doesn't stop the rest.
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(repo) / path, ec);
    };
    for (const auto& e : moved) {
        if (e.origPath) {
            // The old path comes back first: if this restore throws, the new path, with whatever
            // edits it holds, has not been deleted yet.
            auto args = restore;
            args.push_back(*e.origPath);
            co_await run(std::move(args), repo);
        }
        co_await unstageAndDelete(e.path);
    }
    for (const auto& path : added) {
        co_await unstageAndDelete(path);
    }
}

asio::awaitable<void> Git::switchBranch(std::string repo, std::string branch) const {
    co_await run(gitArgs("switch", "--end-of-options", branch), repo, std::nullopt, 3, checkoutTimeoutSeconds());
}

asio::awaitable<void> Git::pushCurrent(std::string repo, std::string branch, bool hasUpstream,
                                       std::optional<std::string> registered) const {
    // Tracking is asked for only without an upstream, so an existing one is not replaced.
    co_await pushBranch(*this, repo, branch, std::move(registered), !hasUpstream);
}

asio::awaitable<void> Git::initialize(std::string folder) const {
    // Naming the branch here overrides the user's init.defaultBranch setting.
    co_await run(gitArgs("init", "-b", "main"), folder);
}

} // namespace didid
