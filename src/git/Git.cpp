#include "git/Git.h"

#include "core/text/TextUtil.h"
#include "core/util/BestEffort.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <stdexcept>

namespace didid {

namespace {

std::string joined(const std::vector<std::string>& arguments) {
    std::string out;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i) out += ' ';
        out += arguments[i];
    }
    return out;
}

// The one way a probe is allowed to fail: git ran and answered "no" with `status`. Any
// other failure (git missing, a fatal error, a signal) is the caller's to hear about.
void rethrowUnlessStatus(const GitError& error, int status) {
    if (error.status() != status) throw error;
}

} // namespace

asio::awaitable<void> commitStaged(const Git& git, std::string folder, std::string message,
                                   std::optional<std::vector<std::string>> paths) {
    // With nothing staged git would print the whole status, looking inside submodules.
    auto check = gitArgs("diff", "--cached", "--quiet");
    // The message goes on standard input: one longer than the argument list allows still commits.
    auto commit = gitArgs("commit", "-F", "-");
    if (paths) {
        for (auto* args : {&check, &commit}) {
            args->push_back("--");
            args->insert(args->end(), paths->begin(), paths->end());
        }
    }
    bool staged = false;
    try {
        co_await git.run(std::move(check), folder, std::nullopt, 3);
    } catch (const GitError& e) {
        rethrowUnlessStatus(e, 1); // staged changes
        staged = true;
    }
    if (!staged) throw GitError("commit", 1, "nothing to commit, working tree clean");
    co_await git.run(std::move(commit), folder, std::move(message));
}

