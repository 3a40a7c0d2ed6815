#include "core/process/Process.h"
#include "core/process/ReadPacer.h"
#include "core/process/Subtrees.h"
#include "core/process/UserScopes.h"
#include "core/runtime/OffGuiThread.h"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/error.hpp>
#include <asio/this_coro.hpp>
#include <asio/execution_context.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/prefer.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <cerrno>
#include <csignal>
#include <deque>
#include <thread>
#include <memory>
#include <future>
#include <functional>
#include <condition_variable>
#include <fcntl.h>
#include <map>
#include <set>
#include <spawn.h>
#include <system_error>
#include <tuple>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace didid {

using namespace std::chrono_literals;

StopSequence interruptFirst(std::chrono::milliseconds grace) {
    return {{SIGINT, grace}, {SIGTERM, grace + 2000ms}, {SIGKILL, 2000ms}};
}

StopSequence terminateThenKill(std::chrono::milliseconds grace) { return {{SIGTERM, grace}, {SIGKILL, 2000ms}}; }

namespace {

constexpr size_t readSize = 65536;
// At most this much is taken from a pipe once its output is cut.
constexpr size_t drainLimit = 1 << 20;

void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

std::vector<char*> cStrings(std::vector<std::string>& storage) {
    std::vector<char*> out;
    out.reserve(storage.size() + 1);
    for (auto& s : storage) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Hands a value to an Asio completion handler on the handler's own executor, keeping
// that executor's context busy meanwhile. Copyable, so it fits a std::function.
template <class T, class Handler>
std::function<void(T)> resumer(Handler handler, const Strand& fallback) {
    auto work = asio::prefer(asio::get_associated_executor(handler, fallback), asio::execution::outstanding_work.tracked);
    auto h = std::make_shared<Handler>(std::move(handler));
    return [h, work](T value) {
        asio::post(work, [h, value = std::move(value)]() mutable { std::move(*h)(std::move(value)); });
    };
}

// The children of one runtime that are not reaped yet. When the runtime shuts down, the
// ones still there are killed with their groups and reaped, so no child outlives it.
class ProcessReaper : public asio::execution_context::service {
public:
    using key_type = ProcessReaper;
    static inline asio::execution_context::id id;

    // The subtrees' service is made first, so it outlives this one.
    explicit ProcessReaper(asio::execution_context& context)
        : service(context), subtrees_(&asio::use_service<SubtreeWatch>(context)) {}

    // Once per runtime: the shutdown hook.
    void attach(Runtime& runtime) {
        {
            MutexLock lock(mutex_);
            if (attached_) return;
            attached_ = true;
        }
        runtime.onShutdown([this] { killAll(); });
    }
    void add(int pid) {
        noteOwnChild(pid);
        MutexLock lock(mutex_);
        pids_.insert(pid);
    }
    // `drop` lets go of what waits for the child's end, should the runtime stop first.
    void onShutdownDrop(int pid, std::function<void()> drop) {
        MutexLock lock(mutex_);
        if (pids_.count(pid)) drops_[pid] = std::move(drop);
    }
    // Reaps a child whose exit was seen; false when it is not gone yet. Under the lock, so
    // killGroups() never signals an id that was reaped (and may be reused) meanwhile.
    bool reap(int pid) {
        MutexLock lock(mutex_);
        int raw = 0;
        pid_t r;
        do {
            r = ::waitpid(pid, &raw, WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == 0) return false;
        pids_.erase(pid);
        drops_.erase(pid);
        forgetOwnChild(pid);
        return true;
    }
    // SIGKILL to the group of every child not reaped yet, without waiting for any.
    void killGroups() {
        subtrees_->endAll(false);
        MutexLock lock(mutex_);
        for (int pid : pids_)
            if (::killpg(pid, SIGKILL) != 0) ::kill(pid, SIGKILL);
    }
    void killAll() {
        // Their processes first: an ended child's group may be all that still names them.
        subtrees_->endAll(true);
        std::set<int> pids;
        std::map<int, std::function<void()>> drops;
        {
            MutexLock lock(mutex_);
            pids.swap(pids_);
            drops.swap(drops_);
        }
        // None of these is reaped, so each id (and group id) is still this child's.
        for (int pid : pids)
            if (::killpg(pid, SIGKILL) != 0) ::kill(pid, SIGKILL);
        for (int pid : pids) {
            int raw = 0;
            while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
            }
            forgetOwnChild(pid);
        }
        // What those children had not reaped is ours now.
        subtrees_->endAll(true);
        // The runtime's threads are gone, so no end will be delivered: a coroutine waiting
        // for one holds the process, which holds the waiter, and neither would ever be freed.
        for (auto& [pid, drop] : drops)
            if (drop) drop();
    }

private:
    void shutdown() override { killAll(); }

    SubtreeWatch* subtrees_;
    Mutex mutex_;
    bool attached_ GUARDED_BY(mutex_) = false;
    std::set<int> pids_ GUARDED_BY(mutex_);
    std::map<int, std::function<void()>> drops_ GUARDED_BY(mutex_);
};

} // namespace

// Everything below the mutex is touched on the strand only.
struct Process::Impl : std::enable_shared_from_this<Impl> {
    struct Output {
        Output(const Strand& s, ReadPacer p) : fd(s), pause(s), pacer(p) {}
        asio::posix::stream_descriptor fd;
        asio::steady_timer pause;
        ReadPacer pacer;
        // Not zeroed: an agent's short lines touch only the first pages of it.
        std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(readSize);
        bool ended = false;
        bool cutting = false;
        // The pipe while a pause keeps it out of the reactor (-1: in it). Left in, every
        // line the child writes woke the reactor's thread to note the pipe readable, a
        // wakeup per line that the pause exists to spare.
        int parked = -1;
        ~Output() {
            if (parked >= 0) ::close(parked);
        }
        OutputHandler handler;
        std::deque<std::string> chunks;
        std::function<void(std::optional<std::string>)> reader;
    };

