/*
 * Drives the office service's vault logins and app connections against a test database that holds
 * two workspaces, c1 and c2. Tests act through the service, then read rows, counts and queries
 * back, so a value that was returned but not stored shows up. Logins are sealed on saving and
 * opened again with the same crypto object, and permissions to use them are separate rows tied to
 * a login by its id. Several tests place similar data in c2, so that anything crossing the
 * workspace border changes a count or a list.
 */
#include "agent/office/OrgFixture.h"

#include "core/model/Grant.h"
#include "core/query/QOrg.h"
#include "core/vault/VaultCrypto.h"

namespace didid::test {
namespace {

class VaultAppsTest : public OrgFixture {
protected:
    // dev and ops are colleagues in c1 while far is alone in c2, so a test can pair a login or an
    // app with an insider or an outsider without more setup.
    void SetUp() override {
        addCompany("c1");
        addCompany("c2");
        addEmployee("dev", "Dee Dev", "c1");
        addEmployee("ops", "Oz Ops", "c1");
        addEmployee("far", "Far Away", "c2");
    }

    // Builds a new item on every call, also for an id that is already stored. The returned item is
    // the service's own version, which is how a test sees that a second save keeps the first
    // creation time.
    VaultItem save(const std::string& id, const std::string& name, const std::string& company = "c1",
                   std::optional<std::string> totp = std::nullopt) {
        auto item = VaultItem::make(id, company, name, {"example.org"}, {}, false, false, clock);
        return service->saveVaultItem(item, VaultSecret{"user", "pass", std::move(totp), ""}, crypto);
    }
    // Inserts the permission row directly instead of going through the service, so an employee can
    // hold a permission for a login that was never granted to them.
    void standingGrant(const std::string& employee, const std::string& tool) {
        change([&](Connection& c) {
            c.insert(ApprovalGrant::make(employee, tool, std::nullopt, GrantScope::forever, std::nullopt, clock));
        });
    }
    // The fixed order lets tests compare with a literal list, and a doubled row would show up as a
    // doubled entry.
    std::vector<std::string> grantTools(const std::string& employee) {
        std::vector<std::string> out;
        for (auto& g : rows<ApprovalGrant>("SELECT * FROM approval_grant WHERE employeeId = ? ORDER BY toolPattern",
                                           dbArgs(employee)))
            out.push_back(g.toolPattern);
        return out;
    }
    // Leaves the logo unset; a test that cares about the logo has to make its connection itself.
    static AppConnection connection(const std::string& company, const std::string& id, const std::string& name,
                                    AppConnection::Status status, std::optional<std::string> account = std::nullopt) {
        return AppConnection::make(company, id, name, std::nullopt, std::move(account), status);
    }

    // Shared by the whole test because a login has to be opened with what sealed it.
    VaultCrypto crypto{VaultCrypto::Key{}};
};

TEST_F(VaultAppsTest, LoginsAreStoredSealedAndOpenAgain) {
    VaultItem saved = save("v1", "GitHub", "c1", "JBSWY3DPEHPK3PXPJBSWY3DP");
    EXPECT_TRUE(saved.hasCode);
    EXPECT_EQ(*row<VaultItem>("v1"), saved);
    // Searches the sealed bytes as plain text: npos means the password does not appear in them.
    EXPECT_EQ(std::string(saved.sealed.begin(), saved.sealed.end()).find("pass"), std::string::npos);
    EXPECT_EQ(service->vaultSecret(saved, crypto).password, "pass");
    // An unusable code does not make the save fail. The login is stored with hasCode false, which
    // is why v2 is among the three rows counted below.
    EXPECT_FALSE(save("v2", "Broken code", "c1", "not a code!").hasCode);
    EXPECT_FALSE(save("v3", "No code").hasCode);

    // Saving v1 a second time updates its row: the count stays at three, createdAt stays and
    // updatedAt moves on.
    VaultItem again = save("v1", "GitHub");
    EXPECT_EQ(count("vault_item"), 3);
    EXPECT_EQ(again.createdAt, saved.createdAt);
    EXPECT_GT(again.updatedAt, saved.updatedAt);
    EXPECT_EQ(row<VaultItem>("v1")->createdAt, saved.createdAt);
}

TEST_F(VaultAppsTest, ListsAreByNameWithoutRegardToCase) {
    save("v1", "zeta");
    save("v2", "Alpha");
    save("v3", "beta");
    // Would come first in the list if the other workspace's logins were included.
    save("x1", "Aardvark", "c2");
    std::vector<std::string> names;
    for (auto& v : service->vaultItems("c1")) names.push_back(v.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "zeta"}));

