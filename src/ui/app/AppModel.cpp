#include "ui/app/AppModel.h"

#include "agent/engine/OfficeEngine.h"
#include "agent/provider/DivozoCodeProvider.h"
#include "core/db/AppDatabase.h"
#include "core/query/Q.h"
#include "core/vault/VaultCrypto.h"
#include "mcp/EngineAccess.h"
#include "mcp/MCPHost.h"
#include "mcp/tools/AppTools.h"
#include "mcp/tools/DididTools.h"
#include "core/ids/IDGen.h"
#include "ui/demo/DemoSeed.h"
#include "link/LinkText.h"
#include "ui/bridge/LiveBridge.h"
#include "ui/bridge/MainThread.h"
#include "ui/model/AppSettings.h"

#include <QJSEngine>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace didid {

namespace {

constexpr int kDefaultMcpPort = 47321;
AppModel* gInstance = nullptr;

std::optional<std::string> envValue(const char* name) {
    if (const char* v = std::getenv(name)) return std::string(v);
    return std::nullopt;
}

std::string describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

std::chrono::milliseconds seconds(double s) {
    return std::chrono::milliseconds(static_cast<int64_t>(s * 1000.0));
}

} // namespace

void QtTimers::after(std::chrono::milliseconds delay, QObject* context, std::function<void()> f) {
    QTimer::singleShot(delay, context, std::move(f));
}

StartEnvironment StartEnvironment::fromProcess() {
    StartEnvironment env;
    env.dataDir = envValue("DIDID_DATA_DIR");
    env.skipOnboarding = envValue("DIDID_SKIP_ONBOARDING");
    env.seedDemo = envValue("DIDID_SEED_DEMO");
    env.snapshotDir = envValue("DIDID_SNAPSHOT_DIR");
    env.demoSeed = envValue("DIDID_DEMO_SEED");
    return env;
}

AppServices::AppServices() = default;
AppServices::AppServices(AppServices&&) noexcept = default;
AppServices& AppServices::operator=(AppServices&&) noexcept = default;
AppServices::~AppServices() {
    // The engine and the host go before the runtime they run on.
    mcp.reset();
    companion.reset();
    browser.reset();
    if (runtime) runtime->shutdown();
    engine.reset();
    db.reset();
    runtime.reset();
}

// ---- Bootstrap

std::unique_ptr<AppModel> AppModel::bootstrap(AppSettings& settings, const StartEnvironment& env,
                                              BootstrapOptions options) {
    std::signal(SIGPIPE, SIG_IGN);

    AppServices s;
    Runtime::Options ro;
    ro.ioThreads = options.ioThreads;
    ro.blockingThreads = options.blockingThreads;
    s.runtime = std::make_unique<Runtime>(ro);

    std::optional<std::string> dataDir = env.dataDir;
    if (dataDir && dataDir->empty()) dataDir.reset();
    Paths paths = Paths::resolve(settings, dataDir);

    DatabaseOptions dbOptions;
    dbOptions.migration.selectedCompany = [&settings] { return settings.string("selectedCompany"); };
    try {
        s.db = AppDatabase::onDisk(paths.databaseURL(), dbOptions);
    } catch (const std::exception& e) {
        // The window still opens so the CEO sees why; the reason stays on screen.
        s.databaseError = std::string("Could not open the office database at ") + paths.databaseURL().string() +
                          ": " + e.what() + ". Nothing you do now will be kept after you quit.";
        dbOptions.migration.selectedCompany = {};
        s.db = AppDatabase::inMemory(dbOptions);
    }

    OfficeEngine::Options eo;
    if (options.locate) eo.locate = options.locate;
    s.engine = OfficeEngine::make(*s.runtime, s.db, paths, std::make_shared<DivozoCodeProvider>(), eo);

    std::vector<ToolDefinition> tools = DididTools::all();
    // The browser and vault sign-in tools join here, between these two, when the agent
    // browser is part of the build.
    for (const auto& t : AppTools::all())
        tools.push_back(t);
    s.mcp = std::make_shared<MCPHost>(mcpEngineFor(s.engine), std::move(tools));
    s.companion = options.companion;
    s.browser = options.browser;
    s.notifier = options.notifier;
    s.timers = options.timers ? options.timers : std::make_shared<QtTimers>();

    auto model = std::make_unique<AppModel>(std::move(s), settings, env);
    if (options.isActive) model->setIsActive(options.isActive);

    bool onboard = !settings.boolean("onboarded") && !env.skipsOnboarding();
    model->needsOnboarding_ = onboard;
    if (env.seedDemo && *env.seedDemo == "1") {
        try {
            std::optional<uint64_t> seed;
            if (env.demoSeed) seed = std::stoull(*env.demoSeed);
            DemoSeed::seed(*model->engine(), seed);
        } catch (const std::exception& e) {
            // Seeding is a convenience; the office works without it.
            std::fprintf(stderr, "didid: demo seed failed: %s\n", e.what());
        }
        model->needsOnboarding_ = false;
    }
    return model;
}