    Impl(Runtime& rt, int pid, Strand s, Options o)
        : runtime(rt), scheduler(rt.sharedScheduler()), reaper(asio::use_service<ProcessReaper>(rt.io())), strand(std::move(s)),
          pid(pid), out(strand, ReadPacer(o.readPause)), err(strand, ReadPacer(o.readPause)), in(strand),
          pidfd(strand) {
        out.handler = std::move(o.onStdout);
        err.handler = std::move(o.onStderr);
        onExit = std::move(o.onExit);
        onFinished = std::move(o.onFinished);
        limitSequence = std::move(o.limitSequence);
        drainGrace = o.drainGrace;
        contained = o.contained;
    }
    // The transient scope it runs in; empty when none.
    std::string unit;

    Runtime& runtime;
    std::shared_ptr<Scheduler> scheduler;
    ProcessReaper& reaper;
    Strand strand;
    const int pid;

    mutable Mutex mutex;
    std::optional<ExitStatus> exit GUARDED_BY(mutex);
    bool stdinClosed GUARDED_BY(mutex) = false;
    bool timedOut GUARDED_BY(mutex) = false;
    bool outputCut GUARDED_BY(mutex) = false;

    Output out, err;
    asio::posix::stream_descriptor in;
    std::deque<std::string> inQueue;
    bool writing = false;
    bool closeWhenWritten = false;
    asio::posix::stream_descriptor pidfd;
    std::optional<ExitStatus> exited; // the strand's copy
    bool reaped = false;
    bool finished = false;
    bool stopping = false;
    std::function<void(ExitStatus)> onExit, onFinished;
    StopSequence limitSequence;
    std::chrono::milliseconds drainGrace{};
    bool contained = false;
    // The subtree's end after the exit is under way: the child is not reaped before it.
    bool subtreeEnding = false;
    std::vector<std::function<void(ExitStatus)>> exitWaiters, finishWaiters;
    std::shared_ptr<TimerHandle> limitTimer, stepTimer, drainTimer;

    template <class F> void post(F f) {
        asio::post(strand, [self = shared_from_this(), f = std::move(f)]() mutable { f(*self); });
    }

    std::weak_ptr<Impl> weak() { return weak_from_this(); }

