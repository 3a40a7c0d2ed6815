// The vault's store over the fake office (a real database file, no engine): the mirror of
// a workspace's logins, grants and uses; secrets only after the owner's password, with a
// two-minute window on an injected clock; the timed secret copy; saving with people in one
// write; deleting and revoking, which sign the employee's browser out; and the draft's
// rules, the site names and the password generator.

#include "ui/FakeDesktop.h"
#include "ui/FakeOffice.h"
#include "ui/UiTestSupport.h"

#include "agent/office/OfficeService.h"
#include "core/query/Q.h"
#include "core/vault/VaultCrypto.h"
#include "ui/services/OwnerCheck.h"
#include "ui/services/VaultCenter.h"

#include <gtest/gtest.h>

#include <atomic>

namespace didid::test {
namespace {

// Drives a VaultCenter through the steps an owner takes and checks the result in three places: the
// center's own lists, the database, and the fake browser and clipboard. An action reports its end
// through a callback, while the lists follow the database separately, so tests often wait for
// both. Opening a secret goes through a question that is answered or cancelled, and this fake
// owner decides the answer. The office, crypto, timers and clock belong to the fixture, so a
// second center can be made over the same stored logins. The last tests need no center: they check
// drafts and generated passwords directly.
class FakeOwner final : public OwnerCheck {
public:
    Answer check(const std::string& password) override {
        // Counts each password that is checked, right or wrong; a cancelled question never gets
        // here.
        ++asked;
        // Only "right" receives the answer the test has set. Any other password is refused
        // whatever that answer is.
        return password == "right" ? answer.load() : Answer::refused;
    }
    // Atomic, so that a check made on another thread can read it while the test sets it.
    std::atomic<Answer> answer{Answer::confirmed};
    std::atomic<int> asked{0};
};

class VaultCenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        office_ = std::make_shared<FakeOffice>();
        company_ = office_->call([&](OfficeService& s) { return makeKestrel(s); });
        people_ = office_->read([&](Connection& c) { return Q::employees(c, company_.id, false); });
        // Many tests use people_[0] and people_[1], so they cannot run with fewer.
        ASSERT_EQ(people_.size(), 2u);
        center_ = make(false);
        center_->setCompany(company_.id);
    }

    // Each center made here shares the fixture's office, keys, browser, timers, owner and clock.
    // Replacing center_ therefore keeps the stored logins but starts with fresh state of its own.
    std::unique_ptr<VaultCenter> make(bool demo) {
        VaultCenterServices s;
        s.runtime = &office_->runtime();
        s.db = office_->database();
        s.office = office_.get();
        // The copy of the shared pointer held by this function keeps the crypto alive as long as
        // the center can ask for it.
        s.crypto = [c = crypto_] { return c; };
        s.browser = browser_;
        s.timers = timers_;
        s.demo = demo;
        auto center = std::make_unique<VaultCenter>(std::move(s));
        center->setOwnerCheck(owner_);
        // The tests go on advancing clock_ after this call and count on the center seeing the new
        // time.
        center->setClock(clock_);
        return center;
    }