    // Granted in the order beta, Alpha, so the list below cannot simply be in order of granting.
    // The repeated grant of v2 adds no row.
    service->setVaultItem("v3", "dev", true);
    service->setVaultItem("v2", "dev", true);
    service->setVaultItem("v2", "dev", true);
    EXPECT_EQ(count("vault_grant"), 2);
    names.clear();
    for (auto& v : service->vaultItemsOf("dev")) names.push_back(v.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta"}));
    EXPECT_TRUE(service->vaultItemsOf("ops").empty());
}

TEST_F(VaultAppsTest, GrantsStayInsideTheWorkspace) {
    save("v1", "GitHub");
    save("x1", "Other", "c2");
    // One error covers a foreign login, a foreign employee, an unknown employee and an unknown
    // login, so a caller cannot tell a missing id from one in another workspace.
    const OfficeError refused = OfficeError::denied("That login belongs to another workspace.");
    expectError([&] { service->setVaultItem("x1", "dev", true); }, refused);
    expectError([&] { service->setVaultItem("v1", "far", true); }, refused);
    expectError([&] { service->setVaultItem("v1", "nobody", true); }, refused);
    expectError([&] { service->setVaultItem("nope", "dev", true); }, refused);
    EXPECT_EQ(count("vault_grant"), 0);
}

TEST_F(VaultAppsTest, StandingPermissionsFollowTheLoginsIdNotItsName) {
    save("v1", "GitHub");
    save("v2", "GitHub"); // same name, another login
    service->setVaultItem("v1", "dev", true);
    service->setVaultItem("v2", "dev", true);
    EXPECT_EQ(OfficeService::vaultAccessTool("v1"), "vault:v1");
    standingGrant("dev", OfficeService::vaultAccessTool("v1"));
    standingGrant("dev", OfficeService::vaultAccessTool("v2"));
    standingGrant("ops", OfficeService::vaultAccessTool("v1"));
    // Has nothing to do with any login, so it must survive every step below.
    standingGrant("dev", "Bash");

    // Renaming keeps the permission with the login.
    VaultItem renamed = *row<VaultItem>("v1");
    renamed.name = "GitHub (work)";
    service->saveVaultItem(renamed, VaultSecret{"u", "p", std::nullopt, ""}, crypto);
    EXPECT_EQ(grantTools("dev"), (std::vector<std::string>{"Bash", "vault:v1", "vault:v2"}));

    // Revoking removes only this employee's permissions for this login.
    service->setVaultItem("v1", "dev", false);
    EXPECT_EQ(grantTools("dev"), (std::vector<std::string>{"Bash", "vault:v2"}));
    EXPECT_EQ(grantTools("ops"), (std::vector<std::string>{"vault:v1"}));

    // Deleting the login removes its grants, uses and everyone's permissions for it.
    service->recordVaultUse(VaultUse::make("v2", "dev", "example.org", VaultUse::Kind::login, clock));
    service->recordVaultUse(VaultUse::make("v2", "dev", "example.org", VaultUse::Kind::code, clock));
    EXPECT_EQ(count("vault_use"), 2);
    service->deleteVaultItem("v2");
    service->deleteVaultItem("v1");
    EXPECT_EQ(grantTools("dev"), (std::vector<std::string>{"Bash"}));
    // ops held this permission without a vault grant, so deleting v1 has to find permissions by
    // tool name and not through the grants.
    EXPECT_TRUE(grantTools("ops").empty());
    EXPECT_EQ(count("vault_grant"), 0);
    EXPECT_EQ(count("vault_use"), 0);
    // Deleting an unknown id is quietly accepted, unlike granting one, which is refused.
    EXPECT_NO_THROW(service->deleteVaultItem("nope"));

    // A new login never inherits anything.
    save("v3", "GitHub");
    // v3 has the name that v1 and v2 started with, but permissions are matched by id, so nothing
    // carries over.
    EXPECT_EQ(grantTools("dev"), (std::vector<std::string>{"Bash"}));
}

TEST_F(VaultAppsTest, AWorkspacesGrantsAndNewestUsesComeOnlyFromItsOwnLogins) {
    save("v1", "GitHub");
    save("v2", "Linear");
    save("x1", "Other", "c2");
    service->setVaultItem("v1", "dev", true);
    service->setVaultItem("v2", "ops", true);
    service->setVaultItem("x1", "far", true);
    // Even rounds use v2 and odd ones v1, so s0, s2 and s4 belong to v2, and s1 and s3 to v1.
    // Every round also records a use of the c2 login.
    for (int i = 0; i < 5; ++i) {
        // Keeps the rounds apart in time, so newest first means s4 down to s0.
        clock.advance(std::chrono::seconds(1));
        service->recordVaultUse(VaultUse::make(i % 2 ? "v1" : "v2", "dev", "s" + std::to_string(i), VaultUse::Kind::login, clock));
        service->recordVaultUse(VaultUse::make("x1", "far", "x", VaultUse::Kind::code, clock));
    }
    auto grants = db->read([](Connection& c) { return Q::vaultGrantsIn(c, "c1"); });
    std::set<std::pair<std::string, std::string>> pairs;
    for (const auto& g : grants) pairs.insert({g.itemId, g.employeeId});
    EXPECT_EQ(pairs, (std::set<std::pair<std::string, std::string>>{{"v1", "dev"}, {"v2", "ops"}}));

    struct Case {
        int64_t limit;
        std::vector<std::string> sites;
    };
    // A limit above the five uses returns them all. With a limit of 2, the c2 uses must be left
    // out before the limit is applied: cutting first could spend one of the two places on x1 and
    // return s4 alone.
    for (const auto& c : std::vector<Case>{{300, {"s4", "s3", "s2", "s1", "s0"}}, {2, {"s4", "s3"}}}) {
        auto uses = db->read([&](Connection& conn) { return Q::vaultUsesIn(conn, "c1", c.limit); });
        std::vector<std::string> sites;
        for (const auto& u : uses) sites.push_back(u.site);
        EXPECT_EQ(sites, c.sites) << c.limit;
    }
}

TEST_F(VaultAppsTest, SavingALoginWithItsPeopleIsOneWrite) {
    auto login = VaultItem::make("v1", "c1", "GitHub", {"github.com"}, {}, false, false, clock);
    // The last argument is the complete list of people who may use the login, not an addition to
    // it.
    auto saved = service->saveVaultLogin(login, VaultSecret{"u", "p", std::nullopt, ""}, crypto, {"dev", "ops"});
    EXPECT_TRUE(saved.revoked.empty());
    EXPECT_EQ(count("vault_grant"), 2);

    standingGrant("ops", OfficeService::vaultAccessTool("v1"));
    // Leaving ops out of the list takes the grant away, along with the standing permission, and
    // the result names who lost access.
    saved = service->saveVaultLogin(saved.item, VaultSecret{"u", "p2", std::nullopt, ""}, crypto, {"dev"});
    EXPECT_EQ(saved.revoked, (std::vector<std::string>{"ops"}));
    EXPECT_EQ(count("vault_grant"), 1);
    EXPECT_TRUE(grantTools("ops").empty());

    // A grant that cannot be given stores nothing: not the login, not the other grants, so
    // the same draft saved again after a correction makes one login, not two.
    auto fresh = VaultItem::make("v2", "c1", "Linear", {"linear.app"}, {}, false, false, clock);
    // dev is acceptable and comes before far, so the refusal has to undo work that could already
    // have been done. The one grant left is dev's for v1.
    expectError([&] { service->saveVaultLogin(fresh, VaultSecret{"u", "p", std::nullopt, ""}, crypto, {"dev", "far"}); },
                OfficeError::denied("That login belongs to another workspace."));
    EXPECT_FALSE(row<VaultItem>("v2"));
    EXPECT_EQ(count("vault_grant"), 1);
    service->saveVaultLogin(fresh, VaultSecret{"u", "p", std::nullopt, ""}, crypto, {"dev"});
    EXPECT_EQ(count("vault_item"), 2);
    EXPECT_EQ(count("vault_grant"), 2);
}

TEST_F(VaultAppsTest, ConnectionsAndTheirGrants) {
    service->saveConnection(connection("c1", "slack", "Slack", AppConnection::Status::active, "acct-1"));
    service->saveConnection(connection("c1", "gmail", "Gmail", AppConnection::Status::pending, "acct-2"));
    // The same id as in c1: a connection is identified by workspace and id together.
    service->saveConnection(connection("c2", "slack", "Slack", AppConnection::Status::active, "acct-3"));
    auto first = service->appConnections("c1");
    ASSERT_EQ(first.size(), 2u);
    // gmail comes first although slack was saved first, so first[1] below is slack.
    EXPECT_EQ(first[0].id, "gmail");

    AppConnection changed = first[1];
    changed.status = AppConnection::Status::failed;
    service->saveConnection(changed);
    auto stored = service->appConnections("c1")[1];
    EXPECT_EQ(stored.status, AppConnection::Status::failed);
    EXPECT_EQ(stored.createdAt, first[1].createdAt);
    EXPECT_GT(stored.updatedAt, first[1].updatedAt);
    // Back to active because the check of usable apps further down leaves out connections in other
    // states.
    changed.status = AppConnection::Status::active;
    service->saveConnection(changed);

    // Shared means that some workspace other than the given one uses the account: acct-3 is in c2,
    // while acct-1 is only in c1 itself.
    EXPECT_TRUE(service->accountShared("acct-3", "c1"));
    EXPECT_FALSE(service->accountShared("acct-1", "c1"));
    EXPECT_EQ(service->accountsElsewhere("slack", "c1"), (std::set<std::string>{"acct-3"}));

    // Drops earlier events so that the count below covers only the four setApp calls.
    log.clear();
    service->setApp("slack", "dev", true);
    service->setApp("slack", "dev", true);
    service->setApp("gmail", "dev", true);
    service->setApp("never", "dev", false);
    // Each call announces a change for the workspace, even the repeated grant and the removal of
    // an app that was never granted, though only two rows result.
    EXPECT_EQ(log.of("memoryChanged"), (std::vector<std::string>(4, "c1")));
    EXPECT_EQ(count("app_grant"), 2);
    EXPECT_EQ(service->grantedApps("dev"), (std::set<std::string>{"gmail", "slack"}));
    auto usable = service->apps("dev");
    // gmail is granted too, but its connection is still pending, so it is not usable.
    ASSERT_EQ(usable.size(), 1u);
    EXPECT_EQ(usable[0].id, "slack");

    service->setApp("slack", "far", true);
    // Takes c1's grants for slack along with the connection; far's grant under the same id belongs
    // to c2 and stays.
    service->removeConnection("slack", "c1");
    EXPECT_EQ(service->grantedApps("dev"), (std::set<std::string>{"gmail"}));
    EXPECT_EQ(service->grantedApps("far"), (std::set<std::string>{"slack"}));
    EXPECT_EQ(service->appConnections("c2").size(), 1u);

    // Replaces the whole set, so gmail disappears. Neither a nor b has a connection, so a grant
    // does not require one.
    service->setApps({"a", "b"}, "dev");
    EXPECT_EQ(service->grantedApps("dev"), (std::set<std::string>{"a", "b"}));
    service->setApps({}, "dev");
    EXPECT_TRUE(service->grantedApps("dev").empty());
}

// Activation points a connection at an account without touching what the CEO saw of it,
// and the workspace's grants include its fired employees but nobody else's.
TEST_F(VaultAppsTest, ActivatingAConnectionKeepsItsRowAndGrantsAreReadPerWorkspace) {
    AppConnection pending = AppConnection::make("c1", "slack", "Slack HQ", std::string("https://l/s.png"), "old",
                                                AppConnection::Status::pending);
    service->saveConnection(pending);
    auto before = service->appConnections("c1")[0];
    // The other name and the missing logo passed here must not replace the stored ones; only the
    // account and the status change.
    service->activateConnection(connection("c1", "slack", "Other name", AppConnection::Status::pending), "acct-9");
    auto after = service->appConnections("c1")[0];
    EXPECT_EQ(after.name, "Slack HQ");
    EXPECT_EQ(after.logoURL, before.logoURL);
    EXPECT_EQ(after.createdAt, before.createdAt);
    EXPECT_EQ(after.accountId, "acct-9");
    EXPECT_EQ(after.status, AppConnection::Status::active);

    // No gmail row exists yet, so activation creates one, active even though the connection passed
    // in says pending.
    service->activateConnection(connection("c1", "gmail", "Gmail", AppConnection::Status::pending), "acct-2");
    auto rows = service->appConnections("c1");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, "gmail");
    EXPECT_EQ(rows[0].status, AppConnection::Status::active);
    EXPECT_EQ(rows[0].accountId, "acct-2");

    service->setApp("slack", "dev", true);
    service->setApp("gmail", "ops", true);
    service->setApp("slack", "far", true);
    // Marks ops as fired in the table alone, so none of the service's own steps for firing can
    // touch the grant.
    change([&](Connection& c) { c.execute("UPDATE employee SET firedAt = hiredAt WHERE id = 'ops'"); });
    auto grants = db->read([&](Connection& c) { return Q::appGrantsIn(c, "c1"); });
    std::set<std::pair<std::string, std::string>> seen;
    for (auto& g : grants) seen.insert({g.employeeId, g.app});
    EXPECT_EQ(seen, (std::set<std::pair<std::string, std::string>>{{"dev", "slack"}, {"ops", "gmail"}}));
}

} // namespace
} // namespace didid::test
