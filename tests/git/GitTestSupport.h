#pragma once

#include "git/Git.h"
#include "support/CountingListener.h"
#include "support/TempDir.h"
#include "support/TestRuntime.h"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <cctype>
#include <filesystem>
#include <stdexcept>

#include <poll.h>
#include <unistd.h>
#include <string>
#include <string_view>
#include <vector>

namespace didid::test {

// Runs one coroutine to its end on the test's shared runtime and hands back its outcome.
template <class T> T await(asio::awaitable<T> op) { return test::await(sharedRuntime(), std::move(op)); }

// The test program's folder of git's mirrors, removed at its end.
inline const std::filesystem::path& testMirrorFolder() {
    static TempDir folder;
    return folder.path();
}

// A git that ignores the machine's global and system settings, on `runtime`.
inline Git testGit(Runtime& runtime = sharedRuntime()) {
    Git git;
    git.runtime = &runtime;
    git.gitPath = "/usr/bin/git";
    git.mirrorFolder = (testMirrorFolder() / "mirrors").string();
    Environment env = processEnvironment();
    env["GIT_CONFIG_GLOBAL"] = "/dev/null";
    env["GIT_CONFIG_NOSYSTEM"] = "1";
    env.erase("GIT_DIR");
    env.erase("GIT_WORK_TREE");
    // Loopback only: no proxy may stand between a test and its local servers.
    for (const char* proxy : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        env.erase(proxy);
    git.environment = env;
    return git;
}

// A parameterized test's name from a case's words: "http.proxy at worktree" -> "httpProxyAtWorktree".
inline std::string caseName(std::string_view words) {
    std::string name;
    bool upper = false;
    for (char ch : words) {
        if (std::isalnum(static_cast<unsigned char>(ch))) {
            name += upper ? char(std::toupper(static_cast<unsigned char>(ch))) : ch;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
}

// A loopback TCP port that accepts connections and never answers: a remote that hangs.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/repo.git"; }
    // Waits until a client connects (the command that talks to the remote runs), and keeps
    // the connection open and silent; false after 20 s, which only tells a hang.
    bool awaitConnection();

private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> connections_;
};

inline SilentServer::SilentServer() {
    auto socket = listenOnLoopback();
    fd_ = socket.fd;
    port_ = socket.port;
}

inline SilentServer::~SilentServer() {
    for (int c : connections_) ::close(c);
    ::close(fd_);
}

inline bool SilentServer::awaitConnection() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 20'000) <= 0) return false;
    int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return false;
    connections_.push_back(c);
    return true;
}

// Runs git for a test's set-up; a failure fails loudly.
template <class... A> std::string gitIn(const std::filesystem::path& dir, A&&... args) {
    return await(testGit().run(gitArgs(std::forward<A>(args)...), dir.string(), std::nullopt, 0));
}

// A repository on branch main with one commit of README.md, user settings of its own.
inline std::filesystem::path makeRepo(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    gitIn(dir, "init", "-q", "-b", "main");
    gitIn(dir, "config", "user.name", "Test Person");
    gitIn(dir, "config", "user.email", "test@example.com");
    writeFile(dir / "README.md", "hello\n");
    gitIn(dir, "add", "README.md");
    gitIn(dir, "commit", "-q", "-m", "first");
    return dir;
}

// A bare repository at `bare`, set as `repo`'s origin, with main pushed and fetched.
inline void addOrigin(const std::filesystem::path& repo, const std::filesystem::path& bare) {
    gitIn(repo.parent_path(), "init", "-q", "--bare", "-b", "main", bare.string());
    gitIn(repo, "remote", "add", "origin", bare.string());
    gitIn(repo, "push", "-q", "-u", "origin", "main");
    gitIn(repo, "remote", "set-head", "origin", "main");
}

// A git that cannot read a folder, and a piece of what it says.
struct BrokenGit {
    const char* name;
    std::string gitPath;
    std::string says;
};

// Stand-ins written into `dir`: no git at all; a git that fails every command as it does in
// a repository another user owns (exit 128, like "not a git repository"); and real git
// except that reading a symbolic ref (the default branch's first question) fails.
inline std::vector<BrokenGit> brokenGits(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    auto script = [&](const char* name, const std::string& body) {
        auto path = dir / name;
        writeFile(path, "#!/bin/sh\n" + body);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path.string();
    };
    return {
        {"git missing", (dir / "no-such-git").string(), "no-such-git"},
        {"another owner",
         script("unsafe-git", "echo \"fatal: detected dubious ownership in repository at '$PWD'\" >&2\n"
                              "echo 'To add an exception for this directory, call:' >&2\nexit 128\n"),
         "dubious ownership"},
        {"broken ref store",
         script("ref-broken-git", "for a in \"$@\"; do\n  if [ \"$a\" = symbolic-ref ]; then\n"
                                  "    echo 'fatal: your ref store is damaged' >&2; exit 128\n  fi\ndone\n"
                                  "exec /usr/bin/git \"$@\"\n"),
         "damaged"},
    };
}

} // namespace didid::test
