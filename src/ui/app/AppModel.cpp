/*
 * Holds the application's state for the interface: it brings the office up and down and keeps
 * track of the workspace, project and page the CEO is on. start() sets the callbacks and
 * startOffice() runs server and engine as a job, after which finishStart() marks the model ready;
 * parts of this may wait for firstFrameShown(). The workspace list leads to select(), which
 * observes one workspace, and its snapshots reach the interface through setSnap(), which signals
 * what changed. The engine's callbacks are posted through anchor_, which the destructor clears
 * first.
 */
#include "ui/app/AppModel.h"
#include "ui/app/PageContext.h"
#include "ui/model/Beat.h"
#include "ui/model/TaskPageOrigin.h"

#include "agent/engine/OfficeEngine.h"
#include "agent/office/OfficeTypes.h"
#include "core/db/AppDatabase.h"
#include "core/process/Process.h"
#include "core/runtime/ThreadRole.h"
#include "core/files/AttachmentStore.h"
#include "core/query/Q.h"
#include "core/templates/ModelCatalogue.h"
#include "core/templates/RoleTemplates.h"
#include "core/text/TextUtil.h"
#include "core/vault/VaultCrypto.h"
#include "agent/services/EmployeeDesigner.h"
#include "core/ids/IDGen.h"
#include "link/LinkText.h"
#include "ui/model/OfficeContext.h"
#include "ui/bridge/MainThread.h"
#include "ui/app/ConversationActions.h"
#include "ui/model/FloatingBrowsers.h"
#include "ui/model/AppSettings.h"
#include "ui/model/PageModel.h"
#include "ui/services/PageServices.h"

#include <QJSEngine>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace didid {

namespace {

constexpr int kDefaultMcpPort = 47321;

// What starting the MCP server and the engine gave.
struct OfficeStart {
    // Empty both when there is no server and when its start threw; in the second case mcpError
    // holds the reason.
    std::optional<int> mcpPort;
    std::string mcpError;
};

// A server that fails to start does not stop the engine: its exception is turned into text and the
// engine starts regardless. An exception from the engine's own start is not caught here and leaves
// the coroutine.
asio::awaitable<OfficeStart> bringUpOffice(Runtime& runtime, std::shared_ptr<OfficeServerPort> server,
                                           std::shared_ptr<OfficeEngine> engine, int port) {
    OfficeStart result;
    try {
        if (server) result.mcpPort = co_await runtime.offload([server, port] { return server->start(port); });
    } catch (...) {
        result.mcpError = failureText(std::current_exception());
    }
    co_await engine->start(true);
    co_return result;
}

} // namespace

// The context ties the call to an object's life: once that object is destroyed, Qt drops the
// pending call, so f may use it.
void QtTimers::after(std::chrono::milliseconds delay, QObject* context, std::function<void()> f) {
    QTimer::singleShot(delay, context, std::move(f));
}

void QtTimers::afterRest(QObject* context, std::function<void()> f) {
    // Every rest ends on the same beat, a whole number of pulse steps.
    constexpr int every = (int(kStreamRest.count()) / beat::kPulseStepMs) * beat::kPulseStepMs;
    // A precise timer keeps callers waiting for the same beat together; a coarse one may be off by
    // up to five percent of the interval.
    QTimer::singleShot(beat::until(every), Qt::PreciseTimer, context, std::move(f));
}

