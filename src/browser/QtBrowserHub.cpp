/*
 * Keeps one browser session per employee and routes the agent's calls to it. A page step first
 * passes through session(), which finds or makes the session under the mutex and its view on the
 * main thread, and then runs on the session itself. The engine, profiles and cookie lists sit in a
 * Stage touched only on the main thread, while the maps of sessions and of running deletions and
 * sign-outs are shared between threads under the mutex. Deletions and sign-outs enter a latch in
 * their map, and work that must not overlap them waits on it and then looks again.
 */
#include "browser/QtBrowserHub.h"

#include "browser/BrowserAddress.h"
#include "browser/BrowserSession.h"
#include "browser/BrowserView.h"
#include "browser/MainThread.h"
#include "browser/SiteStorage.h"
#include "browser/WebEngine.h"
#include "core/runtime/Runtime.h"

#include <QBuffer>
#include <QImage>
#include <QNetworkCookie>
#include <QQmlComponent>
#include <QQmlEngine>

#include <map>
#include <set>

namespace didid {

using namespace std::chrono_literals;

namespace {

constexpr const char* noBrowserOpen = "Open the sign-in page with browser_navigate first, then call this again.";

// The functions called on bridge are BrowserView's invokable methods, and runScript is called from
// there by name. These names are resolved at run time, so renaming one side alone still compiles
// and fails only when the page runs.
constexpr const char* viewQML = R"QML(
import QtQuick
import QtWebEngine
WebEngineView {
    required property QtObject bridge
    width: 1280; height: 800
    // Requests for new windows come to onNewWindowRequested, which shows them here: a
    // link with a target opens in this view, and no second view is ever made.
    settings.javascriptCanOpenWindows: true
    settings.localContentCanAccessFileUrls: false
    onNavigationRequested: function(request) {
        if (!bridge.mayOpen(request.url.toString(), request.isMainFrame)) request.reject()
    }
    onNewWindowRequested: function(request) { bridge.openInPlace(request.requestedUrl.toString()) }
    // Nobody sits at an agent's browser to answer a dialog: alerts close at once,
    // confirmations and prompts are declined, file, colour and password dialogs cancelled.
    onJavaScriptDialogRequested: function(request) { request.accepted = true; request.dialogReject() }
    onFileDialogRequested: function(request) { request.accepted = true; request.dialogReject() }
    onColorDialogRequested: function(request) { request.accepted = true; request.dialogReject() }
    onAuthenticationDialogRequested: function(request) { request.accepted = true; request.dialogReject() }
    onLoadingChanged: function(info) { bridge.loadChanged(info.status, info.url.toString(), info.errorString, loading) }
    onUrlChanged: bridge.pageUrlChanged(url.toString())
    onTitleChanged: bridge.pageTitleChanged(title)
    function runScript(id, source, world) {
        runJavaScript(source, world, function(result) { bridge.scriptDone(id, result === undefined ? null : result) })
    }
}
)QML";

// Opens once; waiters suspend until then.
class Latch {
public:
    void open() {
        std::vector<std::function<void()>> waiters;
        {
            MutexLock l(mutex_);
            // The flag is set in the same locked step that takes the waiters, so a coroutine is
            // either in the taken list or sees open_ and goes straight on. The waiters run after
            // the lock is released.
            open_ = true;
            waiters.swap(waiters_);
        }
        for (auto& w : waiters) w();
    }
    asio::awaitable<void> wait() {
        co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
            [this](auto handler) {
                // The handler can only be moved, while std::function needs something copyable,
                // hence the shared pointer. Posting to the handler's own executor resumes the
                // coroutine there and not on the thread that opens the latch.
                auto shared = std::make_shared<decltype(handler)>(std::move(handler));
                auto ex = asio::get_associated_executor(*shared);
                std::function<void()> resume = [shared, ex] { asio::post(ex, [shared] { (*shared)(); }); };
                {
                    MutexLock l(mutex_);
                    if (!open_) {
                        waiters_.push_back(std::move(resume));
                        return;
                    }
                }
                resume();
            },
            asio::use_awaitable);
    }

private:
    Mutex mutex_;
    bool open_ GUARDED_BY(mutex_) = false;
    std::vector<std::function<void()>> waiters_ GUARDED_BY(mutex_);
};

