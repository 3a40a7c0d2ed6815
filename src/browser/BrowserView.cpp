/*
 * Owns one employee's QML web view, moves it between its parking window and the interface, and
 * carries commands and events between C++ and the page. Commands go down as property writes or
 * invoked QML methods; the QML answers through the invokable methods, which update the state kept
 * here. Script answers find their callers by id in scripts_, while requested_ and loading_
 * together tell whether the page is busy. There is no locking, and Qt Quick items are touched
 * throughout, so calls belong on the Qt main thread.
 */
#include "browser/BrowserView.h"

#include "browser/BrowserAddress.h"
#include "core/ids/IDGen.h"

#include <QAbstractItemModel>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QUrl>

#include <stdexcept>

namespace didid {

namespace {

constexpr const char* openedTheBrowser = "Opened the browser";

// The web view's load states as QML reports them.
enum LoadStatus { loadStarted = 0, loadStopped = 1, loadSucceeded = 2, loadFailed = 3 };

} // namespace

BrowserView::BrowserView(std::string employeeId, std::string employeeName, QQmlComponent& component,
                         QObject* profile, Timestamp now, QObject* parent)
    : QObject(parent), employeeId_(std::move(employeeId)), employeeName_(std::move(employeeName)),
      lastAction_(openedTheBrowser), lastUsed_(now) {
    history_.push_back({IDGen::uuid(), openedTheBrowser, now});

    parking_ = new QQuickWindow();
    // Off screen, never focused, never in the way of the mouse or window cycling.
    parking_->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                       Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnBottomHint);
    parking_->setGeometry(-30000, -30000, viewportWidth, viewportHeight);

    QVariantMap initial;
    // The hub's QML declares bridge as a required property, so it has to be given at creation;
    // setting it afterwards would be too late.
    initial.insert("bridge", QVariant::fromValue<QObject*>(this));
    initial.insert("profile", QVariant::fromValue<QObject*>(profile));
    QObject* made = component.createWithInitialProperties(initial);
    view_ = qobject_cast<QQuickItem*>(made);
    // Covers both a failed creation and a root object that is not an item; deleting a null made
    // does nothing. A constructor that throws gets no destructor call, so the parking window has
    // to be deleted by hand here.
    if (!view_) {
        delete made;
        delete parking_;
        throw std::runtime_error("Couldn't open the browser: " + component.errorString().toStdString());
    }
    park();
    parking_->show();
    // The headless platform has no stacking order.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) parking_->lower();
}

BrowserView::~BrowserView() {
    // Scripts still waiting are answered with nothing, so their callers do not wait for a page
    // that is going away. The map is emptied first, so a callback that leads back into scripts_
    // cannot disturb this loop.
    auto pending = std::move(scripts_);
    scripts_.clear();
    for (auto& [id, done] : pending) done(std::nullopt);
    // The page goes before the window that shows it.
    delete view_;
    view_ = nullptr;
    delete parking_;
}

void BrowserView::setEmployeeName(const std::string& name) {
    if (name == employeeName_) return;
    employeeName_ = name;
    Q_EMIT employeeNameChanged();
}

void BrowserView::setUserInControl(bool on) {
    if (on == userInControl_) return;
    userInControl_ = on;
    Q_EMIT userInControlChanged();
}

// Changing the parent item is what moves the view to another window. Zoom, position and size are
// set again each time, so the page keeps its 1280 x 800 layout whatever host it had before.
void BrowserView::place(QQuickItem* parent) {
    view_->setParentItem(parent);
    view_->setProperty("zoomFactor", 1.0);
    view_->setPosition(QPointF(0, 0));
    view_->setSize(QSizeF(viewportWidth, viewportHeight));
}

void BrowserView::park() { place(parking_->contentItem()); }

void BrowserView::attach(QQuickItem* host) {
    if (host) place(host);
}

void BrowserView::touch(const std::string& text, Timestamp now) {
    lastAction_ = text;
    lastUsed_ = now;
    history_.push_back({IDGen::uuid(), text, now});
    // Drops the oldest entries beyond the limit: with 41 steps the range from begin to end - 40
    // holds one entry, the first.
    if (history_.size() > historyLimit) history_.erase(history_.begin(), history_.end() - historyLimit);
    Q_EMIT historyChanged();
}

void BrowserView::load(const std::string& url) {
    requested_ = std::chrono::steady_clock::now();
    view_->setProperty("url", QUrl(QString::fromStdString(url)));
}

// The engine's own back skips pages that were left without a user's gesture, which is
// every page an agent leaves; going back one entry of the history does not.
bool BrowserView::canGoBack() const {
    auto* history = view_->property("history").value<QObject*>();
    auto* back = history ? history->property("backItems").value<QAbstractItemModel*>() : nullptr;
    return back ? back->rowCount() > 0 : view_->property("canGoBack").toBool();
}

