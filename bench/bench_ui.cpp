// The interface's model: the open workspace's snapshot fetch and its redelivery after
// one write (demo size, and 50 employees with 2,000 tasks); the main thread's longest
// stall while live text streams to four employees at once (goal: under 2 ms); the cold
// start of `didid` offscreen on a seeded demo to its first frame and to ready, against a
// bare Qt Quick window with one text, a program of its own (bare_window) started the same
// way; the main window while four employees stream; and one conversation of 3,000 events:
// a new event read and merged into a page of 300, the whole page read again, and the
// rows rebuilt after a commit; and the employee page's chat in the main window: a
// 3,000-event conversation's first paint and the window while four employees stream, and
// the first paint of a conversation holding a 5 MB tool output; and how long the main
// thread is kept from its loop opening a chat whose reply is 2 KB or 1.2 MB or which holds
// 500 turns, and switching chats every 2 s while eight stand-in agents stream (goal: under
// 50 ms), and the frames a chat draws while a step of its turn runs; and a chat of 500
// turns opened from the Floor by a click while eight agents stream: the click to the first
// frame that shows the chat (goal: the first frame, under 50 ms).
//
// The program's `--smoke` runs every benchmark once (the launches and the window included),
// to see that each still works.

#include "BenchApp.h"
#include "BenchSupport.h"
#include "BenchWindow.h"
#include "agent/engine/OfficeEngine.h"
#include "core/db/AppDatabase.h"
#include "core/db/ValueObservation.h"
#include "core/ids/IDGen.h"
#include "core/model/Employee.h"
#include "core/model/Task.h"
#include "core/query/Q.h"
#include "core/query/QCompanion.h"
#include "app/wiring/Bootstrap.h"
#include "ui/app/AppModel.h"
#include "ui/app/PageContext.h"
#include "ui/app/ConversationActions.h"
#include "ui/app/LiveState.h"
#include "ui/bridge/LiveBridge.h"
#include "ui/chat/ChatTurn.h"
#include "ui/chat/TranscriptModel.h"
#include "ui/chat/TranscriptPage.h"
#include "core/model/Session.h"
#include "ui/model/AppSettings.h"
#include "ui/model/CompanySnapshot.h"
#include "ui/model/LiveActivity.h"
#include "support/BesideExecutable.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJSValue>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QtQml/QQmlExtensionPlugin>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

Q_IMPORT_QML_PLUGIN(DididPlugin)

using namespace didid;