    // A failing handler of the owner must not take the runtime's thread down.
    template <class F, class... A> void callOut(F& f, A&&... a) {
        try {
            f(std::forward<A>(a)...);
        } catch (...) {
            runtime.report("process.handler");
        }
    }

    // ---- Start

    void start(int stdinFd, int stdoutFd, int stderrFd, int pidFd, std::optional<std::chrono::milliseconds> limit) {
        in.assign(stdinFd);
        out.fd.assign(stdoutFd);
        err.fd.assign(stderrFd);
        if (pidFd >= 0) pidfd.assign(pidFd);
        // Armed here, before any work of the strand, which sees it through the post below.
        if (limit) {
            auto weak = this->weak();
            limitTimer = scheduler->after(*limit, strand, [weak] {
                if (auto s = weak.lock()) s->limitPassed();
            });
        }
        post([watched = pidFd >= 0](Impl& self) {
            self.read(self.out);
            self.read(self.err);
            if (watched)
                self.watchExit();
            else
                self.waitOffStrand();
        });
    }

    // ---- Output

    void read(Output& o) {
        o.fd.async_read_some(asio::buffer(o.buffer.get(), readSize),
                             [self = shared_from_this(), &o](std::error_code ec, size_t n) {
                                 if (n > 0) self->deliver(o, std::string(o.buffer.get(), n));
                                 if (o.cutting && !o.ended) self->drainReadable(o);
                                 if (ec || o.ended || o.cutting) {
                                     self->endOutput(o);
                                     return;
                                 }
                                 if (o.pacer.pauseAfter(n, ReadPacer::Clock::now())) {
                                     self->readAfterPause(o);
                                     return;
                                 }
                                 self->read(o);
                             });
    }

    void readAfterPause(Output& o) {
        o.parked = o.fd.release();
        o.pause.expires_after(o.pacer.pause());
        o.pause.async_wait([self = shared_from_this(), &o](std::error_code) {
            if (!self->unpark(o)) return;
            if (o.ended) return;
            if (o.cutting) {
                self->drainReadable(o);
                self->endOutput(o);
                return;
            }
            self->read(o);
        });
    }

    // Back in the reactor after a pause; false when that failed and the output ended.
    bool unpark(Output& o) {
        if (o.parked < 0) return true;
        int fd = std::exchange(o.parked, -1);
        std::error_code ec;
        o.fd.assign(fd, ec);
        if (!ec) return true;
        ::close(fd);
        endOutput(o);
        return false;
    }

    // What the pipe already holds when the output is cut was written before the cut: keep
    // it. Bounded, as a descendant may go on writing.
    void drainReadable(Output& o) {
        std::error_code ec;
        o.fd.non_blocking(true, ec);
        if (ec) return;
        for (size_t total = 0; total < drainLimit && !o.ended;) {
            size_t n = o.fd.read_some(asio::buffer(o.buffer.get(), readSize), ec);
            if (n > 0) deliver(o, std::string(o.buffer.get(), n));
            if (ec || n == 0) return;
            total += n;
        }
    }

    void deliver(Output& o, std::string chunk) {
        if (o.ended) return;
        if (o.handler) {
            callOut(o.handler, std::string_view(chunk));
            return;
        }
        if (o.reader) {
            auto r = std::move(o.reader);
            o.reader = nullptr;
            r(std::move(chunk));
            return;
        }
        o.chunks.push_back(std::move(chunk));
    }

    void endOutput(Output& o) {
        if (o.ended) return;
        o.ended = true;
        std::error_code ignored;
        o.fd.close(ignored);
        if (o.reader && o.chunks.empty()) {
            auto r = std::move(o.reader);
            o.reader = nullptr;
            r(std::nullopt);
        }
        checkFinished();
    }

    void takeChunk(Output& o, std::function<void(std::optional<std::string>)> reader) {
        if (!o.chunks.empty()) {
            std::string c = std::move(o.chunks.front());
            o.chunks.pop_front();
            reader(std::move(c));
        } else if (o.ended) {
            reader(std::nullopt);
        } else {
            o.reader = std::move(reader);
        }
    }

    // ---- Standard input

