/*
 * Drives real QML windows for the interface tests: it builds the engine and scene, finds items by
 * object name, sends mouse and key input, waits for the scene to stand still and grabs pictures.
 * Input goes out only after a frame is drawn, and a click then compares the menus shown before and
 * after it, so each newly opened one is checked for readable text. Most helpers record a test
 * failure and return rather than throw, so a test goes on after them. Motion, palette and shared
 * stores belong to the whole process, which is why the fixture resets them before and after each
 * test. A scene has to be taken down before its engine, and the window before the model its QML
 * uses.
 */
#include "WindowTestSupport.h"

#include "MenuCheck.h"
#include "ui/GuiFileCalls.h"
#include "ui/UiTestSupport.h"
#include "ui/app/AppModel.h"
#include "ui/app/Navigation.h"
#include "ui/app/PageContext.h"
#include "ui/app/SceneEnd.h"
#include "ui/design/GlyphAvatarStore.h"
#include "ui/design/PaletteQml.h"
#include "ui/design/TokensQml.h"
#include "ui/platform/DesktopActions.h"
#include "ui/platform/WindowButtonLayout.h"
#include "ui/shell/Shell.h"
#include "ui/views/AppLogoStore.h"

#include <QAbstractAnimation>
#include <QDir>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <unordered_map>

// The one import of the QML module's static plugin for every interface test program: a second
// in another source of its batch would define it twice.
Q_IMPORT_QML_PLUGIN(DididPlugin)