    // Saves a login and returns it once the center lists it. The grants may still arrive later, so
    // tests that need them wait for grantees().
    VaultItem stored(const std::string& name, const std::string& password, std::set<std::string> people = {}) {
        VaultDraft d;
        d.name = name;
        d.sites = "www." + name + ".com, app." + name + ".com";
        d.username = name + "-user";
        d.password = password;
        d.people = std::move(people);
        EXPECT_FALSE(saveAndWait(d));
        // The save's callback does not promise that the list has been updated, so this waits for
        // the login to appear.
        EXPECT_TRUE(waitUntil([&] { return find(name) != nullptr; }));
        // Returns a copy, because the pointer leads into the center's list, which changes with
        // later saves.
        return *find(name);
    }
    // The save's failure text, or nothing after success.
    std::optional<std::string> saveAndWait(const VaultDraft& d) {
        bool done = false;
        std::optional<std::string> error;
        center_->save(d, [&](std::optional<std::string> e) {
            error = std::move(e);
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return error;
    }
    // Matches the exact name and gives null when it is absent. The pointer is good only until the
    // list changes.
    const VaultItem* find(const std::string& name) {
        for (const auto& i : center_->items())
            if (i.name == name) return &i;
        return nullptr;
    }
    // Reveals and answers the question with `password` (nothing: cancels) when one is asked.
    std::optional<VaultSecret> reveal(const VaultItem& item, std::optional<QString> password) {
        bool done = false;
        std::optional<VaultSecret> secret;
        center_->reveal(item, [&](std::optional<VaultSecret> s) {
            secret = std::move(s);
            done = true;
        });
        // Inside the two-minute window and in a demo run no question comes up, and the secret
        // arrives without an answer.
        if (center_->asking()) {
            if (password)
                center_->answerOwner(*password);
            else
                center_->cancelOwner();
        }
        // There are two ways to finish: the callback ran, or a password was turned down. In the
        // second case the question stays open with an error text, and the callback has not run
        // yet.
        EXPECT_TRUE(waitUntil([&] { return done || (center_->asking() && !center_->checking() &&
                                                    !center_->askError().isEmpty()); }));
        // Closes a question left open by a refused password, so the next reveal starts from a
        // clean state.
        if (!done) center_->cancelOwner();
        return secret;
    }
    // Reads the database itself and not the center's lists, so it shows what was really stored.
    // The table name is joined into the SQL text, so pass a fixed name.
    int64_t count(const std::string& table) {
        return office_->read([&](Connection& c) { return c.scalar<int64_t>("SELECT COUNT(*) FROM " + table).value_or(0); });
    }

    FakeDesktop desktop_;
    std::shared_ptr<FakeOffice> office_;
    Company company_;
    std::vector<Employee> people_;
    std::shared_ptr<VaultCrypto> crypto_ = std::make_shared<VaultCrypto>(VaultCrypto::Key{});
    std::shared_ptr<FakeBrowser> browser_ = std::make_shared<FakeBrowser>();
    std::shared_ptr<ManualUiTimers> timers_ = std::make_shared<ManualUiTimers>();
    std::shared_ptr<FakeOwner> owner_ = std::make_shared<FakeOwner>();
    ManualClock clock_{fromMillis(1'800'000'000'000)};
    // Declared last and so destroyed first, while the office, clock and other fakes it works with
    // still exist.
    std::unique_ptr<VaultCenter> center_;
};

TEST_F(VaultCenterTest, MirrorsTheWorkspacesLoginsByNameWithGrantsUsesAndUsernames) {
    // Saved in the order beta, Alpha, charlie, so the list by name cannot come out right by
    // accident.
    auto beta = stored("beta", "p1", {people_[0].id});
    stored("Alpha", "p2");
    stored("charlie", "p3", {people_[0].id, people_[1].id});
    office_->call([&](OfficeService& s) {
        s.recordVaultUse(VaultUse::make(beta.id, people_[0].id, "beta.com", VaultUse::Kind::code));
        return 0;
    });
    // The use is written through the office, not the center, so its arrival here shows that the
    // center follows changes made elsewhere.
    ASSERT_TRUE(waitUntil([&] { return !center_->usesOf(beta.id).empty(); }));
    std::vector<std::string> names;
    for (const auto& i : center_->items()) names.push_back(i.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "charlie"}));
    EXPECT_EQ(beta.sites, (std::vector<std::string>{"beta.com", "app.beta.com"}));
    // No owner's password has been given in this test, and the user name is readable all the same.
    EXPECT_EQ(center_->username(beta), "beta-user");
    EXPECT_EQ(center_->grantees(beta.id), (std::set<std::string>{people_[0].id}));
    // The first employee was given beta and charlie but not Alpha.
    EXPECT_EQ(center_->logins(people_[0].id).size(), 2u);
    EXPECT_EQ(center_->usesOf(beta.id).front().kind, VaultUse::Kind::code);

