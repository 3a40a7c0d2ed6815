// Where git's network goes and what it trusts come from the user's own settings alone: a
// repository's or a worktree's own setting of the kind stops every network command.

#include "git/GitTestSupport.h"
#include "git/Worktrees.h"
#include "support/CountingListener.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>

using namespace didid;
using namespace didid::test;
namespace fs = std::filesystem;

namespace {

// A repository whose registered remote is the loopback listener, so any network command
// that runs reaches it, and a task's worktree of it. The listener also stands in for the
// agent's proxy: a planted setting that were followed would reach it too.
struct NetworkFolders {
    TempDir tmp;
    CountingListener listener;
    fs::path repo = makeRepo(tmp / "shop");
    std::string r = repo.string();
    std::string registered = listener.address() + "/shop.git";
    std::string branch = "didid/eng-1-fix";
    std::string wt;
    fs::path globalConfig = tmp / "user.gitconfig";

    NetworkFolders() {
        // Nothing registered yet: the worktree's own fetch is refused for want of a remote.
        wt = await(WorktreeManager{testGit()}.create(r, (tmp / "worktrees").string(), "ENG-1", "Fix", "main", {})).path;
        writeFile(globalConfig, "");
    }
    // The user's git: their own settings in a global file of the test's.
    Git userGit() const {
        Git git = testGit();
        (*git.environment)["GIT_CONFIG_GLOBAL"] = globalConfig.string();
        return git;
    }
};

// A setting an agent writes from its worktree; `key` and `value` may name the registered
// remote and the listener.
struct NetworkSetting {
    const char* name;
    std::function<std::pair<std::string, std::string>(const NetworkFolders&)> setting;
};

std::ostream& operator<<(std::ostream& out, const NetworkSetting& s) { return out << s.name; }

// The key as git names it: section and variable lowercased, the subsection as written.
std::string gitsName(std::string key) {
    auto lower = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) key[i] = char(std::tolower(static_cast<unsigned char>(key[i])));
    };
    lower(0, key.find('.'));
    lower(key.rfind('.'), key.size());
    return key;
}

const std::vector<NetworkSetting>& networkSettings() {
    using F = NetworkFolders;
    static const std::vector<NetworkSetting> list = {
        {"http proxy", [](const F& f) { return std::pair<std::string, std::string>("http.proxy", f.listener.address()); }},
        {"http proxy for the remote's URL",
         [](const F& f) { return std::pair<std::string, std::string>("http." + f.registered + ".proxy", f.listener.address()); }},
        {"https proxy", [](const F& f) { return std::pair<std::string, std::string>("https.proxy", f.listener.address()); }},
        {"proxy of the remote named by the URL",
         [](const F& f) { return std::pair<std::string, std::string>("remote." + f.registered + ".proxy", f.listener.address()); }},
        {"proxy of origin",
         [](const F& f) { return std::pair<std::string, std::string>("remote.origin.proxy", f.listener.address()); }},
        {"proxy authentication",
         [](const F& f) { return std::pair<std::string, std::string>("remote." + f.registered + ".proxyAuthMethod", "basic"); }},
        {"remote helper",
         [](const F& f) { return std::pair<std::string, std::string>("remote." + f.registered + ".vcs", "planted"); }},
        {"no certificate check", [](const F&) { return std::pair<std::string, std::string>("http.sslVerify", "false"); }},
        {"certificate authority file",
         [](const F& f) { return std::pair<std::string, std::string>("http.sslCAInfo", (f.tmp / "agent-ca.pem").string()); }},
        {"certificate authority folder",
         [](const F& f) { return std::pair<std::string, std::string>("http.sslCAPath", f.tmp.path().string()); }},
        {"client certificate",
         [](const F& f) { return std::pair<std::string, std::string>("http.sslCert", (f.tmp / "agent.pem").string()); }},
        {"client key", [](const F& f) { return std::pair<std::string, std::string>("http.sslKey", (f.tmp / "agent.key").string()); }},
        {"cookie file",
         [](const F& f) { return std::pair<std::string, std::string>("http.cookieFile", (f.tmp / "cookies").string()); }},
        {"extra header", [](const F&) { return std::pair<std::string, std::string>("http.extraHeader", "X-Agent: 1"); }},
        {"URL rewrite",
         [](const F& f) { return std::pair<std::string, std::string>("url." + f.listener.address() + "/agent/.insteadOf", f.registered); }},
        {"push URL rewrite",
         [](const F& f) {
             return std::pair<std::string, std::string>("url." + f.listener.address() + "/agent/.pushInsteadOf", f.registered);
         }},
        {"credential helper", [](const F&) { return std::pair<std::string, std::string>("credential.helper", "store"); }},
        {"credential user for the remote",
         [](const F& f) { return std::pair<std::string, std::string>("credential." + f.registered + ".username", "ceo"); }},
        {"credential per path", [](const F&) { return std::pair<std::string, std::string>("credential.useHttpPath", "true"); }},
        {"ssh command",
         [](const F& f) {
             return std::pair<std::string, std::string>("core.sshCommand",
                                                        "ssh -o ProxyCommand='nc 127.0.0.1 " + std::to_string(f.listener.port()) + "'");
         }},
        {"ssh variant", [](const F&) { return std::pair<std::string, std::string>("ssh.variant", "simple"); }},
        {"git protocol proxy", [](const F&) { return std::pair<std::string, std::string>("core.gitProxy", "planted-proxy"); }},
        {"protocols allowed", [](const F&) { return std::pair<std::string, std::string>("protocol.allow", "always"); }},
        {"one protocol allowed", [](const F&) { return std::pair<std::string, std::string>("protocol.http.allow", "always"); }},
        {"protocol version", [](const F&) { return std::pair<std::string, std::string>("protocol.version", "0"); }},
    };
    return list;
}

