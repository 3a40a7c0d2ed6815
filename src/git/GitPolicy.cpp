// What every git command the application starts may run and reach. Agents write every
// folder git runs in (a task's worktree, and the repository whose shared configuration it
// writes), so the rules live here, in one place, for every invocation.

#include "git/Git.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>

namespace didid {

namespace {

// Where the subcommand is: after the options that go before it ("-c" and "-C" take a value).
size_t policySubcommandIndex(const std::vector<std::string>& arguments) {
    size_t i = 0;
    while (i < arguments.size() && arguments[i].starts_with("-")) i += (arguments[i] == "-c" || arguments[i] == "-C") ? 2 : 1;
    return i;
}

// Settings the lookup reads (section and variable names come lowercased): those that name
// a program (filter drivers, signing programs, credential helpers, the password prompt,
// ssh, the git protocol's proxy, the programs a remote starts, the alternates' ref lister),
// includes, where the work tree is, and the remotes' URLs.
constexpr const char* programSettings =
    R"(filter\..*\.(clean|smudge|process)|gpg\.(.*\.)?program|gpg\.ssh\.defaultkeycommand|credential\.(.*\.)?helper|core\.(askpass|sshcommand|gitproxy|alternaterefscommand)|remote\..*\.(uploadpack|receivepack)|include\..*|includeif\..*|core\.(worktree|bare)|remote\..*\.(url|pushurl))";

// Settings that decide where git's network goes or what it trusts: proxies, certificates,
// cookies and headers, credentials, URL rewrites, ssh and the allowed protocols.
constexpr const char* networkSettings =
    R"(https?\..*|remote\..*\.(proxy|proxyauthmethod|vcs)|url\..*|credential\..*|core\.(sshcommand|gitproxy)|ssh\..*|protocol\..*)";

bool isPolicySetting(const std::string& key) {
    static const std::regex pattern(std::string("^(") + programSettings + ")$", std::regex::extended);
    return std::regex_match(key, pattern);
}

bool isNetworkSetting(const std::string& key) {
    static const std::regex pattern(std::string("^(") + networkSettings + ")$", std::regex::extended);
    return std::regex_match(key, pattern);
}

// Subcommands that reach a remote.
bool isNetworkCommand(const std::string& subcommand) {
    return subcommand == "fetch" || subcommand == "pull" || subcommand == "push" || subcommand == "ls-remote" ||
           subcommand == "clone";
}

// git's own value of a program setting that nobody set.
std::string programDefault(std::string_view key) {
    if (key == "gpg.program" || key == "gpg.openpgp.program") return "gpg";
    if (key == "gpg.x509.program") return "gpgsm";
    if (key == "gpg.ssh.program") return "ssh-keygen";
    if (key == "core.sshcommand") return "ssh";
    return ""; // core.alternaterefscommand: the alternates' refs are listed by git itself
}

bool isProgramSetting(const std::string& key) {
    return !(key.starts_with("include.") || key.starts_with("includeif.") || key == "core.worktree" ||
             key == "core.bare" || (key.starts_with("remote.") && (key.ends_with(".url") || key.ends_with(".pushurl"))));
}

// What a folder's own configuration holds, and what runs in its place.
struct Found {
    // Given to git as settings of the command line, which come last and so win.
    std::vector<std::pair<std::string, std::string>> settings;
    // A remote's programs: git takes the first value it reads (the repository's before
    // ours), so they are given as options of fetch, pull and push instead.
    std::optional<std::string> uploadPack;
    std::optional<std::string> receivePack;
    // The proxy list also takes the first match: the environment's (empty) proxy wins over it.
    bool proxy = false;
    // The first include in a file of the repository's: "<file> includes <what>".
    std::optional<std::string> include;
    // core.worktree or core.bare in the repository's own settings.
    bool workTreeMoved = false;
    struct Entry {
        std::string key, value, file;
    };
    // The first network setting of the repository's own files (its or a worktree's).
    std::optional<Entry> network;
    // The repository's own remote URL settings, with the file of each.
    std::vector<Entry> remoteURLs;
    // origin's URL as the settings give it (any file), first value.
    std::optional<std::string> origin;
};

// A boolean setting's "yes" (a key without a value is one too).
bool gitTrue(std::string value) {
    for (auto& ch : value) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return value.empty() || value == "true" || value == "yes" || value == "on" || value == "1";
}

std::string joinedArgs(const std::vector<std::string>& arguments) {
    std::string out;
    for (size_t i = 0; i < arguments.size(); ++i) out += (i ? " " : "") + arguments[i];
    return out;
}

// The file a setting came from, as git names it ("file:.git/config"), made absolute.
std::string originFile(const std::string& origin, const std::string& folder) {
    std::string file = origin.starts_with("file:") ? origin.substr(5) : origin;
    if (!file.empty() && file.front() != '/') file = (std::filesystem::path(folder) / file).lexically_normal().string();
    return file;
}

asio::awaitable<Found> lookUp(const Git& git, const std::string& folder) {
    Found out;
    auto args = gitArgs("config", "--show-scope", "--show-origin", "-z", "--get-regexp",
                        std::string("^(") + programSettings + "|" + networkSettings + ")$");
    const double limit = git.limitSeconds(std::nullopt);
    auto result = co_await CommandRunner::run(git.rt(), git.gitPath, args, folder, git.environment, std::nullopt, limit);
    Git::requireAnswer(result, args, folder, limit);
    // Status 1: none is set anywhere.
    if (result.status != 0 && result.status != 1) throw GitError(joinedArgs(args), result.status, std::move(result.stderr));
    struct Setting {
        bool repositoryLevel = false;
        std::vector<std::string> userValues;
    };
    std::map<std::string, Setting> settings;
    // Credential helpers are one list over every key naming one; an empty value clears it all.
    std::vector<std::pair<std::string, std::string>> userHelpers;
    bool helperFromRepository = false;
    auto records = nulRecords(result.stdout);
    for (size_t i = 0; i + 2 < records.size(); i += 3) {
        const std::string& scope = records[i];
        const std::string file = originFile(records[i + 1], folder);
        const std::string& entry = records[i + 2];
        size_t nl = entry.find('\n');
        std::string key = entry.substr(0, nl);
        std::string value = nl == std::string::npos ? "" : entry.substr(nl + 1);
        // The command line and environment are the user's; anything else may be a file agents write.
        bool user = scope == "system" || scope == "global" || scope == "command";
        if (!user && !out.network && isNetworkSetting(key)) out.network = Found::Entry{key, value, file};
        if (!isPolicySetting(key)) continue;
        if (key == "remote.origin.url" && !out.origin) out.origin = value;
        if (!isProgramSetting(key)) {
            if (user) continue;
            if ((key.starts_with("include.") || key.starts_with("includeif.")) && !out.include)
                out.include = file + " includes " + value + ":";
            else if (key == "core.worktree" || (key == "core.bare" && gitTrue(value)))
                out.workTreeMoved = true;
            else if (key.starts_with("remote."))
                out.remoteURLs.push_back({key, value, file});
            continue;
        }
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

// The checkout `folder` lies in, as git finds it: the nearest folder holding a ".git".
std::optional<std::string> checkoutRoot(const std::string& folder) {
    std::error_code ec;
    for (std::filesystem::path p = std::filesystem::absolute(folder, ec).lexically_normal();; p = p.parent_path()) {
        if (std::filesystem::exists(std::filesystem::symlink_status(p / ".git", ec))) return p.string();
        if (p == p.root_path() || p.empty()) return std::nullopt;
    }
}

// Settings every command gets: no hook, no fsmonitor, never into a submodule, no signing
// (a signing key an agent names would stop every commit).
const std::vector<std::pair<std::string, std::string>>& fixedSettings() {
    static const std::vector<std::pair<std::string, std::string>> settings = {
        // The hooks folder and core.hooksPath are files agents write, and nothing tells the
        // CEO's hook from one an agent left.
        {"core.fsmonitor", "false"},
        {"core.hooksPath", "/dev/null"},
        // A submodule's own configuration is read when git enters it, and names its own filters.
        {"submodule.recurse", "false"},
        {"fetch.recurseSubmodules", "false"},
        {"push.recurseSubmodules", "no"},
        {"diff.ignoreSubmodules", "all"},
        {"status.submoduleSummary", "false"},
        {"commit.gpgSign", "false"},
        {"tag.gpgSign", "false"},
    };
    return settings;
}

// Options a subcommand gets right after its name.
std::vector<std::string> subcommandOptions(const std::string& subcommand) {
    // A diff, show or log never runs an external diff, a text conversion or a signature
    // check; none of them, nor status, looks inside a submodule (the command line wins
    // over each submodule's own "ignore" in .gitmodules).
    if (subcommand == "diff") return gitArgs("--no-ext-diff", "--no-textconv", "--ignore-submodules=all");
    if (subcommand == "show" || subcommand == "log")
        return gitArgs("--no-ext-diff", "--no-textconv", "--no-show-signature", "--ignore-submodules=all");
    if (subcommand == "status") return gitArgs("--ignore-submodules=all");
    if (subcommand == "fetch" || subcommand == "pull") return gitArgs("--no-recurse-submodules");
    if (subcommand == "push") return gitArgs("--recurse-submodules=no");
    return {};
}

// Whether git reaches `url` through the file system rather than a network protocol.
bool isLocalURL(const std::string& url) {
    if (url.starts_with("file:")) return true;
    auto scheme = url.find("://");
    if (scheme != std::string::npos) return false;
    // scp-like "host:path" has a colon before any slash.
    auto colon = url.find(':');
    auto slash = url.find('/');
    return colon == std::string::npos || (slash != std::string::npos && slash < colon);
}

// Where the network goes and what it trusts are the user's alone: a proxy or a trusted
// certificate of the repository's would see the user's credentials and code.
GitError networkRefusal(const std::string& command, const Found::Entry& setting) {
    return GitError(command, 1,
                    setting.file + " sets " + setting.key +
                        ": git reaches no remote from this repository until that setting is removed, since where git's"
                        " network goes and what it trusts are taken only from your own (global or system) git settings.");
}

} // namespace

std::vector<std::string> Git::commandLine(std::vector<std::string> arguments) const {
    size_t at = policySubcommandIndex(arguments);
    const std::string subcommand = at < arguments.size() ? arguments[at] : std::string();
    auto options = subcommandOptions(subcommand);
    // A diff between two files outside any repository has no submodules to ignore.
    bool noIndex = std::find(arguments.begin(), arguments.end(), "--no-index") != arguments.end();
    if (noIndex) std::erase(options, std::string("--ignore-submodules=all"));
    arguments.insert(arguments.begin() + std::ptrdiff_t(at) + 1, options.begin(), options.end());
    return arguments;
}

asio::awaitable<Git::Invocation> Git::invocation(std::vector<std::string> arguments, std::string folder,
                                                 Environment extraEnv) const {
    Invocation out;
    Environment& env = out.environment;
    env = environment ? *environment : processEnvironment();
    for (auto& [k, v] : extraEnv) env[k] = v;
    auto found = co_await lookUp(*this, folder);
    // An include at the repository's level may apply only on another branch or in another
    // worktree than the one this lookup ran in, so what it sets cannot be judged here.
    if (found.include)
        throw GitError(joinedArgs(arguments), 1,
                       *found.include + " git isn't run in this repository until that include is removed, since what it"
                                        " sets may apply only on another branch or in another worktree.");
    size_t named = policySubcommandIndex(arguments);
    if (found.network && named < arguments.size() && isNetworkCommand(arguments[named]))
        throw networkRefusal(joinedArgs(arguments), *found.network);
    std::vector<std::pair<std::string, std::string>> settings = fixedSettings();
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
    // No command run here reaches the network: the repository's settings are read afresh
    // by every git process (a remote helper, a promisor's lazy fetch), after any lookup, so
    // the network is reached only from a mirror (mirrorInvocation). The variable overrides
    // every protocol setting, and a local path is "file".
    env["GIT_ALLOW_PROTOCOL"] = "file";
    if (found.proxy && !env.count("GIT_PROXY_COMMAND")) env["GIT_PROXY_COMMAND"] = "";
    // The work tree of a checkout is the checkout, whatever core.worktree or core.bare say
    // (the environment wins over both; a linked worktree ignores the shared ones anyway).
    out.arguments = commandLine(std::move(arguments));
    size_t at = policySubcommandIndex(out.arguments);
    const std::string subcommand = at < out.arguments.size() ? out.arguments[at] : std::string();
    if (found.workTreeMoved && subcommand != "init")
        if (auto root = checkoutRoot(folder)) env["GIT_WORK_TREE"] = *root;
    std::optional<std::string> option;
    if ((subcommand == "fetch" || subcommand == "pull") && found.uploadPack) option = "--upload-pack=" + *found.uploadPack;
    if (subcommand == "push" && found.receivePack) option = "--receive-pack=" + *found.receivePack;
    if (option) out.arguments.insert(out.arguments.begin() + std::ptrdiff_t(at) + 1, *option);
    co_return out;
}

Git::Invocation Git::mirrorInvocation(std::vector<std::string> arguments, const std::string& mirror, bool network,
                                      Environment extraEnv) const {
    Invocation out;
    Environment& env = out.environment;
    env = environment ? *environment : processEnvironment();
    for (auto& [k, v] : extraEnv) env[k] = v;
    // The mirror and nothing else: no folder of the environment's takes its place.
    for (const char* name : {"GIT_WORK_TREE", "GIT_COMMON_DIR", "GIT_INDEX_FILE", "GIT_OBJECT_DIRECTORY",
                             "GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_NAMESPACE"})
        env.erase(name);
    env["GIT_DIR"] = mirror;
    int64_t count = 0;
    if (auto it = env.find("GIT_CONFIG_COUNT"); it != env.end()) count = std::max<int64_t>(0, std::atoll(it->second.c_str()));
    for (const auto& [key, value] : fixedSettings()) {
        env["GIT_CONFIG_KEY_" + std::to_string(count)] = key;
        env["GIT_CONFIG_VALUE_" + std::to_string(count)] = value;
        ++count;
    }
    env["GIT_CONFIG_COUNT"] = std::to_string(count);
    // Ordinary remotes only: "ext::" runs any command, whatever protocol.ext.allow says.
    // (The variable overrides every protocol setting; the user's own is kept.) A command
    // that moves objects to or from a repository agents write stays local: that
    // repository's upload-pack reads its settings, a promisor's too.
    if (!network)
        env["GIT_ALLOW_PROTOCOL"] = "file";
    else if (!env.count("GIT_ALLOW_PROTOCOL"))
        env["GIT_ALLOW_PROTOCOL"] = "file:git:http:https:ssh";
    out.arguments = commandLine(std::move(arguments));
    return out;
}

asio::awaitable<std::string> Git::remoteFor(std::string folder, std::optional<std::string> registered) const {
    auto found = co_await lookUp(*this, folder);
    // Only the CEO registers a remote: origin is whatever an agent last set.
    if (!registered || registered->empty()) {
        if (!found.origin || found.origin->empty()) throw GitError("remote", 2, "This repository has no remote.");
        throw GitError("remote", 1,
                       "No remote is registered for this repository, so nothing is fetched from or pushed to origin (" +
                           *found.origin + "). Confirm the remote on the git page to use it.");
    }
    const std::string url = *registered;
    // The repository's own settings may send the URL elsewhere: a remote named by the URL
    // itself, a rewrite of its beginning (a network setting like any other).
    if (found.network) throw networkRefusal("remote", *found.network);
    for (const auto& e : found.remoteURLs)
        if (e.key == "remote." + url + ".url" || e.key == "remote." + url + ".pushurl")
            throw GitError("remote", 1, "Git settings in " + e.file + " send " + url + " to " + e.value + ".");
    co_return url;
}

bool Git::isLocalRemote(const std::string& url) { return isLocalURL(url); }

} // namespace didid
