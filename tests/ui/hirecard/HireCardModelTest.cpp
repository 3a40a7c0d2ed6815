// The hire card's view model over a real office: an editable card writes the hire draft
// field by field and only a changed value; a card on a fixed state (an inbox hire request)
// writes nothing; "Try a different look" gives a new seed each time; a new department is
// stored once, selected, and a failed one keeps the entry as typed.

#include "ui/UiTestSupport.h"
#include "ui/services/PageServices.h"

#include "agent/engine/OfficeEngine.h"
#include "core/query/Q.h"
#include "core/vault/VaultCrypto.h"
#include "ui/services/AppsCenter.h"
#include "ui/hirecard/HireCardModel.h"
#include "ui/inbox/InboxDetailModel.h"
#include "ui/services/VaultCenter.h"
#include "ui/services/VaultDraft.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace didid::test {
namespace {

// Runs HireCardModel against a live office and checks each setter by its effect on the hire flow's
// state, the department table or the card's own getters. SetUp enters a company with two employees
// and takes a hire flow to the candidate step, so draft() has a state to read. Writes to the draft
// show at once and are read right after the setter; work the office does arrives later, so tests
// poll for it with waitUntil. Where nothing may be written, a QSignalSpy on HireFlow::changed has
// to stay at zero.
struct HireCardModelTest : ::testing::Test {
    ModelHarness h;
    Company company;

    void SetUp() override {
        h.start();
        company = h.call([](OfficeService& s) { return makeKestrel(s); });
        h->enterWorkspace(company.id);
        // The snapshot can fill after enterWorkspace has returned, so the hire flow begins only
        // once both employees are in it.
        ASSERT_TRUE(waitUntil([&] { return h->snap().employees.size() == 2; }));
        h->hireFlow().begin(std::string("software-engineer"));
        h->hireFlow().go(HireState::Step::candidate);
        // draft() dereferences this state unchecked. A fatal failure here keeps the test body from
        // running without one.
        ASSERT_TRUE(h->hireFlow().state());
    }

