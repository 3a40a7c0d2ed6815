/*
 * Empties website storage one origin at a time, from inside a blank page that carries that origin.
 * The zero timer set in the constructor starts next(), which loads the page; loadChanged() then
 * injects the deletion script, and scriptDone() polls its flag until it reads done and calls
 * next() again. A timer per origin also leads to next(), so a stuck page can't stall the rest.
 * With no origins left, finish() reports and schedules the deletion of the sweep. The free
 * functions work without a page: one derives origins from folder names on disk, the other takes
 * the host out of an origin.
 */
#include "browser/SiteStorage.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <utility>

namespace didid {

namespace {

// Load states as the view reports them.
constexpr int sweepLoadSucceeded = 2;
constexpr int sweepLoadFailed = 3;
// The engine's application world: the site's own scripts never see what runs there.
constexpr int sweepWorld = 1;
// Pause between two polls; within the 5000 ms an origin may take, that leaves room for at most
// about 100 of them.
constexpr int sweepPollMs = 50;

// Starts the deletions and marks the world's global once all have settled; every step
// may be missing (storage denied, no secure context) and is then skipped.
constexpr const char* sweepScript = R"JS((function () {
  var w = window;
  w.__dididStorageCleared = false;
  var settle = function (p) { return Promise.resolve(p).then(function () {}, function () {}); };
  try { localStorage.clear(); } catch (e) {}
  try { sessionStorage.clear(); } catch (e) {}
  var jobs = [];
  try {
    if (self.indexedDB && indexedDB.databases)
      jobs.push(settle(indexedDB.databases().then(function (list) {
        return Promise.all(list.map(function (d) {
          return new Promise(function (done) {
            var q = indexedDB.deleteDatabase(d.name);
            // Blocked: a page still holds it open; the deletion goes on once it lets go.
            q.onsuccess = q.onerror = q.onblocked = function () { done(); };
          });
        }));
      })));
  } catch (e) {}
  try {
    if (self.caches)
      jobs.push(settle(caches.keys().then(function (keys) {
        return Promise.all(keys.map(function (k) { return caches.delete(k); }));
      })));
  } catch (e) {}
  try {
    if (navigator.serviceWorker && navigator.serviceWorker.getRegistrations)
      jobs.push(settle(navigator.serviceWorker.getRegistrations().then(function (list) {
        return Promise.all(list.map(function (r) { return r.unregister(); }));
      })));
  } catch (e) {}
  Promise.all(jobs).then(function () { w.__dididStorageCleared = true; });
  return true;
})())JS";

// The deletions end in promises that the injected script doesn't wait for, so completion has to be
// asked for separately. A page without the flag also answers busy.
constexpr const char* sweepPoll = "window.__dididStorageCleared === true ? 'done' : 'busy'";

} // namespace

namespace SiteStorage {

// The id given to runScript comes back unchanged with the asynchronous result, so scriptDone() can
// tell which origin an answer belongs to.
const char* sweepViewQML = R"QML(
import QtQuick
import QtWebEngine
WebEngineView {
    required property QtObject bridge
    width: 64; height: 64
    onLoadingChanged: function(info) { bridge.loadChanged(info.status) }
    function runScript(id, source, world) {
        runJavaScript(source, world, function(result) { bridge.scriptDone(id, result === undefined ? null : result) })
    }
}
)QML";

std::vector<std::string> storedOrigins(const std::filesystem::path& storage) {
    // "IndexedDB/<scheme>_<host>_<port>.indexeddb.leveldb", port 0 for the scheme's own.
    std::vector<std::string> out;
    std::error_code ec;
    constexpr std::string_view suffix = ".indexeddb.leveldb";
    // The error code overloads keep a missing or unreadable folder from throwing: the loop ends
    // and the origins found so far are returned, possibly none.
    for (std::filesystem::directory_iterator it(storage / "IndexedDB", ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!name.ends_with(suffix)) continue;
        name.resize(name.size() - suffix.size());
        // Cutting at the first and the last underscore leaves those inside the host alone: in
        // "https_my_shop.test_0" they are at 5 and 18, so the host is "my_shop.test".
        auto first = name.find('_');
        auto last = name.rfind('_');
        // Drops names with no underscore, with a single one (last equals first) or with nothing
        // between the two (last equals first + 1).
        if (first == std::string::npos || last <= first + 1) continue;
        std::string scheme = name.substr(0, first);
        std::string host = name.substr(first + 1, last - first - 1);
        std::string port = name.substr(last + 1);
        if (scheme != "http" && scheme != "https") continue;
        // all_of is true for an empty string, hence the separate test; the unsigned parameter
        // keeps isdigit defined for bytes above 127.
        if (port.empty() || !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
            continue;
        std::string origin = scheme + "://" + host;
        if (port != "0") origin += ":" + port;
        if (std::find(out.begin(), out.end(), origin) == out.end()) out.push_back(origin);
    }
    return out;
}

std::string originHost(const std::string& origin) {
    QUrl url(QString::fromStdString(origin));
    return url.isValid() ? url.host().toLower().toStdString() : std::string();
}

} // namespace SiteStorage

