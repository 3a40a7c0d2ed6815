/*
 * Mirrors one workspace's logins for the pages and carries out what they ask. Reads flow one way:
 * a database observation builds a whole VaultState off the main thread, and delivered swaps it in
 * and signals. Writes go to the office service and reach the mirror through that observation, not
 * by editing it here. Opening a secret passes through unlock, which queues its callers until the
 * owner's answer, a cancel or the destructor settles them. Copying a password and editing a stored
 * login both build on reveal, so they share that gate.
 */
#include "ui/services/VaultCenter.h"

#include "agent/office/OfficeService.h"
#include "core/db/AppDatabase.h"
#include "core/ids/IDGen.h"
#include "core/query/QOrg.h"
#include "core/util/Collation.h"
#include "core/vault/VaultCrypto.h"
#include "ui/model/Ports.h"
#include "ui/bridge/MainAnchor.h"
#include "ui/bridge/MainThread.h"
#include "ui/model/PageModel.h"
#include "ui/platform/DesktopActions.h"
#include "ui/services/OwnerCheck.h"

#include <algorithm>
#include <mutex>

#include <QPointer>

namespace didid {

// Usernames by login id and the version they were opened from, shared with the fetches on
// the pool: a login is opened once per saved version, never per search or redraw.
struct VaultCenter::UsernameCache {
    std::mutex mutex;
    std::map<std::string, std::pair<Timestamp, std::string>> entries;

    // The lock is held for the lookup and for the store but not while the secret is opened, so one
    // slow login does not hold up the others. Two fetches may then open the same login at once,
    // which costs time but leaves one entry per id. A changed updatedAt misses the entry and
    // replaces it.
    std::string of(const VaultItem& item, VaultCrypto* crypto) {
        {
            std::lock_guard lock(mutex);
            if (auto it = entries.find(item.id); it != entries.end() && it->second.first == item.updatedAt)
                return it->second.second;
        }
        std::string name;
        try {
            if (crypto) name = crypto->open(item.sealed).username;
        } catch (...) {
            // Kept empty until the login is saved again.
        }
        std::lock_guard lock(mutex);
        entries[item.id] = {item.updatedAt, name};
        return name;
    }
};

namespace {

// A step of the demo seeding; a failure leaves the rest to go on.
void seedStep(const std::function<void()>& step) noexcept {
    // The function is noexcept, so an exception that got past this block would end the program.
    try {
        step();
    } catch (...) {  // a sample login that cannot be stored is left out; the others still go in
    }
}

// grantees and usesOf return references, so a login without an entry needs an empty value that
// outlives the call.
const std::set<std::string> kNoGrantees;
const std::vector<VaultUse> kNoUses;

struct DemoLogin {
    const char* name;
    const char* site;
    const char* username;
    const char* password;
    const char* totp;
    size_t grantees;
    bool askEachTime;
};

// The row order matters: seedDemo grants row i to people starting at index i. A null totp means
// the login has no one-time code.
constexpr DemoLogin kDemoLogins[] = {
    {"GitHub", "github.com", "ops@moonshot.dev", "Tq7vz-Kp3mW-xR9dN-bH4sY", "JBSWY3DPEHPK3PXP", 3, false},
    {"Linear", "linear.app", "ops@moonshot.dev", "hF8nC-2wLrQ-Zm5tV-kD9pX", "KRSXG5CTMVRXEZLU", 1, false},
    {"Stripe", "stripe.com", "finance@moonshot.dev", "Vb3kR-9sHqM-e7NwT-yP2cZ", nullptr, 2, true},
    {"Figma", "figma.com", "design@moonshot.dev", "mW6pJ-t4XgB-Q8rKd-3nFhS", nullptr, 0, false},
};

} // namespace

// writer_ is built from services_ and anchor_, so both must stay declared before it in the class.
VaultCenter::VaultCenter(VaultCenterServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)), anchor_(MainAnchor::make(this)),
      writer_(services_.office, anchor_), owner_(std::make_shared<PamOwnerCheck>()), clock_(&systemClock()),
      usernames_(std::make_shared<UsernameCache>()) {}

VaultCenter::~VaultCenter() {
    // The handlers of jobs and of the observation hold a bare this, so they are cut off before
    // anything else is taken down.
    anchor_->clear();
    observation_.cancel();
    // Whoever still waits for the owner hears no.
    auto waiting = std::move(waiting_);
    for (auto& done : waiting)
        if (done) done(false);
}

void VaultCenter::setOwnerCheck(std::shared_ptr<OwnerCheck> check) { owner_ = std::move(check); }

// Asked for anew at each use because the cipher may be replaced; keep the result for one operation
// only.
std::shared_ptr<VaultCrypto> VaultCenter::crypto() const { return services_.crypto ? services_.crypto() : nullptr; }

