#pragma once

#include "git/CommandRunner.h"
#include "git/GitError.h"
#include "git/RepoRecords.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace didid {

// The git wrapper: which executable, which environment, and the runtime its processes and
// pauses run on. Every operation is a coroutine whose first argument is the repository (or
// worktree) folder, git's working folder. The value must outlive the operations it starts. Refs and branch names from
// callers follow "--end-of-options", so one beginning with "-" is never read as an option.
struct Git {
    std::string gitPath = "/usr/bin/git";
    // The complete environment for git; absent means this process's own.
    std::optional<Environment> environment;
    // Time limit of commands that reach the network (fetch, pull, push).
    std::chrono::milliseconds networkTimeout{std::chrono::seconds(120)};
    // Time limit of every other command (and of the settings lookup before each): git
    // answers them from the disk, so one still running is stuck, on a pipe an agent put
    // in place of a file git reads, say.
    std::chrono::milliseconds localTimeout{std::chrono::seconds(60)};
    // Commands that write a whole checkout (worktree add and remove, switch).
    std::chrono::milliseconds checkoutTimeout{std::chrono::seconds(600)};
    // Required: where the processes, their time limits and the retry pauses run.
    Runtime* runtime = nullptr;
    // Where the private mirrors live, one bare repository per registered URL (in the
    // application's support folder). Fetch, pull and push reach the network only from a
    // mirror, whose configuration only this application writes; objects move between it
    // and the repository by local commands. Empty: they refuse, reaching nothing.
    std::string mirrorFolder;

    Runtime& rt() const;

    static constexpr std::string_view emptyTree = "4b825dc642cb6eb9a060e54bf8d69288fbee4904";

    // Extra environment of network commands: SSH that never prompts and gives up
    // connecting after 15 seconds, unless the user set GIT_SSH_COMMAND.
    Environment network() const;
    double networkTimeoutSeconds() const { return std::chrono::duration<double>(networkTimeout).count(); }
    double checkoutTimeoutSeconds() const { return std::chrono::duration<double>(checkoutTimeout).count(); }
    // `timeout` when given, else localTimeout.
    double limitSeconds(std::optional<double> timeout) const;
    // Throws GitError, the command and `folder` named, when the time limit ended the command:
    // "… did not answer within N s".
    static void requireAnswer(const CommandRunner::Result& result, const std::vector<std::string>& arguments,
                              const std::string& folder, double limitSeconds);

    // The arguments git is started with: a diff, show or log never runs an external diff,
    // a text conversion or a signature check, and neither they nor a status look inside a
    // submodule; fetch, pull and push never enter one. (GitPolicy.cpp)
    std::vector<std::string> commandLine(std::vector<std::string> arguments) const;