namespace {

// How long a page may take to show its rows before a benchmark calls it never painted: the
// sanitizer build's one pass over every benchmark draws a 1.2 MB reply many times slower,
// beside what the benchmarks before it left running.
inline qint64 paintLimitMs() { return didid::bench::smokeRun() ? 120000 : 20000; }

using bench::ScratchDir;
using bench::guiApp;

// A model over a fresh data folder, optionally seeded with the demo. With `asTheCEOSeesIt`
// the onboarding is skipped and the agent tool is found, as on a working desk (the
// dispatcher is paused: nothing runs the stand-in tool).
struct UiOffice {
    explicit UiOffice(bool demo, bool asTheCEOSeesIt = false) {
        guiApp();
        settings = std::make_unique<AppSettings>(QString::fromStdString((dir.path() / "settings.ini").string()));
        StartEnvironment env;
        env.dataDir = (dir.path() / "data").string();
        if (demo) {
            env.seedDemo = "1";
            env.demoSeed = "1";
        }
        if (asTheCEOSeesIt) env.skipOnboarding = "1";
        BootstrapOptions options;
        options.locate = [asTheCEOSeesIt](const std::map<std::string, std::string>&) {
            return asTheCEOSeesIt ? ToolPaths("/usr/bin:/bin", "/bin/true") : ToolPaths("/usr/bin:/bin");
        };
        model = bootstrap(*settings, env, options);
        if (asTheCEOSeesIt) model->engine()->dispatcher()->setPaused(true);
    }
    std::string firstCompany() {
        return model->db()->read([](Connection& c) { return Q::companies(c).front().id; });
    }
    ScratchDir dir;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<AppModel> model;
};

// Engineers "Person first" … "Person last-1" reporting to the chief; their ids in order.
std::vector<std::string> hireEngineers(OfficeService& service, const Company& company, int first, int last) {
    std::vector<std::string> ids;
    for (int i = first; i < last; ++i) {
        HireSpec spec;
        spec.companyId = company.id;
        spec.name = "Person " + std::to_string(i);
        spec.title = "Engineer";
        spec.reportsToId = company.chiefOfStaffId;
        spec.model = "divozo-sonnet-5-5";
        ids.push_back(service.hire(spec, Caller::human(), false).id);
    }
    return ids;
}

// The demo workspace, and a large one: 50 employees and 2,000 tasks.
UiOffice& demoOffice() {
    static UiOffice office(true);
    return office;
}

UiOffice& largeOffice() {
    static UiOffice* office = [] {
        auto* o = new UiOffice(false);
        auto& service = *o->model->engine()->service();
        auto company = service.createCompany("Large Co", "", SpaceTheme::defaultTheme(), std::string("Chief"),
                                             "divozo-opus-5-5", "Main", std::nullopt);
        std::vector<std::string> people = hireEngineers(service, company, 0, 49);
        o->model->db()->write([&](Connection& c) {
            for (int i = 0; i < 2000; ++i) {
                auto task = WorkTask::make({.id = IDGen::uuid(),
                                            .companyId = company.id,
                                            .number = 100 + i,
                                            .key = "LC-" + std::to_string(100 + i),
                                            .title = "Task " + std::to_string(i),
                                            .status = static_cast<TaskStatus>(i % 7),
                                            .assigneeId = people[static_cast<size_t>(i) % people.size()],
                                            .sortKey = double(i)});
                c.insert(task);
            }
        });
        return o;
    }();
    return *office;
}

void fetch(benchmark::State& state, UiOffice& office) {
    auto id = office.firstCompany();
    size_t tasks = 0;
    for (auto _ : state) {
        auto snap = office.model->db()->read(
            [&](Connection& c) { return CompanySnapshot::fetch(c, id, systemClock().now()); });
        tasks = snap.tasks.size();
        benchmark::DoNotOptimize(snap);
    }
    state.counters["tasks"] = double(tasks);
}

void BM_SnapshotFetchDemo(benchmark::State& state) { fetch(state, demoOffice()); }
void BM_SnapshotFetchLarge(benchmark::State& state) { fetch(state, largeOffice()); }

// From a committed write to the new snapshot in hand (fetch included).
void redelivery(benchmark::State& state, UiOffice& office) {
    auto id = office.firstCompany();
    auto db = office.model->db();
    asio::thread_pool pool(2);
    std::mutex m;
    std::condition_variable cv;
    uint64_t delivered = 0;
    auto handle = observeValue<CompanySnapshot>(
        db, [&](std::function<void()> job) { asio::post(pool, std::move(job)); },
        [id](Connection& c) { return CompanySnapshot::fetch(c, id, systemClock().now()); },
        [&](CompanySnapshot) {
            std::lock_guard l(m);
            ++delivered;
            cv.notify_all();
        },
        true);
    {
        std::unique_lock l(m);
        cv.wait(l, [&] { return delivered >= 1; });
    }
    int n = 0;
    for (auto _ : state) {
        uint64_t before;
        {
            std::lock_guard l(m);
            before = delivered;
        }
        // A write the snapshot does not read, then one it does (the pin flips each time).
        db->write([&](Connection& c) { Q::setSetting(c, "bench", std::to_string(n++)); });
        auto first = db->read([&](Connection& c) { return Q::employees(c, id, false).front(); });
        office.model->engine()->service()->setPinned(first.id, !first.pinned);
        std::unique_lock l(m);
        cv.wait(l, [&] { return delivered > before; });
    }
    handle.cancel();
    pool.join();
}

void BM_SnapshotRedeliveryDemo(benchmark::State& state) { redelivery(state, demoOffice()); }
void BM_SnapshotRedeliveryLarge(benchmark::State& state) { redelivery(state, largeOffice()); }

// Four senders stream text pieces to four employees; the interface thread drains them
// in batches. Reports the longest single batch on the interface thread.
void BM_LiveStreamLongestStall(benchmark::State& state) {
    guiApp();
    auto feed = std::make_shared<LiveFeed>();
    QObject context;
    auto anchor = MainAnchor::make(&context);
    LiveActivity live;
    double longestMs = 0;
    size_t applied = 0;
    LiveBridge bridge(feed, anchor, [&](const std::vector<LiveEvent>& events) {
        QElapsedTimer t;
        t.start();
        for (const auto& e : events)
            live.apply(e);
        applied += events.size();
        longestMs = std::max(longestMs, double(t.nsecsElapsed()) / 1e6);
    });
    constexpr int pieces = 1000;
    for (auto _ : state) {
        applied = 0;
        std::vector<std::thread> senders;
        for (int s = 0; s < 4; ++s)
            senders.emplace_back([&, s] {
                auto employee = "e" + std::to_string(s);
                feed->send({LiveEvent::TurnStarted{employee, employee + "-s"}});
                for (int i = 0; i < pieces; ++i) {
                    feed->send({LiveEvent::PartialText{employee, employee + "-s", "word "}});
                    // Far above an agent's real pace (about 4,000 pieces a second each).
                    if (i % 4 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        while (applied < 4 * (pieces + 1)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (bridge.dropped() > 0) break;
        }
        for (auto& t : senders)
            t.join();
        QCoreApplication::processEvents();
        for (int s = 0; s < 4; ++s) {
            auto employee = "e" + std::to_string(s);
            feed->send({LiveEvent::TurnEnded{employee, employee + "-s"}});
        }
        QCoreApplication::processEvents();
    }
    state.counters["longest_ms"] = longestMs;
    state.counters["drains"] = double(bridge.drains());
    state.counters["dropped"] = double(bridge.dropped());
    anchor->clear();
}

// Starts a program and returns the seconds until its standard error says `marker`.
double startUntil(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                  const QString& marker) {
    QProcess p;
    p.setProcessEnvironment(env);
    QString err;
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    p.waitForStarted();
    while (!err.contains(marker) && t.elapsed() < 60000) {
        p.waitForReadyRead(50);
        err += p.readAllStandardError();
    }
    double seconds = double(t.nsecsElapsed()) / 1e9;
    p.terminate();
    if (!p.waitForFinished(10000)) p.kill();
    p.waitForFinished();
    return seconds;
}

// The environment of a measured launch: offscreen, in `dir`, on the seeded demo.
QProcessEnvironment launchEnvironment(const ScratchDir& dir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("DIDID_DATA_DIR", QString::fromStdString((dir.path() / "data").string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir.path() / "config").string()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.path().string()));
    env.insert("DIDID_SKIP_ONBOARDING", "1");
    env.insert("DIDID_SEED_DEMO", "1");
    return env;
}

// The application until `marker` against a bare Qt Quick window's first frame.
void launchRatio(benchmark::State& state, const QString& marker) {
    guiApp();
    ScratchDir dir;
    auto env = launchEnvironment(dir);
    QString didid = QString::fromStdString(didid::test::besideExecutable(DIDID_APP_RELPATH));
    // The first start seeds the demo; the measured ones find it.
    startUntil(didid, {}, env, "didid: ready");
    double app = 0, bare = 0;
    for (auto _ : state) {
        app += startUntil(didid, {}, env, marker);
        bare += startUntil(QStringLiteral(DIDID_BARE_WINDOW_PATH), {}, env, "bare: ready");
    }
    state.counters["didid_s"] = app / double(state.iterations());
    state.counters["bare_s"] = bare / double(state.iterations());
    state.counters["ratio"] = bare > 0 ? app / bare : 0;
}

void BM_ColdStartRatio(benchmark::State& state) { launchRatio(state, "didid: ready"); }

// The window's first frame on the seeded demo against a bare Qt Quick window's.
void BM_FirstFrameRatio(benchmark::State& state) { launchRatio(state, "didid: first frame"); }

// The visible items of `root`'s tree made from the QML type `type`.
int visibleItemsOf(QQuickItem* root, const char* type) {
    int n = 0;
    for (auto* child : root->childItems()) {
        if (!child->isVisible()) continue;
        if (QByteArray(child->metaObject()->className()).startsWith(type)) ++n;
        n += visibleItemsOf(child, type);
    }
    return n;
}

// The main window on the demo workspace while four employees stream text, their sidebar
// rows showing them at work: the longest pass of the main thread's loop, which lays out
// and draws the window (the offscreen platform renders on the main thread). Goal: no
// frame over 16 ms.
void BM_WindowWhileStreaming(benchmark::State& state) {
    UiOffice office(true, true);
    auto& model = *office.model;
    bool ready = false;
    model.start([&] { ready = true; });
    while (!ready) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QQmlApplicationEngine qml;
    page_context::install(qml, &model);
    qml.addImportPath(QStringLiteral("qrc:/"));
    qml.load(QUrl(QStringLiteral("qrc:/Didid/Main.qml")));
    auto* window = qml.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(qml.rootObjects().first());
    if (!window) {
        state.SkipWithError("the main window could not be loaded");
        return;
    }
    // The desk of the first workspace, past the workspace picker.
    model.enterWorkspace(office.firstCompany());
    int frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++frames; });
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    std::vector<std::string> people;
    for (const auto& e : model.snap().employees)
        if (people.size() < 4 && !e.firedAt) people.push_back(e.id);
    // At work, as a running turn marks them.
    auto setStatus = [&](EmployeeStatus status) {
        model.db()->write([&](Connection& c) {
            for (const auto& id : people) {
                auto e = Q::employee(c, id);
                e->status = status;
                e->statusChangedAt = systemClock().now();
                c.update(*e);
            }
        });
    };
    setStatus(EmployeeStatus::working);
    QElapsedTimer shown;
    shown.start();
    while (visibleItemsOf(window->contentItem(), "TypingDots") < int(people.size()) && shown.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    int rows = visibleItemsOf(window->contentItem(), "TypingDots");
    if (rows < int(people.size())) {
        state.SkipWithError("the streaming employees' rows are not on screen");
        return;
    }
    auto feed = model.engine()->live();
    double longestMs = 0;
    int streamedFrames = 0;
    for (auto _ : state) {
        for (const auto& id : people) feed->send({LiveEvent::TurnStarted{id, id + "-bench"}});
        int before = frames;
        std::atomic<bool> done{false};
        std::thread sender([&] {
            for (int i = 0; i < 400; ++i) {
                for (const auto& id : people) feed->send({LiveEvent::PartialText{id, id + "-bench", "word "}});
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            done = true;
        });
        QElapsedTimer pass;
        while (!done) {
            pass.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            longestMs = std::max(longestMs, double(pass.nsecsElapsed()) / 1e6);
        }
        sender.join();
        for (const auto& id : people) feed->send({LiveEvent::TurnEnded{id, id + "-bench"}});
        QCoreApplication::processEvents();
        streamedFrames += frames - before;
    }
    setStatus(EmployeeStatus::idle);
    state.counters["longest_ms"] = longestMs;
    state.counters["frames"] = double(streamedFrames) / double(state.iterations());
    state.counters["working_rows"] = double(rows);
    qml.clearComponentCache();
    delete window;
}

// A conversation's page as a busy employee leaves it: runs of a wake, text, thinking, groups
// of tool calls with outputs of a few hundred bytes, and a sub-agent with calls of its own.
std::vector<RunEvent> turnPage(size_t count) {
    std::vector<RunEvent> page;
    page.reserve(count);
    const std::string output(400, 'o');
    int64_t id = 0;
    auto add = [&](const std::string& run, RunEventKind kind, std::optional<std::string> use = std::nullopt,
                   std::optional<std::string> parent = std::nullopt, std::string text = "text") {
        RunEvent e;
        e.id = ++id;
        e.runId = run;
        e.employeeId = "emp";
        e.kind = kind;
        e.ts = fromMillis(1'700'000'000'000 + id * 1000);
        e.toolName = kind == RunEventKind::toolUse ? std::optional<std::string>(id % 9 == 0 ? "Task" : "Read")
                                                   : std::nullopt;
        e.toolUseId = std::move(use);
        e.parentToolUseId = std::move(parent);
        e.text = std::move(text);
        page.push_back(std::move(e));
    };
    for (int run = 0; page.size() < count; ++run) {
        std::string r = "run-" + std::to_string(run);
        add(r, RunEventKind::wake, std::nullopt, std::nullopt, "<didid-wake>\n[msg 1] DONE from Sam\nSubject: Hi");
        add(r, RunEventKind::thinking);
        add(r, RunEventKind::assistantText);
        for (int call = 0; call < 8 && page.size() + 4 < count; ++call) {
            std::string use = r + "-u" + std::to_string(call);
            add(r, RunEventKind::toolUse, use, std::nullopt, R"({"file_path":"/src/a.cpp"})");
            if (call == 4) {
                SubagentEvent started;
                started.toolUseId = use;
                started.description = "Survey";
                add(r, RunEventKind::subagent, std::nullopt, std::nullopt, started.json());
                add(r, RunEventKind::toolUse, use + "-c", use, R"({"pattern":"x"})");
                add(r, RunEventKind::toolResult, use + "-c", use, output);
                add(r, RunEventKind::assistantText, std::nullopt, use);
            }
            add(r, RunEventKind::toolResult, use, std::nullopt, output);
        }
        add(r, RunEventKind::assistantText);
        add(r, RunEventKind::result, std::nullopt, std::nullopt, "success");
    }
    page.resize(count);
    return page;
}

void BM_ChatTurnBuild(benchmark::State& state) {
    auto page = turnPage(static_cast<size_t>(state.range(0)));
    size_t turns = 0;
    for (auto _ : state) {
        auto built = ChatTurn::build(page);
        turns = built.size();
        benchmark::DoNotOptimize(built);
    }
    state.counters["turns"] = double(turns);
}


// A streaming turn on a full page of 300: each delivery adds one line and the oldest goes.
// The turns brought up to date (arg 1) against built again from the page (arg 0).
void BM_ChatTurnStreamingDelivery(benchmark::State& state) {
    const bool advance = state.range(0) == 1;
    TranscriptPage page;
    int64_t next = 1;
    auto line = [&] {
        RunEvent e;
        e.id = next++;
        e.runId = "run";
        e.kind = RunEventKind::assistantText;
        e.text = "Line " + std::to_string(*e.id) + ": checked the module and moved on to the next file.";
        return e;
    };
    std::vector<RunEvent> first;
    for (int i = 0; i < 300; ++i) first.push_back(line());
    page.take({true, std::move(first)}, 300);
    auto turns = ChatTurn::build(page.events);
    for (auto _ : state) {
        std::vector<RunEvent> dropped;
        page.take({false, {line()}}, 300, &dropped);
        if (!advance || !ChatTurn::advance(turns, page.events, 1, dropped)) turns = ChatTurn::build(page.events);
        benchmark::DoNotOptimize(turns);
    }
    state.counters["items"] = double(turns.front().items.size());
}

// A 3,000-event office conversation of one employee in a real database, for the
// transcript's reads.
struct ChatTranscriptOffice {
    ChatTranscriptOffice() {
        auto& service = *office.model->engine()->service();
        auto company = service.createCompany("Transcript Co", "", SpaceTheme::defaultTheme(), std::string("Chief"),
                                             "divozo-opus-5-5", "Main", std::nullopt);
        companyId = company.id;
        employee = *company.chiefOfStaffId;
        office.model->db()->write([&](Connection& c) {
            project = Q::defaultProject(c, company.id)->id;
            auto record = SessionRecord::make({.employeeId = employee, .scope = SessionScope::main, .cwd = "/tmp",
                                               .model = "divozo-opus-5-5", .promptHash = "", .projectId = project});
            c.insert(record);
            session = record.id;
            for (auto e : turnPage(3000)) {
                e.id.reset();
                e.employeeId = employee;
                e.sessionId = session;
                c.insert(e);
                lastRun = e.runId;
            }
        });
    }
    // One more event of the last run; its id.
    int64_t addEvent() {
        return office.model->db()->write([&](Connection& c) {
            auto e = RunEvent::make({.runId = lastRun, .employeeId = employee, .seq = ++seq,
                                     .kind = RunEventKind::assistantText, .text = "one more line",
                                     .sessionId = session});
            c.insert(e);
            return Q::maxRunEventId(c, employee).value_or(0);
        });
    }
    UiOffice office{false};
    std::string companyId, employee, project, session, lastRun;
    int64_t seq = 100000;
};

ChatTranscriptOffice& chatTranscriptOffice() {
    static auto* office = new ChatTranscriptOffice();
    return *office;
}

// A new event reaching a held page of 300: the read of what came after the last event
// held, and the merge (goal: under 5 ms).
void BM_TranscriptFetchAndMerge(benchmark::State& state) {
    auto& t = chatTranscriptOffice();
    auto db = t.office.model->db();
    TranscriptReader reader(t.employee, std::nullopt, t.project, 300);
    TranscriptPage page;
    page.take(db->read([&](Connection& c) { return reader.read(c); }), 300);
    for (auto _ : state) {
        state.PauseTiming();
        t.addEvent();
        state.ResumeTiming();
        page.take(db->read([&](Connection& c) { return reader.read(c); }), 300);
        benchmark::DoNotOptimize(page);
    }
    state.counters["events"] = double(page.events.size());
}

// A whole page read again (goal at 3,000 rows: under 30 ms).
void BM_TranscriptWholePage(benchmark::State& state) {
    auto& t = chatTranscriptOffice();
    auto db = t.office.model->db();
    size_t rows = 0;
    for (auto _ : state) {
        auto page = db->read([&](Connection& c) { return Q::officeTranscript(c, t.employee, t.project, state.range(0)); });
        rows = page.size();
        benchmark::DoNotOptimize(page);
    }
    state.counters["rows"] = double(rows);
}

// From a committed event to the transcript's rows rebuilt on the main thread, with a page
// of 300 open (the observation's pacing included).
void BM_TranscriptDelivery(benchmark::State& state) {
    auto& t = chatTranscriptOffice();
    auto& model = *t.office.model;
    model.enterWorkspace(t.companyId);
    auto settle = [&](const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    };
    settle([&] { return model.currentProject() != nullptr; });
    TranscriptModel transcript(&model, model.office());
    transcript.setConversation(t.employee, std::nullopt);
    if (!settle([&] { return transcript.loaded() && !transcript.events().empty(); })) {
        state.SkipWithError("the page never arrived");
        return;
    }
    for (auto _ : state) {
        int64_t id = t.addEvent();
        if (!settle([&] { return *transcript.events().back().id == id; })) {
            state.SkipWithError("an event never arrived");
            return;
        }
    }
    state.counters["rows"] = double(transcript.rows().size());
}

// ---- The employee page's chat in the main window

// The first item of `root`'s tree named `name` that is visible, or none.
QQuickItem* visibleNamed(QQuickItem* root, const QString& name) {
    for (auto* child : root->childItems()) {
        if (!child->isVisible()) continue;
        if (child->objectName() == name) return child;
        if (auto* found = visibleNamed(child, name)) return found;
    }
    return nullptr;
}

int visibleNamedCount(QQuickItem* root, const QString& name) {
    int n = 0;
    for (auto* child : root->childItems()) {
        if (!child->isVisible()) continue;
        if (child->objectName() == name) ++n;
        n += visibleNamedCount(child, name);
    }
    return n;
}

// Where the main thread's loop begins each pass: the dispatcher says so before it polls
// (awake for a pass that may not wait, aboutToBlock for one that may). The time between two
// is a pass: what a key pressed meanwhile waits at most.
class LoopPasses {
public:
    LoopPasses() {
        clock_.start();
        auto* dispatcher = QAbstractEventDispatcher::instance();
        awake_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher, [this] { pass(); },
                                  Qt::DirectConnection);
        blocking_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher,
                                     [this] { pass(); }, Qt::DirectConnection);
    }
    ~LoopPasses() {
        QObject::disconnect(awake_);
        QObject::disconnect(blocking_);
    }
    LoopPasses(const LoopPasses&) = delete;
    LoopPasses& operator=(const LoopPasses&) = delete;

    // Called inside a pass: the hold runs from here to the start of the next pass, and the
    // longest pass is counted from this one on.
    void markNavigation() {
        navigatedAt_ = clock_.nsecsElapsed();
        navigatedCpu_ = threadCpuNs();
        holdMs_ = -1;
        longestMs_ = double(navigatedAt_ - passBegan_) / 1e6;
        counting_ = true;
    }
    void stopCounting() { counting_ = false; }
    // While set, a nested pass (a synthetic click's own processEvents) is no pass of the
    // loop: the outer one goes on.
    void setNested(bool nested) { nested_ = nested; }
    // Negative until the next pass began.
    double holdMs() const { return holdMs_; }
    double holdCpuMs() const { return holdCpuMs_; }
    double longestMs() const { return longestMs_; }

private:
    static qint64 threadCpuNs() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    void pass() {
        if (nested_) return;
        const qint64 now = clock_.nsecsElapsed();
        if (counting_) {
            if (holdMs_ < 0 && navigatedAt_ >= 0) {
                holdMs_ = double(now - navigatedAt_) / 1e6;
                holdCpuMs_ = double(threadCpuNs() - navigatedCpu_) / 1e6;
            }
            longestMs_ = std::max(longestMs_, double(now - passBegan_) / 1e6);
        }
        passBegan_ = now;
    }

    QElapsedTimer clock_;
    QMetaObject::Connection awake_, blocking_;
    qint64 passBegan_ = 0, navigatedAt_ = -1, navigatedCpu_ = 0;
    double holdMs_ = -1, holdCpuMs_ = 0, longestMs_ = 0;
    bool counting_ = false, nested_ = false;
};

// How long the GUI thread leaves work waiting: a thread posts a call to it every
// millisecond, and the longest any call waited is the longest stretch the thread was held
// (by its own work, or by waiting on the thread that draws). A pass of the loop does not
// serve: the glib dispatcher signals only as it is about to sleep, so its passes hold the
// sleep too. Each call's wait is kept with when it ran, counted from `since`.
class StallProbe {
public:
    StallProbe() : state_(std::make_shared<State>()), context_(std::make_unique<QObject>()) {
        thread_ = std::thread([state = state_, context = context_.get()] {
            while (state->running.load()) {
                const qint64 posted = now();
                QMetaObject::invokeMethod(
                    context,
                    [state, posted] {
                        const qint64 ran = now();
                        std::lock_guard<std::mutex> guard(state->lock);
                        // Only what it waited since the click counts.
                        if (state->since != 0 && ran > state->since)
                            state->waits.emplace_back(ran - state->since, ran - std::max(posted, state->since));
                    },
                    Qt::QueuedConnection);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~StallProbe() {
        state_->running = false;
        thread_.join();
    }
    StallProbe(const StallProbe&) = delete;
    StallProbe& operator=(const StallProbe&) = delete;

    static qint64 now() {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    void start(qint64 since) {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->since = since;
        state_->waits.clear();
    }
    // The longest wait of a call that ran by `untilMs` after `since`, or the first after it
    // (a stretch under way at that moment).
    double longestMs(double untilMs) const {
        std::lock_guard<std::mutex> guard(state_->lock);
        double longest = 0;
        for (const auto& [ran, waited] : state_->waits) {
            longest = std::max(longest, double(waited) / 1e6);
            if (double(ran) / 1e6 > untilMs) break;
        }
        return longest;
    }

private:
    struct State {
        std::atomic<bool> running{true};
        std::mutex lock;
        qint64 since = 0;
        std::vector<std::pair<qint64, qint64>> waits;
    };
    std::shared_ptr<State> state_;
    std::unique_ptr<QObject> context_;
    std::thread thread_;
};

// One opening of a chat: the hold from the navigation to the next pass of the loop (and the
// main thread's CPU in it), the longest pass from the navigation until a while after the
// first frame showing the rows, and that frame's time (negative when none came).
struct ChatOpenHold {
    double holdMs = -1, holdCpuMs = 0, longestMs = 0, paintMs = -1;
};

// Opens the employee's chat in the main window from inside a pass of the loop, as a click
// does, and runs the loop until `settleMs` after the first frame showing its rows (at most
// 20 s).
ChatOpenHold chatOpenHold(QQuickWindow* window, AppModel& model, const std::string& employee, int settleMs) {
    LoopPasses passes;
    QElapsedTimer t;
    ChatOpenHold out;
    auto painted = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (out.paintMs >= 0 || !t.isValid()) return;
        auto* list = visibleNamed(window->contentItem(), QStringLiteral("transcriptList"));
        if (list && list->property("count").toInt() > 0) out.paintMs = double(t.nsecsElapsed()) / 1e6;
    });
    QObject context;
    QMetaObject::invokeMethod(
        &context,
        [&] {
            t.start();
            passes.markNavigation();
            model.navigation().requestEmployeeTab(std::string("Chat"));
            model.navigation().navigate(Route::employee(employee));
        },
        Qt::QueuedConnection);
    QElapsedTimer waited;
    waited.start();
    while ((out.paintMs < 0 || !t.isValid() || t.elapsed() < out.paintMs + settleMs) && waited.elapsed() < paintLimitMs())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    passes.stopCounting();
    QObject::disconnect(painted);
    out.holdMs = passes.holdMs();
    out.holdCpuMs = passes.holdCpuMs();
    out.longestMs = passes.longestMs();
    return out;
}

// `count` finished turns of a question and a short reply (or one of about `replyBytes` of
// prose in paragraphs) in the employee's session.
void addDailyTurns(Connection& c, const std::string& employee, const std::string& session, int count,
                   size_t replyBytes = 0) {
    int64_t seq = 0;
    for (int turn = 0; turn < count; ++turn) {
        std::string run = "daily-" + std::to_string(turn);
        std::string reply = "Build " + std::to_string(turn) +
                            " moved the parser into its own library and fixed two flaky tests; "
                            "nothing else changed since the last green run.";
        for (int para = 0; reply.size() < replyBytes; ++para)
            reply += "\n\nParagraph " + std::to_string(para) +
                     ": the report reads the build logs, names the failing steps and what "
                     "changed since the last green run, with the files touched.";
        for (auto [kind, text] :
             {std::pair{RunEventKind::humanMessage, "What changed in build " + std::to_string(turn) + "?"},
              std::pair{RunEventKind::assistantText, std::move(reply)},
              std::pair{RunEventKind::result, std::string("success")}})
            c.insert(RunEvent::make({.runId = run, .employeeId = employee, .seq = ++seq, .kind = kind,
                                     .text = std::move(text), .sessionId = session}));
    }
}

// A workspace on the main window: the chief's office conversation of 3,000 events, three
// colleagues with short ones, and an archivist whose conversation holds one tool output of
// 5 MB. The agent tool is found but nothing runs it: the benchmark writes what the engine
// would (run events, live events).
struct ChatWindowDesk {
    ChatWindowDesk() {
        auto& model = *office.model;
        auto& service = *model.engine()->service();
        auto company = service.createCompany("Chat Co", "", SpaceTheme::defaultTheme(), std::string("Chief"),
                                             "divozo-opus-5-5", "Main", std::nullopt);
        companyId = company.id;
        people.push_back(*company.chiefOfStaffId);
        auto hire = [&](const char* name, const char* title) {
            HireSpec spec;
            spec.companyId = company.id;
            spec.name = name;
            spec.title = title;
            spec.reportsToId = company.chiefOfStaffId;
            spec.model = "divozo-sonnet-5-5";
            return service.hire(spec, Caller::human(), false).id;
        };
        for (const char* name : {"Ada Byte", "Ben Loop", "Cy Stack", "Dee Archive"}) people.push_back(hire(name, "Engineer"));
        for (const char* name : {"Eve Brief", "Fay Essay", "Gil Daily"}) writers.push_back(hire(name, "Writer"));
        archivist = people.back();
        people.pop_back();
        model.db()->write([&](Connection& c) {
            project = Q::defaultProject(c, company.id)->id;
            for (const auto& id : people) {
                auto record = SessionRecord::make({.employeeId = id, .scope = SessionScope::main, .cwd = "/tmp",
                                                   .model = "divozo-opus-5-5", .promptHash = "", .projectId = project});
                c.insert(record);
                sessions.push_back(record.id);
                for (auto e : turnPage(id == people.front() ? 3000 : 40)) {
                    e.id.reset();
                    e.employeeId = id;
                    e.sessionId = record.id;
                    c.insert(e);
                }
            }
            auto record = SessionRecord::make({.employeeId = archivist, .scope = SessionScope::main, .cwd = "/tmp",
                                               .model = "divozo-opus-5-5", .promptHash = "", .projectId = project});
            c.insert(record);
            const std::string huge(5 * 1024 * 1024, 'x');
            int64_t seq = 0;
            for (int turn = 0; turn < 4; ++turn) {
                std::string run = "archive-" + std::to_string(turn), use = run + "-bash";
                auto add = [&](RunEventKind kind, std::string text, std::optional<std::string> tool = std::nullopt,
                               std::optional<std::string> useId = std::nullopt) {
                    c.insert(RunEvent::make({.runId = run, .employeeId = archivist, .seq = ++seq, .kind = kind,
                                             .text = std::move(text), .toolName = std::move(tool),
                                             .toolUseId = std::move(useId), .sessionId = record.id}));
                };
                add(RunEventKind::wake, "<didid-wake>\n[msg 1] DONE from Chief\nSubject: Logs");
                add(RunEventKind::assistantText, "Reading the logs.");
                add(RunEventKind::toolUse, R"({"command":"cat build.log"})", std::string("Bash"), use);
                add(RunEventKind::toolResult, turn == 2 ? huge : std::string("ok"), std::nullopt, use);
                add(RunEventKind::assistantText, "The build log is long; nothing failed.");
                add(RunEventKind::result, "success");
            }
            // Each writer's conversation: one question and a reply of 2 KB, then of 1.2 MB,
            // in paragraphs of prose; the third's is 500 turns of a question and a short reply.
            for (size_t w = 0; w < writers.size(); ++w) {
                auto session = SessionRecord::make({.employeeId = writers[w], .scope = SessionScope::main,
                                                    .cwd = "/tmp", .model = "divozo-opus-5-5", .promptHash = "",
                                                    .projectId = project});
                c.insert(session);
                writerSessions.push_back(session.id);
                if (w == 2) {
                    addDailyTurns(c, writers[w], session.id, 500);
                    continue;
                }
                const size_t size = w == 0 ? 2 * 1024 : 1200 * 1024;
                std::string reply;
                for (int para = 0; reply.size() < size; ++para)
                    reply += "Paragraph " + std::to_string(para) +
                             ": the report reads the build logs, names the failing steps and what "
                             "changed since the last green run, with the files touched.\n\n";
                std::string run = "writer-" + std::to_string(w);
                int64_t seq = 0;
                for (auto [kind, text] : {std::pair{RunEventKind::humanMessage, std::string("Write the report.")},
                                          std::pair{RunEventKind::assistantText, reply},
                                          std::pair{RunEventKind::result, std::string("success")}})
                    c.insert(RunEvent::make({.runId = run, .employeeId = writers[w], .seq = ++seq, .kind = kind,
                                             .text = std::move(text), .sessionId = session.id}));
            }
        });
        page_context::install(qml, &model);
        bool ready = false;
        model.start([&] { ready = true; });
        while (!ready) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        qml.addImportPath(QStringLiteral("qrc:/"));
        qml.load(QUrl(QStringLiteral("qrc:/Didid/Main.qml")));
        window = qml.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(qml.rootObjects().first());
        if (!window) return;
        model.enterWorkspace(companyId);
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] { ++frames; });
        wait(1500);
    }
    ~ChatWindowDesk() {
        qml.clearComponentCache();
        delete window;
    }
    void wait(int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // From the floor to the employee's chat: the seconds until the first frame that shows
    // the conversation's rows; negative when none came.
    double openChat(const std::string& employee) {
        auto& model = *office.model;
        model.navigation().navigate(Route::page(Route::Kind::floor));
        wait(400);
        QElapsedTimer t;
        double paintedMs = -1;
        auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
            if (paintedMs >= 0) return;
            auto* list = visibleNamed(window->contentItem(), QStringLiteral("transcriptList"));
            if (list && list->property("count").toInt() > 0) paintedMs = double(t.nsecsElapsed()) / 1e6;
        });
        t.start();
        model.navigation().requestEmployeeTab(std::string("Chat"));
        model.navigation().navigate(Route::employee(employee));
        while (paintedMs < 0 && t.elapsed() < paintLimitMs()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QObject::disconnect(connection);
        return paintedMs;
    }

    // From the floor to the employee's chat, as openChat, the navigation made inside a pass
    // of the loop as a click is: the hold from the navigation to the loop's next pass, the
    // longest pass until `settleMs` after the first frame showing the rows (what is made
    // after that frame counts too), and that frame's time; negative when none came.
    ChatOpenHold openChatHold(const std::string& employee, int settleMs = 1000) {
        auto& model = *office.model;
        model.navigation().navigate(Route::page(Route::Kind::floor));
        wait(400);
        return chatOpenHold(window, model, employee, settleMs);
    }

    UiOffice office{false, true};
    std::string companyId, project, archivist;
    // Two writers: a short reply and a very long one.
    std::vector<std::string> writers, writerSessions;
    // The chief first, whose conversation is the long one.
    std::vector<std::string> people, sessions;
    QQmlApplicationEngine qml;
    QQuickWindow* window = nullptr;
    int frames = 0;
};

// The chief's conversation of 3,000 events opened on the employee page (its first page of
// 300 events painted), then four employees, the chief among them, stream at once: live text
// every 5 ms and a tool call every 250 ms each, the tool calls written as run events as
// the engine writes them and announced live. The live events reach the live state in the
// batches the engine's feed is carried in. Reports the first paint, the main thread's work
// per live batch (mean and longest; the open transcript redraws its streamed text at its own
// pace after a batch, which the frames and passes below include), the longest frame (from its start to its swap: layout,
// sync and drawing, all on the main thread on the offscreen platform), the longest gap
// between two frames, and the longest pass of the loop (which can hold two frames).
void BM_EmployeeChatWhileStreaming(benchmark::State& state) {
    ChatWindowDesk desk;
    if (!desk.window) {
        state.SkipWithError("the main window could not be loaded");
        return;
    }
    auto& model = *desk.office.model;
    auto db = model.db();
    auto feed = std::make_shared<LiveFeed>();
    QObject context;
    auto anchor = MainAnchor::make(&context);
    std::vector<double> batchMs;
    LiveBridge bridge(feed, anchor, [&](const std::vector<LiveEvent>& events) {
        QElapsedTimer t;
        t.start();
        for (const auto& e : events) model.liveState().handleLive(e);
        batchMs.push_back(double(t.nsecsElapsed()) / 1e6);
    });
    auto setStatus = [&](EmployeeStatus status) {
        db->write([&](Connection& c) {
            for (const auto& id : desk.people) {
                auto e = Q::employee(c, id);
                e->status = status;
                e->statusChangedAt = systemClock().now();
                c.update(*e);
            }
        });
    };
    double firstPaintMs = 0, firstPaintLongestMs = 0, longestMs = 0, longestFrameMs = 0, longestGapMs = 0;
    int streamedFrames = 0, round = 0;
    for (auto _ : state) {
        double painted = desk.openChat(desk.people.front());
        if (painted < 0) {
            state.SkipWithError("the conversation was never painted");
            break;
        }
        firstPaintMs += painted;
        firstPaintLongestMs = std::max(firstPaintLongestMs, painted);
        desk.wait(500);

        setStatus(EmployeeStatus::working);
        const std::string run = "stream-" + std::to_string(round++);
        for (size_t i = 0; i < desk.people.size(); ++i) {
            db->write([&](Connection& c) {
                c.insert(RunEvent::make({.runId = run, .employeeId = desk.people[i], .kind = RunEventKind::wake,
                                         .text = "<didid-wake>\n[msg 1] REQUEST from the CEO\nSubject: Go",
                                         .sessionId = desk.sessions[i]}));
            });
            feed->send({LiveEvent::TurnStarted{desk.people[i], desk.sessions[i]}});
        }
        int before = desk.frames;
        std::atomic<bool> done{false};
        std::thread sender([&] {
            for (int tick = 0; tick < 400; ++tick) {
                for (size_t i = 0; i < desk.people.size(); ++i) {
                    const auto& id = desk.people[i];
                    const auto& session = desk.sessions[i];
                    if (tick % 50 == 0) {
                        std::string use = run + "-" + std::to_string(i) + "-" + std::to_string(tick);
                        std::string input = R"({"file_path":"/src/file)" + std::to_string(tick) + R"(.cpp"})";
                        db->write([&](Connection& c) {
                            c.insert(RunEvent::make({.runId = run, .employeeId = id, .kind = RunEventKind::toolUse,
                                                     .text = input, .toolName = std::string("Read"),
                                                     .toolUseId = use, .sessionId = session}));
                            c.insert(RunEvent::make({.runId = run, .employeeId = id, .kind = RunEventKind::toolResult,
                                                     .text = std::string(400, 'o'), .toolUseId = use,
                                                     .sessionId = session}));
                        });
                        feed->send({LiveEvent::ToolActivity{id, session, "Read", input}});
                    }
                    feed->send({LiveEvent::PartialText{id, session, "word "}});
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            done = true;
        });
        QElapsedTimer pass, frameClock;
        frameClock.start();
        qint64 frameBegan = -1, lastSwap = -1;
        auto began = QObject::connect(desk.window, &QQuickWindow::beforeFrameBegin, desk.window,
                                      [&] { frameBegan = frameClock.nsecsElapsed(); }, Qt::DirectConnection);
        auto swapped = QObject::connect(desk.window, &QQuickWindow::frameSwapped, desk.window, [&] {
            const qint64 now = frameClock.nsecsElapsed();
            if (frameBegan >= 0) longestFrameMs = std::max(longestFrameMs, double(now - frameBegan) / 1e6);
            if (lastSwap >= 0) longestGapMs = std::max(longestGapMs, double(now - lastSwap) / 1e6);
            lastSwap = now;
            frameBegan = -1;
        });
        while (!done) {
            pass.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            longestMs = std::max(longestMs, double(pass.nsecsElapsed()) / 1e6);
        }
        QObject::disconnect(began);
        QObject::disconnect(swapped);
        sender.join();
        for (size_t i = 0; i < desk.people.size(); ++i) {
            db->write([&](Connection& c) {
                c.insert(RunEvent::make({.runId = run, .employeeId = desk.people[i], .kind = RunEventKind::result,
                                         .text = "success", .sessionId = desk.sessions[i]}));
            });
            feed->send({LiveEvent::TurnEnded{desk.people[i], desk.sessions[i]}});
        }
        QCoreApplication::processEvents();
        streamedFrames += desk.frames - before;
        setStatus(EmployeeStatus::idle);
        desk.wait(300);
    }
    double total = 0, longestBatch = 0;
    for (double ms : batchMs) {
        total += ms;
        longestBatch = std::max(longestBatch, ms);
    }
    auto n = double(state.iterations());
    state.counters["first_paint_ms"] = firstPaintMs / n;
    state.counters["first_paint_max_ms"] = firstPaintLongestMs;
    state.counters["batches"] = double(batchMs.size()) / n;
    state.counters["batch_mean_ms"] = batchMs.empty() ? 0 : total / double(batchMs.size());
    state.counters["batch_max_ms"] = longestBatch;
    state.counters["longest_frame_ms"] = longestFrameMs;
    state.counters["longest_gap_ms"] = longestGapMs;
    state.counters["longest_pass_ms"] = longestMs;
    state.counters["frames"] = double(streamedFrames) / n;
    state.counters["dropped"] = double(bridge.dropped());
    anchor->clear();
}

// The archivist's conversation, one of whose tool calls returned 5 MB, opened on the
// employee page with that call closed: the seconds to the first frame showing it.
void BM_EmployeeChatHugeToolOutput(benchmark::State& state) {
    ChatWindowDesk desk;
    if (!desk.window) {
        state.SkipWithError("the main window could not be loaded");
        return;
    }
    double total = 0, longest = 0;
    int outputsShown = 0;
    for (auto _ : state) {
        double painted = desk.openChat(desk.archivist);
        if (painted < 0) {
            state.SkipWithError("the conversation was never painted");
            break;
        }
        total += painted;
        longest = std::max(longest, painted);
        outputsShown = std::max(outputsShown, visibleNamedCount(desk.window->contentItem(), QStringLiteral("toolOutput")));
    }
    state.counters["first_paint_ms"] = total / double(state.iterations());
    state.counters["first_paint_max_ms"] = longest;
    // Zero: the output is drawn only when its call is opened.
    state.counters["outputs_shown"] = double(outputsShown);
}

// An employee's conversation opened on the employee page from the Floor: with a reply of
// 2 KB (arg 0), of 1.2 MB (arg 1), or 500 turns (arg 2). Reports the hold from the
// navigation to the main thread's next pass of its loop (median, longest, and the thread's
// CPU in the longest), the longest pass until a second after the first frame showing the
// rows (made after that frame or not), and that frame. Goal: holds under 50 ms.
void BM_EmployeeChatOpenHold(benchmark::State& state) {
    ChatWindowDesk desk;
    if (!desk.window) {
        state.SkipWithError("the main window could not be loaded");
        return;
    }
    const std::string& writer = desk.writers[size_t(state.range(0))];
    std::vector<double> holds, passes;
    double painted = 0, longestCpu = 0, longestHold = -1;
    for (auto _ : state) {
        auto open = desk.openChatHold(writer);
        if (open.paintMs < 0 || open.holdMs < 0) {
            state.SkipWithError("the conversation was never painted");
            break;
        }
        holds.push_back(open.holdMs);
        passes.push_back(open.longestMs);
        if (open.holdMs > longestHold) {
            longestHold = open.holdMs;
            longestCpu = open.holdCpuMs;
        }
        painted += open.paintMs;
    }
    if (holds.empty()) return;
    std::sort(holds.begin(), holds.end());
    std::sort(passes.begin(), passes.end());
    state.counters["hold_median_ms"] = holds[holds.size() / 2];
    state.counters["hold_max_ms"] = holds.back();
    state.counters["hold_max_cpu_ms"] = longestCpu;
    state.counters["pass_max_ms"] = passes.back();
    state.counters["first_paint_ms"] = painted / double(holds.size());
    static const char* const labels[] = {"2 KB", "1.2 MB", "500 turns"};
    state.SetLabel(labels[state.range(0)]);
}

// Eight employees at work in the main window, each with 200 finished turns in its office
// conversation and a turn played by the stand-in of the agent tool for about a minute: per
// agent 20 groups a second, each three streamed pieces of text, the text, a tool call (Read
// or Bash on a file) and its result, as the engine stores and announces them. The chief and
// seven hires; nothing else runs.
struct StreamingChatDesk {
    static constexpr int kAgents = 8;

    // Each employee's office conversation holds `historyTurns` finished turns, their replies
    // of about `replyBytes` (short ones by default); `quietCount` more, who do not work, hold
    // one finished turn of a 2 KB reply each (`quiet`).
    explicit StreamingChatDesk(int historyTurns = 200, size_t replyBytes = 0, int quietCount = 0) {
        writeScenario(dir.path() / "scenario.json");
        settings = std::make_unique<AppSettings>(QString::fromStdString((dir.path() / "settings.ini").string()));
        StartEnvironment env;
        env.dataDir = (dir.path() / "data").string();
        env.skipOnboarding = "1";
        BootstrapOptions options;
        const std::string standin = didid::test::besideExecutable(DIDID_STANDIN_RELPATH);
        const std::string scenario = (dir.path() / "scenario.json").string();
        options.locate = [standin, scenario](const std::map<std::string, std::string>&) {
            ToolPaths tools("/usr/bin:/bin", standin);
            tools.extraEnv = {{"DIVOZO_SCENARIO", scenario}};
            return tools;
        };
        model = bootstrap(*settings, env, options);
        bool ready = false;
        model->start([&] { ready = true; });
        while (!ready) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        model->engine()->updateSettings([](RuntimeSettings& s) {
            s.maxConcurrentAgents = std::max<int64_t>(s.maxConcurrentAgents, kAgents + 2);
        });
        auto& service = *model->engine()->service();
        auto company = service.createCompany("Switch Co", "", SpaceTheme::defaultTheme(), std::string("Chief"),
                                             "divozo-sonnet-5-5", "Main", std::nullopt);
        companyId = company.id;
        people.push_back(*company.chiefOfStaffId);
        for (auto& id : hireEngineers(service, company, 1, kAgents)) people.push_back(std::move(id));
        quiet = hireEngineers(service, company, kAgents, kAgents + quietCount);
        // Each with a history of finished turns in its office conversation, which the
        // agent's turn then resumes.
        model->db()->write([&](Connection& c) {
            const auto project = Q::defaultProject(c, companyId)->id;
            for (const auto& id : people) {
                auto record = SessionRecord::make({.employeeId = id, .scope = SessionScope::main, .cwd = "/tmp",
                                                   .model = "divozo-sonnet-5-5", .promptHash = "",
                                                   .projectId = project});
                c.insert(record);
                addDailyTurns(c, id, record.id, historyTurns, replyBytes);
            }
            for (const auto& id : quiet) {
                auto record = SessionRecord::make({.employeeId = id, .scope = SessionScope::main, .cwd = "/tmp",
                                                   .model = "divozo-sonnet-5-5", .promptHash = "",
                                                   .projectId = project});
                c.insert(record);
                addDailyTurns(c, id, record.id, 1, 2048);
            }
        });
        page_context::install(qml, model.get());
        qml.addImportPath(QStringLiteral("qrc:/"));
        qml.load(QUrl(QStringLiteral("qrc:/Didid/Main.qml")));
        window = qml.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(qml.rootObjects().first());
        if (!window) return;
        window->resize(1320, 840);
        window->show();
        model->enterWorkspace(companyId);
        bench::spinFor(1500);
    }
    ~StreamingChatDesk() {
        qml.clearComponentCache();
        delete window;
    }

    // Every employee told to work; true once all their turns run (at most 60 s).
    bool startWork() {
        for (const auto& id : people) model->conversations().chat(id, "Work on it.", std::nullopt);
        QElapsedTimer t;
        t.start();
        while (running() < people.size() && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return running() >= people.size();
    }
    size_t running() const { return model->liveState().live().runningSessions.size(); }

    static void writeScenario(const std::filesystem::path& file) {
        using Json = nlohmann::json;
        Json turn = Json::array();
        for (int i = 0; i < 1300; ++i) {
            const std::string name = "src/module" + std::to_string(i % 40) + "/Part" + std::to_string(i) + ".cpp";
            const bool read = i % 2 == 0;
            Json input = read ? Json{{"file_path", "/work/" + name}}
                              : Json{{"command", "grep -n TODO /work/" + name}, {"description", "Find the open points"}};
            const std::string use = "toolu_${session_id}_" + std::to_string(i);
            turn.push_back({{"sleep", 9}, {"partial", "Now "}});
            turn.push_back({{"sleep", 9}, {"partial", "looking at "}});
            turn.push_back({{"sleep", 9}, {"partial", name + "."}});
            turn.push_back({{"text", "Now looking at " + name + "."}});
            turn.push_back({{"out",
                             {{"type", "assistant"},
                              {"parent_tool_use_id", nullptr},
                              {"message",
                               {{"role", "assistant"},
                                {"content", Json::array({{{"type", "tool_use"},
                                                          {"id", use},
                                                          {"name", read ? "Read" : "Bash"},
                                                          {"input", input}}})}}}}}});
            turn.push_back({{"sleep", 19},
                            {"out",
                             {{"type", "user"},
                              {"parent_tool_use_id", nullptr},
                              {"message",
                               {{"role", "user"},
                                {"content", Json::array({{{"type", "tool_result"},
                                                          {"tool_use_id", use},
                                                          {"content", std::to_string(i) + "\tint part() { return " +
                                                                          std::to_string(i) + "; }\n"},
                                                          {"is_error", false}}})}}}}}});
        }
        turn.push_back({{"result", Json::object()}});
        std::ofstream(file) << Json{{"start", Json::array({{{"init", Json::object()}}})},
                                    {"turn", turn},
                                    {"eof", {{"lingerMs", 0}}}}
                                   .dump();
    }

    // The application before the QML engine below.
    QCoreApplication& app = guiApp();
    ScratchDir dir;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<AppModel> model;
    std::string companyId;
    std::vector<std::string> people, quiet;
    QQmlApplicationEngine qml;
    QQuickWindow* window = nullptr;
};

// The CEO switches from one working employee's chat to the next every 2 s while all eight
// stream (StreamingChatDesk). Reports, over the switches: the hold from the navigation to the
// next pass of the loop (median and longest, with the main thread's CPU in the longest), how
// many were over 50 ms, the longest pass of the loop within the 2 s after a switch, and the
// turns running when the switching ended. Goal: every hold under 50 ms.
void BM_EmployeeChatSwitchStreaming(benchmark::State& state) {
    StreamingChatDesk desk;
    if (!desk.window) {
        state.SkipWithError("the main window could not be loaded");
        return;
    }
    if (!desk.startWork()) {
        state.SkipWithError("the agents' turns did not all start");
        return;
    }
    const int switches = bench::smokeRun() ? 2 : 14;
    // The first chat open and its rows drawn before the switching begins.
    chatOpenHold(desk.window, *desk.model, desk.people.back(), 2000);
    std::vector<double> holds;
    double longestCpu = 0, longestPass = 0;
    int over50 = 0;
    size_t runningAtEnd = 0;
    for (auto _ : state) {
        for (int i = 0; i < switches; ++i) {
            auto open = chatOpenHold(desk.window, *desk.model, desk.people[size_t(i) % desk.people.size()], 0);
            // The rest of the 2 s on that chat, its passes counted as the switch's.
            LoopPasses after;
            after.markNavigation();
            QElapsedTimer t;
            t.start();
            const double spent = open.paintMs < 0 ? 0 : open.paintMs;
            while (t.elapsed() < 2000 - spent) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            after.stopCounting();
            if (open.holdMs < 0) {
                state.SkipWithError("a switch never reached the loop again");
                return;
            }
            if (holds.empty() || open.holdMs > *std::max_element(holds.begin(), holds.end()))
                longestCpu = open.holdCpuMs;
            holds.push_back(open.holdMs);
            if (open.holdMs > 50) ++over50;
            longestPass = std::max({longestPass, open.longestMs, after.longestMs()});
        }
        runningAtEnd = desk.running();
    }
    std::sort(holds.begin(), holds.end());
    state.counters["switches"] = double(holds.size());
    state.counters["hold_median_ms"] = holds[holds.size() / 2];
    state.counters["hold_max_ms"] = holds.back();
    state.counters["hold_max_cpu_ms"] = longestCpu;
    state.counters["over_50ms"] = double(over50);
    state.counters["pass_max_ms"] = longestPass;
    state.counters["running"] = double(runningAtEnd);
}

// The CEO opens a working employee's chat from the Floor with a real click, on the name in
// the sidebar (arg 0) or on the Floor card (arg 1), while all eight stream
// (StreamingChatDesk; each office conversation holds 500 turns whose replies are 2 KB), the
// pointer resting on the target a moment first; one switch after another, each from the
// Floor, to each employee in turn. Reports, over the switches (median and longest): the
// time from the click to the first frame that shows the employee's page (its header), to
// the first that shows its chat (rows and composer), the frames swapped until each, the
// hold from the click to the loop's next pass, and the longest pass from the click until a
// second after the chat showed. Goal: the chat in the first frame after the click, under
// 50 ms. For figures as on a
// small machine run it on two cores: `taskset -c 0,1 didid_bench --benchmark_filter=...`.
void BM_EmployeeChatOpenFromFloor(benchmark::State& state) {
    const bool fromCard = state.range(0) == 1;
    StreamingChatDesk desk(bench::smokeRun() ? 60 : 500, 2048);
    if (!desk.window) {
        state.SkipWithError("the main window could not be loaded");
        return;
    }
    if (!desk.startWork()) {
        state.SkipWithError("the agents' turns did not all start");
        return;
    }
    auto& model = *desk.model;
    QQuickWindow* window = desk.window;
    const int switches = bench::smokeRun() ? 2 : 16;
    // Whether the frame's tree shows the employee's page, and its chat's rows.
    auto pageShown = [&](const std::string& employee) {
        auto* page = visibleNamed(window->contentItem(), QStringLiteral("page"));
        return page && page->property("employeeId").toString().toStdString() == employee;
    };
    // The chat shown: its rows and its composer.
    auto rowsShown = [&] {
        auto* list = visibleNamed(window->contentItem(), QStringLiteral("transcriptList"));
        return list && list->property("count").toInt() > 0 &&
               visibleNamed(window->contentItem(), QStringLiteral("composerField"));
    };
    // A sidebar row's employee: a model's row object, or a plain entry.
    auto rowEmployee = [](QQuickItem* row) {
        QVariant entry = row->property("employee");
        if (entry.canConvert<QJSValue>()) entry = entry.value<QJSValue>().toVariant();
        if (auto* object = entry.value<QObject*>()) return object->property("id").toString().toStdString();
        return entry.toMap().value(QStringLiteral("id")).toString().toStdString();
    };
    // Whether the item lies wholly inside the window.
    auto inWindow = [&](QQuickItem* item) {
        const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        return item->width() > 0 && box.top() >= 0 && box.left() >= 0 && box.bottom() <= window->height() &&
               box.right() <= window->width();
    };
    // The item a click on the employee lands on: the sidebar row or the Floor card, when in sight.
    auto clickTarget = [&](const std::string& employee) -> QQuickItem* {
        if (fromCard) {
            auto* card = visibleNamed(window->contentItem(), QStringLiteral("floorCard_") + QString::fromStdString(employee));
            return card && inWindow(card) ? card : nullptr;
        }
        std::function<QQuickItem*(QQuickItem*)> row = [&](QQuickItem* root) -> QQuickItem* {
            for (auto* child : root->childItems()) {
                if (!child->isVisible()) continue;
                if (child->objectName() == QStringLiteral("employeeRow") && rowEmployee(child) == employee) return child;
                if (auto* found = row(child)) return found;
            }
            return nullptr;
        };
        auto* found = row(window->contentItem());
        return found && inWindow(found) ? found : nullptr;
    };
    // The waits sleep in the loop as the application's does (a spinning wait would take a
    // core from the agents and the engine), looking again after each frame and now and then.
    auto settle = [&](const std::function<bool()>& done, int limitMs) {
        if (done()) return true;
        QEventLoop loop;
        QTimer poll, limit;
        auto check = [&] {
            if (done()) loop.quit();
        };
        QObject::connect(window, &QQuickWindow::frameSwapped, &loop, check, Qt::QueuedConnection);
        QObject::connect(&poll, &QTimer::timeout, &loop, check);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        poll.start(25);
        limit.setSingleShot(true);
        limit.start(limitMs);
        loop.exec();
        return done();
    };
    auto rest = [&](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    // The employees the Floor shows in sight (the window is not scrolled).
    model.navigation().navigate(Route::page(Route::Kind::floor));
    rest(1000);
    std::vector<std::string> targets;
    for (const auto& id : desk.people)
        if (clickTarget(id)) targets.push_back(id);
    if (targets.empty()) {
        state.SkipWithError("the Floor shows no employee to click");
        return;
    }
    std::vector<double> toPage, toRows, framesToPage, frames, holds, passes;
    for (auto _ : state) {
        for (int i = 0; i < switches; ++i) {
            const std::string& employee = targets[size_t(i) % targets.size()];
            model.navigation().navigate(Route::page(Route::Kind::floor));
            QQuickItem* target = nullptr;
            if (!settle([&] { return !pageShown(employee) && (target = clickTarget(employee)) != nullptr; }, 20000)) {
                state.SkipWithError("the Floor never showed the employee to click");
                return;
            }
            // The Floor drawn and at rest as a person sees it, the pointer resting on the target.
            rest(600);
            target = clickTarget(employee);
            if (!target) {
                state.SkipWithError("the employee to click went away");
                return;
            }
            const QPoint at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
            QTest::mouseMove(window, at);
            rest(300);

            LoopPasses loop;
            QElapsedTimer clock;
            double pageMs = -1, rowsMs = -1;
            int swapped = 0, swappedToPage = -1, swappedToRows = -1;
            auto painted = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
                if (!clock.isValid()) return;
                ++swapped;
                if (pageMs < 0 && pageShown(employee)) {
                    pageMs = double(clock.nsecsElapsed()) / 1e6;
                    swappedToPage = swapped;
                }
                if (rowsMs < 0 && pageMs >= 0 && rowsShown()) {
                    rowsMs = double(clock.nsecsElapsed()) / 1e6;
                    swappedToRows = swapped;
                }
            });
            QObject context;
            QMetaObject::invokeMethod(
                &context,
                [&] {
                    clock.start();
                    loop.markNavigation();
                    loop.setNested(true);
                    QTest::mouseClick(window, Qt::LeftButton, {}, at);
                    loop.setNested(false);
                },
                Qt::QueuedConnection);
            settle([&] { return rowsMs >= 0 && clock.elapsed() > rowsMs + 1000; }, int(paintLimitMs()));
            loop.stopCounting();
            QObject::disconnect(painted);
            if (pageMs < 0 || rowsMs < 0 || loop.holdMs() < 0) {
                state.SkipWithError("the chat was never shown");
                return;
            }
            toPage.push_back(pageMs);
            toRows.push_back(rowsMs);
            framesToPage.push_back(double(swappedToPage));
            frames.push_back(double(swappedToRows));
            holds.push_back(loop.holdMs());
            passes.push_back(loop.longestMs());
        }
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    auto longest = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    state.counters["switches"] = double(toPage.size());
    state.counters["employees"] = double(targets.size());
    state.counters["page_median_ms"] = median(toPage);
    state.counters["page_max_ms"] = longest(toPage);
    state.counters["chat_median_ms"] = median(toRows);
    state.counters["chat_max_ms"] = longest(toRows);
    // 1: the page came in the first frame after the click.
    state.counters["frames_to_page_max"] = longest(framesToPage);
    state.counters["frames_to_chat_max"] = longest(frames);
    state.counters["hold_median_ms"] = median(holds);
    state.counters["hold_max_ms"] = longest(holds);
    state.counters["pass_max_ms"] = longest(passes);
    state.counters["running"] = double(desk.running());
    state.SetLabel(fromCard ? "Floor card" : "sidebar row");
}

// A click on an employee's sidebar row with "hello there" typed from it on, as a person
// does (its first three keys before the button is let go), while all eight stream
// (StreamingChatDesk: 500 turns of 2 KB replies each, and four quiet employees with one 2 KB
// reply). arg 0: from the Floor to a quiet employee's chat
// (0), to a working one's (1), from one working employee's chat to the next's (2), or so
// among three working employees only, each chat opened again within the last few (3); arg 1:
// one core kept busy by a spinning thread meanwhile. On the X platform (DIDID_BENCH_QPA=xcb,
// with xdotool on the path) the click and the keys go through the X server, as a person's
// do; otherwise they are sent into the window at once. 20 openings; for each the time from
// the click's press reaching the window to the first frame showing the page's header, to
// the first showing rows and the composer holding every key typed so far (ready: the chat
// takes what comes next), to the last key's arrival (the typing's own pace: xdotool takes
// some 100 ms for the eleven keys), and to the first showing rows and the composer holding
// every key typed (usable), the longest the GUI thread left work waiting until then
// (StallProbe), whether the first rows drawn were the conversation's end, and whether the
// keys were all in the opened chat's composer and none in the left one's draft. A frame
// counts as it is swapped, with what it showed as it was synchronized. Reports the median,
// 90th percentile and longest of each. Goals: header in the first frame under 33 ms, usable
// within 100 ms (median) and 150 ms (90th), no stretch over 33 ms, 20 of 20 keys kept. For
// figures as on a small machine: `taskset -c 0,1`.
void BM_EmployeeChatClickAndType(benchmark::State& state) {
    const int kind = int(state.range(0));
    const bool busy = state.range(1) != 0;
    StreamingChatDesk desk(bench::smokeRun() ? 60 : 500, 2048, 4);
    if (!desk.window) {
        state.SkipWithError("the main window could not be loaded");
        return;
    }
    if (!desk.startWork()) {
        state.SkipWithError("the agents' turns did not all start");
        return;
    }
    auto& model = *desk.model;
    QQuickWindow* window = desk.window;
    const QString typed = QStringLiteral("hello there");
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    const bool throughX = QGuiApplication::platformName() == QLatin1String("xcb") && !xdotool.isEmpty();
    const int openings = bench::smokeRun() ? 2 : 20;

    auto pageShown = [&](const std::string& employee) {
        auto* page = visibleNamed(window->contentItem(), QStringLiteral("page"));
        return page && page->property("employeeId").toString().toStdString() == employee &&
               visibleNamed(page, QStringLiteral("employeeName"));
    };
    auto fieldText = [&] {
        auto* field = visibleNamed(window->contentItem(), QStringLiteral("composerField"));
        return field ? field->property("text").toString() : QString();
    };
    auto rowsList = [&]() -> QQuickItem* {
        auto* list = visibleNamed(window->contentItem(), QStringLiteral("transcriptList"));
        return list && list->property("count").toInt() > 0 ? list : nullptr;
    };
    auto rowEmployee = [](QQuickItem* row) {
        QVariant entry = row->property("employee");
        if (entry.canConvert<QJSValue>()) entry = entry.value<QJSValue>().toVariant();
        if (auto* object = entry.value<QObject*>()) return object->property("id").toString().toStdString();
        return entry.toMap().value(QStringLiteral("id")).toString().toStdString();
    };
    auto rowOf = [&](const std::string& employee) -> QQuickItem* {
        std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* root) -> QQuickItem* {
            for (auto* child : root->childItems()) {
                if (!child->isVisible()) continue;
                if (child->objectName() == QStringLiteral("employeeRow") && rowEmployee(child) == employee) return child;
                if (auto* found = find(child)) return found;
            }
            return nullptr;
        };
        auto* row = find(window->contentItem());
        if (!row || row->width() <= 0) return nullptr;
        // Wholly in sight: inside the window and every clipping item above it.
        const QRectF box = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
        for (QQuickItem* up = row->parentItem(); up; up = up->parentItem())
            if (up->clip() && !up->mapRectToScene(QRectF(0, 0, up->width(), up->height())).contains(box)) return nullptr;
        return box.top() >= 0 && box.bottom() <= window->height() ? row : nullptr;
    };
    // Sleeps in the loop as the application's does, looking again after each frame.
    auto settle = [&](const std::function<bool()>& done, int limitMs) {
        if (done()) return true;
        QEventLoop loop;
        QTimer poll, limit;
        auto check = [&] {
            if (done()) loop.quit();
        };
        QObject::connect(window, &QQuickWindow::frameSwapped, &loop, check, Qt::QueuedConnection);
        QObject::connect(&poll, &QTimer::timeout, &loop, check);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        poll.start(25);
        limit.setSingleShot(true);
        limit.start(limitMs);
        loop.exec();
        return done();
    };
    auto rest = [&](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    auto draftOf = [&](const std::string& employee) {
        return model.settings().string("chatDraft." + employee + ".office").value_or("");
    };
    auto open = [&](const std::string& employee) {
        model.navigation().requestEmployeeTab(std::string("Chat"));
        model.navigation().navigate(Route::employee(employee));
        return settle([&] { return pageShown(employee) && rowsList() && fieldText().isEmpty(); }, 30000);
    };
    // The employees whose rows are in sight on the Floor.
    model.navigation().navigate(Route::page(Route::Kind::floor));
    rest(1000);
    std::vector<std::string> targets;
    for (const auto& id : kind == 0 ? desk.quiet : desk.people)
        if (rowOf(id)) targets.push_back(id);
    if (kind == 3 && targets.size() > 3) targets.resize(3);
    if (targets.size() < 2) {
        state.SkipWithError("the sidebar shows too few employees to click");
        return;
    }
    const bool switching = kind >= 2;

    std::atomic<bool> spinning{busy};
    std::thread spinner;
    if (busy)
        spinner = std::thread([&] {
            while (spinning.load(std::memory_order_relaxed)) {
            }
        });
    std::vector<double> headerMs, usableMs, stretchMs, framesToUsable, readyAtMs, lastKeyAtMs;
    int headerFirst = 0, kept = 0, leftBehind = 0, endFirst = 0;
    std::string error;
    for (auto _ : state) {
        for (int i = 0; i < openings && error.empty(); ++i) {
            const std::string& employee = targets[size_t(i) % targets.size()];
            const std::string left = switching ? targets[size_t(i + targets.size() - 1) % targets.size()] : std::string();
            if (switching) {
                if (!open(left)) {
                    error = "the chat to switch from never showed";
                    break;
                }
                if (auto* field = visibleNamed(window->contentItem(), QStringLiteral("composerField")))
                    field->forceActiveFocus();
            } else {
                model.navigation().navigate(Route::page(Route::Kind::floor));
            }
            QQuickItem* row = nullptr;
            if (!settle([&] { return !pageShown(employee) && (row = rowOf(employee)) != nullptr; }, 20000)) {
                error = "the sidebar never showed the employee to click";
                break;
            }
            rest(600);
            row = rowOf(employee);
            if (!row) {
                error = "the employee to click went away";
                break;
            }
            const QPoint at = row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint();
            const QPoint global = window->mapToGlobal(at);
            if (throughX)
                QProcess::execute(xdotool, {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                            QString::number(global.x()), QString::number(global.y())});
            else
                QTest::mouseMove(window, at);
            rest(300);

            StallProbe stalls;
            // What each frame showed is read as it is synchronized (the GUI thread waits
            // meanwhile) and timed as it is swapped, on the thread that draws: a frame counts
            // when it reaches the screen, not when the GUI thread next hears of it. Shared,
            // so a call already under way when the opening ends finds it alive.
            struct Frames {
                std::mutex lock;
                std::atomic<qint64> pressedAt{0};
                std::atomic<int> keysIn{0};
                bool closed = false;
                struct Shown {
                    bool page = false, rows = false, atEnd = false, composer = false;
                    QString text;
                    int keys = 0;
                } synced;
                bool haveSynced = false;
                int swapped = 0, swappedToRows = -1, swappedToPage = -1;
                bool firstRowsAtEnd = false, rowsSeen = false;
                double pageMs = -1, rowsMs = -1, readyMs = -1;
                static qint64 now() { return StallProbe::now(); }
                double sinceMs() const { return double(now() - pressedAt.load()) / 1e6; }
            };
            auto frames = std::make_shared<Frames>();
            QObject framesContext;
            QObject::connect(
                window, &QQuickWindow::beforeSynchronizing, &framesContext,
                [&, frames] {
                    std::lock_guard<std::mutex> guard(frames->lock);
                    if (frames->closed || frames->pressedAt.load() == 0) return;
                    Frames::Shown shown;
                    shown.page = pageShown(employee);
                    QQuickItem* list = shown.page ? rowsList() : nullptr;
                    shown.rows = list != nullptr;
                    shown.atEnd = list && list->property("atYEnd").toBool();
                    shown.composer = visibleNamed(window->contentItem(), QStringLiteral("composerField")) != nullptr;
                    shown.text = fieldText();
                    shown.keys = frames->keysIn.load();
                    frames->synced = shown;
                    frames->haveSynced = true;
                },
                Qt::DirectConnection);
            QObject::connect(
                window, &QQuickWindow::frameSwapped, &framesContext,
                [frames, &typed] {
                    std::lock_guard<std::mutex> guard(frames->lock);
                    if (frames->closed || frames->pressedAt.load() == 0 || !frames->haveSynced) return;
                    const double ms = frames->sinceMs();
                    const auto& shown = frames->synced;
                    ++frames->swapped;
                    if (frames->pageMs < 0 && shown.page) {
                        frames->pageMs = ms;
                        frames->swappedToPage = frames->swapped;
                    }
                    if (shown.rows && !frames->rowsSeen) {
                        frames->rowsSeen = true;
                        frames->firstRowsAtEnd = shown.atEnd;
                    }
                    if (frames->readyMs < 0 && shown.rows && shown.composer && shown.text == typed.left(shown.keys))
                        frames->readyMs = ms;
                    if (frames->rowsMs < 0 && shown.rows && shown.text == typed) {
                        frames->rowsMs = ms;
                        frames->swappedToRows = frames->swapped;
                    }
                },
                Qt::DirectConnection);
            double lastKeyMs = -1;
            // The clock starts as the press reaches the window. Watched from the application,
            // before the window's own filters: keys typed while the press is held are taken
            // there, and handed on, sent, once it ends.
            struct PressWatch : QObject {
                QObject* window = nullptr;
                std::function<void()> pressed;
                std::function<void()> keyed;
                bool eventFilter(QObject* watched, QEvent* e) override {
                    if (watched != window) return false;
                    if (e->type() == QEvent::MouseButtonPress && pressed) {
                        auto once = std::move(pressed);
                        pressed = nullptr;
                        once();
                    }
                    if (e->type() == QEvent::KeyPress && e->spontaneous() && keyed) keyed();
                    return false;
                }
            } watch;
            watch.pressed = [&] {
                frames->pressedAt = Frames::now();
                stalls.start(frames->pressedAt.load());
            };
            // Typed keys only: those the page hands on (held until its composer is made) come
            // to the window again, sent.
            watch.keyed = [&] {
                if (frames->pressedAt.load() == 0 || frames->keysIn.load() >= typed.size()) return;
                ++frames->keysIn;
                lastKeyMs = frames->sinceMs();
            };
            watch.window = window;
            qApp->installEventFilter(&watch);
            // Kept until the opening is measured: the queued click goes with it.
            QObject context;
            pid_t typist = -1;
            if (throughX) {
                // Spawned, not forked: a fork of the application here would copy its page
                // tables in this pass and fault on its memory through the opening.
                // The first keys before the button is let go, as a person typing on does.
                // (As key names: nothing chains after a `type`.)
                std::vector<std::string> words = {xdotool.toStdString(), "mousedown", "1", "key", "--delay", "1"};
                for (QChar c : typed.left(3)) words.push_back(QString(c).toStdString());
                for (const char* word : {"mouseup", "1", "type", "--delay", "1"}) words.push_back(word);
                words.push_back(typed.mid(3).toStdString());
                std::vector<char*> argv;
                for (auto& word : words) argv.push_back(word.data());
                argv.push_back(nullptr);
                if (posix_spawn(&typist, argv[0], nullptr, nullptr, argv.data(), environ) != 0) typist = -1;
            } else {
                QMetaObject::invokeMethod(
                    &context,
                    [&] {
                        QTest::mousePress(window, Qt::LeftButton, {}, at);
                        for (QChar c : typed.left(3)) QTest::keyClick(window, c.toLatin1());
                        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
                        for (QChar c : typed.mid(3)) QTest::keyClick(window, c.toLatin1());
                    },
                    Qt::QueuedConnection);
            }
            auto figure = [&](double Frames::*field) {
                std::lock_guard<std::mutex> guard(frames->lock);
                return (*frames).*field;
            };
            settle([&] {
                const double rowsMs = figure(&Frames::rowsMs);
                return rowsMs >= 0 && frames->pressedAt.load() != 0 && frames->sinceMs() > rowsMs + 1000;
            }, 8000);
            if (typist > 0) waitpid(typist, nullptr, 0);
            qApp->removeEventFilter(&watch);
            QObject::disconnect(window, nullptr, &framesContext, nullptr);
            std::unique_lock<std::mutex> closing(frames->lock);
            frames->closed = true;
            const double pageMs = frames->pageMs, rowsMs = frames->rowsMs, readyMs = frames->readyMs;
            const int swapped = frames->swapped, swappedToRows = frames->swappedToRows,
                      swappedToPage = frames->swappedToPage;
            const bool firstRowsAtEnd = frames->firstRowsAtEnd;
            const double elapsedMs = frames->pressedAt.load() != 0 ? frames->sinceMs() : 0;
            closing.unlock();
            if (pageMs < 0) {
                error = "the page was never shown";
                break;
            }
            const bool allKept = pageShown(employee) && fieldText() == typed;
            if (allKept) ++kept;
            if (switching && !draftOf(left).empty()) ++leftBehind;
            if (swappedToPage == 1) ++headerFirst;
            if (firstRowsAtEnd) ++endFirst;
            headerMs.push_back(pageMs);
            // An opening whose keys never all arrived counts as usable at the wait's end.
            usableMs.push_back(rowsMs >= 0 ? rowsMs : elapsedMs);
            framesToUsable.push_back(double(swappedToRows >= 0 ? swappedToRows : swapped));
            stretchMs.push_back(stalls.longestMs(rowsMs >= 0 ? rowsMs : elapsedMs));
            readyAtMs.push_back(readyMs >= 0 ? readyMs : elapsedMs);
            lastKeyAtMs.push_back(lastKeyMs);
            // Nothing of this opening's typing stays for the next.
            if (auto* field = visibleNamed(window->contentItem(), QStringLiteral("composerField")))
                field->setProperty("text", QString());
            if (switching) model.settings().remove("chatDraft." + left + ".office");
            model.settings().remove("chatDraft." + employee + ".office");
        }
    }
    spinning = false;
    if (spinner.joinable()) spinner.join();
    if (!error.empty() || headerMs.empty()) {
        state.SkipWithError(error.empty() ? "no opening" : error.c_str());
        return;
    }
    auto at = [](std::vector<double> v, double q) {
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
    };
    auto figures = [&](const char* name, const std::vector<double>& v) {
        state.counters[std::string(name) + "_median_ms"] = at(v, 0.5);
        state.counters[std::string(name) + "_p90_ms"] = at(v, 0.9);
        state.counters[std::string(name) + "_max_ms"] = at(v, 1.0);
    };
    state.counters["openings"] = double(headerMs.size());
    state.counters["employees"] = double(targets.size());
    state.counters["header_first_frame"] = double(headerFirst);
    figures("header", headerMs);
    figures("usable", usableMs);
    figures("stretch", stretchMs);
    figures("ready", readyAtMs);
    figures("last_key", lastKeyAtMs);
    state.counters["frames_to_usable_max"] = at(framesToUsable, 1.0);
    state.counters["first_rows_at_end"] = double(endFirst);
    state.counters["keys_kept"] = double(kept);
    state.counters["keys_left_behind"] = double(leftBehind);
    static const char* const kinds[] = {"new chat", "500 turns", "switch", "switch back"};
    state.SetLabel(std::string(kinds[kind]) + (busy ? ", a core busy" : "") + (throughX ? ", X" : ", sent"));
}

// The short writer's chat open while her turn runs one step that has not answered yet,
// and nothing else moves: the frames drawn a second over two seconds.
void BM_EmployeeChatRunningStep(benchmark::State& state) {
    ChatWindowDesk desk;
    if (!desk.window) {
        state.SkipWithError("the main window could not be loaded");
        return;
    }
    auto& model = *desk.office.model;
    const std::string& writer = desk.writers.front();
    const std::string& session = desk.writerSessions.front();
    double perSecond = 0;
    int round = 0;
    for (auto _ : state) {
        if (desk.openChat(writer) < 0) {
            state.SkipWithError("the conversation was never painted");
            break;
        }
        const std::string run = "step-" + std::to_string(round++), use = run + "-bash";
        model.db()->write([&](Connection& c) {
            int64_t seq = 0;
            for (auto [kind, text] : {std::pair{RunEventKind::humanMessage, std::string("Build it.")},
                                      std::pair{RunEventKind::assistantText, std::string("Building.")}})
                c.insert(RunEvent::make({.runId = run, .employeeId = writer, .seq = ++seq, .kind = kind,
                                         .text = std::move(text), .sessionId = session}));
            c.insert(RunEvent::make({.runId = run, .employeeId = writer, .seq = ++seq, .kind = RunEventKind::toolUse,
                                     .text = R"({"command":"make"})", .toolName = std::string("Bash"),
                                     .toolUseId = use, .sessionId = session}));
        });
        model.liveState().handleLive(LiveEvent{LiveEvent::TurnStarted{writer, session}});
        QElapsedTimer t;
        t.start();
        while (!visibleNamed(desk.window->contentItem(), QStringLiteral("activitySpinner")) && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        desk.wait(300);
        int before = desk.frames;
        desk.wait(2000);
        perSecond += double(desk.frames - before) / 2;
        model.db()->write([&](Connection& c) {
            c.insert(RunEvent::make({.runId = run, .employeeId = writer, .seq = 10, .kind = RunEventKind::toolResult,
                                     .text = "ok", .toolUseId = use, .sessionId = session}));
            c.insert(RunEvent::make({.runId = run, .employeeId = writer, .seq = 11, .kind = RunEventKind::result,
                                     .text = "success", .sessionId = session}));
        });
        model.liveState().handleLive(LiveEvent{LiveEvent::TurnEnded{writer, session}});
        desk.wait(300);
    }
    state.counters["frames_per_s"] = perSecond / double(state.iterations());
}

} // namespace

void didid::bench::registerInterfaceBenchmarks(bool smoke) {
    auto iterations = [smoke](int normal) { return smoke ? 1 : normal; };
    using benchmark::RegisterBenchmark;
    RegisterBenchmark("BM_SnapshotFetchDemo", BM_SnapshotFetchDemo)->Unit(benchmark::kMicrosecond);
    RegisterBenchmark("BM_SnapshotFetchLarge", BM_SnapshotFetchLarge)->Unit(benchmark::kMillisecond);
    RegisterBenchmark("BM_SnapshotRedeliveryDemo", BM_SnapshotRedeliveryDemo)->Unit(benchmark::kMillisecond);
    RegisterBenchmark("BM_SnapshotRedeliveryLarge", BM_SnapshotRedeliveryLarge)->Unit(benchmark::kMillisecond);
    RegisterBenchmark("BM_LiveStreamLongestStall", BM_LiveStreamLongestStall)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations(3));
    RegisterBenchmark("BM_ColdStartRatio", BM_ColdStartRatio)->Unit(benchmark::kMillisecond)->Iterations(iterations(3));
    RegisterBenchmark("BM_FirstFrameRatio", BM_FirstFrameRatio)->Unit(benchmark::kMillisecond)->Iterations(iterations(3));
    RegisterBenchmark("BM_WindowWhileStreaming", BM_WindowWhileStreaming)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations(2));
    RegisterBenchmark("BM_ChatTurnBuild", BM_ChatTurnBuild)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond);
    RegisterBenchmark("BM_ChatTurnStreamingDelivery", BM_ChatTurnStreamingDelivery)
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMicrosecond);
    RegisterBenchmark("BM_TranscriptFetchAndMerge", BM_TranscriptFetchAndMerge)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations(200));
    RegisterBenchmark("BM_TranscriptWholePage", BM_TranscriptWholePage)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);
    RegisterBenchmark("BM_TranscriptDelivery", BM_TranscriptDelivery)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations(50));
    RegisterBenchmark("BM_EmployeeChatWhileStreaming", BM_EmployeeChatWhileStreaming)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations(3));
    RegisterBenchmark("BM_EmployeeChatOpenHold", BM_EmployeeChatOpenHold)
        ->Arg(0)
        ->Arg(1)
        ->Arg(2)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations(5));
    RegisterBenchmark("BM_EmployeeChatSwitchStreaming", BM_EmployeeChatSwitchStreaming)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    RegisterBenchmark("BM_EmployeeChatOpenFromFloor", BM_EmployeeChatOpenFromFloor)
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    {
        auto* clicks = RegisterBenchmark("BM_EmployeeChatClickAndType", BM_EmployeeChatClickAndType);
        // The smoke run skips the busy core: the same path with a spinning thread beside it.
        for (int busy : smoke ? std::vector<int>{0} : std::vector<int>{0, 1})
            for (int kind = 0; kind < 4; ++kind) clicks->Args({kind, busy});
        clicks->Unit(benchmark::kMillisecond)->Iterations(1);
    }
    RegisterBenchmark("BM_EmployeeChatRunningStep", BM_EmployeeChatRunningStep)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations(3));
    RegisterBenchmark("BM_EmployeeChatHugeToolOutput", BM_EmployeeChatHugeToolOutput)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations(5));
}