// ---- The mirror

void VaultCenter::setCompany(const std::optional<std::string>& id) {
    // The same id is skipped only while its observation runs; after that, setting it again starts
    // a new one.
    if (id == company_ && observation_.active()) return;
    company_ = id;
    observation_.cancel();
    setEditing(std::nullopt);
    // Emptied before the new observation delivers, so the pages never show the former workspace's
    // logins under the new one.
    if (!(state_ == VaultState{})) {
        state_ = {};
        Q_EMIT stateChanged();
    }
    if (!id || !services_.db || !services_.runtime) return;
    // The fetch runs off the main thread, so it captures the shared cache, the cipher getter and
    // the id by value, and never this.
    auto cache = usernames_;
    auto cryptoOf = services_.crypto;
    std::string company = *id;
    observation_ = observeOnMain<VaultState>(
        anchor_, services_.db, *services_.runtime,
        [company, cache, cryptoOf](Connection& c) {
            VaultState s;
            s.items = Q::vaultItems(c, company);
            // A stable sort keeps the query's order among logins whose names compare equal.
            std::stable_sort(s.items.begin(), s.items.end(), [](const VaultItem& a, const VaultItem& b) {
                return localeLessIgnoringCase(a.name, b.name);
            });
            for (auto& g : Q::vaultGrantsIn(c, company))
                s.grants[g.itemId].insert(g.employeeId);
            // The limit counts over the whole workspace, not per login: if one login made the
            // newest 300 uses, the others show none.
            for (auto& u : Q::vaultUsesIn(c, company, kUsesKept))
                s.uses[u.itemId].push_back(std::move(u));
            auto crypto = cryptoOf ? cryptoOf() : nullptr;
            for (const auto& item : s.items)
                s.usernames[item.id] = cache->of(item, crypto.get());
            return s;
        },
        [this](VaultState next) { delivered(std::move(next)); }, true);
}

void VaultCenter::delivered(VaultState next) {
    // A database change that leaves this workspace's state equal raises no signal, so the pages
    // are not redrawn for nothing.
    if (next == state_) return;
    state_ = std::move(next);
    Q_EMIT stateChanged();
}

// The pointer leads into the mirror and lasts only until the next delivery or change of workspace.
// Copy what a later callback needs.
const VaultItem* VaultCenter::item(const std::string& id) const {
    for (const auto& i : state_.items)
        if (i.id == id) return &i;
    return nullptr;
}

// The reference has the same short life as the pointer from item, unless it is the shared empty
// set.
const std::set<std::string>& VaultCenter::grantees(const std::string& itemId) const {
    auto it = state_.grants.find(itemId);
    return it == state_.grants.end() ? kNoGrantees : it->second;
}

const std::vector<VaultUse>& VaultCenter::usesOf(const std::string& itemId) const {
    auto it = state_.uses.find(itemId);
    return it == state_.uses.end() ? kNoUses : it->second;
}

std::set<std::string> VaultCenter::logins(const std::string& employeeId) const {
    std::set<std::string> out;
    for (const auto& [item, people] : state_.grants)
        if (people.count(employeeId)) out.insert(item);
    return out;
}

std::string VaultCenter::username(const VaultItem& item) const {
    auto it = state_.usernames.find(item.id);
    return it == state_.usernames.end() ? std::string() : it->second;
}

// ---- The owner's password

void VaultCenter::unlock(const std::string& reason, std::function<void(bool)> done) {
    // The window's end is exclusive: after a confirmation at second 0, a call at 119 passes and
    // one at 120 asks. When it passes, done runs before unlock returns.
    if (services_.demo || clock_->now() < unlockedUntil_) {
        if (done) done(true);
        return;
    }
    // Only the first caller sets the question. If showing GitHub asked and Stripe follows, the
    // sheet still names GitHub, and one answer settles both.
    bool first = waiting_.empty();
    waiting_.push_back(std::move(done));
    if (!first) return;
    askReason_ = QString::fromStdString("Enter your password to " + reason + ".");
    askError_.clear();
    Q_EMIT askChanged();
}