AppModel::AppModel(AppServices services, AppSettings& settings, StartEnvironment env, QObject* parent)
    : QObject(parent), services_(std::move(services)), settings_(settings), env_(std::move(env)),
      anchor_(MainAnchor::make(this)), toolPaths_(std::make_unique<std::optional<ToolPaths>>()) {
    // The fallbacks come before the parts below are built, because those are handed the timers,
    // the database and the runtime as they stand at that moment.
    if (!services_.timers) services_.timers = std::make_shared<QtTimers>();
    // Without an engine (a model over an office alone) the office's runtime and database serve.
    if (!services_.db && services_.office) services_.db = services_.office->database();
    // The runtime given with the services wins over the office's own. The pointer does not own it,
    // and it is null when there is neither.
    runtime_ = services_.runtime ? services_.runtime.get() : services_.office ? &services_.office->runtime() : nullptr;
    if (services_.databaseError) startupError_ = services_.databaseError;

    notices_ = std::make_unique<Notices>(services_.timers, services_.notifier);
    // Passed as a function, so the settings are read at the time of each call and not fixed at
    // construction.
    notices_->setPreferences([this] {
        return NoticePreferences{settings_.boolean("notify.system", true), settings_.boolean("notify.sound", true),
                                 settings_.boolean("notify.reports", true)};
    });
    navigation_ = std::make_unique<Navigation>(services_.browser);
    navigation_->floating().setSettings(&settings_);
    directory_ = std::make_unique<WorkspaceDirectory>(services_.db, runtime_);
    // Takes the directory by reference, so directory_ must be made before it.
    live_ = std::make_unique<LiveState>(settings_, services_.timers, *directory_, services_.db, runtime_);
    connect(notices_.get(), &Notices::toastsChanged, this, &AppModel::toastsChanged);
    connect(navigation_.get(), &Navigation::historyChanged, this, &AppModel::historyChanged);
    hireFlow_ = std::make_unique<HireFlow>(*this);
    companyFlow_ = std::make_unique<CompanyFlow>(*this);
    projectFlow_ = std::make_unique<ProjectFlow>(*this);
    connect(hireFlow_.get(), &HireFlow::changed, this, &AppModel::hireChanged);
    connect(companyFlow_.get(), &CompanyFlow::changed, this, &AppModel::companyDraftChanged);
    connect(projectFlow_.get(), &ProjectFlow::changed, this, &AppModel::projectDraftChanged);
    pages_ = std::make_unique<PageServices>(services_, runtime_, env_);
    conversations_ = std::make_unique<ConversationActions>(*this);
}

AppModel::~AppModel() {
    // Nothing posted from elsewhere reaches the model from here on.
    anchor_->clear();
    // The callbacks set in start() and finishStart() capture this. The engine is shared and may
    // outlive the model, so they are replaced by empty ones here.
    if (services_.engine) {
        services_.engine->setOnNotify({});
        services_.engine->setOnToolPaths({});
    }
    if (services_.browser) services_.browser->setOnOpen({});
    if (services_.companion) {
        services_.companion->setOnPaired({});
        services_.companion->setOnChange({});
    }
    // Reset by hand, so that it goes while the directory and settings it was built on still exist,
    // whatever the order of the members.
    live_.reset();
    pages_.reset();
    companiesObs_.cancel();
    snapObs_.cancel();
}

AppModel* AppModel::create(QQmlEngine* engine, QJSEngine*) {
    auto* model = page_context::of(engine);
    // The model outlives the QML engine; QML must not delete it.
    if (model) QJSEngine::setObjectOwnership(model, QJSEngine::CppOwnership);
    return model;
}

// ---- Start