    // The same workspace again keeps everything; none empties it and stops observing.
    center_->beginAdding();
    // The open editor is the witness: choosing the same workspace again must not reset the center
    // and throw away what is being typed.
    center_->setCompany(company_.id);
    EXPECT_EQ(center_->items().size(), 3u);
    EXPECT_TRUE(center_->editing());
    center_->setCompany(std::nullopt);
    EXPECT_TRUE(center_->items().empty());
    EXPECT_FALSE(center_->editing());
}

TEST_F(VaultCenterTest, SecretsOpenOnlyAfterTheOwnersPasswordForTwoMinutes) {
    auto login = stored("github", "s3cret");
    struct Step {
        const char* what;
        std::chrono::seconds later;
        std::optional<QString> typed; // nothing: the question is cancelled
        OwnerCheck::Answer answer;
        bool opens;
        // The count runs on through the steps and does not start again at each one.
        int asked; // passwords checked so far
    };
    const Step steps[] = {
        {"cancelled", std::chrono::seconds(0), std::nullopt, OwnerCheck::Answer::confirmed, false, 0},
        {"wrong password", std::chrono::seconds(0), QStringLiteral("wrong"), OwnerCheck::Answer::confirmed, false, 1},
        {"no way to check", std::chrono::seconds(0), QStringLiteral("right"), OwnerCheck::Answer::unavailable, false, 2},
        {"confirmed", std::chrono::seconds(0), QStringLiteral("right"), OwnerCheck::Answer::confirmed, true, 3},
        {"inside the window", std::chrono::seconds(119), std::nullopt, OwnerCheck::Answer::refused, true, 3},
        {"after the window", std::chrono::seconds(2), std::nullopt, OwnerCheck::Answer::confirmed, false, 3},
    };
    // The steps build on each other. The fourth opens the window; the fifth comes 119 seconds
    // later and the sixth at 121, past the 120 allowed. The reveal at 119 seconds does not extend
    // the window, or the sixth step would still open.
    for (const auto& step : steps) {
        clock_.advance(step.later);
        // In the fifth step this is set to refused and nothing is typed, so the secret can open
        // only if nobody is asked.
        owner_->answer = step.answer;
        auto secret = reveal(login, step.typed);
        EXPECT_EQ(secret.has_value(), step.opens) << step.what;
        if (secret) EXPECT_EQ(secret->password, "s3cret") << step.what;
        EXPECT_EQ(owner_->asked.load(), step.asked) << step.what;
        // Each step must leave no question open, or the next one would answer the wrong question.
        EXPECT_FALSE(center_->asking()) << step.what;
    }
}

TEST_F(VaultCenterTest, OnlyADemoRunOpensWithoutAsking) {
    auto login = stored("github", "s3cret");
    center_ = make(true);
    center_->setCompany(company_.id);
    // The new center begins with empty lists and has to read the stored logins from the database
    // first.
    ASSERT_TRUE(waitUntil([&] { return !center_->items().empty(); }));
    // If the demo run did ask, the helper would cancel the question and no secret would come back.
    EXPECT_TRUE(reveal(login, std::nullopt));
    EXPECT_EQ(owner_->asked.load(), 0);

    // Outside a demo run nothing opens without the owner, however often it is asked.
    center_ = make(false);
    // The new center has no open window, and a cancelled question must not open one for the second
    // try.
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(reveal(login, std::nullopt));
}

