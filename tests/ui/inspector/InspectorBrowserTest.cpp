// An agent browser's live view and its hand-back rule, over a browser registry of fakes:
// control returns to the agent when the inspector stops showing a browser that does not
// float; the view lists the newest steps; in the main window the browser is watched,
// taken over and handed back, and moved into a floating window that remembers its frame,
// and back; the inspector's handle resizes the column.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"

#include "ui/app/AppModel.h"
#include "ui/app/Navigation.h"
#include "ui/inspector/BrowserPaneModel.h"
#include "ui/model/FloatingBrowsers.h"
#include "ui/inspector/WebViewHost.h"
#include "ui/model/AppSettings.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QString>
#include <QTest>
#include <QVariantList>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace didid::test {
namespace {

using ItemKind = InspectorItem::Kind;


// Checks who controls an agent's browser and where its page is shown, with fake sessions in place
// of real web views. LiveFakeBrowser owns the sessions by employee id and calls its change handler
// after opening or closing one, which is how the models learn of it. The first fixture tests
// navigation and the pane model without a main window. The second runs the main window and follows
// the page item as its visual parent changes between the inspector, a floating window and none.
// Sessions are read through Qt properties, so a test that writes a field directly must emit the
// matching signal itself.
class FakeBrowserSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString employeeId MEMBER id CONSTANT)
    Q_PROPERTY(QString employeeName MEMBER name NOTIFY employeeNameChanged)
    Q_PROPERTY(QString url MEMBER url NOTIFY urlChanged)
    Q_PROPERTY(QString title MEMBER title NOTIFY titleChanged)
    Q_PROPERTY(bool isLoading MEMBER loading NOTIFY loadingChanged)
    Q_PROPERTY(QString lastAction MEMBER lastAction NOTIFY historyChanged)
    Q_PROPERTY(qint64 lastUsedMs MEMBER lastUsedMs NOTIFY historyChanged)
    Q_PROPERTY(QVariantList steps MEMBER steps NOTIFY historyChanged)
    Q_PROPERTY(bool userInControl MEMBER inControl NOTIFY userInControlChanged)
    Q_PROPERTY(QObject* webView READ webView CONSTANT)

public:
    FakeBrowserSession(QString employeeId, QString employeeName) : id(std::move(employeeId)), name(std::move(employeeName)) {
        page->setSize(QSizeF(1280, 800));
    }
    // The page has no QObject parent and a visual parent does not own it, so the session deletes
    // it. If something else deleted it first, the QPointer is null and the delete does nothing.
    ~FakeBrowserSession() override { delete page.data(); }

    QObject* webView() const { return page; }
    // Changes only the visual parent; ownership stays with the session.
    Q_INVOKABLE void attach(QQuickItem* host) {
        page->setParentItem(host);
        ++attaches;
    }
    // Without a parent item the page belongs to no window, which is what the tests look for after
    // a close.
    Q_INVOKABLE void park() {
        page->setParentItem(nullptr);
        ++parks;
    }
    Q_INVOKABLE void goBack() { ++backs; }
    Q_INVOKABLE void reload() { ++reloads; }

    // Records one agent action at `atMs`.
    void step(const QString& text, qint64 atMs) {
        // The id uses the list's length before the append, so the first step is "s0".
        steps.push_back(QVariantMap{{"id", QStringLiteral("s%1").arg(steps.size())}, {"text", text}, {"at", atMs}});
        lastAction = text;
        lastUsedMs = atMs;
        // One signal covers steps, lastAction and lastUsedMs, so it comes after all three are set;
        // a listener would otherwise read a mix of old and new.
        Q_EMIT historyChanged();
    }
    // Goes through the property, which emits userInControlChanged when the value changes. Writing
    // inControl directly would tell nobody.
    void setControl(bool on) { setProperty("userInControl", on); }
    bool control() const { return property("userInControl").toBool(); }

    QString id, name, url, title, lastAction;
    bool loading = false;
    bool inControl = false;
    qint64 lastUsedMs = 0;
    QVariantList steps;
    QPointer<QQuickItem> page = new QQuickItem();
    int attaches = 0, parks = 0, backs = 0, reloads = 0;