    // One git command as it is started: its arguments and its complete environment.
    struct Invocation {
        std::vector<std::string> arguments;
        Environment environment;
    };
    // How git runs `arguments` in `folder`. Agents write every folder git runs in (a task's
    // worktree, and the repository whose shared configuration it writes), so no program
    // that folder's configuration names ever starts: hooks and fsmonitor are off, no network
    // is reached (GIT_ALLOW_PROTOCOL=file: local paths only; fetch, pull and push talk to the
    // remote from a mirror), git never enters a submodule (whose own
    // configuration names its own programs), nothing is signed, and each program setting
    // the repository's own files set (filters, signing, credentials, the password prompt,
    // ssh, proxies, upload-pack, receive-pack, the alternates' ref lister) is put back to
    // the user's (system or global) value or git's own. The work tree of a checkout is the
    // checkout, whatever core.worktree or core.bare say. The settings are read afresh for
    // every command, since filter names are free. Throws GitError when they cannot be
    // read, and when a file of the repository's includes another: an include may apply
    // only on another branch or in another worktree, out of this lookup's sight. A network
    // command (fetch, pull, push, ls-remote, clone) is refused, the setting and file named,
    // while the repository's or a worktree's own files set where the network goes or what
    // it trusts (proxies, certificates, cookies, headers, credentials, URL rewrites, ssh,
    // protocols): those are the user's alone.
    asio::awaitable<Invocation> invocation(std::vector<std::string> arguments, std::string folder,
                                           Environment extraEnv = {}) const;
    // How git runs `arguments` in the private mirror `mirror`: nothing of the repository's
    // applies, the same fixed settings as invocation(). Only a `network` command may reach
    // a remote; any other is local (GIT_ALLOW_PROTOCOL=file). (GitPolicy.cpp)
    Invocation mirrorInvocation(std::vector<std::string> arguments, const std::string& mirror, bool network,
                                Environment extraEnv = {}) const;
    // The mirror of `url`, made on first use and filled from `repo`'s notes of the remote
    // (origin/…) by a local fetch, so the first network fetch brings only what is new.
    asio::awaitable<std::string> mirrorFor(std::string url, std::string repo) const;
    // Runs git in a mirror; returns standard output of a zero exit, else throws GitError.
    asio::awaitable<std::string> runInMirror(std::vector<std::string> arguments, std::string mirror, bool network,
                                             double timeoutSeconds, Environment extraEnv = {}) const;
    // Where a fetch, pull or push from `folder` goes: `registered`, the URL the CEO
    // registered with the repository, given to git on the command line, never as origin,
    // whose URL agents can change. Throws GitError when none is registered, when the
    // repository's own settings would send the URL elsewhere (a remote named by it), and
    // when they hold a network setting that invocation() refuses.
    asio::awaitable<std::string> remoteFor(std::string folder, std::optional<std::string> registered) const;
    // Whether git would reach `url` through the file system.
    static bool isLocalRemote(const std::string& url);
    // The environment of invocation(): for programs that run git themselves (gh).
    asio::awaitable<Environment> environmentFor(std::vector<std::string> arguments, std::string folder,
                                                Environment extraEnv = {}) const;
    // Runs git; returns standard output of a zero exit, else throws GitError, retrying
    // a held index lock after 250, 500, 750 ms (scheduler time) … up to `retries` times.
    // `timeout` in seconds; localTimeout when absent.
    asio::awaitable<std::string> run(std::vector<std::string> arguments, std::string in,
                                     std::optional<std::string> input = std::nullopt, int retries = 3,
                                     std::optional<double> timeout = std::nullopt, Environment extraEnv = {}) const;

    // Repository basics. A probe answers "no" only when git said so (its documented exit
    // status for that answer); any other failure throws, so a broken git or repository is
    // never read as "absent", "clean" or "main".
    // No only on git's own "not a git repository" (or for a path that is no folder): git
    // exits 128 for every fatal error, an unsafe owner or a broken configuration too.
    asio::awaitable<bool> isRepo(std::string folder) const;
    asio::awaitable<std::string> topLevel(std::string folder) const;
    asio::awaitable<std::string> currentBranch(std::string folder) const;
    // origin's default, else main, master, trunk or develop, else the branch HEAD names,
    // else "main" (a detached HEAD).
    asio::awaitable<std::string> defaultBranch(std::string folder) const;
    // origin's URL as the settings hold it, no rewrite applied; none when it has none.
    asio::awaitable<std::optional<std::string>> remoteURL(std::string folder) const;
    asio::awaitable<bool> refExists(std::string folder, std::string ref) const;
    asio::awaitable<std::string> mergeBase(std::string folder, std::string first, std::string second) const;
    asio::awaitable<std::vector<std::string>> status(std::string folder) const;
    asio::awaitable<bool> hasUncommittedChanges(std::string folder) const;
    asio::awaitable<std::vector<std::string>> untrackedFiles(std::string folder) const;
    // Tracked files and the untracked ones the ignore rules keep, relative to `folder`, in
    // git's order; no retries, and a run longer than `timeoutSeconds` (localTimeout when
    // absent) fails like an error.
    asio::awaitable<std::vector<std::string>> listFiles(std::string folder, std::optional<double> timeoutSeconds) const;
    asio::awaitable<std::string> diffAgainst(std::string base, std::string in) const;
    // Untracked files larger than this many bytes show as binary in their diffs.
    static constexpr size_t untrackedDiffBytes = 1 << 20;
    // The diffs that show the first `limit` untracked files as added (a diff of tracked
    // changes leaves them out).
    asio::awaitable<std::string> untrackedDiffs(std::string folder, size_t limit,
                                                std::optional<double> timeoutSeconds) const;
    // Stages every change status lists (`intentOnly`: new files as intended only), naming
    // each path: `add -A` over the whole tree would look inside each submodule.
    asio::awaitable<void> stageAll(std::string folder, bool intentOnly = false) const;
    asio::awaitable<void> commitAll(std::string folder, std::string message) const;
    // Pushes `branch` to the same branch of remoteFor(folder, registered), notes it as
    // origin/<branch>, and makes that its upstream.
    asio::awaitable<void> push(std::string folder, std::string branch, std::optional<std::string> registered) const;
    asio::awaitable<bool> isMerged(std::string folder, std::string branch, std::string into) const;
    asio::awaitable<std::vector<std::string>> log(std::string folder, std::string range, int64_t limit) const;

