#pragma once

// The window's store of the open workspace's outside apps: whether a key for the
// tool-integration service is installed, the catalogue pages loaded for the current query,
// the workspace's connections and who may use each (mirrored from the database through one
// observation), and the one connect flow that may run at a time. It keeps the workspace's
// connections in step with the accounts the service reports (sync). It never writes a
// table itself: every change is an office call on the pool. Main thread only.

#include "agent/apps/ComposioClient.h"
#include "core/db/ValueObservation.h"
#include "core/model/Apps.h"
#include "ui/model/KeyedListModel.h"
#include "ui/model/PageModel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace didid {

class AppDatabase;
class MainAnchor;
class OfficeService;
class Runtime;
class SecretStore;
class UiTimers;

// What the centre mirrors of one workspace, read in one transaction.
struct AppsState {
    // By name.
    std::vector<AppConnection> connections;
    // App slug to the employees who may use it (fired ones included).
    std::map<std::string, std::set<std::string>> grants;
    bool operator==(const AppsState&) const = default;
};

// What sync() does to the workspace's rows, worked out from the service's answer.
struct AppsSyncPlan {
    // Connections to mark active on an account; a new row is saved as given.
    std::vector<std::pair<AppConnection, std::string>> activate;
    // Slugs whose active connection lost its account at the service.
    std::vector<std::string> remove;
    // Slugs left alone because whether another workspace uses their accounts could not be
    // read: an account is never taken on a guess.
    std::vector<std::string> unreadable;
    bool operator==(const AppsSyncPlan&) const = default;
};

struct AppsCenterServices {
    Runtime* runtime = nullptr;
    std::shared_ptr<AppDatabase> db;
    // Where the writes go, and where a failure with no place on the page is told (a
    // toast); none: nothing is written.
    OfficeContext* office = nullptr;
    // The installed client (shared with the agents' app tools), and how to replace it.
    std::function<std::shared_ptr<ComposioClient>()> client;
    std::function<void(std::shared_ptr<ComposioClient>)> install;
    // A client for a key, not installed.
    std::function<std::shared_ptr<ComposioClient>(const std::string&)> makeClient;
    // Where the key is kept; blocking, used on the pool. Outlives the centre.
    SecretStore* secrets = nullptr;
    // This installation's user at the service; blocking, used on the pool.
    std::function<std::string()> user;
    std::shared_ptr<UiTimers> timers;
    ComposioEndpoints endpoints;
    // A screenshot run: start() leaves the key alone, demo() fills the store.
    bool screenshotRun = false;
};

class AppsCenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The app model keeps the apps centre.")

    // "invalid", "none", "checking" or "ok".
    Q_PROPERTY(QString keyState READ qKeyState NOTIFY keyChanged)
    // Why the last key was refused (keyState "invalid").
    Q_PROPERTY(QString keyError READ qKeyError NOTIFY keyChanged)
    // Set once when the desktop's keyring could not keep or give the key; calm, no error.
    Q_PROPERTY(QString keyringNote READ qKeyringNote NOTIFY keyChanged)
    // The installed client's kind: "connect", "project", or empty without one.
    Q_PROPERTY(QString keyKind READ qKeyKind NOTIFY keyChanged)
    Q_PROPERTY(QObject* catalog READ catalogModel CONSTANT)
    Q_PROPERTY(QVariantList categories READ qCategories NOTIFY catalogChanged)
    Q_PROPERTY(bool loadingCatalog READ loadingCatalog NOTIFY catalogChanged)
    Q_PROPERTY(QString catalogError READ qCatalogError NOTIFY catalogChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY catalogChanged)
    Q_PROPERTY(QString company READ qCompany NOTIFY stateChanged)
    Q_PROPERTY(QObject* connections READ connectionsModel CONSTANT)
    Q_PROPERTY(QObject* active READ activeModel CONSTANT)
    // The same as a list of {id, name, logoUrl}, for pickers that take a plain list.
    Q_PROPERTY(QVariantList activeList READ qActiveList NOTIFY stateChanged)
    Q_PROPERTY(QString connecting READ qConnecting NOTIFY connectChanged)
    Q_PROPERTY(QString connectError READ qConnectError WRITE qSetConnectError NOTIFY connectChanged)
    Q_PROPERTY(QString justConnected READ qJustConnected WRITE qSetJustConnected NOTIFY connectChanged)