Q_SIGNALS:
    void employeeNameChanged();
    void urlChanged();
    void titleChanged();
    void loadingChanged();
    void historyChanged();
    void userInControlChanged();
};

// A browser registry whose browsers are fakes the test opens and closes.
class LiveFakeBrowser : public FakeBrowser {
public:
    // Null for an id without a session. The pointer does not own the session and is valid until
    // that id is closed or opened again.
    QObject* view(const std::string& id) const override {
        auto it = views.find(id);
        return it == views.end() ? nullptr : it->second.get();
    }
    // Keeps one handler; a later call replaces the earlier one.
    void setOnChange(std::function<void()> handler) override { change = std::move(handler); }

    // Opening an id again destroys its former session and any reference to it. References to other
    // sessions stay valid, since a std::map does not move its entries.
    FakeBrowserSession& open(const std::string& id, const QString& name) {
        auto& slot = views[id];
        slot = std::make_unique<FakeBrowserSession>(QString::fromStdString(id), name);
        sessions.insert(id);
        // Called last, when both the view and the session id are in place, because the handler may
        // look them up at once.
        if (change) change();
        return *slot;
    }
    void close(const std::string& id) {
        views.erase(id);
        sessions.erase(id);
        if (change) change();
    }

    std::map<std::string, std::unique_ptr<FakeBrowserSession>> views;
    std::function<void()> change;
};




class BrowserHandBackTest : public didid::test::WindowTest {
protected:
    // Declared before the harness, whose initializer copies this pointer; members are initialized
    // in the order they are declared.
    std::shared_ptr<LiveFakeBrowser> browser = std::make_shared<LiveFakeBrowser>();
    ModelHarness h{{.browser = browser}};
    Navigation& nav() { return h->navigation(); }
};

TEST_F(BrowserHandBackTest, LeavingABrowserEndsControlUnlessItFloats) {
    // One way of leaving a browser: whether it floats at that moment, the step that leaves it, and
    // whether the CEO should still be in control afterwards.
    struct Case {
        const char* what;
        bool floats;
        std::function<void(Navigation&, const std::string&)> leave;
        bool keeps;
    };
    const Case cases[] = {
        {"a file", false, [](Navigation& n, const std::string&) { n.openFile("/tmp/notes.md"); }, false},
        {"closing", false, [](Navigation& n, const std::string&) { n.closeInspector(); }, false},
        {"another browser", false, [](Navigation& n, const std::string&) { n.openBrowser("b"); }, false},
        {"the same browser", false, [](Navigation& n, const std::string& id) { n.openBrowser(id); }, true},
        {"a file, floating", true, [](Navigation& n, const std::string&) { n.openFile("/tmp/notes.md"); }, true},
        {"closing, floating", true, [](Navigation& n, const std::string&) { n.closeInspector(); }, true},
    };
    // The browser that the "another browser" case moves on to.
    browser->open("b", "Theo Park");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case watches a browser of its own.
        auto id = "a" + std::to_string(n++);
        auto& a = browser->open(id, "Iris Chen");
        // The previous case leaves the inspector on a file, a browser or closed, so each one
        // starts again from closed.
        nav().closeInspector();
        nav().openBrowser(id);
        a.setControl(true);
        // Marked before leaving, since control is kept or ended at the moment the inspector moves
        // on.
        if (c.floats) nav().floating().markOpen(id);
        c.leave(nav(), id);
        EXPECT_EQ(a.control(), c.keeps);
    }
}

TEST_F(BrowserHandBackTest, AClosedBrowserIsLeftAlone) {
    // No session was ever opened under this id, so view() returns null. Leaving it must cope with
    // that and still switch to the file.
    nav().openBrowser("gone");
    nav().openFile("/tmp/notes.md");
    EXPECT_EQ(nav().inspector(), (std::optional<InspectorItem>(InspectorItem{ItemKind::file, "/tmp/notes.md"})));
}