TEST_F(VaultCenterTest, ACopiedPasswordIsClearedAfterAMinuteOnlyIfStillThere) {
    auto login = stored("github", "s3cret");
    auto empty = stored("nopass", "");
    // Works like reveal(): answers or cancels a question if one comes up, then waits for the
    // callback or an error text. It returns whether anything was copied.
    auto copy = [&](const VaultItem& item, std::optional<QString> typed) {
        bool done = false, copied = false;
        center_->copyPassword(item, [&](bool c) {
            copied = c;
            done = true;
        });
        if (center_->asking()) typed ? center_->answerOwner(*typed) : center_->cancelOwner();
        EXPECT_TRUE(waitUntil([&] { return done || !center_->askError().isEmpty(); }));
        if (!done) center_->cancelOwner();
        return copied;
    };
    // A known text to start with, so the cancelled and the refused copy can be shown to leave the
    // clipboard alone.
    desktop_.copyText("before");
    EXPECT_FALSE(copy(login, std::nullopt));
    EXPECT_FALSE(copy(login, QStringLiteral("wrong")));
    EXPECT_EQ(desktop_.clipboard, "before");

    EXPECT_TRUE(copy(login, QStringLiteral("right")));
    EXPECT_EQ(desktop_.clipboard, "s3cret");
    // The copy has to be marked as a secret for the desktop, not passed as ordinary text.
    EXPECT_TRUE(desktop_.secret);
    timers_->advance(std::chrono::seconds(59));
    EXPECT_EQ(desktop_.clipboard, "s3cret");
    // 59 seconds and 1 more make the full minute, so the clearing happens at exactly 60.
    timers_->advance(std::chrono::seconds(1));
    EXPECT_EQ(desktop_.clipboard, "");

    // The window is measured on clock_, which has not moved. Advancing timers_ by a minute runs
    // the clearing but does not bring the two minutes closer to their end.
    EXPECT_TRUE(copy(login, std::nullopt)); // still inside the window
    // Stands for text copied in another program. When the minute is over the clipboard no longer
    // holds the password, so it must not be emptied.
    desktop_.copyElsewhere("mine");
    timers_->advance(std::chrono::seconds(60));
    EXPECT_EQ(desktop_.clipboard, "mine");

    // No question comes up inside the window, so the refusal comes from the login having no
    // password. An empty copy would have wiped the clipboard.
    EXPECT_FALSE(copy(empty, std::nullopt));
    EXPECT_EQ(desktop_.clipboard, "mine");
}

TEST_F(VaultCenterTest, ARefusedGrantStoresNothingSoSavingAgainMakesOneLogin) {
    auto other = office_->call([&](OfficeService& s) {
        return s.createCompany("Far", "", SpaceTheme::defaultTheme(), std::string("Fay"), "divozo-opus-5-5", "App",
                               std::nullopt);
    });
    // An employee of the second workspace, whom a login of the first one may not be given to.
    auto far = office_->read([&](Connection& c) { return Q::employees(c, other.id, false); }).front();
    VaultDraft d;
    d.sites = "linear.app";
    d.username = "me";
    d.password = " pw ";
    // One valid person and one from elsewhere: the bad grant has to undo the login and the good
    // grant as well.
    d.people = {people_[0].id, far.id};
    center_->beginAdding();
    auto error = saveAndWait(d);
    EXPECT_EQ(error, "That login belongs to another workspace.");
    // The editor stays open after a failure, so the draft can be corrected and saved again.
    EXPECT_TRUE(center_->editing());
    // Had the login been stored before its grants were refused, the second save would make a
    // duplicate.
    EXPECT_EQ(count("vault_item"), 0);

    d.people.erase(far.id);
    EXPECT_FALSE(saveAndWait(d));
    EXPECT_FALSE(center_->editing());
    ASSERT_TRUE(waitUntil([&] { return !center_->items().empty(); }));
    EXPECT_EQ(count("vault_item"), 1);
    // The draft has no name, so it is taken from the site: linear.app gives "Linear".
    EXPECT_EQ(center_->items().front().name, "Linear");
    EXPECT_EQ(center_->grantees(center_->items().front().id), (std::set<std::string>{people_[0].id}));
}

