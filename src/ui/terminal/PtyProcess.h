#pragma once

// A program in a pseudo-terminal, driven from the GUI thread without blocking it: started
// directly (no shell) from a launch description with exactly its environment, on the
// runtime's pool (finding the program and making its folder look at the disk), its output
// read when the terminal has some (a socket notifier), its end seen through a pidfd and
// its status taken by waitpid. Stopping it hangs up its process group, then sends SIGTERM
// and SIGKILL while it lingers. Main thread only.

#include "core/process/LaunchSpec.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QSocketNotifier;

namespace didid {

class MainAnchor;
class Runtime;
struct PtyChild;

class PtyProcess : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kGrace{1000};

    explicit PtyProcess(QObject* parent = nullptr);
    // A program still running is killed and reaped.
    ~PtyProcess() override;

    // Starts the program on `runtime`'s pool; `started` follows on this thread, false (with
    // nothing running) when the terminal or the process cannot be made or the quit began. A
    // program that cannot be executed ends at once with status 127.
    void start(Runtime& runtime, const LaunchSpec& spec, int rows, int columns, std::function<void(bool)> started);
    bool isRunning() const { return pid_ > 0 && !finished_; }
    bool hasFinished() const { return finished_; }
    int pid() const { return pid_; }
    // The program's exit status; none when it was ended by a signal (or never ran).
    std::optional<int> exitCode() const { return exitCode_; }

    // Queued as one piece and written as the terminal takes it.
    void write(std::string_view bytes);
    // The writes still waiting for the terminal, and their bytes not yet taken.
    size_t pendingPieces() const { return pendingInput_.size(); }
    size_t pendingBytes() const;
    void resize(int rows, int columns);
    // Hang-up first, then SIGTERM and SIGKILL, each `grace` after the last while it runs.
    void terminate();
    void setGrace(std::chrono::milliseconds grace) { grace_ = grace; }

Q_SIGNALS:
    void output(const QByteArray& bytes);
    // Once, after the last output; exitCode() says how.
    void finished();

private:
    bool adopt(PtyChild& child);
    void readAvailable(int limit);
    void flushInput();
    void reap();
    void escalate();
    void closeTerminal();

    std::shared_ptr<MainAnchor> anchor_;
    bool starting_ = false;
    // Asked while starting: applied once the program runs.
    bool terminateAsked_ = false;
    int rows_ = 1, columns_ = 1;
    int pid_ = -1;
    int master_ = -1;
    int pidfd_ = -1;
    bool finished_ = false;
    std::optional<int> exitCode_;
    std::deque<std::string> pendingInput_;
    // What the terminal already took of the first piece.
    size_t pendingOffset_ = 0;
    QSocketNotifier* readNotifier_ = nullptr;
    QSocketNotifier* writeNotifier_ = nullptr;
    QSocketNotifier* exitNotifier_ = nullptr;
    QTimer escalation_;
    int signalsSent_ = 0;
    std::chrono::milliseconds grace_ = kGrace;
};

} // namespace didid
