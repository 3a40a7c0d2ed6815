// Workspace observation and selection against a real database written by the office
// service; the snapshot's contents; stepping through workspaces and projects.

#include "ui/UiTestSupport.h"
#include "ui/shell/PickerModel.h"

#include "agent/engine/OfficeEngine.h"
#include "core/db/AppDatabase.h"
#include "core/query/Q.h"

#include <gtest/gtest.h>

namespace didid::test {
namespace {

// Each test stores companies or projects through the office service, waits until the model's
// observation delivers them, and then asserts on the model. The list of workspaces and the open
// one's snapshot are awaited separately, by listed and snapOf, because one can be there before the
// other. Selecting, entering and stepping are called on the model directly and mostly asserted at
// once. The settings keys selectedCompany and selectedProject plus the company id hold what is
// remembered, and tests read or plant them to tell a choice from a fallback.
class WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override { h.start(); }

    // A new workspace comes with one employee and one project, which the counts of 1, 2 and 3 in
    // later tests build on. The returned id is known before the model has necessarily heard of the
    // workspace, so wait with listed or snapOf before relying on the model.
    Company newCompany(const std::string& name) {
        return h.call([&](OfficeService& s) { return s.createCompany(name, "Mission", SpaceTheme::defaultTheme(), std::string("Sam"), "sonnet",
                                       "First", std::nullopt); });
    }
    // The count must match exactly, so this also waits for a list to shrink after archiving, down
    // to listed(0).
    bool listed(size_t n) {
        return waitUntil([&] { return h->companies().size() == n; });
    }
    // The snapshot has no company while nothing is open, so presence is checked before the id.
    // Comparing the id keeps a snapshot of the previously open workspace from ending the wait.
    bool snapOf(const std::string& id) {
        return waitUntil([&] { return h->snap().company && h->snap().company->id == id; });
    }

