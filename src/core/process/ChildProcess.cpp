/*
 * Starts a child with posix_spawn, feeds and reads it through three pipes, and reports how it
 * ended. spawn() prepares the descriptors and attributes, then the constructor starts three
 * detached threads: two copy output into ChunkStreams, one waits for the exit and reaps. These
 * threads share ownership of the State or its streams, not of the ChildProcess, so they may
 * outlive it. State::mutex guards the exit status, the reaped flag and the stdin descriptor, while
 * writeMutex covers one whole write.
 */
#include "core/process/ChildProcess.h"

#include "core/util/Unicode.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace didid {

namespace {

std::string systemText(int error) { return std::strerror(error); }

// Exit code 3 gives 3, and an end by SIGKILL (9) gives 128 + 9 = 137. A child that itself exits
// with 137 looks the same.
int encodeStatus(int raw) {
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    return -1;
}

void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Owns `fd`. End of file comes only once no process holds the write end, so a descendant that
// inherited the pipe keeps this thread reading after the child's exit. A read error ends the
// stream too, so a waiting consumer still wakes.
void pump(int fd, std::shared_ptr<ChunkStream> stream) {
    std::string buffer(65536, '\0');
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            stream->push(buffer.substr(0, size_t(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    ::close(fd);
    stream->finish();
}

void watch(int pid, int pidfd, std::shared_ptr<ChildProcess::State> state) {
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        // The pidfd turns readable when the child exits. Without one, waitid() below does all the
        // waiting.
        while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
        }
        ::close(pidfd);
    }
    // Until the exit is there (without reaping: the id stays ours meanwhile).
    siginfo_t info{};
    while (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    // Reaped under the lock that signalGroup() checks, so no signal ever goes to the id
    // once it is free for another process.
    int encoded = -1;
    {
        // waitid() has already seen the exit, so waitpid() returns at once and the lock is held
        // only briefly.
        std::lock_guard lock(state->mutex);
        int raw = 0;
        pid_t r;
        do {
            r = ::waitpid(pid, &raw, 0);
        } while (r < 0 && errno == EINTR);
        if (r == pid) encoded = encodeStatus(raw);
        state->reaped = true;
    }
    // Outside the block above, because finish() locks the same non-recursive mutex.
    state->finish(encoded);
}

// Builds a null-terminated vector of C strings whose storage lives in `storage`.
std::vector<char*> cStrings(std::vector<std::string>& storage) {
    // The pointers are valid only while `storage` lives and its strings stay unchanged; the caller
    // must keep it until the spawn call returned.
    std::vector<char*> out;
    out.reserve(storage.size() + 1);
    for (auto& s : storage) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

} // namespace

// MARK: ChunkStream

std::optional<std::string> ChunkStream::next() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return !chunks_.empty() || finished_; });
    // Empty after the wait means finished: chunks queued before the end are still handed out
    // first.
    if (chunks_.empty()) return std::nullopt;
    std::string c = std::move(chunks_.front());
    chunks_.pop_front();
    return c;
}

std::optional<std::string> ChunkStream::next(std::chrono::milliseconds timeout, bool& timedOut) {
    std::unique_lock lock(mutex_);
    // wait_for() returns the predicate's value, so a chunk or an end that is there at the deadline
    // doesn't count as a timeout.
    timedOut = !cv_.wait_for(lock, timeout, [&] { return !chunks_.empty() || finished_; });
    if (chunks_.empty()) return std::nullopt;
    std::string c = std::move(chunks_.front());
    chunks_.pop_front();
    return c;
}

bool ChunkStream::finished() const {
    std::lock_guard lock(mutex_);
    // True only after the last chunk was taken, not as soon as the reader thread stops.
    return finished_ && chunks_.empty();
}

void ChunkStream::push(std::string chunk) {
    {
        std::lock_guard lock(mutex_);
        chunks_.push_back(std::move(chunk));
    }
    cv_.notify_all();
}

void ChunkStream::finish() {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    cv_.notify_all();
}

// MARK: ChildProcess

void ChildProcess::State::finish(int encoded) {
    std::vector<std::function<void(int)>> callbacks;
    {
        std::lock_guard lock(mutex);
        // The first status wins. The callbacks are swapped out and run without the lock, so one of
        // them may call exitCode() or onExit() without deadlock.
        if (exitStatus) return;
        exitStatus = encoded;
        callbacks.swap(exitCallbacks);
    }
    exited.notify_all();
    for (auto& cb : callbacks) cb(encoded);
}