void VaultCenter::answerOwner(const QString& password) {
    // Pressing Enter twice starts one check, and an answer with no question open is ignored.
    if (waiting_.empty() || checking_) return;
    // An empty password leaves the question open, as long as there is something to check with.
    if (password.isEmpty() || !owner_ || !services_.runtime) {
        // Nothing to check with: the owner is not confirmed.
        if (!owner_ || !services_.runtime) finishAsking(false);
        return;
    }
    checking_ = true;
    askError_.clear();
    Q_EMIT askChanged();
    // Held by the job itself, so setOwnerCheck can swap the checker while this check is running.
    auto check = owner_;
    // Copies of the job's lambda share this one buffer, so the overwrite after the check reaches
    // all of them.
    auto typed = std::make_shared<std::string>(password.toStdString());
    startJob<OwnerCheck::Answer>(
        anchor_, *services_.runtime, JobKind::read,
        [check, typed] {
            auto answer = check->check(*typed);
            std::fill(typed->begin(), typed->end(), '\0');
            return answer;
        },
        [this](std::optional<OwnerCheck::Answer> answer, std::exception_ptr) {
            checking_ = false;
            if (answer && *answer == OwnerCheck::Answer::confirmed) {
                unlockedUntil_ = clock_->now() + kUnlockWindow;
                return finishAsking(true);
            }
            // The callers stay queued after a refusal, so the next try can still answer them.
            if (answer && *answer == OwnerCheck::Answer::refused) {
                askError_ = QStringLiteral("That isn't your password. Try again.");
                Q_EMIT askChanged();
                return;
            }
            // The check itself failed: no way to confirm the owner, so no.
            finishAsking(false);
        });
}

void VaultCenter::cancelOwner() {
    if (waiting_.empty()) return;
    finishAsking(false);
}

void VaultCenter::finishAsking(bool confirmed) {
    // A callback may call unlock again. Taking the queue out and resetting the fields first lets
    // that call open a fresh question, without growing the list being looped over or having its
    // reason wiped.
    auto waiting = std::move(waiting_);
    waiting_.clear();
    checking_ = false;
    askReason_.clear();
    askError_.clear();
    Q_EMIT askChanged();
    for (auto& done : waiting)
        if (done) done(confirmed);
}

// ---- Secrets

void VaultCenter::reveal(const VaultItem& item, std::function<void(std::optional<VaultSecret>)> done) {
    // The callback may wait in the queue for as long as the owner takes, so the centre's life is
    // tested before it is used.
    QPointer<VaultCenter> self(this);
    unlock("show the " + item.name + " password", [self, item, done = std::move(done)](bool confirmed) mutable {
        if (!self || !confirmed || !self->services_.runtime) {
            if (done) done(std::nullopt);
            return;
        }
        auto crypto = self->crypto();
        startJob<VaultSecret>(self->anchor_, *self->services_.runtime, JobKind::read,
                                     [crypto, sealed = item.sealed] {
                                         // Thrown inside the job, so a missing cipher reaches done
                                         // as an empty result, just like a secret that fails to
                                         // open.
                                         if (!crypto) throw VaultError::locked();
                                         return crypto->open(sealed);
                                     },
                                     [done = std::move(done)](std::optional<VaultSecret> secret, std::exception_ptr) {
                                         if (done) done(std::move(secret));
                                     });
    });
}

// Builds on reveal, so the owner may be asked first. A login whose password is empty counts as not
// copied and leaves the clipboard alone.
void VaultCenter::copyPassword(const VaultItem& item, std::function<void(bool)> done) {
    QPointer<VaultCenter> self(this);
    reveal(item, [self, done = std::move(done)](std::optional<VaultSecret> secret) {
        if (!self || !secret || secret->password.empty()) {
            if (done) done(false);
            return;
        }
        // The token stands for this copy, so the timed clear can tell it from something copied
        // later.
        auto token = DesktopActions::shared().copySecret(QString::fromStdString(secret->password));
        std::fill(secret->password.begin(), secret->password.end(), '\0');
        if (self->services_.timers)
            self->services_.timers->after(std::chrono::duration_cast<std::chrono::milliseconds>(kClipboardTime),
                                          self, [token] { DesktopActions::shared().clearSecret(token); });
        if (done) done(true);
    });
}

// ---- The editor

void VaultCenter::setEditing(std::optional<VaultDraft> draft) {
    // Setting an equal draft changes nothing and raises no signal; closing a closed editor is such
    // a case.
    if (draft == editing_) return;
    editing_ = std::move(draft);
    Q_EMIT editingChanged();
}

void VaultCenter::beginAdding() { setEditing(VaultDraft{}); }

void VaultCenter::beginEditing(const VaultItem& item, std::function<void(bool)> done) {
    QPointer<VaultCenter> self(this);
    reveal(item, [self, item, done = std::move(done)](std::optional<VaultSecret> secret) {
        if (!self || !secret) {
            if (done) done(false);
            return;
        }
        // The grantees are read after the owner's answer, so the draft starts from the people
        // granted now and not at the click.
        self->setEditing(VaultDraft::of(item, *secret, self->grantees(item.id)));
        if (done) done(true);
    });
}

