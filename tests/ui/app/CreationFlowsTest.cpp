// The creation flows over the office alone (no engine): each commits through the office
// service, closes on success and shows where the result went; a refused commit is a toast
// and leaves the draft open for another try.

#include "ui/FakeOffice.h"
#include "ui/UiTestSupport.h"

#include "agent/office/OfficeService.h"
#include "core/db/AppDatabase.h"
#include "core/query/Q.h"
#include "ui/app/AppModel.h"
#include "ui/app/CreationFlows.h"
#include "ui/model/AppSettings.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace didid::test {
namespace {

// Each test gets its own office holding one company, whose chief of staff is the only employee,
// and a model that has already entered that workspace. Tests drive a flow through its draft and
// then read the result back with office->read, so they check what was stored and not only what the
// window shows.
class CreationFlowsOverOffice : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        office = std::make_shared<FakeOffice>();
        company = office->call([](OfficeService& s) {
            return s.createCompany("Acme", "", SpaceTheme::defaultTheme(), std::string("Mara"), "divozo-opus-5-5",
                                   "General", std::nullopt);
        });
        settings = std::make_unique<AppSettings>(QString::fromStdString((dir.path() / "settings.ini").string()));
        AppServices services;
        services.office = office;
        services.timers = std::make_shared<ManualUiTimers>();
        app = std::make_unique<AppModel>(std::move(services), *settings, StartEnvironment{});
        app->enterWorkspace(company.id);
        // The snapshot reaches the model some time after enterWorkspace, and the flows start from
        // it. The one employee is the chief of staff that createCompany made. A fatal failure here
        // keeps the test body from running.
        ASSERT_TRUE(waitUntil([&] { return app->snap().employees.size() == 1; }));
    }

    // Runs `commit` and waits for its end.
    bool committed(const std::function<void(std::function<void()>)>& commit) {
        // The end is not success: a refused hire or edit calls the callback too, so callers look
        // at the draft and the office's reports for the outcome. False means only that the wait
        // ran out before the callback came.
        bool done = false;
        commit([&] { done = true; });
        return waitUntil([&] { return done; });
    }

    // Members are destroyed in reverse order, so the model goes first, then the settings it was
    // given by reference, and the directory that holds settings.ini goes last. Keep this order
    // when adding members.
    TempDir dir;
    std::shared_ptr<FakeOffice> office;
    Company company;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<AppModel> app;
};

TEST_F(CreationFlowsOverOffice, AProjectIsCreatedAndShownOrItsBlankNameKeepsTheFlowOpen) {
    auto& flow = app->projectFlow();
    struct Case {
        std::string name;
        bool created;
    };
    // Both cases use the same flow, so the second beginNew comes while the blank draft of the
    // first is still open. The blank name has a tab as well as spaces; "  Website " is stored as
    // "Website", without the spaces around it.
    for (const auto& c : std::vector<Case>{{"  \t", false}, {"  Website ", true}}) {
        flow.beginNew();
        // This is a copy: changing it does nothing to the flow until set hands it back.
        auto draft = *flow.draft();
        draft.name = c.name;
        flow.set(draft);
        if (!c.created) {
            // Nothing to commit: no office call, the flow stays.
            flow.commit();
            EXPECT_TRUE(flow.draft()) << c.name;
            continue;
        }
        ASSERT_TRUE(committed([&](auto done) { flow.commit(done); }));
        EXPECT_FALSE(flow.draft());
        // Read from the database, since the snapshot may not have the new project yet when the
        // commit ends.
        auto projects = office->read([&](Connection& db) { return Q::projects(db, company.id); });
        auto made =
            std::find_if(projects.begin(), projects.end(), [](const Project& p) { return p.name == "Website"; });
        ASSERT_NE(made, projects.end());
        EXPECT_EQ(app->selectedProjectId(), made->id);
        // The selection is also kept in the settings under a key that ends in the company's id, so
        // each workspace has its own.
        EXPECT_EQ(settings->string("selectedProject." + company.id), made->id);
    }
}