// A network command the application runs, and the folder it runs in.
struct NetworkRoute {
    const char* name;
    bool inWorktree;
    std::function<void(NetworkFolders&, const Git&)> run;
};

const std::vector<NetworkRoute>& networkRoutes() {
    static const std::vector<NetworkRoute> list = {
        // What starting a task runs before its worktree is made.
        {"worktree fetch", false,
         [](NetworkFolders& f, const Git& git) { await(git.fetchBranch(f.r, "main", f.registered)); }},
        {"git page fetch", false, [](NetworkFolders& f, const Git& git) { await(git.fetch(f.r, f.registered)); }},
        {"git page pull", false, [](NetworkFolders& f, const Git& git) { await(git.pull(f.r, f.registered)); }},
        {"git page push", false,
         [](NetworkFolders& f, const Git& git) { await(git.pushCurrent(f.r, "main", true, f.registered)); }},
        {"pull-request tool push", true,
         [](NetworkFolders& f, const Git& git) { await(git.push(f.wt, f.branch, f.registered)); }},
    };
    return list;
}

// What a route failed with; empty when it succeeded.
std::string failureOf(const NetworkRoute& route, NetworkFolders& f, const Git& git) {
    try {
        route.run(f, git);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

struct NetworkSettingTable : ::testing::TestWithParam<NetworkSetting> {};

} // namespace

// Each setting, in the user's own settings, at the repository's level and at a worktree's,
// against each network command: the user's is followed; the others stop the command
// before it starts, in words naming the setting and its file, and nothing reaches the
// listener (which every route reaches while nothing stops it).
TEST_P(NetworkSettingTable, OnlyTheUsersOwnSettingsDecideWhereTheNetworkGoes) {
    const NetworkSetting& row = GetParam();
    NetworkFolders f;
    auto [key, value] = row.setting(f);
    const std::string named = " sets " + gitsName(key) + ":";
    Git git = f.userGit();

    for (const auto& route : networkRoutes()) {
        SCOPED_TRACE(std::string("nothing planted × ") + route.name);
        int before = f.listener.connections();
        EXPECT_NE(failureOf(route, f, git), ""); // the listener closes every connection
        EXPECT_GT(f.listener.connections(), before) << "the route never reached the network";
    }

    gitIn(f.tmp.path(), "config", "--file", f.globalConfig.string(), key, value);
    for (const auto& route : networkRoutes()) {
        SCOPED_TRACE(std::string("the user's own × ") + route.name);
        EXPECT_EQ(failureOf(route, f, git).find(named), std::string::npos);
    }
    writeFile(f.globalConfig, "");

    const std::string shared = (f.repo / ".git" / "config").string();
    gitIn(f.repo, "config", key, value);
    for (const auto& route : networkRoutes()) {
        SCOPED_TRACE(std::string("the repository's × ") + route.name);
        int before = f.listener.connections();
        std::string failure = failureOf(route, f, git);
        EXPECT_NE(failure.find(shared + named), std::string::npos) << failure;
        EXPECT_EQ(f.listener.connections(), before);
    }
    gitIn(f.repo, "config", "--unset-all", key);

    // A worktree's own settings, in the main checkout's and the task's: each command reads
    // those of the folder it runs in.
    gitIn(f.repo, "config", "extensions.worktreeConfig", "true");
    for (const std::string& folder : {f.r, f.wt}) gitIn(folder, "config", "--worktree", key, value);
    for (const auto& route : networkRoutes()) {
        SCOPED_TRACE(std::string("a worktree's × ") + route.name);
        const std::string folder = route.inWorktree ? f.wt : f.r;
        const std::string file = (fs::path(trimmed(gitIn(folder, "rev-parse", "--absolute-git-dir"))) / "config.worktree").string();
        int before = f.listener.connections();
        std::string failure = failureOf(route, f, git);
        EXPECT_NE(failure.find(file + named), std::string::npos) << failure;
        EXPECT_EQ(f.listener.connections(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(GitNetwork, NetworkSettingTable, ::testing::ValuesIn(networkSettings()),
                         [](const ::testing::TestParamInfo<NetworkSetting>& info) { return caseName(info.param.name); });

// Commands that reach no remote still run with such a setting in place: the git page's
// reads and commits, and a worktree's making (its fetch refused, it starts from what is here).
TEST(GitNetwork, CommandsThatReachNoRemoteStillRun) {
    NetworkFolders f;
    gitIn(f.repo, "config", "http.proxy", f.listener.address());
    Git git = f.userGit();
    writeFile(f.repo / "notes.txt", "notes\n");
    await(git.commit(f.r, "Notes", std::vector<std::string>{"notes.txt"}));
    EXPECT_EQ(gitIn(f.repo, "log", "-1", "--format=%s"), "Notes\n");
    EXPECT_EQ(await(git.remoteURL(f.r)), std::nullopt);
    await(git.repoStatus(f.r));
    auto made = await(WorktreeManager{git}.create(f.r, (f.tmp / "worktrees").string(), "ENG-2", "More", "main", {}, f.registered));
    EXPECT_TRUE(fs::exists(fs::path(made.path) / "notes.txt"));
    EXPECT_EQ(f.listener.connections(), 0);
}