void VaultCenter::save(const VaultDraft& draft, std::function<void(std::optional<std::string>)> done) {
    if (saving_) return;
    auto now = clock_->now();
    // The id and the login's time come from one clock reading.
    auto login = vaultLoginToStore(draft, company_, IDGen::make(now), now);
    if (!login) {
        if (done) done(std::nullopt);
        return;
    }
    if (!services_.office) {
        if (done) done(std::string("The office isn't running."));
        return;
    }
    // Set before the write is handed over and reset by both result handlers, so a failed save does
    // not block the next one.
    saving_ = true;
    auto crypto = this->crypto();
    // A refused save is the editor's to show, beside what the CEO typed, not a toast.
    writer_.attemptOnService(
        [crypto, login = std::move(*login), people = draft.people](OfficeService& service) {
            if (!crypto) throw VaultError::locked();
            return service.saveVaultLogin(login.first, login.second, *crypto, people);
        },
        [this, done](OfficeService::VaultLoginSaved saved) {
            saving_ = false;
            // The service reports who lost the login through this save; they are signed out of the
            // sites as just stored, not as typed in the draft.
            for (const auto& employee : saved.revoked)
                signOut(employee, saved.item.sites);
            setEditing(std::nullopt);
            if (done) done(std::nullopt);
        },
        [this, done](std::string error) {
            // The draft stays in the editor after a failure, so nothing typed is lost.
            saving_ = false;
            if (done) done(std::move(error));
        });
}

void VaultCenter::remove(const std::string& id, std::function<void()> done) {
    if (!services_.office) return;
    // Who to sign out is taken now; they are signed out only once the login is really gone.
    std::vector<std::string> sites;
    if (const VaultItem* login = item(id)) sites = login->sites;
    // A copy, because the reference points into the mirror, which drops this login once the delete
    // is observed.
    auto people = grantees(id);
    writer_.actOnService([id](OfficeService& service) { service.deleteVaultItem(id); },
                         [this, id, sites, people] {
                             for (const auto& employee : people) signOut(employee, sites);
                             // Only a draft of this very login is closed; one for a new login has
                             // no item and stays open.
                             if (editing_ && editing_->item && editing_->item->id == id) setEditing(std::nullopt);
                         },
                         [done = std::move(done)](bool) {
                             if (done) done();
                         });
}

void VaultCenter::setAccess(const std::string& itemId, const std::string& employeeId, bool allowed,
                            std::function<void()> done) {
    if (!services_.office) return;
    writer_.actOnService(
        [itemId, employeeId, allowed](OfficeService& service) { service.setVaultItem(itemId, employeeId, allowed); },
        [this, itemId, employeeId, allowed] {
            // A grant needs nothing in the browser. After a revoke the login itself still exists,
            // so its sites can be looked up here, once the write has succeeded.
            if (allowed) return;
            if (const VaultItem* login = item(itemId)) signOut(employeeId, login->sites);
        },
        [done = std::move(done)](bool) {
            if (done) done();
        });
}

void VaultCenter::signOut(const std::string& employeeId, const std::vector<std::string>& sites) {
    if (services_.browser) services_.browser->signOut(employeeId, sites);
}

void VaultCenter::seedDemo(const std::vector<Employee>& people, std::function<void()> done) {
    if (!services_.office) return;
    auto crypto = this->crypto();
    auto company = company_;
    auto now = clock_->now();
    std::vector<std::string> ids;
    for (const auto& e : people)
        ids.push_back(e.id);
    writer_.actOnService(
        [crypto, company, ids, now](OfficeService& s) {
            for (size_t i = 0; i < std::size(kDemoLogins); ++i) {
                const auto& row = kDemoLogins[i];
                VaultDraft draft;
                draft.name = row.name;
                draft.sites = row.site;
                auto login = vaultLoginToStore(draft, company, IDGen::make(now), now);
                if (!login) return false;
                login->first.askEachTime = row.askEachTime;
                VaultSecret secret{row.username, row.password,
                                   row.totp ? std::optional<std::string>(row.totp) : std::nullopt, ""};
                VaultItem item = login->first;
                // The stored item replaces the prepared one, so the grants and the use below refer
                // to what was saved. Each step fails alone.
                seedStep([&] {
                    if (crypto) item = s.saveVaultItem(item, secret, *crypto);
                });
                // With four people, GitHub goes to people 0 to 2, Linear to 1, Stripe to 2 and 3,
                // and Figma to nobody. With three people Stripe goes to 2 alone.
                for (size_t k = i; k < i + row.grantees && k < ids.size(); ++k)
                    seedStep([&] { s.setVaultItem(item.id, ids[k], true); });
                // The sample use belongs to person i, the row's first grantee, so a login nobody
                // holds shows no use.
                if (row.grantees > 0 && i < ids.size())
                    seedStep([&] {
                        s.recordVaultUse(VaultUse::make(item.id, ids[i], row.site, VaultUse::Kind::login));
                    });
            }
            return true;
        },
        {},
        [done = std::move(done)](bool) {
            if (done) done();
        });
}

} // namespace didid