void AppModel::start(std::function<void()> done) {
    // A second call starts nothing and runs its done at once, even while the first start is still
    // under way. So done alone does not prove that the office is ready; ready_ does.
    if (ready_ || starting_) {
        if (done) done();
        return;
    }
    starting_ = true;
    observeCompanies();
    // When the first frame is waited for and has not been shown, two things are parked: the start
    // of pages_, as keyringHeld_, and the start of the office, as officeHeld_. firstFrameShown()
    // releases both. If the frame came before start(), nothing is held.
    const bool hold = holdForFirstFrame_ && !firstFrameShown_;
    if (hold)
        keyringHeld_ = true;
    else
        pages_->start();
    if (env_.demoVault()) {
        VaultCrypto::Key key{};
        auto random = IDGen::token(32);
        std::copy_n(random.begin(), std::min(random.size(), key.size()), key.begin());
        services_.engine->setVault(std::make_shared<VaultCrypto>(key));
    }
    if (services_.browser && !env_.screenshotRun()) services_.browser->retireSharedStore();
    if (services_.engine) live_->subscribe(services_.engine->live(), anchor_);
    if (services_.browser) {
        auto anchor = anchor_;
        // Acts at once after the alive check, without post(), so it has to be called on the
        // model's own thread. The engine's two callbacks below are posted instead.
        services_.browser->setOnOpen([this, anchor](std::string employeeId, std::string name) {
            if (!anchor->alive()) return;
            std::string first = name;
            // Takes the first word of the name, skipping leading spaces: for "  Mia Stone" pos is
            // 2 and end is 5, which gives "Mia". A single word runs to its end, and a name of
            // spaces alone stays as it is.
            if (auto pos = name.find_first_not_of(' '); pos != std::string::npos) {
                auto end = name.find(' ', pos);
                first = name.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            }
            notices_->toast(Toast::make(first + " opened a browser", "Click to watch it live.", "safari",
                                        "didid://browser/" + employeeId),
                            8);
        });
    }
    {
        auto anchor = anchor_;
        services_.engine->setOnNotify([this, anchor](const AppNotification& n) {
            // The notification arrives by reference and is used later, so the posted function
            // carries a copy of it.
            anchor->post([this, n] { deliver(n); });
        });
    }
    {
        auto anchor = anchor_;
        // The paths passed in are ignored. takeToolPaths() asks the engine for its current ones
        // when the posted call runs, so a late call cannot put an older value back.
        services_.engine->setOnToolPaths([this, anchor](const ToolPaths&) {
            anchor->post([this] { takeToolPaths(); });
        });
    }
    if (hold)
        officeHeld_ = [this, done = std::move(done)]() mutable { startOffice(std::move(done)); };
    else
        startOffice(std::move(done));
}

void AppModel::startOffice(std::function<void()> done) {
    // The MCP server, then the engine, one after the other on the runtime: the main thread
    // is free meanwhile and is told once at the end.
    auto preferred = settings_.integer("mcpPort").value_or(0);
    // A missing, negative or too large setting gives the default: 70000 becomes 47321, while 5000
    // is kept. The range is tested before the cast to int, which could otherwise change the value.
    int port = (preferred <= 0 || preferred > 65535) ? kDefaultMcpPort : static_cast<int>(preferred);
    startJob<OfficeStart>(anchor_, *runtime_, JobKind::engine,
                              bringUpOffice(*runtime_, services_.server, services_.engine, port),
                              [this, done = std::move(done)](std::optional<OfficeStart> result, std::exception_ptr) {
                                  if (result && result->mcpPort) {
                                      assign(mcpPort_, result->mcpPort, &AppModel::mcpPortChanged);
                                      // What is remembered is the port that start() returned, not
                                      // the one asked for, and the next start asks for it first.
                                      settings_.set("mcpPort", *result->mcpPort);
                                  } else if (services_.server) {
                                      // Reported only when there is a server that gave no port;
                                      // running without a server is no error. With no result at
                                      // all there is no text to show, hence the fallback words.
                                      addStartupError("Could not start the office MCP server: " +
                                                      (result ? result->mcpError : std::string("Unknown error")));
                                  }
                                  // Must come before finishStart(), which decides from the tool
                                  // paths whether the tour is needed. Both run after a failure as
                                  // well, so the application becomes ready even without the MCP
                                  // server.
                                  takeToolPaths();
                                  finishStart();
                                  if (done) done();
                              });
}

// Has the engine look for its tools again and then reads the paths from the engine, not from the
// job's result. done runs in each case: at once without an engine, and also after a search that
// failed.
void AppModel::relocateTools(std::function<void()> done) {
    if (!services_.engine) {
        if (done) done();
        return;
    }
    startJob<ToolPaths>(anchor_, *runtime_, JobKind::read, services_.engine->locateTools(),
                            [this, done = std::move(done)](std::optional<ToolPaths>, std::exception_ptr) {
                                takeToolPaths();
                                if (done) done();
                            });
}

void AppModel::takeToolPaths() {
    auto paths = services_.engine->toolPaths();
    // Comparing first keeps toolPathsChanged to real changes, since the same paths may arrive both
    // from the engine's callback and from the end of a job.
    if (*toolPaths_ == paths) return;
    *toolPaths_ = paths;
    Q_EMIT toolPathsChanged();
}