    ModelHarness h{{.agentToolFound = true}};
};

TEST_F(WorkspaceTest, AnEmptyListSelectsNoneAndShowsThePicker) {
    // A model that had a workspace open when the first, empty list arrives.
    ModelHarness fresh({.agentToolFound = true});
    // Entered before start, so no list has arrived to check the id against and it is taken as
    // given. That puts in place the selection the empty list must clear.
    fresh->enterWorkspace(std::string("gone"));
    ASSERT_EQ(fresh->selectedCompanyId(), std::optional<std::string>("gone"));
    ASSERT_FALSE(fresh->showingWorkspaces());
    fresh.start();
    // The empty list forgets the remembered workspace once it is delivered.
    ASSERT_TRUE(waitUntil([&] { return !fresh.settings().string("selectedCompany"); }));
    EXPECT_TRUE(fresh->companies().empty());
    EXPECT_FALSE(fresh->selectedCompanyId());
    EXPECT_TRUE(fresh->showingWorkspaces());
    EXPECT_EQ(fresh->snap(), CompanySnapshot{});
}

TEST_F(WorkspaceTest, TheFirstWorkspaceOpensItsSnapshotAndProject) {
    auto a = newCompany("Acme");
    ASSERT_TRUE(listed(1));
    // Nothing here selected the workspace: the model opened it on its own and, unlike the project
    // below, stored that choice.
    EXPECT_EQ(h->selectedCompanyId(), a.id);
    EXPECT_EQ(h.settings().string("selectedCompany"), a.id);
    ASSERT_TRUE(snapOf(a.id));
    ASSERT_TRUE(waitUntil([&] { return h->selectedProjectId().has_value(); }));
    ASSERT_EQ(h->snap().projects.size(), 1u);
    EXPECT_EQ(h->selectedProjectId(), h->snap().projects[0].id);
    // The fallback is not remembered.
    EXPECT_FALSE(h.settings().string("selectedProject." + a.id));
    ASSERT_EQ(h->snap().employees.size(), 1u);
    EXPECT_EQ(h->snap().employees[0].name, "Sam");
    // The picker observes the workspaces' figures while it shows.
    PickerModel picker(&h.model(), h->office());
    // The count is tested first so that row 0 exists when it is read. A row may show before its
    // figures do, so hasStats is part of the wait.
    ASSERT_TRUE(waitUntil([&] { return picker.count() == 1 && picker.workspaceRows()[0].value("hasStats").toBool(); }));
    EXPECT_EQ(picker.workspaceRows()[0].value("projectsText").toString(), "1 project");

    // A write by the office service reaches the snapshot.
    h.call([&](OfficeService& s) { return s.createProject(a.id, "Second", std::nullopt, std::nullopt, ""); });
    ASSERT_TRUE(waitUntil([&] { return h->snap().projects.size() == 2; }));
}

TEST_F(WorkspaceTest, TheRememberedWorkspaceWinsAndSelectingNoneClearsEverything) {
    auto a = newCompany("Acme");
    auto b = newCompany("Beta");
    ASSERT_TRUE(listed(2));
    h->enterWorkspace(b.id);
    ASSERT_TRUE(snapOf(b.id));
    EXPECT_FALSE(h->showingWorkspaces());
    EXPECT_EQ(h.settings().string("selectedCompany"), b.id);

    // The key, the snapshot and the project are all checked without a wait, so clearing must be
    // complete when select returns.
    h->select(std::nullopt);
    EXPECT_FALSE(h.settings().string("selectedCompany"));
    EXPECT_EQ(h->snap(), CompanySnapshot{});
    EXPECT_FALSE(h->selectedProjectId());
    (void)a;
}

TEST_F(WorkspaceTest, SelectingTheOpenWorkspaceChangesNothing) {
    auto a = newCompany("Acme");
    ASSERT_TRUE(listed(1));
    ASSERT_TRUE(snapOf(a.id));
    // The entry is a marker: if selecting the open workspace reset its state, the chat tab would
    // be lost.
    h->setChatTab("e", "s");
    h->select(a.id);
    EXPECT_EQ(h->chatTab().size(), 1u);
}

TEST_F(WorkspaceTest, ARememberedProjectThatIsGoneFallsBackToTheFirst) {
    auto a = newCompany("Acme");
    ASSERT_TRUE(listed(1));
    ASSERT_TRUE(snapOf(a.id));
    // Selecting the open workspace again does nothing, so it is closed first; otherwise the
    // planted project id would not be picked up.
    h->select(std::nullopt);
    h.settings().setString("selectedProject." + a.id, "gone");
    h->select(a.id);
    ASSERT_TRUE(snapOf(a.id));
    // The remembered id may stand until the snapshot's projects show that it is missing.
    ASSERT_TRUE(waitUntil([&] { return h->selectedProjectId() != std::optional<std::string>("gone"); }));
    EXPECT_EQ(h->selectedProjectId(), h->snap().projects.front().id);
    // Falling back changes the selection only; the stored id is left as it was.
    EXPECT_EQ(h.settings().string("selectedProject." + a.id), std::optional<std::string>("gone"));
}

TEST_F(WorkspaceTest, EnteringTheOpenWorkspaceKeepsTheRouteAndHistory) {
    auto a = newCompany("Acme");
    auto b = newCompany("Beta");
    ASSERT_TRUE(listed(2));
    h->enterWorkspace(a.id);
    // Gives the history one step back and a route other than the floor, so a reset by the second
    // enterWorkspace would show in both.
    h->navigation().navigate(Route::page(Route::Kind::inbox));
    h->enterWorkspace(a.id);
    EXPECT_EQ(h->navigation().route(), Route::page(Route::Kind::inbox));
    EXPECT_TRUE(h->canGoBack());
    // Another workspace starts on the floor with an empty history, so going back cannot lead to a
    // page of the one just left.
    h->enterWorkspace(b.id);
    EXPECT_EQ(h->navigation().route(), Route::page(Route::Kind::floor));
    EXPECT_FALSE(h->canGoBack());
    EXPECT_FALSE(h->canGoForward());
}

TEST_F(WorkspaceTest, SteppingThroughWorkspacesWrapsBothWaysForAnyOffset) {
    std::vector<std::string> ids;
    // Creation order is expected to be the stepping order, so an index into ids is a position in
    // the list.
    for (auto name : {"A", "B", "C"})
        ids.push_back(newCompany(name).id);
    ASSERT_TRUE(listed(3));
    struct Case {
        size_t from;
        int offset;
        size_t to;
    };
    // The target is from plus offset, modulo 3, brought into 0 to 2. From 1 by -7 is -6, which
    // lands on 0; from 0 by -4 lands on 2, where the C++ remainder alone would be -1. Offsets past
    // a whole turn are there to catch an adjustment that adds the count only once before taking
    // the remainder.
    for (auto c : std::vector<Case>{{2, 1, 0}, {2, -1, 1}, {0, -1, 2}, {0, -3, 0}, {0, -4, 2}, {1, -7, 0}, {1, 8, 0},
                                    {0, 0, 0}}) {
        h->select(ids[c.from]);
        h->switchCompany(c.offset);
        EXPECT_EQ(h->selectedCompanyId(), ids[c.to]) << c.from << " by " << c.offset;
    }
}

TEST_F(WorkspaceTest, ArchivingTheOpenWorkspaceOpensTheNextRemainingOne) {
    auto a = newCompany("Acme");
    auto b = newCompany("Beta");
    ASSERT_TRUE(listed(2));
    h->enterWorkspace(a.id);
    h.call([&](OfficeService& s) { return s.archiveCompany(a.id); });
    ASSERT_TRUE(listed(1));
    // Once a read made then says it is gone.
    ASSERT_TRUE(waitUntil([&] { return h->selectedCompanyId() == b.id; }));
    // With no workspace left to move to, the selection empties and the picker returns.
    h.call([&](OfficeService& s) { return s.archiveCompany(b.id); });
    ASSERT_TRUE(listed(0));
    ASSERT_TRUE(waitUntil([&] { return !h->selectedCompanyId(); }));
    EXPECT_TRUE(h->showingWorkspaces());
}

// A list read before a workspace was stored, delivered after the CEO entered it (as when the
// one they just made is opened), neither opens another workspace nor shows the picker; the
// list that follows lists it.
TEST_F(WorkspaceTest, AListOlderThanTheEnteredWorkspaceKeepsItOpen) {
    // The two passes cover both ways a stale list could do harm: an empty one normally clears the
    // selection, and one holding only Acme offers another workspace to fall back on.
    for (bool first : {true, false}) {
        SCOPED_TRACE(first ? "the first workspace" : "a second workspace");
        ModelHarness fresh({.agentToolFound = true});
        fresh.start();
        std::vector<Company> before;
        if (!first) {
            before.push_back(fresh.call([](OfficeService& s) {
                return s.createCompany("Acme", "Mission", SpaceTheme::defaultTheme(), std::string("Sam"), "sonnet",
                                       "First", std::nullopt);
            }));
            ASSERT_TRUE(waitUntil([&] { return fresh->companies().size() == 1; }));
        }
        auto made = fresh.call([](OfficeService& s) {
            return s.createCompany("Beta", "Mission", SpaceTheme::defaultTheme(), std::string("Kim"), "sonnet", "First",
                                   std::nullopt);
        });
        fresh->enterWorkspace(made.id);
        // Hands over the old list directly, so the late delivery does not depend on timing.
        fresh->primeCompanies(before);
        EXPECT_EQ(fresh->selectedCompanyId(), made.id);
        EXPECT_FALSE(fresh->showingWorkspaces());
        // The awaited list has 1 entry in the first pass and 2 in the second. The checks are
        // repeated after it because that delivery must not move the selection either.
        ASSERT_TRUE(waitUntil([&] { return fresh->companies().size() == before.size() + 1; }));
        EXPECT_EQ(fresh->selectedCompanyId(), made.id);
        EXPECT_FALSE(fresh->showingWorkspaces());
        EXPECT_EQ(fresh.settings().string("selectedCompany"), made.id);
        ASSERT_TRUE(waitUntil([&] { return fresh->snap().company && fresh->snap().company->id == made.id; }));
    }
}

TEST_F(WorkspaceTest, ProjectsStepAndScopeTasksInboxAndDocs) {
    auto a = newCompany("Acme");
    ASSERT_TRUE(listed(1));
    auto b = h.call([&](OfficeService& s) { return s.createProject(a.id, "Beta", std::nullopt, std::nullopt, ""); });
    auto c = h.call([&](OfficeService& s) { return s.createProject(a.id, "Gamma", std::nullopt, std::nullopt, ""); });
    ASSERT_TRUE(waitUntil([&] { return h->snap().projects.size() == 3; }));
    auto first = h->snap().projects[0].id;
    h->selectProject(b.id);
    EXPECT_EQ(h.settings().string("selectedProject." + a.id), b.id);
    // The order is the first project, Beta, Gamma. One step from Beta gives Gamma, the next wraps
    // to the first, and a step back wraps to Gamma again.
    h->switchProject(1);
    EXPECT_EQ(h->selectedProjectId(), c.id);
    h->switchProject(1);
    EXPECT_EQ(h->selectedProjectId(), first);
    h->switchProject(-1);
    EXPECT_EQ(h->selectedProjectId(), c.id);

    auto docs = h->docsDir();
    ASSERT_TRUE(docs);
    EXPECT_NE(docs->find("/projects/"), std::string::npos);
    // Until now the docs folder was the project's own; sharing switches it to the company's, which
    // is built from the slug.
    h->setDocsShared(true);
    EXPECT_EQ(h->docsDir(), h->engine()->paths().docsDir(h->snap().company->slug).string());

    // A task page gives way to the board of the newly chosen project.
    h->navigation().navigate(Route::task("t1"));
    h->selectProject(b.id);
    EXPECT_EQ(h->navigation().route(), Route::page(Route::Kind::board));
    // The floor belongs to no single task, so the same change of project leaves it open.
    h->navigation().navigate(Route::page(Route::Kind::floor));
    h->selectProject(c.id);
    EXPECT_EQ(h->navigation().route(), Route::page(Route::Kind::floor));
}

} // namespace
} // namespace didid::test
