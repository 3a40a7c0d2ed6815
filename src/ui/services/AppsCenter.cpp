/*
 * Holds one workspace's app connections for the UI, together with the Composio key and the app
 * catalogue they depend on. Rows and grants are read by a database observation that ends in
 * `delivered`, which fills the models; writes go through `writer_` to the office service and come
 * back by that same observation. A client is put in place by `start` or `save`, and a company by
 * `setCompany`; syncing and connecting do nothing until both are there. Slow answers are checked
 * on arrival against `keyTicket_`, `company_`, `catalogQuery_` or `watch_`, and one that no longer
 * matches changes nothing.
 */
#include "ui/services/AppsCenter.h"

#include "agent/apps/ComposioCatalog.h"
#include "agent/apps/ComposioJson.h"
#include "agent/apps/HttpClient.h"
#include "agent/office/OfficeService.h"
#include "core/db/AppDatabase.h"
#include "core/query/QOrg.h"
#include "core/text/TextUtil.h"
#include "core/vault/Keychain.h"
#include "ui/model/Ports.h"
#include "ui/bridge/MainAnchor.h"
#include "ui/bridge/MainThread.h"
#include "ui/platform/DesktopActions.h"

#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <exception>

namespace didid {

namespace {

// One row of the built-in demo catalogue. `category` holds the shown name, such as "Developer
// tools", not the id "developer-tools" that `demo` gives the matching entry in `categories_`.
struct DemoApp {
    const char* slug;
    const char* name;
    const char* summary;
    const char* category;
};

constexpr DemoApp kDemoApps[] = {
    {"gmail", "Gmail", "Read, search, draft and send email, manage labels and threads.", "Communication"},
    {"slack", "Slack", "Post and read messages, manage channels, react and reply in threads.", "Communication"},
    {"notion", "Notion", "Search, read and write pages and databases in your workspace.", "Productivity"},
    {"github", "GitHub", "Issues, pull requests, reviews, releases and repository contents.", "Developer tools"},
    {"linear", "Linear", "Create and update issues, cycles and projects; triage the backlog.", "Productivity"},
    {"googlecalendar", "Google Calendar", "See availability, create and update events, send invites.", "Productivity"},
    {"googledrive", "Google Drive", "Find, read, upload and share files and folders.", "Productivity"},
    {"googlesheets", "Google Sheets", "Read and write spreadsheets: rows, ranges and formulas.", "Productivity"},
    {"hubspot", "HubSpot", "Contacts, companies, deals and notes in your CRM.", "Sales"},
    {"stripe", "Stripe", "Customers, payments, subscriptions, invoices and refunds.", "Finance"},
    {"figma", "Figma", "Read files, frames and comments; export assets.", "Design"},
    {"jira", "Jira", "Search, create and transition issues across projects.", "Developer tools"},
};

// A set with static storage, so `grantees` can bind one reference either to it or to the stored
// set without copying.
const std::set<std::string> kNobody;

// Only spaces and tabs count as blank here; a missing search and an empty one both do.
bool blankSearch(const std::optional<std::string>& search) {
    return !search || search->find_first_not_of(" \t") == std::string::npos;
}

// Packs a whole connection into one map for the "row" role. Its keys repeat the names of the
// single roles below, so a change to one belongs in the other. A missing logo becomes an empty
// string.
QVariantMap appRow(const AppConnection& c) {
    return {{"slug", QString::fromStdString(c.id)},
            {"name", QString::fromStdString(c.name)},
            {"logoURL", QString::fromStdString(c.logoURL.value_or(""))},
            {"status", QString::fromStdString(std::string(toString(c.status)))}};
}

// Shared by the model of all connections and the model of active ones, so both offer the same
// roles to a view.
std::vector<KeyedListModel<AppConnection>::Role> connectionRoles() {
    using Row = KeyedListModel<AppConnection>::Role;
    return {Row{"slug", [](const AppConnection& c) { return QVariant(QString::fromStdString(c.id)); }},
            Row{"name", [](const AppConnection& c) { return QVariant(QString::fromStdString(c.name)); }},
            Row{"logoURL",
                [](const AppConnection& c) { return QVariant(QString::fromStdString(c.logoURL.value_or(""))); }},
            Row{"status",
                [](const AppConnection& c) { return QVariant(QString::fromStdString(std::string(toString(c.status)))); }},
            Row{"row", [](const AppConnection& c) { return QVariant(appRow(c)); }}};
}

} // namespace

// Rethrows the stored exception to get at its message. The null check matters because rethrowing a
// null `exception_ptr` is undefined; a null one falls through to the general text, which is how a
// job that gave neither a value nor an exception is reported.
std::string appsFailureText(std::exception_ptr failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        // Not an exception of ours: the general text below says it.
    }
    return "Something went wrong.";
}

