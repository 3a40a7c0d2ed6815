#pragma once

#include "core/process/Process.h"
#include "support/TestRuntime.h"

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

namespace didid::test {

// A child on the process runner, driven from a test's own thread: every call blocks until
// its answer is there. Exit statuses are the shell's form (128 + signal).
class BlockingChild {
public:
    // On the shared runtime (real time) unless another is given. Throws SpawnError.
    static std::shared_ptr<BlockingChild> spawn(const LaunchSpec& spec, Runtime& runtime = sharedRuntime());

    int pid() const { return process_->pid(); }
    int pgid() const { return process_->pgid(); }
    const std::shared_ptr<Process>& process() const { return process_; }
    bool isRunning() const { return process_->isRunning(); }
    std::optional<int> exitCode() const;

    void write(std::string bytes) { process_->write(std::move(bytes)); }
    void closeStdin() { process_->closeStdin(); }
    void signalGroup(int signal) { process_->signalGroup(signal); }
    // The agent's stop sequence (interrupt first); returns once the child exited or the
    // sequence ran out.
    void terminate(std::chrono::milliseconds grace);

    int waitForExit();
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);

    // The next chunk of standard output; nothing once it ended. With a timeout,
    // `timedOut` tells the two kinds of nothing apart (a chunk not yet there is not lost).
    std::optional<std::string> nextStdout();
    std::optional<std::string> nextStdout(std::chrono::milliseconds timeout, bool& timedOut);
    std::optional<std::string> nextStderr();
    // Everything up to the end of the stream.
    std::string drainStdout();
    std::string drainStderr();

private:
    BlockingChild(Runtime& runtime, std::shared_ptr<Process> process) : runtime_(runtime), process_(std::move(process)) {}

    Runtime& runtime_;
    std::shared_ptr<Process> process_;
    std::optional<std::future<std::optional<std::string>>> pendingOut_;
};

} // namespace didid::test