// What the hub keeps on the main thread once the first browser needs it: the QML engine
// that makes the views, one profile per data store with the cookies it holds, and the
// sign-outs' storage sweeps under way. Making it loads the web engine.
struct Stage {
    WebEngineProfiles& engine = webEngine();
    QQmlEngine qml;
    // Declared after qml because it is built with its address; members are destroyed in reverse
    // order, so the components also go before their engine.
    QQmlComponent component{&qml};
    QQmlComponent sweepComponent{&qml};
    // Parent of the sweeps under way.
    QObject sweeps;
    // The cookie list is a running copy kept by the two callbacks given to makeProfile(): one
    // appends a cookie, the other removes those with the same identifier. signOut() picks the
    // cookies to delete from it.
    struct Store {
        QObject* profile = nullptr;
        std::vector<QNetworkCookie> cookies;
    };
    std::map<std::string, std::unique_ptr<Store>> stores;
    std::filesystem::path root;

    explicit Stage(std::filesystem::path r) : root(std::move(r)) {
        component.setData(viewQML, QUrl(QStringLiteral("qrc:/didid/browser/AgentWebView.qml")));
        sweepComponent.setData(SiteStorage::sweepViewQML, QUrl(QStringLiteral("qrc:/didid/browser/StorageSweep.qml")));
    }
    ~Stage() {
        // A sweep's page uses its profile: it goes first.
        const auto running = sweeps.children();
        qDeleteAll(running);
        for (auto& [id, store] : stores) delete store->profile;
    }

    // Made when absent; a new one starts loading its stored cookies.
    Store& store(const std::string& employeeId, bool* made = nullptr) {
        auto id = BrowserAddress::dataStoreID(employeeId);
        auto& slot = stores[id];
        // Tells the caller that the profile is new and its cookie list may still be filling;
        // signOut() waits a little in that case.
        if (made) *made = !slot;
        if (slot) return *slot;
        slot = std::make_unique<Store>();
        // The callbacks below keep this raw pointer. The Store is held by a unique_ptr, so its
        // address stays the same when other stores are added to the map.
        Store* s = slot.get();
        // storeFolder() builds the same path, forget() removes it whole and signOut() reads its
        // "storage" part, so a change to this layout has to be made in all of them.
        auto folder = root / id;
        slot->profile = engine.makeProfile(
            QString::fromStdString(id), QString::fromStdString((folder / "storage").string()),
            QString::fromStdString((folder / "cache").string()), [s](const QNetworkCookie& c) { s->cookies.push_back(c); },
            [s](const QNetworkCookie& c) {
                std::erase_if(s->cookies, [&](const QNetworkCookie& k) { return k.hasSameIdentifier(c); });
            });
        return *slot;
    }

    // Takes the store's profile away (its folder is removed once it is gone).
    void drop(const std::string& employeeId) {
        auto it = stores.find(BrowserAddress::dataStoreID(employeeId));
        if (it == stores.end()) return;
        it->second->profile->deleteLater();
        stores.erase(it);
    }
};

// Matches a cookie domain or host with a site in both directions. For the site "example.com",
// ".Example.com" and "mail.example.com" match; for the site "mail.example.com" the parent
// "example.com" matches too, as its cookies are also sent to the subdomain. "badexample.com" does
// not match "example.com", because the character before the suffix is "d" and not a dot. Only name
// is lowercased and loses its leading dot, so site must already be in that form.
bool siteMatches(std::string name, const std::string& site) {
    if (name.starts_with('.')) name.erase(0, 1);
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto below = [](const std::string& a, const std::string& b) {
        return a.size() > b.size() + 1 && a.ends_with(b) && a[a.size() - b.size() - 1] == '.';
    };
    return name == site || below(site, name) || below(name, site);
}

bool matchesAnySite(const std::string& host, const std::vector<std::string>& sites) {
    if (host.empty()) return false;
    return std::any_of(sites.begin(), sites.end(), [&](const std::string& site) { return siteMatches(host, site); });
}

