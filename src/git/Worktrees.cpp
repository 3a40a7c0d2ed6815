#include "git/Worktrees.h"

#include "core/files/DurableSave.h"
#include "core/text/TextUtil.h"
#include "core/util/BestEffort.h"
#include "core/util/Unicode.h"
#include "git/CoWCopier.h"
#include "git/RepoQueue.h"

#include <unicode/uchar.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace didid {

namespace fs = std::filesystem;

namespace {

bool isLetterOrNumber(const std::string& grapheme) {
    auto scalars = toScalars(grapheme);
    if (scalars.empty()) return false;
    // The base character decides; combining marks ride along with it.
    UChar32 c = UChar32(scalars.front());
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

std::string repoFolderName(std::string repo) {
    while (repo.size() > 1 && repo.back() == '/') repo.pop_back();
    return fs::path(repo).filename().string();
}

bool existsAt(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// The queued part of create: fetch, add the worktree, copy preserved files.
asio::awaitable<WorktreeInfo> addWorktree(Git git, std::string repo, std::string path, std::string branch,
                                          std::string defaultBranch, std::vector<std::string> preservePatterns) {
    // A fetch reaches the network: it gets the network environment and a time limit,
    // so a stalled remote cannot hold every later job of this queue.
    try {
        co_await git.run(gitArgs("fetch", "--no-tags", "--quiet", "--end-of-options", "origin", defaultBranch), repo, std::nullopt, 0,
                         git.networkTimeoutSeconds(), git.network());
    } catch (const GitError&) {
        // Offline, or a repository without an origin: the worktree starts from what is
        // here. (A git that cannot run at all fails the add below.)
    }
    std::string base = defaultBranch;
    if (co_await git.refExists(repo, "origin/" + defaultBranch)) base = "origin/" + defaultBranch;
    auto add = gitArgs("worktree", "add", "--no-track", "-b", branch, path, "--end-of-options", base);
    if (co_await git.refExists(repo, "refs/heads/" + branch)) add = gitArgs("worktree", "add", path, branch);
    co_await git.run(std::move(add), repo);
    co_await CoWCopier::copyPreserved(git, repo, path, preservePatterns);
    co_return WorktreeInfo{path, branch, defaultBranch};
}

// The queued part of remove.
asio::awaitable<bool> removeWorktree(Git git, std::string repo, std::string path, std::string branch, std::string base) {
    if (existsAt(path)) co_await git.run(gitArgs("worktree", "remove", "--force", path), repo);
    co_await bestEffortAsync("worktree.prune", git.run(gitArgs("worktree", "prune"), repo));
    if (co_await git.isMerged(repo, branch, base)) {
        // A merged branch left behind costs nothing; the worktree is gone either way.
        co_await bestEffortAsync("worktree.deleteBranch", git.run(gitArgs("branch", "-D", branch), repo));
    }
    co_return true;
}

} // namespace

std::string writeNewPatchFile(const std::string& dir, const std::string& stem, const std::string& bytes) {
    // Each name is taken only when free, so an earlier patch is never overwritten.
    auto path = DurableSave::createNewNamed(dir, bytes, 0644, [&](int n) {
        return stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".patch";
    });
    return path.string();
}

std::string WorktreeManager::branchName(std::string_view key, std::string_view title) {
    const std::string lower = lowercased(title);
    // Only as much of the title is split into characters as the slug's first 36 need; a
    // window whose slug runs past the cut decides it whatever follows.
    std::string slug;
    for (size_t window = 64;; window *= 4) {
        const std::string part = prefixCharacters(lower, window);
        slug.clear();
        size_t characters = 0; // of the slug, not counting a leading dash
        for (const auto& g : graphemes(part)) {
            if (isLetterOrNumber(g)) {
                slug += g;
                ++characters;
            } else if (slug.empty() || slug.back() != '-') {
                if (!slug.empty()) ++characters;
                slug += '-';
            }
        }
        if (part.size() == lower.size() || characters > 36) break;
    }
    slug = std::string(trimmedBytes(slug, "-"));
    // The first 36 user-perceived characters.
    std::string cut = prefixCharacters(slug, 36);
    return "didid/" + lowercased(key) + "-" + std::string(trimmedBytes(cut, "-"));
}

asio::awaitable<WorktreeInfo> WorktreeManager::create(std::string repo, std::string worktreesRoot, std::string key,
                                                      std::string title, std::string defaultBranch,
                                                      std::vector<std::string> preservePatterns) const {
    const std::string branch = branchName(key, title);
    const std::string leaf = branch.substr(std::string("didid/").size());
    const std::string path = (fs::path(worktreesRoot) / repoFolderName(repo) / leaf).string();

    std::error_code ec;
    fs::path resolved = fs::canonical(repo, ec);
    std::string resolvedRepo = repo;
    if (!ec) resolvedRepo = resolved.string();
    if (path.rfind(resolvedRepo + "/", 0) == 0)
        throw GitError("worktree add", 1, "Worktree root is inside the repository.");

    if (existsAt(path)) {
        std::optional<std::string> current;
        try {
            current = co_await git.currentBranch(path);
        } catch (const GitError&) {
            // Not a worktree git can read: refused below like any other stranger.
        }
        if (current && *current == branch) co_return WorktreeInfo{path, branch, defaultBranch};
        throw GitError("worktree add", 1, path + " already exists on a different branch.");
    }

    fs::create_directories(fs::path(path).parent_path()); // throws the file system's error

    Git git = this->git;
    co_return co_await queue->run<WorktreeInfo>(
        repo, [=] { return addWorktree(git, repo, path, branch, defaultBranch, preservePatterns); });
}

asio::awaitable<std::optional<std::string>> WorktreeManager::remove(std::string repo, WorktreeInfo info,
                                                                    std::optional<std::string> patchDir) const {
    std::optional<std::string> patchPath;
    if (patchDir && existsAt(info.path)) {
        // Uncommitted work is saved before the forced removal; any failure to save it
        // stops the removal (the error reaches the caller, the worktree stays).
        auto changes = co_await git.status(info.path);
        if (!changes.empty()) {
            std::error_code ec;
            fs::create_directories(*patchDir, ec);
            co_await git.run(gitArgs("add", "-A", "-N"), info.path);
            // A patch that `git apply` takes back, whatever colours, prefixes, external
            // diff or text conversion the user's settings ask for.
            auto args = gitArgs("diff", "--binary", "--no-color", "--no-ext-diff", "--no-textconv", "--src-prefix=a/",
                                "--dst-prefix=b/", "HEAD");
            auto diff =
                co_await CommandRunner::runBytes(git.rt(), git.gitPath, std::move(args), info.path, git.environment);
            if (diff.status != 0)
                throw GitError("diff --binary --no-color --no-ext-diff --no-textconv --src-prefix=a/ --dst-prefix=b/ HEAD",
                               diff.status, diff.stderr);
            if (!diff.stdout.empty()) {
                std::string stem = info.branch;
                for (auto& c : stem)
                    if (c == '/') c = '_';
                auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
                stem += "-" + std::to_string(seconds);
                patchPath = writeNewPatchFile(*patchDir, stem, diff.stdout);
            }
        }
    }

    Git git = this->git;
    std::function<asio::awaitable<bool>()> job = [=] { return removeWorktree(git, repo, info.path, info.branch, info.base); };
    bool removed = co_await queue->run<bool>(repo, std::move(job));
    (void)removed;
    co_return patchPath;
}

asio::awaitable<void> WorktreeManager::prune(std::string repo) const {
    co_await bestEffortAsync("worktree.prune", git.run(gitArgs("worktree", "prune"), repo));
}

} // namespace didid
