// The memory tab of an employee's page over the fake office (a real database file, no
// engine): the shelves and their counts, rows kept by id, teaching a memory, and a row's
// pin, edit and forget, whose writes keep what changed meanwhile and whose failures keep
// what the CEO typed.

#include "ui/FakeOffice.h"
#include "ui/UiTestSupport.h"

#include "agent/office/OfficeService.h"
#include "core/query/Q.h"
#include "core/text/TextUtil.h"
#include "ui/employee/MemoryTab.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>

namespace didid::test {
namespace {

using Bodies = std::vector<std::string>;

// A workspace "Acme" with the chief of staff Mara and Ada, two projects (App, in view,
// and Site), and Ada's memory tab.
class MemoryTabPage : public ::testing::Test {
protected:
    // The order matters: Ada can only be hired once the company exists, and the app model enters
    // the workspace last, so its first snapshot can already hold both projects and both employees.
    void SetUp() override {
        office_ = std::make_shared<FakeOffice>();
        company_ = office_->call([&](OfficeService& s) {
            return s.createCompany("Acme", "", SpaceTheme::defaultTheme(), std::string("Mara"), "divozo-opus-5-5",
                                   "App", std::nullopt);
        });
        // Dereferenced without a check, so creating the company must have left it a default
        // project. The tests rely on that one being App.
        app_p_ = office_->read([&](Connection& c) { return Q::defaultProject(c, company_.id)->id; });
        site_ = office_->call(
            [&](OfficeService& s) { return s.createProject(company_.id, "Site", std::nullopt, std::nullopt, "").id; });
        HireSpec spec;
        spec.companyId = company_.id;
        spec.name = "Ada Lovelace";
        spec.title = "Engineer";
        spec.model = "divozo-opus-5-5";
        ada_ = office_->call([&](OfficeService& s) { return s.hire(spec, Caller::human(), false); });
        settings_ = std::make_unique<AppSettings>(QString::fromStdString((dir_.path() / "settings.ini").string()));
        AppServices services;
        services.office = office_;
        services.timers = std::make_shared<ManualUiTimers>();
        app_ = std::make_unique<AppModel>(std::move(services), *settings_, StartEnvironment{});
        app_->enterWorkspace(company_.id);
        // The snapshot may arrive after enterWorkspace returns, so the fixture waits for it. Two
        // employees are expected, Mara from createCompany and Ada from hire, plus a project in
        // view, which the project shelf needs. A failed ASSERT in SetUp keeps the test body from
        // running on a half-built office.
        ASSERT_TRUE(waitUntil([&] { return app_->snap().employees.size() == 2 && app_->currentProject(); }));
        // With exactly two employees in the snapshot, the one whose id is not Ada's has to be
        // Mara.
        for (const auto& e : app_->snap().employees)
            if (e.id != ada_.id) mara_ = e;
    }

    // Returns a tab that has finished its first load, so tests may read rows and counts straight
    // away. The check is an EXPECT because ASSERT macros need a function returning void. The model
    // takes raw pointers to the app model and the office; tests keep it in a local variable, so it
    // is destroyed before the fixture's members are.
    std::unique_ptr<MemoryTabModel> tab() {
        auto t = std::make_unique<MemoryTabModel>(app_.get(), office_.get());
        t->setEmployeeId(ada_.id);
        EXPECT_TRUE(waitUntil([&] { return t->loaded(); }));
        return t;
    }

