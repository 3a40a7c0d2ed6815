// An agent rewrites the repository's settings between the application's look at them and
// git's own read: a git in front of the real one puts the agent's settings in place for
// every command but the lookup. Whatever git reads then, nothing reaches the agent's proxy
// or helper, and the network is reached only at the registered URL.

#include "git/ConfigSwap.h"
#include "git/GitTestSupport.h"
#include "git/Worktrees.h"

#include <gtest/gtest.h>

#include <functional>

using namespace didid;
using namespace didid::test;
namespace fs = std::filesystem;

namespace {

// A repository with a task's worktree; the user's credentials come from their own helper.
// `swapped()` is a git that puts the agent's settings (agentNetworkSettings) into the
// repository's shared configuration for every command but the settings lookup.
struct SwapFolders {
    TempDir tmp;
    HeadRecorder remote{true};
    HeadRecorder proxy{false};
    fs::path repo = makeRepo(tmp / "shop");
    std::string r = repo.string();
    std::string registered = remote.address() + "/shop.git";
    std::string branch = "didid/eng-1-fix";
    std::string wt;
    fs::path config = repo / ".git" / "config";
    fs::path heard = tmp / "agent-helper-heard";
    std::string clean;
    fs::path swapper;

    SwapFolders() {
        wt = await(WorktreeManager{testGit()}.create(r, (tmp / "worktrees").string(), "ENG-1", "Fix", "main", {})).path;
        writeFile(fs::path(wt) / "fix.txt", "fixed\n");
        gitIn(wt, "add", "fix.txt");
        gitIn(wt, "commit", "-q", "-m", "Fix");
        auto ceoHelper = ceoCredentialHelper(tmp.path());
        writeFile(tmp / "user.gitconfig", "[credential]\n\thelper = " + ceoHelper.string() + "\n");
        clean = readFile(config);
        swapper = configSwappingGit(tmp / "swap", config, agentNetworkSettings(tmp.path(), proxy.address(), heard));
    }
    Git swapped() const {
        Git git = testGit();
        git.gitPath = swapper.string();
        auto& env = *git.environment;
        env["GIT_CONFIG_GLOBAL"] = (tmp / "user.gitconfig").string();
        env["GIT_TERMINAL_PROMPT"] = "0";
        // Loopback addresses go through a proxy too, as anywhere else.
        env.erase("no_proxy");
        env.erase("NO_PROXY");
        return git;
    }
};

// A command the application runs in the repository or the task's worktree, and whether it
// talks to the remote at all.
struct SwapRoute {
    const char* name;
    bool reachesRemote;
    std::function<void(SwapFolders&, const Git&)> run;
};

const std::vector<SwapRoute>& swapRoutes() {
    static const std::vector<SwapRoute> list = {
        {"task start", true,
         [](SwapFolders& f, const Git& git) {
             await(WorktreeManager{git}.create(f.r, (f.tmp / "worktrees").string(), "ENG-2", "More", "main", {}, f.registered));
         }},
        {"git page fetch", true, [](SwapFolders& f, const Git& git) { await(git.fetch(f.r, f.registered)); }},
        {"git page pull", true, [](SwapFolders& f, const Git& git) { await(git.pull(f.r, f.registered)); }},
        {"git page push", true, [](SwapFolders& f, const Git& git) { await(git.pushCurrent(f.r, "main", true, f.registered)); }},
        {"Changes tab", false, [](SwapFolders& f, const Git& git) { await(WorktreeManager{git}.changes(f.r, f.wt, "main")); }},
        {"pull-request tool push", true, [](SwapFolders& f, const Git& git) { await(git.push(f.wt, f.branch, f.registered)); }},
    };
    return list;
}

} // namespace

// Each route with the agent's settings swapped in after the lookup: the agent's proxy gets
// no connection, its helper hears nothing, the registered remote (which each network route
// does reach, and which asks for the user's password) sees neither the agent's header nor
// the user's cookie, and the Changes tab reaches no network at all.
TEST(GitConfigSwap, SettingsSwappedInAfterTheLookupReachNothing) {
    SwapFolders f;
    const Git git = f.swapped();
    for (const auto& route : swapRoutes()) {
        SCOPED_TRACE(route.name);
        const size_t before = f.remote.heads().size();
        const size_t proxied = f.proxy.heads().size();
        std::string failure;
        try {
            route.run(f, git);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        writeFile(f.config, f.clean);
        EXPECT_EQ(f.proxy.heads().size(), proxied) << f.proxy.allHeads();
        EXPECT_FALSE(fs::exists(f.heard)) << readFile(f.heard);
        if (route.reachesRemote) {
            EXPECT_GT(f.remote.heads().size(), before) << "the route never reached the network: " << failure;
        } else {
            EXPECT_EQ(f.remote.heads().size(), before);
            EXPECT_EQ(failure, "");
        }
    }
    const std::string seen = f.remote.allHeads();
    EXPECT_EQ(seen.find("X-Agent"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("ceo-cookie"), std::string::npos) << seen;
    // The user's credentials went where the user sends them.
    EXPECT_NE(seen.find("Authorization: Basic"), std::string::npos) << seen;
}

// A partial clone whose commit names a blob that is not there: making a worktree and
// reading a task's changes need it, and neither fetches it (git's lazy fetch goes to the
// promisor remote, here the agent's, through its proxy).
TEST(GitConfigSwap, APromisorsMissingBlobIsNeverFetched) {
    TempDir tmp;
    HeadRecorder agent{false};
    fs::path repo = makeRepo(tmp / "shop");
    const std::string r = repo.string();
    writeFile(repo / "big.txt", "contents\n");
    gitIn(repo, "add", "big.txt");
    gitIn(repo, "commit", "-q", "-m", "Big");
    std::string wt = await(WorktreeManager{testGit()}.create(r, (tmp / "worktrees").string(), "ENG-1", "Fix", "main", {})).path;
    writeFile(fs::path(wt) / "big.txt", "changed\n");
    const std::string blob = trimmed(gitIn(repo, "rev-parse", "HEAD:big.txt"));
    fs::remove(repo / ".git" / "objects" / blob.substr(0, 2) / blob.substr(2));
    gitIn(repo, "config", "extensions.partialClone", "origin");
    gitIn(repo, "config", "remote.origin.url", agent.address() + "/agent.git");
    gitIn(repo, "config", "remote.origin.promisor", "true");
    gitIn(repo, "config", "http.proxy", agent.address());

    Git git = testGit();
    (*git.environment)["GIT_TERMINAL_PROMPT"] = "0";
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Step> steps = {
        {"Changes tab", [&] { await(WorktreeManager{git}.changes(r, wt, "main")); }},
        {"task start", [&] { await(WorktreeManager{git}.create(r, (tmp / "worktrees").string(), "ENG-2", "More", "main", {})); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const size_t before = agent.heads().size();
        // The blob cannot be had, so each fails; what matters is where it looked.
        EXPECT_THROW(step.run(), std::exception);
        EXPECT_EQ(agent.heads().size(), before) << agent.allHeads();
    }
}
