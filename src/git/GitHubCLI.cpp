/*
 * Opens and queries GitHub pull requests by running gh as a child process. A remote's URL is first
 * reduced to host, owner and name, which needs no process; createPR then passes the result to gh.
 * Failures are treated by purpose: opening a pull request throws, while the queries answer
 * "unknown" or "not signed in" when gh can't start or exits non-zero. The runtime must be set
 * before a call that starts gh.
 */
#include "git/GitHubCLI.h"

#include "core/text/TextUtil.h"
#include "git/GitError.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>

namespace didid {

namespace {
Runtime& rt(Runtime* runtime) {
    // The pointer defaults to null, so it is checked at each use. A logic_error is not a
    // SpawnError, so the queries below let it through instead of answering "unknown".
    if (!runtime) throw std::logic_error("GitHubCLI has no runtime to run on.");
    return *runtime;
}

std::string asciiLowercased(std::string text) {
    // tolower is undefined for negative values other than EOF, which a plain char can hold, hence
    // the cast.
    for (auto& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Empty text fails, which is how a missing host, owner or name gets refused.
bool onlyOf(std::string_view text, std::string_view punctuation) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || punctuation.find(c) != std::string_view::npos;
    });
}

std::optional<GitHubRepository> parsedRepository(const std::string& url) {
    std::string host, path;
    if (auto scheme = url.find("://"); scheme != std::string::npos) {
        const std::string protocol = asciiLowercased(url.substr(0, scheme));
        if (protocol != "https" && protocol != "http" && protocol != "ssh" && protocol != "git") return std::nullopt;
        std::string rest = url.substr(scheme + 3);
        auto slash = rest.find('/');
        if (slash == std::string::npos) return std::nullopt;
        host = rest.substr(0, slash);
        path = rest.substr(slash + 1);
        // The user part goes before the port: in "u:p@host:443" the first colon belongs to the
        // user part, and cutting there first would leave "u" as the host.
        if (auto at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
        if (auto colon = host.find(':'); colon != std::string::npos) host.resize(colon);
    } else {
        // scp-like "[user@]host:owner/name": a colon before any slash.
        auto colon = url.find(':');
        auto slash = url.find('/');
        // A local path such as "/srv/a:b" has a slash before its colon and is refused here.
        if (colon == std::string::npos || (slash != std::string::npos && slash < colon)) return std::nullopt;
        host = url.substr(0, colon);
        path = url.substr(colon + 1);
        if (auto at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
    }
    if (!onlyOf(host, ".-")) return std::nullopt;
    host = asciiLowercased(host);
    if (host == "ssh.github.com") host = "github.com"; // GitHub's ssh over port 443
    while (path.ends_with('/')) path.pop_back();
    // Trailing slashes must be gone by now: "o/n.git/" has become "o/n.git" and ends as "o/n".
    if (path.ends_with(".git")) path.resize(path.size() - 4);
    auto slash = path.find('/');
    if (slash == std::string::npos) return std::nullopt;
    GitHubRepository out{host, path.substr(0, slash), path.substr(slash + 1)};
    // The split was at the first slash, so "o/n/x" leaves "n/x" as the name and fails here, a
    // slash not being allowed. "." and ".." would pass the character test, so they are refused by
    // name.
    if (!onlyOf(out.owner, "-") || !onlyOf(out.name, "._-") || out.name == "." || out.name == "..") return std::nullopt;
    return out;
}

} // namespace

std::string GitHubRepository::selector() const {
    // An exact comparison is enough for a host from repositoryOf, which is already lowercased.
    return (host == "github.com" ? std::string() : host + "/") + owner + "/" + name;
}

GitHubRepository GitHubCLI::repositoryOf(const std::string& url) {
    if (auto repository = parsedRepository(url)) return *repository;
    // The URL itself stays out of the sentence: it may carry a token.
    throw GitError("gh pr create", 1,
                   "The repository's remote isn't the address of a GitHub repository (like "
                   "https://github.com/owner/name), so no pull request can be opened for it.");
}

asio::awaitable<std::string> GitHubCLI::createPR(std::string cwd, GitHubRepository repository, std::string base,
                                                 std::string head, std::string title, std::string body,
                                                 bool draft) const {
    // "--body-file -" makes gh read the body from standard input, so a long text never meets the
    // length limit of a command line.
    auto args = gitArgs("pr", "create", "--repo", repository.selector(), "--base", base, "--head",
                        repository.owner + ":" + head, "--title", title, "--body-file", "-");
    if (draft) args.push_back("--draft");
    // Like git's network commands: SSH without prompts, unless the user chose their own.
    Environment env;
    if (environment)
        env = *environment;
    else
        env = processEnvironment();
    // Presence alone counts as the user's choice, even with an empty value.
    if (!env.count("GIT_SSH_COMMAND")) env["GIT_SSH_COMMAND"] = "ssh -o BatchMode=yes -o ConnectTimeout=15";
    auto r = co_await CommandRunner::run(rt(runtime), ghPath, std::move(args), cwd, std::move(env), std::move(body),
                                         std::chrono::duration<double>(networkTimeout).count());
    if (r.status != 0) throw GitError("gh pr create", r.status, r.stderr);

    // The address is taken from the last non-empty line, so lines printed before it are skipped:
    // "a", "b" and a final newline give "b". The empty piece after that newline is visited too but
    // leaves `last` alone.
    std::string last;
    size_t start = 0;
    while (start <= r.stdout.size()) {
        size_t end = r.stdout.find('\n', start);
        if (end == std::string::npos) end = r.stdout.size();
        if (end > start) last = r.stdout.substr(start, end - start);
        start = end + 1;
    }
    if (last.empty()) co_return r.stdout;
    co_return trimmedSpacesAndTabs(last);
}

asio::awaitable<std::optional<std::string>> GitHubCLI::prState(std::string cwd, std::string url) const {
    std::optional<CommandRunner::Result> r;
    try {
        r = co_await CommandRunner::run(rt(runtime), ghPath, gitArgs("pr", "view", url, "--json", "state", "-q", ".state"), cwd,
                                        environment);
    } catch (const SpawnError&) {
        // gh could not start: the state is unknown, as for any failed answer.
    }
    // No value means that gh didn't start or failed; a successful gh that prints nothing still
    // gives a value, the empty string.
    if (!r || r->status != 0) co_return std::nullopt;
    co_return trimmed(r->stdout);
}

asio::awaitable<bool> GitHubCLI::authStatus() const {
    std::optional<CommandRunner::Result> r;
    try {
        r = co_await CommandRunner::run(rt(runtime), ghPath, gitArgs("auth", "status"), std::nullopt, environment);
    } catch (const SpawnError&) {
        // No usable gh is not signed in.
    }
    co_return r && r->status == 0;
}

} // namespace didid