    // Reads the flow's state anew on each call. A test that compares before and after copies the
    // value first.
    const HireState& draft() { return *h->hireFlow().state(); }
    // Reads the rows from the database instead of the snapshot, which tells what was stored apart
    // from what the card shows.
    std::vector<Department> departments() {
        return h.read([&](Connection& c) {
            return c.fetchAll<Department>("SELECT * FROM department WHERE companyId = ?", {company.id});
        });
    }
};

TEST_F(HireCardModelTest, AnEditableCardWritesOnlyAChangedField) {
    HireCardModel card(&h.model());
    card.setEditable(true);
    ASSERT_TRUE(card.canEdit());
    // Attached after setEditable, so the count covers only the setters below.
    QSignalSpy writes(&h->hireFlow(), &HireFlow::changed);

    card.setName(card.name());
    card.setProfile(card.profile());
    // A string that names no profile is dropped, so the count stays at zero here just as it does
    // for values written back unchanged.
    card.setProfile("nonsense");
    EXPECT_EQ(writes.count(), 0);

    // A copy from before the edits. Changing nine fields of it and comparing the whole state also
    // catches a setter that touches a field it shouldn't.
    const HireState before = draft();
    card.setName("Maya Lind");
    card.setTitle("Release Engineer");
    card.setPitch("Keeps the builds green");
    card.setPersona("# Brief");
    card.setModel("divozo-sonnet-5-5");
    card.setEffort("high");
    card.setFastMode(true);
    card.setProfile("trusted");
    card.setManagerId("");
    // Nine setters give nine signals only if each value differs from what the draft held. The
    // empty manager id counts too: the draft starts with a manager, and "" is stored as no
    // manager, not as an empty id.
    EXPECT_EQ(writes.count(), 9);
    HireState expected = before;
    expected.name = "Maya Lind";
    expected.title = "Release Engineer";
    expected.pitch = "Keeps the builds green";
    expected.persona = "# Brief";
    expected.model = "divozo-sonnet-5-5";
    expected.effort = "high";
    expected.fastMode = true;
    expected.profile = PermissionProfile::trusted;
    expected.reportsToId = std::nullopt;
    EXPECT_EQ(draft(), expected);
    EXPECT_EQ(card.managerName(), "You");
    EXPECT_FALSE(card.hasManager());
    EXPECT_EQ(card.personaHint(), "What Maya read as their brief");
    EXPECT_EQ(card.avatarTip(), "Try a different look");
}

TEST_F(HireCardModelTest, AFixedStateIsShownAndNeverWritten) {
    HireState fixed = draft();
    fixed.name = "Quinn Avery";
    fixed.pitch = "";
    HireCardModel card(&h.model());
    // Editing stays switched on, so the fixed state alone is what makes canEdit false. Once that
    // state is taken away, the card can edit again without another setEditable.
    card.setEditable(true);
    card.setFixedState(QVariant::fromValue(fixed));
    EXPECT_FALSE(card.canEdit());
    EXPECT_EQ(card.name(), "Quinn Avery");
    EXPECT_FALSE(card.showsPitch());
    // The tip is the hire's name on a card that can't edit, and the invitation to change the look
    // on one that can.
    EXPECT_EQ(card.avatarTip(), "Quinn Avery");

    QSignalSpy writes(&h->hireFlow(), &HireFlow::changed);
    card.setName("Someone else");
    card.setProfile("intern");
    card.setDepartmentId("x");
    EXPECT_FALSE(card.reseedAvatar());
    // A name that could be stored, so the refusal comes from the fixed state and not from a blank
    // entry.
    card.setNewDepartment("Design");
    EXPECT_FALSE(card.createDepartment());
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(card.name(), "Quinn Avery");

    // Undefined hands the card back to the draft.
    card.setFixedState(QVariant());
    EXPECT_TRUE(card.canEdit());
    EXPECT_EQ(card.name(), QString::fromStdString(draft().name));
}

TEST_F(HireCardModelTest, EachNewLookIsANewSeedOnTheSameHue) {
    HireCardModel card(&h.model());
    card.setEditable(true);
    const double hue = draft().avatar.hue;
    ASSERT_TRUE(card.reseedAvatar());
    // Copied, because the next reseed replaces the seed in the draft and the two are compared
    // below.
    const auto first = draft().avatar.glyphSeed;
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 36u);
    // The card's avatar key follows the draft's seed, which is how a new look reaches the picture.
    EXPECT_EQ(card.avatarKey(), QString::fromStdString(*first));
    ASSERT_TRUE(card.reseedAvatar());
    EXPECT_NE(draft().avatar.glyphSeed, first);
    EXPECT_EQ(draft().avatar.hue, hue);
}

