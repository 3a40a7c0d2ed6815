#include "ui/terminal/TerminalSession.h"

#include "agent/engine/TakeoverLease.h"

#include <QTimer>

namespace didid {

TerminalSession::TerminalSession(LaunchSpec spec, std::shared_ptr<TakeoverLease> lease, uint64_t generation,
                                 const std::string& screenLibrary, QObject* parent)
    : QObject(parent), spec_(std::move(spec)), lease_(std::move(lease)), generation_(generation),
      screen_(kRows, kColumns, screenLibrary) {
    screen_.setOutput([this](std::string_view bytes) { process_.write(bytes); });
    connect(&process_, &PtyProcess::output, this, [this](const QByteArray& bytes) {
        screen_.feed(std::string_view(bytes.constData(), size_t(bytes.size())));
        QRect d = screen_.takeDamage();
        if (!d.isEmpty()) Q_EMIT damaged(d);
    });
    connect(&process_, &PtyProcess::finished, this, &TerminalSession::ended);
}

// Letting go of the lease here too: a session deleted with its owner still hands back.
TerminalSession::~TerminalSession() = default;

void TerminalSession::start(Runtime& runtime) {
    process_.start(runtime, spec_, screen_.rows(), screen_.columns(), [this](bool started) {
        if (!started) ended();
    });
}

void TerminalSession::key(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text) {
    if (finished_) return;
    screen_.key(qtKey, modifiers, text);
}

void TerminalSession::paste(const QString& text) {
    if (finished_) return;
    screen_.paste(text);
}

void TerminalSession::resize(int rows, int columns) {
    if (rows == screen_.rows() && columns == screen_.columns()) return;
    screen_.resize(rows, columns);
    process_.resize(screen_.rows(), screen_.columns());
    QRect d = screen_.takeDamage();
    if (!d.isEmpty()) Q_EMIT damaged(d);
}

void TerminalSession::close() {
    closing_ = true;
    if (finished_) {
        deleteLater();
        return;
    }
    process_.terminate();
    // A program that never started finishes from the event loop; one starting or running is ended.
}

void TerminalSession::ended() {
    if (finished_) return;
    finished_ = true;
    // The hand-back: the program that drove the conversation is gone.
    lease_.reset();
    Q_EMIT finished();
    if (closing_) deleteLater();
}

} // namespace didid
