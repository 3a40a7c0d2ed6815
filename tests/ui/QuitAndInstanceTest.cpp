// The quit sequence with its watchdog, the single running instance, and the didid
// executable end to end: boot, a link handed over by a second launch, quit on SIGTERM.

#include "UiTestSupport.h"

#include "mcp/MCPHost.h"
#include "support/TempDir.h"
#include "ui/app/QuitSequence.h"
#include "ui/app/SingleInstance.h"

#include <QFile>
#include <QProcess>
#include <QUuid>
#include <gtest/gtest.h>

#include <csignal>

namespace didid::test {
namespace {

// The shutdown step keeps its callback and never calls it in time, as a step that hangs. The
// watchdog is due six seconds after the request: nothing at 5999 ms, the quit at 6000.
TEST(QuitSequenceTest, AHangingStepEndsAtTheWatchdog) {
    qtApp();
    auto timers = std::make_shared<ManualUiTimers>();
    QuitSequence quit(timers);
    int confirmed = 0;
    QObject::connect(&quit, &QuitSequence::confirmedQuit, [&] { ++confirmed; });
    std::function<void()> pending;
    quit.setShutdown([&](std::function<void()> done) { pending = std::move(done); });
    quit.request();
    EXPECT_TRUE(quit.terminating());
    timers->advance(std::chrono::milliseconds(5999));
    EXPECT_EQ(confirmed, 0);
    timers->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(confirmed, 1);
    // Tells an end forced by the watchdog from one where the steps came through.
    EXPECT_FALSE(quit.stepsFinished());
    // A late finish confirms nothing more.
    pending();
    EXPECT_EQ(confirmed, 1);
}

TEST(QuitSequenceTest, FinishedStepsConfirmAtOnceAndASecondRequestEndsImmediately) {
    qtApp();
    auto timers = std::make_shared<ManualUiTimers>();
    {
        QuitSequence quit(timers);
        int confirmed = 0;
        QObject::connect(&quit, &QuitSequence::confirmedQuit, [&] { ++confirmed; });
        // The step finishes inside request() itself, so the quit is confirmed before that call
        // returns and without any time passing.
        quit.setShutdown([](std::function<void()> done) { done(); });
        quit.request();
        EXPECT_EQ(confirmed, 1);
        EXPECT_TRUE(quit.stepsFinished());
    }
    {
        QuitSequence quit(timers);
        int confirmed = 0;
        QObject::connect(&quit, &QuitSequence::confirmedQuit, [&] { ++confirmed; });
        // This step never finishes. The first request waits for it; the second does not and
        // confirms at once, so a user who insists need not wait for the watchdog.
        quit.setShutdown([](std::function<void()>) {});
        quit.request();
        EXPECT_EQ(confirmed, 0);
        quit.request();
        EXPECT_EQ(confirmed, 1);
    }
    {
        // Before there is a model, nothing to stop.
        QuitSequence quit(timers);
        int confirmed = 0;
        QObject::connect(&quit, &QuitSequence::confirmedQuit, [&] { ++confirmed; });
        // With no shutdown set, the request confirms directly and the sequence never enters its
        // terminating state.
        quit.request();
        EXPECT_EQ(confirmed, 1);
        EXPECT_FALSE(quit.terminating());
    }
}

TEST(QuitSequenceTest, TheModelsShutdownRunsUnderTheSequence) {
    ModelHarness h({.agentToolFound = true});
    h.start();
    // These timers are never advanced, so the watchdog cannot fire: the confirmation can come only
    // from the model's shutdown calling done.
    auto timers = std::make_shared<ManualUiTimers>();
    QuitSequence quit(timers);
    bool confirmed = false;
    QObject::connect(&quit, &QuitSequence::confirmedQuit, [&] { confirmed = true; });
    quit.setShutdown([&](std::function<void()> done) { h->shutdown(std::move(done)); });
    quit.request();
    ASSERT_TRUE(waitUntil([&] { return confirmed; }));
}

TEST(SingleInstanceTest, ALaterLaunchHandsItsMessageToTheFirst) {
    qtApp();
    // A fresh key for each run keeps the test apart from a running application and from other
    // tests.
    auto key = QUuid::createUuid().toString();
    SingleInstance first(key);
    ASSERT_TRUE(first.claim(QStringLiteral("activate")));
    QStringList got;
    QObject::connect(&first, &SingleInstance::received, [&](const QString& m) { got << m; });
    SingleInstance second(key);
    // The second's claim blocks while the first must answer: run it beside the loop.
    bool claimed = true;
    // Queued, so it runs once waitUntil turns the event loop. The message goes straight to the
    // first's server name; the second object is only the context of the call.
    QMetaObject::invokeMethod(&second, [&] { claimed = SingleInstance::send(first.serverName(), "open didid://inbox/x"); },
                              Qt::QueuedConnection);
    ASSERT_TRUE(waitUntil([&] { return got.size() == 1; }));
    EXPECT_TRUE(claimed);
    EXPECT_EQ(got.front(), QStringLiteral("open didid://inbox/x"));
}

TEST(SingleInstanceTest, AStaleSocketFileIsTakenOver) {
    qtApp();
    auto key = QUuid::createUuid().toString();
    // Never claims anything; it only gives the server name that follows from the key, which is the
    // same for the instance made below.
    SingleInstance probe(key);
    // A file left where the socket goes, as by a crashed process.
    QFile stale(probe.serverName());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance first(key);
    EXPECT_TRUE(first.claim(QStringLiteral("activate")));
}

#ifdef DIDID_APP_PATH
TEST(AppProcessTest, BootsAnswersALinkFromASecondLaunchAndQuitsOnSigterm) {
    qtApp();
    TempDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Qt's software scene graph keeps image textures past the window at exit; the
    // application's own code is checked for leaks in-process.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
    // Data, settings and runtime folder all lie in the temporary folder: the run leaves the user's
    // own alone and does not meet an application already running there.
    env.insert("DIDID_DATA_DIR", QString::fromStdString((dir.path() / "data").string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir.path() / "config").string()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.path().string()));
    env.insert("DIDID_SKIP_ONBOARDING", "1");
    // Keeps the outcome independent of tools installed elsewhere on the machine.
    env.insert("PATH", "/usr/bin:/bin");