void AppModel::finishStart() {
    if (services_.companion) {
        auto anchor = anchor_;
        // Both callbacks are set before startIfEnabled(), so that a change during the companion's
        // start is not missed.
        services_.companion->setOnPaired([this, anchor](std::string device) {
            if (!anchor->alive()) return;
            notices_->toast(Toast::make(device + " is paired", "Your office is on your phone now.", "iphone"), 5);
        });
        services_.companion->setOnChange([this, anchor] {
            if (anchor->alive()) Q_EMIT companionChanged();
        });
        services_.companion->startIfEnabled();
    }
    // A screenshot run shows the tour only where its scenes ask for it.
    if ((!*toolPaths_ || !(*toolPaths_)->divozo) && !env_.skipsOnboarding() && !env_.screenshotRun())
        setNeedsOnboarding(true);
    // Cleared before ready_ is set, so whoever reacts to readyChanged no longer finds the model
    // starting.
    starting_ = false;
    assign(ready_, true, &AppModel::readyChanged);
    // The refresh needs both the ready office and the first frame. Whichever of finishStart() and
    // firstFrameShown() comes second starts it, so it starts once in either order.
    if (firstFrameShown_) services_.engine->startDeferredToolRefresh();
}

void AppModel::firstFrameShown() {
    if (firstFrameShown_) return;
    firstFrameShown_ = true;
    // The held start is taken out of the member before it runs, so it cannot run a second time.
    if (auto office = std::exchange(officeHeld_, nullptr)) office();
    if (keyringHeld_) {
        keyringHeld_ = false;
        pages_->start();
    }
    // Before ready the engine may still be installing the remembered tools.
    if (ready_) services_.engine->startDeferredToolRefresh();
}

void AppModel::addStartupError(const std::string& text) {
    // Errors add up, one to a line: a database error from the constructor stays above a later
    // server error.
    std::string next = startupError_ ? *startupError_ + "\n" + text : text;
    assign(startupError_, std::optional<std::string>(next), &AppModel::startupErrorChanged);
}

// Ends things in a fixed order: the interface's jobs, the companion, the engine, the MCP server,
// then done. The steps are written from last to first, because each one is captured by the step
// that leads to it.
void AppModel::shutdown(std::function<void()> done) {
    // A quit before the first frame: what waits for it never starts.
    officeHeld_ = nullptr;
    keyringHeld_ = false;
    // The steps capture these copies rather than reaching through the model, which keeps the
    // services alive until their step has run. The runtime is captured by reference and must
    // outlast the whole chain.
    auto anchor = anchor_;
    auto engine = services_.engine;
    auto server = services_.server;
    auto companion = services_.companion;
    auto& rt = *runtime_;
    auto afterCompanion = [anchor, engine, server, &rt, done = std::move(done)]() mutable {
        // Quitting goes on whatever a step says: there is no window left to tell. The
        // interface's jobs are closed by now, so the server stops outside them.
        startJob(anchor, rt, JobKind::quitStep, engine->shutdown(), [anchor, server, &rt, done = std::move(done)](std::exception_ptr) {
            auto stopServer = rt.offload([server] {
                if (server) server->stop();
            });
            startJob(anchor, rt, JobKind::quitStep, std::move(stopServer), [done = std::move(done)](std::exception_ptr) {
                if (done) done();
            });
        });
    };
    auto stopOffice = [anchor, companion, afterCompanion = std::move(afterCompanion)]() mutable {
        if (!companion) return afterCompanion();
        // The companion reports its end through a callback, and post() brings the next step back
        // to the main thread. Without a companion that step runs directly.
        companion->stop([anchor, next = std::move(afterCompanion)]() mutable {
            anchor->post([next = std::move(next)]() mutable { next(); });
        });
    };
    // What the interface started (a write the CEO pressed just before) ends before the
    // engine stops; what it starts from now on is refused with that reason. A job still
    // running at the limit is left to the runtime's end, as the quit's watchdog would.
    auto next = std::make_shared<std::function<void()>>(std::move(stopOffice));
    // Called from two sides, by the time limit and by the end of the jobs; the first call goes on
    // and the second finds nothing. The function is set to null explicitly because a moved-from
    // std::function need not be empty, and before the run so that a nested call stops as well.
    auto once = [next] {
        if (!*next) return;
        auto run = std::move(*next);
        *next = nullptr;
        run();
    };
    // Set before the jobs are closed, so that the quit goes on even if a job never ends.
    services_.timers->after(interfaceJobsLimit, this, once);
    // Posted rather than called, so that both callers of once use the shared function on the main
    // thread and it needs no lock.
    rt.interfaceJobs().close([anchor, once] { anchor->post(once); });
}

