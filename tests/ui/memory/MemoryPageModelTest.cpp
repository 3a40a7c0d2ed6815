// The workspace's memory page over the fake office (a real database file, no engine): the
// scope list and the search, which waits for typing to pause; the scope that follows the
// project in view; the composer; and a card's pin, edit and delete, which keep what an
// agent changed meanwhile and keep what the CEO typed when refused; revealing the file.

#include "ui/FakeDesktop.h"
#include "ui/FakeOffice.h"
#include "ui/UiTestSupport.h"

#include "agent/office/OfficeService.h"
#include "core/model/Audit.h"
#include "core/query/Q.h"
#include "ui/memory/MemoryPageModel.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace didid::test {
namespace {

using Bodies = std::vector<std::string>;

// "Acme" with its chief Mara, Ada, the department Engineering, the projects App (in view)
// and Site.
class MemoryPageLive : public ::testing::Test {
protected:
    // The workspace is built in the office first and the app model is opened over it afterwards.
    // Its snapshot arrives later, so the setup ends by waiting for all of it: two employees (Mara
    // and Ada), one department and two projects. Without that wait a test could pick a scope whose
    // owner the app does not know yet.
    void SetUp() override {
        office_ = std::make_shared<FakeOffice>();
        company_ = office_->call([&](OfficeService& s) {
            return s.createCompany("Acme", "", SpaceTheme::defaultTheme(), std::string("Mara"), "divozo-opus-5-5",
                                   "App", std::nullopt);
        });
        // createCompany makes the App project itself and returns only the company, so the
        // project's id is read back from the database.
        app_p_ = office_->read([&](Connection& c) { return Q::defaultProject(c, company_.id)->id; });
        site_ = office_->call(
            [&](OfficeService& s) { return s.createProject(company_.id, "Site", std::nullopt, std::nullopt, "").id; });
        eng_ = office_->call([&](OfficeService& s) {
            return s.createDepartment(company_.id, "Engineering", "hammer", 0.5, std::nullopt, "").id;
        });
        HireSpec spec;
        spec.companyId = company_.id;
        spec.name = "Ada Lovelace";
        spec.title = "Engineer";
        spec.model = "divozo-opus-5-5";
        ada_ = office_->call([&](OfficeService& s) { return s.hire(spec, Caller::human(), false); });
        settings_ = std::make_unique<AppSettings>(QString::fromStdString((dir_.path() / "settings.ini").string()));
        AppServices services;
        services.office = office_;
        // The same manual timers stay in the test's hands, so the search's pause passes only when
        // a test advances them, not by the clock.
        services.timers = timers_;
        app_ = std::make_unique<AppModel>(std::move(services), *settings_, StartEnvironment{});
        app_->enterWorkspace(company_.id);
        ASSERT_TRUE(waitUntil([&] {
            return app_->snap().employees.size() == 2 && app_->snap().departments.size() == 1 &&
                   app_->snap().projects.size() == 2 && app_->currentProject();
        }));
        ASSERT_EQ(app_->currentProject()->id, app_p_);
    }

    // Opens a page and waits for its first load, so a test can read rows right away. The check is
    // an EXPECT because an ASSERT can't be used in a function that returns a value.
    std::unique_ptr<MemoryPageModel> page() {
        auto p = std::make_unique<MemoryPageModel>(app_.get(), office_.get());
        EXPECT_TRUE(waitUntil([&] { return p->loaded(); }));
        return p;
    }

    // Writes through the office and not through the page, the way an entry arrives from elsewhere.
    // A page that is already open learns of it later, so tests wait before they look.
    MemoryEntry remember(const Caller& by, const std::string& text, MemoryScope scope,
                         std::optional<std::string> owner, MemoryKind kind = MemoryKind::fact) {
        return office_->call(
            [&](OfficeService& s) { return s.remember(by, text, kind, scope, {}, 2, company_.id, owner); });
    }
    // Reads the entry from the database, whatever the page shows. The row must exist, since the
    // result is dereferenced unchecked; a forgotten entry still has its row, with deletedAt set.
    MemoryEntry stored(const std::string& id) {
        return office_->read([&](Connection& c) { return *Q::byId<MemoryEntry>(c, id); });
    }
    // Keeps the page's own order, so a comparison with it checks the order too; sorted() is for
    // the cases where the order is not the point.
    static Bodies bodies(const MemoryPageModel& p) {
        Bodies out;
        for (const auto& e : p.rows()) out.push_back(e.body);
        return out;
    }
    static Bodies sorted(Bodies b) {
        std::sort(b.begin(), b.end());
        return b;
    }
    // Looks through the cards of each kind and gives null when the page has none with this id. The
    // tests dereference the result at once, so the entry must be known to be on the page. They
    // also look it up afresh for each check and don't hold the pointer across a change.
    static const MemoryCardItem* card(const MemoryPageModel& p, const std::string& id) {
        for (MemoryKind k : MemoryPage::kinds)
            for (const auto& c : p.cardItems(k))
                if (c.id.toStdString() == id) return &c;
        return nullptr;
    }
    // Waits out the search's pause.
    void pause() { timers_->advance(std::chrono::milliseconds(MemoryPage::searchDelayMs)); }

