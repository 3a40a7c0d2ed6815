#pragma once

// One runner for every child process (git, gh, the shell, the agent tool): no thread of
// its own. The pipes and the pidfd are Asio descriptors on the runtime's I/O context,
// served by one strand per process; timers come from the runtime's scheduler.

#include "core/process/LaunchSpec.h"
#include "core/runtime/Runtime.h"
#include "core/util/ThreadSafety.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

// How a child ended.
struct ExitStatus {
    // The exit code (0–255), or the number of the signal that ended the process; -1 when
    // waiting for it failed.
    int status = -1;
    bool signaled = false;

    // The shell's form: 128 + the signal for a signalled process, else `status`.
    int encoded() const { return signaled ? 128 + status : status; }
    bool operator==(const ExitStatus&) const = default;
};

// One step of stopping a child: `signal` goes to its process group, then the child has
// `wait` to exit before the next step.
struct StopStep {
    int signal = 0;
    std::chrono::milliseconds wait{0};
    bool operator==(const StopStep&) const = default;
};
using StopSequence = std::vector<StopStep>;

// The agent's stop: SIGINT; SIGTERM after `grace`; SIGKILL after `grace` + 2 s more;
// then 2 s for the exit.
StopSequence interruptFirst(std::chrono::milliseconds grace);
// git's stop: SIGTERM; SIGKILL after `grace`; then 2 s for the exit.
StopSequence terminateThenKill(std::chrono::milliseconds grace = std::chrono::seconds(2));

using ProcessOutputHandler = std::function<void(std::string_view chunk)>;

// How a process runs; see Process.
struct ProcessOptions {
    // The serial context of the process; a new strand of the runtime when absent.
    std::optional<Strand> strand;
    // Each chunk of output as read (at most 64 KiB, no line framing), in order, on the
    // strand. Without a handler, chunks wait without limit for readStdout()/readStderr().
    ProcessOutputHandler onStdout;
    ProcessOutputHandler onStderr;
    // Once, on the strand, when the exit is recorded (before the output may have ended).
    std::function<void(ExitStatus)> onExit;
    // Once, on the strand, when the exit is recorded and both outputs have ended or
    // were cut after `drainGrace`.
    std::function<void(ExitStatus)> onFinished;
    // Counted from the spawn: when it passes and the child still runs, the child is
    // stopped with `limitSequence` and timedOut() becomes true.
    std::optional<std::chrono::milliseconds> timeLimit;
    StopSequence limitSequence = terminateThenKill();
    // How long output is still read after the exit: a descendant that holds a pipe
    // open cannot hold the process. When the process was being stopped, the group then
    // gets SIGKILL as well.
    std::chrono::milliseconds drainGrace{1000};
    // While a child writes little (see ReadPacer), each read waits this long (real time)
    // after the last.
    std::chrono::milliseconds readPause{0};
    // Added to the child's nice value, for it and every process of its group: work the
    // application hands to children yields the cores to the window. Absent: inherited.
    std::optional<int> niceness;
    // The child's whole subtree is followed, whatever process groups and sessions it makes
    // (see SubtreeWatch): kept at `niceness` and killed when the child exits, at
    // killChildGroups() and when the runtime shuts down. Its environment gets the
    // subtree's mark (SubtreeWatch::kMark); any other child's gets the office's own
    // (kOfficeMark), so what it leaves to be adopted is never taken for an agent's.
    bool contained = false;
};

// One started child: leader of its own process group (pgid = pid), default SIGPIPE, SIGINT
// and SIGTERM, an empty signal mask, only descriptors 0–2 inherited. All members may be
// called from any thread; work is posted to the process's strand, where the handlers of
// Options run. The process's state stays alive (held by its own pending work) until the
// child has exited and its output has ended; releasing the handle sends no signal.
//
// The child is reaped only once the process is finished (exit seen and output ended or
// cut), so signals to its group never reach a reused process id.
class Process {
public:
    using OutputHandler = ProcessOutputHandler;
    using Options = ProcessOptions;

    // Starts the child. Throws SpawnError.
    static std::shared_ptr<Process> spawn(Runtime& runtime, const LaunchSpec& spec, Options options = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    int pid() const { return pid_; }
    int pgid() const { return pid_; }
    const Strand& strand() const { return strand_; }
    // True until the exit is recorded.
    bool isRunning() const;
    std::optional<ExitStatus> exitStatus() const;
    // The time limit passed while the child ran.
    bool timedOut() const;
    // Output was still open when the drain grace after the exit ended.
    bool outputCut() const;

    // Queues bytes for standard input; they are written in order without ever blocking
    // the caller. Throws ProcessIOError once standard input is closed (by closeStdin(), a
    // stop, or a write that failed because the child no longer reads).
    void write(std::string bytes);
    // Closes standard input once the queued bytes are written. Idempotent; never throws.
    void closeStdin();

    // Sends `signal` to the process group, unless the child is already reaped.
    void signalGroup(int signal);
    // Starts stopping and returns at once: standard input is closed (queued bytes are
    // dropped) and `sequence` followed until the child exits. Does nothing once the child
    // exited; while a stop is under way, that stop goes on.
    void stop(StopSequence sequence);
    // stop(), then waits for the exit until the sequence has run out. Nothing when the
    // child outlived every step.
    asio::awaitable<std::optional<ExitStatus>> terminate(StopSequence sequence);

    // The exit status, once recorded (at once when it is).
    asio::awaitable<ExitStatus> wait();
    // The same, or nothing when `timeout` (scheduler time) passes first.
    asio::awaitable<std::optional<ExitStatus>> wait(std::chrono::milliseconds timeout);
    // The exit status once the process is finished (see onFinished).
    asio::awaitable<ExitStatus> finished();

    // The next chunk of output when no handler was given; nothing once the pipe ended (or
    // was cut) and every chunk was taken. One reader per stream at a time.
    asio::awaitable<std::optional<std::string>> readStdout();
    asio::awaitable<std::optional<std::string>> readStderr();

    struct Impl;

private:
    Process(int pid, std::shared_ptr<Impl> impl, Strand strand);

    const int pid_;
    std::shared_ptr<Impl> impl_;
    Strand strand_;
};

// The last act of a quit that stopped waiting for its steps: SIGKILL, at once, to the
// group of every child of `runtime` not yet reaped (an agent that ignores SIGINT and
// SIGTERM included) and to the subtrees of the contained ones. Waits for nothing; the
// children are reaped as usual.
void killChildGroups(Runtime& runtime);

// The outcome of runProcess().
struct ProcessResult {
    ExitStatus exit;
    bool timedOut = false;
    // Everything the child wrote, exactly as written (up to the drain grace after exit).
    std::string stdout;
    std::string stderr;
};

// Runs one command to completion: writes `input` (when given) and closes standard input,
// collects both outputs, and stops the child by `options.limitSequence` when
// `options.timeLimit` passes. Output handlers in `options` are replaced. Throws
// SpawnError. Cancelled (a terminal cancellation of the calling coroutine), it stops the
// child the same way and throws operation_aborted once the child ended.
asio::awaitable<ProcessResult> runProcess(Runtime& runtime, LaunchSpec spec, std::optional<std::string> input,
                                          Process::Options options);

} // namespace didid