// The origin ("scheme://host[:port]") of a web page's address; empty for other addresses.
std::string webOrigin(const std::string& address) {
    QUrl url(QString::fromStdString(address));
    auto scheme = url.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()) return {};
    auto origin = scheme + QStringLiteral("://") + url.host().toLower();
    if (url.port() != -1) origin += QLatin1Char(':') + QString::number(url.port());
    return origin.toStdString();
}

} // namespace

// Held by shared pointer because closures on the main thread and running deletions or sign-outs
// keep it beyond the hub object itself.
struct QtBrowserHub::Impl : std::enable_shared_from_this<Impl> {
    Runtime& runtime;
    Options options;
    std::shared_ptr<MainThread> main = MainThread::make();
    // Main thread only: made on first use, gone once the hub is.
    Stage* stage = nullptr;
    // Tells a hub that is gone from one whose engine was not needed yet, as stage is null in both
    // cases. Without it, late work reaching ensureStage() would load the engine again.
    bool closed = false;

    mutable Mutex mutex;
    std::map<std::string, std::shared_ptr<BrowserSession>> sessions GUARDED_BY(mutex);
    std::map<std::string, std::shared_ptr<Latch>> forgetting GUARDED_BY(mutex);
    // Sign-outs under way: a store being forgotten must not be opened again by one.
    std::map<std::string, std::shared_ptr<Latch>> signingOut GUARDED_BY(mutex);

    Impl(Runtime& r, Options o) : runtime(r), options(std::move(o)) {
        // Filled in once here, before session() copies it into the options of each new session.
        if (options.searchHost.empty()) options.searchHost = BrowserAddress::defaultSearchHost;
    }

    // Main thread only; throws BrowserError when the engine cannot be loaded, and once
    // the hub is gone.
    Stage& ensureStage() {
        if (closed) throw BrowserError("The browser has closed.");
        if (!stage) stage = new Stage(options.storageRoot);
        return *stage;
    }

    std::filesystem::path storeFolder(const std::string& employeeId) const {
        return options.storageRoot / BrowserAddress::dataStoreID(employeeId);
    }

    std::shared_ptr<BrowserSession> existingSession(const std::string& employeeId) const {
        MutexLock l(mutex);
        auto it = sessions.find(employeeId);
        return it == sessions.end() ? nullptr : it->second;
    }

    // The employee's session, made when absent; waits while its data is being deleted.
    asio::awaitable<std::shared_ptr<BrowserSession>> session(std::string employeeId, std::string name) {
        std::shared_ptr<BrowserSession> s;
        // The latch is copied out and awaited after the lock is released. The loop then looks
        // again, because another deletion for the same employee may have begun before this
        // coroutine got to run.
        for (;;) {
            std::shared_ptr<Latch> wait;
            {
                MutexLock l(mutex);
                if (auto f = forgetting.find(employeeId); f != forgetting.end()) {
                    wait = f->second;
                } else {
                    // The session enters the map before it has a view. Two first calls at once
                    // therefore share one session: whichever reaches the main thread first makes
                    // the view, and the other finds it and only updates the name.
                    auto& slot = sessions[employeeId];
                    if (!slot) {
                        BrowserSession::Options so;
                        so.searchHost = options.searchHost;
                        so.scriptTimeout = options.scriptTimeout;
                        slot = std::make_shared<BrowserSession>(employeeId, main, runtime.scheduler(), so);
                    }
                    s = slot;
                }
            }
            if (!wait) break;
            co_await wait->wait();
        }
        auto self = shared_from_this();
        auto now = runtime.scheduler().now();
        co_await onMain(*main, [self, s, name, now] {
            // close() or forget() may have taken this session out of the map and closed it since
            // the lookup. A view made for it now would belong to a session that later calls can no
            // longer find.
            if (s->closed()) throw BrowserError("Your browser was closed. Open it again with browser_navigate.");
            if (BrowserView* v = s->view()) {
                v->setEmployeeName(name);
                return;
            }
            auto& stage = self->ensureStage();
            auto& store = stage.store(s->employeeId());
            auto* v = new BrowserView(s->employeeId(), name, stage.component, store.profile, now);
            s->setView(v);
            // Runs on the main thread, once for each view made, when the session already knows the
            // view.
            if (self->options.onOpen) self->options.onOpen(*v);
        });
        co_return s;
    }