std::shared_ptr<ChildProcess> ChildProcess::spawn(const LaunchSpec& spec) {
    ignoreSigpipe();
    // The -1 marks a descriptor not opened yet: if the second pipe2() fails, the cleanup closes
    // just the two ends of `in`.
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    for (int* p : {in, out, err}) {
        if (::pipe2(p, O_CLOEXEC) != 0) {
            int e = errno;
            for (int* q : {in, out, err}) {
                closeFd(q[0]);
                closeFd(q[1]);
            }
            throw SpawnError(SpawnError::Kind::pipe, e, spec.executable);
        }
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // Runs in the child before the exec, so a relative executable path is resolved from spec.cwd.
    posix_spawn_file_actions_addchdir_np(&actions, spec.cwd.c_str());
    // Only 0, 1 and 2 reach the child, whatever else we hold open.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Group 0 means a new group whose id is the child's pid, which is what signalGroup() passes to
    // killpg().
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, and ignoreSigpipe() has set just that for
    // SIGPIPE here.
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t empty;
    sigemptyset(&empty);
    posix_spawnattr_setsigmask(&attr, &empty);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> argStorage;
    argStorage.reserve(spec.arguments.size() + 1);
    argStorage.push_back(spec.executable);
    argStorage.insert(argStorage.end(), spec.arguments.begin(), spec.arguments.end());
    std::vector<std::string> envStorage;
    for (const auto& [k, v] : spec.environment) envStorage.push_back(k + "=" + v);
    auto argv = cStrings(argStorage);
    auto envp = cStrings(envStorage);

    pid_t pid = 0;
    // posix_spawn() returns the error number instead of setting errno, so `rc` goes into the
    // exception.
    int rc = ::posix_spawn(&pid, spec.executable.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The child has its own copies. Keeping the write ends of stdout and stderr open here would
    // stop pump() from ever seeing end of file.
    closeFd(in[0]);
    closeFd(out[1]);
    closeFd(err[1]);
    if (rc != 0) {
        closeFd(in[1]);
        closeFd(out[0]);
        closeFd(err[0]);
        throw SpawnError(SpawnError::Kind::spawn, rc, spec.executable);
    }
    int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    return std::shared_ptr<ChildProcess>(new ChildProcess(pid, pidfd, in[1], out[0], err[0]));
}

ChildProcess::ChildProcess(int pid, int pidfd, int stdinFd, int stdoutFd, int stderrFd)
    : pid_(pid), state_(std::make_shared<State>()) {
    state_->stdinFd = stdinFd;
    std::thread(pump, stdoutFd, state_->out).detach();
    std::thread(pump, stderrFd, state_->err).detach();
    std::thread(watch, pid, pidfd, state_).detach();
}

// Closes stdin but neither signals nor waits for the child, which may go on running under its
// watcher.
ChildProcess::~ChildProcess() { closeStdin(); }

ChunkStream& ChildProcess::stdoutStream() { return *state_->out; }
ChunkStream& ChildProcess::stderrStream() { return *state_->err; }

bool ChildProcess::isRunning() const {
    std::lock_guard lock(state_->mutex);
    return !state_->exitStatus;
}

std::optional<int> ChildProcess::exitCode() const {
    std::lock_guard lock(state_->mutex);
    return state_->exitStatus;
}

int ChildProcess::waitForExit() {
    std::unique_lock lock(state_->mutex);
    state_->exited.wait(lock, [&] { return state_->exitStatus.has_value(); });
    return *state_->exitStatus;
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    // The result can be ignored: after a timeout the status is still empty, and that is what the
    // caller gets.
    state_->exited.wait_for(lock, timeout, [&] { return state_->exitStatus.has_value(); });
    return state_->exitStatus;
}

void ChildProcess::onExit(std::function<void(int)> callback) {
    std::unique_lock lock(state_->mutex);
    // Checked under the lock that finish() swaps the list under, so a callback is either run here
    // or found there, never both or neither.
    if (state_->exitStatus) {
        int status = *state_->exitStatus;
        lock.unlock();
        callback(status);
        return;
    }
    state_->exitCallbacks.push_back(std::move(callback));
}

void ChildProcess::write(const std::string& bytes) {
    // The writer holds writeMutex for the whole write, so a concurrent close never
    // pulls the descriptor away mid-write; the close is then left to the writer.
    std::lock_guard writing(state_->writeMutex);
    int fd;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stdinClosed) throw ProcessIOError("Standard input of the process is closed.");
        fd = state_->stdinFd;
    }
    size_t done = 0;
    int error = 0;
    // A pipe may take only part: if 4 of 10 bytes went through, the next round offers 6 from
    // offset 4.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        done += size_t(n);
    }
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stdinClosed) closeFd(state_->stdinFd);
    }
    if (error) throw ProcessIOError("Writing to the process failed: " + systemText(error));
}

void ChildProcess::closeStdin() {
    std::lock_guard lock(state_->mutex);
    if (state_->stdinClosed) return;
    state_->stdinClosed = true;
    // Must not wait here: write() takes writeMutex first and then the state's mutex, so blocking
    // in the opposite order could deadlock.
    if (state_->writeMutex.try_lock()) {
        closeFd(state_->stdinFd);
        state_->writeMutex.unlock();
    }
}

void ChildProcess::signalGroup(int signal) {
    std::lock_guard lock(state_->mutex);
    // `reaped` is tested as well, since watch() releases the lock between reaping and storing the
    // status.
    if (state_->exitStatus || state_->reaped) return;
    if (::killpg(pid_, signal) != 0) ::kill(pid_, signal);
}

// Blocks the caller. With a grace of 1000 ms, SIGINT goes out at once, SIGTERM after 1000 ms,
// SIGKILL after 4000 ms, and the call returns by about 6000 ms, or sooner once the child's exit is
// recorded.
void ChildProcess::terminate(std::chrono::milliseconds grace) {
    using namespace std::chrono_literals;
    if (!isRunning()) return;
    closeStdin();
    signalGroup(SIGINT);
    if (waitForExit(grace)) return;
    signalGroup(SIGTERM);
    if (waitForExit(grace + 2000ms)) return;
    signalGroup(SIGKILL);
    waitForExit(2000ms);
}

} // namespace didid
