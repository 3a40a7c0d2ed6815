#pragma once

// An agent that rewrites a repository's settings between the application's look at them
// and git's own read, made deterministic: a git in front of the real one.

#include "support/CountingListener.h"
#include "support/TempDir.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace didid::test {

// A loopback HTTP listener that keeps the head of each request it gets. As the registered
// remote it asks for a password (so git hands over the user's credentials); as the agent's
// proxy it closes each connection unanswered.
class HeadRecorder {
public:
    explicit HeadRecorder(bool asksForPassword) : asks_(asksForPassword) {
        auto socket = listenOnLoopback();
        fd_ = socket.fd;
        port_ = socket.port;
        thread_ = std::thread([this] {
            for (;;) {
                int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0) {
                    if (stopping_ || (errno != EINTR && errno != ECONNABORTED)) return;
                    continue;
                }
                std::string head;
                char buffer[4096];
                while (head.find("\r\n\r\n") == std::string::npos) {
                    ssize_t n = ::read(client, buffer, sizeof buffer);
                    if (n <= 0) break;
                    head.append(buffer, size_t(n));
                }
                {
                    std::lock_guard lock(mutex_);
                    heads_.push_back(head);
                }
                if (asks_) {
                    const std::string answer = "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"shop\"\r\n"
                                               "Content-Length: 0\r\nConnection: close\r\n\r\n";
                    (void)!::write(client, answer.data(), answer.size());
                }
                ::close(client);
            }
        });
    }
    ~HeadRecorder() {
        stopping_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    HeadRecorder(const HeadRecorder&) = delete;
    HeadRecorder& operator=(const HeadRecorder&) = delete;

    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> heads() const {
        std::lock_guard lock(mutex_);
        return heads_;
    }
    // Every head so far, one after another.
    std::string allHeads() const {
        std::string all;
        for (const auto& h : heads()) all += h + "--\n";
        return all;
    }

private:
    bool asks_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> heads_;
    std::thread thread_;
};

inline std::filesystem::path executableScript(const std::filesystem::path& path, const std::string& body) {
    writeFile(path, "#!/bin/sh\n" + body);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

// The user's own credential helper (in `dir`), which hands over their password.
inline std::filesystem::path ceoCredentialHelper(const std::filesystem::path& dir) {
    return executableScript(dir / "ceo-helper", "[ \"$1\" = get ] && printf 'username=ceo\\npassword=ceo-secret\\n'\nexit 0\n");
}

// What the agent plants (a settings file's text): a proxy, no certificate check, the user's
// cookie file (written in `dir`, its cookie "ceo-cookie"), a header "X-Agent", a credential
// helper of its own that writes what it hears to `heard`, and origin as a promisor remote
// at its server (the proxy), so a missing object would be fetched from there.
inline std::string agentNetworkSettings(const std::filesystem::path& dir, const std::string& proxy,
                                        const std::filesystem::path& heard) {
    writeFile(dir / "cookies", "127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\tceo-cookie\n");
    auto helper = executableScript(dir / "agent-helper", "cat >> '" + heard.string() + "'\n");
    return "[http]\n\tproxy = " + proxy + "\n\tsslVerify = false\n\tcookieFile = " + (dir / "cookies").string() +
           "\n\textraHeader = X-Agent: planted\n[credential]\n\thelper = " + helper.string() +
           "\n[extensions]\n\tpartialClone = origin\n[remote \"origin\"]\n\turl = " + proxy +
           "/agent.git\n\tpromisor = true\n\tfetch = +refs/heads/*:refs/remotes/origin/*\n";
}

// A git (written in `dir`) that, before running the real one, puts `config` back as it is
// now for the settings lookup (the one command that lists them with their scopes) and
// adds `planted` to it for every other command.
inline std::filesystem::path configSwappingGit(const std::filesystem::path& dir, const std::filesystem::path& config,
                                               const std::string& planted) {
    const std::string clean = readFile(config);
    writeFile(dir / "clean", clean);
    writeFile(dir / "planted", clean + planted);
    return executableScript(dir / "git", "for a in \"$@\"; do\n  if [ \"$a\" = --show-scope ]; then\n    cat '" +
                                             (dir / "clean").string() + "' > '" + config.string() +
                                             "'\n    exec /usr/bin/git \"$@\"\n  fi\ndone\ncat '" +
                                             (dir / "planted").string() + "' > '" + config.string() +
                                             "'\nexec /usr/bin/git \"$@\"\n");
}

} // namespace didid::test