// One run of the connect flow. A cancelled or replaced flow is no longer `watch_`, and
// each step checks that before touching the store.
struct AppsCenter::Flow {
    ComposioApp app;
    std::string company;
    std::string user;
    // Account ids that other workspaces use for this app, read before the service is asked, so
    // that `connect` can be told to keep off them.
    std::set<std::string> avoiding;
    // The row as the flow last meant to store it. Its status also decides in `flowFailed` whether
    // the row is dropped.
    AppConnection record;
    // Held by the flow itself, so every request of one flow goes to the same client even when the
    // key is replaced halfway.
    std::shared_ptr<ComposioClient> client;
    // Answers asked for so far while waiting for the sign-in; `flowLook` gives up when it reaches
    // `kLooks`.
    int looks = 0;
    bool cancelled = false;
};

// Members are initialised in the order they are declared, not in the order written here: `writer_`
// reads both `services_` and `anchor_`, so it has to stay declared after them.
AppsCenter::AppsCenter(AppsCenterServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)), anchor_(MainAnchor::make(this)),
      writer_(services_.office, anchor_, appsFailureText) {
    using AppRole = KeyedListModel<ComposioApp>::Role;
    catalogModel_ = std::make_unique<KeyedListModel<ComposioApp>>(
        [](const ComposioApp& a) { return QString::fromStdString(a.slug); },
        std::vector<AppRole>{
            AppRole{"slug", [](const ComposioApp& a) { return QVariant(QString::fromStdString(a.slug)); }},
            AppRole{"name", [](const ComposioApp& a) { return QVariant(QString::fromStdString(a.name)); }},
            AppRole{"summary", [](const ComposioApp& a) { return QVariant(QString::fromStdString(a.summary)); }},
            AppRole{"logo", [](const ComposioApp& a) { return QVariant(QString::fromStdString(a.logo.value_or(""))); }},
            AppRole{"connectable", [](const ComposioApp& a) { return QVariant(a.connectable); }},
            AppRole{"noAuth", [](const ComposioApp& a) { return QVariant(a.noAuth); }}});
    // Rows are keyed by slug, which is a connection's `id`; one company therefore needs at most
    // one row per app.
    auto key = [](const AppConnection& c) { return QString::fromStdString(c.id); };
    connectionsModel_ = std::make_unique<KeyedListModel<AppConnection>>(key, connectionRoles());
    activeModel_ = std::make_unique<KeyedListModel<AppConnection>>(key, connectionRoles());
}

// The anchor is cleared before anything else is taken down. The flow is shared with callbacks that
// can outlive this object, so it is marked as cancelled as well as let go.
AppsCenter::~AppsCenter() {
    anchor_->clear();
    observation_.cancel();
    if (watch_) watch_->cancelled = true;
}

// ---- Key

void AppsCenter::setKey(KeyState state, std::string error) {
    // An error text belongs to the invalid state alone. Clearing it first also makes the
    // comparison below fair: ok with a leftover text equals ok without one, and no signal goes
    // out.
    if (state != KeyState::invalid) error.clear();
    if (state == keyState_ && error == keyError_) return;
    keyState_ = state;
    keyError_ = std::move(error);
    Q_EMIT keyChanged();
}

void AppsCenter::noteKeyring(const std::string& text) {
    // Told once: the keyring stays as it is for the whole run.
    if (keyringNote_) return;
    keyringNote_ = text;
    Q_EMIT keyChanged();
}

// Looks up the stored key once at launch. A key that is found is installed without being
// validated, so the state is ok before the service has been asked anything; a keyring that answers
// but holds no key leaves the state as it was. `done` is called on every path, early returns
// included.
void AppsCenter::start(std::function<void()> done) {
    if (services_.screenshotRun || !services_.runtime || !services_.secrets) {
        if (done) done();
        return;
    }
    auto* secrets = services_.secrets;
    // Copied without being raised: start-up only observes the ticket, while `save` and `removeKey`
    // raise it. If either ran during the lookup, the numbers differ and the found key is ignored.
    auto ticket = keyTicket_;
    startJob<SecretLookup>(
        anchor_, *services_.runtime, JobKind::read, [secrets] { return secrets->lookup(kKeyAccount); },
        [this, ticket, done = std::move(done)](std::optional<SecretLookup> found, std::exception_ptr) {
            // A key saved or removed meanwhile wins over what start-up read.
            if (ticket == keyTicket_) {
                if (!found || found->status == SecretLookup::Status::failed) {
                    // No keyring on this desktop (or none that answers): no key, said calmly once.
                    noteKeyring("Your desktop's keyring isn't available, so Didid can't keep a Composio key "
                                "between launches.");
                } else if (found->status == SecretLookup::Status::found && !found->value.empty()) {
                    if (services_.install && services_.makeClient) services_.install(services_.makeClient(found->value));
                    setKey(KeyState::ok);
                }
            }
            if (done) done();
        });
}

