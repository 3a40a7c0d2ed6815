// The profile's Apps card: shown only while the apps centre's key is accepted, its chips
// the apps the employee may use; choosing and unchoosing an app grants and revokes it
// through the office, and the card follows the stored grants.

#include "ui/UiTestSupport.h"
#include "ui/services/PageServices.h"

#include "core/model/Apps.h"
#include "ui/services/AppsCenter.h"
#include "ui/employee/ProfileModel.h"

#include <gtest/gtest.h>

namespace didid::test {
namespace {

TEST(ProfileApps, TheCardFollowsTheKeyAndItsChoicesGrantAndRevoke) {
    ModelHarness h;
    h.start();
    auto company = h.call([](OfficeService& s) { return makeKestrel(s); });
    h->enterWorkspace(company.id);
    ASSERT_TRUE(waitUntil([&] { return h->snap().employees.size() == 2; }));
    const Employee iris = h->snap().employees.front().name == "Iris Chen" ? h->snap().employees.front()
                                                                          : h->snap().employees.back();
    h.call([&](OfficeService& s) {
        s.saveConnection(AppConnection::make(company.id, "gmail", "Gmail", std::nullopt, std::string("acct-1"),
                                             AppConnection::Status::active));
        return 0;
    });

    ProfileModel profile(&h.model());
    profile.setEmployeeId(iris.id);
    EXPECT_FALSE(profile.showApps()) << "no key: no card";
    EXPECT_EQ(profile.appsCaption(),
              "Iris uses these as you. Reading is immediate; sending or changing anything asks you first.");

    h->pages().apps().demo();
    EXPECT_TRUE(profile.showApps());
    EXPECT_TRUE(profile.grantedApps().isEmpty());

    profile.setApps({"gmail"});
    ASSERT_TRUE(waitUntil([&] { return profile.grantedApps() == QStringList{"gmail"}; }));
    profile.setApps({});
    ASSERT_TRUE(waitUntil([&] { return profile.grantedApps().isEmpty(); }));
}

} // namespace
} // namespace didid::test