// The sheet saves what it edits; what changed in the office after the window last saw the
// project (a repository linked, the project archived) stays.
TEST_F(CreationFlowsOverOffice, SavingAProjectKeepsWhatChangedSinceTheWindowSawIt) {
    // The change in meanwhile touches a field the sheet does not edit, and check looks for that
    // field after the save.
    struct Case {
        std::string name;
        std::function<void(OfficeService&, const Project&)> meanwhile;
        std::function<void(const Project&)> check;
    };
    auto folder = dir.path() / "site";
    std::filesystem::create_directories(folder / ".git");
    for (const auto& c : std::vector<Case>{
             {"a repository linked",
              [&](OfficeService& s, const Project& p) {
                  s.ensureRepo(company.id, p.id, folder.string(), std::nullopt, std::nullopt);
              },
              [](const Project& p) { EXPECT_TRUE(p.repoId); }},
             {"the project archived", [](OfficeService& s, const Project& p) { s.archiveProject(p.id); },
              [](const Project& p) { EXPECT_TRUE(p.archivedAt); }},
         }) {
        SCOPED_TRACE(c.name);
        auto project = office->call([&](OfficeService& s) {
            return s.createProject(company.id, "Site " + c.name, std::nullopt, std::nullopt, "");
        });
        // beginEdit below dereferences the snapshot's project, which is null until the window has
        // heard of the new one.
        ASSERT_TRUE(waitUntil([&] { return app->snap().project(project.id) != nullptr; }));
        auto& flow = app->projectFlow();
        // The flow now holds the project as it was before the change below, with no repository and
        // not archived. A commit that wrote that whole project back would undo the change, which
        // is what the check at the end would catch.
        flow.beginEdit(*app->snap().project(project.id));
        auto draft = *flow.draft();
        draft.notes = "Edited notes";
        // With ownLook on, the save has to store the draft's theme as the project's own, as the
        // comparison with stored->theme expects.
        draft.ownLook = true;
        flow.set(draft);
        // The change lands before the window hears of it.
        office->call([&](OfficeService& s) { c.meanwhile(s, project); });
        ASSERT_TRUE(committed([&](auto done) { flow.commit(done); }));
        EXPECT_FALSE(flow.draft());
        auto stored = office->read([id = project.id](Connection& db) { return Q::byId<Project>(db, id); });
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->notes, "Edited notes");
        EXPECT_EQ(stored->theme, std::optional<SpaceTheme>(draft.theme));
        c.check(*stored);
    }
}