// Validates the key first and installs it only after that succeeds. A key of nothing but
// whitespace is ignored and leaves the state alone.
void AppsCenter::save(const std::string& key, std::function<void()> done) {
    auto trimmed = trimmedAsciiWhitespace(key);
    if (trimmed.empty() || !services_.runtime || !services_.makeClient) {
        if (done) done();
        return;
    }
    // Each save takes a new number, so the last one wins. If key A takes ticket 4 and key B ticket
    // 5 before A is validated, A's answer finds 4 against 5 and is dropped, even when A is valid.
    auto ticket = ++keyTicket_;
    setKey(KeyState::checking);
    auto client = services_.makeClient(trimmed);
    startJob(anchor_, *services_.runtime, JobKind::engine, client->validate(),
              [this, ticket, client, trimmed, done = std::move(done)](std::exception_ptr failure) mutable {
                  if (ticket != keyTicket_) {
                      if (done) done();
                      return;
                  }
                  // Nothing is installed or uninstalled here, so a client that was working before
                  // the attempt stays in use although the state says invalid.
                  if (failure) {
                      setKey(KeyState::invalid, appsFailureText(failure));
                      if (done) done();
                      return;
                  }
                  // Storing the key is a job of its own that nothing below waits for. A keyring
                  // that refuses it costs only a note: the key still works for this run.
                  if (services_.secrets) {
                      auto* secrets = services_.secrets;
                      startJob<bool>(
                          anchor_, *services_.runtime, JobKind::write,
                          [secrets, trimmed] { return secrets->write(kKeyAccount, trimmed, false); },
                          [this](std::optional<bool> stored, std::exception_ptr) {
                              if (!stored || !*stored)
                                  noteKeyring("The key works, but your desktop's keyring isn't available to keep "
                                              "it: you'll need to add it again after Didid restarts.");
                          });
                  }
                  if (services_.install) services_.install(client);
                  // The list was loaded with the previous client, so it is emptied rather than
                  // shown under the new key.
                  setCatalog({});
                  setKey(KeyState::ok);
                  // `done` is handed on, so the caller hears back only after the first sync with
                  // the new key has ended or been skipped.
                  sync(std::move(done));
              });
}

void AppsCenter::removeKey() {
    // Raised before anything else, so a validation or start-up lookup still under way cannot bring
    // a client back after the removal.
    ++keyTicket_;
    if (services_.secrets && services_.runtime) {
        auto* secrets = services_.secrets;
        startJob<bool>(
            anchor_, *services_.runtime, JobKind::write, [secrets] { return secrets->remove(kKeyAccount); },
            [this](std::optional<bool> removed, std::exception_ptr failure) {
                // A keyring already known to be out of reach never held this key.
                if ((removed && *removed) || keyringNote_) return;
                tell(failure ? appsFailureText(failure)
                             : "Didid stopped using the Composio key, but your desktop's keyring couldn't delete "
                               "it: it may come back when Didid restarts.");
            });
    }
    // The client goes at once, without waiting for the keyring to delete the key; a failed
    // deletion is only reported.
    if (services_.install) services_.install(nullptr);
    setCatalog({});
    if (!categories_.empty()) {
        categories_.clear();
        Q_EMIT catalogChanged();
    }
    setKey(KeyState::none);
}

QString AppsCenter::qKeyState() const {
    switch (keyState_) {
    case KeyState::invalid: return QStringLiteral("invalid");
    case KeyState::none: return QStringLiteral("none");
    case KeyState::checking: return QStringLiteral("checking");
    case KeyState::ok: return QStringLiteral("ok");
    }
    return {};
}

// Reads the kind from the installed client, not from `keyState_`, and is empty when there is no
// client.
QString AppsCenter::qKeyKind() const {
    auto client = services_.client ? services_.client() : nullptr;
    if (!client) return {};
    return client->kind() == ComposioClient::Kind::connect ? QStringLiteral("connect") : QStringLiteral("project");
}

// ---- Workspace

void AppsCenter::setCompany(const std::optional<std::string>& id) {
    // The same company is skipped only while its observation runs, so calling again with the same
    // id restarts one that is no longer active.
    if (id == company_ && observation_.active()) return;
    bool moved = id != company_;
    company_ = id;
    observation_.cancel();
    // Empties the models before the new observation has delivered, so the rows of the previous
    // workspace are never shown under the new one.
    delivered({});
    if (moved) Q_EMIT stateChanged();
    if (!id || !services_.db || !services_.runtime) return;
    std::string company = *id;
    // The reader captures only the company id, not this object. The receiver compares that id with
    // `company_` again, because a result for the previous workspace may already be on its way when
    // the switch happens.
    observation_ = observeOnMain<AppsState>(
        anchor_, services_.db, *services_.runtime,
        [company](Connection& c) {
            AppsState s;
            s.connections = Q::appConnections(c, company);
            for (auto& g : Q::appGrantsIn(c, company))
                s.grants[g.app].insert(g.employeeId);
            return s;
        },
        [this, company](AppsState next) {
            if (company_ == company) delivered(std::move(next));
        },
        true);
}

// The one place that changes `state_`. An equal state is dropped, so a database change that leaves
// this company's rows and grants alone causes no model update and no signal. `state_` has to be
// set before `active()` is called, since that reads from it.
void AppsCenter::delivered(AppsState next) {
    if (next == state_) return;
    state_ = std::move(next);
    connectionsModel_->setItems(state_.connections);
    activeModel_->setItems(active());
    Q_EMIT stateChanged();
}