TEST_F(BrowserHandBackTest, PaneModelShowsTheNewestThirtyStepsByIdNewestFirst) {
    auto& a = browser->open("a", "Iris Chen");
    // Steps 0 to 39 go in and the newest 30 stay, so row 0 is step 39 and row 29 is step 39 - 29 =
    // 10.
    for (int i = 0; i < 40; ++i) a.step(QStringLiteral("Step %1").arg(i), 1000 * i);
    BrowserPaneModel pane;
    pane.setSession(&a);
    auto* rows = pane.stepRows();
    // Fatal on failure, because the checks below read rows by index.
    ASSERT_EQ(rows->rowCount(), 30);
    EXPECT_EQ(rows->get(0).value("text").toString(), "Step 39");
    EXPECT_TRUE(rows->get(0).value("newest").toBool());
    EXPECT_FALSE(rows->get(1).value("newest").toBool());
    EXPECT_EQ(rows->get(29).value("text").toString(), "Step 10");

    // A new step is one row in at the top, the rest kept; no reset.
    QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(rows, &QAbstractItemModel::rowsInserted);
    // Emits nothing by itself, so the pane sees the removal and the new step as one change. The
    // list is 40 long again, and Step 10 makes room for the new row.
    a.steps.removeFirst();
    a.step("Clicked Sign in", 50'000);
    // A reset would make a view rebuild all its rows, where an insert leaves the others in place.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(inserts.count(), 1);
    EXPECT_EQ(rows->get(0).value("text").toString(), "Clicked Sign in");
    EXPECT_EQ(rows->rowCount(), 30);
}

TEST_F(BrowserHandBackTest, PaneModelActsOnThePageOnlyInControl) {
    auto& a = browser->open("a", "Iris Chen");
    BrowserPaneModel pane;
    pane.setSession(&a);
    // The pane uses the first name only, while a floating window's title has the full name.
    EXPECT_EQ(pane.title(), QString::fromUtf8("Iris\u2019s browser"));
    pane.goBack();
    pane.reload();
    // Both counters start at zero and only go up, so a zero sum means that neither call reached
    // the page.
    EXPECT_EQ(a.backs + a.reloads, 0);
    pane.toggleControl();
    EXPECT_TRUE(a.control());
    EXPECT_EQ(pane.statusText(), QString::fromUtf8("You\u2019re in control \u2014 Iris waits until you hand it back"));
    pane.goBack();
    pane.reload();
    EXPECT_EQ(a.backs, 1);
    EXPECT_EQ(a.reloads, 1);
    pane.toggleControl();
    EXPECT_FALSE(a.control());
}




// Searches depth first and returns the first visible match. A hidden item with the right name is
// passed over, so null can mean hidden as well as absent.
QQuickItem* findNamed(QQuickItem* item, const QString& name) {
    if (!item) return nullptr;
    if (item->objectName() == name && item->isVisible()) return item;
    for (auto* child : item->childItems())
        if (auto* found = findNamed(child, name)) return found;
    return nullptr;
}

// Accepts a null window, so it can be polled while a floating window is coming or going.
QQuickItem* findIn(QQuickWindow* window, const char* name) {
    return window ? findNamed(window->contentItem(), QString::fromLatin1(name)) : nullptr;
}

// A missing item gives an empty string, so a text check fails instead of crashing.
QString textOf(QQuickItem* item) { return item ? item->property("text").toString() : QString(); }

class InspectorWindowTest : public didid::test::WindowTest {
protected:
    void SetUp() override {
        StartEnvironment env;
        env.seedDemo = "1";
        env.demoSeed = "7";
        env.skipOnboarding = "1";
        h_ = std::make_unique<ModelHarness>(ModelHarness::Options{.agentToolFound = true, .env = env, .browser = browser});
        h_->start();
        // The demo's companies must be loaded before the window is made over the model.
        ASSERT_TRUE(waitUntil([&] { return m().companies().size() == 3; }));
        win_ = std::make_unique<MainWindow>(m());
        ASSERT_TRUE(win_->window());
        // Return takes the window into the workspace; the wait makes sure that layer is showing
        // before a test looks for anything.
        QTest::keyClick(win_->window(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return win_->layer() == "workspace"; }));
        // The front toast is fetched anew each time, since dismissing one changes the list.
        while (!m().notices().toasts().empty())
            m().notices().dismissToast(QString::fromStdString(m().notices().toasts().front().id));
    }
    void TearDown() override {
        // Floating windows go before the QML engine that made them.
        if (h_) {
            // A copy of the open ids, because closing a window changes the list being walked.
            auto open = nav().floating().open();
            for (const auto& id : open) nav().floating().close(id);
        }
        // The window refers to the harness's model, so it goes first.
        win_.reset();
        h_.reset();
    }
    AppModel& m() { return h_->model(); }
    Navigation& nav() { return m().navigation(); }
    MainWindow& w() { return *win_; }
    // The stage of the visible host that holds the page, if any.
    QQuickItem* hostStage(QQuickWindow* window) {
        // The cast passes null through, so a window without a visible host gives null here.
        auto* host = qobject_cast<WebViewHost*>(findIn(window, "browserHost"));
        return host ? host->stage() : nullptr;
    }

    // Shared with the harness, so a test can open browsers while the application runs.
    std::shared_ptr<LiveFakeBrowser> browser = std::make_shared<LiveFakeBrowser>();
    std::unique_ptr<ModelHarness> h_;
    std::unique_ptr<MainWindow> win_;
};

