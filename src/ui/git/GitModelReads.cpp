#include "ui/git/GitModelParts.h"

#include "ui/git/GitModel.h"

#include <filesystem>

namespace didid::git_model {

namespace {

asio::awaitable<std::string> comparePoint(const Git& git, const std::string& root, const std::string& base) {
    try {
        co_return co_await git.compareBase(root, base);
    } catch (const std::exception&) {
        // A base whose remote branch cannot be looked up is compared as named; a git that cannot run fails the read that follows.
        co_return base;
    }
}

} // namespace

asio::awaitable<HistoryRead> readHistory(Git git, std::string root, int64_t skip, bool isMain,
                                         std::optional<std::string> base) {
    HistoryRead out;
    try {
        out.page = co_await git.commits(root, std::nullopt, GitModel::historyPage, skip);
        out.pageRead = true;
    } catch (const std::exception&) {
        // pageRead stays false: the history shown stays until git reads it again.
        out.page.clear();
    }
    if (!isMain && base) {
        auto point = co_await comparePoint(git, root, *base);
        std::string text;
        try {
            text = co_await git.run(gitArgs("rev-list", "-n", std::to_string(GitModel::notInBaseLimit),
                                            "--end-of-options", point + "..HEAD"),
                                    root, std::nullopt, 3);
        } catch (const std::exception&) {
            // The marks are a hint: without them every commit shows plain.
            text.clear();
        }
        std::set<std::string> hashes;
        for (auto& line : outputLines(text)) hashes.insert(line);
        out.notInBase = std::move(hashes);
    }
    co_return out;
}

asio::awaitable<std::vector<FileDiff>> parseOff(Runtime& rt, std::string text) {
    if (text.empty()) co_return std::vector<FileDiff>{};
    co_return co_await rt.offload([text = std::move(text)] { return DiffParser::parse(text); });
}


asio::awaitable<std::vector<FileDiff>> readWorkDiff(Git git, std::string root, std::optional<std::string> worktree,
                                                    std::optional<std::string> branch, std::string base) {
    auto point = co_await comparePoint(git, root, base);
    std::string text;
    std::error_code ec;
    if (worktree && std::filesystem::exists(*worktree, ec)) {
        text = co_await git.diffAgainst(point, *worktree);
    } else if (branch) {
        text = co_await git.run(
            gitArgs("diff", "--no-color", "--no-ext-diff", "-M", "--end-of-options", point + "..." + *branch), root,
            std::nullopt, 0, 60.0);
    }
    co_return co_await parseOff(git.rt(), std::move(text));
}


} // namespace didid::git_model