    // Takes the session out of the map, so a later call makes a new one. The caller then has the
    // duty to run closeOnMain() on it, since looking it up by employee no longer finds it.
    std::shared_ptr<BrowserSession> take(const std::string& employeeId) {
        MutexLock l(mutex);
        auto it = sessions.find(employeeId);
        if (it == sessions.end()) return nullptr;
        auto s = it->second;
        sessions.erase(it);
        return s;
    }
};

QtBrowserHub::QtBrowserHub(Runtime& runtime, Options options)
    : impl_(std::make_shared<Impl>(runtime, std::move(options))) {}

QtBrowserHub::~QtBrowserHub() {
    std::map<std::string, std::shared_ptr<BrowserSession>> sessions;
    {
        MutexLock l(impl_->mutex);
        sessions.swap(impl_->sessions);
    }
    auto impl = impl_;
    auto close = [impl, sessions] {
        // Views close before the stage is deleted, because they were made with its component and
        // show its profiles. Setting closed then makes later main-thread work fail or skip its
        // part.
        for (auto& [id, s] : sessions) s->closeOnMain();
        impl->closed = true;
        delete std::exchange(impl->stage, nullptr);
    };
    if (impl_->main->isCurrent()) close();
    else impl_->main->post(close);
    impl_->main->close();
}

// Main thread only, as it reads the session's view. The result is null without a session and also
// while a session has no view yet.
BrowserView* QtBrowserHub::existing(const std::string& employeeId) const {
    auto s = impl_->existingSession(employeeId);
    return s ? s->view() : nullptr;
}

std::vector<std::string> QtBrowserHub::openBrowsers() const {
    MutexLock l(impl_->mutex);
    std::vector<std::string> out;
    for (auto& [id, s] : impl_->sessions) out.push_back(id);
    return out;
}

asio::awaitable<void> QtBrowserHub::open(std::string employeeId, std::string name) {
    co_await impl_->session(std::move(employeeId), std::move(name));
}

// This and the other steps that take a name go through session(), so they open a browser when
// there is none and refresh the employee's name when there is one. The calls without a name work
// only with what already exists.
asio::awaitable<std::string> QtBrowserHub::navigate(std::string employeeId, std::string name, std::string raw) {
    auto s = co_await impl_->session(std::move(employeeId), std::move(name));
    co_return co_await s->navigate(std::move(raw));
}

asio::awaitable<std::string> QtBrowserHub::snapshot(std::string employeeId, std::string name) {
    auto s = co_await impl_->session(std::move(employeeId), std::move(name));
    co_return co_await s->snapshot();
}

asio::awaitable<std::string> QtBrowserHub::click(std::string employeeId, std::string name, std::string ref) {
    auto s = co_await impl_->session(std::move(employeeId), std::move(name));
    co_return co_await s->click(std::move(ref));
}

asio::awaitable<std::string> QtBrowserHub::type(std::string employeeId, std::string name, std::string ref,
                                                std::string text, bool submit) {
    auto s = co_await impl_->session(std::move(employeeId), std::move(name));
    co_return co_await s->type(std::move(ref), std::move(text), submit);
}

asio::awaitable<std::string> QtBrowserHub::press(std::string employeeId, std::string name, std::string key) {
    auto s = co_await impl_->session(std::move(employeeId), std::move(name));
    co_return co_await s->press(std::move(key));
}

asio::awaitable<std::string> QtBrowserHub::scroll(std::string employeeId, std::string name, std::string direction,
                                                  std::optional<int64_t> amount) {
    auto s = co_await impl_->session(std::move(employeeId), std::move(name));
    co_return co_await s->scroll(std::move(direction), amount);
}

asio::awaitable<std::string> QtBrowserHub::back(std::string employeeId, std::string name) {
    auto s = co_await impl_->session(std::move(employeeId), std::move(name));
    co_return co_await s->back();
}

asio::awaitable<BrowserScreenshot> QtBrowserHub::screenshot(std::string employeeId, std::string name) {
    auto s = co_await impl_->session(std::move(employeeId), std::move(name));
    co_return co_await s->screenshot();
}