std::vector<AppConnection> AppsCenter::active() const {
    std::vector<AppConnection> out;
    for (const auto& c : state_.connections)
        if (c.status == AppConnection::Status::active) out.push_back(c);
    return out;
}

// The pointer leads into `state_.connections` and is good only until the next delivery; copy what
// has to last longer. Null when the workspace has no row for the slug.
const AppConnection* AppsCenter::connection(const std::string& slug) const {
    for (const auto& c : state_.connections)
        if (c.id == slug) return &c;
    return nullptr;
}

// Grants are stored by app, so this turns them round by a scan. With gmail granted to e1 and e2
// and slack to e2, asking for e2 gives gmail and slack, and asking for e1 gives gmail alone. Slugs
// come out in sorted order.
std::set<std::string> AppsCenter::apps(const std::string& employeeId) const {
    std::set<std::string> out;
    for (const auto& [app, people] : state_.grants)
        if (people.count(employeeId)) out.insert(app);
    return out;
}

QStringList AppsCenter::appsOf(const QString& employeeId) const {
    QStringList out;
    for (const auto& app : apps(employeeId.toStdString())) out << QString::fromStdString(app);
    return out;
}

QStringList AppsCenter::grantees(const QString& slug) const {
    auto it = state_.grants.find(slug.toStdString());
    const auto& people = it == state_.grants.end() ? kNobody : it->second;
    QStringList out;
    for (const auto& p : people) out << QString::fromStdString(p);
    return out;
}

// Works out what a sync has to change without writing anything: `accounts` is what the service
// lists for each slug, `connections` is what the workspace has stored. It uses no member state,
// which lets `sync` call it from a function that does not hold this object. The first loop finds
// rows to activate, the second finds rows to remove.
AppsSyncPlan AppsCenter::planSync(const std::string& company, const std::vector<AppConnection>& connections,
                                  const std::vector<ComposioApp>& catalog,
                                  const std::map<std::string, std::vector<std::string>>& accounts,
                                  const std::function<std::set<std::string>(const std::string&)>& elsewhere,
                                  const ComposioEndpoints& endpoints, const Clock& clock) {
    AppsSyncPlan plan;
    auto existing = [&](const std::string& slug) -> const AppConnection* {
        for (const auto& c : connections)
            if (c.id == slug) return &c;
        return nullptr;
    };
    std::map<std::string, std::string> assigned;
    for (const auto& [slug, ids] : accounts) {
        const auto* have = existing(slug);
        // An active row whose own account is still listed is left alone, even when other accounts
        // are listed before it, so a sync does not move a workspace from one working account to
        // another.
        if (have && have->status == AppConnection::Status::active && have->accountId &&
            std::find(ids.begin(), ids.end(), *have->accountId) != ids.end())
            continue;
        std::set<std::string> used;
        try {
            used = elsewhere(slug);
        } catch (...) {  // unknown is not "none": the slug waits for a sync that can read it
            plan.unreadable.push_back(slug);
            continue;
        }
        // The first listed account that is not used elsewhere wins. With a1 and a2 listed and a1
        // used by another workspace, a2 is picked; with both used, the slug is passed over.
        auto pick = std::find_if(ids.begin(), ids.end(), [&](const std::string& id) { return !used.count(id); });
        // An account another workspace connected is never taken over.
        if (pick == ids.end()) continue;
        AppConnection row;
        if (have) {
            // Starting from the stored row keeps its other fields; only the account and status are
            // replaced. A pending row is made active this way too.
            row = *have;
        } else {
            // For a new row the name and logo come from the loaded catalogue, then from the
            // built-in list, and at last the name is made from the slug itself.
            std::optional<ComposioApp> known;
            for (const auto& a : catalog)
                if (a.slug == slug) known = a;
            if (!known) known = ComposioCatalog::named(slug, endpoints);
            row = AppConnection::make(company, slug, known ? known->name : composio::capitalisedWords(slug),
                                      known ? known->logo : std::nullopt, std::nullopt,
                                      AppConnection::Status::active, clock);
        }
        row.accountId = *pick;
        row.status = AppConnection::Status::active;
        // Remembered for the loop below, which would otherwise judge the row by the account it is
        // about to lose.
        assigned[slug] = *pick;
        plan.activate.emplace_back(std::move(row), *pick);
    }
    for (const auto& c : connections) {
        // Rows without an account are not judged here, which keeps apps that need no sign-in: they
        // are stored active with no account the service could list.
        if (c.status != AppConnection::Status::active || !c.accountId) continue;
        // Say a row holds a1 while the service now lists only a2. If a2 was assigned above, a2 is
        // what gets checked, it is listed and the row stays. If a2 belongs to another workspace,
        // a1 is checked, it is not listed and the row is removed.
        auto account = assigned.count(c.id) ? assigned[c.id] : *c.accountId;
        auto listed = accounts.find(c.id);
        bool still = listed != accounts.end() &&
                     std::find(listed->second.begin(), listed->second.end(), account) != listed->second.end();
        if (!still) plan.remove.push_back(c.id);
    }
    return plan;
}