    void queueWrite(std::string bytes) {
        if (!in.is_open()) return;
        inQueue.push_back(std::move(bytes));
        if (!writing) writeNext();
    }

    void writeNext() {
        if (inQueue.empty()) {
            writing = false;
            if (closeWhenWritten) closeIn();
            return;
        }
        writing = true;
        auto bytes = std::make_shared<std::string>(std::move(inQueue.front()));
        inQueue.pop_front();
        asio::async_write(in, asio::buffer(*bytes), [self = shared_from_this(), bytes](std::error_code ec, size_t) {
            if (ec) {
                // The child no longer reads (or stdin was closed meanwhile): later writes fail.
                self->writing = false;
                self->closeIn();
                return;
            }
            self->writeNext();
        });
    }

    void requestClose() {
        closeWhenWritten = true;
        if (!writing) closeIn();
    }

    void closeIn() {
        inQueue.clear();
        std::error_code ignored;
        in.close(ignored);
        MutexLock lock(mutex);
        stdinClosed = true;
    }

    // ---- Exit

    void watchExit() {
        pidfd.async_wait(asio::posix::stream_descriptor::wait_read, [self = shared_from_this()](std::error_code ec) {
            if (ec == asio::error::operation_aborted) return;
            self->checkExit(ec);
        });
    }

    // Reads the exit status without reaping: the zombie keeps the process and group ids
    // ours until we are done signalling and reading.
    static std::optional<ExitStatus> peek(int pid, bool block) {
        siginfo_t info{};
        int flags = WEXITED | WNOWAIT | (block ? 0 : WNOHANG);
        int rc;
        do {
            rc = ::waitid(P_PID, id_t(pid), &info, flags);
        } while (rc < 0 && errno == EINTR);
        if (rc < 0) return ExitStatus{-1, false};
        if (info.si_pid == 0) return std::nullopt; // still running
        if (info.si_code == CLD_EXITED) return ExitStatus{info.si_status, false};
        if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED) return ExitStatus{info.si_status, true};
        return ExitStatus{-1, false};
    }

    void checkExit(std::error_code ec) {
        auto status = peek(pid, false);
        if (!status) {
            if (!ec) {
                watchExit();
            } else {
                // The descriptor failed while the child runs: wait the slow way.
                std::error_code ignored;
                pidfd.close(ignored);
                waitOffStrand();
            }
            return;
        }
        std::error_code ignored;
        pidfd.close(ignored);
        recordExit(*status);
    }

    // Without a pidfd: one blocking wait on the runtime's pool.
    void waitOffStrand() {
        asio::post(*pool, [self = shared_from_this()] {
            auto status = peek(self->pid, true);
            self->post([status](Impl& s) { s.recordExit(status.value_or(ExitStatus{-1, false})); });
        });
    }
    asio::thread_pool* pool = nullptr;

    void recordExit(ExitStatus status) {
        if (exited) return;
        exited = status;
        {
            MutexLock lock(mutex);
            exit = status;
        }
        cancel(limitTimer);
        cancel(stepTimer);
        // Before the child is reaped, while its id still names its group: what it left
        // running ends now, and with it the pipes it may hold. A look at all of /proc, so on
        // the blocking pool, never on the threads that read the children's output.
        if (contained) {
            subtreeEnding = true;
            asio::post(*pool, [self = shared_from_this()] {
                SubtreeWatch::of(self->runtime).rootExited(self->pid);
                self->post([](Impl& s) {
                    s.subtreeEnding = false;
                    s.checkFinished();
                });
            });
        }
        if (!unit.empty()) UserScopes::of(runtime).end(runtime, unit);
        if (onExit) callOut(onExit, status);
        auto waiters = std::move(exitWaiters);
        exitWaiters.clear();
        for (auto& w : waiters) w(status);
        if (!(out.ended && err.ended)) {
            auto weak = this->weak();
            drainTimer = scheduler->after(drainGrace, strand, [weak] {
                if (auto s = weak.lock()) s->cutOutput();
            });
        }
        checkFinished();
    }