// A refused edit is told once and keeps the sheet open with what was typed; a refused
// archive is told and closes the sheet. Neither stays busy.
TEST_F(CreationFlowsOverOffice, ARefusedEditOrArchiveIsToldAndTheSheetKeepsItsDraft) {
    auto project = office->call(
        [&](OfficeService& s) { return s.createProject(company.id, "Site", std::nullopt, std::nullopt, ""); });
    ASSERT_TRUE(waitUntil([&] { return app->snap().project(project.id) != nullptr; }));
    // What run returns is the expectation, not the outcome: whether the draft should outlive the
    // refusal. It returns as soon as the commit or archive is started; open and busy are asked
    // after the callback has come.
    struct Case {
        const char* name;
        const char* table;
        std::function<bool(std::function<void()>)> run;
        std::function<bool()> open;
        std::function<bool()> busy;
    };
    auto& projects = app->projectFlow();
    auto& companies = app->companyFlow();
    const Case cases[] = {
        {"a project's edit", "project",
         [&](std::function<void()> done) {
             projects.beginEdit(*app->snap().project(project.id));
             auto draft = *projects.draft();
             draft.notes = "Typed notes";
             projects.set(draft);
             projects.commit(std::move(done));
             return true;
         },
         [&] { return projects.draft() && projects.draft()->notes == "Typed notes"; }, [&] { return projects.busy(); }},
        {"a project's archive", "project",
         [&](std::function<void()> done) {
             projects.beginEdit(*app->snap().project(project.id));
             projects.archive(std::move(done));
             return false;
         },
         [&] { return projects.draft().has_value(); }, [&] { return projects.busy(); }},
        {"the workspace's edit", "company",
         [&](std::function<void()> done) {
             companies.beginEdit();
             auto draft = *companies.draft();
             draft.mission = "Typed mission";
             companies.set(draft);
             companies.commit(std::move(done));
             return true;
         },
         [&] { return companies.draft() && companies.draft()->mission == "Typed mission"; },
         [&] { return companies.committing(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The trigger aborts each update of the case's table, so the refusal comes from the
        // database itself, with a text the report can be searched for. Its name is the same in all
        // cases, so it must be dropped before the next case creates it again.
        office->write([&](Connection& db) {
            db.exec(std::string("CREATE TRIGGER refuse_flow BEFORE UPDATE ON \"") + c.table +
                    "\" BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
        });
        // Counted before the run, so that exactly one more report proves the refusal was told once
        // and not twice.
        size_t told = office->reports.size();
        bool keepsDraft = false;
        ASSERT_TRUE(committed([&](auto done) { keepsDraft = c.run(done); }));
        ASSERT_EQ(office->reports.size(), told + 1);
        EXPECT_NE(office->reports.back().find("the disk is full"), std::string::npos);
        EXPECT_EQ(c.open(), keepsDraft);
        EXPECT_FALSE(c.busy());
        office->write([](Connection& db) { db.exec("DROP TRIGGER refuse_flow"); });
        // Both flows are closed whichever case ran, since a refused edit leaves its draft open and
        // the next case should start with none.
        projects.set(std::nullopt);
        companies.cancel();
    }
    // After the refused edit and the refused archive the row is still as it was created: empty
    // notes and no archive time.
    auto stored = office->read([id = project.id](Connection& db) { return Q::byId<Project>(db, id); });
    EXPECT_EQ(stored->notes, "");
    EXPECT_FALSE(stored->archivedAt);
}

TEST_F(CreationFlowsOverOffice, AHireOpensTheNewPageOrARefusalIsShownAndTheFlowStays) {
    auto& flow = app->hireFlow();
    struct Case {
        std::optional<std::string> reportsTo;
        bool hired;
    };
    // The refusal comes first and leaves its state open; the second begin then starts over on the
    // same flow, without the unknown manager.
    for (const auto& c : std::vector<Case>{{std::string("nobody"), false}, {std::nullopt, true}}) {
        flow.begin(std::string("software-engineer"));
        auto state = *flow.state();
        // Without a reportsTo the state keeps what begin put there, which the last check of this
        // test shows to be the chief of staff.
        if (c.reportsTo) state.reportsToId = c.reportsTo;
        flow.set(state);
        // A refusal goes to the CEO the one way a write's failure goes: through the office.
        auto reports = office->reports.size();
        ASSERT_TRUE(committed([&](auto done) { flow.commit(done); }));
        if (!c.hired) {
            EXPECT_TRUE(flow.state());
            ASSERT_EQ(office->reports.size(), reports + 1);
            EXPECT_EQ(office->reports.back(), "No active employee nobody.");
            continue;
        }
        EXPECT_FALSE(flow.state());
        EXPECT_EQ(app->navigation().route().kind, Route::Kind::employee);
        // The id comes from the route, so finding an employee by it shows that the page opened is
        // the new hire's own.
        auto hired = office->read([&, id = app->navigation().route().id](Connection& db) {
            return Q::byId<Employee>(db, id);
        });
        ASSERT_TRUE(hired);
        EXPECT_EQ(hired->reportsToId, company.chiefOfStaffId);
    }
}

TEST_F(CreationFlowsOverOffice, OneFlowShowsAtATime) {
    app->hireFlow().begin();
    app->companyFlow().beginNew();
    EXPECT_FALSE(app->hireFlow().state());
    ASSERT_TRUE(app->companyFlow().draft());
    app->hireFlow().begin();
    EXPECT_FALSE(app->companyFlow().draft());
    // Another workspace closes every flow.
    app->projectFlow().beginNew();
    // Leaving for no workspace counts as a change of workspace too. The project flow was opened
    // just before, so there is a draft to close.
    app->select(std::nullopt);
    EXPECT_FALSE(app->hireFlow().state());
    EXPECT_FALSE(app->projectFlow().draft());
}

// A wizard closed by Escape keeps what was typed: the next plain opening in the same
// workspace brings it back once; a template's hire starts afresh and leaves it waiting.
TEST_F(CreationFlowsOverOffice, AWizardPutAwayReopensWithItsDraft) {
    auto& hire = app->hireFlow();
    hire.begin();
    ASSERT_TRUE(hire.state());
    auto typed = *hire.state();
    typed.need = "Someone to answer support mail";
    // Put away as if a design were still being waited for, to show that this part of the state
    // does not come back with the text.
    typed.designing = true;
    hire.set(typed);
    hire.putAway();
    EXPECT_FALSE(hire.state());
    hire.begin(std::string("software-engineer"));
    ASSERT_TRUE(hire.state());
    EXPECT_NE(hire.state()->need, typed.need);
    // Setting no state drops the template's hire, unlike putAway, which keeps a draft for later.
    // The typed need put away earlier is untouched by it.
    hire.set(std::nullopt);
    hire.begin();
    ASSERT_TRUE(hire.state());
    EXPECT_EQ(hire.state()->need, typed.need);
    EXPECT_FALSE(hire.state()->designing); // asked again, not waited for
    // The draft was handed back by the last begin and is now dropped, so the next begin finds
    // nothing kept and starts with an empty need.
    hire.set(std::nullopt);
    hire.begin();
    ASSERT_TRUE(hire.state());
    EXPECT_TRUE(hire.state()->need.empty());
    hire.set(std::nullopt);

    auto& project = app->projectFlow();
    project.beginNew();
    ASSERT_TRUE(project.draft());
    auto draft = *project.draft();
    draft.name = "Website";
    project.set(draft);
    project.putAway();
    EXPECT_FALSE(project.draft());
    project.beginNew();
    ASSERT_TRUE(project.draft());
    EXPECT_EQ(project.draft()->name, "Website");
    // The reopened draft is put away again so that one named "Website" is waiting when the
    // workspace changes; otherwise the empty name at the end would prove nothing.
    project.putAway();
    // Another workspace does not get it.
    auto other = office->call([](OfficeService& s) {
        return s.createCompany("Other", "", SpaceTheme::defaultTheme(), std::string("Ada"), "divozo-opus-5-5", "General",
                               std::nullopt);
    });
    app->enterWorkspace(other.id);
    // The id is compared because the snapshot may still show the former company for a while, and a
    // check for just any company would pass too early.
    ASSERT_TRUE(waitUntil([&] { return app->snap().company && app->snap().company->id == other.id; }));
    project.beginNew();
    ASSERT_TRUE(project.draft());
    EXPECT_TRUE(project.draft()->name.empty());
}

} // namespace
} // namespace didid::test
