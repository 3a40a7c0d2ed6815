#include "UiTestSupport.h"

#include "GuiFileCalls.h"

#include "app/wiring/Bootstrap.h"
#include "ui/app/PageContext.h"
#include "ui/bridge/GuiThreadCheck.h"
#include "ui/model/PageModel.h"
#include "ui/views/AppLogoStore.h"

#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QGuiApplication>
#include <QStyleHints>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>

namespace didid::test {

namespace {
// Marks each event the GUI thread dispatches as the application's work, for the file check.
class TestApplication final : public QGuiApplication {
public:
    using QGuiApplication::QGuiApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        AppEventScope scope;
        return QGuiApplication::notify(receiver, event);
    }
};

// Qt's warnings of a layout or binding that never settles: the first in a test fails it
// (naming the QML file and line the warning starts with) and ends every later wait at once,
// as such a page would otherwise hold the test until the shard's timeout.
const ::testing::TestInfo* layoutLoopTest = nullptr;
QtMessageHandler previousMessageHandler = nullptr;

bool isLayoutLoop(const QString& message) {
    return message.contains(QLatin1String("polish() loop")) ||
           message.contains(QLatin1String("called polish() inside updatePolish()")) ||
           message.contains(QLatin1String("Binding loop detected"));
}

void layoutLoopHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // A polish loop never leaves the frame it started in: nothing after it runs, so the test
    // program ends here, its failure naming the QML.
    if (type == QtWarningMsg && message.contains(QLatin1String("polish()"))) {
        std::fprintf(stderr, "a layout that never settles: %s\n", qPrintable(message));
        ADD_FAILURE() << "a layout that never settles: " << message.toStdString();
        std::fflush(stderr);
        std::fflush(stdout);
        std::abort();
    }
    if (type == QtWarningMsg && isLayoutLoop(message)) {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        if (test && test != layoutLoopTest) {
            layoutLoopTest = test;
            ADD_FAILURE() << "a layout that never settles: " << message.toStdString();
        }
    }
    // Qt's count of objects its engine began and never finished, said as the engine goes:
    // an incubation cleared half made, or a scene ended out of order (see endScene). It
    // fails the test that owned the engine, not the one that later meets what was left.
    if (type == QtWarningMsg && message.contains(QLatin1String("in the process of being created at engine destruction"))) {
        if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info())
            ADD_FAILURE() << test->test_suite_name() << "." << test->name()
                          << " left objects of its QML being made as their engine went: " << message.toStdString();
        else
            std::fprintf(stderr, "objects of a QML scene were still being made as their engine went, outside any test\n");
    }
    if (previousMessageHandler) previousMessageHandler(type, context, message);
}

} // namespace

bool layoutLoopInThisTest() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return test && test == layoutLoopTest;
}

QCoreApplication& qtApp() {
    static int argc = 1;
    static char name[] = "didid_ui_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        // Offscreen always; a test's child may name a screen for it ("offscreen:configfile=…").
        if (!qgetenv("QT_QPA_PLATFORM").startsWith("offscreen:")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // A desktop's dialogs would open outside the test: the window's own chooser answers.
        qunsetenv("QT_QPA_PLATFORMTHEME");
        auto* made = new TestApplication(argc, argv);
        // Clicks a test means as two stay two without sleeping between them; Qt Quick reads
        // the interval once, so it is set before any item exists.
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(kTestDoubleClickInterval);
        installGuiThreadCheck();
        // Logos and site icons reach no network: a test that wants pictures installs a store.
        AppLogoStore::keepLocal();
        // A view model QML made with no application model would show a blank page: a test
        // that forgot page_context::install fails here, naming the class.
        page_context::onUnbound([](const char* className) {
            ADD_FAILURE() << className << " was made by QML with no application model on its engine "
                          << "(page_context::install forgotten)";
        });
        previousMessageHandler = qInstallMessageHandler(layoutLoopHandler);
        return made;
    }();
    return *app;
}

namespace {
// Every test of the program finds the application made, whichever runs first or alone:
// timers, pictures and windows need it before a test's own first call into the helpers.
class QtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override { qtApp(); }
};
[[maybe_unused]] ::testing::Environment* const qtAppEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

// A loop seen belongs to one run of one test (a repeated test starts afresh).
class LayoutLoopReset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { layoutLoopTest = nullptr; }
};
[[maybe_unused]] const bool layoutLoopResetAdded = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new LayoutLoopReset);
    return true;
}();
} // namespace

std::vector<std::string> makeStaffedCompany(OfficeService& service, const std::string& name, int employees) {
    auto company = service.createCompany(name, "", SpaceTheme::defaultTheme(), std::string("Chief"),
                                         "divozo-sonnet-5-5", "Main", std::nullopt);
    std::vector<std::string> out{*company.chiefOfStaffId};
    for (int i = 1; i < employees; ++i) {
        HireSpec spec;
        spec.companyId = company.id;
        spec.name = "Pat Doe " + std::to_string(i);
        spec.title = "Engineer";
        spec.reportsToId = company.chiefOfStaffId;
        spec.model = "divozo-sonnet-5-5";
        out.push_back(service.hire(spec, Caller::human(), false).id);
    }
    return out;
}

Company makeKestrel(OfficeService& service) {
    auto made = service.createCompany("Kestrel", "", SpaceTheme::defaultTheme(), std::string("Nora"),
                                      "divozo-opus-5-5", "App", std::nullopt);
    HireSpec spec;
    spec.companyId = made.id;
    spec.name = "Iris Chen";
    spec.title = "Senior Engineer";
    spec.model = "divozo-opus-5-5";
    service.hire(spec, Caller::human(), false);
    return made;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    qtApp();
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end || layoutLoopInThisTest()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents();
        QThread::msleep(1);
    }
    return true;
}