std::vector<std::string> outputLines(std::string_view output) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string_view::npos) end = output.size();
        if (end > start) out.emplace_back(output.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::vector<std::string> nulRecords(std::string_view output) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= output.size()) {
        size_t end = output.find('\0', start);
        if (end == std::string_view::npos) end = output.size();
        if (end > start) out.emplace_back(output.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

Runtime& Git::rt() const {
    if (!runtime) throw std::logic_error("Git has no runtime to run on.");
    return *runtime;
}

Environment Git::network() const {
    Environment base = environment ? *environment : processEnvironment();
    if (base.count("GIT_SSH_COMMAND")) return {};
    return {{"GIT_SSH_COMMAND", "ssh -o BatchMode=yes -o ConnectTimeout=15"}};
}

asio::awaitable<Environment> Git::environmentFor(std::vector<std::string> arguments, std::string folder,
                                                 Environment extraEnv) const {
    co_return (co_await invocation(std::move(arguments), std::move(folder), std::move(extraEnv))).environment;
}

double Git::limitSeconds(std::optional<double> timeout) const {
    return timeout ? *timeout : std::chrono::duration<double>(localTimeout).count();
}

void Git::requireAnswer(const CommandRunner::Result& result, const std::vector<std::string>& arguments,
                        const std::string& folder, double limitSeconds) {
    if (!result.timedOut) return;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3g", limitSeconds);
    // Named by its subcommand (and that one's own, as in "worktree prune"), not its options.
    std::vector<std::string> named;
    for (size_t i = 0; i < arguments.size() && named.size() < 2; ++i) {
        if (arguments[i] == "-c" || arguments[i] == "-C") {
            if (!named.empty()) break;
            ++i;
        } else if (arguments[i].starts_with("-")) {
            if (!named.empty()) break;
        } else {
            named.push_back(arguments[i]);
            if (named.front() != "worktree") break;
        }
    }
    std::string sentence = "git " + joined(named) + " did not answer within " + seconds + " s";
    // The remote may be slow; a command answered from the disk that hangs is one that
    // cannot read the repository.
    const bool network = !named.empty() && (named[0] == "fetch" || named[0] == "pull" || named[0] == "push");
    sentence += network ? "." : ", so " + folder + " could not be read.";
    throw GitError(joined(arguments), result.status, sentence);
}

asio::awaitable<std::string> Git::run(std::vector<std::string> arguments, std::string in,
                                      std::optional<std::string> input, int retries, std::optional<double> timeout,
                                      Environment extraEnv) const {
    Invocation started = co_await invocation(arguments, in, std::move(extraEnv));
    const double limit = limitSeconds(timeout);
    for (int attempt = 0;; ++attempt) {
        auto result = co_await CommandRunner::run(rt(), gitPath, started.arguments, in, started.environment, input, limit);
        requireAnswer(result, arguments, in, limit);
        if (result.status == 0) co_return std::move(result.stdout);
        GitError error(joined(arguments), result.status, std::move(result.stderr));
        if (!error.isIndexLock() || attempt >= retries) throw error;
        co_await rt().scheduler().sleep(std::chrono::milliseconds(250 * (attempt + 1)));
    }
}

// MARK: Repository basics

asio::awaitable<bool> Git::isRepo(std::string folder) const {
    if (folder.empty() || folder.front() != '/') co_return false;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) co_return false;
    std::string out;
    try {
        out = co_await run(gitArgs("rev-parse", "--is-inside-work-tree"), folder);
    } catch (const GitError& e) {
        // git's own answer for a folder outside every work tree; an unsafe owner, a broken
        // configuration or a missing object is a failure to tell, not a "no".
        if (e.status() != 128 || e.stderrText().find("not a git repository") == std::string::npos) throw;
        co_return false;
    }
    co_return trimmed(out) == "true";
}

asio::awaitable<std::string> Git::topLevel(std::string folder) const {
    auto out = trimmed(co_await run(gitArgs("rev-parse", "--show-toplevel"), folder));
    if (out.empty() || out.front() != '/')
        throw GitError("rev-parse --show-toplevel", 1, "No repository folder for " + folder);
    co_return out;
}

asio::awaitable<std::string> Git::currentBranch(std::string folder) const {
    co_return trimmed(co_await run(gitArgs("rev-parse", "--abbrev-ref", "HEAD"), folder));
}

asio::awaitable<std::string> Git::defaultBranch(std::string folder) const {
    std::optional<std::string> symbolic;
    try {
        symbolic = co_await run(gitArgs("symbolic-ref", "--quiet", "refs/remotes/origin/HEAD"), folder);
    } catch (const GitError& e) {
        rethrowUnlessStatus(e, 1); // no remote default
    }
    if (symbolic) {
        std::string name = trimmed(*symbolic);
        const std::string prefix = "refs/remotes/origin/";
        for (size_t at; (at = name.find(prefix)) != std::string::npos;) name.erase(at, prefix.size());
        if (!name.empty()) co_return name;
    }
    for (const std::string& name : gitArgs("main", "master", "trunk", "develop")) {
        bool found = false;
        try {
            co_await run(gitArgs("rev-parse", "--verify", "--quiet", name), folder);
            found = true;
        } catch (const GitError& e) {
            rethrowUnlessStatus(e, 1); // no such branch
        }
        if (found) co_return name;
    }
    // The branch HEAD names, even before its first commit.
    std::optional<std::string> current;
    try {
        current = trimmed(co_await run(gitArgs("symbolic-ref", "--quiet", "--short", "HEAD"), folder));
    } catch (const GitError& e) {
        rethrowUnlessStatus(e, 1); // detached HEAD
    }
    if (current && !current->empty()) co_return *current;
    co_return "main";
}

asio::awaitable<std::optional<std::string>> Git::remoteURL(std::string folder) const {
    try {
        // The setting as written: `remote get-url` would apply a URL rewrite, which the
        // repository's own settings (agents') may hold.
        co_return trimmed(co_await run(gitArgs("config", "--get", "remote.origin.url"), folder));
    } catch (const GitError& e) {
        rethrowUnlessStatus(e, 1); // origin has no URL
    }
    co_return std::nullopt;
}

asio::awaitable<bool> Git::refExists(std::string folder, std::string ref) const {
    try {
        co_await run(gitArgs("rev-parse", "--verify", "--quiet", "--end-of-options", ref), folder);
        co_return true;
    } catch (const GitError& e) {
        rethrowUnlessStatus(e, 1); // not a ref
    }
    co_return false;
}

asio::awaitable<std::string> Git::mergeBase(std::string folder, std::string first, std::string second) const {
    co_return trimmed(co_await run(gitArgs("merge-base", "--end-of-options", first, second), folder));
}

asio::awaitable<std::vector<std::string>> Git::status(std::string folder) const {
    co_return outputLines(co_await run(gitArgs("status", "--porcelain"), folder));
}

asio::awaitable<bool> Git::hasUncommittedChanges(std::string folder) const {
    co_return !(co_await status(folder)).empty();
}

asio::awaitable<std::vector<std::string>> Git::untrackedFiles(std::string folder) const {
    // NUL-separated, so names with spaces, quotes or non-ASCII characters arrive as
    // they are instead of C-quoted.
    co_return nulRecords(co_await run(gitArgs("ls-files", "--others", "--exclude-standard", "-z"), folder));
}

asio::awaitable<std::vector<std::string>> Git::listFiles(std::string folder,
                                                       std::optional<double> timeoutSeconds) const {
    co_return nulRecords(co_await run(gitArgs("ls-files", "--cached", "--others", "--exclude-standard", "-z"), folder,
                                      std::nullopt, 0, timeoutSeconds));
}

asio::awaitable<std::string> Git::diffAgainst(std::string base, std::string in) const {
    std::string start = base;
    try {
        start = co_await mergeBase(in, "HEAD", base);
    } catch (const GitError&) {
        // No common history (or no such base): the diff is taken against the base itself,
        // which fails on its own if git cannot run at all.
        start = base;
    }
    std::string text = co_await run(gitArgs("diff", "--no-color", "--no-ext-diff", "-M", "--end-of-options", start), in, std::nullopt, 0);
    std::string added = co_await untrackedDiffs(in, 200, std::nullopt);
    co_return text + added;
}

asio::awaitable<std::string> Git::untrackedDiffs(std::string folder, size_t limit,
                                                 std::optional<double> timeoutSeconds) const {
    auto untracked = co_await untrackedFiles(folder);
    if (untracked.size() > limit) untracked.resize(limit);
    std::string text;
    auto env = co_await environmentFor(gitArgs("diff"), folder);
    for (const auto& file : untracked) {
        // A file above the limit shows as binary: git never hands its whole text over.
        auto args = gitArgs("-c", "core.bigFileThreshold=" + std::to_string(untrackedDiffBytes), "diff", "--no-color",
                            "--no-index", "--", "/dev/null", file);
        const double limit = limitSeconds(timeoutSeconds);
        auto r = co_await CommandRunner::run(rt(), gitPath, commandLine(args), folder, env, std::nullopt, limit);
        requireAnswer(r, args, folder, limit);
        text += r.stdout;
    }
    co_return text;
}

asio::awaitable<void> Git::stageAll(std::string folder, bool intentOnly) const {
    // What differs from the index (unmerged paths too; a rename as its two paths), and the
    // untracked files the ignore rules keep.
    auto listed = nulRecords(co_await run(gitArgs("diff", "--name-only", "--no-renames", "-z"), folder));
    auto untracked = co_await untrackedFiles(folder);
    listed.insert(listed.end(), untracked.begin(), untracked.end());
    if (listed.empty()) co_return;
    std::string paths;
    for (const auto& path : listed) paths += path + '\0';
    auto args = gitArgs("--literal-pathspecs", "add", "-A", "--pathspec-from-file=-", "--pathspec-file-nul");
    if (intentOnly) args.insert(args.begin() + 3, "-N");
    co_await run(std::move(args), folder, std::move(paths));
}

asio::awaitable<void> Git::commitAll(std::string folder, std::string message) const {
    co_await stageAll(folder);
    co_await commitStaged(*this, folder, message, std::nullopt);
}

asio::awaitable<void> Git::push(std::string folder, std::string branch, std::optional<std::string> registered) const {
    co_await pushBranch(*this, folder, branch, std::move(registered), true);
}

asio::awaitable<bool> Git::isMerged(std::string folder, std::string branch, std::string into) const {
    std::string out;
    try {
        out = co_await run(gitArgs("branch", "--merged", into, "--format=%(refname:short)"), folder);
    } catch (const GitError&) {
        // An unknown target counts as not merged: the branch is kept, never lost.
        out.clear();
    }
    for (const auto& line : outputLines(out))
        if (trimmedBytes(line, spacesAndTabs) == branch) co_return true;
    co_return false;
}

asio::awaitable<std::vector<std::string>> Git::log(std::string folder, std::string range, int64_t limit) const {
    co_return outputLines(co_await run(gitArgs("log", "--oneline", "-n", std::to_string(limit), "--end-of-options", range), folder));
}

} // namespace didid
