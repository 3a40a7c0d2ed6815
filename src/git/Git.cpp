#include "git/Git.h"

#include "core/text/TextUtil.h"

#include <algorithm>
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

// Where the subcommand is: after the options that go before it ("-c" and "-C" take a value).
size_t subcommandIndex(const std::vector<std::string>& arguments) {
    size_t i = 0;
    while (i < arguments.size() && arguments[i].starts_with("-")) i += (arguments[i] == "-c" || arguments[i] == "-C") ? 2 : 1;
    return i;
}

// Settings that name a program: filter drivers, signing programs, credential helpers, the
// password prompt, ssh, the git protocol's proxy, and the programs a remote starts.
// (Section and variable names are matched lowercased.)
constexpr const char* programSettings =
    R"(^(filter\..*\.(clean|smudge|process)|gpg\.(.*\.)?program|gpg\.ssh\.defaultkeycommand|credential\.(.*\.)?helper|core\.(askpass|sshcommand|gitproxy)|remote\..*\.(uploadpack|receivepack))$)";

// git's own value of a program setting that nobody set.
std::string programDefault(std::string_view key) {
    if (key == "gpg.program" || key == "gpg.openpgp.program") return "gpg";
    if (key == "gpg.x509.program") return "gpgsm";
    if (key == "gpg.ssh.program") return "ssh-keygen";
    if (key == "core.sshcommand") return "ssh";
    return "";
}

// The programs a folder's own configuration names, and what runs in their place.
struct Replacements {
    // Given to git as settings of the command line, which come last and so win.
    std::vector<std::pair<std::string, std::string>> settings;
    // A remote's programs: git takes the first value it reads (the repository's before
    // ours), so they are given as options of fetch, pull and push instead.
    std::optional<std::string> uploadPack;
    std::optional<std::string> receivePack;
    // The proxy list also takes the first match: the environment's (empty) proxy wins over it.
    bool proxy = false;
};

asio::awaitable<Replacements> repositoryPrograms(const Git& git, std::string folder) {
    Replacements out;
    auto args = gitArgs("config", "--show-scope", "-z", "--get-regexp", programSettings);
    auto result = co_await CommandRunner::run(git.rt(), git.gitPath, args, folder, git.environment);
    // Status 1: none is set anywhere.
    if (result.status != 0 && result.status != 1) throw GitError(joined(args), result.status, std::move(result.stderr));
    struct Setting {
        bool repositoryLevel = false;
        std::vector<std::string> userValues;
    };
    std::map<std::string, Setting> settings;
    // Credential helpers are one list over every key naming one; an empty value clears it all.
    std::vector<std::pair<std::string, std::string>> userHelpers;
    bool helperFromRepository = false;
    auto records = nulRecords(result.stdout);
    for (size_t i = 0; i + 1 < records.size(); i += 2) {
        const std::string& scope = records[i];
        const std::string& entry = records[i + 1];
        size_t nl = entry.find('\n');
        std::string key = entry.substr(0, nl);
        std::string value = nl == std::string::npos ? "" : entry.substr(nl + 1);
        // The command line and environment are the user's; anything else may be a file agents write.
        bool user = scope == "system" || scope == "global" || scope == "command";
        if (key.starts_with("credential.") && key.ends_with(".helper")) {
            if (user)
                userHelpers.emplace_back(key, value);
            else
                helperFromRepository = true;
            continue;
        }
        auto& setting = settings[key];
        if (user)
            setting.userValues.push_back(value);
        else
            setting.repositoryLevel = true;
    }
    auto usersFirst = [&](const std::string& key, const char* fallback) {
        auto it = settings.find(key);
        return it != settings.end() && !it->second.userValues.empty() ? it->second.userValues.front() : std::string(fallback);
    };
    for (const auto& [key, setting] : settings) {
        if (!setting.repositoryLevel) continue;
        if (key.starts_with("remote.") && key.ends_with(".uploadpack"))
            out.uploadPack = usersFirst("remote.origin.uploadpack", "git-upload-pack");
        else if (key.starts_with("remote.") && key.ends_with(".receivepack"))
            out.receivePack = usersFirst("remote.origin.receivepack", "git-receive-pack");
        else if (key == "core.gitproxy")
            out.proxy = true;
        else
            out.settings.emplace_back(key, setting.userValues.empty() ? programDefault(key) : setting.userValues.back());
    }
    if (helperFromRepository) {
        out.settings.emplace_back("credential.helper", "");
        out.settings.insert(out.settings.end(), userHelpers.begin(), userHelpers.end());
    }
    co_return out;
}

} // namespace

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