TEST_F(InspectorWindowTest, WatchTakeOverAndHandBackALiveBrowser) {
    // No browser yet: the closed state, which turns live once the agent browses.
    inEvent([&] { nav().openBrowser("e1"); });
    w().settle();
    // The registry has no session for "e1" yet, so there is no page to show.
    ASSERT_TRUE(w().find("browserClosed"));
    auto& a = browser->open("e1", "Iris Chen");
    a.url = "https://www.example.com/docs?page=2";
    a.title = "<b>Docs</b> &amp; more";
    a.step("Opened example.com", QDateTime::currentMSecsSinceEpoch());
    // url and title were written as plain fields after open() had already told the models, so
    // their signals are sent by hand. step() sends its own.
    Q_EMIT a.urlChanged();
    Q_EMIT a.titleChanged();
    ASSERT_TRUE(waitUntil([&] { return w().find("browserPane") != nullptr; }));
    EXPECT_FALSE(w().find("browserClosed"));

    EXPECT_EQ(textOf(w().find("inspectorTitle")), QString::fromUtf8("Iris\u2019s browser"));
    // Outside text is shown as it is, never as markup.
    for (const char* name : {"inspectorTitle", "inspectorSubtitle", "browserAddressHost", "browserAddressRest",
                             "browserStatus"}) {
        // The title holds a tag and an entity, which a text item left to detect its format could
        // render as markup.
        auto* item = w().find(name);
        ASSERT_TRUE(item) << name;
        EXPECT_EQ(item->property("textFormat").toInt(), Qt::PlainText) << name;
    }
    EXPECT_EQ(textOf(w().find("inspectorSubtitle")), "<b>Docs</b> &amp; more");
    EXPECT_EQ(textOf(w().find("browserAddressHost")), "example.com");
    EXPECT_EQ(textOf(w().find("browserAddressRest")), "/docs?page=2");

    // Watching: the page is in the pane but takes no input.
    auto* stage = hostStage(w().window());
    ASSERT_TRUE(stage);
    // The page must sit in the stage of the host that is on screen, not merely have some parent.
    EXPECT_EQ(a.page->parentItem(), stage);
    // A disabled Qt Quick item and its children receive no mouse or key events, so the CEO can
    // watch without disturbing the agent.
    EXPECT_FALSE(a.page->isEnabled());
    // The page's own buttons appear only while the CEO is in control.
    EXPECT_FALSE(w().find("browserBack"));

    w().click("browserControl");
    EXPECT_TRUE(a.control());
    EXPECT_TRUE(a.page->isEnabled());
    EXPECT_EQ(textOf(w().find("browserStatus")),
              QString::fromUtf8("You\u2019re in control \u2014 Iris waits until you hand it back"));
    w().click("browserReload");
    EXPECT_EQ(a.reloads, 1);

    w().click("browserControl");
    EXPECT_FALSE(a.control());
    EXPECT_FALSE(a.page->isEnabled());
    // With control handed back, the status line tells the agent's last action again.
    EXPECT_EQ(textOf(w().find("browserStatus")), "Opened example.com");

    // Closing the inspector while in control hands back and parks the page.
    w().click("browserControl");
    ASSERT_TRUE(a.control());
    w().click("inspectorClose");
    EXPECT_FALSE(nav().inspector());
    EXPECT_FALSE(a.control());
    EXPECT_EQ(a.page->parentItem(), nullptr);
    // A lower bound, because parking the page more than once does no harm.
    EXPECT_GE(a.parks, 1);
}