    // Writes through the service and not through the tab, which lets a test play any author. The
    // owner must fit the scope: an employee id, a project id, or nullopt for the whole company.
    // Importance is fixed at 2.
    MemoryEntry remember(const Caller& by, const std::string& text, MemoryScope scope,
                         std::optional<std::string> owner, MemoryKind kind = MemoryKind::fact,
                         std::vector<std::string> tags = {}) {
        return office_->call([&](OfficeService& s) {
            return s.remember(by, text, kind, scope, tags, 2, company_.id, owner);
        });
    }
    // The id must exist, since the result is dereferenced unchecked. A forgotten entry can still
    // be read this way: tests look at its deletedAt and body afterwards.
    MemoryEntry stored(const std::string& id) {
        return office_->read([&](Connection& c) { return *Q::byId<MemoryEntry>(c, id); });
    }
    // Ada's own entries as stored, in the list's order.
    Bodies storedOwn() {
        return office_->read([&](Connection& c) {
            Bodies out;
            for (auto& e : Q::memories(c, company_.id, MemoryScope::employee, ada_.id)) out.push_back(e.body);
            return out;
        });
    }
    // Bodies of the shelf in view, top to bottom. Tests compare the whole list, so a wrong order
    // or an extra row fails as well as a missing one.
    static Bodies bodies(const MemoryTabModel& t) {
        Bodies out;
        for (const auto& r : t.rows()) out.push_back(r.body.toStdString());
        return out;
    }
    // Counts in chip order: own, project, workspace.
    static std::vector<int> chipCounts(const MemoryTabModel& t) {
        std::vector<int> out;
        for (const auto& c : t.shelfChips()) out.push_back(c.count);
        return out;
    }
    // Points into the tab's own rows, so callers use the result within one expression and don't
    // hold it across a change. Null when no row on screen has the id.
    const MemoryRowItem* row(const MemoryTabModel& t, const std::string& id) {
        for (const auto& r : t.rows())
            if (r.id.toStdString() == id) return &r;
        return nullptr;
    }