namespace didid::test {

namespace {

// Depth first, parent before children. A hidden item ends the walk for its whole subtree, so only
// items the user could see are found. Without `firstOnly` the walk goes on below a match, so
// nested items of the same name are all listed.
void collect(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& out, bool firstOnly) {
    if (!item || !item->isVisible()) return;
    if (item->objectName() == name) {
        out.push_back(item);
        if (firstOnly) return;
    }
    for (auto* child : item->childItems()) {
        collect(child, name, out, firstOnly);
        if (firstOnly && !out.empty()) return;
    }
}

// Counts the ticks of the thread's animation clock, which moves every animation of the
// thread at once, Qt Quick's among them.
class AnimationTicks : public QAbstractAnimation {
public:
    // A duration of -1 has no end, so the clock keeps ticking for as long as a wait needs it.
    int duration() const override { return -1; }
    int ticks = 0;

protected:
    void updateCurrentTime(int) override { ++ticks; }
};

// Where every shown item stands and how big it is, in tree order, and whether a picture or a
// loader is still loading. Rotation, scale and colour are left out: a spinner turns in place.
struct RestLook {
    // `values` and `owners` grow together, so one index names a number and the item it came from.
    std::vector<qreal> values;
    std::vector<const QQuickItem*> owners; // the item of each value
    std::vector<const QQuickItem*> loading;
};

// Whether the item has a pageLoading property and it holds (its index looked up once per type).
// A QML type's meta-object goes with its engine and a later type may take its address, so an
// entry holds for the class name it was looked up for (a QML type's name is the process's own).
bool pageLoading(const QQuickItem* item) {
    struct Entry {
        QByteArray className;
        int index;
    };
    static std::unordered_map<const QMetaObject*, Entry> index;
    const QMetaObject* type = item->metaObject();
    auto found = index.find(type);
    // An index of -1, for a type without the property, is kept as well, so such types are not
    // searched again.
    if (found == index.end() || found->second.className != type->className())
        found = index.insert_or_assign(type, Entry{type->className(), type->indexOfProperty("pageLoading")}).first;
    return found->second.index >= 0 && type->property(found->second.index).read(item).toBool();
}

// A shown item adds four numbers, then its children's, then the closing -1. One item with one
// shown child gives 4 + 4 + 1 + 1 = 10 values. A hidden item adds nothing, so hiding or showing
// one changes the length of the list.
void restLayout(const QQuickItem* item, RestLook& look) {
    if (!item->isVisible()) return;
    for (qreal v : {item->x(), item->y(), item->width(), item->height()}) {
        look.values.push_back(v);
        look.owners.push_back(item);
    }
    // Image and Loader both say Loading as 2; a page of ours says pageLoading while it reads.
    if ((item->inherits("QQuickImageBase") || item->inherits("QQuickLoader")) && item->property("status").toInt() == 2)
        look.loading.push_back(item);
    else if (pageLoading(item))
        look.loading.push_back(item);
    for (const auto* child : item->childItems()) restLayout(child, look);
    // The end of the children, so a move between parents shows.
    look.values.push_back(-1);
    look.owners.push_back(item);
}

// The item and its ancestors' names, for a failure.
std::string describeItem(const QQuickItem* item) {
    std::string out;
    // At most six names, innermost first, which keeps the message short in a deep scene.
    for (int depth = 0; item && depth < 6; item = item->parentItem(), ++depth) {
        if (!out.empty()) out += " in ";
        out += item->metaObject()->className();
        if (!item->objectName().isEmpty()) out += " \"" + item->objectName().toStdString() + "\"";
    }
    return out;
}

// Gives one reason, the first that holds: something loads, the number of values changed, or a
// value differs. The size test has to come before the loop, which reads both lists by the same
// index. An empty string means the two looks agree.
std::string whatMoves(const RestLook& before, const RestLook& now) {
    if (!now.loading.empty()) return "still loading: " + describeItem(now.loading.front());
    if (before.values.size() != now.values.size()) return "items come and go";
    for (size_t i = 0; i < now.values.size(); ++i)
        if (before.values[i] != now.values[i])
            return "moving: " + describeItem(now.owners[i]) + " (" + std::to_string(before.values[i]) + " then " +
                   std::to_string(now.values[i]) + ")";
    return "";
}

// Turns a rectangle in scene units into image pixels, where `scale` is pixels per unit: (10.5, 4,
// 20, 8) at scale 2 gives (21, 8, 40, 16). Fractions are cut off. The intersection keeps later
// pixel reads inside the image, and a rectangle wholly outside it comes back empty.
QRect pixels(const QImage& image, const QRectF& rect, double scale) {
    QRect r(static_cast<int>(rect.left() * scale), static_cast<int>(rect.top() * scale),
            static_cast<int>(rect.width() * scale), static_cast<int>(rect.height() * scale));
    return r.intersected(image.rect());
}

} // namespace

// For a rotated or scaled item this is the upright box around it in the scene.
QRectF sceneRect(const QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// The search begins at the children, so `from` is never in its own result. A null `from` gives an
// empty list.
std::vector<QQuickItem*> findWithin(QQuickItem* from, const QString& name) {
    std::vector<QQuickItem*> out;
    if (from)
        for (auto* child : from->childItems()) collect(child, name, out, false);
    return out;
}

// The order matters: motion and palette are set and the model is installed before the load,
// because the QML reads them as it is created. If the load yields no window the constructor
// returns early, so a test checks the window before it uses it.
MainWindow::MainWindow(AppModel& model) {
    qtApp();
    // Pictures and positions settle at once.
    MotionSingleton::instance().setEnabled(false);
    PaletteSingleton::instance().setSystemDark(false);
    engine_ = std::make_unique<QQmlApplicationEngine>();
    page_context::install(*engine_, &model);
    engine_->addImportPath(QStringLiteral("qrc:/"));
    engine_->load(QUrl(QStringLiteral("qrc:/Didid/Main.qml")));
    if (engine_->rootObjects().isEmpty()) return;
    window_ = qobject_cast<QQuickWindow*>(engine_->rootObjects().first());
    if (!window_) return;
    window_->resize(1320, 840);
    window_->show();
    window_->requestActivate();
    (void)QTest::qWaitForWindowExposed(window_);
    (void)QTest::qWaitForWindowActive(window_);
    // Connected last, so navigation changes made while the scene loads and shows are not reported.
    watchOpenings(model);
}

namespace {

// A call delivered as an event, as the window's input is.
const QEvent::Type kCallEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Holds the function by reference, so the event must be delivered before the caller's function
// goes. That fits a direct send, not a posted event.
class CallEvent final : public QEvent {
public:
    explicit CallEvent(const std::function<void()>& what) : QEvent(kCallEvent), what_(what) {}
    void run() const { what_(); }

private:
    const std::function<void()>& what_;
};

class CallTarget final : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() != kCallEvent) return QObject::event(event);
        static_cast<CallEvent*>(event)->run();
        return true;
    }
};

} // namespace

