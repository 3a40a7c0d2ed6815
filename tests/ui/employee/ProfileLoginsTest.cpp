// Taking a login away on the employee's profile signs the employee's agent browser out
// of its sites, as it does from the vault; giving one signs nobody out.

#include "ui/UiTestSupport.h"

#include "agent/engine/OfficeEngine.h"
#include "core/vault/VaultCrypto.h"
#include "ui/employee/ProfileModel.h"
#include "ui/vault/VaultCenter.h"
#include "ui/vault/VaultDraft.h"

#include <QTest>

#include <gtest/gtest.h>

namespace didid::test {
namespace {

TEST(ProfileLogins, ARevokedLoginSignsTheEmployeesBrowserOut) {
    auto browser = std::make_shared<FakeBrowser>();
    ModelHarness h{{.browser = browser}};
    h.start();
    h->engine()->setVault(std::make_shared<VaultCrypto>(VaultCrypto::Key{}));
    auto company = h.call([](OfficeService& s) { return makeKestrel(s); });
    h->enterWorkspace(company.id);
    ASSERT_TRUE(waitUntil([&] { return h->snap().employees.size() == 2; }));
    const Employee iris = h->snap().employees.front().name == "Iris Chen" ? h->snap().employees.front()
                                                                          : h->snap().employees.back();

    VaultDraft draft;
    draft.name = "GitHub";
    draft.sites = "github.com";
    draft.username = "iris";
    draft.password = "pw";
    draft.people = {iris.id};
    bool saved = false;
    h->vault().save(draft, [&](std::optional<std::string> error) {
        EXPECT_FALSE(error);
        saved = true;
    });
    ASSERT_TRUE(waitUntil([&] { return saved && h->vault().items().size() == 1; }));
    const std::string login = h->vault().items().front().id;

    ProfileModel profile(&h.model());
    profile.setEmployeeId(iris.id);
    profile.changeLogins({}, {login});
    QTest::qWait(100);
    EXPECT_TRUE(browser->signedOut.empty());
    profile.changeLogins({login}, {});
    ASSERT_TRUE(waitUntil([&] { return !browser->signedOut.empty(); }));
    EXPECT_EQ(browser->signedOut.front().first, iris.id);
    EXPECT_EQ(browser->signedOut.front().second, std::vector<std::string>{"github.com"});
}

} // namespace
} // namespace didid::test