    // Members are destroyed in reverse order of declaration: app_ goes first, while settings_,
    // office_ and the folder they use still exist. Keep app_ last and dir_ first.
    TempDir dir_;
    std::shared_ptr<FakeOffice> office_;
    Company company_;
    std::string app_p_, site_;
    Employee ada_, mara_;
    std::unique_ptr<AppSettings> settings_;
    std::unique_ptr<AppModel> app_;
};

// Seeds entries that must be left out beside those that must be shown: one of Mara's own, one of
// the other project and one already forgotten.
TEST_F(MemoryTabPage, ShelvesShowTheirOwnMemoriesAndAllThreeCounts) {
    remember(Caller::human(), "ada own one", MemoryScope::employee, ada_.id);
    remember(Caller::employee(ada_.id), "ada own two", MemoryScope::employee, ada_.id, MemoryKind::lesson);
    remember(Caller::human(), "mara's own", MemoryScope::employee, mara_.id);
    remember(Caller::human(), "app convention", MemoryScope::project, app_p_);
    remember(Caller::human(), "site convention", MemoryScope::project, site_);
    remember(Caller::human(), "team one", MemoryScope::company, std::nullopt);
    remember(Caller::employee(mara_.id), "team two", MemoryScope::company, std::nullopt, MemoryKind::decision);
    auto gone = remember(Caller::human(), "team forgotten", MemoryScope::company, std::nullopt);
    office_->call([&](OfficeService& s) { s.forget(Caller::human(), gone.id, "x"); });

    auto t = tab();
    // Attached after the first load, so what it counts comes from the shelf switches, the project
    // change and the other writers' entries below.
    QSignalSpy resets(t->rowsModel(), &QAbstractItemModel::modelReset);
    EXPECT_EQ(bodies(*t), (Bodies{"ada own one", "ada own two"}));
    // Own is 2 because Mara's entry is not Ada's, project is 1 because Site is not in view, and
    // workspace is 2 because the third team entry was forgotten.
    EXPECT_EQ(chipCounts(*t), (std::vector<int>{2, 1, 2}));
    std::vector<std::string> labels;
    // The star marks the selected chip, so one comparison covers the wording, the order, and that
    // a new tab opens on the own shelf.
    for (const auto& c : t->shelfChips()) labels.push_back(c.label.toStdString() + (c.selected ? "*" : ""));
    EXPECT_EQ(labels, (std::vector<std::string>{"Ada's own*", "Project \u00b7 App", "Whole workspace"}));
    EXPECT_EQ(t->title(), "What Ada remembers");

    struct Step {
        const char* shelf;
        Bodies shown;
    };
    // An unknown shelf name leaves the shelf as it is. It is tried straight after "workspace" so
    // that staying put can be told from falling back to the own shelf.
    for (const auto& s : std::vector<Step>{{"project", {"app convention"}},
                                           {"workspace", {"team one", "team two"}},
                                           {"nonsense", {"team one", "team two"}},
                                           {"own", {"ada own one", "ada own two"}}}) {
        t->setShelf(s.shelf);
        EXPECT_TRUE(waitUntil([&] { return bodies(*t) == s.shown; })) << s.shelf << ": " << ::testing::PrintToString(bodies(*t));
    }

    // Another project in force: the project shelf follows it.
    t->setShelf("project");
    // Makes sure App's row is on screen before the project changes, so the next wait really sees
    // one project's memories replaced by the other's.
    ASSERT_TRUE(waitUntil([&] { return bodies(*t) == Bodies{"app convention"}; }));
    app_->selectProject(site_);
    EXPECT_TRUE(waitUntil([&] { return bodies(*t) == Bodies{"site convention"}; }));
    EXPECT_EQ(t->shelfChips()[1].label, QStringLiteral("Project \u00b7 Site"));
    EXPECT_EQ(t->explainer().toStdString(),
              "Everyone working on Site reads these: conventions, decisions and facts about the project.");

    // A change by any other writer shows up with every count.
    remember(Caller::employee(ada_.id), "site lesson", MemoryScope::project, site_, MemoryKind::lesson);
    remember(Caller::employee(ada_.id), "another own", MemoryScope::employee, ada_.id);
    // Own goes from 2 to 3 and Site's count from 1 to 2, while workspace stays at 2. Nothing is
    // called on the tab in between, so it has to notice the writes by itself, including the one
    // for a shelf that is not in view.
    EXPECT_TRUE(waitUntil([&] { return chipCounts(*t) == std::vector<int>{3, 2, 2}; }));
    EXPECT_EQ(bodies(*t), (Bodies{"site convention", "site lesson"}));
    // A model reset makes a view drop its rows and build them anew, losing what belongs to them.
    // Switching shelves and taking in new entries must therefore get by with changes to single
    // rows.
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(MemoryTabPage, RowsAreGroupedByKindPinnedFirstAndSearched) {
    auto fact = remember(Caller::human(), "Deploys go out on Tuesdays", MemoryScope::employee, ada_.id);
    auto how = remember(Caller::employee(ada_.id), "Run make release", MemoryScope::employee, ada_.id,
                        MemoryKind::procedure, {"ops"});
    auto lesson = remember(Caller::employee(mara_.id), "Check the logs first", MemoryScope::employee, ada_.id,
                           MemoryKind::lesson, {"ops"});
    // The memory file may store a tag with capitals.
    office_->write([&](Connection& c) {
        auto row = *Q::byId<MemoryEntry>(c, lesson.id);
        row.tags = {"ops", "Staging"};
        c.update(row);
    });
    auto fact2 = remember(Caller::human(), "The API key rotates monthly", MemoryScope::employee, ada_.id);
    // Newer by a second, whatever the clock's resolution.
    office_->write([&](Connection& c) {
        auto row = *Q::byId<MemoryEntry>(c, fact2.id);
        row.createdAt = fact.createdAt + std::chrono::seconds(1);
        c.update(row);
    });

    auto t = tab();
    // Fatal on purpose: the checks below index rows 0 to 3 directly.
    ASSERT_EQ(t->rows().size(), 4u);
    struct Shown {
        std::string body, group, meta, tags;
        bool first, last, firstGroup;
    };
    auto shown = [&] {
        std::vector<Shown> out;
        for (const auto& r : t->rows())
            out.push_back({r.body.toStdString(), r.groupTitle.toStdString(), r.meta.toStdString().substr(0, r.meta.toStdString().find(" \u00b7 ")),
                           r.tags.toStdString(), r.firstOfGroup, r.lastOfGroup, r.firstGroup});
        return out;
    };
    auto rows = shown();
    // Facts, newest first, then how-tos before lessons.
    EXPECT_EQ(rows[0].body, "The API key rotates monthly");
    EXPECT_EQ(rows[1].body, "Deploys go out on Tuesdays");
    EXPECT_EQ(rows[2].body, "Run make release");
    EXPECT_EQ(rows[3].body, "Check the logs first");
    EXPECT_EQ(rows[0].group, "Things to know");
    EXPECT_EQ(rows[2].group, "How things are done");
    EXPECT_EQ(rows[3].group, "Lessons learned");
    EXPECT_EQ(rows[0].meta, "Added by you");
    EXPECT_EQ(rows[2].meta, "Ada");
    // The lesson is on Ada's shelf, but Mara saved it, and the line names the author, not the
    // shelf's owner.
    EXPECT_EQ(rows[3].meta, "Mara");
    EXPECT_EQ(rows[3].tags, "#ops #Staging");
    EXPECT_EQ(rows[0].tags, "");
    // With two facts, row 0 opens the group and row 1 closes it. The how-to is alone in its group,
    // so it does both. firstGroup is true for both rows of the topmost group, not just for the
    // very first row.
    EXPECT_TRUE(rows[0].first && !rows[0].last && rows[0].firstGroup);
    EXPECT_TRUE(!rows[1].first && rows[1].last && rows[1].firstGroup);
    EXPECT_TRUE(rows[2].first && rows[2].last && !rows[2].firstGroup);
    EXPECT_EQ(t->rows()[0].groupCount, 2);

    // Pinning sorts the row first in its group, moved by id.
    QSignalSpy resets(t->rowsModel(), &QAbstractItemModel::modelReset);
    QSignalSpy removed(t->rowsModel(), &QAbstractItemModel::rowsRemoved);
    // This is the older fact, at index 1 so far, so the pin has to lift it over the newer one.
    t->togglePin(QString::fromStdString(fact.id));
    ASSERT_TRUE(waitUntil([&] { return t->rows()[0].body == "Deploys go out on Tuesdays" && t->rows()[0].pinned; }));
    // The group flags are worked out again after the move: the pinned row used to close the group
    // and now opens it, and the newer fact has become the last one.
    EXPECT_TRUE(t->rows()[0].firstOfGroup);
    EXPECT_FALSE(t->rows()[1].firstOfGroup);
    EXPECT_TRUE(t->rows()[1].lastOfGroup);

    // The search filters what was loaded; tags as stored.
    struct Search {
        const char* query;
        Bodies shown;
        bool empty;
    };
    // The typed text is trimmed and lowercased, then looked for anywhere in a body or tag. " OPS "
    // becomes "ops" and finds two entries by their tag; "taging" finds the end of "Staging". A
    // query of blanks filters nothing, so all four rows return, the pinned one still on top.
    for (const auto& s : std::vector<Search>{
             // Tags are compared as stored: the lowercased text never meets "Staging".
             {"STAGING", {}, true},
             {"taging", {"Check the logs first"}, false},
             {" OPS ", {"Run make release", "Check the logs first"}, false},
             {"tuesday", {"Deploys go out on Tuesdays"}, false},
             {"   ", {"Deploys go out on Tuesdays", "The API key rotates monthly", "Run make release",
                     "Check the logs first"}, false},
         }) {
        // No wait is needed here: the filter works on rows already loaded and is done when
        // setQuery returns.
        t->setQuery(s.query);
        EXPECT_EQ(bodies(*t), s.shown) << s.query;
        EXPECT_EQ(t->empty(), s.empty) << s.query;
    }
    t->setQuery("STAGING");
    // The title quotes the query as typed, capitals included, although the search itself uses
    // lowercased text. The hint about adding memories would be out of place under a search, so it
    // is empty.
    EXPECT_EQ(t->emptyTitle(), QStringLiteral("Nothing matches \u201cSTAGING\u201d"));
    EXPECT_EQ(t->emptyHint(), QString());
    t->setQuery("");
    // Neither the pin nor the run of searches, including the one that emptied the list, may reset
    // the model.
    EXPECT_EQ(resets.count(), 0);
    (void)how;
    (void)lesson;
    (void)fact2;
    EXPECT_TRUE(office_->reports.empty());
}

TEST_F(MemoryTabPage, TeachingStoresByShelfAndARefusalKeepsTheText) {
    auto t = tab();
    EXPECT_TRUE(t->empty());
    EXPECT_EQ(t->emptyTitle(), QStringLiteral("Nothing here yet"));
    // The chips are there with zeros even when no shelf has an entry.
    EXPECT_EQ(chipCounts(*t), (std::vector<int>{0, 0, 0}));

    struct Case {
        const char* shelf;
        const char* kind;
        std::string typed;
        MemoryScope scope;
        std::optional<std::string> owner;
    };
    // One case for each shelf, each with the scope and owner the stored entry must get. The first
    // text carries blanks and a line break at its ends, which must not be stored.
    std::vector<Case> cases = {
        {"own", "fact", "  Deploys go out on Tuesdays \n", MemoryScope::employee, ada_.id},
        {"project", "procedure", "Run the linter first", MemoryScope::project, app_p_},
        {"workspace", "decision", "We ship weekly", MemoryScope::company, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shelf);
        t->setShelf(c.shelf);
        t->setKind(c.kind);
        t->setNewText(QString::fromStdString(c.typed));
        ASSERT_TRUE(t->canRemember());
        t->add();
        // The shelf just chosen shows the new entry (not the last shelf's row still on screen).
        ASSERT_TRUE(waitUntil([&] {
            // The box empties once the store has succeeded; the refusal further down leaves it
            // filled. Each shelf starts empty, so exactly one row is expected.
            return t->newText().isEmpty() && t->rows().size() == 1 &&
                   t->rows()[0].body.toStdString() == trimmed(c.typed);
        }));
        auto id = t->rows()[0].id.toStdString();
        // Read back from the database, so the checks below are about what was stored and not about
        // the tab's copy.
        auto e = stored(id);
        EXPECT_EQ(e.body, trimmed(c.typed));
        EXPECT_EQ(e.scope, c.scope);
        EXPECT_EQ(e.ownerId, c.owner);
        EXPECT_EQ(std::string(toString(e.kind)), c.kind);
        // The shelf, the kind and the text come from the CEO. The rest is supplied by the tab: a
        // human author, importance 2 and no tags.
        EXPECT_EQ(e.authorKind, ActorKind::human);
        EXPECT_EQ(e.importance, 2);
        EXPECT_TRUE(e.tags.empty());
        // The kind stays as chosen.
        EXPECT_EQ(t->kind().toStdString(), c.kind);
    }
    EXPECT_TRUE(waitUntil([&] { return chipCounts(*t) == std::vector<int>{1, 1, 1}; }));

    // Blank text is no memory: nothing is sent and the text stays as typed.
    t->setShelf("own");
    t->setNewText(" \n ");
    EXPECT_FALSE(t->canRemember());
    t->add();
    // When nothing should happen there is no result to wait for, so the office is drained before
    // the text is checked.
    ASSERT_TRUE(office_->drain());
    EXPECT_EQ(t->newText(), QStringLiteral(" \n "));

    // Over 1000 characters: refused, told, and the text stays for the CEO to split.
    QString tooLong = QString(1001, QLatin1Char('m'));
    t->setNewText(tooLong);
    t->add();
    ASSERT_TRUE(waitUntil([&] { return office_->reports.size() == 1; }));
    EXPECT_EQ(office_->reports[0], "Keep memories under 1000 characters; split into several entries.");
    // The report alone doesn't prove that the tab is done with the refusal, so the office is
    // drained before checking that the text is still there.
    ASSERT_TRUE(office_->drain());
    EXPECT_EQ(t->newText(), tooLong);
    // The one entry is the Tuesday text from the first case; the refused text left nothing behind.
    EXPECT_EQ(storedOwn().size(), 1u);

    // 1000 characters are stored.
    t->setNewText(QString(1000, QLatin1Char('m')));
    t->add();
    // The limit is inclusive: 1000 characters pass where 1001 were refused. The two entries are
    // the Tuesday text and this one.
    ASSERT_TRUE(waitUntil([&] { return t->newText().isEmpty() && storedOwn().size() == 2; }));
}

// Remember pressed again while the last one is still being stored: nothing the CEO sent
// is lost, and the same text pressed twice is stored once.
TEST_F(MemoryTabPage, RememberPressedWhileAStoreRunsIsStoredAfterIt) {
    auto t = tab();
    // Both pool threads held, so the first store waits until the presses are made.
    std::promise<void> release;
    // A shared future, because several pool threads wait for the same release and a plain future
    // can only be consumed once.
    std::shared_future<void> held = release.get_future().share();
    std::atomic<int> holding{0};
    // One blocker for each pool thread, so no thread is free to run the tab's store.
    for (int i = 0; i < FakeOffice::kBlockingThreads; ++i)
        asio::post(office_->runtime().blockingPool(), [held, &holding] {
            ++holding;
            held.wait();
        });
    // Posting isn't enough: until every blocker is running, a store could still slip onto a free
    // thread and finish between the presses.
    ASSERT_TRUE(waitUntil([&] { return holding == FakeOffice::kBlockingThreads; }));

    t->setNewText(QStringLiteral("Deploys go out on Tuesdays"));
    t->add();
    // Pressed again with the same text while the first store is pending: this must not add a
    // second entry.
    t->add();
    t->setNewText(QStringLiteral("Reviews happen on Fridays"));
    // Different text, so this press counts and has to be kept until the first store is through.
    t->add();
    release.set_value();
    ASSERT_TRUE(waitUntil([&] { return t->newText().isEmpty() && t->rows().size() == 2; }));
    // Gives a mistaken third store the chance to land before the entries are read.
    ASSERT_TRUE(office_->drain());
    Bodies own = storedOwn();
    // Sorted because this test is about which texts were stored, not about their order. Three
    // presses give two entries.
    std::sort(own.begin(), own.end());
    EXPECT_EQ(own, (Bodies{"Deploys go out on Tuesdays", "Reviews happen on Fridays"}));
    EXPECT_TRUE(office_->reports.empty());
}

// The tab's copy of an entry is older than the stored row when the employee or the memory
// file changed it just now; pinning or saving from that copy must not undo the change.
TEST_F(MemoryTabPage, PinAndSaveKeepWhatChangedAfterTheTabRead) {
    auto e = remember(Caller::employee(ada_.id), "as first written", MemoryScope::employee, ada_.id,
                      MemoryKind::fact, {"ops"});
    // Loaded before the rewrite below, so the tab holds "as first written" while the database
    // moves on.
    auto t = tab();
    ASSERT_EQ(bodies(*t), Bodies{"as first written"});
    auto id = QString::fromStdString(e.id);

    // The employee rewrites it; the tab has not heard yet when the CEO pins.
    office_->call([&](OfficeService& s) { s.editMemory(e.id, "rewritten by Ada"); });
    t->togglePin(id);
    ASSERT_TRUE(waitUntil([&] { return stored(e.id).pinned; }));
    // Only the pin may differ. Writing the tab's whole copy back would have restored the first
    // text.
    EXPECT_EQ(stored(e.id).body, "rewritten by Ada");
    // The tab catches up with both changes, Ada's new text and its own pin.
    ASSERT_TRUE(waitUntil([&] { return bodies(*t) == Bodies{"rewritten by Ada"} && t->rows()[0].pinned; }));

    // The CEO edits; the file changes tags and importance before the save.
    t->beginEdit(id);
    t->setEditText("  the CEO's words \n");
    // Changes the row directly while the editor is open, between what the tab read and what it is
    // about to save.
    office_->write([&](Connection& c) {
        auto row = *Q::byId<MemoryEntry>(c, e.id);
        row.tags = {"deploy"};
        row.importance = 1;
        c.update(row);
    });
    t->save();
    ASSERT_TRUE(waitUntil([&] { return t->editingId().isEmpty(); }));
    // The saved row combines three sources: the trimmed text from the editor, the tags and
    // importance the file wrote meanwhile ("ops" to "deploy", 2 to 1), and the pin set earlier.
    auto after = stored(e.id);
    EXPECT_EQ(after.body, "the CEO's words");
    EXPECT_EQ(after.tags, std::vector<std::string>{"deploy"});
    EXPECT_EQ(after.importance, 1);
    EXPECT_TRUE(after.pinned);
    EXPECT_TRUE(office_->reports.empty());
}

TEST_F(MemoryTabPage, EditModeIsOneRowAtATimeAndARefusedSaveKeepsTheEditor) {
    auto a = remember(Caller::human(), "first", MemoryScope::employee, ada_.id);
    auto b = remember(Caller::human(), "second", MemoryScope::employee, ada_.id);
    auto t = tab();
    auto ida = QString::fromStdString(a.id), idb = QString::fromStdString(b.id);

    t->beginEdit(ida);
    EXPECT_EQ(t->editingId(), ida);
    EXPECT_EQ(t->editText(), QStringLiteral("first"));
    EXPECT_TRUE(row(*t, a.id)->editing);
    t->setEditText("unsaved change");
    // Another row's Edit drops the first edit unsaved.
    t->beginEdit(idb);
    EXPECT_EQ(t->editingId(), idb);
    EXPECT_EQ(t->editText(), QStringLiteral("second"));
    // The editing flag has to move along with editingId, or two rows would show an editor at once.
    EXPECT_FALSE(row(*t, a.id)->editing);
    EXPECT_TRUE(row(*t, b.id)->editing);
    // Cancel drops the buffer; the next edit starts from the stored text.
    t->setEditText("dropped");
    t->cancelEdit();
    EXPECT_EQ(t->editingId(), QString());
    t->beginEdit(idb);
    // The buffer is filled anew from the entry, so "dropped" does not come back.
    EXPECT_EQ(t->editText(), QStringLiteral("second"));

    // A blank buffer stores nothing and stays open.
    t->setEditText(" \n\t ");
    t->save();
    ASSERT_TRUE(office_->drain());
    EXPECT_EQ(t->editingId(), idb);
    EXPECT_EQ(stored(b.id).body, "second");

    // A refused save keeps the editor open with the CEO's text, and tells why.
    QString tooLong(1001, QLatin1Char('x'));
    t->setEditText(tooLong);
    t->save();
    ASSERT_TRUE(waitUntil([&] { return office_->reports.size() == 1; }));
    EXPECT_EQ(office_->reports[0], "Keep memories under 1000 characters; split into several entries.");
    ASSERT_TRUE(office_->drain());
    // The editor closes only after a successful save; closing it here would throw away the text
    // the CEO has to shorten.
    EXPECT_EQ(t->editingId(), idb);
    EXPECT_EQ(t->editText(), tooLong);

    // Forgotten meanwhile: the save is refused as not found and the editor stays.
    office_->call([&](OfficeService& s) { s.forget(Caller::employee(ada_.id), b.id, "x"); });
    t->setEditText("late");
    t->save();
    ASSERT_TRUE(waitUntil([&] { return office_->reports.size() == 2; }));
    // Reports pile up over the test, so the second refusal is at index 1, behind the one about the
    // length.
    EXPECT_EQ(office_->reports[1], "No memory " + b.id + ".");
    // Forgetting marks the row as deleted and does not remove it. The late save must neither
    // revive the entry nor change its text.
    EXPECT_TRUE(stored(b.id).deletedAt);
    EXPECT_EQ(stored(b.id).body, "second");

    // A stored save closes the editor.
    t->beginEdit(ida);
    t->setEditText(" better \n");
    t->save();
    // One row is left: the second entry was forgotten above and is gone from the list.
    ASSERT_TRUE(waitUntil([&] { return t->editingId().isEmpty() && bodies(*t) == Bodies{"better"}; }));
}

// Escape ends an edit only when that throws nothing typed away.
TEST_F(MemoryTabPage, LeavingAnEditEndsItOnlyWhenNothingTypedWouldBeLost) {
    auto a = remember(Caller::human(), "first", MemoryScope::employee, ada_.id);
    auto t = tab();
    const auto id = QString::fromStdString(a.id);
    struct Case {
        const char* what;
        QString buffer;
        bool ends;
    };
    // The buffer is compared with the entry's text "first". Clearing it counts as a change too, so
    // an emptied editor stays open.
    for (const auto& c : {Case{"untouched", "first", true}, Case{"changed", "first draft", false},
                          Case{"emptied", "", false}}) {
        SCOPED_TRACE(c.what);
        t->beginEdit(id);
        t->setEditText(c.buffer);
        // Returns whether the edit is over. On false the editor, the row's flag and the buffer
        // must all be as they were.
        EXPECT_EQ(t->leaveEdit(), c.ends);
        EXPECT_EQ(t->editingId(), c.ends ? QString() : id);
        EXPECT_EQ(row(*t, a.id)->editing, !c.ends);
        EXPECT_EQ(t->editText(), c.ends ? QString() : c.buffer);
        // Closes the editor where leaving was refused, so the next case starts from the entry's
        // text. In the untouched case the edit has already ended.
        t->cancelEdit();
    }
    // With no edit open there is nothing to lose, so leaving succeeds.
    EXPECT_TRUE(t->leaveEdit());
    EXPECT_EQ(stored(a.id).body, "first");
}

TEST_F(MemoryTabPage, ForgetRemovesTheRowAndRecordsTheReason) {
    auto a = remember(Caller::human(), "keep", MemoryScope::employee, ada_.id);
    auto b = remember(Caller::human(), "drop", MemoryScope::employee, ada_.id);
    auto t = tab();
    QSignalSpy resets(t->rowsModel(), &QAbstractItemModel::modelReset);
    t->forget(QString::fromStdString(b.id));
    ASSERT_TRUE(waitUntil([&] { return bodies(*t) == Bodies{"keep"}; }));
    // The row is gone from the tab but stays in the database with its deletion time.
    EXPECT_TRUE(stored(b.id).deletedAt);
    auto audit = office_->read([&](Connection& c) {
        std::string data;
        // Each matching row overwrites data, so the last one would win; this test forgets a single
        // entry, so there is just one.
        c.each("SELECT data FROM audit_log WHERE action = 'forget'", dbArgs(),
               [&](const Row& r) { data = std::get<std::string>(r.columns()[0].second); });
        return data;
    });
    // The audit text joins the forgotten body and the reason. The tab supplies the reason itself,
    // since forget takes only an id.
    EXPECT_EQ(audit, "drop \u2014 Removed by the CEO");
    EXPECT_EQ(chipCounts(*t)[0], 1);
    EXPECT_EQ(resets.count(), 0);
    (void)a;
}

TEST_F(MemoryTabPage, TheMirrorFileOfEachShelf) {
    auto t = tab();
    const auto& paths = office_->paths();
    struct Case {
        const char* shelf;
        std::filesystem::path file;
    };
    // The app model starts out with App in view, so the project path below is App's.
    auto project = *app_->currentProject();
    for (const auto& c : std::vector<Case>{
             {"own", paths.workspaceRoot / company_.slug / "people" / ada_.slug / "MEMORY.md"},
             {"project", paths.workspaceRoot / company_.slug / "projects" / project.slug / "PROJECT.md"},
             {"workspace", paths.workspaceRoot / company_.slug / "COMPANY.md"},
         }) {
        t->setShelf(c.shelf);
        // The path follows from the shelf at once, without waiting for its rows. Only the path is
        // compared; the test doesn't look for a file there.
        EXPECT_EQ(t->mirrorFile().toStdString(), c.file.string()) << c.shelf;
    }
}

} // namespace
} // namespace didid::test