AppModel::AppModel(AppServices services, AppSettings& settings, StartEnvironment env, QObject* parent)
    : QObject(parent), services_(std::move(services)), settings_(settings), env_(std::move(env)),
      anchor_(MainAnchor::make(this)), isActive_([] { return true; }), launchedAt_(systemClock().now()),
      toolPaths_(std::make_unique<std::optional<ToolPaths>>()) {
    if (!services_.timers) services_.timers = std::make_shared<QtTimers>();
    knownSlashCommands_ = settings_.stringList("slashCommands.lastKnown");
    if (services_.databaseError) startupError_ = services_.databaseError;
}

AppModel::~AppModel() {
    // Nothing posted from elsewhere reaches the model from here on.
    anchor_->clear();
    if (services_.engine) services_.engine->setOnNotify({});
    if (services_.browser) services_.browser->setOnOpen({});
    if (services_.companion) services_.companion->setOnPaired({});
    liveTask_.reset();
    companiesObs_.cancel();
    statsObs_.cancel();
    snapObs_.cancel();
    if (gInstance == this) gInstance = nullptr;
}

void AppModel::setInstance(AppModel* model) { gInstance = model; }

AppModel* AppModel::create(QQmlEngine*, QJSEngine*) {
    // The model outlives the QML engine; QML must not delete it.
    if (gInstance) QJSEngine::setObjectOwnership(gInstance, QJSEngine::CppOwnership);
    return gInstance;
}

// ---- Start

void AppModel::start(std::function<void()> done) {
    if (ready_ || starting_) {
        if (done) done();
        return;
    }
    starting_ = true;
    observeCompanies();
    // The outside-apps centre starts here once it is part of the build.
    if (env_.screenshotRun()) {
        VaultCrypto::Key key{};
        auto random = IDGen::token(32);
        std::copy_n(random.begin(), std::min(random.size(), key.size()), key.begin());
        services_.engine->setVault(std::make_shared<VaultCrypto>(key));
    }
    if (services_.browser && !env_.screenshotRun()) services_.browser->retireSharedStore();
    subscribeLive();
    if (services_.browser) {
        auto anchor = anchor_;
        services_.browser->setOnOpen([this, anchor](std::string employeeId, std::string name) {
            if (!anchor->alive()) return;
            std::string first = name;
            if (auto pos = name.find_first_not_of(' '); pos != std::string::npos) {
                auto end = name.find(' ', pos);
                first = name.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            }
            toast(Toast::make(first + " opened a browser", "Click to watch it live.", "safari",
                              "didid://browser/" + employeeId),
                  8);
        });
    }
    {
        auto anchor = anchor_;
        services_.engine->setOnNotify([this, anchor](const AppNotification& n) {
            anchor->post([this, n] { deliver(n); });
        });
    }
    startMcp([this, done = std::move(done)]() mutable {
        startEngine([this, done = std::move(done)] {
            finishStart();
            if (done) done();
        });
    });
}

