#pragma once

// The owner of the interface's shared state. It owns the services below the window
// (runtime, database, engine, the office as pages reach it, and the ports of the MCP
// server, the companion server and the agent browser; the application's wiring builds
// them), starts and stops them, keeps the workspace list and the open workspace's snapshot
// fresh from the database, and holds the parts the pages read: where the window is
// (Navigation), what it tells the CEO (Notices), who is who (WorkspaceDirectory), the
// agents' live events (LiveState) and the creation flows (CreationFlows). It exposes to QML
// what the window's chrome reads of them. Main thread only; every field notifies only when
// its value changed.

#include "core/db/ValueObservation.h"
#include "core/model/Notification.h"
#include "core/model/Theme.h"
#include "ui/app/CreationFlows.h"
#include "ui/model/AppServices.h"
#include "ui/model/OnboardingState.h"
#include "ui/app/LiveState.h"
#include "ui/app/Navigation.h"
#include "ui/app/Notices.h"
#include "ui/model/Ports.h"
#include "ui/app/WorkspaceDirectory.h"
#include "ui/model/CompanySnapshot.h"
#include "ui/model/UiValues.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace didid {

class AppDatabase;
class AppSettings;
class ConversationActions;
class MainAnchor;
class OfficeContext;
class OfficeEngine;
class PageServices;
class Runtime;
struct ToolPaths;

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
    Q_PROPERTY(bool sidebarVisible READ sidebarVisible WRITE setSidebarVisible NOTIFY sidebarVisibleChanged)
    Q_PROPERTY(bool showCommandBar READ showCommandBar WRITE setShowCommandBar NOTIFY showCommandBarChanged)
    Q_PROPERTY(QString commandSeed READ qCommandSeed WRITE qSetCommandSeed NOTIFY commandSeedChanged)
    Q_PROPERTY(bool docsShared READ docsShared WRITE setDocsShared NOTIFY docsSharedChanged)
    // A one-shot request naming the settings section the settings page opens on; the page
    // takes it and clears it.
    Q_PROPERTY(QString settingsRequest READ qSettingsRequest WRITE qSetSettingsRequest NOTIFY settingsRequestChanged)
    // What the window's chrome reads of the parts.
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY historyChanged)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY historyChanged)
    // The toast cards (a list model) and the count of the row below them.
    Q_PROPERTY(KeyedListBase* toasts READ qToasts CONSTANT)
    Q_PROPERTY(int moreToasts READ qMoreToasts NOTIFY toastsChanged)
    // The open workspace's outside apps (the apps centre).
    Q_PROPERTY(QObject* apps READ qApps CONSTANT)

