// The creation flows' drafts and first hires, the theme in force, and the flows'
// commits against a real database.

#include "ui/UiTestSupport.h"
#include "ui/app/ConversationActions.h"

#include "agent/engine/OfficeEngine.h"
#include "core/db/AppDatabase.h"
#include "core/query/Q.h"
#include "core/runtime/ThreadRole.h"
#include "ui/model/Drafts.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <mutex>

namespace didid::test {
namespace {

// Checks the draft values on their own first, then drives the creation flows through a running
// office with a real database. A flow test begins a flow, copies its draft, edits the copy, hands
// it back with set and commits. Commits answer later through a callback, and the snapshot the UI
// reads catches up separately, so tests wait for the callback and then for the snapshot. Checks on
// what was stored go to the service or the database instead. The fixture supplies one company,
// already entered, that the tests start from.
TeamPreset::Seat seat(std::string key, std::optional<std::string> dept, std::optional<std::string> reportsTo = {},
                      EmployeeKind kind = EmployeeKind::ic) {
    TeamPreset::Seat s;
    s.key = key;
    s.name = "Seat " + key;
    s.title = "T" + key;
    s.kind = kind;
    s.department = std::move(dept);
    s.reportsTo = std::move(reportsTo);
    s.model = "divozo-sonnet-5-5";
    return s;
}

// A mode or an editing id changes what the same draft offers. A new company walks through seven
// steps, while an existing one gets four, without the chief and team steps.
TEST(DraftsTest, StepTitlesAndStepLists) {
    auto a = HireState::make(), b = HireState::make();
    // The hue is copied across because it may differ between two fresh states; everything else
    // that equality compares must match.
    b.avatar.hue = a.avatar.hue;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.stepTitles()[0], "Describe the role");
    a.mode = HireState::Mode::role;
    EXPECT_EQ(a.stepTitles(), (std::array<std::string, 3>{"Pick a role", "Place in the team", "Meet your hire"}));
    CompanyDraft c;
    EXPECT_EQ(c.steps().size(), 7u);
    c.editingId = "x";
    EXPECT_EQ(c.steps(), (std::vector<CompanyDraft::Step>{CompanyDraft::Step::name, CompanyDraft::Step::mission,
                                                          CompanyDraft::Step::look, CompanyDraft::Step::review}));
    EXPECT_EQ(CompanyDraft::title(CompanyDraft::Step::chief), "Chief of Staff");
    EXPECT_EQ(ProjectDraft::title(ProjectDraft::Step::details), "Details");
    ASSERT_EQ(c.theme.colors.size(), 1u);
    EXPECT_DOUBLE_EQ(c.theme.colors[0].x, 0.83);
    // A raw value equal to the limit is already out of range, so 4 with a limit of 4 gives no step
    // instead of a bad enum value.
    EXPECT_EQ((stepFromRaw<ProjectDraft::Step>(4, 4)), std::nullopt);
}

// Goes both ways: seats become hires with ids of their own, and edited hires become a preset whose
// seats refer to each other by those ids.
TEST(DraftsTest, PresetsBecomeHiresAndHiresBecomeAPresetAgain) {
    TeamPreset preset;
    preset.id = "product-engineering";
    preset.departments = {{"eng", "Engineering", "hammer", 0.5, "Builds"}};
    // Four seats give three hires. "lost" names a department the preset does not have and is left
    // out, and "orphan", which reported to it, stays but ends up without a manager. The others
    // keep their order: em, dev, orphan.
    preset.seats = {seat("em", "eng", std::nullopt, EmployeeKind::manager), seat("lost", "nowhere"),
                    seat("dev", "eng", "em"), seat("orphan", "eng", "lost")};
    auto hires = FirstHire::from(preset);
    ASSERT_EQ(hires.size(), 3u);
    EXPECT_EQ(hires[0].sourceKey, std::optional<std::string>("em"));
    EXPECT_TRUE(hires[0].isManager());
    // The seat key "em" has been replaced by the id of the hire made from that seat, so the link
    // no longer depends on preset keys.
    EXPECT_EQ(hires[1].reportsTo, hires[0].id);
    EXPECT_FALSE(hires[2].reportsTo);
    // An id equal to its own upper-cased copy holds no lower-case letters.
    EXPECT_EQ(hires[0].id, [&] {
        auto up = hires[0].id;
        // toupper is undefined for negative values other than EOF, and a plain char may be
        // negative, hence the cast.
        for (auto& ch : up) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        return up;
    }());

    // Spaces and tabs around a typed name are trimmed. A name that is blank after trimming falls
    // back to the seat's own, so the third hire comes out as "Seat orphan".
    hires[1].name = " \tAda Lovelace \t";
    hires[2].name = "   ";
    hires[2].effort = "high";
    // A second department of the same name but another key folds into the first.
    hires[2].department.key = "eng2";
    // Without a source preset the team takes the fixed id "first-hires" and has no rhythms, since
    // there is no preset to take them from.
    auto team = FirstHire::team(hires, std::nullopt);
    EXPECT_EQ(team.id, "first-hires");
    EXPECT_EQ(team.symbol, "person.3");
    ASSERT_EQ(team.departments.size(), 1u);
    ASSERT_EQ(team.seats.size(), 3u);
    EXPECT_EQ(team.seats[1].name, "Ada Lovelace");
    EXPECT_EQ(team.seats[2].name, "Seat orphan");
    // The hire was given the key "eng2", but its seat points at the department that was kept. A
    // seat left on "eng2" would name a department the team does not list.
    EXPECT_EQ(team.seats[2].department, std::optional<std::string>("eng"));
    EXPECT_EQ(team.seats[2].effort, std::optional<std::string>("high"));
    // An effort nobody chose stays unset and is not filled with a default here.
    EXPECT_FALSE(team.seats[0].effort);
    EXPECT_EQ(team.seats[1].reportsTo, hires[0].id);
    EXPECT_TRUE(team.rhythms.empty());
    EXPECT_TRUE(FirstHire::team({}, std::nullopt).seats.empty());
}

// Rhythms are found again through the preset's id and each hire's sourceKey, so both must survive
// the editing of the hires.
TEST(DraftsTest, RhythmsFollowTheHiresMadeFromTheirSeats) {
    const auto& preset = TeamPreset::productEngineering();
    auto hires = FirstHire::from(preset);
    ASSERT_FALSE(preset.rhythms.empty());
    auto team = FirstHire::team(hires, preset.id);
    // No hire has been removed yet, so no rhythm may be lost. Each one's seat must now be a hire's
    // id, not the preset's seat key.
    ASSERT_EQ(team.rhythms.size(), preset.rhythms.size());
    for (const auto& r : team.rhythms)
        EXPECT_TRUE(std::any_of(hires.begin(), hires.end(), [&](const FirstHire& h) { return h.id == r.seat; }));
    // Without the seat the rhythm came from, it is dropped; a hand-added hire gets none.
    auto em = std::find_if(hires.begin(), hires.end(), [](const FirstHire& h) { return h.sourceKey == "em"; });
    ASSERT_NE(em, hires.end());
    // Copied before the erase, which invalidates the iterator. The copy keeps its id, name and
    // department and loses just the sourceKey, so a rhythm matched by any of those others would
    // wrongly survive.
    auto hand = *em;
    hand.sourceKey.reset();
    hires.erase(em);
    hires.push_back(hand);
    // One fewer, because a single rhythm of this preset belongs to the "em" seat.
    EXPECT_EQ(FirstHire::team(hires, preset.id).rhythms.size(), preset.rhythms.size() - 1);
}

// Starts the office, creates the company "Acme" with Sam as its chief of staff, and enters it. The
// order matters: the workspace is entered once the snapshot holds the company and its first
// project, which tests then read as projects[0].
class FlowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.start();
        company = h.call([&](OfficeService& s) { return s.createCompany("Acme", "Mission", SpaceTheme::make(ThemeMode::dark, {{0.1, 0.9}}, 0.3, 0.4),
                                                        std::string("Sam"), "divozo-opus-5-5", "First", std::nullopt); });
        ASSERT_TRUE(waitUntil([&] { return h->snap().company.has_value() && !h->snap().projects.empty(); }));
        h->enterWorkspace(company.id);
    }
    // Runs a commit that takes a completion callback and waits for that callback. True means that
    // the commit answered, not that it succeeded: refused commits call back too, so callers check
    // the outcome themselves.
    bool finished(const std::function<void(std::function<void()>)>& commit) {
        bool done = false;
        commit([&] { done = true; });
        return waitUntil([&] { return done; });
    }
    // Declared before the harness because members are initialised in declaration order and the
    // harness's options take this pointer. The test keeps its own share to see what the browser
    // was told.
    std::shared_ptr<FakeBrowser> browser = std::make_shared<FakeBrowser>();
    ModelHarness h{{.agentToolFound = true, .browser = browser}};
    // The company as createCompany returned it. Later edits do not reach this copy, so tests read
    // current values from the snapshot.
    Company company;
};