// An exception leaving this function would end the process, since it is noexcept. Either part may
// be missing, and the other is still dealt with.
void AppModel::killAgentsAtQuit() noexcept {
    if (services_.engine) services_.engine->abandonRunsAtQuit();
    if (runtime_) killChildGroups(*runtime_);
}

void AppModel::finishAbandonedQuit() noexcept {
    // The agents' processes are killed first and the runs closed after that.
    killAgentsAtQuit();
    if (services_.engine) services_.engine->closeRunsAtQuit();
}

void AppModel::setOnboarding(std::optional<OnboardingState> state) {
    if (onboarding_ == state) return;
    onboarding_ = std::move(state);
    Q_EMIT onboardingChanged();
}

void AppModel::setOnboarded() {
    settings_.set("onboarded", true);
    setNeedsOnboarding(false);
}

void AppModel::setNeedsOnboarding(bool value) { assign(needsOnboarding_, value, &AppModel::needsOnboardingChanged); }

const std::optional<ToolPaths>& AppModel::toolPaths() const { return *toolPaths_; }

// ---- Workspaces

void AppModel::observeCompanies() {
    companiesObs_ = observeOnMain<std::vector<Company>>(
        anchor_, db(), *runtime_, [](Connection& c) { return Q::companies(c); },
        [this](std::vector<Company> list) { companiesDelivered(std::move(list)); }, false);
}

namespace {
bool listedIn(const std::vector<Company>& companies, const std::string& id) {
    return std::any_of(companies.begin(), companies.end(), [&](const Company& c) { return c.id == id; });
}
} // namespace

void AppModel::companiesDelivered(std::vector<Company> list) {
    assign(companies_, std::move(list), &AppModel::companiesChanged);
    // With nothing selected, or with the open workspace in the list, the list alone is enough to
    // decide. Only an open workspace that is absent needs the second read below.
    if (!selectedCompanyId_ || listedIn(companies_, *selectedCompanyId_)) return reselectCompany();
    // The list may come from a read made before the open workspace was stored (one the CEO
    // made and entered meanwhile, whose own list is on its way): a read made now says
    // whether it is gone before another is opened or the picker shown.
    auto id = *selectedCompanyId_;
    startJob<bool>(
        anchor_, *runtime_, JobKind::read,
        [db = services_.db, id] { return db->read([&](Connection& c) { return listedIn(Q::companies(c), id); }); },
        [this, id](std::optional<bool> listedNow, std::exception_ptr) {
            // Things may have moved on during the read: the CEO may have opened another workspace,
            // or a newer list with this one may have arrived. Either makes the answer pointless.
            if (selectedCompanyId_ != id || listedIn(companies_, id)) return;
            // A read that failed gives no value and does not return here, so it counts like a
            // workspace that is gone.
            if (listedNow && *listedNow) return;
            reselectCompany();
        });
}

// Keeps the open workspace if it is listed, else takes the remembered one, else the first, else
// none. select() stores each choice, so the remembered id mainly helps at start-up: when open
// workspace C vanishes from A, B, C, the remembered id is C too, and A is opened.
void AppModel::reselectCompany() {
    auto has = [&](const std::string& id) { return listedIn(companies_, id); };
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
    hireFlow_->set(std::nullopt);
    companyFlow_->set(std::nullopt);
    projectFlow_->set(std::nullopt);
}