// Brings the stored rows in line with the accounts the service lists. It is skipped while an app
// is being connected, since the plan would also act on the pending row of that flow.
void AppsCenter::sync(std::function<void()> done) {
    auto client = services_.client ? services_.client() : nullptr;
    if (!client || !company_ || connecting_ || !services_.runtime) {
        if (done) done();
        return;
    }
    // The stored slugs must be in the question: `planSync` removes an active row with an account
    // when its slug is absent from the answer, so an app that was never asked about would look
    // disconnected. The set drops slugs that occur in more than one source.
    std::set<std::string> slugs(ComposioCatalog::slugs().begin(), ComposioCatalog::slugs().end());
    for (const auto& a : catalog_) slugs.insert(a.slug);
    for (const auto& c : state_.connections) slugs.insert(c.id);
    std::vector<std::string> list(slugs.begin(), slugs.end());
    auto company = *company_;
    auto userOf = services_.user;
    auto& runtime = *services_.runtime;
    // This coroutine takes all it needs as parameters, which are kept in its frame. Captures would
    // live in the lambda object, which is gone when `sync` returns while the coroutine is still
    // suspended. `runtime` is a reference and has to outlive the job.
    auto ask = [](std::shared_ptr<ComposioClient> client, std::vector<std::string> list,
                  std::function<std::string()> userOf,
                  Runtime& runtime) -> asio::awaitable<std::map<std::string, std::vector<std::string>>> {
        auto user = co_await runtime.offload([userOf] { return userOf ? userOf() : std::string(); });
        co_return co_await client->activeAccounts(std::move(list), std::move(user));
    };
    startJob<std::map<std::string, std::vector<std::string>>>(
        anchor_, runtime, JobKind::read, ask(client, std::move(list), userOf, runtime),
        [this, company, done = std::move(done)](std::optional<std::map<std::string, std::vector<std::string>>> accounts,
                                                std::exception_ptr) mutable {
            // A failed ask, or a workspace switched meanwhile, changes nothing.
            if (!accounts || company_ != company || !services_.office) {
                if (done) done();
                return;
            }
            // Copied now rather than when the question was sent, so rows delivered during the wait
            // count in the plan. The copies also let the work below run without touching this
            // object.
            auto connections = state_.connections;
            auto catalog = catalog_;
            auto endpoints = services_.endpoints;
            writer_.actOnService(
                [company, connections, catalog, endpoints, accounts = std::move(*accounts)](OfficeService& service) {
                    auto plan = planSync(
                        company, connections, catalog, accounts,
                        [&](const std::string& slug) { return service.accountsElsewhere(slug, company); }, endpoints);
                    // Each write has its own try, so one that fails does not keep the others from
                    // being made.
                    for (const auto& [row, account] : plan.activate) {
                        try {
                            service.activateConnection(row, account);
                        } catch (...) {  // skipped; the next sync tries again
                        }
                    }
                    for (const auto& slug : plan.remove) {
                        try {
                            service.removeConnection(slug, company);
                        } catch (...) {  // skipped; the next sync tries again
                        }
                    }
                    return plan.unreadable;
                },
                [this](std::vector<std::string> unreadable) {
                    if (!unreadable.empty()) {
                        std::string names;
                        for (const auto& slug : unreadable) {
                            // Names are looked up for the message only; an app outside the loaded
                            // catalogue is shown by its slug in capitalised words.
                            const auto* app = catalogApp(slug);
                            names += (names.empty() ? "" : ", ") +
                                     (app ? app->name : composio::capitalisedWords(slug));
                        }
                        tell("Didid couldn't read whether another workspace uses your " + names +
                             " account, so it didn't connect it here. It tries again at the next sync.");
                    }
                },
                [done = std::move(done)](bool) {
                    if (done) done();
                });
        });
}

// ---- Catalogue

void AppsCenter::setCatalog(std::vector<ComposioApp> apps) {
    if (apps == catalog_) return;
    catalog_ = std::move(apps);
    catalogModel_->setItems(catalog_);
    Q_EMIT catalogChanged();
}

// The pointer leads into `catalog_` and is lost as soon as `setCatalog` replaces the list.
const ComposioApp* AppsCenter::catalogApp(const std::string& slug) const {
    for (const auto& a : catalog_)
        if (a.slug == slug) return &a;
    return nullptr;
}

// Views pass empty strings for "no filter"; they are turned into absent values here.
void AppsCenter::loadPage(const QString& search, const QString& category, bool more) {
    loadCatalog(search.isEmpty() ? std::nullopt : std::optional(search.toStdString()),
                category.isEmpty() ? std::nullopt : std::optional(category.toStdString()), more);
}