// Walks through the sources of the theme in turn: the company's, the project's own, the company's
// again in the workspace picker, then an open project draft, and last an explicit preview.
TEST_F(FlowsTest, TheThemeInForceFollowsItsRules) {
    EXPECT_EQ(h->effectiveTheme(), company.theme);
    auto own = SpaceTheme::make(ThemeMode::light, {{0.5, 0.5}}, 0.1, 0.1);
    // A copy with the new look set by hand, so that beginEdit below is given a project with its
    // own theme. The stored project gets the same look through the change.
    auto project = h->snap().projects[0];
    project.theme = own;
    ProjectChange change;
    change.theme = own;
    h.call([&](OfficeService& s) { return s.updateProject(project.id, change); });
    // The update returns before the snapshot shows it, and the theme in force is read from the
    // snapshot.
    ASSERT_TRUE(waitUntil([&] { return h->snap().projects[0].theme == std::optional<SpaceTheme>(own); }));
    EXPECT_EQ(h->effectiveTheme(), own);
    h->showWorkspacePicker();
    EXPECT_EQ(h->effectiveTheme(), company.theme);
    h->enterWorkspace(company.id);
    h->projectFlow().beginEdit(project);
    EXPECT_EQ(h->effectiveTheme(), own);
    auto draft = *h->projectFlow().draft();
    // The stored project still has its own look. Turning it off in the open draft is enough to
    // show the company's theme, before anything is saved.
    draft.ownLook = false;
    h->projectFlow().set(draft);
    EXPECT_EQ(h->effectiveTheme(), company.theme);
    h->companyFlow().beginNew();
    auto preview = SpaceTheme::make(ThemeMode::dark, {{0.2, 0.2}}, 0.2, 0.2);
    h->setThemePreview(preview);
    EXPECT_EQ(h->effectiveTheme(), preview);

    // The project's colour keeps the workspace's strength, never below 0.3.
    auto t = h->projectTheme(1.4);
    // A hue outside 0 to 1 is clamped, not wrapped: 1.4 becomes 1.0, where wrapping would give
    // 0.4, and -0.2 becomes 0.0.
    EXPECT_DOUBLE_EQ(t.colors[0].x, 1.0);
    EXPECT_NEAR(t.colors[0].y, 0.7173913, 1e-6);
    EXPECT_DOUBLE_EQ(h->projectTheme(-0.2).colors[0].x, 0.0);
    // The project's own look is light, so a dark result shows that the mode was not taken from it.
    EXPECT_EQ(t.mode, ThemeMode::dark);
}

