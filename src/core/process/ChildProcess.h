#pragma once

#include "core/process/LaunchSpec.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace didid {

// Byte chunks of one output pipe, exactly as read (no line framing). Unbounded, so the
// child never blocks on a slow consumer. Single consumer.
class ChunkStream {
public:
    // The next chunk; nullopt once the pipe reached its end and every chunk was taken.
    std::optional<std::string> next();
    // Like next(), but gives up at the deadline: `timedOut` tells the two nullopts apart.
    std::optional<std::string> next(std::chrono::milliseconds timeout, bool& timedOut);
    bool finished() const;

    void push(std::string chunk);
    void finish();

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::string> chunks_;
    bool finished_ = false;
};

// One started child, leader of its own process group, connected by three pipes. Its
// exit is watched by the kernel (pidfd); each output pipe has a dedicated reader thread.
class ChildProcess {
public:
    // Exit status encoding: exit code 0–255; 128 + signal when ended by a signal; -1 when
    // waiting failed.
    static std::shared_ptr<ChildProcess> spawn(const LaunchSpec& spec);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int pid() const { return pid_; }
    int pgid() const { return pid_; }
    bool isRunning() const;
    std::optional<int> exitCode() const;

    ChunkStream& stdoutStream();
    ChunkStream& stderrStream();

    int waitForExit();
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    // Called once with the exit status, on the watcher's thread (at once when the child
    // already exited). For bridging into event loops.
    void onExit(std::function<void(int)> callback);

    void write(const std::string& bytes);
    void closeStdin();
    void signalGroup(int signal);
    // Escalating stop: close stdin, SIGINT, after `grace` SIGTERM, after `grace` + 2 s
    // SIGKILL, then wait up to 2 s.
    void terminate(std::chrono::milliseconds grace);

    struct State;

private:
    ChildProcess(int pid, int pidfd, int stdinFd, int stdoutFd, int stderrFd);

    int pid_;
    std::shared_ptr<State> state_;
};

struct ChildProcess::State {
    std::mutex mutex;
    std::condition_variable exited;
    std::optional<int> exitStatus;
    // Set once the child is reaped; its id may belong to another process from then on.
    bool reaped = false;
    std::vector<std::function<void(int)>> exitCallbacks;
    bool stdinClosed = false;
    std::mutex writeMutex;
    int stdinFd = -1;
    std::shared_ptr<ChunkStream> out = std::make_shared<ChunkStream>();
    std::shared_ptr<ChunkStream> err = std::make_shared<ChunkStream>();
    void finish(int encoded);
};

} // namespace didid
