// The vault page's values without a window: the search over names, sites and usernames,
// the header's line, the rows' details, people and last use, and the live one-time code
// at chosen moments.

#include "core/vault/Totp.h"
#include "ui/model/CompanySnapshot.h"
#include "ui/services/VaultCenter.h"
#include "ui/vault/VaultEditor.h"
#include "ui/vault/VaultPage.h"

#include <gtest/gtest.h>

namespace didid::test {
namespace {

// Sets no more than the search and the rows are tested on here; the other fields of the item keep
// their defaults.
VaultItem login(const std::string& id, const std::string& name, std::vector<std::string> sites) {
    VaultItem i;
    i.id = id;
    i.name = name;
    i.sites = std::move(sites);
    return i;
}

// GoogleTest builds a new fixture for each test, so grants and uses added in one test don't reach
// another.
struct VaultPageValues : ::testing::Test {
    VaultState state;
    CompanySnapshot snap;
    void SetUp() override {
        state.items = {login("a", "Alpha", {"alpha.com"}), login("b", "beta", {"beta.io", "sso.beta.io"}),
                       login("c", "Charlie", {})};
        // Usernames are kept beside the items, keyed by item id. The empty one for "b" covers a
        // login whose detail has sites only.
        state.usernames = {{"a", "ann@x.org"}, {"b", ""}, {"c", "carl"}};
        for (int i = 0; i < 6; ++i) {
            Employee e;
            e.id = "e" + std::to_string(i);
            e.name = "Person" + std::to_string(i) + " Last";
            snap.employees.push_back(e);
        }
    }
    // The matches are positions in state.items, not copies, so they hold only while that list
    // stays unchanged. The names come back in the order of the matches.
    std::vector<std::string> names(const QString& q) {
        std::vector<std::string> out;
        for (auto i : vaultMatches(state, q)) out.push_back(state.items[i].name);
        return out;
    }
};

TEST_F(VaultPageValues, SearchMatchesNameSitesAndUsernameIgnoringCase) {
    using V = std::vector<std::string>;
    struct Case {
        const char* query;
        V shown;
    };
    // The query is trimmed, so blanks alone count as no search and show everything. "sso.beta" is
    // found in the second site, and "carl" only in a username, since "Charlie" doesn't contain it.
    // "alpha alpha.com" matches although neither the name nor the site holds the whole of it.
    for (const auto& c : std::vector<Case>{{"", {"Alpha", "beta", "Charlie"}},
                                           {"   ", {"Alpha", "beta", "Charlie"}},
                                           {"  BETA ", {"beta"}},
                                           {"sso.beta", {"beta"}},
                                           {"ANN@", {"Alpha"}},
                                           {"carl", {"Charlie"}},
                                           {"alpha alpha.com", {"Alpha"}},
                                           {"zzz", {}}})
        EXPECT_EQ(names(QString::fromUtf8(c.query)), c.shown) << c.query;
}

TEST_F(VaultPageValues, RowsCarryDetailPeopleAndLastUse) {
    // Six of these ids belong to the fixture's employees; "gone" belongs to nobody and stands for
    // someone who has left.
    state.grants["a"] = {"e0", "e1", "e2", "e3", "e4", "e5", "gone"};
    auto now = std::chrono::system_clock::now();
    VaultUse byGone;
    byGone.itemId = "a";
    byGone.employeeId = "gone";
    // The system clock may count in finer steps than Timestamp, so the conversion is explicit. It
    // cuts off the remainder, which keeps the use from lying after now.
    byGone.at = std::chrono::time_point_cast<Timestamp::duration>(now);
    VaultUse byFirst = byGone;
    byFirst.itemId = "b";
    byFirst.employeeId = "e0";
    state.uses["a"] = {byGone};
    state.uses["b"] = {byFirst};

    // The same now goes into the uses and the call, so the age is zero however slowly the test
    // runs.
    auto rows = vaultRows(state, snap, "", now, "en_US");
    ASSERT_EQ(rows.size(), 3u);
    // The separator stands only between two parts that exist: the next row has no username and the
    // third no site, and neither shows a stray dot.
    EXPECT_EQ(rows[0].detail, QStringLiteral("ann@x.org · alpha.com"));
    EXPECT_EQ(rows[1].detail, QStringLiteral("beta.io, sso.beta.io"));
    EXPECT_EQ(rows[2].detail, QStringLiteral("carl"));
    EXPECT_EQ(rows[0].people.size(), 6); // one who left the workspace is not shown
    // A use outlives the person who made it: without a matching employee the row says "Someone"
    // and still gives the time. A known person appears by first name.
    EXPECT_EQ(rows[0].lastUse, QStringLiteral("Someone · just now"));
    EXPECT_EQ(rows[1].lastUse, QStringLiteral("Person0 · just now"));
    EXPECT_TRUE(rows[2].lastUse.isEmpty());
    EXPECT_EQ(rows[2].site, QString());
    std::vector<bool> last;
    for (const auto& r : rows) last.push_back(r.last);
    EXPECT_EQ(last, (std::vector<bool>{false, false, true}));
    // The last row shown draws no separator, whatever follows it in the vault.
    auto found = vaultRows(state, snap, "a", now, "en_US");
    // Fatal when empty, because back() on an empty list is undefined.
    ASSERT_FALSE(found.empty());
    EXPECT_TRUE(found.back().last);

    for (auto [n, text] : std::vector<std::pair<size_t, QString>>{
             {0, "Encrypted on this computer. Your team signs in without ever seeing a password."},
             {1, "1 login · encrypted on this computer"},
             {2, "2 logins · encrypted on this computer"}})
        EXPECT_EQ(vaultSubtitle(n), text);
}

TEST(VaultLoginChooser, AClickTogglesOnlyItsOwnId) {
    struct Case {
        QStringList before;
        const char* id;
        QStringList after;
    };
    // Ids that match no login, such as "gone", stay in the list when another one is toggled. A new
    // id goes to the end, so the order of the others is kept.
    for (const auto& c : std::vector<Case>{{{}, "a", {"a"}},
                                           {{"gone", "a"}, "a", {"gone"}},
                                           {{"gone"}, "b", {"gone", "b"}}})
        EXPECT_EQ(VaultLoginsModel::toggled(c.before, QString::fromLatin1(c.id)), c.after) << c.id;
}

TEST(VaultLiveCode, CodeGroupsAndSecondsLeftFollowThePeriod) {
    // Times are in seconds. A null code means that the row checks only the countdown and the
    // period.
    struct Case {
        const char* setup;
        int64_t at;
        const char* code;
        int64_t left;
        int64_t period;
    };
    // RFC 6238's test key ("12345678901234567890") and its published codes.
    const std::string key = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
    // The cases below hold bare pointers into these strings, so the strings have to outlive the
    // loop.
    const std::string eight = "otpauth://totp/x?secret=" + key + "&digits=8";
    const std::string sixty = "otpauth://totp/x?secret=" + key + "&period=60";
    // The seconds left run from the full period down to 1: 59 gives 30 - 59 % 30 = 1, 60 starts a
    // new code with 30, and 84 leaves 6. With a period of 60, time 30 is only halfway. Six digits
    // are shown in two groups of three, eight without a gap.
    for (const auto& c : std::vector<Case>{{key.c_str(), 59, "287 082", 1, 30},
                                           {key.c_str(), 60, "359 152", 30, 30},
                                           {key.c_str(), 84, "359 152", 6, 30},
                                           {eight.c_str(), 59, "94287082", 1, 30},
                                           {sixty.c_str(), 30, nullptr, 30, 60}}) {
        auto totp = TOTP::parse(c.setup);
        // Fatal on failure, since the parsed value is dereferenced right after.
        ASSERT_TRUE(totp) << c.setup;
        auto view = liveCodeAt(*totp, fromMillis(c.at * 1000));
        if (c.code) EXPECT_EQ(view.code, QString::fromLatin1(c.code)) << c.setup << " " << c.at;
        EXPECT_EQ(view.left, c.left) << c.setup << " " << c.at;
        EXPECT_EQ(view.period, c.period);
    }
}

} // namespace
} // namespace didid::test