    // Inspection.
    asio::awaitable<RepoStatus> repoStatus(std::string repo) const;
    asio::awaitable<std::vector<CommitInfo>> commits(std::string repo, std::optional<std::string> ref, int64_t limit,
                                                     int64_t skip) const;
    asio::awaitable<std::string> commitMessage(std::string repo, std::string hash) const;
    asio::awaitable<std::string> commitDiff(std::string repo, std::string hash) const;
    asio::awaitable<std::string> workingDiff(std::string repo) const;
    asio::awaitable<std::vector<BranchInfo>> branches(std::string repo) const;
    asio::awaitable<std::vector<WorktreeEntry>> worktrees(std::string repo) const;
    asio::awaitable<std::string> compareBase(std::string repo, std::string branch) const;
    asio::awaitable<DiffStat> workStat(std::string repo, std::string base) const;

    // Changes.
    asio::awaitable<std::pair<int64_t, int64_t>> aheadBehind(std::string repo, std::string first,
                                                             std::string second) const;
    asio::awaitable<void> commit(std::string repo, std::string message,
                                 std::optional<std::vector<std::string>> paths) const;
    asio::awaitable<void> discard(std::string repo, std::vector<StatusEntry> entries) const;
    asio::awaitable<void> switchBranch(std::string repo, std::string branch) const;
    // Network commands reach remoteFor(repo, registered) from its mirror (mirrorFor); what
    // they bring is noted under origin/. (GitMirror.cpp)
    asio::awaitable<void> fetch(std::string repo, std::optional<std::string> registered) const;
    // Only `branch` (quiet, no tags): before a task's worktree is made from it.
    asio::awaitable<void> fetchBranch(std::string repo, std::string branch, std::optional<std::string> registered) const;
    asio::awaitable<void> pull(std::string repo, std::optional<std::string> registered) const;
    asio::awaitable<void> pushCurrent(std::string repo, std::string branch, bool hasUpstream,
                                      std::optional<std::string> registered) const;
    asio::awaitable<void> initialize(std::string folder) const;
};

// Commits what is staged (of `paths`, when given); refuses, running no commit, when nothing is.
asio::awaitable<void> commitStaged(const Git& git, std::string folder, std::string message,
                                   std::optional<std::vector<std::string>> paths);
// Pushes `branch` as Git::push does; `track` makes origin/<branch> its upstream.
asio::awaitable<void> pushBranch(const Git& git, std::string folder, std::string branch,
                                 std::optional<std::string> registered, bool track);

// Output lines: split at line feeds, empty pieces dropped, nothing trimmed.
std::vector<std::string> outputLines(std::string_view output);
// Output records of a -z listing: split at NUL, empty pieces dropped.
std::vector<std::string> nulRecords(std::string_view output);

} // namespace didid