    // Members are destroyed in reverse order: the app model goes before the settings it was given,
    // and the temporary folder with the settings file goes last.
    TempDir dir_;
    std::shared_ptr<FakeOffice> office_;
    std::shared_ptr<ManualUiTimers> timers_ = std::make_shared<ManualUiTimers>();
    Company company_;
    std::string app_p_, site_, eng_;
    Employee ada_;
    std::unique_ptr<AppSettings> settings_;
    std::unique_ptr<AppModel> app_;
};

// Each of the six entries contains "beta", so the text alone can't tell them apart: what a search
// leaves out is left out for its project or because it was forgotten.
TEST_F(MemoryPageLive, EachScopeListsItsOwnEntriesAndTheSearchSpansTheWorkspaceButOtherProjects) {
    remember(Caller::human(), "beta launch is the workspace goal", MemoryScope::company, std::nullopt);
    remember(Caller::human(), "beta flags live in the app", MemoryScope::project, app_p_);
    remember(Caller::human(), "beta of the site is private", MemoryScope::project, site_);
    remember(Caller::human(), "engineering ships beta builds", MemoryScope::department, eng_, MemoryKind::procedure);
    remember(Caller::employee(ada_.id), "Ada tests the beta", MemoryScope::employee, ada_.id, MemoryKind::lesson);
    // Forgotten before the page opens, so neither the list nor the search may ever show it.
    auto gone = remember(Caller::human(), "a forgotten beta", MemoryScope::company, std::nullopt);
    office_->call([&](OfficeService& s) { s.forget(Caller::human(), gone.id, "x"); });

    auto p = page();
    EXPECT_EQ(p->scopeKey(), QStringLiteral("company"));
    EXPECT_EQ(bodies(*p), Bodies{"beta launch is the workspace goal"});
    struct Step {
        std::string scope;
        Bodies shown;
    };
    // The last step goes back to the workspace, where the page began, so returning to a scope is
    // checked as well as leaving it.
    for (const auto& s : std::vector<Step>{{"project:" + app_p_, {"beta flags live in the app"}},
                                           {"department:" + eng_, {"engineering ships beta builds"}},
                                           {"employee:" + ada_.id, {"Ada tests the beta"}},
                                           {"company", {"beta launch is the workspace goal"}}}) {
        p->setScopeKey(QString::fromStdString(s.scope));
        EXPECT_EQ(p->scopeKey().toStdString(), s.scope);
        EXPECT_TRUE(waitUntil([&] { return bodies(*p) == s.shown; })) << s.scope << ": " << ::testing::PrintToString(bodies(*p));
    }
    // In a scope's list the cards carry no scope label, as they all share the one picked; only
    // search results, which mix scopes, show it.
    EXPECT_FALSE(card(*p, p->rows()[0].id)->showScope);

    // The search waits for typing to pause; meanwhile the scope's rows stay.
    p->setScopeKey(QString::fromStdString("employee:" + ada_.id));
    ASSERT_TRUE(waitUntil([&] { return bodies(*p) == Bodies{"Ada tests the beta"}; }));
    // Two keystrokes 100 ms apart: the second one comes before the pause of the first has run out.
    p->setQuery("be");
    timers_->advance(std::chrono::milliseconds(100));
    p->setQuery("beta");
    timers_->advance(std::chrono::milliseconds(100));
    // Draining the office first keeps a read that is still under way from passing for one that
    // never started.
    ASSERT_TRUE(office_->drain());
    EXPECT_EQ(bodies(*p), Bodies{"Ada tests the beta"});
    pause();
    // Another project's entry stays out; the deleted one too; the scope plays no part.
    Bodies found = {"Ada tests the beta", "beta flags live in the app", "beta launch is the workspace goal",
                    "engineering ships beta builds"};
    // Of the six entries, Site's and the forgotten one drop out, which leaves four, though the
    // scope picked is still Ada's.
    ASSERT_TRUE(waitUntil([&] { return sorted(bodies(*p)) == found; })) << ::testing::PrintToString(bodies(*p));
    EXPECT_TRUE(p->searching());
    for (const auto& e : p->rows()) EXPECT_TRUE(card(*p, e.id)->showScope) << e.body;
    // Gives an empty string when no row has this text, so it can be polled while the rows are
    // changing.
    auto labelOf = [&](const std::string& body) {
        for (const auto& e : p->rows())
            if (e.body == body) return card(*p, e.id)->scopeLabel.toStdString();
        return std::string();
    };
    EXPECT_EQ(labelOf("engineering ships beta builds"), "Engineering");
    EXPECT_EQ(labelOf("beta flags live in the app"), "App");
    // An employee's scope is labelled with the name and "notes"; a department or a project has its
    // bare name, and the company scope reads "Workspace".
    EXPECT_EQ(labelOf("Ada tests the beta"), "Ada Lovelace\u2019s notes");
    EXPECT_EQ(labelOf("beta launch is the workspace goal"), "Workspace");
    // A renamed department renames its pill.
    DepartmentChange rename;
    rename.name = "Platform";
    // The query is not touched here, so the new name has to reach cards that are already shown as
    // results.
    office_->call([&](OfficeService& s) { s.updateDepartment(eng_, rename); });
    EXPECT_TRUE(waitUntil([&] { return labelOf("engineering ships beta builds") == "Platform"; }));

    // A search whose only match lies in another project is empty, quoting the text as typed.
    p->setQuery(" private ");
    pause();
    // "private" occurs only in Site's entry, and App is the project in view.
    ASSERT_TRUE(waitUntil([&] { return p->empty(); }));
    EXPECT_EQ(p->emptyTitle(), QStringLiteral("No matches for \u201c private \u201d"));
    EXPECT_EQ(p->emptySymbol(), QStringLiteral("magnifyingglass"));

    // Spaces only are no search: the scope list shows without the pause.
    p->setQuery("   ");
    ASSERT_TRUE(waitUntil([&] { return bodies(*p) == Bodies{"Ada tests the beta"}; }));
    // No timer may be left running: one still pending could fire later and put search results over
    // the scope's list.
    EXPECT_EQ(timers_->pending(), 0u);
    EXPECT_FALSE(card(*p, p->rows()[0].id)->showScope);
}

// Views rebuild all their delegates on a model reset, so changes have to arrive as smaller
// updates. The spy starts after the page has loaded, and its count at the end covers each change
// made in between.
TEST_F(MemoryPageLive, SectionsComeByKindPinnedFirstAndFollowAgentsWithoutAReset) {
    auto a = remember(Caller::human(), "first fact", MemoryScope::company, std::nullopt);
    auto b = remember(Caller::human(), "second fact", MemoryScope::company, std::nullopt);
    remember(Caller::human(), "a lesson", MemoryScope::company, std::nullopt, MemoryKind::lesson);
    office_->call([&](OfficeService& s) { s.setMemoryPinned(a.id, true); });
    auto p = page();
    QSignalSpy resets(p->sectionsModel(), &QAbstractItemModel::modelReset);
    // Turns each section into its title and count, such as "Facts 2", so one comparison checks the
    // order, the names and the numbers.
    auto titles = [&] {
        std::vector<std::string> out;
        for (const auto& s : p->sectionItems()) out.push_back(s.title.toStdString() + " " + std::to_string(s.count));
        return out;
    };
    EXPECT_EQ(titles(), (std::vector<std::string>{"Facts 2", "Lessons 1"}));
    ASSERT_EQ(p->cardItems(MemoryKind::fact).size(), 2u);
    EXPECT_EQ(p->cardItems(MemoryKind::fact)[0].id.toStdString(), a.id);
    EXPECT_TRUE(p->cardItems(MemoryKind::fact)[0].pinned);
    // The CEO's own entries name their author as "You".
    EXPECT_EQ(p->cardItems(MemoryKind::fact)[0].authorText, QStringLiteral("You"));

    // An agent's new decision shows up in its own section.
    remember(Caller::employee(ada_.id), "we chose SQLite", MemoryScope::company, std::nullopt, MemoryKind::decision);
    // The new section takes its place between the two that are there, so sections follow a fixed
    // order of kinds and not the order of arrival.
    ASSERT_TRUE(waitUntil([&] { return titles() == std::vector<std::string>{"Facts 2", "Decisions 1", "Lessons 1"}; }));
    // For an employee's entry the text is empty and the card carries the author's id instead.
    EXPECT_EQ(p->cardItems(MemoryKind::decision)[0].authorText, QString());
    EXPECT_EQ(p->cardItems(MemoryKind::decision)[0].authorId.toStdString(), ada_.id);
    // With the first unpinned meanwhile, pinning the second moves it first.
    office_->call([&](OfficeService& s) { s.setMemoryPinned(a.id, false); });
    // The page's copy of the first entry may still be pinned at this moment; the wait covers both
    // changes reaching the page.
    p->togglePin(QString::fromStdString(b.id));
    ASSERT_TRUE(waitUntil([&] { return p->cardItems(MemoryKind::fact)[0].id.toStdString() == b.id; }));
    EXPECT_EQ(resets.count(), 0);
}

// The composer is filled in before the project changes, with a kind other than the default, so
// that each field can be seen to go back.
TEST_F(MemoryPageLive, TheProjectScopeFollowsTheProjectInViewAndAnotherTabClosesTheComposer) {
    auto p = page();
    p->setScopeKey(QString::fromStdString("project:" + app_p_));
    p->setComposing(true);
    p->setText("half typed");
    p->setKind("lesson");
    app_->selectProject(site_);
    // Only the app was told of the other project. The page has to notice and move its own scope
    // from App to Site.
    ASSERT_TRUE(waitUntil([&] { return p->scopeKey().toStdString() == "project:" + site_; }));
    // The scope changed: the composer closed and forgot what was typed.
    EXPECT_FALSE(p->composing());
    EXPECT_EQ(p->text(), QString());
    EXPECT_EQ(p->kind(), QStringLiteral("fact"));
    EXPECT_EQ(p->target(), QStringLiteral("the Site project"));
    ASSERT_EQ(p->tabItems().size(), 5u);
    // The project's tab keeps its place and its selection and takes the new project's name.
    EXPECT_EQ(p->tabItems()[1].title, QStringLiteral("Site"));
    EXPECT_TRUE(p->tabItems()[1].selected);

    // With another tab, switching projects changes nothing.
    p->setScopeKey(QString::fromStdString("department:" + eng_));
    app_->selectProject(app_p_);
    // The app has to have switched and the office to be idle before the check, or an unchanged
    // scope would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return app_->currentProject() && app_->currentProject()->id == app_p_; }));
    ASSERT_TRUE(office_->drain());
    EXPECT_EQ(p->scopeKey().toStdString(), "department:" + eng_);
}

// The first half stores a memory into the department picked. The second half aims at a department
// that doesn't exist, to show that a refusal costs none of the typed text.
TEST_F(MemoryPageLive, TheComposerStoresIntoTheScopeAndKeepsTheTextWhenRefused) {
    auto p = page();
    p->setScopeKey(QString::fromStdString("department:" + eng_));
    p->setComposing(true);
    EXPECT_EQ(p->target(), QStringLiteral("Engineering"));
    // The limit is 1000 characters, so 1001 is the shortest text that is too long.
    p->setText(QString(1001, 'x'));
    EXPECT_TRUE(p->overLimit());
    EXPECT_FALSE(p->canRemember());
    // The counter takes the text as typed: 28 characters of words, two spaces before and a space
    // and a line break after make 32. The stored body is trimmed to the 28.
    p->setText("  Builds run on the big runner \n");
    p->setKind("procedure");
    p->setImportance(1);
    // Pieces between commas are trimmed, blank ones dropped, capitals lowered and a leading #
    // removed, which leaves ci, infra and ops.
    p->setTags(",  , ci , Infra ,,#Ops");
    EXPECT_EQ(p->counter(), QStringLiteral("32/1000"));
    // The spy must exist before remember() is called, or the signal could be missed.
    QSignalSpy done(p.get(), &MemoryPageModel::remembered);
    p->remember();
    // A second press while the write runs does nothing.
    EXPECT_FALSE(p->canRemember());
    p->remember();
    ASSERT_TRUE(waitUntil([&] { return done.count() == 1; }));
    EXPECT_FALSE(p->composing());
    // Counted in the database, not on the page: one entry shows that the second press wrote
    // nothing.
    EXPECT_EQ(office_->read([&](Connection& c) { return Q::memories(c, company_.id, MemoryScope::department, eng_); }).size(),
              1u);
    ASSERT_TRUE(waitUntil([&] { return p->rows().size() == 1; }));
    auto e = p->rows()[0];
    EXPECT_EQ(e.body, "Builds run on the big runner");
    EXPECT_EQ(e.scope, MemoryScope::department);
    EXPECT_EQ(e.ownerId, eng_);
    EXPECT_EQ(e.kind, MemoryKind::procedure);
    EXPECT_EQ(e.importance, 1);
    EXPECT_EQ(e.tags, (std::vector<std::string>{"ci", "infra", "ops"}));
    EXPECT_EQ(e.authorKind, ActorKind::human);

    // A scope the office refuses: the toast, and everything typed stays.
    p->setScopeKey("department:gone");
    // Opened after the scope is set, because a change of scope closes the composer and forgets its
    // text.
    p->setComposing(true);
    p->setText("for nobody");
    p->setTags("a");
    p->remember();
    // Both conditions are needed: the report could arrive while the page still counts the write as
    // running. Once canRemember() is true again, the CEO can retry.
    ASSERT_TRUE(waitUntil([&] { return !office_->reports.empty() && p->canRemember(); }));
    EXPECT_EQ(office_->reports.back(), "No department gone.");
    EXPECT_TRUE(p->composing());
    EXPECT_EQ(p->text(), QStringLiteral("for nobody"));
    EXPECT_EQ(p->tags(), QStringLiteral("a"));
    // Still the one signal from the first half; a refused write does not announce itself as
    // remembered.
    EXPECT_EQ(done.count(), 1);
}

// The page holds copies of entries that can change underneath it. Pinning and saving must
// therefore work on the stored row: writing back the page's copy would revive a deleted entry or
// undo new tags.
TEST_F(MemoryPageLive, PinAndEditOfAStaleCardNeverBringBackOrRevertTheStoredEntry) {
    auto forgotten = remember(Caller::human(), "soon forgotten", MemoryScope::company, std::nullopt);
    auto retagged = remember(Caller::human(), "soon retagged", MemoryScope::company, std::nullopt);
    auto p = page();
    ASSERT_EQ(p->rows().size(), 2u);
    // The editor is open and filled before the entry changes, so the draft belongs to the older
    // copy.
    p->beginEdit(QString::fromStdString(retagged.id));
    p->setDraft(QString::fromStdString(retagged.id), "  the CEO's words \n");

    // An agent forgets one and retags the other while the page still shows the old copies.
    office_->call([&](OfficeService& s) { s.forget(Caller::human(), forgotten.id, "outdated"); });
    // Changes the tags and the importance straight in the database and leaves the text alone, so
    // the save below has something to lose if it writes more than the text.
    office_->write([&](Connection& c) {
        auto e = *Q::byId<MemoryEntry>(c, retagged.id);
        e.tags = {"ops"};
        e.importance = 1;
        c.update(e);
    });
    // The card may still look like a live, unpinned entry, while its row is already marked
    // deleted.
    p->togglePin(QString::fromStdString(forgotten.id));
    p->save(QString::fromStdString(retagged.id));
    // The stored text can reach the page before the save's own completion closes the editor.
    ASSERT_TRUE(waitUntil([&] {
        // The rows are checked before card() is dereferenced, and the text is expected without its
        // outer spaces and line break.
        return p->rows().size() == 1 && p->rows()[0].body == "the CEO's words" && !card(*p, retagged.id)->editing;
    }));
    // Still deleted and still unpinned: the pin changed nothing in a forgotten entry.
    auto gone = stored(forgotten.id);
    EXPECT_TRUE(gone.deletedAt);
    EXPECT_FALSE(gone.pinned);
    auto kept = stored(retagged.id);
    // The tags and the importance set meanwhile survive next to the CEO's new text.
    EXPECT_EQ(kept.tags, std::vector<std::string>{"ops"});
    EXPECT_EQ(kept.importance, 1);
}

// The draft is one character over the limit of 1000. The page lets it be sent, and it is the
// office that refuses.
TEST_F(MemoryPageLive, ARefusedEditKeepsTheEditorAndTheDraft) {
    auto e = remember(Caller::human(), "short", MemoryScope::company, std::nullopt);
    auto p = page();
    QString id = QString::fromStdString(e.id);
    p->beginEdit(id);
    EXPECT_EQ(p->draft(id), QStringLiteral("short"));
    EXPECT_TRUE(card(*p, e.id)->editing);
    QString tooLong(1001, 'y');
    p->setDraft(id, tooLong);
    p->save(id);
    // Waits for the card to stop being busy as well as for the report, so the state checked next
    // is the settled one.
    ASSERT_TRUE(waitUntil([&] { return !office_->reports.empty() && !card(*p, e.id)->busy; }));
    EXPECT_EQ(office_->reports.back(), "Keep memories under 1000 characters; split into several entries.");
    EXPECT_TRUE(card(*p, e.id)->editing);
    EXPECT_EQ(p->draft(id), tooLong);
    EXPECT_EQ(stored(e.id).body, "short");

    // Blank drafts are not sent; Cancel drops the draft and the next edit starts from the stored text.
    p->setDraft(id, " \n ");
    // A draft of spaces and line breaks only. With the office drained, the count of reports is
    // still the one from the refusal above, so nothing was sent.
    p->save(id);
    ASSERT_TRUE(office_->drain());
    EXPECT_EQ(office_->reports.size(), 1u);
    // Dropping the draft matters for the next edit: if it were kept, the editor would open on the
    // blank text and not on "short".
    p->cancelEdit(id);
    EXPECT_FALSE(card(*p, e.id)->editing);
    p->beginEdit(id);
    EXPECT_EQ(p->draft(id), QStringLiteral("short"));
}

// Escape leaves an editor only when that throws nothing typed away.
TEST_F(MemoryPageLive, LeavingAnEditorClosesItOnlyWhenNothingTypedWouldBeLost) {
    auto e = remember(Caller::human(), "Deploys on Tuesdays", MemoryScope::company, std::nullopt);
    auto p = page();
    const QString id = QString::fromStdString(e.id);
    struct Case {
        const char* what;
        QString draft;
        bool closes;
    };
    // The draft is compared with the stored text exactly, without trimming: one space added at the
    // end already counts as typed and keeps the editor open. Emptying it counts as a change too.
    for (const auto& c : {Case{"untouched", "Deploys on Tuesdays", true}, Case{"changed", "Deploys on Fridays", false},
                          Case{"emptied", "", false}, Case{"a space added", "Deploys on Tuesdays ", false}}) {
        SCOPED_TRACE(c.what);
        p->beginEdit(id);
        p->setDraft(id, c.draft);
        EXPECT_EQ(p->leaveEdit(id), c.closes);
        EXPECT_EQ(card(*p, e.id)->editing, !c.closes);
        // Closing clears the draft; staying open keeps it to the letter.
        EXPECT_EQ(p->draft(id), c.closes ? QString() : c.draft);
        // Closes the editor where leaveEdit() left it open, so the next case starts from a fresh
        // one.
        p->cancelEdit(id);
    }

    struct ComposerCase {
        const char* what;
        QString text, tags;
        bool closes;
    };
    // A new memory has no stored text to compare with, so anything in the text or the tags holds
    // the composer open; tags alone are enough.
    for (const auto& c : {ComposerCase{"empty", "", "", true}, ComposerCase{"text", "Builds on the big runner", "", false},
                          ComposerCase{"tags only", "", "ci", false}}) {
        SCOPED_TRACE(c.what);
        p->setComposing(true);
        p->setText(c.text);
        p->setTags(c.tags);
        EXPECT_EQ(p->leaveComposer(), c.closes);
        EXPECT_EQ(p->composing(), !c.closes);
        EXPECT_EQ(p->text(), c.text);
        EXPECT_EQ(p->tags(), c.tags);
        p->setComposing(false);
    }
    // Leaving is never a save: after all the cases the stored text is the one it began with.
    EXPECT_EQ(stored(e.id).body, "Deploys on Tuesdays");
}

// Deleting takes two steps: requestDelete() only marks the entry as pending, and confirmDelete()
// carries it out. The cancelled round comes first, to show that a request alone deletes nothing.
TEST_F(MemoryPageLive, DeletingForgetsAsTheCeoWithTheReason) {
    auto e = remember(Caller::human(), "delete me", MemoryScope::company, std::nullopt);
    auto p = page();
    p->requestDelete(QString::fromStdString(e.id));
    EXPECT_EQ(p->pendingDelete().toStdString(), e.id);
    p->cancelDelete();
    EXPECT_EQ(p->pendingDelete(), QString());
    EXPECT_FALSE(stored(e.id).deletedAt);
    p->requestDelete(QString::fromStdString(e.id));
    p->confirmDelete();
    ASSERT_TRUE(waitUntil([&] { return p->empty(); }));
    EXPECT_EQ(p->emptyTitle(), QStringLiteral("Nothing remembered yet"));
    EXPECT_TRUE(stored(e.id).deletedAt);
    // The audit log tells who forgot what and why. One row is expected, as the cancelled request
    // must not have left one.
    auto audit = office_->read([&](Connection& c) {
        return c.fetchAll<AuditLog>("SELECT * FROM audit_log WHERE action = 'forget'", {});
    });
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit[0].actor, "ceo");
    // The entry's text, a dash and the page's fixed reason are joined into one string.
    EXPECT_EQ(audit[0].data, "delete me \u2014 Removed by CEO");
}