// Hues lie on a circle. From 0.1, the hue 0.64 is 0.54 away one way and 0.46 the other, the same
// distance as 0.56, and the tie goes to the lower of the two.
TEST_F(FlowsTest, ANewProjectTakesTheHueFarthestFromThoseInUse) {
    h->projectFlow().beginNew();
    ASSERT_TRUE(h->projectFlow().draft());
    // In use: the workspace's 0.1; the farthest offered hue is 0.56 (distance 0.46); 0.64 ties lower.
    EXPECT_DOUBLE_EQ(h->projectFlow().draft()->theme.colors[0].x, 0.56);
    EXPECT_TRUE(h->sidebarVisible());
}

// One commit call serves both cases: a draft from beginNew adds a project, and a draft from
// beginEdit changes the one it was opened on.
TEST_F(FlowsTest, CommittingAProjectCreatesOrSavesIt) {
    h->projectFlow().beginNew();
    auto draft = *h->projectFlow().draft();
    // A name of nothing but spaces and tabs counts as missing. The commit leaves the draft open,
    // so the typed work is kept, and there is no callback to wait for.
    draft.name = "  \t ";
    h->projectFlow().set(draft);
    h->projectFlow().commit();
    EXPECT_TRUE(h->projectFlow().draft());
    draft.name = "  Website\t";
    // Without its own look the project is stored with no theme at all, and so follows the
    // company's.
    draft.ownLook = false;
    h->projectFlow().set(draft);
    ASSERT_TRUE(finished([&](auto done) { h->projectFlow().commit(done); }));
    EXPECT_FALSE(h->projectFlow().draft());
    ASSERT_TRUE(waitUntil([&] { return h->snap().projects.size() == 2; }));
    ASSERT_TRUE(h->snap().project(h->selectedProjectId()));
    // A copy: the snapshot is replaced whole by later deliveries.
    auto created = std::make_optional(*h->snap().project(h->selectedProjectId()));
    EXPECT_EQ(created->name, "Website");
    EXPECT_FALSE(created->theme);
    // The selection is remembered under a key that contains the company's id, so each workspace
    // keeps its own.
    EXPECT_EQ(h.settings().string("selectedProject." + company.id), created->id);

    h->projectFlow().beginEdit(*created);
    EXPECT_EQ(h->projectFlow().draft()->step, ProjectDraft::Step::details);
    // Taken afresh from the flow, because the earlier copy belongs to the new project; setting
    // that one would drop the link to the project being edited.
    draft = *h->projectFlow().draft();
    draft.notes = "Edited";
    h->projectFlow().set(draft);
    ASSERT_TRUE(finished([&](auto done) { h->projectFlow().commit(done); }));
    // The project is looked up again on each poll, since a pointer kept from one snapshot would
    // not follow the next.
    ASSERT_TRUE(waitUntil([&] { auto p = h->snap().project(created->id);
        return p && p->notes == "Edited"; }));
    EXPECT_EQ(h->snap().projects.size(), 2u);
}

