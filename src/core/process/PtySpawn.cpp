#include "core/process/PtySpawn.h"

#include "core/process/Subtrees.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <pthread.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace didid {

namespace {

// In the child, before exec: its own session with the terminal as its controlling one and
// as descriptors 0-2. Only system calls: the child shares the parent's memory.
void ptySpawnChildReset(int slave) {
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP) ::signal(sig, SIG_DFL);
    ::setsid();
    if (::ioctl(slave, TIOCSCTTY, 0) != 0) ::_exit(127);
    for (int fd = 0; fd < 3; ++fd)
        if (::dup2(slave, fd) < 0) ::_exit(127);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::syscall(SYS_close_range, 3u, ~0u, 0u) != 0) {
        long max = ::sysconf(_SC_OPEN_MAX);
        for (int fd = 3; fd < (max > 0 ? max : 1024); ++fd) ::close(fd);
    }
}

} // namespace

PtyChild spawnInPty(const LaunchSpec& spec, unsigned short rows, unsigned short columns) {
    std::error_code ec;
    if (!spec.cwd.empty()) std::filesystem::create_directories(spec.cwd, ec);

    // Everything the child needs is built before it starts.
    std::vector<std::string> argStrings{spec.executable};
    argStrings.insert(argStrings.end(), spec.arguments.begin(), spec.arguments.end());
    std::vector<char*> argv;
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    // A terminal is the office's own, and so is what it leaves (see Subtrees.h).
    envStrings.push_back(std::string(kOfficeMark) + "=" + officeMark());
    for (const auto& [k, v] : spec.environment)
        if (k != kOfficeMark) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    winsize size{};
    size.ws_row = rows > 0 ? rows : 1;
    size.ws_col = columns > 0 ? columns : 1;
    PtyChild child;
    int slave = -1;
    if (::openpty(&child.master, &slave, nullptr, nullptr, &size) != 0) {
        child.error = errno;
        child.master = -1;
        return child;
    }
    ::fcntl(child.master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    // vfork: the child borrows this process's memory until it executes, where a fork would
    // copy the page tables and make each page this process writes next fault once more (a
    // frame's worth of faults for a big window). No handler may run in the child meanwhile.
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    const char* cwd = spec.cwd.empty() ? nullptr : spec.cwd.c_str();
    pid_t pid = ::vfork();
    if (pid == 0) {
        ptySpawnChildReset(slave);
        if (cwd && ::chdir(cwd) != 0) ::_exit(127);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    int spawnError = errno;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::close(slave);
    errno = spawnError;
    int pidfd = pid > 0 ? int(::syscall(SYS_pidfd_open, pid, 0)) : -1;
    if (pid < 0 || pidfd < 0) {
        child.error = errno;
        if (pid > 0) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (child.master >= 0) ::close(child.master);
        child.master = -1;
        return child;
    }
    ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
    child.pid = pid;
    child.pidfd = pidfd;
    return child;
}

} // namespace didid