// `openings_` is the context object of every connection here, so the connections end when it is
// destroyed. A change signalled while `inAppEvent()` holds passes without a word.
void MainWindow::watchOpenings(AppModel& model) {
    openings_ = std::make_unique<QObject>();
    auto* nav = &model.navigation();
    // One flag shared by all the handlers: a single direct call can change several properties, and
    // only the first is reported for this window. It is held by shared pointer because the
    // handlers outlive this function.
    auto told = std::make_shared<bool>(false);
    auto hear = [told](const char* what) {
        return [what, told] {
            if (inAppEvent() || *told) return;
            *told = true;
            ADD_FAILURE()
                << "the test changed the navigation's " << what
                << " by a direct call, outside any event, where no click, key or link opens a page: "
                   "call it through inEvent so the checks see the page open";
        };
    };
    QObject::connect(nav, &Navigation::routeChanged, openings_.get(), hear("route"));
    QObject::connect(nav, &Navigation::inspectorChanged, openings_.get(), hear("inspector"));
    QObject::connect(nav, &Navigation::openTaskIdChanged, openings_.get(), hear("open task"));
    QObject::connect(nav, &Navigation::splitEmployeeIdChanged, openings_.get(), hear("split employee"));
    QObject::connect(nav, &Navigation::inboxFocusChanged, openings_.get(), hear("inbox focus"));
    QObject::connect(nav, &Navigation::employeeTabRequestChanged, openings_.get(), hear("employee tab"));
    QObject::connect(nav, &Navigation::gitTabRequestChanged, openings_.get(), hear("git tab"));
}

// `sendEvent` delivers before it returns, so `what` has run by then, and the target and event can
// live on the stack.
void inEvent(const std::function<void()>& what) {
    CallTarget target;
    CallEvent event(what);
    QCoreApplication::sendEvent(&target, &event);
}

MainWindow::~MainWindow() {
    if (!engine_) return;
    // The roots are deleted inside the callback, while the engine still exists. `window_` points
    // at one of them, so it is cleared in the same step, and the engine goes only afterwards.
    endScene(*engine_, [this] {
        // The engine keeps its roots by guarded pointer: one deleted here is not deleted again.
        for (QPointer<QObject> root : engine_->rootObjects()) delete root.data();
        window_ = nullptr;
    });
    engine_.reset();
}

QQmlEngine& MainWindow::engine() const { return *engine_; }

// The lookup goes through this window's engine, so it returns the Shell that the window's own QML
// uses.
Shell& MainWindow::shell() const {
    int id = qmlTypeId("Didid", 1, 0, "Shell");
    return *engine_->singletonInstance<Shell*>(id);
}

QString MainWindow::layer() const { return shell().layer(); }

// The first shown match in tree order, or null. The window must exist.
QQuickItem* MainWindow::find(const QString& objectName) const {
    std::vector<QQuickItem*> out;
    collect(window_->contentItem(), objectName, out, true);
    return out.empty() ? nullptr : out.front();
}

std::vector<QQuickItem*> MainWindow::findAll(const QString& objectName) const {
    std::vector<QQuickItem*> out;
    collect(window_->contentItem(), objectName, out, false);
    return out;
}

namespace {

// The first object of the window (its own, then its items', breadth first) that `match` takes.
QObject* firstOf(QQuickWindow* window, const std::function<bool(QObject*)>& match) {
    if (!window) return nullptr;
    std::vector<QObject*> level{window, window->contentItem()};
    std::set<QObject*> seen;
    while (!level.empty()) {
        std::vector<QObject*> next;
        for (auto* object : level) {
            if (!object || !seen.insert(object).second) continue;
            if (match(object)) return object;
            for (auto* child : object->children()) next.push_back(child);
            if (auto* item = qobject_cast<QQuickItem*>(object))
                for (auto* child : item->childItems()) next.push_back(child);
        }
        level = std::move(next);
    }
    return nullptr;
}

} // namespace

QObject* MainWindow::windowEscape() const {
    return firstOf(window_, [](QObject* o) { return o->inherits("didid::KeyPolicy"); });
}

// Compares the sequence as exact text, so the same keys spelt another way do not match.
QObject* MainWindow::shortcut(const QString& sequence) const {
    return firstOf(window_, [&](QObject* o) {
        return o->inherits("QQuickShortcut") && o->property("sequence").toString() == sequence;
    });
}

// Settles before it searches, so an item that is still being loaded or moved into place can be
// found.
void MainWindow::click(const QString& objectName) {
    settle();
    auto* item = find(objectName);
    if (!item) {
        ADD_FAILURE() << "no item " << objectName.toStdString();
        return;
    }
    click(item);
}