// The direction comes from comparing the new step with the current one: team lies after the start,
// look lies before team, and going to the step already shown counts as forward.
TEST_F(FlowsTest, StepChangesSetTheDirection) {
    h->companyFlow().beginNew();
    h->companyFlow().go(CompanyDraft::Step::team);
    EXPECT_TRUE(h->companyFlow().draft()->forward);
    h->companyFlow().go(CompanyDraft::Step::look);
    EXPECT_FALSE(h->companyFlow().draft()->forward);
    h->companyFlow().go(CompanyDraft::Step::look);
    EXPECT_TRUE(h->companyFlow().draft()->forward);
    // The two flows exclude each other: beginning one drops the other's draft, in both directions.
    // A hire begun with no manager given reports to the chief of staff.
    h->hireFlow().begin();
    EXPECT_FALSE(h->companyFlow().draft());
    EXPECT_EQ(h->hireFlow().state()->reportsToId, company.chiefOfStaffId);
    h->companyFlow().beginNew();
    EXPECT_FALSE(h->hireFlow().state());
    h->companyFlow().cancel();
    EXPECT_FALSE(h->companyFlow().draft());
}

// One commit creates the company, its chief, the first hires and their app grants, then enters the
// new workspace on its floor page.
TEST_F(FlowsTest, ANewWorkspaceWithFirstHiresAndApps) {
    h->companyFlow().beginNew();
    auto draft = *h->companyFlow().draft();
    draft.name = "  Beta Labs ";
    draft.cosName = "Nina";
    draft.cosFast = true;
    draft.cosApps = {"gmail"};
    draft.hires = FirstHire::from(TeamPreset::productEngineering());
    draft.teamSource = TeamPreset::productEngineering().id;
    ASSERT_FALSE(draft.hires.empty());
    draft.hires[0].apps = {"notion"};
    h->companyFlow().set(draft);
    ASSERT_TRUE(finished([&](auto done) { h->companyFlow().commit(done); }));
    EXPECT_FALSE(h->companyFlow().draft());
    EXPECT_FALSE(h->showingWorkspaces());
    EXPECT_EQ(h->navigation().route(), Route::page(Route::Kind::floor));
    ASSERT_TRUE(waitUntil([&] { return h->snap().company && h->snap().company->name == "Beta Labs"; }));
    // One more than the hires, for the chief of staff. Waited for separately, as the employees may
    // reach the snapshot after the company does.
    ASSERT_TRUE(waitUntil([&] { return h->snap().employees.size() == draft.hires.size() + 1; }));
    EXPECT_EQ(h->snap().projects[0].name, "General");
    const Employee* chief = h->snap().employee(h->snap().company->chiefOfStaffId);
    ASSERT_TRUE(chief);
    EXPECT_EQ(chief->name, "Nina");
    EXPECT_TRUE(chief->fastMode);
    // The draft left the chief's effort alone, so this is the default a new chief gets.
    EXPECT_EQ(chief->effort, std::optional<std::string>("high"));
    EXPECT_EQ(h.call([&](OfficeService& s) { return s.grantedApps(chief->id); }), std::set<std::string>{"gmail"});
    // Found by hiredName, the name a hire is stored under, because the draft does not carry the
    // employee's id.
    auto first = std::find_if(h->snap().employees.begin(), h->snap().employees.end(),
                              [&](const Employee& e) { return e.name == draft.hires[0].hiredName(); });
    ASSERT_NE(first, h->snap().employees.end());
    EXPECT_EQ(h.call([&](OfficeService& s) { return s.grantedApps(first->id); }), std::set<std::string>{"notion"});
}

