// The profile's Logins card: shown once the vault holds a login, its chips the logins the
// employee holds; taking one away signs the employee's agent browser out of its sites,
// as it does from the vault; giving one signs nobody out.

#include "ui/UiTestSupport.h"
#include "ui/services/PageServices.h"

#include "agent/engine/OfficeEngine.h"
#include "core/vault/VaultCrypto.h"
#include "ui/employee/ProfileModel.h"
#include "ui/services/VaultCenter.h"
#include "ui/services/VaultDraft.h"

#include <QTest>

#include <gtest/gtest.h>

namespace didid::test {
namespace {

// Drives the profile's model with no window. A login is saved through the vault page, granted and
// then revoked through the profile, and the fake browser records each sign-out it is asked for.
// The steps build on one another: the revocation has something to take away only because the grant
// before it has been stored.
TEST(ProfileLogins, ARevokedLoginSignsTheEmployeesBrowserOut) {
    auto browser = std::make_shared<FakeBrowser>();
    ModelHarness h{{.browser = browser}};
    h.start();
    h->engine()->setVault(std::make_shared<VaultCrypto>(VaultCrypto::Key{}));
    auto company = h.call([](OfficeService& s) { return makeKestrel(s); });
    h->enterWorkspace(company.id);
    ASSERT_TRUE(waitUntil([&] { return h->snap().employees.size() == 2; }));
    // The two employees are told apart by name, so the test does not depend on the order of the
    // snapshot.
    const Employee iris = h->snap().employees.front().name == "Iris Chen" ? h->snap().employees.front()
                                                                          : h->snap().employees.back();

    ProfileModel profile(&h.model());
    profile.setEmployeeId(iris.id);
    EXPECT_FALSE(profile.showLogins());
    EXPECT_EQ(profile.loginsCaption(), "Didid signs Iris in with these in their browser. They never see the passwords.");

    VaultDraft draft;
    draft.name = "GitHub";
    draft.sites = "github.com";
    draft.username = "iris";
    draft.password = "pw";
    // Nobody is given the login as it is saved, so the profile starts with no grants and the later
    // one can only come from setLogins.
    draft.people = {};
    bool saved = false;
    h->pages().vault().save(draft, [&](std::optional<std::string> error) {
        EXPECT_FALSE(error);
        saved = true;
    });
    // Waits for the callback and for the list as well, because front() below needs the item to be
    // there.
    ASSERT_TRUE(waitUntil([&] { return saved && h->pages().vault().items().size() == 1; }));
    const std::string login = h->pages().vault().items().front().id;

    EXPECT_TRUE(profile.showLogins());
    EXPECT_TRUE(profile.grantedLogins().isEmpty());

    profile.setLogins({QString::fromStdString(login)});
    ASSERT_TRUE(waitUntil([&] { return profile.grantedLogins() == QStringList{QString::fromStdString(login)}; }));
    EXPECT_TRUE(browser->signedOut.empty());
    // setLogins takes the whole selection, so an empty list revokes the one login held.
    profile.setLogins({});
    ASSERT_TRUE(waitUntil([&] { return !browser->signedOut.empty(); }));
    EXPECT_EQ(browser->signedOut.front().first, iris.id);
    EXPECT_EQ(browser->signedOut.front().second, std::vector<std::string>{"github.com"});
    // The sign-out and the refreshed grants need not arrive together, so the grants get their own
    // wait.
    EXPECT_TRUE(waitUntil([&] { return profile.grantedLogins().isEmpty(); }));
}

} // namespace
} // namespace didid::test