void AppModel::startMcp(std::function<void()> next) {
    auto preferred = settings_.integer("mcpPort").value_or(0);
    int port = (preferred <= 0 || preferred > 65535) ? kDefaultMcpPort : static_cast<int>(preferred);
    auto mcp = services_.mcp;
    runInBackground<int>(
        anchor_, *services_.runtime, [mcp, port] { return mcp->start(port); },
        [this, next = std::move(next)](std::optional<int> bound, std::exception_ptr failure) {
            if (bound) {
                assign(mcpPort_, std::optional<int>(*bound), &AppModel::mcpPortChanged);
                settings_.set("mcpPort", *bound);
            } else {
                addStartupError("Could not start the office MCP server: " + describe(failure));
            }
            next();
        });
}

void AppModel::startEngine(std::function<void()> next) {
    auto engine = services_.engine;
    runEngine(anchor_, *services_.runtime, engine->start(true), [this, next = std::move(next)](std::exception_ptr) {
        auto paths = services_.engine->toolPaths();
        if (*toolPaths_ != paths) {
            *toolPaths_ = paths;
            Q_EMIT toolPathsChanged();
        }
        next();
    });
}

void AppModel::finishStart() {
    if (services_.companion) {
        auto anchor = anchor_;
        services_.companion->setOnPaired([this, anchor](std::string device) {
            if (!anchor->alive()) return;
            toast(Toast::make(device + " is paired", "Your office is on your phone now.", "iphone"), 5);
        });
        services_.companion->startIfEnabled();
    }
    if ((!*toolPaths_ || !(*toolPaths_)->divozo) && !env_.skipsOnboarding()) setNeedsOnboarding(true);
    starting_ = false;
    assign(ready_, true, &AppModel::readyChanged);
}

void AppModel::addStartupError(const std::string& text) {
    std::string next = startupError_ ? *startupError_ + "\n" + text : text;
    assign(startupError_, std::optional<std::string>(next), &AppModel::startupErrorChanged);
}

void AppModel::shutdown(std::function<void()> done) {
    auto anchor = anchor_;
    auto engine = services_.engine;
    auto mcp = services_.mcp;
    auto& rt = *services_.runtime;
    auto afterCompanion = [anchor, engine, mcp, &rt, done = std::move(done)]() mutable {
        runEngine(anchor, rt, engine->shutdown(), [anchor, mcp, &rt, done = std::move(done)](std::exception_ptr) {
            runInBackground<bool>(
                anchor, rt,
                [mcp] {
                    mcp->stop();
                    return true;
                },
                [done = std::move(done)](std::optional<bool>, std::exception_ptr) {
                    if (done) done();
                });
        });
    };
    if (services_.companion) {
        services_.companion->stop([anchor, next = std::move(afterCompanion)]() mutable {
            anchor->post([next = std::move(next)]() mutable { next(); });
        });
    } else {
        afterCompanion();
    }
}

void AppModel::setOnboarded() {
    settings_.set("onboarded", true);
    setNeedsOnboarding(false);
}

void AppModel::setNeedsOnboarding(bool value) { assign(needsOnboarding_, value, &AppModel::needsOnboardingChanged); }

const std::optional<ToolPaths>& AppModel::toolPaths() const { return *toolPaths_; }

void AppModel::relocateTools(std::function<void()> done) {
    auto db = services_.db;
    auto engine = services_.engine;
    runInBackground<ToolPaths>(
        anchor_, *services_.runtime,
        [db, engine] {
            std::map<std::string, std::string> overrides;
            try {
                overrides = db->read([](Connection& c) {
                    return Q::setting<std::map<std::string, std::string>>(c, "toolOverrides")
                        .value_or(std::map<std::string, std::string>{});
                });
            } catch (const std::exception&) {
                // An unreadable setting means no overrides.
            }
            auto found = ExecutableLocator::locate(overrides);
            engine->setToolPaths(found);
            return found;
        },
        [this, done = std::move(done)](std::optional<ToolPaths>, std::exception_ptr) {
            auto paths = services_.engine->toolPaths();
            if (*toolPaths_ != paths) {
                *toolPaths_ = paths;
                Q_EMIT toolPathsChanged();
            }
            if (done) done();
        });
}

// ---- Workspaces