// The commit is all or nothing: a failure late in the team must not leave a company behind, or the
// retry would make a second one.
TEST_F(FlowsTest, AFailedWorkspaceCommitLeavesNothingAndARetryMakesOne) {
    h->companyFlow().beginNew();
    auto draft = *h->companyFlow().draft();
    draft.name = "Gamma";
    draft.step = CompanyDraft::Step::review;
    draft.hires = FirstHire::from(TeamPreset::productEngineering());
    ASSERT_FALSE(draft.hires.empty());
    // An effort the office refuses, placed on the last hire so that the rest of the draft is
    // valid.
    draft.hires.back().effort = "bogus";
    h->companyFlow().set(draft);
    const auto before = h.read([](Connection& db) { return Q::companies(db).size(); });
    ASSERT_TRUE(finished([&](auto done) { h->companyFlow().commit(done); }));
    ASSERT_FALSE(h->notices().toasts().empty());
    EXPECT_EQ(h->notices().toasts().back().title, "Couldn't do that");
    // The whole draft is compared, step included, so the user is still on the review step with
    // nothing lost.
    EXPECT_EQ(h->companyFlow().draft(), std::optional<CompanyDraft>(draft));
    EXPECT_EQ(h.read([](Connection& db) { return Q::companies(db).size(); }), before);

    draft.hires.back().effort = "high";
    h->companyFlow().set(draft);
    ASSERT_TRUE(finished([&](auto done) { h->companyFlow().commit(done); }));
    EXPECT_FALSE(h->companyFlow().draft());
    EXPECT_EQ(h.read([](Connection& db) { return Q::companies(db).size(); }), before + 1);
}

// Tried for a new workspace and for an edit, since either could be started twice by a double
// click.
TEST_F(FlowsTest, ASecondCommitWhileOneRunsDoesNothing) {
    for (bool editing : {false, true}) {
        SCOPED_TRACE(editing);
        editing ? h->companyFlow().beginEdit() : h->companyFlow().beginNew();
        auto draft = *h->companyFlow().draft();
        draft.name = editing ? "Acme Renamed" : "Delta";
        h->companyFlow().set(draft);
        const auto before = h.read([](Connection& db) { return Q::companies(db).size(); });
        int calls = 0;
        h->companyFlow().commit([&] { ++calls; });
        // The commit is still running when the call returns; this makes sure the second call
        // really falls inside the first.
        EXPECT_TRUE(h->companyFlow().committing());
        h->companyFlow().commit([&] { ++calls; });
        ASSERT_TRUE(waitUntil([&] { return !h->companyFlow().committing(); }));
        // The ignored commit does not call back at all, so a caller must not rely on an answer to
        // it.
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(h->companyFlow().draft());
        EXPECT_EQ(h.read([](Connection& db) { return Q::companies(db).size(); }), before + (editing ? 0 : 1));
        // Creating a workspace also enters it. Without going back, the second round would edit
        // Delta instead of Acme.
        h->enterWorkspace(company.id);
    }
}

TEST_F(FlowsTest, EditingAWorkspaceSavesOnlyNameMissionAndLook) {
    h->companyFlow().beginEdit();
    auto draft = *h->companyFlow().draft();
    EXPECT_EQ(draft.editingId, company.id);
    draft.name = "Acme Two";
    draft.mission = "New";
    h->companyFlow().set(draft);
    ASSERT_TRUE(finished([&](auto done) { h->companyFlow().commit(done); }));
    ASSERT_TRUE(waitUntil([&] { return h->snap().company->name == "Acme Two"; }));
    EXPECT_EQ(h->snap().company->mission, "New");
    EXPECT_EQ(h->companies().size(), 1u);
}

