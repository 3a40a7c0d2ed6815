/*
 * Runs the agent's interactive tool in a pseudo-terminal and returns the conversation to its
 * session afterwards. start() claims the conversation, spawns the child and launches two
 * coroutines on the takeover's strand: one gathers output, the other waits for the exit. Both hold
 * a shared pointer, so the object lives at least as long as they do. Strand state is used without
 * a lock; the output, the exit status and a copy of the terminal's descriptor sit behind a mutex
 * for other threads. end() sends signals and relies on exited() to wake it.
 */
#include "agent/session/TerminalTakeover.h"

#include "core/process/PtySpawn.h"

#include <asio/co_spawn.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace didid {

namespace {

// Follows the shell's convention: exit code 3 gives 3, death by SIGKILL (9) gives 137. Anything
// else gives -1.
int encodeStatus(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

} // namespace

asio::awaitable<std::shared_ptr<TerminalTakeover>> TerminalTakeover::start(Runtime& runtime,
                                                                           std::shared_ptr<AgentSession> session,
                                                                           std::optional<std::string> sessionId,
                                                                           unsigned short rows,
                                                                           unsigned short columns) {
    auto takeover = co_await session->beginTakeover(std::move(sessionId));
    if (!takeover) co_return nullptr;
    PtyChild child = spawnInPty(takeover->spec, rows, columns);
    if (!child.started()) {
        // The conversation is already claimed, so a failed start goes through the same two steps
        // as a normal end: process exited, then takeover ended.
        session->takeoverProcessExited();
        co_await session->endTakeover();
        runtime.report("session.takeover", std::string("The terminal could not start: ") + std::strerror(child.error),
                       std::nullopt, session->employeeId());
        co_return nullptr;
    }
    const int pid = child.pid, master = child.master, pidfd = child.pidfd;
    std::shared_ptr<TerminalTakeover> t(
        new TerminalTakeover(runtime, std::move(session), takeover->record, pid, master, pidfd));
    // Launched here and not in the constructor because both need a shared pointer to the object,
    // which exists only now.
    runtime.spawn(t->strand_, t->readLoop(t), "session.takeover");
    runtime.spawn(t->strand_, t->watchExit(t), "session.takeover");
    co_return t;
}

// The descriptors are built on strand_, so it must stay declared before them. From here on they
// own the terminal and the pidfd.
TerminalTakeover::TerminalTakeover(Runtime& runtime, std::shared_ptr<AgentSession> session, SessionRecord record,
                                   int pid, int master, int pidfd)
    : runtime_(runtime), session_(std::move(session)), record_(std::move(record)), pid_(pid),
      strand_(runtime.makeStrand()), master_(strand_, master), pidfd_(strand_, pidfd) {
    MutexLock lock(mutex_);
    masterFd_ = master;
}

// The negative pid addresses the child's whole process group, and waitpid() then collects the
// child so no zombie stays. After reaping, the number may belong to another process, hence the
// check.
TerminalTakeover::~TerminalTakeover() {
    // Only reached without end() when the runtime went away first: nothing may outlive us.
    if (!reaped_) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (drainTimer_) drainTimer_->cancel();
}

asio::awaitable<void> TerminalTakeover::readLoop(std::shared_ptr<TerminalTakeover> self) {
    std::string buffer(4096, '\0');
    for (;;) {
        // Errors come back as values, so closing or cancelling the terminal ends the loop without
        // an exception.
        auto [error, n] = co_await master_.async_read_some(asio::buffer(buffer),
                                                           asio::experimental::as_tuple(asio::use_awaitable));
        // EIO once the terminal's last user is gone; cancelled when the drain grace ends.
        if (error || n == 0) break;
        std::string chunk = buffer.substr(0, n);
        {
            MutexLock lock(mutex_);
            output_ += chunk;
        }
        // The chunk is stored and the lock released before the handler runs, so a handler that
        // calls output() finds its chunk there.
        changed_.notify_all();
        if (onOutput_) onOutput_(chunk);
    }
}

asio::awaitable<void> TerminalTakeover::watchExit(std::shared_ptr<TerminalTakeover> self) {
    // The pidfd turns readable when the process exits. The result of the wait is not needed:
    // waitpid() below blocks until the exit in any case.
    co_await pidfd_.async_wait(asio::posix::descriptor_base::wait_read, asio::experimental::as_tuple(asio::use_awaitable));
    int raw = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &raw, 0);
    } while (r < 0 && errno == EINTR);
    // Must be set before exited() wakes endHere(), which reads it to decide whether another signal
    // is due.
    reaped_ = true;
    std::error_code ignored;
    pidfd_.close(ignored);
    exited(r == pid_ ? encodeStatus(raw) : -1);
}