public:
    AppModel(AppServices services, AppSettings& settings, StartEnvironment env, QObject* parent = nullptr);
    ~AppModel() override;

    // QML's singleton: the model installed on that engine (ui/app/PageContext), or null.
    static AppModel* create(QQmlEngine* engine, QJSEngine*);

    // ---- Parts
    Navigation& navigation() const { return *navigation_; }
    Notices& notices() const { return *notices_; }
    WorkspaceDirectory& directory() const { return *directory_; }
    LiveState& liveState() const { return *live_; }
    // The services the pages share (logins, outside apps, docs, project files).
    PageServices& pages() const { return *pages_; }
    // What the CEO does in conversations.
    ConversationActions& conversations() const { return *conversations_; }

    // ---- Services
    Runtime& runtime() const { return *runtime_; }
    const std::shared_ptr<AppDatabase>& db() const { return services_.db; }
    const std::shared_ptr<OfficeEngine>& engine() const { return services_.engine; }
    const std::shared_ptr<OfficeServerPort>& server() const { return services_.server; }
    // The office as pages reach it (null when the wiring gave none).
    OfficeContext* office() const { return services_.office.get(); }
    AppSettings& settings() const { return settings_; }
    // The companion server's port; null when the application runs without one.
    const std::shared_ptr<CompanionPort>& companion() const { return services_.companion; }
    // The agent browser's port; null when the application runs without one.
    const std::shared_ptr<BrowserPort>& browser() const { return services_.browser; }
    SystemNotifier* notifier() const { return services_.notifier.get(); }
    const std::shared_ptr<MainAnchor>& anchor() const { return anchor_; }
    const StartEnvironment& environment() const { return env_; }
    void setIsActive(std::function<bool()> isActive) { notices_->setIsActive(std::move(isActive)); }
    UiTimers& timers() const { return *services_.timers; }
    const std::shared_ptr<UiTimers>& timersShared() const { return services_.timers; }

    // ---- Start and quit
    // Brings the runtime up in order; `done` (optional) runs on the main thread at the end.
    void start(std::function<void()> done = {});
    // The workspaces as read at start, before the window loads, so that its first frame
    // shows the selected one in its own theme; the observation started by start() keeps
    // them current.
    void primeCompanies(std::vector<Company> list) { companiesDelivered(std::move(list)); }
    // The interface's jobs (closed, then waited for, at most interfaceJobsLimit), then the
    // companion server, engine, MCP server, in this order; `done` on the main thread.
    void shutdown(std::function<void()> done);
    // Well inside the quit's give-up point: the engine's own stop keeps the rest of it.
    static constexpr std::chrono::milliseconds interfaceJobsLimit{1500};
    // The last acts of a quit that stopped waiting for shutdown(), on any thread (the GUI
    // thread may be the one that hangs): SIGKILL to every child process group, then the
    // runs left open closed as interrupted with nobody working. Blocks for a bounded time.
    void finishAbandonedQuit() noexcept;
    // SIGKILL to every child process group, the turns they held closing as interrupted by
    // the quit, not failed. Any thread.
    void killAgentsAtQuit() noexcept;
    Q_INVOKABLE void setOnboarded();
    // The window drew its first frame (or never will): background work held back for it
    // may start. Once; later calls do nothing.
    void firstFrameShown();
    // Before start(): what start() sets going that the window's first frame does not show
    // waits for firstFrameShown(): the office's start (the MCP server and the engine, on the
    // runtime's threads, which on a busy machine take cores from the window loading) and
    // the apps centre's key read from the keyring (a desktop service, and the library that
    // reaches it loaded for it). start()'s `done` runs once the office is up, after it.
    void holdStartForFirstFrame() { holdForFirstFrame_ = true; }

    // ---- Workspaces
    Q_INVOKABLE void enterWorkspace(const QString& id) { enterWorkspace(id.toStdString()); }
    void enterWorkspace(const std::string& id);
    Q_INVOKABLE void showWorkspacePicker();
    // The CEO asked to quit (the Quit command); the application runs its quit sequence.
    Q_INVOKABLE void requestQuit() { Q_EMIT quitRequested(); }
    Q_INVOKABLE void switchCompany(int offset);
    void select(const std::optional<std::string>& company);
    Q_INVOKABLE void selectProject(const QString& id) { selectProject(id.toStdString()); }
    void selectProject(const std::string& id);
    Q_INVOKABLE void switchProject(int offset);

    // ---- The chrome's calls on the parts
    Q_INVOKABLE void navigate(const QString& route) { navigation_->navigate(route); }
    Q_INVOKABLE void goBack() { navigation_->goBack(); }
    Q_INVOKABLE void goForward() { navigation_->goForward(); }
    Q_INVOKABLE void openDeeplink(const QString& link) { navigation_->openDeeplink(link); }
    Q_INVOKABLE void closeInspector() { navigation_->closeInspector(); }
    Q_INVOKABLE void dismissToast(const QString& id) { notices_->dismissToast(id); }
    Q_INVOKABLE void dismissMoreToasts();
    bool canGoBack() const { return navigation_->canGoBack(); }
    // Opens a task's page, remembering the route it was opened from for its back label;
    // nothing when that page is already shown.
    void showTask(const std::string& taskId);
    Q_INVOKABLE void showTask(const QString& taskId) { showTask(taskId.toStdString()); }
    // A route's short name as a back label ("Board", a person's name, a task's key …).
    std::string routeTitle(const Route& route) const;
    bool canGoForward() const { return navigation_->canGoForward(); }

    // ---- Theme in force
    SpaceTheme effectiveTheme() const;
    SpaceTheme projectTheme(double hue) const;

    // ---- Creation flows
    HireFlow& hireFlow() const { return *hireFlow_; }
    CompanyFlow& companyFlow() const { return *companyFlow_; }
    ProjectFlow& projectFlow() const { return *projectFlow_; }
    // Shows the project just created in workspace `companyId`.
    void showCreatedProject(const std::string& companyId, const std::string& projectId);

    // QML's way to attach files to a task (see ConversationActions::attach).
    Q_INVOKABLE bool attach(const QList<QUrl>& urls, const QString& taskId);

    // ---- Notices
    // Runs `action`; a failure is dropped (set-ups whose steps may each fail alone).
    static void attemptQuietly(const std::function<void()>& action) noexcept;
    // An engine notification: a toast, and in the background a system notification with
    // the open inbox as the badge.
    void deliver(const AppNotification& notification);
    // A system notification's answer: APPROVE or DENY answers the open item of the shown
    // workspace; anything else opens the link. `activate` brings the window to the front.
    void answerNotification(const std::string& action, const std::optional<std::string>& link,
                            std::function<void()> activate, std::function<void()> done = {});

    // ---- Readers
    bool ready() const { return ready_; }
    const std::optional<std::string>& startupError() const { return startupError_; }
    std::optional<int> mcpPort() const { return mcpPort_; }
    // The first-run tour's state while the tour shows; nothing otherwise.
    const std::optional<OnboardingState>& onboarding() const { return onboarding_; }
    // When this model was made: the tour sizes the window at once right after a start.
    std::chrono::steady_clock::time_point launchedAt() const { return launchedAt_; }
    void setOnboarding(std::optional<OnboardingState> state);
    bool needsOnboarding() const { return needsOnboarding_; }
    // Whether this start seeded the demo into an office that held no workspace.
    bool seededDemo() const { return seededDemo_; }
    void setSeededDemo(bool value) { seededDemo_ = value; }
    void setNeedsOnboarding(bool value);
    const std::optional<ToolPaths>& toolPaths() const;
    // Finds the tools again with the stored choices (off this thread) and takes the
    // result; `done` (optional) runs here afterwards, whatever happened.
    void relocateTools(std::function<void()> done = {});
    bool showingWorkspaces() const { return showingWorkspaces_; }
    const std::vector<Company>& companies() const { return companies_; }
    const std::optional<std::string>& selectedCompanyId() const { return selectedCompanyId_; }
    const std::optional<std::string>& selectedProjectId() const { return selectedProjectId_; }
    const CompanySnapshot& snap() const { return snap_; }
    // What the last snapshot delivery changed (valid while snapPartsChanged is sent).
    const SnapChange& lastChange() const { return lastChange_; }
    // Runs `f` in `context`'s thread after each snapshot change that touched any of
    // `parts` (snap_part bits); a page listens only to the parts it shows. An `f` taking a
    // `const SnapChange&` is told which parts and rows changed.
    template <class F> QMetaObject::Connection onSnap(unsigned parts, const QObject* context, F f) {
        if constexpr (std::is_invocable_v<F&, const SnapChange&>)
            return connect(this, &AppModel::snapPartsChanged, context,
                           [this, parts, f = std::move(f)](unsigned changed) mutable {
                               if (changed & parts) f(lastChange_);
                           });
        else
            return connect(this, &AppModel::snapPartsChanged, context,
                           [parts, f = std::move(f)](unsigned changed) mutable {
                               if (changed & parts) f();
                           });
    }
    bool sidebarVisible() const { return sidebarVisible_; }
    void setSidebarVisible(bool v);
    bool showCommandBar() const { return showCommandBar_; }
    void setShowCommandBar(bool v);
    const std::string& commandSeed() const { return commandSeed_; }
    void setCommandSeed(std::string v);
    // The conversation each employee's chat shows, in the open workspace and project.
    const std::map<std::string, std::string>& chatTab() const { return chatTab_; }
    void setChatTab(const std::string& employeeId, const std::string& sessionId);
    // A one-shot text for the chat composer, taken (and cleared) by the composer on screen.
    const std::optional<std::string>& composerPrefill() const { return composerPrefill_; }
    void setComposerPrefill(std::optional<std::string> text);
    // Drops the employee's entry: its chat shows the office conversation again.
    void clearChatTab(const std::string& employeeId);
    const std::optional<SpaceTheme>& themePreview() const { return themePreview_; }
    void setThemePreview(std::optional<SpaceTheme> v);
    bool docsShared() const { return docsShared_; }
    void setDocsShared(bool v);
    const std::optional<std::string>& settingsRequest() const { return settingsRequest_; }
    void setSettingsRequest(std::optional<std::string> section) {
        assign(settingsRequest_, std::move(section), &AppModel::settingsRequestChanged);
    }
    // Derived from the snapshot and the selection.
    const Project* currentProject() const;
    // The open items of the shown project, worked out once per delivery and shared by every
    // page that reads them: a flood of items costs each listener no copy of the inbox.
    const std::vector<InboxItem>& projectInbox() const;
    std::optional<std::string> docsDir() const;