// Beginning with a role skips describing it: the flow opens on placement with a name already
// filled in.
TEST_F(FlowsTest, HiringFromARoleGrantsAndOpensThePage) {
    h->hireFlow().begin(std::string("software-engineer"));
    ASSERT_TRUE(h->hireFlow().state());
    EXPECT_EQ(h->hireFlow().state()->mode, HireState::Mode::role);
    EXPECT_EQ(h->hireFlow().state()->step, HireState::Step::placement);
    EXPECT_FALSE(h->hireFlow().state()->name.empty());
    auto s = *h->hireFlow().state();
    s.model = "divozo-sonnet-5-5";
    s.fastMode = true; // not offered by that model: dropped
    s.apps = {"gmail"};
    h->hireFlow().set(s);
    ASSERT_TRUE(finished([&](auto done) { h->hireFlow().commit(done); }));
    EXPECT_FALSE(h->hireFlow().state());
    ASSERT_EQ(h->navigation().route().kind, Route::Kind::employee);
    // The route changes to the new employee before the snapshot is sure to hold them, so the
    // lookup below has to wait.
    ASSERT_TRUE(waitUntil([&] { return h->snap().employee(h->navigation().route().id) != nullptr; }));
    const Employee* e = h->snap().employee(h->navigation().route().id);
    EXPECT_FALSE(e->fastMode);
    EXPECT_EQ(h.call([&](OfficeService& s) { return s.grantedApps(e->id); }), std::set<std::string>{"gmail"});
}

// A design is tied to the need it was made for. Going back and forth with the same text reuses the
// candidate, so the name does not change under the user.
TEST_F(FlowsTest, DescribingANeedDesignsACandidateOnceForEachNeed) {
    h->hireFlow().begin();
    auto s = *h->hireFlow().state();
    s.need = "Someone to keep our docs tidy";
    h->hireFlow().set(s);
    h->hireFlow().go(HireState::Step::candidate);
    EXPECT_TRUE(h->hireFlow().state()->designing);
    // Without the agent tool the answer is instant, but it comes from another thread: it is in
    // once the flow's timer holds it back for the designing screen's minimum (or, on a busy
    // machine, once the minimum had passed before it came and it shows).
    auto designing = [&] { return h->hireFlow().state()->designing; };
    ASSERT_TRUE(waitUntil([&] { return !designing() || h.timers().pendingFor(&h->hireFlow()) > 0; }));
    if (designing()) h.timers().advance(HireFlow::designingMinimum);
    EXPECT_FALSE(designing());
    EXPECT_FALSE(h->hireFlow().state()->name.empty());
    EXPECT_FALSE(h->hireFlow().state()->usedDivozo);
    EXPECT_EQ(h->hireFlow().state()->designedFor, std::optional<std::string>("Someone to keep our docs tidy"));
    auto name = h->hireFlow().state()->name;
    h->hireFlow().go(HireState::Step::placement);
    h->hireFlow().go(HireState::Step::candidate);
    EXPECT_FALSE(h->hireFlow().state()->designing);
    EXPECT_EQ(h->hireFlow().state()->name, name);
}

// Held (a screenshot scene pictures the designing step), the answer waits past the
// designing step's minimum and lands when let go.
TEST_F(FlowsTest, AHeldDesignKeepsTheDesigningStepUntilLetGo) {
    h->hireFlow().begin();
    auto s = *h->hireFlow().state();
    s.need = "Someone to keep our docs tidy";
    h->hireFlow().set(s);
    // Set before the candidate step is entered, because entering it starts the design and the
    // answer could come at once.
    h->hireFlow().holdDesigns(true);
    h->hireFlow().go(HireState::Step::candidate);
    ASSERT_TRUE(waitUntil([&] { return h->hireFlow().designWaiting(); }, std::chrono::seconds(30)));
    h.timers().advance(HireFlow::designingMinimum * 2);
    EXPECT_TRUE(h->hireFlow().state()->designing);
    EXPECT_TRUE(h->hireFlow().state()->name.empty());
    h->hireFlow().holdDesigns(false);
    // Letting go delivers the waiting answer within the call, so no wait or timer is needed before
    // these checks.
    EXPECT_FALSE(h->hireFlow().designWaiting());
    EXPECT_FALSE(h->hireFlow().state()->designing);
    EXPECT_FALSE(h->hireFlow().state()->name.empty());
}