void AppModel::select(const std::optional<std::string>& company) {
    // The same workspace is skipped only while its observation runs, so a call after the
    // observation was cancelled sets everything up again.
    if (company == selectedCompanyId_ && snapObs_.active()) return;
    assign(selectedCompanyId_, company, &AppModel::selectedCompanyIdChanged);
    if (company)
        settings_.setString("selectedCompany", *company);
    else
        settings_.remove("selectedCompany");
    if (services_.companion) services_.companion->setSelectedCompany(company);
    // Cancelled before the rest changes, so that the old workspace's observation does not deliver
    // into the new one.
    snapObs_.cancel();
    closeWizards();
    setThemePreview(std::nullopt);
    if (!chatTab_.empty()) {
        chatTab_.clear();
        Q_EMIT chatTabChanged();
    }
    live_->setWorkspace(company);
    pages_->setCompany(company);
    if (company) {
        // The remembered project may be absent or may no longer exist. It is taken unchecked here,
        // and snapshotDelivered() corrects it against the projects that arrive.
        assign(selectedProjectId_, settings_.string("selectedProject." + *company), &AppModel::selectedProjectIdChanged);
        std::string id = *company;
        snapObs_ = observePartsOnMain<CompanySnapshot>(
            anchor_, db(), *runtime_, CompanySnapshot::parts(id, systemClock()),
            [this](CompanySnapshot next) { snapshotDelivered(std::move(next)); }, true);
        const auto& route = navigation_->route();
        if (route.kind == Route::Kind::employee && !snap_.employee(route.id))
            navigation_->replace(Route::page(Route::Kind::floor));
    } else {
        // Without a workspace there is no observation to empty the state, so an empty snapshot is
        // set by hand. The directory is told afterwards, since it reads the employees from snap_.
        setSnap(CompanySnapshot{});
        directory_->observed(snap_.employees);
        assign(selectedProjectId_, std::optional<std::string>(), &AppModel::selectedProjectIdChanged);
    }
}

void AppModel::snapshotDelivered(CompanySnapshot next) {
    // Told before setSnap() sends its signal, so that listeners already find the new employees in
    // the directory.
    directory_->observed(next.employees);
    setSnap(std::move(next));
    if (selectedProjectId_ && snap_.project(selectedProjectId_)) return;
    std::optional<std::string> first;
    if (!snap_.projects.empty()) first = snap_.projects.front().id;
    // Falls back to the first project, or to none. This is not written to the settings, so the
    // CEO's stored choice stays as it was.
    assign(selectedProjectId_, first, &AppModel::selectedProjectIdChanged);
}

void AppModel::setSnap(CompanySnapshot next) {
    // Compares before anything is replaced: with no changed part the old snapshot stays and no
    // signal is sent.
    unsigned parts = CompanySnapshot::changedParts(snap_, next);
    if (!parts) return;
    // Has to be worked out before the move below, while old and new both exist. The two lists are
    // cleared each time, so they describe this change alone and not an earlier one.
    lastChange_.parts = parts;
    lastChange_.employees.clear();
    if (parts & snap_part::employees) lastChange_.employees = CompanySnapshot::changedEmployees(snap_, next);
    lastChange_.inbox.clear();
    if (parts & snap_part::inbox) lastChange_.inbox = CompanySnapshot::changedInbox(snap_, next);
    snap_ = std::move(next);
    // The cached list was built from the old snapshot. It is dropped before the signal, because a
    // listener may ask for projectInbox() at once.
    projectInbox_.reset();
    Q_EMIT snapPartsChanged(parts);
}

void AppModel::enterWorkspace(const std::string& id) {
    // The history starts afresh only for a different workspace; coming back from the picker to the
    // open one keeps the page the CEO was on.
    if (!selectedCompanyId_ || *selectedCompanyId_ != id) navigation_->restart(Route::page(Route::Kind::floor));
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
        // The return is needed, not just quicker: select() changes the id the loop compares with.
        // If A led to B, the next round would match B and move on again.
        return;
    }
}

// ---- Projects

void AppModel::selectProject(const std::string& id) {
    if (selectedProjectId_ == id) return;
    // The choice is stored under a key made with the workspace's id, so without a workspace there
    // is nothing to store it under.
    if (!selectedCompanyId_) return;
    assign(selectedProjectId_, std::optional<std::string>(id), &AppModel::selectedProjectIdChanged);
    settings_.setString("selectedProject." + *selectedCompanyId_, id);
    if (!chatTab_.empty()) {
        chatTab_.clear();
        Q_EMIT chatTabChanged();
    }
    // An open task page belongs to the project being left, so the board is shown in its place.
    if (navigation_->route().kind == Route::Kind::task) navigation_->navigate(Route::page(Route::Kind::board));
}

