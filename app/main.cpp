// The didid executable: one instance per user and data folder; boots the office, shows
// the main window, follows didid:// links handed to it (also by later launches), keeps
// running when its last window closes (and says so once), and quits in order on the Quit
// command, a request, SIGTERM, SIGINT or SIGHUP, with a watchdog.

#include "browser/WebEngine.h"
#include "core/paths/Paths.h"
#include "core/process/Process.h"
#include "core/process/Subtrees.h"
#include "app/wiring/Bootstrap.h"
#include "ui/app/AppModel.h"
#include "ui/app/PageContext.h"
#include "ui/app/QuitSequence.h"
#include "ui/app/SceneEnd.h"
#include "ui/app/SingleInstance.h"
#include "ui/app/WorkspaceMoveProgress.h"
#include "ui/bridge/GuiThreadCheck.h"
#include "ui/design/RendererChoice.h"
#include "ui/model/AppSettings.h"
#include "ui/notify/DesktopNotifier.h"
#include "ui/platform/DesktopActions.h"
#include "ui/preview/PreviewWebHost.h"
#include "ui/probe/ProbeDriver.h"
#include "ui/screenshot/SnapshotDriver.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QWindow>
#include <QtQml/QQmlExtensionPlugin>

#include <atomic>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(DididPlugin)

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Under LeakSanitizer: Qt Quick keeps the texture of a cached image in its scene graph
// until the process-wide image cache goes, which happens after the scene graph is gone;
// those blocks are Qt Quick's, not ours. Stacks are often not symbolized here, so the
// library is named; full allocation stacks let the suppression see its frames.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libQt6Quick.so\n";
}
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}
#endif
#endif