// The request wins over the other arguments: the manager "ignored" gives way to the chief who
// asked, and the short model name "opus" is resolved to the full "divozo-opus-5-5".
TEST_F(FlowsTest, AHireRequestOpensOnItsCard) {
    HireDraft d;
    d.title = "QA Engineer";
    d.name = std::string("Jules");
    d.roleTemplateId = std::string("software-engineer");
    d.model = std::string("opus");
    auto item = h.call([&](OfficeService& s) { return s.hireRequest(Caller::employee(*company.chiefOfStaffId), d); });
    h->hireFlow().begin(std::nullopt, std::string("ignored"), item);
    ASSERT_TRUE(h->hireFlow().state());
    EXPECT_EQ(h->hireFlow().state()->step, HireState::Step::candidate);
    EXPECT_EQ(h->hireFlow().state()->fromRequest, item.id);
    EXPECT_EQ(h->hireFlow().state()->reportsToId, company.chiefOfStaffId);
    EXPECT_EQ(h->hireFlow().state()->model, "divozo-opus-5-5");
    EXPECT_DOUBLE_EQ(h->hireFlow().state()->avatar.hue, item.payload.hire->avatarHue.value_or(0.6));
}

TEST_F(FlowsTest, ApprovingAHireRequestAnnouncesTheNewPerson) {
    HireDraft d;
    d.title = "QA Engineer";
    d.name = std::string("Jules");
    d.roleTemplateId = std::string("software-engineer");
    auto item = h.call([&](OfficeService& s) { return s.hireRequest(Caller::employee(*company.chiefOfStaffId), d); });
    ASSERT_TRUE(finished([&](auto done) { h->conversations().approveHire(item.id, done); }));
    ASSERT_FALSE(h->notices().toasts().empty());
    const auto& t = h->notices().toasts().back();
    EXPECT_EQ(t.title, "Jules joined the team");
    EXPECT_EQ(t.body, "QA Engineer \u00b7 reports to Sam");
    EXPECT_EQ(t.symbol, "person.badge.plus");
    // The id at the end of the link is made when the person is hired, so just the start can be
    // checked.
    EXPECT_TRUE(t.deeplink && t.deeplink->starts_with("didid://employee/"));

    // A second approval of the same request is refused and reported.
    ASSERT_TRUE(finished([&](auto done) { h->conversations().approveHire(item.id, done); }));
    EXPECT_EQ(h->notices().toasts().back().title, "Couldn't do that");
}

TEST_F(FlowsTest, FiringFromTheEmployeesPageFallsBackToTheFloor) {
    h->hireFlow().begin(std::string("software-engineer"));
    ASSERT_TRUE(finished([&](auto done) { h->hireFlow().commit(done); }));
    // Copied first, because firing moves the route away from the employee's page.
    auto id = h->navigation().route().id;
    ASSERT_TRUE(finished([&](auto done) { h->conversations().fire(id, done); }));
    EXPECT_EQ(h->navigation().route(), Route::page(Route::Kind::floor));
    // Exactly one entry: the browser is told once to forget the fired employee, and nobody else.
    EXPECT_EQ(browser->forgotten, std::vector<std::string>{id});
    ASSERT_TRUE(waitUntil([&] { return h->snap().employee(id) == nullptr; }));
}

TEST_F(FlowsTest, ANewChatIsSelectedForTheEmployee) {
    auto chief = *company.chiefOfStaffId;
    ASSERT_TRUE(finished([&](auto done) { h->conversations().newChat(chief, done); }));
    ASSERT_EQ(h->chatTab().count(chief), 1u);
}