// Loads the first page of a query, or with `more` the next page of the current one. The next page
// needs a cursor and no load under way, while a new query may start during another load and takes
// its place.
void AppsCenter::loadCatalog(std::optional<std::string> search, std::optional<std::string> category, bool more,
                             std::function<void()> done) {
    auto client = services_.client ? services_.client() : nullptr;
    if (!client || !services_.runtime || (more && (!nextCursor_ || loadingCatalog_))) {
        if (done) done();
        return;
    }
    std::optional<std::string> cursor;
    if (more) {
        // For a further page the search and category passed in are ignored: the cursor belongs to
        // `catalogQuery_`, so that query is used again.
        cursor = nextCursor_;
    } else {
        if (blankSearch(search)) search.reset();
        // Set before the request goes out, so an answer to an earlier, different query can be told
        // apart when it arrives.
        catalogQuery_ = {search, category};
    }
    auto query = catalogQuery_;
    if (!loadingCatalog_) {
        loadingCatalog_ = true;
        Q_EMIT catalogChanged();
    }
    startJob<ComposioAppPage>(
        anchor_, *services_.runtime, JobKind::read, client->apps(query.first, query.second, cursor, kPageSize),
        [this, query, more, client, done = std::move(done)](std::optional<ComposioAppPage> page,
                                                            std::exception_ptr failure) mutable {
            auto finish = [this, done = std::move(done)] {
                loadingCatalog_ = false;
                Q_EMIT catalogChanged();
                if (done) done();
            };
            if (catalogQuery_ != query) return finish();
            if (page) {
                // A further page is added to the current list and a first page starts from an
                // empty one. Apps are matched by slug, so one that turns up on two pages is listed
                // once, in its first place.
                std::vector<ComposioApp> next = more ? catalog_ : std::vector<ComposioApp>{};
                for (auto& app : page->apps) {
                    bool listed = std::any_of(next.begin(), next.end(),
                                              [&](const ComposioApp& a) { return a.slug == app.slug; });
                    if (!listed) next.push_back(std::move(app));
                }
                setCatalog(std::move(next));
                // `setCatalog` has already sent its signal by now; the one in `finish` tells views
                // about the cursor, `hasMore_` and the error.
                nextCursor_ = page->next;
                hasMore_ = page->next.has_value();
                if (!more) catalogError_.reset();
            } else {
                // Only the text changes: the apps and the cursor loaded earlier stay, so the same
                // page can be asked for again.
                catalogError_ = appsFailureText(failure);
            }
            // Categories are fetched after a first page and only while there are none. A failed
            // fetch leaves them empty, so the next first page asks again. Loading stays on until
            // they have answered, because `finish` runs only then.
            if (more || !categories_.empty()) return finish();
            startJob<std::vector<ComposioCategory>>(
                anchor_, *services_.runtime, JobKind::read, client->categories(),
                [this, finish](std::optional<std::vector<ComposioCategory>> got, std::exception_ptr) mutable {
                    categories_ = got ? std::move(*got) : std::vector<ComposioCategory>{};
                    finish();
                });
        });
}

QVariantList AppsCenter::qCategories() const {
    QVariantList out;
    for (const auto& c : categories_)
        out << QVariantMap{{"id", QString::fromStdString(c.id)}, {"name", QString::fromStdString(c.name)}};
    return out;
}

// ---- Connecting

bool AppsCenter::current(const std::shared_ptr<Flow>& flow) const { return !flow->cancelled && watch_ == flow; }

// The loaded catalogue comes first, then the built-in list, so an app can be connected before any
// page is loaded. A slug found in neither does nothing.
void AppsCenter::connectSlug(const QString& slug) {
    auto s = slug.toStdString();
    if (const auto* app = catalogApp(s)) return connectApp(*app);
    if (auto known = ComposioCatalog::named(s, services_.endpoints)) connectApp(*known);
}

// Starts the only flow that may run: a second call is ignored while `connecting_` is set. The
// steps go from reading accounts used elsewhere to asking the service, storing a pending row,
// opening the sign-in page and looking until the account is active. Apps without sign-in go
// straight to the active row.
void AppsCenter::connectApp(const ComposioApp& app) {
    auto client = services_.client ? services_.client() : nullptr;
    if (!client || !company_ || connecting_ || !services_.runtime || !services_.office) return;
    connecting_ = app.slug;
    connectError_.reset();
    Q_EMIT connectChanged();
    // Shared by all callbacks of the flow, so each of them can still read it after `watch_` has
    // been reset or points to another one.
    auto flow = std::make_shared<Flow>();
    flow->app = app;
    flow->company = *company_;
    flow->client = client;
    flow->record = AppConnection::make(*company_, app.slug, app.name, app.logo, std::nullopt,
                                       AppConnection::Status::pending);
    if (watch_) watch_->cancelled = true;
    watch_ = flow;
    auto service = services_.office->service();
    auto userOf = services_.user;
    auto company = flow->company;
    auto slug = app.slug;
    startJob<std::pair<std::string, std::set<std::string>>>(
        anchor_, *services_.runtime, JobKind::read,
        [service, userOf, company, slug] {
            auto avoiding = service->accountsElsewhere(slug, company);
            return std::make_pair(userOf ? userOf() : std::string(), std::move(avoiding));
        },
        [this, flow](std::optional<std::pair<std::string, std::set<std::string>>> got, std::exception_ptr failure) {
            if (!current(flow)) return;
            // Without knowing which accounts other workspaces use, one of theirs could be
            // taken over: nothing is asked of the service and no row was written.
            if (!got)
                return flowFailed(flow,
                                  "Didid couldn't read whether another workspace uses your " + flow->app.name +
                                      " account, so it didn't connect it: " + appsFailureText(failure),
                                  false);
            flow->user = got->first;
            flow->avoiding = got->second;
            flowStep(flow);
        });
}

