#pragma once

// The one state object of the interface. It owns the services below the window (runtime,
// database, engine, the office as pages reach it, and the ports of the MCP server, the
// companion server and the agent browser; the application's wiring builds them), keeps the workspace list and the open workspace's snapshot fresh from the
// database, folds the engine's live events into live state, and holds the route, toasts
// and one-shot requests the pages read. Main thread only; every field notifies only when
// its value changed, except the live maps, which notify on every in-place change.

#include "core/db/ValueObservation.h"
#include "core/model/Notification.h"
#include "core/model/Theme.h"
#include "ui/app/Ports.h"
#include "ui/model/CompanySnapshot.h"
#include "ui/model/Drafts.h"
#include "ui/model/LiveActivity.h"
#include "ui/model/UiValues.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace didid {

class AppDatabase;
struct InboxDecision;
class AppSettings;
class LiveBridge;
class MainAnchor;
class OfficeContext;
class OfficeEngine;
class Runtime;
struct ToolPaths;

// The environment variables start-up reads, read once.
struct StartEnvironment {
    std::optional<std::string> dataDir;       // DIDID_DATA_DIR
    std::optional<std::string> skipOnboarding; // DIDID_SKIP_ONBOARDING
    std::optional<std::string> seedDemo;       // DIDID_SEED_DEMO
    std::optional<std::string> snapshotDir;    // DIDID_SNAPSHOT_DIR
    std::optional<std::string> demoSeed;       // DIDID_DEMO_SEED (a number: a reproducible demo)

    static StartEnvironment fromProcess();
    bool skipsOnboarding() const { return skipOnboarding && *skipOnboarding == "1"; }
    bool screenshotRun() const { return snapshotDir.has_value(); }
};

// Everything below the interface, built by the application's wiring and owned by the model.
struct AppServices {
    std::unique_ptr<Runtime> runtime;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<OfficeEngine> engine;
    // The office as pages reach it.
    std::shared_ptr<OfficeContext> office;
    std::shared_ptr<OfficeServerPort> server;
    std::shared_ptr<CompanionPort> companion;
    std::shared_ptr<BrowserPort> browser;
    std::shared_ptr<SystemNotifier> notifier;
    std::shared_ptr<UiTimers> timers;
    // Why the database file could not be used (the model runs on a memory database then).
    std::optional<std::string> databaseError;

    AppServices();
    AppServices(AppServices&&) noexcept;
    AppServices& operator=(AppServices&&) noexcept;
    ~AppServices();
};

class AppModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(QString startupError READ qStartupError NOTIFY startupErrorChanged)
    Q_PROPERTY(int mcpPort READ qMcpPort NOTIFY mcpPortChanged)
    Q_PROPERTY(bool needsOnboarding READ needsOnboarding NOTIFY needsOnboardingChanged)
    Q_PROPERTY(bool showingWorkspaces READ showingWorkspaces NOTIFY showingWorkspacesChanged)
    Q_PROPERTY(QString selectedCompanyId READ qSelectedCompanyId NOTIFY selectedCompanyIdChanged)
    Q_PROPERTY(QString selectedProjectId READ qSelectedProjectId NOTIFY selectedProjectIdChanged)
    Q_PROPERTY(QVariantList companies READ qCompanies NOTIFY companiesChanged)
    Q_PROPERTY(QString companyName READ qCompanyName NOTIFY snapChanged)
    Q_PROPERTY(QString route READ qRoute NOTIFY routeChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY historyChanged)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY historyChanged)
    Q_PROPERTY(bool sidebarVisible READ sidebarVisible WRITE setSidebarVisible NOTIFY sidebarVisibleChanged)
    Q_PROPERTY(bool showCommandBar READ showCommandBar WRITE setShowCommandBar NOTIFY showCommandBarChanged)
    Q_PROPERTY(QString commandSeed READ qCommandSeed WRITE qSetCommandSeed NOTIFY commandSeedChanged)
    Q_PROPERTY(QString openTaskId READ qOpenTaskId NOTIFY openTaskIdChanged)
    Q_PROPERTY(QString inboxFocus READ qInboxFocus NOTIFY inboxFocusChanged)
    Q_PROPERTY(QVariantList toasts READ qToasts NOTIFY toastsChanged)
    Q_PROPERTY(int openInboxCount READ openInboxCount NOTIFY snapChanged)
    Q_PROPERTY(bool docsShared READ docsShared WRITE setDocsShared NOTIFY docsSharedChanged)

