// The terminal tab in a window, headless, over the demo office with the agent tool replaced
// by small scripts: the takeover pauses the employee's queue, the program's end or the tab
// going away hands it back (the dispatcher's part is the engine's lease tests'), and the end of an older session leaves a newer one alone.

#include "support/TempDir.h"
#include "ui/shell/WindowTestSupport.h"
#include "ui/UiTestSupport.h"

#include "agent/engine/OfficeEngine.h"
#include "ui/app/AppModel.h"
#include "ui/app/PageContext.h"
#include "ui/terminal/TerminalSession.h"
#include "ui/terminal/TerminalTabModel.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

namespace didid::test {
namespace {

// Each test runs the real QML tab in a window of its own, over a started office whose agent tool
// is a shell script on disk. SetUp prepares the office and picks one employee, showTab() builds
// the tab for that employee, and script() decides what the next opened session runs. Results are
// read in three places: the items on screen, the tab's model with its session, and the takeover
// flag in the engine's hub. Programs start and end in their own time, so the tests poll with
// waitUntil after a click instead of checking at once.
class TerminalTabWindowTest : public didid::test::WindowTest {
protected:
    void SetUp() override {
        tool_ = dir_ / "divozo";
        writeFile(tool_, "#!/bin/sh\nexit 130\n");
        // The file needs the execute bit to be started as a program; script() later rewrites its
        // contents without setting the bit again.
        std::filesystem::permissions(tool_, std::filesystem::perms::owner_all);
        StartEnvironment env;
        env.seedDemo = "1";
        env.demoSeed = "7";
        env.skipOnboarding = "1";
        ToolPaths tools("/usr/bin:/bin", tool_.string());
        h_ = std::make_unique<ModelHarness>(ModelHarness::Options{.tools = tools, .env = env});
        h_->start();
        // Employees show up in the snapshot some time after start(), and front() needs a list that
        // is not empty.
        ASSERT_TRUE(waitUntil([&] { return !m().snap().employees.empty(); }));
        // No turn of the demo's employees runs the scripts meant for the terminal.
        m().engine()->dispatcher()->setPaused(true);
        // A copy, so the id and name stay usable while the model's snapshot moves on.
        employee_ = m().snap().employees.front();
    }
    void TearDown() override {
        // The tab goes before the harness, because its QML engine was given the harness's model.
        closeTab();
        h_.reset();
    }

    AppModel& m() { return h_->model(); }
    // Replaces the whole tool file, so a test calls it before the click that should run the new
    // body.
    void script(const std::string& body) { writeFile(tool_, "#!/bin/sh\n" + body + "\n"); }

    void showTab() {
        engine_ = std::make_unique<QQmlEngine>();
        // The model is installed before the tab is created, so it is already there when the tab's
        // bindings first run.
        page_context::install(*engine_, &m());
        engine_->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(engine_.get(), QUrl(QStringLiteral("qrc:/Didid/employee/TerminalTab.qml")));
        window_ = std::make_unique<QQuickWindow>();
        window_->resize(900, 600);
        // The employee's id is set as part of creation, so no binding sees the finished tab
        // without it. A failed load gives null, and the assert below then prints the component's
        // errors.
        tab_.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{"employeeId", QString::fromStdString(employee_.id)}})));
        ASSERT_TRUE(tab_) << component.errorString().toStdString();
        // This sets the visual parent only; tab_ remains the owner and has to delete the item.
        tab_->setParentItem(window_->contentItem());
        tab_->setSize(QSizeF(900, 600));
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    // Does nothing when no tab is open, so TearDown can call it after a test that has closed the
    // tab itself, or after a SetUp that failed early.
    void closeTab() {
        if (engine_)
            endScene(*engine_, [&] {
                // The item goes before the window that shows it, and the engine last, since QML
                // objects must not outlive their engine.
                tab_.reset();
                window_.reset();
            });
        engine_.reset();
    }
    // Reads through tab_, so it may be called only between showTab() and closeTab().
    TerminalTabModel* model() { return tab_->property("model").value<TerminalTabModel*>(); }
    QQuickItem* item(const char* name) { return tab_ ? tab_->findChild<QQuickItem*>(name) : nullptr; }
    // Qt still calls an item of zero opacity visible, hence the second test. isVisible() takes the
    // parents into account, while the opacity checked is the item's own.
    bool visibleItem(const char* name) {
        auto* i = item(name);
        return i && i->isVisible() && i->opacity() > 0;
    }
    void click(const char* name) {
        auto* i = item(name);
        // A failed assert leaves this helper only; the calling test goes on.
        ASSERT_TRUE(i) << name;
        didid::test::click(window_.get(), i);
    }
    // Asks the engine and not the tab, so it still answers after closeTab().
    bool takenOver() { return m().engine()->hub()->session(employee_.id)->takeover(); }
    // Can be null while no session is there, so the waits test it before they read the screen.
    TerminalSession* session() { return qobject_cast<TerminalSession*>(model()->session()); }

    TempDir dir_;
    std::filesystem::path tool_;
    // Members are destroyed in reverse order, which gives the same sequence as closeTab(): tab,
    // window, engine, and the harness after them.
    std::unique_ptr<ModelHarness> h_;
    Employee employee_;
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQuickWindow> window_;
    std::unique_ptr<QQuickItem> tab_;
};

