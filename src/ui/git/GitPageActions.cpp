/*
 * Answers what the git page's toolbar and file menu ask, and carries out their actions on whatever
 * active() returns at the moment of the call. Effects on the desktop go through the callbacks in
 * desktop_, which GitPageDesktop::system fills; callers test a callback first, so an empty one
 * turns its action into a no-op. Discarding takes two steps: askDiscard remembers the asked model
 * in discardModel_, and confirmDiscard or cancelDiscard later settles that same model, even if
 * another has become active in between.
 */
#include "ui/git/GitPage.h"

#include "ui/app/AppModel.h"
#include "ui/git/GitModel.h"
#include "ui/model/QtValues.h"
#include "ui/platform/DesktopActions.h"

#include <QProcess>
#include <QUrl>

#include <filesystem>

// The git page's toolbar, its file rows' menu and the discard confirmation, and what they
// ask of the desktop.

namespace didid {

namespace {

// The terminal of the desktop, started in `folder`; the program and its folder are
// passed as arguments, never through a shell.
bool startTerminal(const QString& folder) {
    QStringList candidates = {QStringLiteral("x-terminal-emulator")};
    auto preferred = qEnvironmentVariable("TERMINAL");
    // With TERMINAL set to xterm the list is xterm, then x-terminal-emulator, so the user's own
    // choice is tried first.
    if (!preferred.isEmpty()) candidates.prepend(preferred);
    // startDetached returns false when a program can't be started, which moves the loop on to the
    // next candidate.
    for (const auto& program : candidates)
        if (QProcess::startDetached(program, {}, folder)) return true;
    return false;
}

} // namespace

GitPageDesktop GitPageDesktop::system(std::function<Runtime*()> runtime) {
    GitPageDesktop d;
    d.openUrl = [](const QString& url) { DesktopActions::shared().openWeb(QUrl(url)); };
    // The runtime is asked for on each call instead of once here; while it is null, revealing does
    // nothing.
    d.reveal = [runtime = std::move(runtime)](const QString& path) {
        if (Runtime* r = runtime()) DesktopActions::shared().reveal(*r, path);
    };
    d.openTerminal = [](const QString& folder) {
        // The exception carries the failure to openInTerminal, which turns it into the folder's
        // error text.
        if (!startTerminal(folder)) throw std::runtime_error("No terminal found");
    };
    d.copy = [](const QString& text) { DesktopActions::shared().copyText(text); };
    return d;
}
// ---- Toolbar

QString GitPageModel::prButton() const {
    auto task = observedTask();
    auto* a = active();
    if (!task) return {};
    // An address that can be viewed wins over opening a new pull request; an address that fails
    // the web test falls through to the next check.
    if (GitPageRules::isWebAddress(task->prURL)) return QStringLiteral("view");
    if (office() && office()->canOpenPullRequests() && a && a->hasRemote()) return QStringLiteral("open");
    return {};
}

GitPageRules::SyncSlot GitPageModel::sync() const {
    auto* a = active();
    if (!a) return {};
    std::optional<QString> busy;
    if (a->busy()) busy = qText(*a->busy());
    std::optional<std::chrono::system_clock::time_point> fetched;
    // An invalid date stays an empty optional, so the fetch slot shows its general hint instead of
    // a time.
    if (a->lastFetched().isValid())
        fetched = std::chrono::system_clock::time_point(std::chrono::milliseconds(a->lastFetched().toMSecsSinceEpoch()));
    return GitPageRules::syncSlot(busy, a->status(), fetched, std::chrono::system_clock::now());
}

QString GitPageModel::syncKind() const {
    auto* a = active();
    // Without a remote there is no kind at all, although sync() would still return a slot for the
    // folder.
    if (!a || !a->hasRemote()) return {};
    switch (sync().kind) {
    case GitPageRules::SyncSlot::Kind::progress: return QStringLiteral("progress");
    case GitPageRules::SyncSlot::Kind::publish: return QStringLiteral("publish");
    case GitPageRules::SyncSlot::Kind::pull: return QStringLiteral("pull");
    case GitPageRules::SyncSlot::Kind::push: return QStringLiteral("push");
    case GitPageRules::SyncSlot::Kind::fetch: return QStringLiteral("fetch");
    }
    return {};
}

int GitPageModel::syncCount() const {
    auto s = sync();
    // Only pull and push slots carry a count. Three commits behind gives 3, while a plain fetch
    // gives -1.
    return s.count ? int(*s.count) : -1;
}

bool GitPageModel::toolbarEnabled() const {
    auto* a = active();
    if (!a || !a->busy()) return true;
    return GitPageRules::toolbarEnabled(qText(*a->busy()));
}

QString GitPageModel::branchLabel() const {
    // Stays blank until the first read is done; otherwise a missing branch would show as a
    // detached head too early.
    if (reading()) return {};
    auto* a = active();
    return a && a->status().branch ? qText(*a->status().branch) : QStringLiteral("Detached HEAD");
}

void GitPageModel::openTask() {
    auto task = observedTask();
    if (!task) return;
    // The board first, then the task: the task page opens over the board and stays.
    model_->navigation().navigate(Route::page(Route::Kind::board));
    model_->navigation().setOpenTaskId(task->id);
}

void GitPageModel::viewPullRequest() {
    auto task = observedTask();
    // The web test ignores blanks around the address, so they have to be trimmed here before it is
    // opened.
    if (task && GitPageRules::isWebAddress(task->prURL) && desktop_.openUrl)
        desktop_.openUrl(qText(*task->prURL).trimmed());
}

void GitPageModel::reveal() {
    auto* a = active();
    if (a && a->root() && desktop_.reveal) desktop_.reveal(qText(*a->root()));
}

void GitPageModel::openInTerminal() {
    auto* a = active();
    if (!a || !a->root() || !desktop_.openTerminal) return;
    try {
        desktop_.openTerminal(qText(*a->root()));
    } catch (const std::exception& e) {
        a->setError(std::optional<std::string>(e.what()));
    }
}

void GitPageModel::removeWorktree() {
    auto task = observedTask();
    auto* a = active();
    // The project folder itself is refused; only a worktree that has a task gets through.
    if (task && a && !a->isMain()) a->removeWorktree(qText(task->id));
}

QString GitPageModel::fullPath(const QString& path) const {
    auto* a = active();
    if (!a || !a->root()) return path;
    // Root /a/b with src/x.cpp gives /a/b/src/x.cpp. An absolute path would replace the root, and
    // without a root the path comes back as it was.
    return qText((std::filesystem::path(*a->root()) / path.toStdString()).string());
}

void GitPageModel::openFile(const QString& path) {
    model_->navigation().openFile(fullPath(path).toStdString());
}

void GitPageModel::revealFile(const QString& path) {
    if (desktop_.reveal) desktop_.reveal(fullPath(path));
}

void GitPageModel::copy(const QString& text) {
    if (desktop_.copy) desktop_.copy(text);
}

// ---- Discarding

void GitPageModel::askDiscard(const QStringList& paths) {
    auto* a = active();
    if (!a) return;
    // A question still open for another folder is cancelled before this one replaces it, so at
    // most one is remembered.
    if (discardModel_ && discardModel_ != a) discardModel_->cancelDiscard();
    discardModel_ = a;
    a->askDiscard(paths);
    Q_EMIT discardChanged();
}

void GitPageModel::askDiscardAll() {
    if (auto* a = active()) askDiscard(a->changedPaths());
}

void GitPageModel::confirmDiscard() {
    // Only the folder whose files were listed in the confirmation is touched.
    if (auto model = discardModel_) {
        // Cleared before the call, so a second confirmation finds nothing to do.
        discardModel_ = nullptr;
        model->confirmDiscard();
    }
    Q_EMIT discardChanged();
}

void GitPageModel::cancelDiscard() {
    if (auto model = discardModel_) {
        discardModel_ = nullptr;
        model->cancelDiscard();
    }
    Q_EMIT discardChanged();
}

QString GitPageModel::discardTitle() const {
    // Empty when no question is open, or when the remembered model is no longer discarding.
    return discardModel_ && discardModel_->discarding() ? discardModel_->discardTitle() : QString();
}

} // namespace didid