// Both outcomes continue through a zero timer, so the first next() or the finish() after a failed
// creation runs from the event loop, once the caller already holds the pointer.
SiteStorageSweep::SiteStorageSweep(QQmlComponent& component, QObject* profile, QStringList origins,
                                   std::function<void()> done, QObject* parent)
    : QObject(parent), origins_(std::move(origins)), done_(std::move(done)) {
    timeout_ = new QTimer(this);
    timeout_->setSingleShot(true);
    // Running out of time is treated like finishing an origin: the sweep simply moves on.
    connect(timeout_, &QTimer::timeout, this, [this] { next(); });

    parking_ = new QQuickWindow();
    parking_->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                       Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnBottomHint);
    parking_->setGeometry(-30000, -30000, 64, 64);
    QVariantMap initial;
    initial.insert("bridge", QVariant::fromValue<QObject*>(this));
    initial.insert("profile", QVariant::fromValue<QObject*>(profile));
    QObject* made = component.createWithInitialProperties(initial);
    view_ = qobject_cast<QQuickItem*>(made);
    // Creation may yield null or an object that is no QQuickItem; the latter would otherwise leak,
    // as view_ doesn't hold it.
    if (!view_) {
        delete made;
        QTimer::singleShot(0, this, [this] { finish(); });
        return;
    }
    // This sets the visual parent only, not the owner, which is why the destructor deletes the
    // view itself.
    view_->setParentItem(parking_->contentItem());
    parking_->show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) parking_->lower();
    QTimer::singleShot(0, this, [this] { next(); });
}

SiteStorageSweep::~SiteStorageSweep() {
    // The page goes before the window that shows it.
    delete view_;
    view_ = nullptr;
    delete parking_;
    // Still set only if finish() hasn't run, so a sweep destroyed early reports here and a
    // finished one doesn't report twice.
    if (done_) std::exchange(done_, nullptr)();
}

void SiteStorageSweep::next() {
    timeout_->stop();
    // Until the new page has loaded, answers and pending polls from the previous one are ignored.
    started_ = false;
    if (!view_ || origins_.isEmpty()) return finish();
    QUrl base(origins_.takeFirst() + QStringLiteral("/"));
    // Raised before the load, so each script run in the new page carries the new number.
    ++originNumber_;
    timeout_->start(originTimeoutMs);
    // Called by name because view_ is known here only as a QQuickItem, which has no loadHtml of
    // its own.
    QMetaObject::invokeMethod(view_, "loadHtml", Q_ARG(QString, QStringLiteral("<!doctype html>")), Q_ARG(QUrl, base));
}

void SiteStorageSweep::loadChanged(int status) {
    // A further load report for the same page must not start the deletions again.
    if (started_) return;
    // A failed page gives up its origin at once; other states are ignored below and left to the
    // timer.
    if (status == sweepLoadFailed) return next();
    if (status != sweepLoadSucceeded) return;
    started_ = true;
    runScript(QString::fromUtf8(sweepScript));
}

void SiteStorageSweep::scriptDone(int origin, const QVariant& result) {
    // An answer from a page left behind (its origin took too long) is no answer.
    if (!started_ || origin != originNumber_) return;
    // The deletion script itself returns true, not a string, so its answer falls through to the
    // first poll, as do "busy" and null.
    if (result.typeId() == QMetaType::QString && result.toString() == QLatin1String("done")) return next();
    // Started, or still busy: ask again shortly.
    QTimer::singleShot(sweepPollMs, this, [this] {
        if (started_) runScript(QString::fromUtf8(sweepPoll));
    });
}

// The arguments go as QVariant because the QML function declares its parameters without types.
void SiteStorageSweep::runScript(const QString& source) {
    QMetaObject::invokeMethod(view_, "runScript", Q_ARG(QVariant, originNumber_), Q_ARG(QVariant, source),
                              Q_ARG(QVariant, sweepWorld));
}

void SiteStorageSweep::finish() {
    // An empty done_ marks a sweep that has already ended.
    if (!done_) return;
    timeout_->stop();
    started_ = false;
    // done_ is emptied before the call, so neither a nested finish() nor the destructor can call
    // it again.
    std::exchange(done_, nullptr)();
    // Deferred because finish() can be reached from a signal handler of the view, which the
    // destructor deletes.
    deleteLater();
}

} // namespace didid