void AppModel::observeCompanies() {
    companiesObs_ = observeOnMain<std::vector<Company>>(
        anchor_, services_.db, *services_.runtime, [](Connection& c) { return Q::companies(c); },
        [this](std::vector<Company> list) { companiesDelivered(std::move(list)); }, false);
    statsObs_ = observeOnMain<std::map<std::string, WorkspaceStats>>(
        anchor_, services_.db, *services_.runtime, [](Connection& c) { return WorkspaceStats::fetchAll(c); },
        [this](std::map<std::string, WorkspaceStats> stats) {
            assign(workspaceStats_, std::move(stats), &AppModel::workspaceStatsChanged);
        },
        true);
}

void AppModel::companiesDelivered(std::vector<Company> list) {
    assign(companies_, std::move(list), &AppModel::companiesChanged);
    auto has = [&](const std::string& id) {
        for (const auto& c : companies_)
            if (c.id == id) return true;
        return false;
    };
    if (!(selectedCompanyId_ && has(*selectedCompanyId_))) {
        auto remembered = settings_.string("selectedCompany");
        if (remembered && has(*remembered))
            select(remembered);
        else if (!companies_.empty())
            select(companies_.front().id);
        else
            select(std::nullopt);
    }
    if (companies_.empty()) assign(showingWorkspaces_, true, &AppModel::showingWorkspacesChanged);
}

void AppModel::closeWizards() {
    bool changed = hireOpen_ || companyDraftOpen_ || projectDraftOpen_;
    hireOpen_ = companyDraftOpen_ = projectDraftOpen_ = false;
    if (changed) Q_EMIT wizardsChanged();
}

void AppModel::select(const std::optional<std::string>& company) {
    if (company == selectedCompanyId_ && snapObs_.active()) return;
    assign(selectedCompanyId_, company, &AppModel::selectedCompanyIdChanged);
    if (company)
        settings_.setString("selectedCompany", *company);
    else
        settings_.remove("selectedCompany");
    snapObs_.cancel();
    closeWizards();
    setThemePreview(std::nullopt);
    if (!chatTab_.empty()) {
        chatTab_.clear();
        Q_EMIT chatTabChanged();
    }
    if (company) {
        assign(selectedProjectId_, settings_.string("selectedProject." + *company), &AppModel::selectedProjectIdChanged);
        std::string id = *company;
        snapObs_ = observeOnMain<CompanySnapshot>(
            anchor_, services_.db, *services_.runtime,
            [id](Connection& c) { return CompanySnapshot::fetch(c, id, systemClock().now()); },
            [this](CompanySnapshot next) { snapshotDelivered(std::move(next)); }, true);
        if (route().kind == Route::Kind::employee && !snap_.employee(route().id)) {
            history_.replace(Route::page(Route::Kind::floor));
            Q_EMIT routeChanged();
        }
    } else {
        assign(snap_, CompanySnapshot{}, &AppModel::snapChanged);
        assign(selectedProjectId_, std::optional<std::string>(), &AppModel::selectedProjectIdChanged);
    }
}

void AppModel::snapshotDelivered(CompanySnapshot next) {
    assign(snap_, std::move(next), &AppModel::snapChanged);
    if (selectedProjectId_ && snap_.project(selectedProjectId_)) return;
    std::optional<std::string> first;
    if (!snap_.projects.empty()) first = snap_.projects.front().id;
    assign(selectedProjectId_, first, &AppModel::selectedProjectIdChanged);
}

void AppModel::enterWorkspace(const std::string& id) {
    if (!selectedCompanyId_ || *selectedCompanyId_ != id) {
        history_.replace(Route::page(Route::Kind::floor));
        history_.clear();
        Q_EMIT routeChanged();
        Q_EMIT historyChanged();
    }
    select(id);
    assign(showingWorkspaces_, false, &AppModel::showingWorkspacesChanged);
}

void AppModel::showWorkspacePicker() {
    closeWizards();
    setShowCommandBar(false);
    assign(showingWorkspaces_, true, &AppModel::showingWorkspacesChanged);
}

void AppModel::switchCompany(int offset) {
    if (companies_.empty() || !selectedCompanyId_) return;
    for (size_t i = 0; i < companies_.size(); ++i) {
        if (companies_[i].id != *selectedCompanyId_) continue;
        select(companies_[wrapIndex(i, offset, companies_.size())].id);
        return;
    }
}