// The `test::` is needed: inside the class a plain `click` finds only the member overloads.
void MainWindow::click(QQuickItem* item) { test::click(window_, item); }

// At rest means two looks in a row with equal numbers and nothing loading. If an item's x reads
// 10, 20, 20, the third look returns true. The first look has nothing to compare with, so `looks`
// must be at least 2 for this to succeed.
bool waitForRest(QQuickWindow* window, int looks) {
    if (!window) return false;
    // Animations move on the clock's ticks, not on frames (several frames may fall between two
    // ticks): each look is a frame drawn after a tick.
    AnimationTicks clock;
    clock.start();
    RestLook before;
    for (int look = 0; look < looks; ++look) {
        // Read before the wait, so the tick waited for is a new one and the frame drawn after it
        // shows what that tick moved.
        const int ticks = clock.ticks;
        if (!waitUntil([&] { return clock.ticks > ticks; })) {
            // A layout loop failed the test already, naming its QML.
            if (layoutLoopInThisTest()) return false;
            ADD_FAILURE() << "the animation clock stood still";
            return false;
        }
        if (!waitForFrame(window)) {
            ADD_FAILURE() << "the window drew no frame";
            return false;
        }
        RestLook now;
        restLayout(window->contentItem(), now);
        if (look > 0 && now.loading.empty() && now.values == before.values) return true;
        // The last look reports before `before` is overwritten, since the message needs both
        // looks.
        if (look == looks - 1) {
            ADD_FAILURE() << "the window never came to rest after " << looks
                          << " ticks of the animation clock: " << whatMoves(before, now);
            return false;
        }
        before = std::move(now);
    }
    // Reached only when `looks` is zero or negative.
    return false;
}

// A window that is not exposed draws nothing, so exposure comes first. The spy is connected before
// `update()` so the swap cannot be missed, and `update()` asks for a frame even when nothing in
// the scene has changed.
bool waitForFrame(QQuickWindow* window) {
    if (!window) return false;
    if (!window->isExposed() && !QTest::qWaitForWindowExposed(window)) return false;
    QSignalSpy drawn(window, &QQuickWindow::frameSwapped);
    window->update();
    return waitUntil([&] { return drawn.count() > 0; });
}