TEST_F(HireCardModelTest, ANewDepartmentIsStoredOnceAndSelected) {
    HireCardModel card(&h.model());
    card.setEditable(true);
    card.setAddingDepartment(true);

    // Blank: nothing asked, the entry stays open as typed.
    card.setNewDepartment(" \t ");
    // Spaces and tabs alone trim down to nothing, so there is no name to store and
    // createDepartment returns false.
    EXPECT_FALSE(card.canAddDepartment());
    EXPECT_FALSE(card.createDepartment());
    EXPECT_TRUE(card.addingDepartment());
    EXPECT_EQ(card.newDepartment(), " \t ");

    card.setNewDepartment("  Design  ");
    EXPECT_TRUE(card.canAddDepartment());
    ASSERT_TRUE(card.createDepartment());
    // A second press while it is stored does nothing.
    EXPECT_TRUE(card.creatingDepartment());
    EXPECT_FALSE(card.canAddDepartment());
    EXPECT_FALSE(card.createDepartment());
    // createDepartment only starts the work. The flag stays true until the office has answered,
    // and the row, the selection and the cleared entry are checked after that.
    ASSERT_TRUE(waitUntil([&] { return !card.creatingDepartment(); }));
    auto stored = departments();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, "Design");
    EXPECT_EQ(stored[0].icon, "folder");
    EXPECT_EQ(draft().departmentId, std::optional<std::string>(stored[0].id));
    EXPECT_FALSE(card.addingDepartment());
    EXPECT_EQ(card.newDepartment(), "");
    // The draft has the new id by now, but the name may reach the card later, so this waits.
    ASSERT_TRUE(waitUntil([&] { return card.departmentName() == "Design"; }));
    EXPECT_TRUE(card.hasDepartment());

    // The same name in other letters selects the one there is.
    card.setDepartmentId("");
    EXPECT_EQ(card.departmentName(), "No department");
    card.setNewDepartment("design");
    // Returns true although no row is added: "design" matches the stored "Design" whatever the
    // case of its letters, so the table stays at one row and the draft gets the existing id.
    ASSERT_TRUE(card.createDepartment());
    ASSERT_TRUE(waitUntil([&] { return !card.creatingDepartment(); }));
    EXPECT_EQ(departments().size(), 1u);
    EXPECT_EQ(draft().departmentId, std::optional<std::string>(stored[0].id));
}

TEST_F(HireCardModelTest, TheMenusChangeOnlyWhenTheirEntriesDo) {
    HireCardModel card(&h.model());
    card.setEditable(true);
    ASSERT_EQ(card.people().size(), 2);
    QSignalSpy choices(&card, &HireCardModel::choicesChanged);
    QSignalSpy snaps(&h.model(), &AppModel::snapPartsChanged);
    // Looks through the recorded signals for one whose first argument has the inbox bit set.
    // Waiting for it proves the refresh has come through; without that, a count of zero could just
    // mean it was read too early.
    auto inboxChanged = [&] {
        for (const auto& args : snaps)
            if (args.at(0).toUInt() & snap_part::inbox) return true;
        return false;
    };
    // Something else in the workspace changes: the snapshot refreshes, the menus stay.
    NewInboxItem note;
    note.company = company.id;
    note.kind = InboxKind::report;
    note.title = "Daily brief";
    h.call([&](OfficeService& s) { return s.createInboxItem(note); });
    ASSERT_TRUE(waitUntil(inboxChanged));
    EXPECT_EQ(choices.count(), 0);
    h.call([&](OfficeService& s) { return s.createDepartment(company.id, "Ops", "folder", 0.2, std::nullopt, ""); });
    // The count was zero after the inbox change, so this one signal belongs to the new department.
    ASSERT_TRUE(waitUntil([&] { return choices.count() == 1; }));
    ASSERT_EQ(card.departments().size(), 1);
    EXPECT_EQ(card.departments()[0].toMap().value("name").toString(), "Ops");
}

