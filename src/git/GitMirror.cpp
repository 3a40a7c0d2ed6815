// Fetch, pull and push. Every git process reads the repository's configuration afresh, and
// agents write that configuration, so whatever a lookup saw before a command starts says
// nothing of what the command's own processes read. The network is therefore reached only
// from a private mirror of the registered URL, a bare repository in the application's
// support folder whose configuration only this application writes; objects move between
// it and the repository by local commands, which reach no network at all.

#include "git/Git.h"

#include "core/text/TextUtil.h"
#include "core/util/BestEffort.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include <unistd.h>

namespace didid {

namespace fs = std::filesystem;

namespace {

// A mirror's folder name: the URL's FNV-1a hash, so any URL makes a plain name.
std::string mirrorKey(const std::string& url) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char ch : url) {
        hash ^= ch;
        hash *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// A name no other command of this process or another uses at the same time.
std::string uniqueSuffix() {
    static std::atomic<uint64_t> next{0};
    return std::to_string(::getpid()) + "-" + std::to_string(next++);
}

std::string joinedMirrorArgs(const std::vector<std::string>& arguments) {
    std::string out;
    for (size_t i = 0; i < arguments.size(); ++i) out += (i ? " " : "") + arguments[i];
    return out;
}

// A step of a fetch, pull or push fails as the command the CEO asked for, the registered
// URL named where git named the mirror.
asio::awaitable<void> reportedAs(std::string command, const std::string& url, const std::string& mirror,
                                 asio::awaitable<std::string> step) {
    try {
        co_await std::move(step);
    } catch (const GitError& e) {
        std::string text = e.stderrText();
        for (size_t at = 0; !mirror.empty() && (at = text.find(mirror, at)) != std::string::npos; at += url.size())
            text.replace(at, mirror.size(), url);
        throw GitError(std::move(command), e.status(), std::move(text));
    }
}

} // namespace

asio::awaitable<std::string> Git::runInMirror(std::vector<std::string> arguments, std::string mirror, bool network,
                                              double timeoutSeconds, Environment extraEnv) const {
    Invocation started = mirrorInvocation(arguments, mirror, network, std::move(extraEnv));
    auto result = co_await CommandRunner::run(rt(), gitPath, started.arguments, mirror, started.environment, std::nullopt,
                                              timeoutSeconds);
    requireAnswer(result, arguments, mirror, timeoutSeconds);
    if (result.status != 0) throw GitError(joinedMirrorArgs(arguments), result.status, std::move(result.stderr));
    co_return std::move(result.stdout);
}

asio::awaitable<std::string> Git::mirrorFor(std::string url, std::string repo) const {
    if (mirrorFolder.empty())
        throw GitError("mirror", 1, "Git has no folder for its mirrors, so nothing is fetched from or pushed to " + url + ".");
    const fs::path mirror = fs::path(mirrorFolder) / (mirrorKey(url) + ".git");
    std::error_code ec;
    if (fs::is_regular_file(fs::symlink_status(mirror / "HEAD", ec))) co_return mirror.string();
    fs::create_directories(mirrorFolder); // throws the file system's error
    fs::permissions(mirrorFolder, fs::perms::owner_all, ec);
    // Made under a name of its own and moved into place whole: a mirror in place is complete.
    fs::path made = mirror;
    made += ".new-" + uniqueSuffix();
    fs::remove_all(made, ec);
    fs::create_directories(made);
    try {
        co_await runInMirror(gitArgs("init", "-q", "--bare"), made.string(), false, limitSeconds(std::nullopt));
        // What the repository already holds of the remote need not come over the network
        // again. A repository that cannot give it (a missing object) leaves the mirror to
        // fetch everything.
        co_await bestEffortAsync("git.mirrorSeed",
                                 runInMirror(gitArgs("fetch", "--no-tags", "--quiet", "--end-of-options", repo,
                                                     "+refs/remotes/origin/*:refs/seed/*"),
                                             made.string(), false, checkoutTimeoutSeconds()));
    } catch (...) {
        fs::remove_all(made, ec);
        throw;
    }
    fs::rename(made, mirror, ec);
    // Another command made it first: that one is used.
    if (ec) fs::remove_all(made, ec);
    co_return mirror.string();
}

asio::awaitable<void> Git::fetch(std::string repo, std::optional<std::string> registered) const {
    std::string url = co_await remoteFor(repo, std::move(registered));
    std::string mirror = co_await mirrorFor(url, repo);
    const std::string command = "fetch --prune --end-of-options " + url + " +refs/heads/*:refs/remotes/origin/*";
    co_await reportedAs(command, url, mirror,
                        runInMirror(gitArgs("fetch", "--prune", "--end-of-options", url, "+refs/heads/*:refs/heads/*"), mirror,
                                    true, networkTimeoutSeconds(), network()));
    co_await reportedAs(command, url, mirror,
                        run(gitArgs("fetch", "--prune", "--end-of-options", mirror, "+refs/heads/*:refs/remotes/origin/*"), repo,
                            std::nullopt, 0, networkTimeoutSeconds()));
}

asio::awaitable<void> Git::fetchBranch(std::string repo, std::string branch, std::optional<std::string> registered) const {
    std::string url = co_await remoteFor(repo, std::move(registered));
    std::string mirror = co_await mirrorFor(url, repo);
    const std::string into = "+refs/heads/" + branch + ":refs/remotes/origin/" + branch;
    const std::string command = "fetch --no-tags --quiet --end-of-options " + url + " " + into;
    co_await reportedAs(command, url, mirror,
                        runInMirror(gitArgs("fetch", "--no-tags", "--quiet", "--end-of-options", url,
                                            "+refs/heads/" + branch + ":refs/heads/" + branch),
                                    mirror, true, networkTimeoutSeconds(), network()));
    co_await reportedAs(command, url, mirror,
                        run(gitArgs("fetch", "--no-tags", "--quiet", "--end-of-options", mirror, into), repo, std::nullopt, 0,
                            networkTimeoutSeconds()));
}

asio::awaitable<void> Git::pull(std::string repo, std::optional<std::string> registered) const {
    std::string url = co_await remoteFor(repo, std::move(registered));
    // The branch of the remote the current one follows; the same name without an upstream.
    std::string branch = trimmed(co_await run(gitArgs("symbolic-ref", "--short", "HEAD"), repo));
    try {
        std::string upstream = trimmed(co_await run(gitArgs("rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{upstream}"), repo));
        if (upstream.starts_with("origin/")) branch = upstream.substr(7);
    } catch (const GitError&) {
        // No upstream: the remote's branch of the same name.
    }
    std::string mirror = co_await mirrorFor(url, repo);
    const std::string into = "+refs/heads/" + branch + ":refs/remotes/origin/" + branch;
    const std::string command = "pull --ff-only --end-of-options " + url + " " + into;
    co_await reportedAs(command, url, mirror,
                        runInMirror(gitArgs("fetch", "--end-of-options", url, "+refs/heads/" + branch + ":refs/heads/" + branch),
                                    mirror, true, networkTimeoutSeconds(), network()));
    co_await reportedAs(command, url, mirror,
                        run(gitArgs("pull", "--ff-only", "--end-of-options", mirror, into), repo, std::nullopt, 0,
                            std::max(networkTimeoutSeconds(), checkoutTimeoutSeconds())));
}

asio::awaitable<void> pushBranch(const Git& git, std::string folder, std::string branch,
                                 std::optional<std::string> registered, bool track) {
    std::string url = co_await git.remoteFor(folder, std::move(registered));
    std::string hash = trimmed(co_await git.run(gitArgs("rev-parse", "--verify", "--end-of-options", "refs/heads/" + branch), folder));
    std::string mirror = co_await git.mirrorFor(url, folder);
    const std::string command = "push --end-of-options " + url + " " + hash + ":refs/heads/" + branch;
    // The commit goes to the mirror under a name of its own, which keeps it while the
    // mirror pushes it on. Whatever the repository's settings do with this local push, the
    // network push sends only `hash`, which the mirror has or fails without.
    const std::string outgoing = "refs/outgoing/" + uniqueSuffix();
    co_await reportedAs(command, url, mirror,
                        git.run(gitArgs("push", "--end-of-options", mirror, hash + ":" + outgoing), folder, std::nullopt, 0,
                                git.networkTimeoutSeconds()));
    std::exception_ptr failed;
    try {
        // A push reaches the network: no prompt and a time limit, so it cannot hang.
        co_await reportedAs(command, url, mirror,
                            git.runInMirror(gitArgs("push", "--end-of-options", url, hash + ":refs/heads/" + branch), mirror,
                                            true, git.networkTimeoutSeconds(), git.network()));
    } catch (...) {
        failed = std::current_exception();
    }
    co_await bestEffortAsync("git.mirrorOutgoing", git.runInMirror(gitArgs("update-ref", "-d", outgoing), mirror, false,
                                                                   git.limitSeconds(std::nullopt)));
    if (failed) std::rethrow_exception(failed);
    // The mirror's branches are the remote's as last seen.
    co_await bestEffortAsync("git.mirrorPushed", git.runInMirror(gitArgs("update-ref", "refs/heads/" + branch, hash), mirror,
                                                                 false, git.limitSeconds(std::nullopt)));
    // What a push to a named remote notes by itself.
    co_await bestEffortAsync("git.pushedRef", git.run(gitArgs("update-ref", "refs/remotes/origin/" + branch, hash), folder));
    if (track)
        co_await bestEffortAsync("git.upstream",
                                 git.run(gitArgs("branch", "--set-upstream-to=origin/" + branch, "--end-of-options", branch), folder));
}

} // namespace didid
