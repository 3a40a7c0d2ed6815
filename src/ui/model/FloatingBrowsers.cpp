/*
 * Keeps one floating window per employee, from its making in QML to its deletion, and remembers
 * where it stood. The set of open employees can run ahead of the map of windows, because markOpen
 * may count an employee before build makes the window. Geometry changes are saved while the window
 * shows; once it hides, closed drops both records, ends the user's control of the browser and
 * deletes the window. Changes reported by the browser registry are passed on as sessionsChanged.
 */
#include "ui/model/FloatingBrowsers.h"

#include "ui/model/Ports.h"
#include "ui/model/BrowserPaneText.h"
#include "ui/model/AppSettings.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace didid {

namespace {

// The window the floating one is placed against: the focused main window, else the first
// shown one that is not itself floating.
QWindow* anchorWindow() {
    // A window one pixel wide or less doesn't count, as there is nothing useful to place against.
    auto usable = [](QWindow* w) {
        return w && w->isVisible() && (w->flags() & Qt::WindowType_Mask) != Qt::Tool &&
               w->geometry().width() > 1;
    };
    if (QWindow* focus = QGuiApplication::focusWindow(); usable(focus)) return focus;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (usable(w) && qobject_cast<QQuickWindow*>(w)) return w;
    return nullptr;
}

} // namespace

FloatingBrowsers::FloatingBrowsers(std::shared_ptr<BrowserPort> browser, QObject* parent)
    : QObject(parent), browser_(std::move(browser)) {
    // The windows' QML goes with its engine, before the keeper.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            while (!windows_.empty()) close(windows_.begin()->first);
        });
    if (browser_) {
        // The registry is shared and may outlive this object, so the callback holds a guarded
        // pointer and the destructor also takes the callback out.
        QPointer<FloatingBrowsers> self(this);
        browser_->setOnChange([self] {
            if (self) Q_EMIT self->sessionsChanged();
        });
    }
}

FloatingBrowsers::~FloatingBrowsers() {
    if (browser_) browser_->setOnChange({});
    for (auto& [id, w] : windows_)
        if (w) delete w.data();
}

QObject* FloatingBrowsers::session(const std::string& employeeId) const {
    return browser_ ? browser_->view(employeeId) : nullptr;
}

QQuickWindow* FloatingBrowsers::window(const std::string& employeeId) const {
    auto it = windows_.find(employeeId);
    // The map holds guarded pointers, so an entry whose window was deleted elsewhere also reads as
    // null.
    return it == windows_.end() ? nullptr : it->second.data();
}

bool FloatingBrowsers::front(const std::string& employeeId) {
    QQuickWindow* w = window(employeeId);
    if (!w) return false;
    w->show();
    w->raise();
    w->requestActivate();
    return true;
}

void FloatingBrowsers::markOpen(const std::string& employeeId) {
    // Signals only on the first insert, so build can mark an employee already marked without a
    // second signal.
    if (open_.insert(employeeId).second) Q_EMIT openChanged();
}

std::string FloatingBrowsers::frameKey(const std::string& employeeId) { return "DididBrowser-" + employeeId; }

// Reads the "x y width height" text written by saveFrame: "856 64 560 640" gives a 560 by 640
// frame at (856, 64). Anything but four whole numbers with a positive size counts as no frame, and
// build then places the window itself. A negative x or y is accepted, since a screen may lie left
// of or above the main one.
std::optional<QRect> FloatingBrowsers::storedFrame(const std::string& employeeId) const {
    if (!settings_) return std::nullopt;
    auto text = settings_->string(frameKey(employeeId));
    if (!text) return std::nullopt;
    auto parts = QString::fromStdString(*text).split(u' ', Qt::SkipEmptyParts);
    if (parts.size() != 4) return std::nullopt;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].toInt(&ok);
        if (!ok) return std::nullopt;
    }
    if (v[2] <= 0 || v[3] <= 0) return std::nullopt;
    return QRect(v[0], v[1], v[2], v[3]);
}

void FloatingBrowsers::saveFrame(const std::string& employeeId, const QRect& frame) {
    if (!settings_) return;
    settings_->set(frameKey(employeeId),
                   QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()));
}