public:
    enum class KeyState { invalid, none, checking, ok };

    static constexpr int kPageSize = 60;
    static constexpr std::chrono::milliseconds kLookEvery{2000};
    static constexpr int kLooks = 150;
    static constexpr std::string_view kKeyAccount = "composio-api-key";

    explicit AppsCenter(AppsCenterServices services, QObject* parent = nullptr);
    ~AppsCenter() override;

    // ---- Key
    // Installs the stored key, if any (nothing in a screenshot run); `done` at the end.
    void start(std::function<void()> done = {});
    // Validates and installs a key, then synchronises; `done` after either outcome.
    void save(const std::string& key, std::function<void()> done = {});
    Q_INVOKABLE void saveKey(const QString& key) { save(key.toStdString()); }
    Q_INVOKABLE void removeKey();
    KeyState keyState() const { return keyState_; }
    const std::string& keyError() const { return keyError_; }
    const std::optional<std::string>& keyringNote() const { return keyringNote_; }

    // ---- Workspace
    void setCompany(const std::optional<std::string>& id);
    const std::optional<std::string>& company() const { return company_; }
    const std::vector<AppConnection>& connections() const { return state_.connections; }
    const std::map<std::string, std::set<std::string>>& grants() const { return state_.grants; }
    std::vector<AppConnection> active() const;
    const AppConnection* connection(const std::string& slug) const;
    std::set<std::string> apps(const std::string& employeeId) const;
    Q_INVOKABLE QStringList appsOf(const QString& employeeId) const;
    Q_INVOKABLE QStringList grantees(const QString& slug) const;
    // Brings the rows up to date with the service's active accounts; `done` at the end.
    void sync(std::function<void()> done = {});
    Q_INVOKABLE void syncNow() { sync(); }
    static AppsSyncPlan planSync(const std::string& company, const std::vector<AppConnection>& connections,
                                 const std::vector<ComposioApp>& catalog,
                                 const std::map<std::string, std::vector<std::string>>& accounts,
                                 const std::function<std::set<std::string>(const std::string&)>& elsewhere,
                                 const ComposioEndpoints& endpoints, const Clock& clock = systemClock());

    // ---- Catalogue
    void loadCatalog(std::optional<std::string> search, std::optional<std::string> category, bool more,
                     std::function<void()> done = {});
    // From QML: an empty text is none.
    Q_INVOKABLE void loadPage(const QString& search, const QString& category, bool more);
    const std::vector<ComposioApp>& catalog() const { return catalog_; }
    const std::vector<ComposioCategory>& categories() const { return categories_; }
    bool loadingCatalog() const { return loadingCatalog_; }
    const std::optional<std::string>& catalogError() const { return catalogError_; }
    bool hasMore() const { return hasMore_; }
    const ComposioApp* catalogApp(const std::string& slug) const;

    // ---- Connecting
    // Starts the connect flow of the app; nothing while another runs or without a client
    // or a workspace.
    void connectApp(const ComposioApp& app);
    // The same for an app of the loaded catalogue or the built-in one.
    Q_INVOKABLE void connectSlug(const QString& slug);
    // Stops the running flow: its pending row goes, no message.
    Q_INVOKABLE void cancelConnect();
    // Ends the workspace's connection of the app (and the service's account unless another
    // workspace uses it); when whether another does cannot be read, nothing changes and the
    // CEO is told. `done` at the end.
    void disconnect(const std::string& slug, std::function<void()> done = {});
    Q_INVOKABLE void disconnectApp(const QString& slug) { disconnect(slug.toStdString()); }
    const std::optional<std::string>& connecting() const { return connecting_; }
    const std::optional<std::string>& connectError() const { return connectError_; }
    const std::optional<std::string>& justConnected() const { return justConnected_; }
    void setConnectError(std::optional<std::string> text);
    void setJustConnected(std::optional<std::string> slug);

    // The screenshot run's twelve catalogue apps and six categories, with a key "installed".
    void demo();

    KeyedListBase* catalogModel() const { return catalogModel_.get(); }
    KeyedListBase* connectionsModel() const { return connectionsModel_.get(); }
    KeyedListBase* activeModel() const { return activeModel_.get(); }
    QVariantList qActiveList() const;

