#pragma once

// The window's store of the open workspace's logins: it mirrors the logins, who may use
// each and their recent uses from the database (the usernames opened once per saved
// version, off this thread); it opens a secret only after the account's owner confirmed
// their password (good for two minutes); it copies a password for a minute at most; it
// holds the one draft open in the editor and stores a finished draft with its people in
// one office write; it deletes logins; and whenever an employee loses a login it signs
// their agent browser out of its sites. Every write goes through the office, whose toasts
// tell a failure that has no place on the page.
// Main thread only.

#include "core/db/ValueObservation.h"
#include "core/model/Employee.h"
#include "core/model/Vault.h"
#include "core/util/Time.h"
#include "ui/model/PageModel.h"
#include "ui/services/VaultDraft.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace didid {

class AppDatabase;
class BrowserPort;
class MainAnchor;
class OwnerCheck;
class Runtime;
class UiTimers;
class VaultCrypto;

// What the centre mirrors of one workspace, read in one transaction.
struct VaultState {
    // By name as the CEO reads names, letter case ignored.
    std::vector<VaultItem> items;
    // Login id to the employees granted it; a login without grants has no entry.
    std::map<std::string, std::set<std::string>> grants;
    // Login id to its uses, newest first (the workspace's newest 300 in all).
    std::map<std::string, std::vector<VaultUse>> uses;
    // Login id to its username ("" when the secret could not be opened).
    std::map<std::string, std::string> usernames;
    bool operator==(const VaultState&) const = default;
};

struct VaultCenterServices {
    Runtime* runtime = nullptr;
    std::shared_ptr<AppDatabase> db;
    // Where the writes go; none: nothing is written.
    OfficeContext* office = nullptr;
    // The vault cipher in force (the engine may replace it).
    std::function<std::shared_ptr<VaultCrypto>()> crypto;
    std::shared_ptr<BrowserPort> browser;
    std::shared_ptr<UiTimers> timers;
    // A screenshot run on a throw-away demo folder: secrets open without asking.
    bool demo = false;
};

class VaultCenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The app model keeps the vault.")

    // The owner's password is being asked for (the sheet shows while this holds).
    Q_PROPERTY(bool asking READ asking NOTIFY askChanged)
    Q_PROPERTY(QString askReason READ askReason NOTIFY askChanged)
    // Why the last password was not taken; empty before.
    Q_PROPERTY(QString askError READ askError NOTIFY askChanged)
    // A typed password is being checked.
    Q_PROPERTY(bool checking READ checking NOTIFY askChanged)

public:
    static constexpr std::chrono::seconds kUnlockWindow{120};
    static constexpr std::chrono::seconds kClipboardTime{60};
    static constexpr int kUsesKept = 300;

    explicit VaultCenter(VaultCenterServices services, QObject* parent = nullptr);
    ~VaultCenter() override;

    // Tests: another password check, another clock.
    void setOwnerCheck(std::shared_ptr<OwnerCheck> check);
    void setClock(const Clock& clock) { clock_ = &clock; }
    bool demo() const { return services_.demo; }

    // ---- The mirror
    void setCompany(const std::optional<std::string>& id);
    const std::optional<std::string>& company() const { return company_; }
    const VaultState& state() const { return state_; }
    const std::vector<VaultItem>& items() const { return state_.items; }
    const VaultItem* item(const std::string& id) const;
    const std::set<std::string>& grantees(const std::string& itemId) const;
    const std::vector<VaultUse>& usesOf(const std::string& itemId) const;
    // The logins granted to the employee.
    std::set<std::string> logins(const std::string& employeeId) const;
    // Never asks for the password.
    std::string username(const VaultItem& item) const;

    // ---- The owner's password
    // `done(true)` within the window after a confirmed password (and in a demo run);
    // otherwise asks, and `done` gets whether the owner confirmed. Calls made while asking
    // share the one question.
    void unlock(const std::string& reason, std::function<void(bool)> done);
    Q_INVOKABLE void answerOwner(const QString& password);
    Q_INVOKABLE void cancelOwner();
    bool asking() const { return !waiting_.empty(); }
    QString askReason() const { return askReason_; }
    QString askError() const { return askError_; }
    bool checking() const { return checking_; }

    // ---- Secrets
    void reveal(const VaultItem& item, std::function<void(std::optional<VaultSecret>)> done);
    // The password on the clipboard, marked secret, cleared after a minute unless something
    // else was copied meanwhile; `done` tells whether it was copied.
    void copyPassword(const VaultItem& item, std::function<void(bool)> done = {});

    // ---- The editor
    const std::optional<VaultDraft>& editing() const { return editing_; }
    // Opens the editor on `draft` (none closes it).
    void setEditing(std::optional<VaultDraft> draft);
    void beginAdding();
    void beginEditing(const VaultItem& item, std::function<void(bool opened)> done = {});
    Q_INVOKABLE void closeEditor() { setEditing(std::nullopt); }
    // Stores the draft and gives exactly its people the login; closes the editor. `done`
    // gets the failure's text, or nothing after success. A save while one runs is dropped.
    void save(const VaultDraft& draft, std::function<void(std::optional<std::string> error)> done);
    bool saving() const { return saving_; }
    // Deletes the login, then signs the grantees out and closes its editor; a failure is
    // told to the CEO. `done` runs after either.
    void remove(const std::string& id, std::function<void()> done = {});
    // Grants or revokes one login for one employee; a revoke signs them out. A failure is
    // told to the CEO. `done` runs after either.
    void setAccess(const std::string& itemId, const std::string& employeeId, bool allowed,
                   std::function<void()> done = {});
    // Signs the employee's agent browser out of the sites (after a revoke made elsewhere).
    void signOut(const std::string& employeeId, const std::vector<std::string>& sites);
    // The demo workspace's four sample logins, granted to the first of `people`.
    void seedDemo(const std::vector<Employee>& people, std::function<void()> done = {});

Q_SIGNALS:
    void stateChanged();
    void editingChanged();
    void askChanged();

private:
    void delivered(VaultState next);
    void finishAsking(bool confirmed);
    std::shared_ptr<VaultCrypto> crypto() const;

    struct UsernameCache;

    VaultCenterServices services_;
    std::shared_ptr<MainAnchor> anchor_;
    OfficeWriter writer_;
    std::shared_ptr<OwnerCheck> owner_;
    const Clock* clock_;
    std::shared_ptr<UsernameCache> usernames_;
    std::optional<std::string> company_;
    VaultState state_;
    std::optional<VaultDraft> editing_;
    Timestamp unlockedUntil_{};
    std::vector<std::function<void(bool)>> waiting_;
    QString askReason_;
    QString askError_;
    bool checking_ = false;
    bool saving_ = false;
    ValueObservationHandle observation_;
};

} // namespace didid