void FloatingBrowsers::build(const std::string& employeeId, QQmlEngine* engine) {
    if (window(employeeId) || !engine) return;
    if (windowSource_.isEmpty()) {
        qWarning("Couldn't make the floating browser: no window named");
        return;
    }
    markOpen(employeeId);
    QQmlComponent component(engine, windowSource_);
    QString name;
    if (QObject* s = session(employeeId)) name = s->property("employeeName").toString();
    // The initial properties are set before the component completes, so its bindings start out
    // with the employee and title. The caller owns the object made.
    QObject* made = component.createWithInitialProperties(
        {{"employeeId", QString::fromStdString(employeeId)}, {"title", browserpane::windowTitle(name)}});
    auto* w = qobject_cast<QQuickWindow*>(made);
    if (!w) {
        qWarning("Couldn't make the floating browser: %s", qPrintable(component.errorString()));
        // The root may be missing or something other than a window; either way the mark set above
        // is taken back and listeners are told.
        delete made;
        open_.erase(employeeId);
        Q_EMIT openChanged();
        return;
    }
    QRect frame(0, 0, defaultWidth, defaultHeight);
    if (auto stored = storedFrame(employeeId)) {
        frame = *stored;
    } else if (QWindow* main = anchorWindow()) {
        // Top right of the main window: 24 points in from its right edge, 64 below its top.
        auto g = main->geometry();
        // QRect's right() is one less than the true edge, hence the + 1. For a main window at (0,
        // 0) and 1440 wide: 1439 + 1 - 560 - 24 puts x at 856, and y is 64.
        frame.moveTo(g.right() + 1 - defaultWidth - 24, g.top() + 64);
    }
    w->setGeometry(frame);
    windows_[employeeId] = w;
    auto remember = [this, employeeId, w] {
        // Saves only for the window currently on record and while it shows, so one being closed
        // doesn't write through here.
        if (window(employeeId) == w && w->isVisible()) saveFrame(employeeId, w->geometry());
    };
    connect(w, &QWindow::xChanged, this, remember);
    connect(w, &QWindow::yChanged, this, remember);
    connect(w, &QWindow::widthChanged, this, remember);
    connect(w, &QWindow::heightChanged, this, remember);
    w->show();
    w->raise();
    w->requestActivate();
    // Closed by its own button or by the keeper: either way the window hides.
    connect(w, &QWindow::visibleChanged, this, [this, employeeId, w](bool visible) {
        // closed takes the window off the map before hiding it, so its own hide fails this test
        // and doesn't run it twice.
        if (!visible && window(employeeId) == w) closed(employeeId);
    });
}

void FloatingBrowsers::close(const std::string& employeeId) {
    // Closing hides the window, which normally runs closed through the handler connected in build.
    if (QQuickWindow* w = window(employeeId)) w->close();
    // A window the platform did not close (no event loop yet) goes all the same.
    if (window(employeeId)) closed(employeeId);
}

void FloatingBrowsers::handBack(const std::string& employeeId) const {
    if (QObject* s = session(employeeId)) s->setProperty("userInControl", false);
}

void FloatingBrowsers::closed(const std::string& employeeId) {
    auto it = windows_.find(employeeId);
    if (it == windows_.end()) return;
    QPointer<QQuickWindow> w = it->second;
    // Off the map first: the signals raised further down then find no window for this employee.
    windows_.erase(it);
    if (w && w->geometry().isValid()) saveFrame(employeeId, w->geometry());
    if (open_.erase(employeeId)) Q_EMIT openChanged();
    if (QObject* s = session(employeeId)) {
        s->setProperty("userInControl", false);
        auto* page = qobject_cast<QQuickItem*>(s->property("webView").value<QObject*>());
        // The session is asked to park only if its page still sits in this window; a page shown
        // elsewhere is left alone.
        if (w && page && page->window() == w) QMetaObject::invokeMethod(s, "park");
    }
    if (w) {
        w->hide();
        // Deletion waits for the event loop, because this may be running inside one of the
        // window's own signals.
        w->deleteLater();
    }
}

} // namespace didid