void AppModel::switchProject(int offset) {
    auto n = snap_.projects.size();
    if (n < 2) return;
    // Starts from the project in force and not from the selected id, so switching also works while
    // the id is empty or unknown and the first project stands in.
    const Project* current = currentProject();
    if (!current) return;
    for (size_t i = 0; i < n; ++i)
        if (snap_.projects[i].id == current->id) {
            selectProject(snap_.projects[wrapIndex(i, offset, n)].id);
            return;
        }
}

// Takes the workspace's id from the caller rather than from the selection. Unlike selectProject(),
// it leaves the chat tabs and the route alone.
void AppModel::showCreatedProject(const std::string& companyId, const std::string& projectId) {
    assign(selectedProjectId_, std::optional<std::string>(projectId), &AppModel::selectedProjectIdChanged);
    settings_.setString("selectedProject." + companyId, projectId);
}

// Falls back to the first project when the selected id is empty or not in the snapshot. The
// fallback points into snap_, which setSnap() replaces, so do not keep the pointer across a
// snapshot.
const Project* AppModel::currentProject() const {
    if (auto p = snap_.project(selectedProjectId_)) return p;
    return snap_.projects.empty() ? nullptr : &snap_.projects.front();
}


const std::vector<InboxItem>& AppModel::projectInbox() const {
    const Project* p = currentProject();
    std::optional<std::string> id = p ? std::optional<std::string>(p->id) : std::nullopt;
    // The cache is valid for one project of one snapshot: the id catches a change of project, and
    // setSnap() drops the list when the snapshot changes. The reference returned lasts until then.
    if (projectInbox_ && projectInboxFor_ == id) return *projectInbox_;
    std::vector<InboxItem> out;
    // Items without a project appear under every project. With items for none, P and Q and project
    // P current, the first two are kept; with no current project, only the first.
    for (const auto& i : snap_.openInbox)
        if (!i.projectId || (p && *i.projectId == p->id)) out.push_back(i);
    projectInbox_ = std::move(out);
    projectInboxFor_ = std::move(id);
    return *projectInbox_;
}

std::optional<std::string> AppModel::docsDir() const {
    if (!snap_.company) return std::nullopt;
    const auto& paths = services_.office ? services_.office->paths() : services_.engine->paths();
    const Project* p = currentProject();
    // Without a project the workspace's own folder is used, just as when the shared documents are
    // asked for.
    if (docsShared_ || !p) return paths.docsDir(snap_.company->slug).string();
    return paths.projectDocsDir(snap_.company->slug, p->slug).string();
}

// ---- Simple fields

void AppModel::setSidebarVisible(bool v) { assign(sidebarVisible_, v, &AppModel::sidebarVisibleChanged); }
void AppModel::setShowCommandBar(bool v) { assign(showCommandBar_, v, &AppModel::showCommandBarChanged); }
void AppModel::setCommandSeed(std::string v) { assign(commandSeed_, std::move(v), &AppModel::commandSeedChanged); }
void AppModel::setThemePreview(std::optional<SpaceTheme> v) {
    assign(themePreview_, std::move(v), &AppModel::themePreviewChanged);
}
void AppModel::attemptQuietly(const std::function<void()>& action) noexcept {
    try {
        action();
    } catch (...) {
        // Demo and snapshot set-up only: a scene without one of its extras still shows.
    }
}
void AppModel::setDocsShared(bool v) { assign(docsShared_, v, &AppModel::docsSharedChanged); }
void AppModel::setComposerPrefill(std::optional<std::string> text) { assign(composerPrefill_, std::move(text), &AppModel::composerPrefillChanged); }

void AppModel::setChatTab(const std::string& employeeId, const std::string& sessionId) {
    chatTab_[employeeId] = sessionId;
    Q_EMIT chatTabChanged();
}
void AppModel::clearChatTab(const std::string& employeeId) {
    // Signals only when there was a tab to remove.
    if (chatTab_.erase(employeeId) == 0) return;
    Q_EMIT chatTabChanged();
}

// ---- Notices

KeyedListBase* AppModel::qToasts() const { return notices_->toastList(); }

int AppModel::qMoreToasts() const { return notices_->moreCount(); }