// Rounded to whole units, as mouse events take them: an unscaled 101 by 40 item at (10, 10) has
// its centre at (60.5, 30), which gives (61, 30).
QPoint itemCentre(const QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

namespace {

// The menus shown in the window, held weakly: a menu the input closes may go at once, and a
// menu made later may take a gone one's address.
std::vector<QPointer<QObject>> shownMenus(QQuickWindow* window) {
    std::vector<QPointer<QObject>> out;
    std::set<QObject*> seen;
    std::vector<QObject*> level{window->contentItem()};
    while (!level.empty()) {
        std::vector<QObject*> next;
        for (auto* object : level) {
            if (!object || !seen.insert(object).second) continue;
            // Only `visible` is asked, so a menu still on its way open counts as shown.
            if (object->inherits("QQuickMenu") && object->property("visible").toBool()) out.emplace_back(object);
            for (auto* child : object->children()) next.push_back(child);
            if (auto* item = qobject_cast<QQuickItem*>(object))
                for (auto* child : item->childItems()) next.push_back(child);
        }
        level = std::move(next);
    }
    return out;
}

// Every menu the input opened reads on its background as drawn, inside the window: the menu
// check of the menus a list names, run on each one a window test opens.
// A click may close the window it lands in (a floating window's own close or dock button),
// which then goes with the next deferred delete: nothing here touches a window gone.
void expectOpenedMenusReadable(const QPointer<QQuickWindow>& window, const std::vector<QPointer<QObject>>& before) {
    if (!window) return;
    // A menu that has gone reads as null here and is left out, so a new menu at the same address
    // still counts as opened.
    std::set<QObject*> alive;
    for (const auto& menu : before)
        if (menu) alive.insert(menu.data());
    std::vector<QPointer<QObject>> opened;
    for (const auto& menu : shownMenus(window))
        if (menu && !alive.count(menu.data())) opened.push_back(menu);
    if (opened.empty()) return;
    // Only a menu that is visible but not yet opened holds up the wait. One that hid again or was
    // deleted does not, and neither does a window that closed meanwhile.
    const bool open = waitUntil([&] {
        if (!window) return true;
        for (const auto& menu : opened)
            if (menu && menu->property("visible").toBool() && !menu->property("opened").toBool()) return false;
        return true;
    });
    if (!window) return;
    if (!open || !waitForFrame(window)) {
        ADD_FAILURE() << "a menu the click opened never finished opening";
        return;
    }
    // The waits run events, so the window is looked at again after each one.
    if (!window) return;
    const QImage picture = window->grabWindow();
    for (const auto& menu : opened) {
        // A menu may have closed before the picture was taken, and then there is nothing of it to
        // check.
        if (!menu || !menu->property("opened").toBool()) continue;
        auto* background = menu->property("background").value<QQuickItem*>();
        if (!background) {
            ADD_FAILURE() << "the menu " << menu->objectName().toStdString() << " has no background";
            continue;
        }
        expectReadableInside("the menu " + menu->objectName().toStdString() + " the click opened",
                             sceneRect(background), menuTexts(menu), picture, window->size());
    }
}

} // namespace

void click(QQuickWindow* window, QQuickItem* target, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    if (!target) {
        ADD_FAILURE() << "no item to click";
        return;
    }
    // Drawing frames runs the scene's own code, which may delete the item or the window, so both
    // are held weakly through the loop.
    QPointer<QQuickItem> guard(target);
    const QPointer<QQuickWindow> alive(window);
    QPoint at = itemCentre(target);
    // A frame at a time until two in a row draw the item at the same place.
    for (int frames = 0;; ++frames) {
        if (!alive || !waitForFrame(window)) {
            ADD_FAILURE() << "the window drew no frame";
            return;
        }
        if (!guard) {
            ADD_FAILURE() << "the item went before it was clicked";
            return;
        }
        QPoint now = itemCentre(target);
        if (now == at) break;
        // A bound for an item that keeps moving: it gives up after 101 frames. In the usual case,
        // a centre at x = 10 that then reads 30, 45, 45 is clicked at 45 after the third frame.
        if (frames == 100) {
            ADD_FAILURE() << "the item never came to rest";
            return;
        }
        at = now;
    }
    // Taken after the wait and just before the input, so menus that were already up are not blamed
    // on this click.
    const auto menus = shownMenus(window);
    QTest::mouseMove(window, at);
    // The move alone reaches hover handlers, which may close the window before the press.
    if (!alive) return;
    QTest::mouseClick(window, button, modifiers, at);
    expectOpenedMenusReadable(alive, menus);
}

// Takes the point as given, in window coordinates, after a single frame. It does not wait for
// whatever lies there to stop moving.
void click(QQuickWindow* window, QPointF at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    if (!waitForFrame(window)) {
        ADD_FAILURE() << "the window drew no frame";
        return;
    }
    const QPointer<QQuickWindow> alive(window);
    const auto menus = shownMenus(window);
    QTest::mouseMove(window, at.toPoint());
    if (!alive) return;
    QTest::mouseClick(window, button, modifiers, at.toPoint());
    expectOpenedMenusReadable(alive, menus);
}

void doubleClick(QQuickWindow* window, QQuickItem* target) {
    if (!target) {
        ADD_FAILURE() << "no item to double-click";
        return;
    }
    if (!waitForFrame(window)) {
        ADD_FAILURE() << "the window drew no frame";
        return;
    }
    // Read after the frame, so the centre is that of the item as drawn. A moving item is not
    // waited for.
    QPoint at = itemCentre(target);
    QTest::mouseMove(window, at);
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, at);
}

void pressKey(QQuickWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    if (!waitForFrame(window)) {
        ADD_FAILURE() << "the window drew no frame";
        return;
    }
    QTest::keyClick(window, key, modifiers);
}

