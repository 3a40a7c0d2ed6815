/*
 * Lets the user take over one employee's conversation in a terminal, one session at a time. open()
 * loads the screen library and asks for the takeover off the GUI thread, began() turns the
 * resulting lease into a running TerminalSession, and sessionEnded() or handBack() detaches it.
 * Each open() raises generation_, so answers and endings that belong to an earlier one are
 * ignored. The texts are built from firstName_, which readEmployee() copies from the model's
 * snapshot.
 */
#include "ui/terminal/TerminalTabModel.h"

#include "agent/engine/TakeoverLease.h"
#include "core/runtime/Runtime.h"
#include "core/util/SharedLibrary.h"
#include "ui/app/AppModel.h"
#include "ui/terminal/TerminalSession.h"

namespace didid {

TerminalTabModel::TerminalTabModel(QObject* parent) : AppBound(nullptr, nullptr, parent) {}

TerminalTabModel::TerminalTabModel(AppModel* model, QObject* parent)
    : AppBound(model, officeOf(model), parent) {
    start();
}

void TerminalTabModel::start() {
    if (!model_) return;
    model_->onSnap(snap_part::people, this, [this] { readEmployee(); });
}

// The session is created without a parent, so it must be closed here. It outlives the tab until
// its program is gone, then deletes itself.
TerminalTabModel::~TerminalTabModel() { closeSession(); }

// Only the name is read again; a session already open keeps running for the employee it was opened
// for.
void TerminalTabModel::setEmployeeId(std::string id) {
    if (id == employeeId_) return;
    employeeId_ = std::move(id);
    Q_EMIT employeeIdChanged();
    readEmployee();
}

// An id not found in the snapshot leaves the name empty, and the signal is sent only when the name
// differs.
void TerminalTabModel::readEmployee() {
    QString first;
    if (model_)
        for (const auto& e : model_->snap().employees)
            if (e.id == employeeId_) first = QString::fromStdString(e.firstName());
    if (first == firstName_) return;
    firstName_ = first;
    Q_EMIT employeeChanged();
}

QString TerminalTabModel::description() const {
    return QStringLiteral("Open ") + firstName_ +
           QStringLiteral("'s own Divozo Code session in a real terminal.\nSame memory, same tools, same conversation.");
}

QString TerminalTabModel::queueNote() const {
    return firstName_ + QStringLiteral("'s queue pauses while you drive and picks up again when you hand back.");
}

QString TerminalTabModel::liveText() const {
    return QStringLiteral("Live session · ") + firstName_ + QStringLiteral("'s queue is paused");
}

QString TerminalTabModel::handBackTip() const {
    return QStringLiteral("End this session and let ") + firstName_ + QStringLiteral(" resume their queue");
}

QString TerminalTabModel::exitLineFor(std::optional<int> code) {
    if (!code) return {};
    return QStringLiteral("Last session ended with exit code ") + QString::number(*code) + QLatin1Char('.');
}

// Empty both before a session has ended and when the last one left no exit code, as after a
// signal.
QString TerminalTabModel::exitLine() const { return exited_ ? exitLineFor(*exited_) : QString(); }

QObject* TerminalTabModel::session() const { return session_.data(); }

void TerminalTabModel::open() {
    // starting_ covers the wait for the takeover, when session_ is still null; without it a second
    // click would ask for another.
    if (starting_ || session_ || !office() || employeeId_.empty()) return;
    starting_ = true;
    Q_EMIT stateChanged();
    uint64_t generation = ++generation_;
    std::optional<std::string> chat;
    if (model_) {
        auto it = model_->chatTab().find(employeeId_);
        if (it != model_->chatTab().end()) chat = it->second;
    }
    // Everything is passed as an argument, not captured: arguments are copied into the coroutine's
    // frame, while captures would die with this lambda when open() returns.
    auto work = [](OfficeContext* office, std::string employeeId, std::optional<std::string> chat,
                   std::string screenLibrary) -> asio::awaitable<Opened> {
        // The screen's library is opened on the pool (a file opened and mapped: not on the
        // I/O threads), and before the conversation is taken over: without it there is
        // nothing to drive.
        auto unloaded = co_await office->runtime().offload([screenLibrary]() -> std::string {
            // The failure travels back as text, with an empty string meaning the library is
            // loaded.
            try {
                TerminalScreen::load(screenLibrary);
                return {};
            } catch (const SharedLibraryError& e) {
                return e.what();
            }
        });
        if (!unloaded.empty()) co_return Opened{nullptr, std::move(unloaded)};
        try {
            co_return Opened{co_await office->beginTakeover(std::move(employeeId), std::move(chat)), {}};
        } catch (...) {
            co_return Opened{nullptr, kFailure.toStdString()};
        }
    };
    // Should the tab be gone when the answer comes, the lease goes with it: handed back.
    act<Opened>(work(office(), employeeId_, chat, screenLibrary_),
                [this, generation, library = screenLibrary_](Opened opened) {
                    began(generation, std::move(opened), library);
                });
}

void TerminalTabModel::began(uint64_t generation, Opened opened, const std::string& screenLibrary) {
    // Returns before touching starting_, which by now belongs to a newer open(). The unused lease
    // goes with `opened`.
    if (generation != generation_) return;
    starting_ = false;
    if (!opened.lease) {
        office()->report(opened.failure);
        Q_EMIT stateChanged();
        return;
    }
    // Copied out in its own statement: the order in which arguments are evaluated isn't fixed, so
    // inside the call below the lease might already have been moved from.
    LaunchSpec spec = opened.lease->spec();
    // The library is open: the screen finds it loaded.
    auto* session = new TerminalSession(std::move(spec), std::move(opened.lease), generation, screenLibrary);
    session_ = session;
    // Connected before start(), so that no ending can be missed.
    connect(session, &TerminalSession::finished, this, [this, session] { sessionEnded(session); });
    session->start(office()->runtime());
    Q_EMIT stateChanged();
}

void TerminalTabModel::sessionEnded(TerminalSession* session) {
    // The end of an older session (one handed back before a newer one began) is old news.
    if (session->generation() != generation_) return;
    // After handBack() session_ is already null, yet the generation still matches, so the exit
    // code is recorded once the program ends.
    exited_ = session->exitCode();
    // This runs inside the session's own finished signal. close() then only schedules the
    // deletion, so the session stays valid until the signal returns.
    if (session == session_) closeSession();
    Q_EMIT stateChanged();
}

// The tab is free at once, but the lease is let go only when the program has ended.
void TerminalTabModel::handBack() {
    if (!session_) return;
    closeSession();
    Q_EMIT stateChanged();
}

void TerminalTabModel::closeSession() {
    if (!session_) return;
    TerminalSession* session = session_;
    // Cleared before close(), so that code reached from there already finds the tab without a
    // session.
    session_ = nullptr;
    // The session ends its program and goes once it is gone, handing the takeover back.
    session->close();
}

} // namespace didid
