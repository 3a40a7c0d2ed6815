// When the vault opens secrets without asking and seals with a throw-away key: only in the
// screenshot run on a seeded demo folder of its own, never because one variable is set;
// and the owner's password check of the system says no to a wrong password.

#include "ui/UiTestSupport.h"
#include "ui/services/PageServices.h"

#include "agent/engine/OfficeEngine.h"
#include "ui/services/OwnerCheck.h"
#include "ui/services/VaultCenter.h"

#include <gtest/gtest.h>

namespace didid::test {
namespace {

TEST(VaultStart, TheDemoKeyNeedsTheScreenshotRunOnASeededFolderOfItsOwn) {
    struct Case {
        bool snapshot, seeded, folder, demo;
    };
    for (const auto& c : std::vector<Case>{{true, false, false, false},
                                           {true, true, false, false},
                                           {true, false, true, false},
                                           {false, true, true, false},
                                           {true, true, true, true}}) {
        StartEnvironment env;
        if (c.snapshot) env.snapshotDir = "/tmp/shots";
        if (c.seeded) env.seedDemo = "1";
        if (c.folder) env.dataDir = "/tmp/demo-data";
        EXPECT_EQ(env.demoVault(), c.demo) << c.snapshot << c.seeded << c.folder;
    }

    // A screenshot run over a real data folder keeps the vault's own key and asks.
    ModelHarness::Options options;
    options.env.snapshotDir = "/tmp/shots";
    ModelHarness h(options);
    auto before = h->engine()->vault();
    h.start();
    EXPECT_EQ(h->engine()->vault(), before);
    EXPECT_FALSE(h->pages().vault().demo());
}

TEST(VaultStart, TheSystemsPasswordCheckRefusesAWrongPassword) {
    PamOwnerCheck check;
    EXPECT_NE(check.check("not-the-password-\x01-of-anyone"), OwnerCheck::Answer::confirmed);
}

// Without libpam (missing, or a library without its functions) the check is no yes, and
// the reason names the library.
TEST(VaultStart, WithoutPamTheOwnerIsNotConfirmedAndTheReasonNamesTheLibrary) {
    struct Case {
        const char* library;
        const char* why;
    };
    for (const Case& c : {Case{"libpam-missing.so.0", "Couldn't load libpam-missing.so.0: "},
                          Case{"libc.so.6", "libc.so.6 has no function pam_start"}}) {
        SCOPED_TRACE(c.library);
        PamOwnerCheck check(c.library);
        std::string why;
        EXPECT_EQ(check.check("any", why), OwnerCheck::Answer::unavailable);
        EXPECT_TRUE(why.starts_with(c.why)) << why;
        EXPECT_EQ(check.check("any"), OwnerCheck::Answer::unavailable);
    }
}

} // namespace
} // namespace didid::test