// ---- Navigation

void AppModel::navigate(const Route& to) {
    if (history_.navigate(to)) {
        Q_EMIT routeChanged();
        Q_EMIT historyChanged();
    }
}

void AppModel::navigate(const QString& route) {
    if (auto r = Route::fromText(route.toStdString())) navigate(*r);
}

void AppModel::goBack() {
    if (history_.goBack()) {
        Q_EMIT routeChanged();
        Q_EMIT historyChanged();
    }
}

void AppModel::goForward() {
    if (history_.goForward()) {
        Q_EMIT routeChanged();
        Q_EMIT historyChanged();
    }
}

void AppModel::open(const std::optional<std::string>& deeplink) {
    if (!deeplink) return;
    auto link = parseDeepLink(*deeplink);
    if (!link) return;
    if (link->host == "inbox") {
        std::optional<std::string> focus;
        if (!link->last.empty() && link->last != "inbox") focus = link->last;
        // A one-shot request: set even when equal, so the inbox hears it again.
        inboxFocus_ = focus;
        Q_EMIT inboxFocusChanged();
        navigate(Route::page(Route::Kind::inbox));
    } else if (link->host == "task") {
        if (!link->last.empty()) setOpenTaskId(link->last);
    } else if (link->host == "employee") {
        if (!link->last.empty()) navigate(Route::employee(link->last));
    } else if (link->host == "browser") {
        if (!link->last.empty() && services_.browser && services_.browser->hasSession(link->last))
            openBrowser(link->last);
    }
}

void AppModel::selectProject(const std::string& id) {
    if (selectedProjectId_ == id) return;
    if (!selectedCompanyId_) return;
    assign(selectedProjectId_, std::optional<std::string>(id), &AppModel::selectedProjectIdChanged);
    settings_.setString("selectedProject." + *selectedCompanyId_, id);
    if (!chatTab_.empty()) {
        chatTab_.clear();
        Q_EMIT chatTabChanged();
    }
    if (route().kind == Route::Kind::task) navigate(Route::page(Route::Kind::board));
}

void AppModel::switchProject(int offset) {
    auto n = snap_.projects.size();
    if (n < 2) return;
    const Project* current = currentProject();
    if (!current) return;
    for (size_t i = 0; i < n; ++i)
        if (snap_.projects[i].id == current->id) {
            selectProject(snap_.projects[wrapIndex(i, offset, n)].id);
            return;
        }
}

void AppModel::openFile(const std::string& path) {
    assign(inspector_, std::optional<InspectorItem>(InspectorItem{InspectorItem::Kind::file, path}),
           &AppModel::inspectorChanged);
}

void AppModel::openBrowser(const std::string& employeeId) {
    if (services_.browser && services_.browser->frontFloatingWindow(employeeId)) return;
    assign(inspector_, std::optional<InspectorItem>(InspectorItem{InspectorItem::Kind::browser, employeeId}),
           &AppModel::inspectorChanged);
}

void AppModel::closeInspector() { assign(inspector_, std::optional<InspectorItem>(), &AppModel::inspectorChanged); }

const Project* AppModel::currentProject() const {
    if (auto p = snap_.project(selectedProjectId_)) return p;
    return snap_.projects.empty() ? nullptr : &snap_.projects.front();
}

std::vector<WorkTask> AppModel::projectTasks() const {
    const Project* p = currentProject();
    if (!p) return snap_.tasks;
    std::vector<WorkTask> out;
    for (const auto& t : snap_.tasks)
        if (!t.projectId || *t.projectId == p->id) out.push_back(t);
    return out;
}

std::vector<InboxItem> AppModel::projectInbox() const {
    const Project* p = currentProject();
    std::vector<InboxItem> out;
    for (const auto& i : snap_.openInbox)
        if (!i.projectId || (p && *i.projectId == p->id)) out.push_back(i);
    return out;
}