int main(int argc, char** argv) {
    using namespace didid;
    // Before any child: the orphans of the agents' subtrees come to us (not to init), where
    // they stay in view until they end with their agent.
    adoptOrphans();
    // What the application starts itself inherits the office's mark: the one adopted
    // process that is no agent's.
    markOfficeLaunches();
    SnapshotDriver::preparePlatform();
    // The file dialogs are the desktop's where it has them; the theme is read as the application is made.
    preferDesktopPortal();
    // The agent browsers' web engine loads with the first browser; what it needs of the
    // application object is set up before it.
    prepareWebEngine();
    QGuiApplication app(argc, argv);
    installGuiThreadCheck();
    QGuiApplication::setApplicationName(QStringLiteral("Didid"));
    QGuiApplication::setOrganizationName(QStringLiteral("Didid"));
    QGuiApplication::setApplicationVersion(QStringLiteral(DIDID_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("didid"));
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // HTML previews load the engine the first time one shows.
    PreviewWebHost::setProfileMaker([](const QUrl& page) -> QObject* {
        try {
            return webEngine().makePreviewProfile(page);
        } catch (const std::exception&) {
            // No web engine: previews show their plain fallback.
            return nullptr;
        }
    });

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Didid: run small companies of AI agents."));
    cli.addHelpOption();
    QCommandLineOption noWindow(QStringLiteral("no-window"), QStringLiteral("Run without the main window."));
    QCommandLineOption quit(QStringLiteral("quit"), QStringLiteral("Ask the running Didid to quit."));
    cli.addOption(noWindow);
    cli.addOption(quit);
    cli.addPositionalArgument(QStringLiteral("link"), QStringLiteral("A didid:// link to open."));
    cli.process(app);
    QString link = cli.positionalArguments().value(0);

    // The window's QML types load on the engine's loader thread from here on, while the
    // settings are read, the instance is claimed and the office is made below: the window
    // is made from them once all are done.
    const QUrl mainQml(QStringLiteral("qrc:/Didid/Main.qml"));
    std::unique_ptr<QQmlApplicationEngine> qml;
    std::unique_ptr<QQmlComponent> preload;
    if (!cli.isSet(noWindow) && !cli.isSet(quit)) {
        qml = std::make_unique<QQmlApplicationEngine>();
        // "import Didid" finds the module's qmldir at qrc:/Didid/ (QML in sub-folders needs it).
        qml->addImportPath(QStringLiteral("qrc:/"));
        preload = std::make_unique<QQmlComponent>(qml.get(), mainQml, QQmlComponent::Asynchronous);
        // Before any window (a workspace move's shows while the office is made), as the
        // types load.
        renderer_choice::apply();
    }

    auto env = StartEnvironment::fromProcess();
    AppSettings settings;
    auto dataDir = env.dataDir && !env.dataDir->empty() ? env.dataDir : std::nullopt;
    auto paths = Paths::resolve(settings, dataDir);

    SingleInstance instance(QString::fromStdString(paths.appSupport.string()));
    QString message = cli.isSet(quit) ? QStringLiteral("quit")
                      : link.isEmpty() ? QStringLiteral("activate")
                                       : QStringLiteral("open ") + link;
    if (!instance.claim(message)) {
        std::fprintf(stderr, "didid: handed to the running instance\n");
        return 0;
    }
    if (cli.isSet(quit)) {
        std::fprintf(stderr, "didid: not running\n");
        return 0;
    }

    auto timers = std::make_shared<QtTimers>();
    QuitSequence quitter(timers);
    QObject::connect(&quitter, &QuitSequence::confirmedQuit, &app, [] { QCoreApplication::exit(0); });
    // Set once the model exists; the watchdog's thread reads it.
    std::atomic<AppModel*> quitting{nullptr};
    QuitWatchdog lastResort(QuitSequence::defaultWatchdog, [&quitting] {
        if (auto* m = quitting.load()) m->finishAbandonedQuit();
    });
    QObject::connect(&quitter, &QuitSequence::started, [&lastResort] { lastResort.arm(); });
    // A signal starts the watchdog at once, from the thread that reads it: the request
    // waits for the GUI thread, which may be the one that hangs.
    auto quitSignals = std::make_unique<QuitSignals>([&lastResort, &quitter] {
        lastResort.arm();
        QMetaObject::invokeMethod(&quitter, [&quitter] { quitter.request(); }, Qt::QueuedConnection);
    });

    BootstrapOptions options;
    options.timers = timers;
    options.agentBrowsers = true;
    options.companionServer = true;
    options.notifier = std::make_shared<DesktopNotifier>();
    options.isActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    // The office's start, the login shell's tool search and the keyring compete with the
    // window for the machine: after its first frame.
    options.afterFirstFrame = !cli.isSet(noWindow);
    // A workspace move that copies shows in a window of its own, before the main one.
    if (qml) options.showMoveProgress = showWorkspaceMoveWindow;
    auto model = bootstrap(settings, env, options);
    if (qml) page_context::install(*qml, model.get());
    quitting = model.get();
    std::function<void()> activateWindow = [] {};
    QObject::connect(&instance, &SingleInstance::received, model.get(), [&, m = model.get()](const QString& msg) {
        if (msg == QLatin1String("quit")) {
            quitter.request();
        } else if (msg == QLatin1String("activate")) {
            activateWindow();
        } else if (msg.startsWith(QLatin1String("open "))) {
            auto target = msg.mid(5);
            activateWindow();
            std::fprintf(stderr, "didid: opening %s\n", qPrintable(target));
            m->navigation().open(target.toStdString());
        }
    });

    quitter.setShutdown([m = model.get()](std::function<void()> done) { m->shutdown(std::move(done)); });
    QObject::connect(model.get(), &AppModel::quitRequested, &quitter, &QuitSequence::request);
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, model.get(), [m = model.get(), &quitter] {
        if (!quitter.terminating()) m->notices().lastWindowClosed();
    });
    // Agents that ignore SIGINT and SIGTERM may outlast the steps' escalation: none outlives the quit.
    quitter.setGiveUp([m = model.get()] { m->killAgentsAtQuit(); });
    // The MCP server and the engine start on the runtime's threads once the window's first
    // frame is out (at once without a window): on two cores with one busy, starting them
    // while the window loaded held that frame back by about 7%. `done` runs once both are up.
    model->start([m = model.get(), link, &quitter, &qml, timers] {
        if (m->startupError()) std::fprintf(stderr, "didid: %s\n", m->startupError()->c_str());
        SnapshotDriver::Host host;
        host.quit = [&quitter] { quitter.request(); };
        host.timers = timers;
        host.engine = qml.get();
        SnapshotDriver::runIfRequested(*m, std::move(host));
        ProbeDriver::runIfRequested(*m, [&quitter] { quitter.request(); }, SnapshotDriver::processEnv());
        std::fprintf(stderr, "didid: ready (office MCP server on port %d)\n", m->mcpPort().value_or(0));
        if (!link.isEmpty()) {
            std::fprintf(stderr, "didid: opening %s\n", qPrintable(link));
            m->navigation().open(link.toStdString());
        }
    });

    if (qml) {
        qml->load(mainQml);
        preload.reset();
        if (qml->rootObjects().isEmpty()) {
            std::fprintf(stderr, "didid: the main window could not be loaded\n");
            // The engine goes before the model its singletons may point at.
            qml.reset();
            if (!lastResort.disarm()) lastResort.endNow();
            quitting = nullptr;
            return 1;
        }
        // Said once, for the start-up benchmark and anyone timing a launch.
        if (auto* window = qobject_cast<QQuickWindow*>(qml->rootObjects().first())) {
            auto said = std::make_shared<QMetaObject::Connection>();
            *said = QObject::connect(window, &QQuickWindow::frameSwapped, window, [said, window, m = model.get()] {
                QObject::disconnect(*said);
                std::fprintf(stderr, "didid: first frame\n");
                window->setProperty("firstFrameShown", true);
                m->firstFrameShown();
            });
        }
        // A window that is never drawn (never exposed) holds the office back a few seconds only.
        timers->after(std::chrono::seconds(3), model.get(), [m = model.get()] { m->firstFrameShown(); });
    }
    // Brings the main window to the front (a notification's body was clicked, or a later
    // launch handed over).
    auto activate = [&qml] {
        if (!qml) return;
        for (auto* root : qml->rootObjects())
            if (auto* window = qobject_cast<QWindow*>(root)) {
                window->show();
                window->raise();
                window->requestActivate();
            }
    };
    if (auto* notifier = dynamic_cast<DesktopNotifier*>(model->notifier())) {
        QObject::connect(notifier, &DesktopNotifier::answered, model.get(),
                         [m = model.get(), activate](const QString& action, const QString& deeplink) {
                             std::optional<std::string> l;
                             if (!deeplink.isEmpty()) l = deeplink.toStdString();
                             m->answerNotification(action.toStdString(), l, activate);
                         });
    }
    activateWindow = activate;
    int rc = app.exec();
    // Whatever the settings still have to save is in the file before anything of the teardown can hang.
    settings.sync();
    // The watchdog ended the quit: whatever hangs must not hold the process, and the runs
    // it leaves are closed first.
    // (A watchdog already ending the process is waited for.)
    if ((quitter.terminating() && !quitter.stepsFinished()) || !lastResort.disarm()) lastResort.endNow();
    quitting = nullptr;
    quitSignals.reset();
    {
        // The teardown may hang as well (a pool thread stuck in a blocking call): the
        // watchdog ends it too.
        TeardownWatchdog teardown(QuitSequence::defaultWatchdog, 0);
        // The window's rows and items still being made finish, and what the window leaves
        // is deleted, while the engine is there (see endScene).
        if (qml)
            (void)endScene(
                *qml, [&qml] {
                    for (QPointer<QObject> root : qml->rootObjects()) delete root.data();
                },
                std::chrono::seconds(2));
        qml.reset();
        model.reset();
    }
    std::fprintf(stderr, "didid: quit\n");
    return rc;
}