TEST_F(VaultCenterTest, LosingALoginSignsTheEmployeesBrowserOutOfItsSites) {
    auto login = stored("github", "pw", {people_[0].id, people_[1].id});
    // Revoking is worked out against the current grants, so both must have arrived before the save
    // below.
    ASSERT_TRUE(waitUntil([&] { return center_->grantees(login.id).size() == 2; }));
    using Out = std::vector<std::pair<std::string, std::vector<std::string>>>;
    const std::vector<std::string> sites = {"github.com", "app.github.com"};

    // Saving without one of them revokes and signs out only that one.
    auto draft = VaultDraft::of(login, VaultSecret{"u", "pw", std::nullopt, ""}, {people_[0].id});
    EXPECT_FALSE(saveAndWait(draft));
    // The first person keeps the login and stays signed in. The sign-out names all the login's
    // sites, not just the first.
    EXPECT_EQ(browser_->signedOut, (Out{{people_[1].id, sites}}));
    ASSERT_TRUE(waitUntil([&] { return center_->grantees(login.id).size() == 1; }));

    // Revoking from the profile signs out; granting does not.
    bool done = false;
    center_->setAccess(login.id, people_[1].id, true, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done && center_->grantees(login.id).size() == 2; }));
    // Still the one sign-out from the save: giving access adds none.
    EXPECT_EQ(browser_->signedOut.size(), 1u);
    // Reset before the next action, or the wait below would end at once on the old value.
    done = false;
    center_->setAccess(login.id, people_[1].id, false, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(browser_->signedOut.back(), (Out::value_type{people_[1].id, sites}));

    // Deleting signs every grantee out and closes only that login's editor.
    browser_->signedOut.clear();
    // The revoke's callback may come before the list is updated, so this waits until only the
    // first person is left.
    ASSERT_TRUE(waitUntil([&] { return center_->grantees(login.id).size() == 1; }));
    // Opens the editor for a new login. Deleting another login must not close it, which the last
    // check confirms.
    center_->beginAdding();
    done = false;
    center_->remove(login.id, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done && center_->items().empty(); }));
    EXPECT_EQ(browser_->signedOut, (Out{{people_[0].id, sites}}));
    EXPECT_TRUE(center_->editing());
}