void AppModel::dismissMoreToasts() { notices_->dismissMore(); }

// The number passed along counts the open items of the whole workspace, not just those
// projectInbox() gives for the current project.
void AppModel::deliver(const AppNotification& n) { notices_->deliver(n, static_cast<int64_t>(snap_.openInbox.size())); }

void AppModel::answerNotification(const std::string& action, const std::optional<std::string>& link,
                                  std::function<void()> activate, std::function<void()> done) {
    auto followLink = [&] {
        if (activate) activate();
        navigation_->open(link);
        if (done) done();
    };
    // Only APPROVE or DENY with a link whose last part is the id of an open inbox item is answered
    // on the spot, without calling activate. Everything else, such as an item answered meanwhile,
    // activates and follows the link.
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
    auto decision = action == "APPROVE" ? InboxDecision::approve(std::nullopt, false)
                                        : InboxDecision::deny(std::string("Denied from notification"));
    // done is handed on with the decision here, whereas followLink() calls it directly.
    conversations_->respond(*item, decision, std::move(done));
}

// ---- QML views

QVariantList AppModel::qCompanies() const {
    QVariantList out;
    for (const auto& c : companies_)
        out.push_back(QVariantMap{{"id", QString::fromStdString(c.id)}, {"name", QString::fromStdString(c.name)}});
    return out;
}

} // namespace didid

namespace didid {

// ---- Theme in force

SpaceTheme AppModel::effectiveTheme() const {
    // The selected workspace's record stands in until its snapshot arrives.
    auto workspace = [&] {
        // During a switch the snapshot may still be the previous workspace's, so its theme counts
        // only when the ids match.
        if (snap_.company && snap_.company->id == selectedCompanyId_) return snap_.company->theme;
        for (const auto& c : companies_)
            if (c.id == selectedCompanyId_) return c.theme;
        return snap_.company ? snap_.company->theme : SpaceTheme::defaultTheme();
    };
    // The order is the precedence: a theme being tried out, a workspace being made, a project
    // being made, then the current project's own theme. The picker skips that last one, and the
    // workspace's theme stands in wherever a project has none.
    if (themePreview_) return *themePreview_;
    if (const auto& company = companyFlow_->draft()) return company->theme;
    if (const auto& project = projectFlow_->draft()) return project->ownLook ? project->theme : workspace();
    if (showingWorkspaces_) return workspace();
    if (const Project* p = currentProject(); p && p->theme) return *p->theme;
    return workspace();
}

SpaceTheme AppModel::projectTheme(double hue) const {
    SpaceTheme base = snap_.company ? snap_.company->theme : SpaceTheme::defaultTheme();
    // Turns the first colour's y into a strength, raises it to at least 0.3 and turns it back with
    // the inverse formula. A y of 0.5 gives strength 0.5 and comes back as 0.5; a y of 0.9 gives
    // 0.132, is raised to 0.3 and comes back as about 0.72.
    double strength = base.colors.empty() ? 0.45 : (1 - base.colors.front().y) * 0.92 + 0.04;
    double c = std::max(strength, 0.3);
    double y = std::clamp(1 - (c - 0.04) / 0.92, 0.0, 1.0);
    double x = std::clamp(hue, 0.0, 1.0);
    SpaceTheme out = base;
    // One colour replaces the whole list; the theme's other fields stay those of the workspace.
    out.colors = {ThemeColor{x, y}};
    return out;
}

void AppModel::showTask(const std::string& taskId) {
    const Route& now = navigation_->route();
    // Without this return, showing the open task again would record its own page as the place it
    // was opened from.
    if (now == Route::task(taskId)) return;
    // Recorded before the route changes: always the page the CEO was on.
    TaskPageOrigin::routes()[taskId] = now;
    navigation_->navigate(Route::task(taskId));
}

std::string AppModel::routeTitle(const Route& route) const { return TaskPageOrigin::routeTitle(route, snap_); }

QObject* AppModel::qApps() const { return pages_->appsObject(); }

bool AppModel::attach(const QList<QUrl>& urls, const QString& taskId) {
    return conversations_->attach(urls, taskId.toStdString());
}

} // namespace didid
