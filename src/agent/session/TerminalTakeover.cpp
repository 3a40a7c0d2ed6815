#include "agent/session/TerminalTakeover.h"

#include <cerrno>
#include <filesystem>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace didid {

std::unique_ptr<TerminalTakeover> TerminalTakeover::start(std::shared_ptr<AgentSession> session,
                                                          const std::optional<std::string>& sessionId,
                                                          unsigned short rows, unsigned short columns) {
    auto takeover = session->beginTakeover(sessionId);
    if (!takeover) return nullptr;
    const LaunchSpec& spec = takeover->spec;
    std::error_code ec;
    if (!spec.cwd.empty()) std::filesystem::create_directories(spec.cwd, ec);

    // Everything the child needs is built before the fork.
    std::vector<std::string> argStrings{spec.executable};
    argStrings.insert(argStrings.end(), spec.arguments.begin(), spec.arguments.end());
    std::vector<char*> argv;
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (auto& [k, v] : spec.environment) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    winsize size{};
    size.ws_row = rows;
    size.ws_col = columns;
    int master = -1;
    pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        session->takeoverProcessExited();
        session->endTakeover();
        return nullptr;
    }
    if (pid == 0) {
        if (!spec.cwd.empty() && ::chdir(spec.cwd.c_str()) != 0) ::_exit(127);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    return std::unique_ptr<TerminalTakeover>(new TerminalTakeover(std::move(session), takeover->record, pid, master));
}

TerminalTakeover::TerminalTakeover(std::shared_ptr<AgentSession> session, SessionRecord record, int pid, int master)
    : session_(std::move(session)), record_(std::move(record)), pid_(pid), master_(master) {
    reader_ = std::thread([this] { readLoop(); });
}

TerminalTakeover::~TerminalTakeover() { end(); }

void TerminalTakeover::readLoop() {
    char buffer[4096];
    int status = 0;
    pid_t r = 0;
    // The terminal ends when its last user is gone, which a detached descendant of the
    // agent can put off indefinitely: once the agent itself has exited, its remaining
    // output gets a short grace and no more.
    std::chrono::steady_clock::time_point drainUntil;
    for (;;) {
        if (r != pid_ && ::waitpid(pid_, &status, WNOHANG) == pid_) {
            r = pid_;
            drainUntil = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        }
        if (r == pid_ && std::chrono::steady_clock::now() >= drainUntil) break;
        pollfd ready{master_, POLLIN, 0};
        int n = ::poll(&ready, 1, 100);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        if (n == 0) continue;
        ssize_t got = ::read(master_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break; // EIO once the terminal's last user is gone
        std::lock_guard lock(mutex_);
        output_.append(buffer, size_t(got));
        changed_.notify_all();
    }
    while (r != pid_) {
        r = ::waitpid(pid_, &status, 0);
        if (r < 0 && errno != EINTR) break;
    }
    int code = r < 0 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    // The token works only while the terminal's agent runs.
    session_->takeoverProcessExited();
    std::lock_guard lock(mutex_);
    exitStatus_ = code;
    changed_.notify_all();
}

bool TerminalTakeover::isRunning() const {
    std::lock_guard lock(mutex_);
    return !exitStatus_;
}

std::optional<int> TerminalTakeover::exitStatus() const {
    std::lock_guard lock(mutex_);
    return exitStatus_;
}

void TerminalTakeover::write(const std::string& bytes) {
    std::lock_guard lock(masterMutex_);
    if (master_ < 0) return;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        done += size_t(n);
    }
}

void TerminalTakeover::resize(unsigned short rows, unsigned short columns) {
    winsize size{};
    size.ws_row = rows;
    size.ws_col = columns;
    std::lock_guard lock(masterMutex_);
    if (master_ >= 0) ::ioctl(master_, TIOCSWINSZ, &size);
}

std::string TerminalTakeover::output() const {
    std::lock_guard lock(mutex_);
    return output_;
}

bool TerminalTakeover::waitForOutput(const std::string& text, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return output_.find(text) != std::string::npos; });
}

std::optional<int> TerminalTakeover::waitForExit(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return exitStatus_.has_value(); });
    return exitStatus_;
}

void TerminalTakeover::end() {
    {
        std::lock_guard lock(mutex_);
        if (ended_) return;
        ended_ = true;
    }
    // A terminal closing hangs its programs up; escalate when one lingers.
    const int signals[] = {SIGHUP, SIGTERM, SIGKILL};
    for (int sig : signals) {
        if (waitForExit(std::chrono::milliseconds(0))) break;
        ::kill(-pid_, sig);
        if (waitForExit(std::chrono::seconds(2))) break;
    }
    if (reader_.joinable()) reader_.join();
    {
        std::lock_guard lock(masterMutex_);
        ::close(master_);
        master_ = -1;
    }
    session_->endTakeover();
}

} // namespace didid