asio::awaitable<std::vector<BrowserStatus>> QtBrowserHub::browserStatuses() {
    std::vector<std::shared_ptr<BrowserSession>> sessions;
    {
        MutexLock l(impl_->mutex);
        // Sessions are copied out so that the lock is not held while the main thread is awaited;
        // the shared pointers keep them alive if they are closed meanwhile.
        for (auto& [id, s] : impl_->sessions) sessions.push_back(s);
    }
    std::vector<BrowserStatus> out;
    if (sessions.empty()) co_return out;
    try {
        // One visit to the main thread reads all the views, so the list shows them at a single
        // moment. Sessions that are closed or have no view yet are left out, so it can be shorter
        // than openBrowsers().
        out = co_await onMain(*impl_->main, [sessions] {
            std::vector<BrowserStatus> list;
            for (const auto& s : sessions) {
                const BrowserView* v = s->closed() ? nullptr : s->view();
                if (!v) continue;
                BrowserStatus b;
                b.employeeId = v->employeeId();
                b.employeeName = v->employeeName();
                b.url = v->url();
                b.title = v->title();
                b.isLoading = v->isLoading();
                b.lastAction = v->lastAction();
                b.lastUsed = v->lastUsed();
                for (const auto& step : v->history()) b.history.push_back(step.text);
                b.userInControl = v->userInControl();
                list.push_back(std::move(b));
            }
            return list;
        });
    } catch (const std::exception&) {
        // The main thread is gone (quitting): no browsers to show.
    }
    co_return out;
}

asio::awaitable<std::optional<std::vector<uint8_t>>> QtBrowserHub::jpegFrame(std::string employeeId, int width,
                                                                             int quality) {
    using Frame = std::optional<std::vector<uint8_t>>;
    auto s = impl_->existingSession(employeeId);
    if (!s) co_return std::nullopt;
    // A picture of the page as it is; the agent's own steps are not waited for.
    auto reply = startOnMain<Frame>(*impl_->main, [s, width, quality](const std::shared_ptr<Reply<Frame>>& r) {
        BrowserView* v = s->closed() ? nullptr : s->view();
        if (!v) return r->succeed(std::nullopt);
        // The picture may arrive after this function has returned, so the reply travels with the
        // callback. That is why startOnMain is used here: onMain would need the value at once.
        v->grab([r, width, quality](QImage image) {
            if (image.isNull()) return r->succeed(std::nullopt);
            // A width of zero or less keeps the picture's own size. The height follows the width:
            // 1280 x 800 asked for at width 640 becomes 640 x 400.
            if (width > 0 && image.width() != width) image = image.scaledToWidth(width, Qt::SmoothTransformation);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "JPG", quality) || bytes.isEmpty())
                return r->succeed(std::nullopt);
            r->succeed(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        });
    });
    Frame frame;
    try {
        frame = co_await Reply<Frame>::wait(reply);
    } catch (const std::exception&) {
        // The browser closed meanwhile: no frame this time.
    }
    co_return frame;
}

// Leaves the employee's profile and stored data in place, so the next page step opens a new view
// on the same store. A second close finds no session and returns.
asio::awaitable<void> QtBrowserHub::close(std::string employeeId) {
    auto s = impl_->take(employeeId);
    if (!s) co_return;
    co_await onMain(*impl_->main, [s] { s->closeOnMain(); });
}

asio::awaitable<std::optional<std::string>> QtBrowserHub::currentURL(std::string employeeId) {
    auto s = impl_->existingSession(employeeId);
    if (!s) co_return std::nullopt;
    co_return co_await s->currentURL();
}

asio::awaitable<std::string> QtBrowserHub::fillLogin(std::string employeeId, LoginFill fill, FillGuard guard) {
    auto s = impl_->existingSession(employeeId);
    // A login can only be filled into a page that is already showing, so no browser is opened
    // here; the error tells the agent which step comes first.
    if (!s) throw BrowserError(noBrowserOpen);
    co_return co_await s->fillLogin(std::move(fill), std::move(guard));
}

asio::awaitable<std::string> QtBrowserHub::fillCode(std::string employeeId, CodeFill fill, FillGuard guard) {
    auto s = impl_->existingSession(employeeId);
    if (!s) throw BrowserError(noBrowserOpen);
    co_return co_await s->fillCode(std::move(fill), std::move(guard));
}

