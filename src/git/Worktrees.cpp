#include "git/Worktrees.h"

#include "core/files/DurableSave.h"
#include "core/files/RegularFile.h"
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
                                          std::string defaultBranch, std::vector<std::string> preservePatterns,
                                          std::optional<std::string> remote) {
    // A fetch reaches the network: it gets the network environment and a time limit,
    // so a stalled remote cannot hold every later job of this queue.
    try {
        co_await git.fetchBranch(repo, defaultBranch, remote);
    } catch (const GitError&) {
        // Offline, or a repository without a remote (or one refused): the worktree starts
        // from what is here. (A git that cannot run at all fails the add below.)
    }
    std::string base = defaultBranch;
    if (co_await git.refExists(repo, "origin/" + defaultBranch)) base = "origin/" + defaultBranch;
    auto add = gitArgs("worktree", "add", "--no-track", "-b", branch, path, "--end-of-options", base);
    if (co_await git.refExists(repo, "refs/heads/" + branch)) add = gitArgs("worktree", "add", path, branch);
    co_await git.run(std::move(add), repo, std::nullopt, 3, git.checkoutTimeoutSeconds());
    co_await CoWCopier::copyPreserved(git, repo, path, preservePatterns);
    co_return WorktreeInfo{path, branch, defaultBranch};
}

// The first line of a small file git keeps, without its line end; nothing when unreadable.
// Agents write these files: a pipe or a device in a file's place is refused, never waited on.
std::optional<std::string> linkLine(const fs::path& file) {
    auto read = RegularFile::read(file, 64 * 1024);
    if (read.result != RegularFile::Read::ok) return std::nullopt;
    std::string line = read.data.substr(0, read.data.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// A path written in one of git's link files, relative to the folder holding the file.
fs::path linkedPath(const fs::path& holder, const std::string& written) {
    fs::path p(written);
    return p.is_absolute() ? p : holder / p;
}

// The git folder all the repository's worktrees share.
std::optional<fs::path> commonGitFolder(const std::string& repo) {
    std::error_code ec;
    const fs::path dotGit = fs::path(repo) / ".git";
    fs::path gitFolder;
    if (fs::is_directory(dotGit, ec)) {
        gitFolder = dotGit;
    } else if (fs::is_regular_file(dotGit, ec)) {
        // The repository is itself a linked worktree: its entry names the shared folder.
        auto line = linkLine(dotGit);
        if (!line || !line->starts_with("gitdir: ")) return std::nullopt;
        gitFolder = linkedPath(repo, line->substr(8));
        if (auto common = linkLine(gitFolder / "commondir")) gitFolder = linkedPath(gitFolder, *common);
    } else if (fs::is_directory(fs::path(repo) / "objects", ec) && fs::exists(fs::path(repo) / "HEAD", ec)) {
        gitFolder = repo; // bare
    } else {
        return std::nullopt;
    }
    auto real = fs::canonical(gitFolder, ec);
    if (ec) return std::nullopt;
    return real;
}

// The queued part of restore.
asio::awaitable<bool> restoreWorktree(Git git, std::string repo, WorktreeInfo info,
                                      std::vector<std::string> preservePatterns) {
    auto link = co_await git.rt().offload([repo, path = info.path] { return WorktreeLink::check(repo, path); });
    if (link.state == WorktreeLink::State::linked) co_return true;
    if (link.state == WorktreeLink::State::foreign) throw GitError("worktree add", 1, link.problem);
    std::error_code ec;
    fs::remove(info.path, ec); // an empty folder only: one with anything in it is foreign
    fs::create_directories(fs::path(info.path).parent_path());
    // The lost folder's entry would hold its branch as checked out.
    co_await git.run(gitArgs("worktree", "prune"), repo);
    if (co_await git.refExists(repo, "refs/heads/" + info.branch)) {
        co_await git.run(gitArgs("worktree", "add", info.path, info.branch), repo, std::nullopt, 3,
                         git.checkoutTimeoutSeconds());
    } else {
        std::string base = info.base;
        if (co_await git.refExists(repo, "origin/" + base)) base = "origin/" + base;
        co_await git.run(gitArgs("worktree", "add", "--no-track", "-b", info.branch, info.path, "--end-of-options", base),
                         repo, std::nullopt, 3, git.checkoutTimeoutSeconds());
    }
    co_await CoWCopier::copyPreserved(git, repo, info.path, preservePatterns);
    co_return true;
}

// The queued part of remove.
asio::awaitable<bool> removeWorktree(Git git, std::string repo, std::string path, std::string branch, std::string base) {
    std::error_code ec;
    // An empty folder left where the checkout was is no worktree git would remove.
    if (fs::is_directory(path, ec) && fs::is_empty(path, ec)) fs::remove(path, ec);
    if (existsAt(path))
        co_await git.run(gitArgs("worktree", "remove", "--force", path), repo, std::nullopt, 3, git.checkoutTimeoutSeconds());
    co_await bestEffortAsync("worktree.prune", git.run(gitArgs("worktree", "prune"), repo));
    if (co_await git.isMerged(repo, branch, base)) {
        // A merged branch left behind costs nothing; the worktree is gone either way.
        co_await bestEffortAsync("worktree.deleteBranch", git.run(gitArgs("branch", "-D", branch), repo));
    }
    co_return true;
}

// The queued part of prune.
asio::awaitable<bool> pruneWorktrees(Git git, std::string repo) {
    co_await git.run(gitArgs("worktree", "prune"), repo);
    co_return true;
}

} // namespace

WorktreeLink WorktreeLink::check(const std::string& repo, const std::string& worktree) {
    std::error_code ec;
    const fs::path folder(worktree);
    auto foreignBecause = [&](const std::string& why) {
        return WorktreeLink{State::foreign, worktree + " is not a worktree of " + repo + ": " + why};
    };
    auto st = fs::symlink_status(folder, ec);
    if (!fs::exists(st)) return {State::missing, "The worktree " + worktree + " is missing."};
    if (!fs::is_directory(st)) return foreignBecause("it is not a folder.");
    if (fs::is_empty(folder, ec) && !ec) return {State::missing, "The worktree " + worktree + " is empty."};
    const fs::path dotGit = folder / ".git";
    auto gst = fs::symlink_status(dotGit, ec);
    if (!fs::exists(gst)) return foreignBecause("it has no .git file.");
    if (!fs::is_regular_file(gst)) return foreignBecause("its .git is not a file.");
    auto line = linkLine(dotGit);
    if (!line || !line->starts_with("gitdir: ")) return foreignBecause("its .git file names no git folder.");
    auto common = commonGitFolder(repo);
    if (!common) return foreignBecause("the repository's git folder was not found.");
    auto entry = fs::canonical(linkedPath(folder, line->substr(8)), ec);
    if (ec || entry.parent_path() != *common / "worktrees")
        return foreignBecause("its .git file points to another git folder.");
    // git takes the entry's commondir for the repository itself (its settings, refs and
    // objects); without one the entry would be a repository of its own.
    auto shared = linkLine(entry / "commondir");
    if (!shared) return foreignBecause("the repository's entry for it names no repository.");
    auto sharedFolder = fs::canonical(linkedPath(entry, *shared), ec);
    if (ec || sharedFolder != *common) return foreignBecause("the repository's entry for it points to another repository.");
    auto back = linkLine(entry / "gitdir");
    if (!back) return foreignBecause("the repository has no entry for it.");
    auto named = fs::canonical(linkedPath(entry, *back), ec);
    auto self = fs::canonical(dotGit, ec);
    if (named != self) return foreignBecause("the repository's entry names another folder.");
    return {State::linked, ""};
}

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
                                                      std::vector<std::string> preservePatterns,
                                                      std::optional<std::string> remote) const {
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
        repo, [=] { return addWorktree(git, repo, path, branch, defaultBranch, preservePatterns, remote); });
}