TEST_F(HireCardModelTest, AFailedDepartmentKeepsTheEntryAsTyped) {
    // The trigger aborts every insert into the department table, so the request gets as far as the
    // store and fails there.
    h.write([](Connection& c) {
        c.exec("CREATE TRIGGER refuse_department BEFORE INSERT ON department BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
        return 0;
    });
    HireCardModel card(&h.model());
    card.setEditable(true);
    card.setAddingDepartment(true);
    card.setNewDepartment("Design");
    const auto before = draft().departmentId;
    const auto toasts = h->notices().toasts().size();
    // True means only that the request was sent. The failure comes later, as a toast, once
    // creatingDepartment has gone back to false.
    ASSERT_TRUE(card.createDepartment());
    ASSERT_TRUE(waitUntil([&] { return !card.creatingDepartment(); }));
    EXPECT_EQ(h->notices().toasts().size(), toasts + 1);
    EXPECT_EQ(h->notices().toasts().back().title, "Couldn't do that");
    EXPECT_TRUE(card.addingDepartment());
    EXPECT_EQ(card.newDepartment(), "Design");
    EXPECT_EQ(draft().departmentId, before);
    EXPECT_TRUE(departments().empty());
    // The entry can be sent again as it stands, without retyping.
    EXPECT_TRUE(card.canAddDepartment());
}

TEST_F(HireCardModelTest, LoginsShowOnceTheVaultHoldsOne) {
    h->engine()->setVault(std::make_shared<VaultCrypto>(VaultCrypto::Key{}));
    HireCardModel card(&h.model());
    card.setEditable(true);
    EXPECT_FALSE(card.showsLogins());

    VaultDraft login;
    login.name = "GitHub";
    login.sites = "github.com";
    login.username = "maya";
    login.password = "pw";
    bool saved = false;
    h->pages().vault().save(login, [&](std::optional<std::string> error) {
        EXPECT_FALSE(error);
        saved = true;
    });
    // Both are needed: the callback has run, and the card has noticed the new item. The wait also
    // keeps `saved` alive while the callback may still write to it.
    ASSERT_TRUE(waitUntil([&] { return saved && card.showsLogins(); }));
    const auto id = QString::fromStdString(h->pages().vault().items().front().id);
    card.setLoginIds({id});
    EXPECT_EQ(draft().logins, std::set<std::string>{id.toStdString()});
    EXPECT_EQ(card.loginsLine(), "GitHub");

    // Read-only, only chosen logins show.
    HireCardModel readOnly(&h.model());
    HireState none = draft();
    none.logins.clear();
    // This card was never made editable, so the section depends on the state's own logins: hidden
    // with none, shown with one.
    readOnly.setFixed(none);
    EXPECT_FALSE(readOnly.showsLogins());
    readOnly.setFixed(draft());
    EXPECT_TRUE(readOnly.showsLogins());
}

TEST_F(HireCardModelTest, WithoutAServiceKeyThereIsNoAppsSectionEvenForChosenApps) {
    // The test rests on this starting point; with a working key the section would show.
    ASSERT_NE(h->pages().apps().keyState(), AppsCenter::KeyState::ok);
    HireCardModel card(&h.model());
    card.setEditable(true);
    card.setAppIds({"gmail"});
    // The choice is still written to the draft. Only the section is hidden.
    EXPECT_EQ(draft().apps, std::set<std::string>{"gmail"});
    EXPECT_EQ(card.appIds(), QStringList{"gmail"});
    EXPECT_FALSE(card.showsApps());
    HireCardModel readOnly(&h.model());
    readOnly.setFixed(draft());
    EXPECT_FALSE(readOnly.showsApps());
}

TEST_F(HireCardModelTest, AnInboxHireRequestGivesTheCardItsProposedHire) {
    HireDraft d;
    d.title = "QA Engineer";
    d.name = std::string("Quinn Avery");
    d.pitch = std::string("Catches regressions before release");
    d.responsibilities = std::vector<std::string>{"Test plans", "Release checks"};
    d.roleTemplateId = std::string("software-engineer");
    d.justification = "Releases slip on manual testing.";
    auto request = h.call([&](OfficeService& s) { return s.hireRequest(Caller::employee(*company.chiefOfStaffId), d); });
    InboxDetailModel detail(&h.model(), h->office());
    detail.setItemId(QString::fromStdString(request.id));
    // The detail model finds its item some time after setItemId, and hireState is read only after
    // that.
    ASSERT_TRUE(waitUntil([&] { return detail.found(); }));
    ASSERT_TRUE(detail.hireState().isValid());

    HireCardModel card(&h.model());
    card.setFixedState(detail.hireState());
    EXPECT_FALSE(card.canEdit());
    EXPECT_EQ(card.name(), "Quinn Avery");
    EXPECT_EQ(card.title(), "QA Engineer");
    EXPECT_EQ(card.responsibilities(), (QStringList{"Test plans", "Release checks"}));
    // The request names no manager. The card shows Nora, the chief of staff, in whose name it was
    // made.
    EXPECT_EQ(card.managerName(), "Nora");
}

} // namespace
} // namespace didid::test