// The connection is usable: its row is stored active, then the flow ends well.
void AppsCenter::flowSaveActive(const std::shared_ptr<Flow>& flow) {
    flow->record.status = AppConnection::Status::active;
    auto record = flow->record;
    // A failure is the connect card's to show.
    writer_.attemptOnService([record](OfficeService& service) { service.saveConnection(record); },
                             [this, flow] {
                                 if (current(flow)) flowSucceeded(flow);
                             },
                             [this, flow](std::string error) {
                                 if (current(flow)) flowFailed(flow, std::move(error));
                             });
}

// An app that needs no sign-in has no account to ask for, so its row is saved active without an
// account id.
void AppsCenter::flowStep(const std::shared_ptr<Flow>& flow) {
    if (flow->app.noAuth) {
        flowSaveActive(flow);
        return;
    }
    startJob<ComposioAccount>(
        anchor_, *services_.runtime, JobKind::write, flow->client->connect(flow->app.slug, flow->user, flow->avoiding),
        [this, flow](std::optional<ComposioAccount> account, std::exception_ptr failure) {
            if (!current(flow)) return;
            if (!account) return flowFailed(flow, appsFailureText(failure));
            flowAccount(flow, *account);
        });
}

// Stores the row before the browser opens. An account that is active already ends the flow with
// that write; otherwise the row is pending and the sign-in page follows.
void AppsCenter::flowAccount(const std::shared_ptr<Flow>& flow, const ComposioAccount& account) {
    flow->record.accountId = account.id;
    bool ready = account.status == ComposioAccount::Status::active;
    flow->record.status = ready ? AppConnection::Status::active : AppConnection::Status::pending;
    auto redirect = account.redirect;
    auto record = flow->record;
    // A failure is the connect card's to show.
    writer_.attemptOnService(
        [record](OfficeService& service) { service.saveConnection(record); },
        [this, flow, ready, redirect] {
            if (!current(flow)) {
                // Cancelled while the pending row was being written: it goes too.
                if (!ready) dropRow(flow);
                return;
            }
            // Checked before the redirect, because an account that is already active needs no
            // page.
            if (ready) return flowSucceeded(flow);
            // The address comes from the service: only a web page goes to the browser, and
            // without one there is nothing the CEO could finish, so the flow does not wait.
            if (!redirect || !isWebURL(*redirect) ||
                !DesktopActions::shared().openWeb(QUrl(QString::fromStdString(*redirect))))
                return flowFailed(flow, "Composio didn't send a web page to sign in to " + flow->app.name +
                                            ", so Didid didn't open anything. Try again.");
            flowLook(flow);
        },
        [this, flow](std::string error) {
            if (current(flow)) flowFailed(flow, std::move(error));
        });
}

// Asks for the account after a pause and schedules the next look only once the answer is in, so
// requests of one flow do not overlap. It needs `record.accountId`, which `flowAccount` has set.
// Without timers there is no way to wait, and the flow ends without a message.
void AppsCenter::flowLook(const std::shared_ptr<Flow>& flow) {
    if (!services_.timers) return flowFailed(flow, std::nullopt);
    services_.timers->after(kLookEvery, this, [this, flow] {
        if (!current(flow)) return;
        // Counted before the request, so no more than `kLooks` requests are made. With a limit of
        // 3, the third answer that is still pending ends the flow.
        ++flow->looks;
        startJob<ComposioAccount>(
            anchor_, *services_.runtime, JobKind::read, flow->client->account(*flow->record.accountId, flow->app.slug),
            [this, flow](std::optional<ComposioAccount> account, std::exception_ptr failure) {
                if (!current(flow)) return;
                // One failed request ends the flow; it is not tried again at the next look.
                if (!account) return flowFailed(flow, appsFailureText(failure));
                if (account->status == ComposioAccount::Status::active) {
                    flowSaveActive(flow);
                    return;
                }
                if (account->isDead())
                    return flowFailed(flow, "Signing in to " + flow->app.name + " didn't finish. Try again.");
                if (flow->looks >= kLooks)
                    return flowFailed(flow, "Didid stopped waiting for " + flow->app.name +
                                                ". If you finished signing in, connect it again.");
                flowLook(flow);
            });
    });
}

// `watch_` and `connecting_` are cleared together before the signal, so a view that reacts to it
// can start the next connection at once.
void AppsCenter::flowSucceeded(const std::shared_ptr<Flow>& flow) {
    watch_.reset();
    connecting_.reset();
    connectError_.reset();
    justConnected_ = flow->app.slug;
    Q_EMIT connectChanged();
}

void AppsCenter::dropRow(const std::shared_ptr<Flow>& flow) {
    auto slug = flow->app.slug;
    auto company = flow->company;
    writer_.actOnService([slug, company](OfficeService& service) { service.removeConnection(slug, company); });
}

