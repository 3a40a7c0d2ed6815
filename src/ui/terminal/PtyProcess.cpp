#include "ui/terminal/PtyProcess.h"

#include "core/process/PtySpawn.h"
#include "ui/bridge/InterfaceJob.h"
#include "ui/bridge/MainAnchor.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace didid {

namespace {

// Output read in one go before the event loop gets its turn again: the screen takes about
// 20 MB a second, so a slice costs about a millisecond, and a frame and the keys' echo wait
// for no more than one.
constexpr int kPtyReadSlice = 16 * 1024;
// Input written in one go: a program that reads as fast as it is fed would otherwise keep
// a large paste's whole write on this thread; the rest goes when the terminal asks again.
constexpr size_t kPtyWriteSlice = 64 * 1024;

// A child made on the pool until this thread takes it: one whose process went before it
// arrived (or whose answer Qt dropped) is killed and reaped, its descriptors closed.
struct SpawnedChild {
    PtyChild child;
    ~SpawnedChild() {
        if (child.pid > 0) {
            ::kill(-child.pid, SIGKILL);
            ::kill(child.pid, SIGKILL);
            while (::waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        if (child.master >= 0) ::close(child.master);
        if (child.pidfd >= 0) ::close(child.pidfd);
    }
};

} // namespace

PtyProcess::PtyProcess(QObject* parent) : QObject(parent), anchor_(MainAnchor::make(this)) {
    escalation_.setSingleShot(true);
    connect(&escalation_, &QTimer::timeout, this, &PtyProcess::escalate);
}

PtyProcess::~PtyProcess() {
    anchor_->clear();
    if (pid_ > 0 && !finished_) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    closeTerminal();
}

void PtyProcess::start(Runtime& runtime, const LaunchSpec& spec, int rows, int columns,
                       std::function<void(bool)> started) {
    auto answer = [started = std::move(started)](bool ok) {
        if (started) started(ok);
    };
    if (pid_ > 0 || starting_) {
        QTimer::singleShot(0, this, [answer] { answer(false); });
        return;
    }
    rows_ = std::max(rows, 1);
    columns_ = std::max(columns, 1);
    starting_ = true;
    auto size = std::make_pair(static_cast<unsigned short>(rows_), static_cast<unsigned short>(columns_));
    // Counted: the quit waits for a start under way, and a child that arrives after the
    // terminal went is ended with it.
    const JobHandle admitted = startJob<std::shared_ptr<SpawnedChild>>(
        runtime, JobKind::write,
        [spec, size] {
            auto spawned = std::make_shared<SpawnedChild>();
            spawned->child = spawnInPty(spec, size.first, size.second);
            return spawned;
        },
        onAnchor<std::shared_ptr<SpawnedChild>>(
            anchor_, [this, answer](std::optional<std::shared_ptr<SpawnedChild>> spawned, std::exception_ptr) {
                starting_ = false;
                bool ok = spawned && *spawned && adopt((*spawned)->child);
                answer(ok);
                if (ok && terminateAsked_) terminate();
            }));
    if (admitted) return;
    starting_ = false;
    QTimer::singleShot(0, this, [answer] { answer(false); });
}

bool PtyProcess::adopt(PtyChild& child) {
    if (!child.started()) return false;
    const int pid = child.pid, master = child.master, pidfd = child.pidfd;
    // Taken: the process is this object's now.
    child = PtyChild{};
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    pid_ = pid;
    master_ = master;
    pidfd_ = pidfd;

    readNotifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
    connect(readNotifier_, &QSocketNotifier::activated, this, [this] { readAvailable(kPtyReadSlice); });
    writeNotifier_ = new QSocketNotifier(master_, QSocketNotifier::Write, this);
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_, &QSocketNotifier::activated, this, &PtyProcess::flushInput);
    exitNotifier_ = new QSocketNotifier(pidfd_, QSocketNotifier::Read, this);
    connect(exitNotifier_, &QSocketNotifier::activated, this, &PtyProcess::reap);
    // A size asked for while it started.
    resize(rows_, columns_);
    return true;
}

void PtyProcess::readAvailable(int limit) {
    if (master_ < 0) return;
    char buffer[16384];
    QByteArray chunk;
    while (chunk.size() < limit) {
        ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) {
            chunk.append(buffer, int(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EIO: nobody holds the terminal's other side any more; it stays quiet until the
        // process is reaped.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            if (readNotifier_) readNotifier_->setEnabled(false);
        break;
    }
    if (!chunk.isEmpty()) Q_EMIT output(chunk);
}

void PtyProcess::write(std::string_view bytes) {
    if (master_ < 0 || finished_ || bytes.empty()) return;
    // Each write waits whole; what the terminal took of the first is an offset, so a large
    // paste is neither split nor moved as it drains.
    pendingInput_.emplace_back(bytes);
    flushInput();
}

size_t PtyProcess::pendingBytes() const {
    size_t total = 0;
    for (const auto& piece : pendingInput_) total += piece.size();
    return total - pendingOffset_;
}

void PtyProcess::flushInput() {
    size_t written = 0;
    while (!pendingInput_.empty() && master_ >= 0 && written < kPtyWriteSlice) {
        const std::string& front = pendingInput_.front();
        ssize_t n = ::write(master_, front.data() + pendingOffset_,
                            std::min(front.size() - pendingOffset_, kPtyWriteSlice - written));
        if (n > 0) {
            written += size_t(n);
            pendingOffset_ += size_t(n);
            if (pendingOffset_ == front.size()) {
                pendingInput_.pop_front();
                pendingOffset_ = 0;
            }
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // The terminal takes no more input: the keystrokes are lost, nothing more.
        pendingInput_.clear();
        pendingOffset_ = 0;
    }
    if (writeNotifier_) writeNotifier_->setEnabled(!pendingInput_.empty());
}

void PtyProcess::resize(int rows, int columns) {
    rows_ = std::max(rows, 1);
    columns_ = std::max(columns, 1);
    if (master_ < 0) return;
    winsize size{};
    size.ws_row = static_cast<unsigned short>(std::max(rows, 1));
    size.ws_col = static_cast<unsigned short>(std::max(columns, 1));
    ::ioctl(master_, TIOCSWINSZ, &size);
}

void PtyProcess::terminate() {
    if (starting_) terminateAsked_ = true;
    if (!isRunning() || signalsSent_ > 0) return;
    escalate();
}

void PtyProcess::escalate() {
    if (!isRunning()) return;
    static constexpr int kSignals[] = {SIGHUP, SIGTERM, SIGKILL};
    if (signalsSent_ >= 3) return;
    int sig = kSignals[signalsSent_++];
    // The group the terminal made, and the program itself should it have left it.
    ::kill(-pid_, sig);
    ::kill(pid_, sig);
    if (signalsSent_ < 3) escalation_.start(grace_);
}

void PtyProcess::reap() {
    int raw = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &raw, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return;
    if (r == pid_ && WIFEXITED(raw)) exitCode_ = WEXITSTATUS(raw);
    finished_ = true;
    escalation_.stop();
    if (exitNotifier_) exitNotifier_->setEnabled(false);
    // What the program wrote last is still in the terminal.
    readAvailable(64 * kPtyReadSlice);
    closeTerminal();
    Q_EMIT finished();
}

void PtyProcess::closeTerminal() {
    delete readNotifier_;
    readNotifier_ = nullptr;
    delete writeNotifier_;
    writeNotifier_ = nullptr;
    delete exitNotifier_;
    exitNotifier_ = nullptr;
    if (master_ >= 0) ::close(master_);
    master_ = -1;
    if (pidfd_ >= 0) ::close(pidfd_);
    pidfd_ = -1;
    pendingInput_.clear();
    pendingOffset_ = 0;
}

} // namespace didid