void type(QQuickWindow* window, const QString& text) {
    if (!waitForFrame(window)) {
        ADD_FAILURE() << "the window drew no frame";
        return;
    }
    // A newline is sent as the Return key and ASCII as ordinary key clicks. Other characters have
    // no key to name, so they go as an unknown key that carries the text: "a", newline, "é"
    // becomes A, Return, then an unknown key with "é".
    for (QChar c : text) {
        if (c == QLatin1Char('\n'))
            QTest::keyClick(window, Qt::Key_Return);
        else if (c.unicode() < 0x80)
            QTest::keyClick(window, static_cast<char>(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// The qualified call reaches the application's own `endScene`. A result above zero counts objects
// still being created, which fails the test.
void endScene(QQmlEngine& engine, const std::function<void()>& dropRoots) {
    const int left = didid::endScene(engine, dropRoots, std::chrono::seconds(30));
    if (left > 0) ADD_FAILURE() << left << " objects of the scene were still being made as it ended";
}

void resetUiProcessState() {
    qtApp();
    // Motion is on unless the variable is exactly "0"; an unset variable reads as empty and leaves
    // it on. `MainWindow` and `renderSnippet` switch it off afterwards for their own scenes.
    MotionSingleton::instance().setEnabled(qgetenv("DIDID_ANIMATIONS") != "0");
    auto& palette = PaletteSingleton::instance();
    palette.setSystemDark(false);
    palette.setThemeOverride(QVariant());
    WindowButtonLayout::instance().setLayout(QString::fromLatin1(kDefaultButtonLayout));
    DesktopActions::setShared(nullptr);
    AppLogoStore::setShared(nullptr);
    GlyphSlot::setStoreForTests(nullptr);
}

// While this lives, blocking work on the GUI thread fails the test instead of ending the process.
// Work on other threads goes to the handler that was there before, or prints and aborts if there
// was none.
class WindowTest::GuiBlockingWatch {
public:
    GuiBlockingWatch() : wasArmed_(threadChecksArmed()) {
        armThreadChecks(true);
        previous_ = setBlockingViolationHandler([this](ThreadRole role, const char* what) {
            if (role != ThreadRole::gui) {
                if (previous_) return previous_(role, what);
                std::fprintf(stderr, "didid: blocking work (%s) on the %s thread\n", what, threadRoleName(role));
                std::abort();
            }
            std::string text = what;
            {
                std::lock_guard lock(mutex_);
                // Each distinct text fails once per watch, so work repeated on every event does
                // not flood the report. The lock is released before the failure is recorded.
                if (!seen_.insert(text).second) return;
            }
            ADD_FAILURE() << "the GUI thread did blocking work as it handled an event: " << text;
        });
    }
    ~GuiBlockingWatch() {
        // The handler captures `this`, so it is taken out here, before the members it uses are
        // destroyed. The armed state returns to what it was on entry.
        setBlockingViolationHandler(previous_);
        armThreadChecks(wasArmed_);
    }
    GuiBlockingWatch(const GuiBlockingWatch&) = delete;
    GuiBlockingWatch& operator=(const GuiBlockingWatch&) = delete;

private:
    const bool wasArmed_;
    BlockingViolationHandler previous_;
    std::mutex mutex_;
    std::set<std::string> seen_;
    WatchGuiFileCalls watch_;
};

WindowTest::WindowTest() {
    // Reset first, so the watch begins after the process state is back at its defaults. The
    // destructor also resets first, which means that reset still runs under the watch.
    resetUiProcessState();
    blockingWatch_ = std::make_unique<GuiBlockingWatch>();
}

WindowTest::~WindowTest() {
    resetUiProcessState();
    blockingWatch_.reset();
}

// The result can be dropped because a window that does not come to rest has already failed the
// test.
void MainWindow::settle() {
    if (!window_) {
        ADD_FAILURE() << "no window to settle";
        return;
    }
    (void)waitForRest(window_);
}

void MainWindow::setDark(bool dark) {
    // The palette follows this flag in place of the desktop's appearance.
    PaletteSingleton::instance().setSystemDark(dark);
    // Lets the scene draw with the new palette before the caller takes a picture.
    settle();
}

QImage MainWindow::grab() {
    settle();
    return window_->grabWindow();
}

// The name needs a file suffix, since the image format is chosen by it. The directory comes from
// the environment variable if set, otherwise from a folder under the system's temporary path, and
// is created when absent.
void MainWindow::save(const QImage& image, const std::string& name) const {
    std::filesystem::path dir;
    if (const char* d = std::getenv("DIDID_TEST_PNG_DIR"))
        dir = d;
    else
        dir = std::filesystem::path(QDir::tempPath().toStdString()) / "didid-ui-pngs";
    std::filesystem::create_directories(dir);
    image.save(QString::fromStdString((dir / name).string()));
}

QImage renderSnippet(AppModel& model, const QString& qml, int width, int height, bool dark, const std::string& name) {
    qtApp();
    MotionSingleton::instance().setEnabled(false);
    PaletteSingleton::instance().setSystemDark(dark);
    QImage image;
    {
        // Locals go in reverse order, so the object and the window are both destroyed before the
        // engine that serves them. The image is declared outside this block to outlive the scene.
        QQmlEngine engine;
        page_context::install(engine, &model);
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(("import QtQuick\nimport Didid\n" + qml).toUtf8(), QUrl(QStringLiteral("qrc:/snippet.qml")));
        QQuickWindow window;
        window.resize(width, height);
        window.setColor(PaletteSingleton::of(engine)->current().windowBackground());
        std::unique_ptr<QObject> object(component.create());
        if (auto* item = qobject_cast<QQuickItem*>(object.get())) {
            // This sets the visual parent only, without which the item would not be drawn.
            // `object` still owns it.
            item->setParentItem(window.contentItem());
            item->setSize(QSizeF(width, height));
        } else {
            // The run goes on after this failure, so the saved picture shows just the window's
            // background.
            ADD_FAILURE() << component.errorString().toStdString();
        }
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        (void)waitForRest(&window);
        image = window.grabWindow();
        endScene(engine, [&] {
            object.reset();
            window.hide();
        });
    }
    std::filesystem::path dir;
    if (const char* d = std::getenv("DIDID_TEST_PNG_DIR"))
        dir = d;
    else
        dir = std::filesystem::path(QDir::tempPath().toStdString()) / "didid-ui-pngs";
    std::filesystem::create_directories(dir);
    image.save(QString::fromStdString((dir / name).string()));
    return image;
}

// Keeps the top four bits of each channel, so near shades count as one: (255, 128, 16) becomes
// 0xF81, and a red of 16 or 31 both become 1. This keeps slight shading from looking like many
// colours. An empty area gives 0.
int distinctColours(const QImage& image, const QRectF& rect, double scale) {
    std::set<uint32_t> seen;
    QRect r = pixels(image, rect, scale);
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            QRgb c = image.pixel(x, y);
            seen.insert(static_cast<uint32_t>((qRed(c) >> 4) << 8 | (qGreen(c) >> 4) << 4 | (qBlue(c) >> 4)));
        }
    return static_cast<int>(seen.size());
}

QColor average(const QImage& image, const QRectF& rect, double scale) {
    QRect r = pixels(image, rect, scale);
    double red = 0, green = 0, blue = 0;
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            QRgb c = image.pixel(x, y);
            red += qRed(c);
            green += qGreen(c);
            blue += qBlue(c);
            ++n;
        }
    // No pixels means an invalid colour, not black, and avoids a division by zero. Otherwise one
    // black and one white pixel give 0.5 in each channel.
    if (n == 0) return {};
    return QColor::fromRgbF(static_cast<float>(red / n / 255), static_cast<float>(green / n / 255),
                            static_cast<float>(blue / n / 255));
}

DemoWindowTest::DemoWindowTest() = default;
DemoWindowTest::~DemoWindowTest() = default;

// The assertions return from this function only, so a caller that must stop has to check for a
// fatal failure itself.
void DemoWindowTest::openDemo(const std::function<bool()>& entered) {
    StartEnvironment env;
    env.seedDemo = "1";
    env.demoSeed = "7";
    env.skipOnboarding = "1";
    h_ = std::make_unique<ModelHarness>(ModelHarness::Options{.agentToolFound = true, .env = env});
    h_->start();
    // The window is built only once the model holds its three companies, so the scene starts from
    // complete data.
    ASSERT_TRUE(waitUntil([&] { return m().companies().size() == 3; }));
    win_ = std::make_unique<MainWindow>(m());
    ASSERT_TRUE(win_->window());
    QTest::keyClick(win_->window(), Qt::Key_Return);
    // `entered` is asked only once the layer is the workspace, so it may rely on that.
    ASSERT_TRUE(waitUntil([&] { return w().layer() == "workspace" && entered(); }));
}

// The window goes first because its QML uses the harness's model. Both resets are harmless if
// `openDemo` stopped early.
void DemoWindowTest::TearDown() {
    win_.reset();
    h_.reset();
}

// The front is read afresh each time because a dismissal changes the list. The loop ends only when
// the list is empty, so it relies on each dismissal removing its toast.
void DemoWindowTest::dismissToasts() {
    while (!m().notices().toasts().empty())
        m().notices().dismissToast(QString::fromStdString(m().notices().toasts().front().id));
}

// Valid from the harness's creation in `openDemo` until `TearDown`.
AppModel& DemoWindowTest::m() { return h_->model(); }

} // namespace didid::test