void AppsCenter::tell(const std::string& text) {
    if (services_.office) services_.office->report(text);
}

// The shared end for failures and cancellations. `rowWritten` is false when the flow stopped
// before anything was stored, so there is nothing to drop. `watch_` is reset only when it still
// points to this flow, which keeps a newer one going.
void AppsCenter::flowFailed(const std::shared_ptr<Flow>& flow, std::optional<std::string> message, bool rowWritten) {
    // A pending row never outlives its flow; a row already saved active stays.
    if (rowWritten && flow->record.status != AppConnection::Status::active) dropRow(flow);
    if (watch_ == flow) watch_.reset();
    flow->cancelled = true;
    connecting_.reset();
    connectError_ = std::move(message);
    Q_EMIT connectChanged();
}

void AppsCenter::cancelConnect() {
    if (!watch_) {
        if (connecting_) {
            connecting_.reset();
            Q_EMIT connectChanged();
        }
        return;
    }
    // A copy, because `flowFailed` resets `watch_`, which might be the last other owner of the
    // flow.
    auto flow = watch_;
    // `flowFailed` overwrites the error with nothing, so the text shown before is kept here and
    // put back afterwards. Callbacks still on their way find the flow cancelled and stop.
    auto error = connectError_;
    flowFailed(flow, std::nullopt);
    // A cancellation says nothing.
    connectError_ = error;
    Q_EMIT connectChanged();
}

// Disconnects the account at the service unless another workspace uses it, then removes the local
// row. Without a client, or for a row with no account, only the local row goes. `done` is called
// whether or not it worked.
void AppsCenter::disconnect(const std::string& slug, std::function<void()> done) {
    if (!company_ || !services_.runtime || !services_.office) {
        if (done) done();
        return;
    }
    std::optional<std::string> account;
    if (const auto* c = connection(slug)) account = c->accountId;
    auto client = services_.client ? services_.client() : nullptr;
    auto service = services_.office->service();
    auto company = *company_;
    auto& runtime = *services_.runtime;
    // Takes everything as parameters for the same reason as the coroutine in `sync`. The inner
    // functions may capture by reference because each is awaited while the frame that holds the
    // values is still alive.
    auto work = [](std::shared_ptr<OfficeService> service, std::shared_ptr<ComposioClient> client,
                   std::optional<std::string> account, std::string slug, std::string company,
                   Runtime& runtime) -> asio::awaitable<void> {
        if (account) {
            // A failed read ends the disconnect: another workspace may use the account.
            bool shared = co_await runtime.offload([&] { return service->accountShared(*account, company); });
            if (!shared && client) {
                try {
                    co_await client->disconnect(*account, slug);
                } catch (...) {  // the local row goes all the same
                }
            }
        }
        co_await runtime.offload([&] {
            try {
                service->removeConnection(slug, company);
            } catch (...) {  // the card stays until the row is really gone
            }
        });
    };
    writer_.act(work(service, client, account, slug, company, runtime), {}, [done = std::move(done)](bool) {
        if (done) done();
    });
}

void AppsCenter::setConnectError(std::optional<std::string> text) {
    if (text == connectError_) return;
    connectError_ = std::move(text);
    Q_EMIT connectChanged();
}

void AppsCenter::setJustConnected(std::optional<std::string> slug) {
    if (slug == justConnected_) return;
    justConnected_ = std::move(slug);
    Q_EMIT connectChanged();
}

// The property has no way to say "none" but an empty string, so an empty one clears the error.
void AppsCenter::qSetConnectError(const QString& v) {
    setConnectError(v.isEmpty() ? std::nullopt : std::optional(v.toStdString()));
}

void AppsCenter::qSetJustConnected(const QString& v) {
    setJustConnected(v.isEmpty() ? std::nullopt : std::optional(v.toStdString()));
}

// ---- Demo

void AppsCenter::demo() {
    std::vector<ComposioApp> apps;
    for (const auto& d : kDemoApps)
        // No logo address: the demo's tiles show their letters and nothing is fetched.
        apps.push_back(ComposioApp{d.slug, d.name, d.summary, std::nullopt, {d.category}, true, false});
    setCatalog(std::move(apps));
    categories_ = {{"communication", "Communication"}, {"productivity", "Productivity"},
                   {"developer-tools", "Developer tools"}, {"sales", "Sales"},
                   {"finance", "Finance"}, {"design", "Design"}};
    // `setCatalog` signals only when the apps changed, and before the categories are set, so they
    // need a signal of their own.
    Q_EMIT catalogChanged();
    setKey(KeyState::ok);
}

// The keys here are "id" and "logoUrl", unlike "slug" and "logoURL" in `appRow`, so the two kinds
// of map cannot stand in for each other.
QVariantList AppsCenter::qActiveList() const {
    QVariantList out;
    for (const auto& c : active())
        out.push_back(QVariantMap{{"id", QString::fromStdString(c.id)},
                                  {"name", QString::fromStdString(c.name)},
                                  {"logoUrl", QString::fromStdString(c.logoURL.value_or(""))}});
    return out;
}

} // namespace didid
