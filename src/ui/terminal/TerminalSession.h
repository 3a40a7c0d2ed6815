#pragma once

// One terminal of the terminal tab: a program in a pseudo-terminal, its screen, and the
// takeover it runs under. Output goes through the screen and comes out as damage; keys
// and sizes go to the program. Once the program is gone the takeover is let go, which
// hands the conversation back, whatever ended it. A closed session ends its program and
// deletes itself once the program is gone. Main thread only.

#include "core/process/LaunchSpec.h"
#include "ui/terminal/PtyProcess.h"
#include "ui/terminal/TerminalScreen.h"

#include <QObject>
#include <QRect>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace didid {

class Runtime;
class TakeoverLease;

class TerminalSession : public QObject {
    Q_OBJECT

public:
    static constexpr int kRows = 24;
    static constexpr int kColumns = 80;

    // `generation` tells this session apart from the tab's earlier ones. Throws
    // SharedLibraryError when the screen's library cannot be opened.
    TerminalSession(LaunchSpec spec, std::shared_ptr<TakeoverLease> lease, uint64_t generation,
                    const std::string& screenLibrary = TerminalScreen::kLibrary, QObject* parent = nullptr);
    ~TerminalSession() override;

    // Starts the program on `runtime`'s pool; when it cannot start, finished() follows.
    void start(Runtime& runtime);
    uint64_t generation() const { return generation_; }
    const LaunchSpec& spec() const { return spec_; }
    TerminalScreen& screen() { return screen_; }
    PtyProcess& process() { return process_; }
    bool hasFinished() const { return finished_; }
    // None when the program was ended by a signal or never ran.
    std::optional<int> exitCode() const { return process_.exitCode(); }
    // Still holds its takeover.
    bool holdsTakeover() const { return lease_ != nullptr; }

    void key(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text);
    void paste(const QString& text);
    void resize(int rows, int columns);
    // Ends the program (hang-up, then SIGTERM, then SIGKILL) and deletes the session once
    // it is gone.
    void close();

Q_SIGNALS:
    // Cells changed: columns (x) and rows (y).
    void damaged(const QRect& cells);
    // The program is gone and the takeover was let go.
    void finished();

private:
    void ended();

    LaunchSpec spec_;
    std::shared_ptr<TakeoverLease> lease_;
    const uint64_t generation_;
    TerminalScreen screen_;
    PtyProcess process_;
    bool finished_ = false;
    bool closing_ = false;
};

} // namespace didid