TEST_F(InspectorWindowTest, AFloatingBrowserKeepsControlAndRemembersItsFrame) {
    auto& a = browser->open("e1", "Iris Chen");
    a.url = "https://example.com/";
    inEvent([&] { nav().openBrowser("e1"); });
    ASSERT_TRUE(waitUntil([&] { return w().find("browserPane") != nullptr; }));
    w().click("browserControl");
    ASSERT_TRUE(a.control());

    // Into a window of its own: the inspector closes, the CEO keeps control.
    w().click("browserWindowSwitch");
    // Held weakly: docking it back deletes the window.
    QPointer<QQuickWindow> floating = nav().floating().window("e1");
    ASSERT_TRUE(floating);
    EXPECT_TRUE(nav().floating().isOpen("e1"));
    EXPECT_FALSE(nav().inspector());
    EXPECT_TRUE(a.control());
    EXPECT_EQ(floating->title(), QString::fromUtf8("Iris Chen\u2019s browser"));
    // The stage is looked up again at every poll, since the window's content may appear after the
    // window itself.
    ASSERT_TRUE(waitUntil([&] { return hostStage(floating) && a.page->parentItem() == hostStage(floating); }));
    // The window has its own close button; the pane's header has none.
    EXPECT_FALSE(findIn(floating, "inspectorClose"));

    // Asking for the browser fronts the window and leaves the inspector alone.
    nav().openBrowser("e1");
    EXPECT_FALSE(nav().inspector());

    const QRect frame(140, 120, 620, 700);
    floating->setGeometry(frame);
    // Lets the new geometry be taken in before the window closes, as the frame is checked when it
    // opens again.
    w().settle();

    // Back into the sidebar: the window closes, control returns to the agent, the page
    // is in the inspector again.
    auto* dock = findIn(floating, "browserWindowSwitch");
    ASSERT_TRUE(dock);
    didid::test::click(floating, dock);
    // The window may be deleted only after the click has been handled, so its end is awaited.
    ASSERT_TRUE(waitUntil([&] { return !nav().floating().window("e1"); }));
    EXPECT_FALSE(nav().floating().isOpen("e1"));
    EXPECT_FALSE(a.control());
    EXPECT_EQ(nav().inspector(), (std::optional<InspectorItem>(InspectorItem{ItemKind::browser, "e1"})));
    ASSERT_TRUE(waitUntil([&] { return hostStage(w().window()) && a.page->parentItem() == hostStage(w().window()); }));

    // Opened again, the window takes the frame it had.
    w().click("browserWindowSwitch");
    // The weak pointer became null with the first window; this is a new one for the same browser.
    floating = nav().floating().window("e1");
    ASSERT_TRUE(floating);
    EXPECT_EQ(floating->geometry(), frame);
    EXPECT_EQ(nav().floating().storedFrame("e1"), std::optional<QRect>(frame));

    // Closed by its own close button: nothing reopens the inspector.
    floating->close();
    ASSERT_TRUE(waitUntil([&] { return !nav().floating().window("e1"); }));
    EXPECT_FALSE(nav().inspector());
    // With neither the inspector nor a window showing it, the page is parked while its session
    // stays open.
    EXPECT_EQ(a.page->parentItem(), nullptr);
}