    // A descendant still holds a pipe after the grace: stop reading it.
    void cutOutput() {
        if (finished) return;
        {
            MutexLock lock(mutex);
            outputCut = true;
        }
        // The group of a process we were stopping goes entirely.
        if (stopping) sendSignal(SIGKILL);
        // The pending reads end (with their bytes, if they already have some), then the rest
        // of what is readable is taken before the pipes close.
        for (Output* o : {&out, &err}) {
            if (o->ended) continue;
            o->cutting = true;
            std::error_code ignored;
            o->fd.cancel(ignored);
            o->pause.cancel();
        }
    }

    void checkFinished() {
        if (finished || !exited || subtreeEnding || !out.ended || !err.ended) return;
        finished = true;
        cancel(drainTimer);
        closeIn();
        reap();
        if (onFinished) callOut(onFinished, *exited);
        auto waiters = std::move(finishWaiters);
        finishWaiters.clear();
        for (auto& w : waiters) w(*exited);
        // Handlers may hold references back to their owner: let them go.
        out.handler = nullptr;
        err.handler = nullptr;
        onExit = nullptr;
        onFinished = nullptr;
    }

    void reap() {
        if (reaped) return;
        // The exit was seen, so this never waits: the child is a zombie (or already gone).
        // Still there: the runtime's shutdown reaps it.
        if (reaper.reap(pid)) reaped = true;
    }

    // ---- Signals and stopping

    void sendSignal(int signal) {
        // Until reaped, the id (and the group id) cannot belong to anyone else.
        if (reaped) return;
        if (::killpg(pid, signal) != 0) ::kill(pid, signal);
    }

    void limitPassed() {
        if (exited) return;
        {
            MutexLock lock(mutex);
            timedOut = true;
        }
        startStop(limitSequence);
    }

    void startStop(StopSequence sequence) {
        if (exited || stopping) return;
        stopping = true;
        closeIn();
        step(std::make_shared<StopSequence>(std::move(sequence)), 0);
    }

    void step(std::shared_ptr<StopSequence> sequence, size_t index) {
        if (exited || index >= sequence->size()) return;
        const StopStep& s = (*sequence)[index];
        sendSignal(s.signal);
        auto weak = this->weak();
        stepTimer = scheduler->after(s.wait, strand, [weak, sequence, index] {
            if (auto self = weak.lock()) self->step(sequence, index + 1);
        });
    }

    // The runtime stopped before the end: nothing will be delivered, and whatever waits
    // for it (a coroutine that holds the process, an owner its handlers hold) would keep
    // itself alive through the process. Runs after the runtime's threads were joined.
    void dropWaiters() {
        auto exits = std::move(exitWaiters);
        auto finishes = std::move(finishWaiters);
        exitWaiters.clear();
        finishWaiters.clear();
        std::vector<std::function<void(std::optional<std::string>)>> readers;
        std::vector<OutputHandler> handlers;
        for (Output* o : {&out, &err}) {
            readers.push_back(std::move(o->reader));
            handlers.push_back(std::move(o->handler));
            o->reader = nullptr;
            o->handler = nullptr;
        }
        auto ends = std::make_pair(std::move(onExit), std::move(onFinished));
        onExit = nullptr;
        onFinished = nullptr;
        for (auto* timer : {&limitTimer, &stepTimer, &drainTimer}) cancel(*timer);
    }

    static void cancel(std::shared_ptr<TimerHandle>& timer) {
        if (timer) timer->cancel();
        timer.reset();
    }
};

// ---- Process