std::vector<std::string> Git::commandLine(std::vector<std::string> arguments) const {
    size_t at = subcommandIndex(arguments);
    const std::string subcommand = at < arguments.size() ? arguments[at] : std::string();
    if (subcommand == "diff" || subcommand == "show" || subcommand == "log") {
        auto off = gitArgs("--no-ext-diff", "--no-textconv");
        if (subcommand != "diff") off.push_back("--no-show-signature");
        arguments.insert(arguments.begin() + std::ptrdiff_t(at) + 1, off.begin(), off.end());
    }
    return arguments;
}

asio::awaitable<Git::Invocation> Git::invocation(std::vector<std::string> arguments, std::string folder,
                                                 Environment extraEnv) const {
    Invocation out;
    Environment& env = out.environment;
    env = environment ? *environment : processEnvironment();
    for (auto& [k, v] : extraEnv) env[k] = v;
    auto found = co_await repositoryPrograms(*this, folder);
    // No hook runs: the hooks folder and core.hooksPath are files agents write, and nothing
    // tells the CEO's hook from one an agent left.
    std::vector<std::pair<std::string, std::string>> settings = {{"core.fsmonitor", "false"}, {"core.hooksPath", "/dev/null"}};
    for (auto& setting : found.settings) settings.push_back(std::move(setting));
    // Added after any the environment holds already, so these win.
    int64_t count = 0;
    if (auto it = env.find("GIT_CONFIG_COUNT"); it != env.end()) count = std::max<int64_t>(0, std::atoll(it->second.c_str()));
    for (auto& [key, value] : settings) {
        env["GIT_CONFIG_KEY_" + std::to_string(count)] = key;
        env["GIT_CONFIG_VALUE_" + std::to_string(count)] = value;
        ++count;
    }
    env["GIT_CONFIG_COUNT"] = std::to_string(count);
    // Ordinary remotes only: "ext::" runs any command, whatever protocol.ext.allow says.
    // (The variable overrides every protocol setting; the user's own is kept.)
    if (!env.count("GIT_ALLOW_PROTOCOL")) env["GIT_ALLOW_PROTOCOL"] = "file:git:http:https:ssh";
    if (found.proxy && !env.count("GIT_PROXY_COMMAND")) env["GIT_PROXY_COMMAND"] = "";

    out.arguments = commandLine(std::move(arguments));
    size_t at = subcommandIndex(out.arguments);
    const std::string subcommand = at < out.arguments.size() ? out.arguments[at] : std::string();
    std::optional<std::string> option;
    if ((subcommand == "fetch" || subcommand == "pull") && found.uploadPack) option = "--upload-pack=" + *found.uploadPack;
    if (subcommand == "push" && found.receivePack) option = "--receive-pack=" + *found.receivePack;
    if (option) out.arguments.insert(out.arguments.begin() + std::ptrdiff_t(at) + 1, *option);
    co_return out;
}

asio::awaitable<Environment> Git::environmentFor(std::vector<std::string> arguments, std::string folder,
                                                 Environment extraEnv) const {
    co_return (co_await invocation(std::move(arguments), std::move(folder), std::move(extraEnv))).environment;
}

asio::awaitable<std::string> Git::run(std::vector<std::string> arguments, std::string in,
                                      std::optional<std::string> input, int retries, std::optional<double> timeout,
                                      Environment extraEnv) const {
    Invocation started = co_await invocation(arguments, in, std::move(extraEnv));
    for (int attempt = 0;; ++attempt) {
        auto result = co_await CommandRunner::run(rt(), gitPath, started.arguments, in, started.environment, input, timeout);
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
        co_return trimmed(co_await run(gitArgs("remote", "get-url", "origin"), folder));
    } catch (const GitError& e) {
        rethrowUnlessStatus(e, 2); // no remote named origin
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
        auto r = co_await CommandRunner::run(rt(), gitPath, commandLine(std::move(args)), folder, env,
                                             std::nullopt, timeoutSeconds);
        text += r.stdout;
    }
    co_return text;
}

asio::awaitable<void> Git::commitAll(std::string folder, std::string message) const {
    co_await run(gitArgs("add", "-A"), folder);
    co_await run(gitArgs("commit", "-m", message), folder);
}

asio::awaitable<void> Git::push(std::string folder, std::string branch) const {
    // A push reaches the network: no prompt and a time limit, so it cannot hang.
    co_await run(gitArgs("push", "-u", "--end-of-options", "origin", branch), folder, std::nullopt, 0, networkTimeoutSeconds(), network());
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