// Closes the employee's browser, drops its profile and deletes its folder, in that order, so that
// the files are no longer in use when they are removed. While the entry in forgetting stands,
// session() holds back new browsers for this employee.
asio::awaitable<void> QtBrowserHub::forget(std::string employeeId) {
    auto impl = impl_;
    auto latch = std::make_shared<Latch>();
    std::shared_ptr<BrowserSession> s;
    for (;;) {
        std::shared_ptr<Latch> running, signing;
        {
            MutexLock l(impl->mutex);
            if (auto f = impl->forgetting.find(employeeId); f != impl->forgetting.end()) running = f->second;
            else if (auto o = impl->signingOut.find(employeeId); o != impl->signingOut.end()) signing = o->second;
            else {
                // Claiming the entry and taking the session happen under the same lock. session()
                // therefore either ran earlier, and its session is taken here, or it sees the
                // entry and waits.
                impl->forgetting[employeeId] = latch;
                if (auto it = impl->sessions.find(employeeId); it != impl->sessions.end()) {
                    s = it->second;
                    impl->sessions.erase(it);
                }
            }
        }
        if (running) {
            // The other call deletes the same data, so waiting for its end is enough and nothing
            // is repeated.
            co_await running->wait();
            co_return;
        }
        if (!signing) break;
        // A sign-out holds the store open; it goes first.
        co_await signing->wait();
    }
    try {
        // Whether the engine runs; nothing once the hub is gone.
        auto engineRuns = co_await onMain(*impl->main, [impl, s, employeeId]() -> std::optional<bool> {
            // Gives one of three answers: nothing when the hub is gone, and then the folder is
            // left alone; false when the engine was never loaded, and the folder can go at once;
            // true when it runs, and the deletion waits 600 ms first.
            if (s) s->closeOnMain();
            if (impl->closed) return std::nullopt;
            if (impl->stage) impl->stage->drop(employeeId);
            return impl->stage != nullptr;
        });
        // The engine lets go of a profile's files a moment after the profile is gone.
        if (engineRuns && *engineRuns) co_await impl->runtime.scheduler().sleep(600ms);
        // Tests whether there is an answer, not its value: false still leads to the deletion,
        // because an earlier run may have left files in the folder.
        if (engineRuns)
            co_await impl->runtime.offload([path = impl->storeFolder(employeeId)] {
                // With an error code, a failed removal is reported in ec and not thrown.
                std::error_code ec;
                std::filesystem::remove_all(path, ec);
            });
    } catch (...) {
        // Forgetting never fails; what could not be removed stays.
    }
    {
        MutexLock l(impl->mutex);
        // Erased before the latch opens, because a woken coroutine looks in the map again and
        // would otherwise find the old entry. Both steps also run after a failure, as the catch
        // above swallows it; without them the waiters would stay suspended.
        impl->forgetting.erase(employeeId);
    }
    latch->open();
}

