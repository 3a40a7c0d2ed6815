#pragma once

#include "agent/session/AgentSession.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace didid {

// The CEO driving one of an employee's conversations by hand: the interactive agent tool
// in a pseudo-terminal, started directly (no shell) with the takeover's command line.
// When its process exits the takeover's MCP token is revoked; end() hands the
// conversation back to the session.
class TerminalTakeover {
public:
    // Nothing when the session cannot open the conversation or the terminal cannot start.
    static std::unique_ptr<TerminalTakeover> start(std::shared_ptr<AgentSession> session,
                                                   const std::optional<std::string>& sessionId,
                                                   unsigned short rows = 40, unsigned short columns = 120);
    ~TerminalTakeover();
    TerminalTakeover(const TerminalTakeover&) = delete;
    TerminalTakeover& operator=(const TerminalTakeover&) = delete;

    const SessionRecord& record() const { return record_; }
    int pid() const { return pid_; }
    bool isRunning() const;
    std::optional<int> exitStatus() const;

    // Keystrokes to the terminal.
    void write(const std::string& bytes);
    void resize(unsigned short rows, unsigned short columns);
    // Everything the terminal showed so far.
    std::string output() const;
    // Waits until the output contains `text`; false when the time passed first.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout) const;
    std::optional<int> waitForExit(std::chrono::milliseconds timeout) const;

    // Closes the terminal (hang-up to the process group, then the escalating stop), waits
    // for the process and ends the takeover. Idempotent.
    void end();

private:
    TerminalTakeover(std::shared_ptr<AgentSession> session, SessionRecord record, int pid, int master);
    void readLoop();

    std::shared_ptr<AgentSession> session_;
    SessionRecord record_;
    int pid_;
    // -1 once closed: a later keystroke must not reach whatever reuses the number.
    int master_;
    std::mutex masterMutex_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::string output_;
    std::optional<int> exitStatus_;
    bool ended_ = false;
    std::thread reader_;
};

} // namespace didid