Q_SIGNALS:
    // The companion server's pairing, phones or listener may have changed.
    void companionChanged();
    void quitRequested();
    void readyChanged();
    void startupErrorChanged();
    void mcpPortChanged();
    void needsOnboardingChanged();
    void onboardingChanged();
    void toolPathsChanged();
    void showingWorkspacesChanged();
    void companiesChanged();
    void selectedCompanyIdChanged();
    void selectedProjectIdChanged();
    // These parts of the snapshot changed (snap_part bits).
    void snapPartsChanged(unsigned parts);
    void sidebarVisibleChanged();
    void showCommandBarChanged();
    void commandSeedChanged();
    void chatTabChanged();
    void composerPrefillChanged();
    void themePreviewChanged();
    // The flows' drafts.
    void hireChanged();
    void companyDraftChanged();
    void projectDraftChanged();
    void docsSharedChanged();
    void settingsRequestChanged();
    // The parts' signals, for the properties above.
    void historyChanged();
    void toastsChanged();

private:
    template <class T, class S> void assign(T& field, T value, S signal) {
        if (field == value) return;
        field = std::move(value);
        Q_EMIT(this->*signal)();
    }

    void observeCompanies();
    void companiesDelivered(std::vector<Company> list);
    // The open workspace kept if listed, else the remembered one, the first, or none (and
    // the picker with no workspace).
    void reselectCompany();
    void snapshotDelivered(CompanySnapshot next);
    void setSnap(CompanySnapshot next);
    void closeWizards();
    // Takes the engine's tool paths, telling when they changed.
    void takeToolPaths();
    // The MCP server and the engine, then finishStart() and `done`.
    void startOffice(std::function<void()> done);
    void finishStart();
    void addStartupError(const std::string& text);
    void report(std::exception_ptr error) { notices_->report(error); }

    QString qStartupError() const { return QString::fromStdString(startupError_.value_or("")); }
    int qMcpPort() const { return mcpPort_.value_or(0); }
    QString qSelectedCompanyId() const { return QString::fromStdString(selectedCompanyId_.value_or("")); }
    QString qSelectedProjectId() const { return QString::fromStdString(selectedProjectId_.value_or("")); }
    QVariantList qCompanies() const;
    QString qCommandSeed() const { return QString::fromStdString(commandSeed_); }
    void qSetCommandSeed(const QString& v) { setCommandSeed(v.toStdString()); }
    QString qSettingsRequest() const { return QString::fromStdString(settingsRequest_.value_or("")); }
    void qSetSettingsRequest(const QString& v) {
        setSettingsRequest(v.isEmpty() ? std::nullopt : std::optional<std::string>(v.toStdString()));
    }


    KeyedListBase* qToasts() const;
    int qMoreToasts() const;
    QObject* qApps() const;

    AppServices services_;
    // The services' runtime, else the office's (a model over an office without an engine).
    Runtime* runtime_ = nullptr;
    AppSettings& settings_;
    StartEnvironment env_;
    std::shared_ptr<MainAnchor> anchor_;

    std::unique_ptr<Notices> notices_;
    std::unique_ptr<Navigation> navigation_;
    std::unique_ptr<WorkspaceDirectory> directory_;
    std::unique_ptr<LiveState> live_;
    std::unique_ptr<HireFlow> hireFlow_;
    std::unique_ptr<CompanyFlow> companyFlow_;
    std::unique_ptr<ProjectFlow> projectFlow_;
    std::unique_ptr<PageServices> pages_;
    std::unique_ptr<ConversationActions> conversations_;

    std::vector<Company> companies_;
    std::optional<std::string> selectedCompanyId_;
    CompanySnapshot snap_;
    // projectInbox() as last worked out, for the project it was worked out for.
    mutable std::optional<std::vector<InboxItem>> projectInbox_;
    mutable std::optional<std::string> projectInboxFor_;
    SnapChange lastChange_;
    bool showingWorkspaces_ = true;
    std::optional<std::string> selectedProjectId_;
    bool sidebarVisible_ = true;
    bool showCommandBar_ = false;
    std::string commandSeed_;
    std::optional<SpaceTheme> themePreview_;
    std::map<std::string, std::string> chatTab_;
    std::optional<std::string> composerPrefill_;
    std::unique_ptr<std::optional<ToolPaths>> toolPaths_;
    std::optional<int> mcpPort_;
    bool ready_ = false;
    bool starting_ = false;
    bool firstFrameShown_ = false;
    bool holdForFirstFrame_ = false;
    bool keyringHeld_ = false;
    // The office's start, held for the first frame; dropped by a quit before it.
    std::function<void()> officeHeld_;
    std::optional<std::string> startupError_;
    bool needsOnboarding_ = false;
    bool seededDemo_ = false;
    std::optional<OnboardingState> onboarding_;
    std::chrono::steady_clock::time_point launchedAt_ = std::chrono::steady_clock::now();
    bool docsShared_ = false;
    std::optional<std::string> settingsRequest_;

    ValueObservationHandle companiesObs_;
    ValueObservationHandle snapObs_;
};

} // namespace didid