std::optional<std::string> AppModel::docsDir() const {
    if (!snap_.company) return std::nullopt;
    const auto& paths = services_.engine->paths();
    const Project* p = currentProject();
    if (docsShared_ || !p) return paths.docsDir(snap_.company->slug).string();
    return paths.projectDocsDir(snap_.company->slug, p->slug).string();
}

// ---- Simple fields

void AppModel::setSidebarVisible(bool v) { assign(sidebarVisible_, v, &AppModel::sidebarVisibleChanged); }
void AppModel::setShowCommandBar(bool v) { assign(showCommandBar_, v, &AppModel::showCommandBarChanged); }
void AppModel::setCommandSeed(std::string v) { assign(commandSeed_, std::move(v), &AppModel::commandSeedChanged); }
void AppModel::setOpenTaskId(std::optional<std::string> v) { assign(openTaskId_, std::move(v), &AppModel::openTaskIdChanged); }
void AppModel::setSplitEmployeeId(std::optional<std::string> v) {
    assign(splitEmployeeId_, std::move(v), &AppModel::splitEmployeeIdChanged);
}
void AppModel::setInboxFocus(std::optional<std::string> v) { assign(inboxFocus_, std::move(v), &AppModel::inboxFocusChanged); }
void AppModel::setThemePreview(std::optional<SpaceTheme> v) {
    assign(themePreview_, std::move(v), &AppModel::themePreviewChanged);
}
void AppModel::requestEmployeeTab(std::optional<std::string> tab) {
    // A request is heard even when it repeats the last one.
    employeeTabRequest_ = std::move(tab);
    Q_EMIT employeeTabRequestChanged();
}
void AppModel::setComposerPrefill(std::optional<std::string> text) {
    assign(composerPrefill_, std::move(text), &AppModel::composerPrefillChanged);
}
void AppModel::attemptQuietly(const std::function<void()>& action) noexcept {
    try {
        action();
    } catch (...) {
    }
}
void AppModel::setDocsShared(bool v) { assign(docsShared_, v, &AppModel::docsSharedChanged); }
void AppModel::setChatTab(const std::string& employeeId, const std::string& sessionId) {
    chatTab_[employeeId] = sessionId;
    Q_EMIT chatTabChanged();
}

// ---- Notices

void AppModel::toast(Toast t, double secs) {
    auto id = t.id;
    toasts_.push_back(std::move(t));
    Q_EMIT toastsChanged();
    services_.timers->after(seconds(secs), this, [this, id] { removeToast(id); });
}

void AppModel::removeToast(const std::string& id) {
    auto before = toasts_.size();
    std::erase_if(toasts_, [&](const Toast& t) { return t.id == id; });
    if (toasts_.size() != before) Q_EMIT toastsChanged();
}

void AppModel::dismissToast(const QString& id) { removeToast(id.toStdString()); }

void AppModel::report(std::exception_ptr error) { report(describe(error)); }

void AppModel::report(const std::string& message) {
    toast(Toast::make("Couldn't do that", message, "exclamationmark.triangle"), 5);
}

void AppModel::attempt(const std::function<void()>& action) {
    try {
        action();
    } catch (...) {
        report(std::current_exception());
    }
}

void AppModel::deliver(const AppNotification& n) {
    toast(Toast{IDGen::uuid(), n.title, n.body, notificationSymbol(n.kind), n.deeplink}, 6);
    if (isActive_()) return;
    if (services_.notifier) {
        services_.notifier->post(n, n.kind == "permission" || n.kind == "approval");
        auto count = static_cast<int64_t>(snap_.openInbox.size());
        services_.notifier->setBadge(count > 0 ? std::optional<int64_t>(count) : std::nullopt);
    }
}