bool waitForOfficeCalls() {
    return waitUntil([] { return OfficeCallInFlight::count() == 0; });
}

bool drain(Runtime& runtime, int poolThreads, int ioThreads, int rounds) {
    // Each executor's threads wait for one another, so none is still on earlier work.
    struct Barrier {
        explicit Barrier(int n) : expected(n) {}
        std::mutex mutex;
        std::condition_variable all;
        int arrived = 0;
        const int expected;
        std::atomic<int> left{0};
        std::atomic<bool> missed{false};
    };
    auto meet = [](const std::shared_ptr<Barrier>& b) {
        return [b] {
            std::unique_lock lock(b->mutex);
            if (++b->arrived == b->expected) b->all.notify_all();
            if (!b->all.wait_for(lock, std::chrono::seconds(10), [&] { return b->arrived == b->expected; }))
                b->missed = true;
            b->left.fetch_add(1);
        };
    };
    for (int round = 0; round < rounds; ++round) {
        auto pool = std::make_shared<Barrier>(poolThreads);
        auto io = std::make_shared<Barrier>(ioThreads);
        for (int i = 0; i < poolThreads; ++i) asio::post(runtime.blockingPool(), meet(pool));
        for (int i = 0; i < ioThreads; ++i) asio::post(runtime.io(), meet(io));
        bool met = waitUntil([&] { return pool->left.load() == poolThreads && io->left.load() == ioThreads; },
                             std::chrono::seconds(12));
        if (!met || pool->missed || io->missed) return false;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    return true;
}

void ManualUiTimers::after(std::chrono::milliseconds delay, QObject* context, std::function<void()> f) {
    entries_.push_back(Entry{now_ + delay, context, std::move(f)});
}

void ManualUiTimers::advance(std::chrono::milliseconds by) {
    const auto end = now_ + by;
    for (;;) {
        auto it = std::min_element(entries_.begin(), entries_.end(),
                                   [](const Entry& a, const Entry& b) { return a.due < b.due; });
        if (it == entries_.end() || it->due > end) break;
        // Time stands at each timer as it fires: one it starts falls due from there, as with a
        // real clock, and fires within this advance when it is due before its end.
        now_ = std::max(now_, it->due);
        auto entry = std::move(*it);
        entries_.erase(it);
        // A timer fires in an event of its own.
        if (entry.context) {
            AppEventScope scope;
            entry.f();
        }
    }
    now_ = end;
}

ModelHarness::ModelHarness(Options options) : options_(std::move(options)) {
    qtApp();
    if (!options_.env.dataDir) options_.env.dataDir = (dir_.path() / "data").string();
    settings_ = std::make_unique<AppSettings>(QString::fromStdString((dir_.path() / "settings.ini").string()));
    if (options_.presets) options_.presets(*settings_);
    make();
}

void ModelHarness::make() {
    const Options& options = options_;
    BootstrapOptions b;
    b.ioThreads = kIoThreads;
    b.blockingThreads = kBlockingThreads;
    bool found = options.agentToolFound;
    b.locate = [found, tools = options.tools](const std::map<std::string, std::string>&) {
        if (tools) return *tools;
        ToolPaths paths("/usr/bin:/bin");
        if (found) paths.divozo = "/bin/true";
        return paths;
    };
    b.timers = timers_;
    b.companion = options.companion;
    b.browser = options.browser;
    b.notifier = options.notifier;
    b.mcpServer = options.mcpServer;
    b.agentBrowsers = options.agentBrowsers;
    b.composioEndpoints = options.composioEndpoints;
    b.secrets = options.secrets;
    b.afterFirstFrame = options.afterFirstFrame;
    b.showMoveProgress = options.showMoveProgress;
    model_ = bootstrap(*settings_, options.env, b);
}

void ModelHarness::restart() {
    stop();
    // The settings as a new process reads them: from the file alone.
    settings_.reset();
    settings_ = std::make_unique<AppSettings>(QString::fromStdString((dir_.path() / "settings.ini").string()));
    make();
    start();
}

ModelHarness::~ModelHarness() { stop(); }

void ModelHarness::start() {
    bool done = false;
    model_->start([&] { done = true; });
    waitUntil([&] { return done; }, std::chrono::seconds(20));
}

void ModelHarness::stop() {
    if (!model_) return;
    if (model_->ready()) {
        bool done = false;
        model_->shutdown([&] { done = true; });
        waitUntil([&] { return done; }, std::chrono::seconds(20));
    }
    model_.reset();
}

HeldWriter::HeldWriter(const std::shared_ptr<AppDatabase>& db) {
    std::promise<void> entered;
    auto held = release_.get_future().share();
    holder_ = std::thread([&entered, db, held] {
        db->write([&](Connection&) {
            entered.set_value();
            held.wait();
        });
    });
    entered.get_future().wait();
}

HeldWriter::~HeldWriter() { release(); }

void HeldWriter::release() {
    if (!holder_.joinable()) return;
    release_.set_value();
    holder_.join();
}

std::string gitInFolder(const std::filesystem::path& dir, const std::vector<std::string>& args) {
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("GIT_CONFIG_GLOBAL", "/dev/null");
    env.insert("GIT_CONFIG_NOSYSTEM", "1");
    env.insert("GIT_AUTHOR_NAME", "T");
    env.insert("GIT_AUTHOR_EMAIL", "t@example.com");
    env.insert("GIT_COMMITTER_NAME", "T");
    env.insert("GIT_COMMITTER_EMAIL", "t@example.com");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QString::fromStdString(dir.string()));
    QStringList list;
    for (const auto& a : args) list << QString::fromStdString(a);
    p.start("git", list);
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().toStdString();
}

} // namespace didid::test