// The three calls go from nothing on disk to the folder alone and then to the file, and each
// reveals the most exact thing that exists.
TEST_F(MemoryPageLive, RevealShowsTheFileOrItsFolderOrSaysItIsNotWrittenYet) {
    // Not handed to the page: while this object lives, reveals end up in its list.
    FakeDesktop desktop;
    auto p = page();
    p->setScopeKey(QString::fromStdString("employee:" + ada_.id));
    auto file = office_->paths().personMemoryFile(company_.slug, ada_.slug);
    std::error_code ec;
    // The folder is removed as well as the file, since a folder left behind would be revealed in
    // place of the message. With an error code the call doesn't throw.
    std::filesystem::remove_all(file.parent_path(), ec);

    p->reveal();
    ASSERT_TRUE(waitUntil([&] { return office_->reports.size() == 1; }));
    EXPECT_EQ(office_->reports[0], MemoryPage::revealMissing);
    EXPECT_TRUE(desktop.revealed.empty());

    std::filesystem::create_directories(file.parent_path());
    p->reveal();
    ASSERT_TRUE(waitUntil([&] { return desktop.revealed.size() == 1; }));
    // Only the folder exists now, so it stands in for the file.
    EXPECT_EQ(desktop.revealed[0].toStdString(), file.parent_path().string());

    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // on disk before reveal() looks for it.
    std::ofstream(file) << "- a note\n";
    p->reveal();
    ASSERT_TRUE(waitUntil([&] { return desktop.revealed.size() == 2; }));
    EXPECT_EQ(desktop.revealed[1].toStdString(), file.string());

    // An owner the snapshot doesn't hold: nothing happens.
    p->setScopeKey("employee:nobody");
    p->reveal();
    ASSERT_TRUE(office_->drain());
    // Both counts are unchanged: an unknown owner neither opens anything nor gets the message for
    // a missing file.
    EXPECT_EQ(desktop.revealed.size(), 2u);
    EXPECT_EQ(office_->reports.size(), 1u);
}

// This app model shares the office but never enters a workspace. The page() helper can't be used,
// because it waits for a load that never comes here.
TEST_F(MemoryPageLive, WithoutAWorkspaceThePageShowsNothingAndNoEmptyState) {
    auto settings = std::make_unique<AppSettings>(QString::fromStdString((dir_.path() / "other.ini").string()));
    AppServices services;
    services.office = office_;
    services.timers = timers_;
    AppModel bare(std::move(services), *settings, StartEnvironment{});
    MemoryPageModel p(&bare, office_.get());
    ASSERT_TRUE(office_->drain());
    EXPECT_FALSE(p.loaded());
    // There are no rows, yet empty() is false: it needs a finished load, so "Nothing remembered
    // yet" is not claimed about a workspace that isn't open.
    EXPECT_FALSE(p.empty());
    EXPECT_TRUE(p.rows().empty());
    p.setComposing(true);
    p.setText("nowhere");
    // With no workspace to store into, the call does nothing: the composer stays open and no
    // report is made.
    p.remember();
    ASSERT_TRUE(office_->drain());
    EXPECT_TRUE(p.composing());
    EXPECT_TRUE(office_->reports.empty());
}

} // namespace
} // namespace didid::test