TEST_F(FlowsTest, ChatTrimsSendsAndAnswersGoThroughTheOffice) {
    auto chief = *company.chiefOfStaffId;
    // Counts the messages to the chief that have no sending employee, straight from the table, so
    // that neither replies nor a late snapshot can disturb the numbers.
    auto count = [&] {
        return h.read([&](Connection& c) {
            return c.scalar<int64_t>("SELECT COUNT(*) FROM message WHERE toId = ? AND fromId IS NULL", dbArgs(chief))
                .value_or(0);
        });
    };
    auto before = count();
    // What the caller is told: whether the message was stored.
    auto send = [&](const std::string& text) {
        // Empty until the caller is answered, which keeps "no answer yet" apart from "not stored".
        std::optional<bool> stored;
        h->conversations().chat(chief, text, std::nullopt, [&stored](bool s) { stored = s; });
        EXPECT_TRUE(waitUntil([&] { return stored.has_value(); })) << text;
        return stored.value_or(true);
    };
    EXPECT_FALSE(send(" \n\t "));
    EXPECT_EQ(count(), before);
    EXPECT_TRUE(send("  Hello there \n"));
    EXPECT_EQ(count(), before + 1);
    // A refused write is told to the caller, not only shown.
    h.write([](Connection& c) {
        c.exec("CREATE TRIGGER refuse_message BEFORE INSERT ON message BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
    });
    EXPECT_FALSE(send("Lost?"));
    EXPECT_EQ(count(), before + 1);
    // Removed before the approvals below, whose own writes to the message table would be refused
    // as well.
    h.write([](Connection& c) { c.exec("DROP TRIGGER refuse_message"); });
    // Shown too. The wake the message before it started may also have written (and been
    // refused) meanwhile, which says so in a toast of its own.
    const auto& toasts = h->notices().toasts();
    EXPECT_TRUE(std::any_of(toasts.begin(), toasts.end(), [](const auto& t) { return t.title == "Couldn't do that"; }));
    // Cleared so that the toast looked for at the end can come only from what happens after this
    // point.
    while (!h->notices().toasts().empty())
        h->notices().dismissToast(QString::fromStdString(h->notices().toasts().front().id));

    auto item = h.call([&](OfficeService& s) { return s.requestApproval(Caller::employee(chief), "Deploy", "Because", "low",
                                                       std::nullopt, std::nullopt); });
    ASSERT_TRUE(finished([&](auto done) { h->conversations().respond(item, InboxDecision::approve(), done); }));
    auto row = h.read([&](Connection& c) { return Q::byId<InboxItem>(c, item.id); });
    EXPECT_EQ(row->status, InboxStatus::approved);
    // An item the office does not know is refused and shown, not thrown.
    auto unknown = item;
    unknown.id = "no-such-item";
    ASSERT_TRUE(finished([&](auto done) { h->conversations().respond(unknown, InboxDecision::approve(), done); }));
    EXPECT_TRUE(std::any_of(h->notices().toasts().begin(), h->notices().toasts().end(),
                            [](const Toast& t) { return t.title == "Couldn't do that"; }));

}


TEST_F(FlowsTest, AttachmentsAreCopiedOffTheGuiThreadAndAFailedCopyIsShown) {
    auto chief = *company.chiefOfStaffId;
    writeFile(h.dir().path() / "note.txt", "hi");
    ASSERT_TRUE(waitUntil([&] { return h->snap().employee(chief) != nullptr; }));
    auto employee = *h->snap().employee(chief);
    struct Case {
        const char* file;
        size_t stored;
        bool toast;
    };
    for (const auto& c : std::vector<Case>{{"note.txt", 1, false}, {"missing.txt", 0, true}}) {
        auto toasts = h->notices().toasts().size();
        GuiBlockingLog blocking;
        // The outer optional says whether the callback came; the inner one is its result, empty
        // when the copying gave no paths.
        std::optional<std::optional<std::vector<std::string>>> stored;
        h->conversations().importChatAttachments({h.dir().path() / c.file}, employee,
                                 [&](std::optional<std::vector<std::string>> paths) { stored = std::move(paths); });
        // Still unanswered right after the call, which shows that the copying was not done inside
        // it.
        EXPECT_FALSE(stored) << c.file;
        ASSERT_TRUE(waitUntil([&] { return stored.has_value(); })) << c.file;
        EXPECT_EQ(blocking.seen(), std::vector<std::string>{}) << c.file;
        // A missing result and an empty list both count as nothing stored, so the missing file may
        // be reported either way.
        ASSERT_EQ(stored->value_or(std::vector<std::string>{}).size(), c.stored) << c.file;
        for (const auto& path : stored->value_or(std::vector<std::string>{}))
            EXPECT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(h->notices().toasts().size(), toasts + (c.toast ? 1 : 0)) << c.file;
        if (c.toast) EXPECT_EQ(h->notices().toasts().back().title, "Couldn't do that");
    }
}

} // namespace
} // namespace didid::test