TEST_F(TerminalTabWindowTest, TheProgramsEndHandsBackAndShowsItsStatus) {
    showTab();
    QString first = QString::fromStdString(employee_.firstName());
    EXPECT_EQ(model()->description(), "Open " + first +
                                          "'s own Divozo Code session in a real terminal.\nSame memory, same tools, "
                                          "same conversation.");
    EXPECT_EQ(model()->queueNote(),
              first + "'s queue pauses while you drive and picks up again when you hand back.");
    EXPECT_FALSE(visibleItem("terminalExitLine"));

    // The read keeps the program alive until Return is typed, which leaves time to check the live
    // state; its status 130 must then turn up in the exit line.
    script("printf 'driving\\n'; read x; exit 130");
    click("terminalOpen");
    ASSERT_TRUE(waitUntil([&] { return visibleItem("terminalLiveText"); }));
    EXPECT_EQ(item("terminalLiveText")->property("text").toString(), "Live session · " + first + "'s queue is paused");
    EXPECT_TRUE(takenOver());
    auto* view = item("terminalView");
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->hasActiveFocus());
    // The program's own output on the first row proves that it has started before a key is sent to
    // it.
    ASSERT_TRUE(waitUntil([&] { return session() && session()->screen().rowText(0) == "driving"; }));
    // Typed into the window: the keys reach the program without a click.
    QTest::keyClick(window_.get(), Qt::Key_Return);

    ASSERT_TRUE(waitUntil([&] { return !model()->live(); }));
    ASSERT_TRUE(waitUntil([&] { return visibleItem("terminalExitLine"); }));
    EXPECT_EQ(item("terminalExitLine")->property("text").toString(), "Last session ended with exit code 130.");
    ASSERT_TRUE(waitUntil([&] { return !takenOver(); }));
}

TEST_F(TerminalTabWindowTest, LeavingTheTabWhileLiveHandsBack) {
    showTab();
    // The loop never ends by itself, so only closing the tab can bring the hand-back.
    script("printf 'driving\\n'; while :; do sleep 1; done");
    click("terminalOpen");
    ASSERT_TRUE(waitUntil([&] { return session() && session()->screen().rowText(0) == "driving"; }));
    // Taken now, because the session can no longer be reached once the tab is closed.
    int pid = session()->process().pid();
    EXPECT_TRUE(takenOver());

    closeTab();
    ASSERT_TRUE(waitUntil([&] { return !takenOver(); }));
    // Signal 0 delivers nothing and only asks whether the process exists. A zombie would still be
    // found, so the program must have been reaped as well, and by the time the takeover is over.
    EXPECT_NE(::kill(pid, 0), 0);
}

TEST_F(TerminalTabWindowTest, TheEndOfAnOlderSessionLeavesTheNewerOneLive) {
    showTab();
    // Slow to go: it sits out the hang-up.
    script("trap '' HUP; printf 'driving\\n'; while :; do sleep 1; done");
    click("terminalOpen");
    ASSERT_TRUE(waitUntil([&] { return session() && session()->screen().rowText(0) == "driving"; }));
    int older = session()->process().pid();
    click("terminalHandBack");
    // The tab offers to open again without a check that the older program is gone, as its trap may
    // keep it running.
    ASSERT_TRUE(waitUntil([&] { return !model()->live() && visibleItem("terminalOpen"); }));

    script("printf 'again\\n'; while :; do sleep 1; done");
    click("terminalOpen");
    ASSERT_TRUE(waitUntil([&] { return session() && session()->screen().rowText(0) == "again"; }));
    // The older program ends meanwhile; the newer session and its takeover stay.
    ASSERT_TRUE(waitUntil([&] { return ::kill(older, 0) != 0; }));
    // Lets work queued by the older program's end run first; otherwise the checks below could pass
    // before it had any effect.
    ASSERT_TRUE(h_->drain());
    EXPECT_TRUE(model()->live());
    EXPECT_TRUE(takenOver());
    // The older program's status must not appear as the newer session's result.
    EXPECT_TRUE(model()->exitLine().isEmpty());

    click("terminalHandBack");
    ASSERT_TRUE(waitUntil([&] { return !takenOver(); }));
}

// Without libvterm the takeover does not begin: the failure is told with the library's
// name, the queue is not paused, the tab stays usable, and once the library loads a session
// opens.
TEST_F(TerminalTabWindowTest, AMissingScreenLibraryIsToldAndNothingIsTakenOver) {
    showTab();
    script("printf 'driving\\n'; while :; do sleep 1; done");
    model()->setScreenLibrary("libvterm-missing.so.0");
    // Only the start of the body is compared; the text after the colon is left open.
    auto told = [&] {
        for (const auto& t : m().notices().toasts())
            if (t.title == "Couldn't do that" && t.body.starts_with("Couldn't load libvterm-missing.so.0: "))
                return true;
        return false;
    };
    click("terminalOpen");
    ASSERT_TRUE(waitUntil(told));
    // The toast may come before the start is fully given up, so the settled state is awaited
    // before it is checked.
    ASSERT_TRUE(waitUntil([&] { return !model()->starting(); }));
    EXPECT_FALSE(model()->live());
    EXPECT_FALSE(takenOver());
    EXPECT_TRUE(visibleItem("terminalOpen"));

    // The same tab and model try again, which shows that the failed start left nothing behind that
    // blocks the next one.
    model()->setScreenLibrary(TerminalScreen::kLibrary);
    click("terminalOpen");
    ASSERT_TRUE(waitUntil([&] { return session() && session()->screen().rowText(0) == "driving"; }));
    EXPECT_TRUE(takenOver());
    click("terminalHandBack");
    ASSERT_TRUE(waitUntil([&] { return !takenOver(); }));
}

} // namespace
} // namespace didid::test