asio::awaitable<void> WorktreeManager::verify(std::string repo, std::string worktree) const {
    auto link = co_await git.rt().offload([repo, worktree] { return WorktreeLink::check(repo, worktree); });
    if (link.state != WorktreeLink::State::linked) throw GitError("worktree", 1, link.problem);
}

asio::awaitable<std::string> WorktreeManager::changes(std::string repo, std::string worktree, std::string base) const {
    co_await verify(repo, worktree);
    std::string point = co_await git.compareBase(worktree, std::move(base));
    co_return co_await git.diffAgainst(std::move(point), std::move(worktree));
}

asio::awaitable<void> WorktreeManager::restore(std::string repo, WorktreeInfo info,
                                               std::vector<std::string> preservePatterns) const {
    Git git = this->git;
    co_await queue->run<bool>(repo, [=] { return restoreWorktree(git, repo, info, preservePatterns); });
}

asio::awaitable<std::optional<std::string>> WorktreeManager::remove(std::string repo, WorktreeInfo info,
                                                                    std::optional<std::string> patchDir) const {
    std::optional<std::string> patchPath;
    auto link = co_await git.rt().offload([repo, path = info.path] { return WorktreeLink::check(repo, path); });
    if (link.state == WorktreeLink::State::foreign) throw GitError("worktree remove", 1, link.problem);
    const Git& inside = git;
    if (patchDir && link.state == WorktreeLink::State::linked) {
        // Uncommitted work is saved before the forced removal; any failure to save it
        // stops the removal (the error reaches the caller, the worktree stays).
        auto changes = co_await inside.status(info.path);
        if (!changes.empty()) {
            std::error_code ec;
            fs::create_directories(*patchDir, ec);
            co_await inside.stageAll(info.path, true);
            // A patch that `git apply` takes back, whatever colours, prefixes, external
            // diff or text conversion the user's settings ask for.
            auto args = gitArgs("diff", "--binary", "--no-color", "--no-ext-diff", "--no-textconv", "--src-prefix=a/",
                                "--dst-prefix=b/", "HEAD");
            auto started = co_await inside.invocation(args, info.path);
            const double limit = inside.limitSeconds(std::nullopt);
            auto diff = co_await CommandRunner::runBytes(inside.rt(), inside.gitPath, std::move(started.arguments),
                                                         info.path, std::move(started.environment), std::nullopt, limit);
            Git::requireAnswer(diff, args, info.path, limit);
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
    Git git = this->git;
    std::function<asio::awaitable<bool>()> job = [=] { return pruneWorktrees(git, repo); };
    co_await queue->run<bool>(repo, std::move(job));
}

} // namespace didid