void AppModel::answerNotification(const std::string& action, const std::optional<std::string>& link,
                                  std::function<void()> activate, std::function<void()> done) {
    auto followLink = [&] {
        if (activate) activate();
        open(link);
        if (done) done();
    };
    if ((action != "APPROVE" && action != "DENY") || !link) return followLink();
    auto parsed = parseDeepLink(*link);
    if (!parsed || parsed->last.empty()) return followLink();
    const InboxItem* item = nullptr;
    for (const auto& i : snap_.openInbox)
        if (i.id == parsed->last) {
            item = &i;
            break;
        }
    if (!item) return followLink();
    auto service = services_.engine->service();
    auto decision = action == "APPROVE" ? InboxDecision::approve(std::nullopt, false)
                                        : InboxDecision::deny(std::string("Denied from notification"));
    runInBackground<bool>(
        anchor_, *services_.runtime,
        [service, id = item->id, decision] {
            service->respond(id, decision, Caller::human());
            return true;
        },
        [this, done = std::move(done)](std::optional<bool>, std::exception_ptr failure) {
            if (failure) report(failure);
            if (done) done();
        });
}

// ---- Live

void AppModel::subscribeLive() {
    liveTask_ = std::make_unique<LiveBridge>(services_.engine->live(), anchor_,
                                             [this](const std::vector<LiveEvent>& events) { applyLive(events); });
}

void AppModel::applyLive(const std::vector<LiveEvent>& events) {
    for (const auto& e : events)
        handleLive(e);
}

void AppModel::handleLive(const LiveEvent& event) {
    if (auto sent = event.as<LiveEvent::MessageSent>()) {
        if (!selectedCompanyId_ || sent->companyId != *selectedCompanyId_) return;
        auto pulse = Pulse::make(sent->act, sent->from, sent->to, systemClock().now());
        auto id = pulse.id;
        pulses_.push_back(std::move(pulse));
        Q_EMIT pulsesChanged();
        services_.timers->after(std::chrono::seconds(2), this, [this, id] {
            std::erase_if(pulses_, [&](const Pulse& p) { return p.id == id; });
            Q_EMIT pulsesChanged();
        });
        return;
    }
    std::optional<std::vector<std::string>> commands;
    unsigned fields = live_.apply(event, &commands);
    if (commands) {
        assign(knownSlashCommands_, std::optional<std::vector<std::string>>(*commands),
               &AppModel::knownSlashCommandsChanged);
        settings_.setStringList("slashCommands.lastKnown", *commands);
    }
    if (fields) Q_EMIT liveChanged(fields);
}

std::optional<std::string> AppModel::liveSessionOwner(const std::string& sessionId) const {
    auto it = live_.sessionOwner.find(sessionId);
    if (it == live_.sessionOwner.end()) return std::nullopt;
    return it->second;
}

// ---- QML views

QVariantList AppModel::qCompanies() const {
    QVariantList out;
    for (const auto& c : companies_)
        out.push_back(QVariantMap{{"id", QString::fromStdString(c.id)}, {"name", QString::fromStdString(c.name)}});
    return out;
}

QVariantList AppModel::qToasts() const {
    QVariantList out;
    for (const auto& t : toasts_)
        out.push_back(QVariantMap{{"id", QString::fromStdString(t.id)},
                                  {"title", QString::fromStdString(t.title)},
                                  {"body", QString::fromStdString(t.body)},
                                  {"symbol", QString::fromStdString(t.symbol)},
                                  {"deeplink", QString::fromStdString(t.deeplink.value_or(""))}});
    return out;
}

} // namespace didid

namespace didid {

std::optional<std::string> AppModel::liveActivity(const std::string& employeeId) const {
    auto tool = live_.lastTool.find(employeeId);
    if (tool == live_.lastTool.end()) return std::nullopt;
    auto input = live_.lastToolInput.find(employeeId);
    std::string json = input == live_.lastToolInput.end() ? "{}" : input->second;
    return LinkToolPhrase::make(tool->second, json, [this](const std::string& id) -> std::optional<std::string> {
               if (auto e = snap_.employee(id)) return e->name;
               return std::nullopt;
           })
        .text;
}

std::optional<std::string> AppModel::liveActivity(const std::string& sessionId, bool) const {
    auto tool = live_.sessionTool.find(sessionId);
    if (tool == live_.sessionTool.end()) return std::nullopt;
    return LinkToolPhrase::make(tool->second.name, tool->second.input,
                                [this](const std::string& id) -> std::optional<std::string> {
                                    if (auto e = snap_.employee(id)) return e->name;
                                    return std::nullopt;
                                })
        .text;
}

} // namespace didid