TEST_F(InspectorWindowTest, TheEmployeePageButtonShowsHidesAndFrontsTheBrowser) {
    // Copied, so it stays valid when the model replaces its snapshot.
    const auto employee = m().snap().employees.at(1);
    inEvent([&] { nav().navigate(Route::employee(employee.id)); });
    w().settle();
    EXPECT_FALSE(w().find("browserButtonGlobe"));
    // It comes with the employee's browser.
    browser->open(employee.id, QString::fromStdString(employee.name));
    ASSERT_TRUE(waitUntil([&] { return w().find("browserButtonGlobe") != nullptr; }));
    // Finds the button anew at each call and reads its present help text, which follows the
    // browser's state: watch it, hide it, or bring its window forward.
    auto help = [&] { return w().find("browserButtonGlobe")->property("help").toString(); };
    EXPECT_EQ(help(), QString::fromStdString("Watch " + employee.name) + QString::fromUtf8("\u2019s browser live"));

    w().click("browserButtonGlobe");
    EXPECT_EQ(nav().inspector(), (std::optional<InspectorItem>(InspectorItem{ItemKind::browser, employee.id})));
    EXPECT_EQ(help(), QString::fromStdString("Hide " + employee.name) + QString::fromUtf8("\u2019s browser"));
    w().click("browserButtonGlobe");
    EXPECT_FALSE(nav().inspector());

    // Floating, a click fronts the window and leaves the inspector closed.
    nav().showFloating(employee.id, qmlEngine(w().find("browserButtonGlobe")));
    ASSERT_TRUE(nav().floating().window(employee.id));
    EXPECT_EQ(help(), QString::fromStdString("Bring " + employee.name) + QString::fromUtf8("\u2019s browser forward"));
    w().click("browserButtonGlobe");
    EXPECT_FALSE(nav().inspector());
    // Besides leaving the inspector closed, the click must not close the floating window, as it
    // would hide a browser shown in the inspector.
    EXPECT_TRUE(nav().floating().isOpen(employee.id));
}

TEST_F(InspectorWindowTest, ResizeHandleWidensTheColumnAndSavesOnce) {
    inEvent([&] { nav().openFile("/tmp/notes.md"); });
    w().settle();
    auto* handle = w().find("inspectorResizer");
    ASSERT_TRUE(handle);
    auto* card = w().find("inspectorCard");
    ASSERT_TRUE(card);
    double before = card->width();
    // The middle of the handle in window coordinates, rounded because QTest takes whole points.
    QPoint at = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
    // A click alone changes nothing.
    didid::test::click(w().window(), QPointF(at));
    w().settle();
    EXPECT_EQ(card->width(), before);
    // Nothing is stored at all, not even the unchanged width.
    EXPECT_FALSE(m().settings().string("inspectorWidth"));

    QTest::mousePress(w().window(), Qt::LeftButton, {}, at);
    // Dragging left widens the column, as the handle is on its left side. The pointer moves in
    // steps of 5, from 5 to 40 points, as a hand would, not in one jump.
    for (int dx = 5; dx <= 40; dx += 5) QTest::mouseMove(w().window(), at - QPoint(dx, 0));
    QTest::mouseRelease(w().window(), Qt::LeftButton, {}, at - QPoint(40, 0));
    w().settle();
    // Only growth is checked, not the exact 40 points.
    EXPECT_GT(card->width(), before);
    auto saved = m().settings().string("inspectorWidth");
    ASSERT_TRUE(saved);
    // Settings hold text, so the saved width is parsed and must equal the one on screen.
    EXPECT_EQ(std::stod(*saved), card->width());
}

} // namespace
} // namespace didid::test

#include "InspectorBrowserTest.moc"