Q_SIGNALS:
    void keyChanged();
    void catalogChanged();
    void stateChanged();
    void connectChanged();

private:
    struct Flow;
    void setKey(KeyState state, std::string error = {});
    void delivered(AppsState next);
    void setCatalog(std::vector<ComposioApp> apps);
    void flowStep(const std::shared_ptr<Flow>& flow);
    void flowAccount(const std::shared_ptr<Flow>& flow, const ComposioAccount& account);
    void flowLook(const std::shared_ptr<Flow>& flow);
    void flowSaveActive(const std::shared_ptr<Flow>& flow);
    void flowSucceeded(const std::shared_ptr<Flow>& flow);
    // `rowWritten` false: the flow failed before it could have stored a pending row.
    void flowFailed(const std::shared_ptr<Flow>& flow, std::optional<std::string> message, bool rowWritten = true);
    bool current(const std::shared_ptr<Flow>& flow) const;
    // Removes the flow's row and the workspace's grants of the app, on the pool.
    void dropRow(const std::shared_ptr<Flow>& flow);
    void noteKeyring(const std::string& text);
    // A failure for the CEO through the services' report.
    void tell(const std::string& text);

    QString qKeyState() const;
    QString qKeyError() const { return QString::fromStdString(keyError_); }
    QString qKeyringNote() const { return QString::fromStdString(keyringNote_.value_or("")); }
    QString qKeyKind() const;
    QVariantList qCategories() const;
    QString qCatalogError() const { return QString::fromStdString(catalogError_.value_or("")); }
    QString qCompany() const { return QString::fromStdString(company_.value_or("")); }
    QString qConnecting() const { return QString::fromStdString(connecting_.value_or("")); }
    QString qConnectError() const { return QString::fromStdString(connectError_.value_or("")); }
    QString qJustConnected() const { return QString::fromStdString(justConnected_.value_or("")); }
    void qSetConnectError(const QString& v);
    void qSetJustConnected(const QString& v);

    AppsCenterServices services_;
    std::shared_ptr<MainAnchor> anchor_;
    OfficeWriter writer_;
    KeyState keyState_ = KeyState::none;
    std::string keyError_;
    std::optional<std::string> keyringNote_;
    uint64_t keyTicket_ = 0;
    std::vector<ComposioApp> catalog_;
    std::vector<ComposioCategory> categories_;
    bool loadingCatalog_ = false;
    std::optional<std::string> catalogError_;
    bool hasMore_ = false;
    std::optional<std::string> nextCursor_;
    std::pair<std::optional<std::string>, std::optional<std::string>> catalogQuery_;
    std::optional<std::string> company_;
    AppsState state_;
    std::optional<std::string> connecting_;
    std::optional<std::string> connectError_;
    std::optional<std::string> justConnected_;
    std::shared_ptr<Flow> watch_;
    ValueObservationHandle observation_;
    std::unique_ptr<KeyedListModel<ComposioApp>> catalogModel_;
    std::unique_ptr<KeyedListModel<AppConnection>> connectionsModel_;
    std::unique_ptr<KeyedListModel<AppConnection>> activeModel_;
};

// The sentence of a failure for the CEO.
std::string appsFailureText(std::exception_ptr failure);

} // namespace didid