void TerminalTakeover::exited(int status) {
    // The token works only while the terminal's agent runs.
    session_->takeoverProcessExited();
    {
        MutexLock lock(mutex_);
        exitStatus_ = status;
    }
    changed_.notify_all();
    // May include one-shots their timer already set to false, because endHere() adds one per
    // signal and removes none.
    for (auto& w : exitWaiters_) w.set(true);
    exitWaiters_.clear();
    // A detached descendant can keep the terminal open indefinitely: the agent's last
    // output gets a short grace, then reading stops.
    std::weak_ptr<TerminalTakeover> weak = weak_from_this();
    // The timer holds only a weak pointer, so it does not prolong the takeover's life. Cancelling
    // makes the pending read fail, which ends readLoop().
    drainTimer_ = runtime_.scheduler().after(kDrainGrace, strand_, [weak] {
        // end() may have closed the terminal already; nothing left to stop then.
        std::error_code ignored;
        if (auto self = weak.lock()) self->master_.cancel(ignored);
    });
}

bool TerminalTakeover::isRunning() const {
    MutexLock lock(mutex_);
    return !exitStatus_;
}

std::optional<int> TerminalTakeover::exitStatus() const {
    MutexLock lock(mutex_);
    return exitStatus_;
}

void TerminalTakeover::onOutput(std::function<void(const std::string&)> handler) {
    // readLoop() uses the handler on the strand without a lock, so it is replaced there too, some
    // time after this call returns.
    asio::post(strand_, [self = shared_from_this(), handler = std::move(handler)]() mutable {
        self->onOutput_ = std::move(handler);
    });
}

void TerminalTakeover::write(const std::string& bytes) {
    asio::post(strand_, [self = shared_from_this(), bytes] {
        if (self->ended_) return;
        self->pendingInput_ += bytes;
        self->flushWrites(self);
    });
}

void TerminalTakeover::flushWrites(std::shared_ptr<TerminalTakeover> self) {
    // One write at a time, or the bytes of two could mix. Keys typed meanwhile collect: if "b" and
    // "c" arrive while "a" is being written, "bc" goes out next.
    if (writing_ || pendingInput_.empty() || ended_) return;
    writing_ = true;
    // Asio does not own the buffer it writes from; the completion handler's copy of this pointer
    // keeps the bytes alive.
    auto data = std::make_shared<std::string>(std::move(pendingInput_));
    pendingInput_.clear();
    asio::async_write(master_, asio::buffer(*data), [self, data](std::error_code error, size_t) {
        self->writing_ = false;
        // A terminal that stopped taking input loses the keystrokes, nothing more.
        if (error) return;
        self->flushWrites(self);
    });
}

void TerminalTakeover::resize(unsigned short rows, unsigned short columns) {
    winsize size{};
    size.ws_row = rows;
    size.ws_col = columns;
    // Held across the ioctl so that closeTerminal() cannot close the descriptor in the middle of
    // it.
    MutexLock lock(mutex_);
    if (masterFd_ >= 0) ::ioctl(masterFd_, TIOCSWINSZ, &size);
}

std::string TerminalTakeover::output() const {
    MutexLock lock(mutex_);
    return output_;
}

bool TerminalTakeover::waitForOutput(const std::string& text, std::chrono::milliseconds timeout) const {
    UniqueLock lock(mutex_);
    // Searches all output so far, so text that arrived earlier or was split over two reads is
    // found. An exit of the process does not cut the wait short.
    return changed_.wait_for(lock.native(), timeout, [&]() NO_THREAD_SAFETY_ANALYSIS {
        return output_.find(text) != std::string::npos;
    });
}

std::optional<int> TerminalTakeover::waitForExit(std::chrono::milliseconds timeout) const {
    UniqueLock lock(mutex_);
    changed_.wait_for(lock.native(), timeout, [&]() NO_THREAD_SAFETY_ANALYSIS { return exitStatus_.has_value(); });
    return exitStatus_;
}

void TerminalTakeover::closeTerminal() {
    {
        MutexLock lock(mutex_);
        // Cleared before the close: the system may reuse the number at once, and resize() would
        // then reach another file.
        masterFd_ = -1;
    }
    std::error_code ignored;
    master_.close(ignored);
}

asio::awaitable<void> TerminalTakeover::end() {
    co_await asio::co_spawn(strand_, endHere(shared_from_this()), asio::use_awaitable);
}

asio::awaitable<void> TerminalTakeover::endHere(std::shared_ptr<TerminalTakeover>) {
    co_await asio::post(asio::use_awaitable);
    if (ended_) co_return;
    // Set before the first signal wait, so a second end() sends no signals of its own, and write()
    // drops its input from now on.
    ended_ = true;
    // A terminal closing hangs its programs up; escalate when one lingers.
    for (int sig : {SIGHUP, SIGTERM, SIGKILL}) {
        // Checked before each signal, so a reaped pid is not signalled. With 2000 ms per step, a
        // process that ignores the first two gets SIGKILL after about 4 seconds.
        if (reaped_) break;
        ::kill(-pid_, sig);
        // Set by the exit or by the timer, whichever comes first; the value is ignored because the
        // loop looks at reaped_ again. Nothing suspends between the signal and the registration,
        // so the exit cannot slip past on the strand.
        OneShot<bool> gone;
        exitWaiters_.push_back(gone);
        auto timer = runtime_.scheduler().after(kSignalWait, strand_, [gone] { gone.set(false); });
        co_await gone.wait();
        timer->cancel();
    }
    // Closed only after the signals, so output written while the process shuts down can still be
    // read. The session gets the conversation back last.
    closeTerminal();
    co_await session_->endTakeover();
}

} // namespace didid