void BrowserView::goBack() {
    requested_ = std::chrono::steady_clock::now();
    QMetaObject::invokeMethod(view_, "goBackOrForward", Q_ARG(int, -1));
}

void BrowserView::reload() {
    requested_ = std::chrono::steady_clock::now();
    QMetaObject::invokeMethod(view_, "reload");
}

QVariantList BrowserView::steps() const {
    QVariantList out;
    out.reserve(static_cast<qsizetype>(history_.size()));
    for (const auto& s : history_)
        out.push_back(QVariantMap{{"id", QString::fromStdString(s.id)},
                                  {"text", QString::fromStdString(s.text)},
                                  {"at", QVariant::fromValue<qint64>(toMillis(s.at))}});
    return out;
}

QObject* BrowserView::webViewObject() const { return view_; }

void BrowserView::stop() { QMetaObject::invokeMethod(view_, "stop"); }

std::optional<std::string> BrowserView::currentURL() const {
    QUrl url = view_->property("url").toUrl();
    if (url.isEmpty()) return std::nullopt;
    return url.toString(QUrl::FullyEncoded).toStdString();
}

void BrowserView::runScript(const std::string& source, std::function<void(std::optional<ScriptResult>)> done,
                            ScriptWorld world) {
    // The engine's main world and its application world (WebEngineScript.MainWorld and
    // ApplicationWorld).
    const int worldId = world == ScriptWorld::office ? 1 : 0;
    int id = ++nextScript_;
    // Stored before the QML call, so the answer finds its callback however soon it comes.
    scripts_.emplace(id, std::move(done));
    QMetaObject::invokeMethod(view_, "runScript", Q_ARG(QVariant, id), Q_ARG(QVariant, QString::fromStdString(source)),
                              Q_ARG(QVariant, worldId));
}

void BrowserView::scriptDone(int id, const QVariant& result) {
    auto it = scripts_.find(id);
    // An id that is unknown or already answered is ignored. The entry is erased before the
    // callback runs, so each callback is called at most once and may start another script.
    if (it == scripts_.end()) return;
    auto done = std::move(it->second);
    scripts_.erase(it);
    ScriptResult r;
    // Only a string carries text. A script that yields 42 or null still gives a ScriptResult, with
    // isString false and empty text, which differs from the nothing given when the view is
    // destroyed.
    if (result.typeId() == QMetaType::QString) {
        r.isString = true;
        r.text = result.toString().toStdString();
    }
    done(r);
}

void BrowserView::grab(std::function<void(QImage)> done) {
    // In the parking window the picture is taken at once and done runs before grab() returns. In a
    // window of the interface the item is grabbed asynchronously and done runs later, so callers
    // must cope with both.
    if (view_->window() == parking_) {
        done(parking_->grabWindow());
        return;
    }
    auto result = view_->grabToImage();
    if (!result) {
        done(QImage());
        return;
    }
    connect(result.data(), &QQuickItemGrabResult::ready, this, [result, done] { done(result->image()); });
}

bool BrowserView::mayOpen(const QString& url, bool mainFrame) {
    bool ok = BrowserAddress::openable(url.toStdString(), mainFrame);
    if (ok && mainFrame) requested_ = std::chrono::steady_clock::now();
    return ok;
}

bool BrowserView::busy() const {
    // A navigation that a busy machine has not begun to load yet still counts, for a while.
    constexpr auto grace = std::chrono::seconds(3);
    // With load() called at 0 s and no start reported, the page counts as busy at 2 s and as idle
    // at 3 s. Once the start arrives, loadChanged() clears requested_ and loading_ alone decides.
    return loading_ || (requested_ && std::chrono::steady_clock::now() - *requested_ < grace);
}

void BrowserView::openInPlace(const QString& url) {
    // A page asking for a new window gets its address shown here; no second view is made.
    if (BrowserAddress::openable(url.toStdString(), true)) load(url.toStdString());
}

void BrowserView::loadChanged(int status, const QString& url, const QString& error, bool loading) {
    if (status == loadStarted) {
        ++loadsStarted_;
        // From here the load itself says whether the page is busy.
        requested_.reset();
    }
    // The failure carries the count of loads started, so a caller that noted loadsStarted()
    // earlier can tell a new failure from an old one. A stopped load leaves the last failure as it
    // was; only a success clears it.
    if (status == loadFailed) lastFailure_ = LoadFailure{loadsStarted_, url.toStdString(), error.toStdString()};
    else if (status == loadSucceeded) lastFailure_.reset();
    if (loading != loading_) {
        loading_ = loading;
        Q_EMIT loadingChanged();
    }
}

void BrowserView::pageUrlChanged(const QString& url) {
    auto text = url.toStdString();
    if (text == url_) return;
    url_ = std::move(text);
    Q_EMIT urlChanged();
}

void BrowserView::pageTitleChanged(const QString& title) {
    auto text = title.toStdString();
    if (text == title_) return;
    title_ = std::move(text);
    Q_EMIT titleChanged();
}

} // namespace didid
