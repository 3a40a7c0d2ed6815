/*
 * Presents an agent browser session to QML by reading its properties on demand and passing them
 * through the text rules in `browserpane`. The text getters cache nothing, so bindings read them
 * again when `changed` is emitted, which the session's own signals trigger through `refresh`. The
 * step rows are the exception: they are copied into a list model and rebuilt on each `refresh`.
 * `tick` moves the stored time that `live` depends on.
 */
#include "ui/inspector/BrowserPaneModel.h"

#include "ui/model/BrowserPaneText.h"
#include "ui/platform/DesktopActions.h"

#include <QDateTime>
#include <QLocale>
#include <QUrl>

namespace didid {

namespace bp = browserpane;

BrowserPaneModel::BrowserPaneModel(QObject* parent)
    : QObject(parent), now_(QDateTime::currentMSecsSinceEpoch()),
      steps_(keyedMapList(QStringLiteral("id"), {"id", "text", "time", "newest"}, this)) {}

void BrowserPaneModel::setSession(QObject* s) {
    if (s == session_) return;
    // Drops every connection from the old session to this model, so that it can no longer trigger
    // a refresh here.
    if (session_) disconnect(session_, nullptr, this, nullptr);
    session_ = s;
    // `SIGNAL` puts a code character before the signature, and `signal + 1` skips it for the
    // lookup. A signal that the object lacks is passed over, so an object with only some of them
    // can still be shown.
    if (s) {
        // By name: the browser's class lives outside the interface.
        for (const char* signal : {SIGNAL(employeeNameChanged()), SIGNAL(urlChanged()), SIGNAL(titleChanged()),
                                   SIGNAL(loadingChanged()), SIGNAL(historyChanged()), SIGNAL(userInControlChanged())})
            if (s->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signal + 1)) >= 0)
                connect(s, signal, this, SLOT(refresh()));
        // Qt clears each `QPointer` before it emits `destroyed`, so this refresh already finds no
        // session and empties the step list.
        connect(s, &QObject::destroyed, this, &BrowserPaneModel::refresh);
    }
    Q_EMIT sessionChanged();
    refresh();
}

void BrowserPaneModel::setNow(qint64 ms) {
    if (ms == now_) return;
    now_ = ms;
    // The steps do not depend on the current time, so they are not rebuilt here.
    Q_EMIT changed();
}

void BrowserPaneModel::tick() { setNow(QDateTime::currentMSecsSinceEpoch()); }

void BrowserPaneModel::refresh() {
    refreshSteps();
    Q_EMIT changed();
}

void BrowserPaneModel::refreshSteps() {
    std::vector<QVariantMap> rows;
    if (session_) {
        auto all = session_->property("steps").toList();
        QLocale locale;
        // Walks back from the end of the session's list, where the newest step is. With 50 steps
        // it takes indexes 49 down to 20. `rows.empty()` is read before the row is added, so
        // `newest` is true for the first row alone.
        for (qsizetype i = all.size() - 1; i >= 0 && static_cast<int>(rows.size()) < shownSteps; --i) {
            auto step = all[i].toMap();
            auto at = QDateTime::fromMSecsSinceEpoch(step.value("at").toLongLong());
            rows.push_back({{"id", step.value("id")},
                            {"text", step.value("text")},
                            {"time", locale.toString(at.time(), QLocale::ShortFormat)},
                            {"newest", rows.empty()}});
        }
    }
    // Runs without a session too, so that the old session's rows do not stay on screen.
    steps_->setItems(std::move(rows));
}

// Gives an empty string when there is no session or the session has no such property, so the
// getters below need no check of their own.
QString BrowserPaneModel::text(const char* name) const {
    return session_ ? session_->property(name).toString() : QString();
}

QString BrowserPaneModel::employeeId() const { return text("employeeId"); }
QString BrowserPaneModel::first() const { return bp::firstName(text("employeeName")); }
QString BrowserPaneModel::title() const { return bp::title(first()); }
// `text("title")` is the session's `title` property, not this model's `title()`, which is made
// from the first name.
QString BrowserPaneModel::subtitle() const { return bp::subtitle(text("title"), url()); }
QString BrowserPaneModel::url() const { return text("url"); }
bool BrowserPaneModel::blank() const { return bp::isBlank(url()); }
QString BrowserPaneModel::addressHost() const { return bp::address(url()).host; }
QString BrowserPaneModel::addressRest() const { return bp::address(url()).rest; }
QString BrowserPaneModel::addressPlain() const { return bp::address(url()).plain; }
QString BrowserPaneModel::schemeSymbol() const { return bp::schemeSymbol(url()); }
bool BrowserPaneModel::opensOutside() const { return bp::opensOutside(url()); }
bool BrowserPaneModel::loading() const { return session_ && session_->property("isLoading").toBool(); }
// Time passing alone does not notify the view: `live` is read again only after `changed`, so
// something has to call `tick` regularly.
bool BrowserPaneModel::live() const { return session_ && bp::isLive(loading(), lastUsedMs(), now_); }
bool BrowserPaneModel::inControl() const { return session_ && session_->property("userInControl").toBool(); }
QString BrowserPaneModel::statusText() const { return bp::statusLine(inControl(), first(), text("lastAction")); }
qint64 BrowserPaneModel::lastUsedMs() const { return session_ ? session_->property("lastUsedMs").toLongLong() : 0; }
QString BrowserPaneModel::controlLabel() const { return bp::controlLabel(inControl()); }
QString BrowserPaneModel::controlHelp() const { return bp::controlHelp(inControl(), first()); }

// Writes to the session and keeps no copy of the flag here. The view follows when the session
// emits `userInControlChanged`.
void BrowserPaneModel::toggleControl() {
    if (session_) session_->setProperty("userInControl", !inControl());
}

// Ignored unless the user is in control. The call goes by name because the session is known here
// only as a `QObject`.
void BrowserPaneModel::goBack() {
    if (session_ && inControl()) QMetaObject::invokeMethod(session_, "goBack");
}

void BrowserPaneModel::reload() {
    if (session_ && inControl()) QMetaObject::invokeMethod(session_, "reload");
}

// Checks the address again here, so false can mean either that the address was refused or that the
// desktop call returned false.
bool BrowserPaneModel::openOutside() {
    if (!opensOutside()) return false;
    return DesktopActions::shared().openWeb(QUrl(url()));
}

} // namespace didid