public:
    AppModel(AppServices services, AppSettings& settings, StartEnvironment env, QObject* parent = nullptr);
    ~AppModel() override;

    // The one instance for QML (set by the application before the QML engine loads).
    static void setInstance(AppModel* model);
    // The model QML sees (the application's one), or null.
    static AppModel* instance();
    static AppModel* create(QQmlEngine*, QJSEngine*);

    // ---- Services
    Runtime& runtime() const { return *runtime_; }
    const std::shared_ptr<AppDatabase>& db() const { return services_.db; }
    const std::shared_ptr<OfficeEngine>& engine() const { return services_.engine; }
    const std::shared_ptr<OfficeServerPort>& server() const { return services_.server; }
    // The office as pages reach it (null when the wiring gave none).
    OfficeContext* office() const { return services_.office.get(); }
    AppSettings& settings() const { return settings_; }
    SystemNotifier* notifier() const { return services_.notifier.get(); }
    const std::shared_ptr<MainAnchor>& anchor() const { return anchor_; }
    const StartEnvironment& environment() const { return env_; }
    void setIsActive(std::function<bool()> isActive) { isActive_ = std::move(isActive); }

    // ---- Start and quit
    // Brings the runtime up in order; `done` (optional) runs on the main thread at the end.
    void start(std::function<void()> done = {});
    // Companion server, engine, MCP server, in this order; `done` on the main thread.
    void shutdown(std::function<void()> done);
    Q_INVOKABLE void setOnboarded();
    void relocateTools(std::function<void()> done = {});
    // The window drew its first frame: background work held back for it may start.
    void firstFrameShown();

    // ---- Workspaces
    Q_INVOKABLE void enterWorkspace(const QString& id) { enterWorkspace(id.toStdString()); }
    void enterWorkspace(const std::string& id);
    Q_INVOKABLE void showWorkspacePicker();
    // The CEO asked to quit (the Quit command); the application runs its quit sequence.
    Q_INVOKABLE void requestQuit() { Q_EMIT quitRequested(); }
    // The last window closed while the office keeps running: the first time in a run, a
    // system notification says how to get the window back and how to quit.
    void lastWindowClosed();
    Q_INVOKABLE void switchCompany(int offset);
    void select(const std::optional<std::string>& company);

    // ---- Navigation and links
    void navigate(const Route& to);
    Q_INVOKABLE void navigate(const QString& route);
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void goForward();
    Q_INVOKABLE void openDeeplink(const QString& link) { open(std::optional<std::string>(link.toStdString())); }
    void open(const std::optional<std::string>& deeplink);
    Q_INVOKABLE void selectProject(const QString& id) { selectProject(id.toStdString()); }
    void selectProject(const std::string& id);
    Q_INVOKABLE void switchProject(int offset);
    void openFile(const std::string& path);
    void openBrowser(const std::string& employeeId);
    Q_INVOKABLE void closeInspector();

    // ---- Theme in force
    SpaceTheme effectiveTheme() const;
    SpaceTheme projectTheme(double hue) const;
    void saveTheme(const SpaceTheme& theme, std::function<void()> done = {});
    void saveCurrentTheme(const SpaceTheme& theme, std::function<void()> done = {});

    // ---- Creation flows (`done`, when given, runs after a commit's office call)
    const std::optional<HireState>& hire() const { return hire_; }
    const std::optional<CompanyDraft>& companyDraft() const { return companyDraft_; }
    const std::optional<ProjectDraft>& projectDraft() const { return projectDraft_; }
    void setHire(std::optional<HireState> v);
    void setCompanyDraft(std::optional<CompanyDraft> v);
    void setProjectDraft(std::optional<ProjectDraft> v);
    void beginNewProject();
    void beginEditProject(const Project& project);
    void projectGo(ProjectDraft::Step step);
    void commitProject(std::function<void()> done = {});
    void beginNewCompany();
    void beginEditCompany();
    void companyGo(CompanyDraft::Step step);
    Q_INVOKABLE void cancelCompanyDraft();
    void commitCompany(std::function<void()> done = {});
    void beginHire(const std::optional<std::string>& templateId = std::nullopt,
                   const std::optional<std::string>& reportsTo = std::nullopt,
                   const std::optional<InboxItem>& fromRequest = std::nullopt);
    void hireGo(HireState::Step step);
    void commitHire(std::function<void()> done = {});
    // Approves a hire request as the manager proposed it.
    void approveHire(const std::string& itemId, std::function<void()> done = {});
    // An employee's name by id, fired ones included: "the CEO" for none.
    std::string personName(const std::optional<std::string>& id) const;
    // The designing screen's shortest showing.
    static constexpr std::chrono::milliseconds designingMinimum{1600};

    // ---- Conversation actions
    void chat(const std::string& employeeId, const std::string& text, const std::optional<std::string>& session,
              std::function<void()> done = {});
    void interruptAndChat(const std::string& employeeId, const std::string& text,
                          const std::optional<std::string>& session, std::function<void()> done = {});
    void interrupt(const std::string& employeeId, const std::optional<std::string>& session,
                   std::function<void()> done = {});
    void pause(const std::string& employeeId, std::function<void()> done = {});
    void resume(const std::string& employeeId, std::function<void()> done = {});
    void respond(const InboxItem& item, const InboxDecision& decision, std::function<void()> done = {});
    // Copies files into the employee's attachments folder; their paths, or empty on failure.
    std::vector<std::string> importChatAttachments(const std::vector<std::filesystem::path>& files,
                                                   const Employee& employee);
    void newChat(const std::string& employeeId, std::function<void()> done = {});
    void togglePlanMode(const std::string& employeeId, const std::string& sessionId);
    void fire(const std::string& employeeId, std::function<void()> done = {});

    // ---- Notices
    void toast(Toast toast, double seconds);
    Q_INVOKABLE void dismissToast(const QString& id);
    void report(std::exception_ptr error);
    void report(const std::string& message);
    void attempt(const std::function<void()>& action);
    // Runs `action`; a failure is dropped (set-ups whose steps may each fail alone).
    static void attemptQuietly(const std::function<void()>& action) noexcept;
    void deliver(const AppNotification& notification);
    // A system notification's answer: APPROVE or DENY answers the open item of the shown
    // workspace; anything else opens the link. `activate` brings the window to the front.
    void answerNotification(const std::string& action, const std::optional<std::string>& link,
                            std::function<void()> activate, std::function<void()> done = {});

    // ---- Live
    void handleLive(const LiveEvent& event);
    std::optional<std::string> liveActivity(const std::string& employeeId) const;
    std::optional<std::string> liveActivity(const std::string& sessionId, bool bySession) const;
    std::vector<SubagentEvent> liveSubagents(const std::string& employeeId) const { return live_.subagentsOf(employeeId); }
    std::optional<std::string> liveSessionOwner(const std::string& sessionId) const;
    const LiveActivity& live() const { return live_; }
    const std::vector<Pulse>& pulses() const { return pulses_; }
    const std::optional<std::vector<std::string>>& knownSlashCommands() const { return knownSlashCommands_; }

    // ---- Readers
    bool ready() const { return ready_; }
    const std::optional<std::string>& startupError() const { return startupError_; }
    std::optional<int> mcpPort() const { return mcpPort_; }
    bool needsOnboarding() const { return needsOnboarding_; }
    void setNeedsOnboarding(bool value);
    const std::optional<ToolPaths>& toolPaths() const;
    bool showingWorkspaces() const { return showingWorkspaces_; }
    const std::vector<Company>& companies() const { return companies_; }
    const std::optional<std::string>& selectedCompanyId() const { return selectedCompanyId_; }
    const std::optional<std::string>& selectedProjectId() const { return selectedProjectId_; }
    const CompanySnapshot& snap() const { return snap_; }
    const Route& route() const { return history_.route(); }
    const History& history() const { return history_; }
    bool canGoBack() const { return !history_.back().empty(); }
    bool canGoForward() const { return !history_.forward().empty(); }
    bool sidebarVisible() const { return sidebarVisible_; }
    void setSidebarVisible(bool v);
    bool showCommandBar() const { return showCommandBar_; }
    void setShowCommandBar(bool v);
    const std::string& commandSeed() const { return commandSeed_; }
    void setCommandSeed(std::string v);
    const std::optional<std::string>& openTaskId() const { return openTaskId_; }
    void setOpenTaskId(std::optional<std::string> v);
    const std::optional<std::string>& splitEmployeeId() const { return splitEmployeeId_; }
    void setSplitEmployeeId(std::optional<std::string> v);
    const std::optional<std::string>& inboxFocus() const { return inboxFocus_; }
    void setInboxFocus(std::optional<std::string> v);
    const std::optional<InspectorItem>& inspector() const { return inspector_; }
    // One-shot requests to a page ("Profile", "Chat"; a git tab; a settings section).
    const std::optional<std::string>& employeeTabRequest() const { return employeeTabRequest_; }
    void requestEmployeeTab(std::optional<std::string> tab);
    const std::optional<std::string>& composerPrefill() const { return composerPrefill_; }
    void setComposerPrefill(std::optional<std::string> text);
    const std::vector<Toast>& toasts() const { return toasts_; }
    const std::map<std::string, std::string>& chatTab() const { return chatTab_; }
    void setChatTab(const std::string& employeeId, const std::string& sessionId);
    const std::optional<SpaceTheme>& themePreview() const { return themePreview_; }
    void setThemePreview(std::optional<SpaceTheme> v);
    bool docsShared() const { return docsShared_; }
    void setDocsShared(bool v);
    // Derived from the snapshot and the selection.
    const Project* currentProject() const;
    std::vector<WorkTask> projectTasks() const;
    std::vector<InboxItem> projectInbox() const;
    int openInboxCount() const { return static_cast<int>(projectInbox().size()); }
    std::optional<std::string> docsDir() const;
    bool observingSnapshot() const { return snapObs_.active(); }

