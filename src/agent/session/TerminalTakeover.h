#pragma once

#include "agent/session/AgentSession.h"
#include "agent/session/Async.h"
#include "core/runtime/Runtime.h"
#include "core/util/ThreadSafety.h"

#include <asio/awaitable.hpp>
#include <asio/posix/stream_descriptor.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace didid {

// The CEO driving one of an employee's conversations by hand: the interactive agent tool
// in a pseudo-terminal, started directly (no shell) with the takeover's command line and
// the hygiene of every child (default signals, empty signal mask, only descriptors 0–2).
// Its output and its exit are watched on the runtime (the terminal and a pidfd as Asio
// descriptors, on the takeover's strand). When its process exits the takeover's MCP token
// is revoked; end() hands the conversation back to the session.
class TerminalTakeover : public std::enable_shared_from_this<TerminalTakeover> {
public:
    // Nothing when the session cannot open the conversation or the terminal cannot start.
    static asio::awaitable<std::shared_ptr<TerminalTakeover>> start(Runtime& runtime,
                                                                    std::shared_ptr<AgentSession> session,
                                                                    std::optional<std::string> sessionId,
                                                                    unsigned short rows = 40,
                                                                    unsigned short columns = 120);
    ~TerminalTakeover();
    TerminalTakeover(const TerminalTakeover&) = delete;
    TerminalTakeover& operator=(const TerminalTakeover&) = delete;

    const SessionRecord& record() const { return record_; }
    int pid() const { return pid_; }
    bool isRunning() const;
    std::optional<int> exitStatus() const;

    // Output as it arrives, on the takeover's strand (set before it matters: output that
    // came earlier is in output()).
    void onOutput(std::function<void(const std::string&)> handler);
    // Keystrokes to the terminal; after end() they go nowhere.
    void write(const std::string& bytes);
    void resize(unsigned short rows, unsigned short columns);
    // Everything the terminal showed so far.
    std::string output() const;
    // Blocking waits for threads outside the runtime (tests, a caller's own thread): until
    // the output contains `text`, or until the process exited; false / nothing when the
    // time passed first.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout) const;
    std::optional<int> waitForExit(std::chrono::milliseconds timeout) const;

    // Closes the terminal (hang-up to the process group, then SIGTERM and SIGKILL while it
    // lingers), waits for the process and ends the takeover. Idempotent.
    asio::awaitable<void> end();

    // Waits of the stop and of the output after the agent exited.
    static constexpr std::chrono::milliseconds kSignalWait{2000};
    static constexpr std::chrono::milliseconds kDrainGrace{1000};

private:
    TerminalTakeover(Runtime& runtime, std::shared_ptr<AgentSession> session, SessionRecord record, int pid,
                     int master, int pidfd);
    asio::awaitable<void> readLoop(std::shared_ptr<TerminalTakeover> self);
    asio::awaitable<void> watchExit(std::shared_ptr<TerminalTakeover> self);
    asio::awaitable<void> endHere(std::shared_ptr<TerminalTakeover> self);
    void exited(int status);
    void closeTerminal();
    void flushWrites(std::shared_ptr<TerminalTakeover> self);

    Runtime& runtime_;
    std::shared_ptr<AgentSession> session_;
    SessionRecord record_;
    const int pid_;
    const Strand strand_;
    // Used on the strand only.
    asio::posix::stream_descriptor master_;
    asio::posix::stream_descriptor pidfd_;
    bool ended_ = false;
    bool reaped_ = false;
    std::shared_ptr<TimerHandle> drainTimer_;
    std::function<void(const std::string&)> onOutput_;
    std::string pendingInput_;
    bool writing_ = false;
    std::vector<OneShot<bool>> exitWaiters_;

    // For other threads.
    mutable Mutex mutex_;
    mutable std::condition_variable changed_;
    std::string output_ GUARDED_BY(mutex_);
    std::optional<int> exitStatus_ GUARDED_BY(mutex_);
    // The terminal's descriptor while it is open, for keystrokes from any thread.
    int masterFd_ GUARDED_BY(mutex_) = -1;
};

} // namespace didid