    QProcess app;
    app.setProcessEnvironment(env);
    QString err;
    // Collects the log as it comes. The handler runs only while the event loop turns, which
    // waitUntil sees to.
    QObject::connect(&app, &QProcess::readyReadStandardError, [&] { err += app.readAllStandardError(); });
    app.start(DIDID_APP_PATH, {});
    ASSERT_TRUE(app.waitForStarted());
    // The application's own log line marks the end of its boot; a link or signal sent earlier
    // would test something else.
    ASSERT_TRUE(waitUntil([&] { return err.contains("didid: ready"); }, std::chrono::seconds(60))) << err.toStdString();

    QProcess second;
    // The same environment is what lets the second launch find the first.
    second.setProcessEnvironment(env);
    second.start(DIDID_APP_PATH, {"didid://inbox/item-1"});
    // The second launch must end by itself with code 0 after handing over its link; the first then
    // logs that it opens it.
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, std::chrono::seconds(30)));
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(waitUntil([&] { return err.contains("didid: opening didid://inbox/item-1"); })) << err.toStdString();

    auto started = std::chrono::steady_clock::now();
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    // The wait is longer than the limit checked next, so a slow quit is reported as slow. Seven
    // seconds leave one above the watchdog's six.
    ASSERT_TRUE(waitUntil([&] { return app.state() == QProcess::NotRunning; }, std::chrono::seconds(20)));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(7));
    // A process that SIGTERM ends by default counts as crashed for QProcess, so a normal exit
    // shows that the signal led to an orderly quit.
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_TRUE(err.contains("didid: quit")) << err.toStdString();
}

// The agent browsers' engine is loaded by the first browser, not by a start.
TEST(AppProcessTest, StartsWithoutTheWebEngine) {
    qtApp();
    TempDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
    env.insert("DIDID_DATA_DIR", QString::fromStdString((dir.path() / "data").string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir.path() / "config").string()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.path().string()));
    env.insert("DIDID_SKIP_ONBOARDING", "1");
    env.insert("PATH", "/usr/bin:/bin");

    QProcess app;
    app.setProcessEnvironment(env);
    QString err;
    QObject::connect(&app, &QProcess::readyReadStandardError, [&] { err += app.readAllStandardError(); });
    app.start(DIDID_APP_PATH, {});
    ASSERT_TRUE(app.waitForStarted());
    // Waits for the first frame too: by then the window's libraries are loaded, and a look at
    // "ready" alone could come too early to prove anything.
    ASSERT_TRUE(waitUntil([&] { return err.contains("didid: ready") && err.contains("didid: first frame"); },
                          std::chrono::seconds(60)))
        << err.toStdString();
    // Linux lists here each file mapped into the process, shared libraries included, so a loaded
    // engine shows by its file name.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(app.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    auto mapped = maps.readAll();
    EXPECT_TRUE(mapped.contains("libQt6Quick")); // the maps are readable and the window's libraries are in
    EXPECT_FALSE(mapped.contains("libQt6WebEngine")) << "the web engine was loaded at start";
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    // The application has to end on the signal: a QProcess destroyed while its program still runs
    // kills it.
    ASSERT_TRUE(waitUntil([&] { return app.state() == QProcess::NotRunning; }, std::chrono::seconds(20)));
}
#endif

} // namespace
} // namespace didid::test
