#include "git/GitHubCLI.h"

#include "core/text/TextUtil.h"
#include "git/GitError.h"

#include <stdexcept>

namespace didid {

namespace {
Runtime& rt(Runtime* runtime) {
    if (!runtime) throw std::logic_error("GitHubCLI has no runtime to run on.");
    return *runtime;
}
} // namespace

asio::awaitable<std::string> GitHubCLI::createPR(std::string cwd, std::string base, std::string head,
                                                 std::string title, std::string body, bool draft) const {
    auto args = gitArgs("pr", "create", "--base", base, "--head", head, "--title", title, "--body-file", "-");
    if (draft) args.push_back("--draft");
    // Like git's network commands: SSH without prompts, unless the user chose their own.
    Environment env;
    if (environment)
        env = *environment;
    else
        env = processEnvironment();
    if (!env.count("GIT_SSH_COMMAND")) env["GIT_SSH_COMMAND"] = "ssh -o BatchMode=yes -o ConnectTimeout=15";
    auto r = co_await CommandRunner::run(rt(runtime), ghPath, std::move(args), cwd, std::move(env), std::move(body),
                                         std::chrono::duration<double>(networkTimeout).count());
    if (r.status != 0) throw GitError("gh pr create", r.status, r.stderr);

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