// A delete that fails signs nobody out (their login is still theirs) and is told to the CEO;
// one that works signs the grantees out only once the row is gone.
TEST_F(VaultCenterTest, DeletingSignsOutOnlyAfterTheRowIsGone) {
    auto login = stored("beta", "p1", {people_[0].id});
    ASSERT_TRUE(waitUntil([&] { return center_->grantees(login.id).size() == 1; }));
    office_->write([](Connection& c) {
        // Makes the database itself refuse the delete, so the failure takes the same path as a
        // real storage error and carries a text to look for.
        c.execute("CREATE TRIGGER keep_logins BEFORE DELETE ON vault_item BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
    });
    bool done = false;
    center_->remove(login.id, [&] { done = true; });
    // The callback runs after a failed delete too, so a caller waiting for the end is not left
    // hanging.
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(browser_->signedOut.empty());
    ASSERT_EQ(office_->reports.size(), 1u);
    EXPECT_NE(office_->reports.front().find("the disk is full"), std::string::npos) << office_->reports.front();
    EXPECT_EQ(count("vault_item"), 1);

    office_->write([](Connection& c) { c.execute("DROP TRIGGER keep_logins"); });
    size_t signedOutWithRowPresent = 0;
    // Runs at the moment of the sign-out and looks at the table. The sum stays 0 only if the row
    // was already gone at each sign-out.
    browser_->onSignOut = [&] { signedOutWithRowPresent += count("vault_item") > 0 ? 1 : 0; };
    done = false;
    center_->remove(login.id, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_EQ(browser_->signedOut.size(), 1u);
    EXPECT_EQ(signedOutWithRowPresent, 0u);
    // The one report is from the failed attempt; the successful delete adds none.
    EXPECT_EQ(office_->reports.size(), 1u);
}

// A grant or revoke the office refuses changes nobody's access, signs nobody out and is
// told to the CEO.
TEST_F(VaultCenterTest, ARefusedAccessChangeIsToldAndSignsNobodyOut) {
    auto other = office_->call([&](OfficeService& s) {
        return s.createCompany("Far", "", SpaceTheme::defaultTheme(), std::string("Fay"), "divozo-opus-5-5", "App",
                               std::nullopt);
    });
    auto far = office_->read([&](Connection& c) { return Q::employees(c, other.id, false); }).front();
    auto login = stored("beta", "p1", {people_[0].id});
    ASSERT_TRUE(waitUntil([&] { return center_->grantees(login.id).size() == 1; }));
    office_->write([](Connection& c) {
        // Blocks only the removal of grants. Adding one is still possible, so the first case below
        // has to be refused by the office's own rule.
        c.execute("CREATE TRIGGER keep_grants BEFORE DELETE ON vault_grant BEGIN SELECT RAISE(ABORT, 'the disk is "
                  "full'); END");
    });
    struct Case {
        const char* what;
        std::string employee;
        bool allowed;
        const char* told;
    };
    for (const auto& c : std::vector<Case>{{"a grant to another workspace", far.id, true, "another workspace"},
                                           {"a revoke that cannot be stored", people_[0].id, false, "the disk is full"}}) {
        // Emptied for each case, so the report read below belongs to this one.
        office_->reports.clear();
        bool done = false;
        center_->setAccess(login.id, c.employee, c.allowed, [&] { done = true; });
        // Waits for the callback and the report together, so the test does not depend on which
        // comes first.
        ASSERT_TRUE(waitUntil([&] { return done && !office_->reports.empty(); })) << c.what;
        EXPECT_NE(office_->reports.front().find(c.told), std::string::npos) << c.what << ": " << office_->reports.front();
        EXPECT_TRUE(browser_->signedOut.empty()) << c.what;
        // Asks the database, since the question is what was stored and not what the center shows.
        auto granted = office_->read([&](Connection& conn) {
            return conn.scalar<int64_t>("SELECT COUNT(*) FROM vault_grant WHERE itemId = '" + login.id + "'").value_or(0);
        });
        // The first employee's grant is the one expected in both cases: the refused grant added
        // nothing and the failed revoke removed nothing.
        EXPECT_EQ(granted, 1) << c.what;
    }
}

TEST_F(VaultCenterTest, TheDemoLoginsGoToTheFirstPeopleOfTheList) {
    bool done = false;
    center_->seedDemo(people_, [&] { done = true; });
    // Logins and uses reach the lists separately, so the test waits for the callback, the four
    // logins and the two uses.
    ASSERT_TRUE(waitUntil([&] { return done && center_->items().size() == 4 && center_->state().uses.size() == 2; }));
    struct Row {
        const char* name;
        bool hasCode, askEachTime;
        std::set<std::string> grantees;
        size_t uses;
    };
    const std::set<std::string> both = {people_[0].id, people_[1].id};
    // GitHub goes to both people and Linear to the second alone; the other two are given to
    // nobody. The uses of 1 and 1 make up the two awaited above.
    for (const auto& r : std::vector<Row>{{"GitHub", true, false, both, 1},
                                          {"Linear", true, false, {people_[1].id}, 1},
                                          {"Stripe", false, true, {}, 0},
                                          {"Figma", false, false, {}, 0}}) {
        const VaultItem* item = find(r.name);
        ASSERT_TRUE(item) << r.name;
        EXPECT_EQ(item->hasCode, r.hasCode) << r.name;
        EXPECT_EQ(item->askEachTime, r.askEachTime) << r.name;
        EXPECT_EQ(center_->grantees(item->id), r.grantees) << r.name;
        EXPECT_EQ(center_->usesOf(item->id).size(), r.uses) << r.name;
        EXPECT_FALSE(center_->username(*item).empty()) << r.name;
    }
}

TEST(VaultDraftTest, ChecksNamesAndWhatASaveStores) {
    struct Case {
        const char* sites;
        const char* username;
        const char* password;
        const char* totp;
        bool canSave;
    };
    // A save needs a site with a dot and a user name or a password. The code may be blank, which
    // counts as none, but otherwise must be valid base32.
    for (const auto& c : std::vector<Case>{{"github.com", "u", "", "", true},
                                           {"github.com", "", "p", "  \n", true},
                                           {"nodot", "u", "p", "", false},
                                           {"github.com", "", "", "", false},
                                           {"github.com", "u", "p", "not base32!", false},
                                           {"github.com", "u", "p", "JBSWY3DPEHPK3PXP", true}}) {
        VaultDraft d;
        d.sites = c.sites;
        d.username = c.username;
        d.password = c.password;
        d.totp = c.totp;
        EXPECT_EQ(d.canSave(), c.canSave) << c.sites << "/" << c.username << "/" << c.totp;
    }
    // The name is the part before the last dot with a capital letter: a.linear.app gives "Linear".
    // A host without a dot is used whole, and an empty one stays empty.
    for (auto [host, name] : std::vector<std::pair<const char*, const char*>>{
             {"github.com", "Github"}, {"localhost", "Localhost"}, {"a.linear.app", "Linear"}, {"", ""}})
        EXPECT_EQ(VaultDraft::siteName(host), name) << host;

    VaultDraft d;
    d.name = " \t ";
    d.sites = "github.com, www.github.com";
    d.username = "  me@x.org ";
    // Spaces around a password may belong to it and are kept, unlike those around the user name.
    d.password = "  keep me  ";
    d.totp = " \n ";
    // Turns a draft into what would be stored, without a database: first the login, then its
    // secret. The id and time are passed in, so the result is fixed.
    auto stored = vaultLoginToStore(d, std::string("c1"), "new-id", fromMillis(5));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->first.id, "new-id");
    EXPECT_EQ(stored->first.name, "Github");
    EXPECT_EQ(stored->first.sites, (std::vector<std::string>{"github.com"}));
    EXPECT_EQ(stored->second.username, "me@x.org");
    EXPECT_EQ(stored->second.password, "  keep me  ");
    EXPECT_FALSE(stored->second.totp);
    d.sites = "nodot";
    // "nodot" yields no usable site, so there is nothing to derive a name from and the fallback is
    // used.
    EXPECT_EQ(vaultLoginToStore(d, std::string("c1"), "x", fromMillis(5))->first.name, "Login");
    // Without a workspace there is nowhere to store the login, so the result is empty.
    EXPECT_FALSE(vaultLoginToStore(d, std::nullopt, "x", fromMillis(5)));
}

// Counts each drawn byte so the test can see rejected ones being skipped.
class CountingRandom final : public RandomSource {
public:
    // The list must not be empty, since fill() divides by its size to wrap around.
    explicit CountingRandom(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    void fill(std::span<uint8_t> out) override {
        // The position runs on from call to call, so the bytes come in the same order whether the
        // generator asks for one at a time or for many.
        for (auto& b : out) b = bytes_[at_++ % bytes_.size()];
    }

private:
    std::vector<uint8_t> bytes_;
    size_t at_ = 0;
};

TEST(VaultDraftTest, GeneratedPasswordsAreFourGroupsOfFiveWithoutBias) {
    // 228 and above would favour the alphabet's first letters; they are drawn again.
    CountingRandom random({255, 228, 0, 56, 57, 227});
    auto p = VaultDraft::generatePassword(random);
    // Four groups of five characters and three dashes make 23.
    ASSERT_EQ(p.size(), 23u);
    EXPECT_EQ(p.substr(0, 6), "a9a9a-");
    for (int i = 0; i < 200; ++i) {
        auto s = VaultDraft::generatePassword();
        ASSERT_EQ(s.size(), 23u);
        for (size_t k = 0; k < s.size(); ++k) {
            // The dashes stand at positions 5, 11 and 17, after each group but the last.
            if (k % 6 == 5) {
                EXPECT_EQ(s[k], '-');
                continue;
            }
            // Characters that are easily mistaken for each other are left out of the alphabet, and
            // a dash may not appear inside a group.
            EXPECT_EQ(std::string("lIO01-").find(s[k]), std::string::npos) << s;
            // The cast matters because isalnum is undefined for negative values, which a plain
            // char can hold.
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(s[k]))) << s;
        }
    }
}

} // namespace
} // namespace didid::test