namespace {

// Lowers the child's group (pgid = pid) by `by`, and returns the nice value it gets. The
// group covers what the child may already have started; whatever starts later inherits the
// value. Best effort: a child that runs at our priority still works.
int niceFor(int by) {
    errno = 0;
    int current = ::getpriority(PRIO_PROCESS, id_t(::getpid())); // the main thread's, not ours
    if (errno != 0) current = 0;
    return std::min(19, current + by);
}

std::optional<int> lowerGroup(pid_t pid, int by) {
    if (by <= 0) return std::nullopt;
    int nice = niceFor(by);
    ::setpriority(PRIO_PGRP, id_t(pid), nice);
    return nice;
}

// A thread that runs at one nice value and starts processes there: a child takes its nice
// value from the thread that starts it, so it (and whatever it starts in its first moment,
// before the group is lowered, in a session of its own too) never runs above it. Nice is
// per thread on Linux, and a thread cannot raise itself again: hence threads of their own.
class NicedLauncher {
public:
    explicit NicedLauncher(int nice) : thread_([this, nice] { run(nice); }) {}
    ~NicedLauncher() {
        {
            MutexLock lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    // Runs `job` on the thread and returns once it ran.
    void run(const std::function<void()>& job) {
        std::packaged_task<void()> task(job);
        auto done = task.get_future();
        {
            MutexLock lock(mutex_);
            jobs_.push_back(std::move(task));
        }
        wake_.notify_one();
        done.get();
    }
    static NicedLauncher& at(int nice) {
        static Mutex mutex;
        static std::map<int, std::unique_ptr<NicedLauncher>> launchers;
        MutexLock lock(mutex);
        auto& launcher = launchers[nice];
        if (!launcher) launcher = std::make_unique<NicedLauncher>(nice);
        return *launcher;
    }

private:
    void run(int nice) {
        ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), nice);
        for (;;) {
            std::packaged_task<void()> job;
            {
                UniqueLock lock(mutex_);
                wake_.wait(lock.native(), [&]() NO_THREAD_SAFETY_ANALYSIS { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    Mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<void()>> jobs_ GUARDED_BY(mutex_);
    bool stopping_ GUARDED_BY(mutex_) = false;
    std::thread thread_;
};

} // namespace

void killChildGroups(Runtime& runtime) { asio::use_service<ProcessReaper>(runtime.io()).killGroups(); }

std::shared_ptr<Process> Process::spawn(Runtime& runtime, const LaunchSpec& spec, Options options) {
    checkOffGuiThread("process start");
    ignoreSigpipe();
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
    posix_spawn_file_actions_addchdir_np(&actions, spec.cwd.c_str());
    // Only 0, 1 and 2 reach the child, whatever else we hold open.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t empty;
    sigemptyset(&empty);
    posix_spawnattr_setsigmask(&attr, &empty);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::string mark;
    if (options.contained) mark = SubtreeWatch::of(runtime).newMark();
    std::optional<UserScopes::Scoped> scoped;
    if (options.contained) scoped = UserScopes::of(runtime).wrap(spec, options.niceness);

    auto& reaper = asio::use_service<ProcessReaper>(runtime.io());
    reaper.attach(runtime);

    auto launch = [&](const LaunchSpec& line) {
        std::vector<std::string> argStorage;
        argStorage.reserve(line.arguments.size() + 1);
        argStorage.push_back(line.executable);
        argStorage.insert(argStorage.end(), line.arguments.begin(), line.arguments.end());
        std::vector<std::string> envStorage;
        // The one variable of ours: what leaves the subtree before a sweep sees it still says
        // whose it is. An uncontained child is the office's own, and so is what it leaves.
        if (options.contained)
            envStorage.push_back(std::string(SubtreeWatch::kMark) + "=" + mark);
        else
            envStorage.push_back(std::string(kOfficeMark) + "=" + officeMark());
        for (const auto& [k, v] : line.environment)
            if ((!options.contained || k != SubtreeWatch::kMark) && k != kOfficeMark) envStorage.push_back(k + "=" + v);
        auto argv = cStrings(argStorage);
        auto envp = cStrings(envStorage);
        pid_t child = 0;
        int rc = 0;
        auto start = [&] { rc = ::posix_spawn(&child, line.executable.c_str(), &actions, &attr, argv.data(), envp.data()); };
        if (options.niceness && *options.niceness > 0)
            NicedLauncher::at(niceFor(*options.niceness)).run(start);
        else
            start();
        return std::make_pair(rc, child);
    };
    int rc = 0;
    pid_t pid = 0;
    std::tie(rc, pid) = launch(scoped ? scoped->spec : spec);
    if (rc != 0 && scoped) {
        // The scope is an extra: without it the child still starts.
        UserScopes::of(runtime).forget(scoped->unit);
        scoped.reset();
        std::tie(rc, pid) = launch(spec);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    closeFd(in[0]);
    closeFd(out[1]);
    closeFd(err[1]);
    if (rc != 0) {
        closeFd(in[1]);
        closeFd(out[0]);
        closeFd(err[0]);
        throw SpawnError(SpawnError::Kind::spawn, rc, spec.executable);
    }
    reaper.add(pid);
    std::optional<int> nice = options.niceness ? lowerGroup(pid, *options.niceness) : std::nullopt;
    std::string unit = scoped ? scoped->unit : std::string();
    if (options.contained) SubtreeWatch::of(runtime).add(runtime, pid, std::move(mark), nice, unit);
    int pidFd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidFd >= 0) ::fcntl(pidFd, F_SETFD, FD_CLOEXEC);

    Strand strand = options.strand ? *options.strand : runtime.makeStrand();
    auto limit = options.timeLimit;
    auto impl = std::make_shared<Impl>(runtime, pid, strand, std::move(options));
    impl->unit = std::move(unit);
    impl->pool = &runtime.blockingPool();
    reaper.onShutdownDrop(pid, [weak = impl->weak()] {
        if (auto self = weak.lock()) self->dropWaiters();
    });
    impl->start(in[1], out[0], err[0], pidFd, limit);
    return std::shared_ptr<Process>(new Process(pid, std::move(impl), std::move(strand)));
}

Process::Process(int pid, std::shared_ptr<Impl> impl, Strand strand)
    : pid_(pid), impl_(std::move(impl)), strand_(std::move(strand)) {}

Process::~Process() = default;

bool Process::isRunning() const {
    MutexLock lock(impl_->mutex);
    return !impl_->exit;
}

std::optional<ExitStatus> Process::exitStatus() const {
    MutexLock lock(impl_->mutex);
    return impl_->exit;
}

bool Process::timedOut() const {
    MutexLock lock(impl_->mutex);
    return impl_->timedOut;
}

bool Process::outputCut() const {
    MutexLock lock(impl_->mutex);
    return impl_->outputCut;
}

void Process::write(std::string bytes) {
    // Checked and queued in one step, so a write never lands after a close.
    MutexLock lock(impl_->mutex);
    if (impl_->stdinClosed) throw ProcessIOError("Standard input of the process is closed.");
    impl_->post([bytes = std::move(bytes)](Impl& self) mutable { self.queueWrite(std::move(bytes)); });
}

void Process::closeStdin() {
    MutexLock lock(impl_->mutex);
    if (impl_->stdinClosed) return;
    impl_->stdinClosed = true;
    impl_->post([](Impl& self) { self.requestClose(); });
}

void Process::signalGroup(int signal) {
    impl_->post([signal](Impl& self) { self.sendSignal(signal); });
}

void Process::stop(StopSequence sequence) {
    {
        MutexLock lock(impl_->mutex);
        impl_->stdinClosed = true;
    }
    impl_->post([sequence = std::move(sequence)](Impl& self) mutable { self.startStop(std::move(sequence)); });
}

asio::awaitable<std::optional<ExitStatus>> Process::terminate(StopSequence sequence) {
    std::chrono::milliseconds total{0};
    for (const auto& s : sequence) total += s.wait;
    stop(std::move(sequence));
    co_return co_await wait(total);
}

asio::awaitable<ExitStatus> Process::wait() {
    auto impl = impl_;
    return asio::async_initiate<decltype(asio::use_awaitable), void(ExitStatus)>(
        [impl](auto handler) {
            auto resume = resumer<ExitStatus>(std::move(handler), impl->strand);
            impl->post([resume](Impl& self) {
                if (self.exited)
                    resume(*self.exited);
                else
                    self.exitWaiters.push_back(resume);
            });
        },
        asio::use_awaitable);
}

asio::awaitable<std::optional<ExitStatus>> Process::wait(std::chrono::milliseconds timeout) {
    auto impl = impl_;
    return asio::async_initiate<decltype(asio::use_awaitable), void(std::optional<ExitStatus>)>(
        [impl, timeout](auto handler) {
            auto resume = resumer<std::optional<ExitStatus>>(std::move(handler), impl->strand);
            impl->post([resume, timeout](Impl& self) {
                if (self.exited) {
                    resume(self.exited);
                    return;
                }
                // The exit and the deadline race on the strand; the first one resumes.
                struct Race {
                    bool done = false;
                    std::shared_ptr<TimerHandle> timer;
                };
                auto race = std::make_shared<Race>();
                self.exitWaiters.push_back([race, resume](ExitStatus s) {
                    if (race->done) return;
                    race->done = true;
                    if (race->timer) race->timer->cancel();
                    resume(s);
                });
                // The race holds its timer, so the timer holds it weakly: a race whose exit
                // waiter was dropped (the runtime stopped) must not keep itself alive.
                race->timer = self.scheduler->after(timeout, self.strand, [weak = std::weak_ptr<Race>(race), resume] {
                    auto race = weak.lock();
                    if (!race || race->done) return;
                    race->done = true;
                    resume(std::nullopt);
                });
            });
        },
        asio::use_awaitable);
}

asio::awaitable<ExitStatus> Process::finished() {
    auto impl = impl_;
    return asio::async_initiate<decltype(asio::use_awaitable), void(ExitStatus)>(
        [impl](auto handler) {
            auto resume = resumer<ExitStatus>(std::move(handler), impl->strand);
            impl->post([resume](Impl& self) {
                if (self.finished)
                    resume(*self.exited);
                else
                    self.finishWaiters.push_back(resume);
            });
        },
        asio::use_awaitable);
}

namespace {
asio::awaitable<std::optional<std::string>> readFrom(std::shared_ptr<Process::Impl> impl, bool fromStderr);
}

asio::awaitable<std::optional<std::string>> Process::readStdout() { return readFrom(impl_, false); }
asio::awaitable<std::optional<std::string>> Process::readStderr() { return readFrom(impl_, true); }

namespace {

asio::awaitable<std::optional<std::string>> readFrom(std::shared_ptr<Process::Impl> impl, bool fromStderr) {
    return asio::async_initiate<decltype(asio::use_awaitable), void(std::optional<std::string>)>(
        [impl, fromStderr](auto handler) {
            auto resume = resumer<std::optional<std::string>>(std::move(handler), impl->strand);
            impl->post([resume, fromStderr](Process::Impl& self) {
                self.takeChunk(fromStderr ? self.err : self.out, resume);
            });
        },
        asio::use_awaitable);
}

} // namespace

// ---- One command to completion

asio::awaitable<ProcessResult> runProcess(Runtime& runtime, LaunchSpec spec, std::optional<std::string> input,
                                          Process::Options options) {
    // Collected on the process's strand; read once the process is finished.
    auto collected = std::make_shared<ProcessResult>();
    options.onStdout = [collected](std::string_view c) { collected->stdout.append(c); };
    options.onStderr = [collected](std::string_view c) { collected->stderr.append(c); };
    // A run its caller cancels (a read at the quit) starts no child, or stops the one it
    // started as its time limit would, and ends with operation_aborted.
    auto cancellation = co_await asio::this_coro::cancellation_state;
    if (cancellation.cancelled() != asio::cancellation_type::none)
        throw std::system_error(asio::error::operation_aborted, "run cancelled");
    auto stopping = options.limitSequence;
    auto process = Process::spawn(runtime, spec, std::move(options));
    if (cancellation.slot().is_connected())
        cancellation.slot().assign([weak = std::weak_ptr<Process>(process), stopping](asio::cancellation_type) {
            if (auto p = weak.lock()) p->stop(stopping);
        });
    try {
        if (input && !input->empty()) process->write(std::move(*input));
    } catch (const ProcessIOError&) {
        // Already being stopped (its time limit can pass before we get here): its input no
        // longer matters, its end does.
    }
    process->closeStdin();
    ExitStatus status = co_await process->finished();
    if (cancellation.slot().is_connected()) cancellation.slot().clear();
    if (cancellation.cancelled() != asio::cancellation_type::none)
        throw std::system_error(asio::error::operation_aborted, "run cancelled");
    // finished() resumed us after the strand's last write to `collected`.
    ProcessResult result = std::move(*collected);
    result.exit = status;
    result.timedOut = process->timedOut();
    co_return result;
}

} // namespace didid