// Signs the employee out of the given sites by deleting the matching cookies and then sweeping the
// page storage of every origin that may belong to them. An open browser stays open. The entry in
// signingOut holds back forget() and other sign-outs for the same employee, as both work on the
// same store.
asio::awaitable<void> QtBrowserHub::signOut(std::string employeeId, std::vector<std::string> sites) {
    if (sites.empty()) co_return;
    auto impl = impl_;
    auto latch = std::make_shared<Latch>();
    for (;;) {
        std::shared_ptr<Latch> forgetting, other;
        {
            MutexLock l(impl->mutex);
            if (auto f = impl->forgetting.find(employeeId); f != impl->forgetting.end()) forgetting = f->second;
            else if (auto o = impl->signingOut.find(employeeId); o != impl->signingOut.end()) other = o->second;
            else impl->signingOut[employeeId] = latch;
        }
        if (forgetting) {
            // Forgetting deletes every site's data; opening the store now would bring it back.
            co_await forgetting->wait();
            co_return;
        }
        if (!other) break;
        // Unlike a repeated forget(), this goes round again after the wait: the other sign-out may
        // have covered different sites, so this one still has its own work to do.
        co_await other->wait();
    }
    try {
        bool made = co_await onMain(*impl->main, [impl, employeeId] {
            bool m = false;
            // Loads the engine and opens the store even when the employee has no browser, because
            // cookies are deleted through the profile.
            impl->ensureStage().store(employeeId, &m);
            return m;
        });
        // A store just opened reports its stored cookies shortly after.
        if (made) co_await impl->runtime.scheduler().sleep(500ms);
        // The hosts whose cookies go; their pages may keep the session in storage too.
        auto cookieHosts = co_await onMain(*impl->main, [impl, employeeId, sites] {
            std::vector<std::string> hosts;
            // Checked again because the hub may have gone away during the pause; no hosts are
            // reported then.
            if (!impl->stage) return hosts;
            auto& store = impl->stage->store(employeeId);
            std::vector<QNetworkCookie> doomed;
            for (auto& c : store.cookies)
                for (auto& site : sites)
                    if (siteMatches(c.domain().toStdString(), site)) {
                        // Collected first and deleted after the loop, because the profile's
                        // removal callback edits store.cookies and could change the list being
                        // walked.
                        doomed.push_back(c);
                        auto host = c.domain().toLower().toStdString();
                        if (host.starts_with('.')) host.erase(0, 1);
                        hosts.push_back(std::move(host));
                        // One matching site is enough. With the sites "example.com" and
                        // "mail.example.com", a cookie of "mail.example.com" matches both and
                        // would otherwise be listed twice.
                        break;
                    }
            for (auto& c : doomed) impl->stage->engine.deleteCookie(store.profile, c);
            return hosts;
        });
        auto stored = co_await impl->runtime.offload(
            [storage = impl->storeFolder(employeeId) / "storage"] { return SiteStorage::storedOrigins(storage); });

        // Every origin of the sites: both schemes of each host, and the origins (ports
        // included) that hold data or that the open browser shows.
        std::vector<std::string> origins;
        auto add = [&](std::string origin) {
            if (!origin.empty() && std::find(origins.begin(), origins.end(), origin) == origins.end())
                origins.push_back(std::move(origin));
        };
        std::vector<std::string> hosts = sites;
        hosts.insert(hosts.end(), cookieHosts.begin(), cookieHosts.end());
        for (const auto& host : hosts) {
            add("https://" + host);
            add("http://" + host);
        }
        for (auto& origin : stored)
            if (matchesAnySite(SiteStorage::originHost(origin), sites)) add(origin);
        if (auto open = impl->existingSession(employeeId))
            if (auto url = co_await open->currentURL()) {
                // An address that is not a web page, such as "about:blank", gives an empty origin,
                // and add() ignores empty ones.
                auto origin = webOrigin(*url);
                if (matchesAnySite(SiteStorage::originHost(origin), sites)) add(origin);
            }

        auto swept = startOnMain<bool>(*impl->main, [impl, employeeId, origins](const std::shared_ptr<Reply<bool>>& r) {
            // With the hub gone there is nothing left to sweep, and the reply is still answered so
            // the sign-out can end. The value itself is not used; only the end of the sweep is
            // awaited.
            if (!impl->stage || impl->closed) return r->succeed(true);
            auto& stage = *impl->stage;
            QStringList list;
            for (const auto& o : origins) list << QString::fromStdString(o);
            // The sweep is parented to stage.sweeps, so one still under way when the stage goes is
            // deleted there, before the profile it uses.
            new SiteStorageSweep(stage.sweepComponent, stage.store(employeeId).profile, list,
                                 [r] { r->succeed(true); }, &stage.sweeps);
        });
        co_await Reply<bool>::wait(swept);
    } catch (...) {
        // Signing out never fails.
    }
    {
        MutexLock l(impl->mutex);
        // Same order as in forget(): the entry goes first, then the latch opens, so a woken call
        // can claim the slot.
        impl->signingOut.erase(employeeId);
    }
    latch->open();
}

asio::awaitable<void> QtBrowserHub::retireSharedStore() {
    auto& o = impl_->options;
    // Both callbacks may be unset. Without the first one the store never counts as retired, and
    // the mark is made on each call.
    if (o.sharedStoreRetired && o.sharedStoreRetired()) co_return;
    // No browser uses the engine's default profile, and it keeps nothing on disk, so
    // there is nothing left in it to clear.
    if (o.markSharedStoreRetired) o.markSharedStoreRetired();
}

} // namespace didid
