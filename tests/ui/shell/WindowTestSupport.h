#pragma once

// The main window of the application, loaded from the QML module over a model, headless:
// finding items by object name, clicking them, switching light and dark, grabbing and
// measuring pictures.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRectF>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QQmlApplicationEngine;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace didid {
class AppModel;
class Shell;
}

namespace didid::test {

class ModelHarness;

class MainWindow {
public:
    explicit MainWindow(AppModel& model);
    ~MainWindow();

    QQuickWindow* window() const { return window_; }
    QQmlEngine& engine() const;
    Shell& shell() const;
    QString layer() const;

    // The first visible item with that object name, or null.
    QQuickItem* find(const QString& objectName) const;
    std::vector<QQuickItem*> findAll(const QString& objectName) const;
    // A left click at the centre of the item found by name once the window has settled,
    // or of an item the caller found just before.
    void click(const QString& objectName);
    void click(QQuickItem* item);

    // The window's own keys, to count with a QSignalSpy: its Escape, the one no focused item
    // took (signal unclaimedEscape), and its shortcut of that sequence (signal activated).
    QObject* windowEscape() const;
    QObject* shortcut(const QString& sequence) const;

    // Waits for the window at rest (waitForRest); fails the test if it never is.
    void settle();
    void setDark(bool dark);
    QImage grab();
    // Writes the picture into DIDID_TEST_PNG_DIR (or the system's temporary folder under
    // "didid-ui-pngs") for a person to look at.
    void save(const QImage& image, const std::string& name) const;

private:
    std::unique_ptr<QQmlApplicationEngine> engine_;
    QQuickWindow* window_ = nullptr;
    void watchOpenings(AppModel& model);
    // Hears the navigation's changes for as long as the window lives.
    std::unique_ptr<QObject> openings_;
};

// Runs `what` as the application runs a click, a key or a link: inside an event the GUI
// thread dispatches, so the checks that watch its event work (ui/GuiFileCalls.h) see what a
// page does as it opens. While a main window lives, a page opened by a direct call outside
// any event (a route, the inspector, a task, a split, a tab or a focus asked of the
// navigation) fails the test.
void inEvent(const std::function<void()>& what);

// The item's rectangle in window points.
QRectF sceneRect(const QQuickItem* item);
// The shown items of that object name below `from`, in tree order.
std::vector<QQuickItem*> findWithin(QQuickItem* from, const QString& name);

// Input as the CEO gives it. A click that opens a menu also checks that the menu reads on its
// background as drawn and lies inside the window (MenuCheck.h), wherever a test opens one. Each waits first for the window to be exposed and to have drawn
// a frame after the call (bindings, polish and layout done), so it lands where the item is
// drawn; a click also waits for its item to come to rest, as an item still sliding into place
// (a list making room for a new row) is pressed where it stands, not where it stood.
// Consecutive clicks are apart in time as far as double clicks go: QTest moves its clock past
// the double-click interval after every release, and the tests' interval is short.

// Whether a frame was drawn after the call (the window exposed first).
bool waitForFrame(QQuickWindow* window);
// Looks at the window after each tick of the animation clock, on a frame drawn after it,
// until two looks in a row find every shown item at the same place and size and no picture
// or loader still loading: bindings, polish, layout and motion done. Fails the test and
// returns false when the window still moves after `looks` looks (a slow slide of the board's
// columns takes some 400).
inline constexpr int kRestLooks = 900;
bool waitForRest(QQuickWindow* window, int looks = kRestLooks);
QPoint itemCentre(const QQuickItem* item);
void click(QQuickWindow* window, QQuickItem* target, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void click(QQuickWindow* window, QPointF at, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void doubleClick(QQuickWindow* window, QQuickItem* target);
void pressKey(QQuickWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Key by key; '\n' is Return.
void type(QQuickWindow* window, const QString& text);

// Puts the process-wide state the interface keeps back as a fresh process has it: the model
// QML sees, motion, the palette (light, no theme shown over the one in force, following no
// model), the window buttons' layout, the desktop actions, the app logo and avatar stores.
void resetUiProcessState();

// Ends a test's QML scene before its engine goes, as the application ends its own
// (didid::endScene): what is being made finishes, `dropRoots` deletes the root objects (the
// windows), what they released goes, and the caller destroys the engine next. Fails the
// test when objects of the scene are still being made after the wait's limit. Every test
// that owns an engine ends its scene here: an incubation cleared half made at the engine's
// end leaves objects deleted later, in the next test, against a freed engine.
void endScene(QQmlEngine& engine, const std::function<void()>& dropRoots);

// The base of the window tests: every test starts and ends with the process-wide state reset
// (in the constructor and destructor, as fixtures set their state up in theirs), so none
// depends on what ran before it. Throughout, the GUI thread's file calls are watched
// (ui/GuiFileCalls.h): each kind of blocking work it does as it handles an event fails the
// test once, naming the call and its path.
class WindowTest : public ::testing::Test {
protected:
    WindowTest();
    ~WindowTest() override;

private:
    class GuiBlockingWatch;
    std::unique_ptr<GuiBlockingWatch> blockingWatch_;
};

// Renders a piece of QML (with the Didid module imported) in a window of that size over
// the model, in light or dark; also saved under `name`.
QImage renderSnippet(AppModel& model, const QString& qml, int width, int height, bool dark, const std::string& name);

// How many distinct colours (in steps of 16 per channel) a region of the picture holds;
// `rect` is in window points, `scale` the picture's pixels per point.
int distinctColours(const QImage& image, const QRectF& rect, double scale);
QColor average(const QImage& image, const QRectF& rect, double scale);

// A page's window tests over the demo workspace (seed 7, onboarding skipped): the office
// started, the main window loaded and the workspace entered from the picker by Return.
class DemoWindowTest : public WindowTest {
protected:
    DemoWindowTest();
    ~DemoWindowTest() override;
    // Call from SetUp under ASSERT_NO_FATAL_FAILURE; `entered` says when the workspace has
    // what the tests need.
    void openDemo(const std::function<bool()>& entered);
    void TearDown() override;
    // Toasts of the start (the keyring's, for one) cover the page's header.
    void dismissToasts();

    AppModel& m();
    MainWindow& w() { return *win_; }

    std::unique_ptr<ModelHarness> h_;
    std::unique_ptr<MainWindow> win_;
};

} // namespace didid::test