Q_SIGNALS:
    void quitRequested();
    void readyChanged();
    void startupErrorChanged();
    void mcpPortChanged();
    void needsOnboardingChanged();
    void toolPathsChanged();
    void showingWorkspacesChanged();
    void companiesChanged();
    void selectedCompanyIdChanged();
    void selectedProjectIdChanged();
    void snapChanged();
    void routeChanged();
    void historyChanged();
    void sidebarVisibleChanged();
    void showCommandBarChanged();
    void commandSeedChanged();
    void openTaskIdChanged();
    void splitEmployeeIdChanged();
    void inboxFocusChanged();
    void inspectorChanged();
    void employeeTabRequestChanged();
    void composerPrefillChanged();
    void toastsChanged();
    void pulsesChanged();
    void chatTabChanged();
    void themePreviewChanged();
    void hireChanged();
    void companyDraftChanged();
    void projectDraftChanged();
    void planModeChanged();
    void docsSharedChanged();
    // Live fields: `fields` is a mask of LiveActivity::Field.
    void liveChanged(unsigned fields);
    void knownSlashCommandsChanged();

private:
    template <class T, class S> void assign(T& field, T value, S signal) {
        if (field == value) return;
        field = std::move(value);
        Q_EMIT(this->*signal)();
    }

    void observeCompanies();
    void companiesDelivered(std::vector<Company> list);
    void snapshotDelivered(CompanySnapshot next);
    void subscribeLive();
    void applyLive(const std::vector<LiveEvent>& events);
    void closeWizards();
    // Takes the engine's tool paths, telling when they changed.
    void takeToolPaths();
    void finishStart();
    void removeToast(const std::string& id);
    void addStartupError(const std::string& text);
    // Runs blocking office work off this thread; a failure goes to report(), success to
    // `then`; `always` runs after either.
    void officeCall(std::function<void()> work, std::function<void()> then, std::function<void()> always = {});

    QString qStartupError() const { return QString::fromStdString(startupError_.value_or("")); }
    int qMcpPort() const { return mcpPort_.value_or(0); }
    QString qSelectedCompanyId() const { return QString::fromStdString(selectedCompanyId_.value_or("")); }
    QString qSelectedProjectId() const { return QString::fromStdString(selectedProjectId_.value_or("")); }
    QVariantList qCompanies() const;
    QString qCompanyName() const { return QString::fromStdString(snap_.company ? snap_.company->name : ""); }
    QString qRoute() const { return QString::fromStdString(history_.route().text()); }
    QString qCommandSeed() const { return QString::fromStdString(commandSeed_); }
    void qSetCommandSeed(const QString& v) { setCommandSeed(v.toStdString()); }
    QString qOpenTaskId() const { return QString::fromStdString(openTaskId_.value_or("")); }
    QString qInboxFocus() const { return QString::fromStdString(inboxFocus_.value_or("")); }
    QVariantList qToasts() const;

    AppServices services_;
    // The services' runtime, else the office's (a model over an office without an engine).
    Runtime* runtime_ = nullptr;
    AppSettings& settings_;
    StartEnvironment env_;
    std::shared_ptr<MainAnchor> anchor_;
    std::function<bool()> isActive_;
    Timestamp launchedAt_{};

    std::vector<Company> companies_;
    std::optional<std::string> selectedCompanyId_;
    CompanySnapshot snap_;
    bool showingWorkspaces_ = true;
    std::optional<std::string> selectedProjectId_;
    History history_;
    bool sidebarVisible_ = true;
    bool showCommandBar_ = false;
    std::string commandSeed_;
    std::optional<SpaceTheme> themePreview_;
    std::optional<std::string> openTaskId_;
    std::optional<std::string> splitEmployeeId_;
    std::vector<Toast> toasts_;
    std::vector<Pulse> pulses_;
    LiveActivity live_;
    std::map<std::string, std::string> chatTab_;
    std::optional<std::string> inboxFocus_;
    std::optional<InspectorItem> inspector_;
    std::optional<std::string> employeeTabRequest_;
    std::optional<std::string> composerPrefill_;
    std::optional<std::vector<std::string>> knownSlashCommands_;
    std::unique_ptr<std::optional<ToolPaths>> toolPaths_;
    std::optional<int> mcpPort_;
    bool ready_ = false;
    bool starting_ = false;
    bool firstFrameShown_ = false;
    std::optional<std::string> startupError_;
    bool needsOnboarding_ = false;
    bool docsShared_ = false;
    bool saidStillRunning_ = false;
    std::optional<HireState> hire_;
    std::optional<CompanyDraft> companyDraft_;
    std::optional<ProjectDraft> projectDraft_;

    ValueObservationHandle companiesObs_;
    ValueObservationHandle snapObs_;
    std::unique_ptr<LiveBridge> liveTask_;
};

} // namespace didid
