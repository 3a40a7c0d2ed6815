// The command palette: which rows a text lists and in which order, what the rows do, and
// the palette's state on a model over the office alone (seed, run, move, memory search,
// task creation).

#include "ui/FakeOffice.h"
#include "ui/UiTestSupport.h"

#include "agent/office/OfficeService.h"
#include "core/db/AppDatabase.h"
#include "core/model/Message.h"
#include "core/query/Q.h"
#include "core/templates/RoleTemplates.h"
#include "core/text/TextUtil.h"
#include "ui/palette/CommandBarModel.h"
#include "ui/palette/CommandItems.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace didid::test {
namespace {

using AK = CommandAction::Kind;

// Works byte by byte, so "Mara Quinn" becomes "mara-quinn". The cast to unsigned char is needed
// because std::tolower is undefined for negative values, which the bytes of "ë" may be where char
// is signed.
std::string lowercasedSlug(const std::string& name) {
    std::string s;
    for (char c : name)
        s += c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Without an explicit slug the employee gets one derived from the name, so the "@ima-ma" case can
// address a person who was only given "Ima Ma".
Employee person(std::string id, std::string name, std::string title, std::string slug = {}) {
    Employee e;
    e.id = std::move(id);
    e.name = std::move(name);
    e.title = std::move(title);
    // Reads e.name and not the parameter, because name has already been moved from two lines
    // above.
    e.slug = slug.empty() ? lowercasedSlug(e.name) : std::move(slug);
    return e;
}


WorkTask task(std::string id, std::string key, std::string title, TaskStatus status = TaskStatus::todo,
              std::optional<std::string> assignee = std::nullopt) {
    WorkTask w;
    w.id = std::move(id);
    w.key = std::move(key);
    w.title = std::move(title);
    w.status = status;
    w.assigneeId = std::move(assignee);
    return w;
}

InboxItem inbox(std::string id, std::string title, InboxKind kind = InboxKind::question) {
    InboxItem i;
    i.id = std::move(id);
    i.title = std::move(title);
    i.kind = kind;
    return i;
}

// A small office: two projects (the first current), three workspaces (the first open).
struct Office {
    // source points into snap, and its name callback captures this, so an Office has to stay where
    // it was built. A copy would go on reading the first one's snapshot.
    CompanySnapshot snap;
    CommandSource source;

    Office() {
        Project a;
        a.id = "pa";
        a.name = "App";
        Project b;
        b.id = "pb";
        b.name = "Website";
        snap.projects = {a, b};
        snap.employees = {person("e1", "Mara Quinn", "Chief of Staff"), person("e2", "Marcus Bell", "Engineer"),
                          person("e3", "Ana Inbody", "Designer"), person("e4", "Tom Lee", "Inbound Sales"),
                          person("e5", "Zoë Ray", "Writer"), person("e6", "Ed Fox", "Analyst"),
                          person("e7", "Kim Yu", "Researcher"), person("e8", "Lou Ng", "Marketer"),
                          person("e9", "Ima Ma", "Engineer")};
        // Only Marcus gets a status line and a working status. The subtitle test relies on them
        // for "Engineer · Working · Fixing the build".
        snap.employees[1].statusLine = "Fixing the build";
        snap.employees[1].status = EmployeeStatus::working;
        // The three tasks cover the three assignee cases: a known person, nobody, and the id
        // "ghost", which no employee has.
        snap.tasks = {task("t1", "KQ-1", "Clean the inbox rules", TaskStatus::inProgress, "e2"),
                      task("t2", "KQ-2", "Write release notes"), task("t3", "KQ-3", "Gone person's task",
                                                                          TaskStatus::done, "ghost")};
        snap.projects[0].companyId = "c1";
        Company c1, c2, c3;
        c1.id = "c1";
        c1.name = "Kestrel";
        c2.id = "c2";
        c2.name = "Side Quest";
        c3.id = "c3";
        c3.name = "Consulting";
        source.snap = &snap;
        // A pointer to an element of snap.projects, so a test must not add to or clear that vector
        // while the pointer is in use. Tests that need no current project set the pointer to null
        // instead.
        source.currentProject = &snap.projects[0];
        source.companies = {c1, c2, c3};
        source.selectedCompanyId = "c1";
        source.projectInbox = {inbox("i1", "Inbox zero by Friday?"), inbox("i2", "Approve the budget", InboxKind::approval)};
        // Looks the id up on each call, so it follows later changes to snap.employees. An unknown
        // id such as "ghost" turns into "Former employee".
        source.name = [this](const std::string& id) {
            if (auto e = snap.employee(id)) return e->name;
            return std::string("Former employee");
        };
    }
};

std::vector<std::string> rowIds(const std::vector<CommandItem>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows)
        out.push_back(r.id);
    return out;
}

// The ids of the commands that are listed whatever the office holds, in display order. Rows for
// projects, workspaces and people come after these 17, so a new command has to be entered here at
// its exact place.
const std::vector<std::string> kFixed = {"go-inbox", "go-floor", "go-org",  "go-board",   "go-git",     "go-memory",
                                         "go-routines", "go-docs", "hire", "newtask",    "theme",      "newco",
                                         "newproject",  "workspaces", "sidebar", "settings", "quit"};

// The whole list is compared, order included: 17 fixed commands, one other project, two other
// workspaces and the first six of nine people, 26 rows in all. The current project "pa" and the
// open workspace "c1" are left out because there is nothing to switch to.
TEST(CommandRowsTest, EmptyTextListsCommandsOtherProjectsOtherWorkspacesAndSixPeople) {
    Office o;
    auto expected = kFixed;
    for (const char* id : {"pr-pb", "co-c2", "co-c3", "p-e1", "p-e2", "p-e3", "p-e4", "p-e5", "p-e6"})
        expected.push_back(id);
    EXPECT_EQ(rowIds(CommandRows::items("", o.source)), expected);
    // Only blanks is the empty text too.
    EXPECT_EQ(rowIds(CommandRows::items(" \t\u3000", o.source)), expected);

    // No current project or workspace: every project and workspace gets a row.
    o.source.currentProject = nullptr;
    // With neither a current project nor a selected workspace there is nothing to leave out, so
    // "pr-pa" and "co-c1" appear as well.
    o.source.selectedCompanyId.reset();
    auto all = rowIds(CommandRows::actions(o.source));
    // Skips the fixed commands by their count and compares the rest. actions() yields no people,
    // so the list ends with the workspaces.
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(kFixed.size()), all.end()),
              (std::vector<std::string>{"pr-pa", "pr-pb", "co-c1", "co-c2", "co-c3"}));
}

// Matching ignores case and looks for the text anywhere in a field. "inb" finds Ana Inbody by
// name, Tom Lee by his title "Inbound Sales" and t1 by "Clean the inbox rules". The order is that
// of the source and not of match quality.
TEST(CommandRowsTest, SearchKeepsSourceOrderAndLimits) {
    Office o;
    MemoryEntry m;
    m.id = "m1";
    m.body = "Inbox rules live in the wiki";
    m.kind = MemoryKind::procedure;
    m.scope = MemoryScope::department;
    // items() takes the hits as given and doesn't match them against the text again. That is why
    // "m-m1" closes every expected list, even for "kq-2", which its body doesn't contain.
    o.source.memoryHits = {m};
    struct Case {
        const char* query;
        std::vector<std::string> expected;
    };
    // The "open " case also shows that subtitles are left out: the inbox row's subtitle is "2
    // open", yet "go-inbox" isn't among the results.
    for (const auto& c : std::vector<Case>{
             // Titles of commands, people by name or title, tasks by key or title, inbox
             // by title, then every memory hit.
             {"inb", {"go-inbox", "p-e3", "p-e4", "t-t1", "i-i1", "m-m1"}},
             {"  INB ", {"go-inbox", "p-e3", "p-e4", "t-t1", "i-i1", "m-m1"}},
             {"kq-2", {"t-t2", "m-m1"}},
             {"zoë", {"p-e5", "m-m1"}},
             {"ZOË", {"p-e5", "m-m1"}},
             // No folding of diacritics, no fuzzy match, subtitles never searched.
             {"zoe", {"m-m1"}},
             {"gtinbox", {"m-m1"}},
             {"project", {"newproject", "m-m1"}},
             {"switch", {"pr-pb", "m-m1"}},
             {"open ", {"co-c2", "co-c3", "m-m1"}},
         }) {
        EXPECT_EQ(rowIds(CommandRows::items(c.query, o.source)), c.expected) << c.query;
    }
}

// Twelve matches of each kind exceed every limit, so each count shows the limit itself: 8 people,
// 6 tasks and 4 inbox items. Each kind is cut on its own, so many people can't crowd out the
// tasks.
TEST(CommandRowsTest, PeopleTasksAndInboxAreCutToTheirLimits) {
    Office o;
    o.snap.employees.clear();
    o.snap.tasks.clear();
    o.source.projectInbox.clear();
    for (int i = 0; i < 12; ++i) {
        auto n = std::to_string(i);
        o.snap.employees.push_back(person("e" + n, "Zed " + n, "Crew"));
        o.snap.tasks.push_back(task("t" + n, "KQ-" + n, "Zed work " + n));
        o.source.projectInbox.push_back(inbox("i" + n, "Zed asks " + n));
    }
    auto rows = CommandRows::items("zed", o.source);
    auto count = [&](CommandItem::Kind k) {
        return std::count_if(rows.begin(), rows.end(), [&](const CommandItem& r) { return r.kind == k; });
    };
    EXPECT_EQ(count(CommandItem::Kind::person), 8);
    EXPECT_EQ(count(CommandItem::Kind::task), 6);
    EXPECT_EQ(count(CommandItem::Kind::inbox), 4);
    // No command title contains "zed", so the first person leads the list. Numbering starts at 0,
    // which makes "i-i3" the fourth and last inbox item let through.
    EXPECT_EQ(rows.front().id, "p-e0");
    EXPECT_EQ(rows.back().id, "i-i3");
    // With no text only six people follow the commands.
    auto empty = CommandRows::items("", o.source);
    EXPECT_EQ(std::count_if(empty.begin(), empty.end(),
                            [](const CommandItem& r) { return r.kind == CommandItem::Kind::person; }),
              6);
}

// The mode comes from the start of the text once leading blanks are gone: "@" addresses people,
// "/task" and "/hire" run commands, and anything else is a search.
TEST(CommandRowsTest, ModesDecidedOnTheTrimmedText) {
    Office o;
    struct Case {
        const char* query;
        std::vector<std::string> ids;
        std::vector<std::string> titles;
    };
    // "@ma" leaves out Ima Ma because neither her first name, her full name nor "ima-ma" starts
    // with "ma". In "@MARA Q" the handle ends at the first blank, and "Q" becomes the message with
    // its case kept. A lone "@" lists eight of the nine people.
    for (const auto& c : std::vector<Case>{
             {"@", {"msg-e1", "msg-e2", "msg-e3", "msg-e4", "msg-e5", "msg-e6", "msg-e7", "msg-e8"},
              {"Message Mara Quinn…"}},
             // Leading blanks are trimmed before the mode test.
             {"  @ma", {"msg-e1", "msg-e2"}, {"Message Mara Quinn…", "Message Marcus Bell…"}},
             // First name, full name or slug, as prefixes.
             {"@MARA Q", {"msg-e1"}, {"Send to Mara: “Q”"}},
             {"@quinn", {}, {}},
             {"@ima-ma", {"msg-e9"}, {"Message Ima Ma…"}},
             {"@ma hello there", {"msg-e1", "msg-e2"}, {"Send to Mara: “hello there”", "Send to Marcus: “hello there”"}},
             {"@ mara  two spaces", {"msg-e1"}, {"Send to Mara: “ two spaces”"}},
             {"/TASK Write the docs", {"newtask"}, {"Create task “Write the docs”"}},
             {"/task", {"newtask"}, {"Type a task title…"}},
             {"/task   ", {"newtask"}, {"Type a task title…"}},
             {"/tasks", {"newtask"}, {"Create task “s”"}},
             // A line break is not trimmed: this is a search.
             {"\n@ma", {}, {}},
         }) {
        auto rows = CommandRows::items(c.query, o.source);
        EXPECT_EQ(rowIds(rows), c.ids) << c.query;
        // Titles are given only for the leading rows, while the ids cover the full list. The
        // second bound keeps the loop inside rows when fewer came back than expected.
        for (size_t i = 0; i < c.titles.size() && i < rows.size(); ++i)
            EXPECT_EQ(rows[i].title, c.titles[i]) << c.query;
    }
    // The word after "/hire" doesn't narrow the list: every role but the chief of staff is
    // offered, so the row count equals the count made from the templates.
    auto hire = CommandRows::items("/hire designer", o.source);
    size_t hireable = 0;
    for (const auto& t : RoleTemplate::all())
        if (t.kind != EmployeeKind::chiefOfStaff) ++hireable;
    ASSERT_EQ(hire.size(), hireable);
    // Index 1 is the first hireable role only as long as the chief of staff stands first in
    // RoleTemplate::all(). Reordering the templates would break these two expectations.
    EXPECT_EQ(hire.front().title, "Hire a " + RoleTemplate::all()[1].title);
    EXPECT_EQ(hire.front().run, CommandAction::make(AK::beginHire, RoleTemplate::all()[1].id));
}

TEST(CommandRowsTest, RowsCarryTheirActions) {
    Office o;
    // One blank ends the handle and the rest is the body as typed, so "@mara  hi" with two blanks
    // carries " hi". A message row has no second action for Ctrl+Return.
    auto send = CommandRows::items("@mara  hi", o.source);
    ASSERT_EQ(send.size(), 1u);
    EXPECT_EQ(send[0].run, CommandAction::make(AK::message, "e1", " hi"));
    EXPECT_FALSE(send[0].alt);
    EXPECT_EQ(send[0].subtitle, "Chief of Staff");
    ASSERT_TRUE(send[0].avatar);

    // A task title is trimmed on both sides, unlike a message body, which keeps its leading
    // blanks.
    auto create = CommandRows::items("/task  Ship it  ", o.source);
    EXPECT_EQ(create[0].run, CommandAction::make(AK::createTask, {}, "Ship it"));
    EXPECT_EQ(create[0].subtitle, "Adds it to Todo on the board");

    // Task t1 is assigned to Marcus but doesn't match here, since tasks are searched by key and
    // title and the assignee's name stands only in the subtitle.
    auto marcus = CommandRows::items("marcus", o.source);
    ASSERT_EQ(rowIds(marcus), std::vector<std::string>{"p-e2"});
    EXPECT_EQ(marcus[0].subtitle, "Engineer · Working · Fixing the build");
    EXPECT_EQ(marcus[0].run, CommandAction::make(AK::openEmployee, "e2"));
    EXPECT_EQ(marcus[0].alt, CommandAction::make(AK::splitEmployee, "e2"));

    // The three rows show the three subtitle forms: state and name, state alone when nobody is
    // assigned, and the name callback's fallback for an id without an employee.
    auto tasks = CommandRows::items("kq-", o.source);
    ASSERT_EQ(rowIds(tasks), (std::vector<std::string>{"t-t1", "t-t2", "t-t3"}));
    EXPECT_EQ(tasks[0].title, "KQ-1 · Clean the inbox rules");
    EXPECT_EQ(tasks[0].symbol, "circle.lefthalf.filled");
    EXPECT_EQ(tasks[0].subtitle, "In Progress · Marcus Bell");
    EXPECT_EQ(tasks[1].subtitle, "Todo");
    EXPECT_EQ(tasks[2].subtitle, "Done · Former employee");
    EXPECT_EQ(tasks[0].run, CommandAction::make(AK::openTask, "t1"));

    auto approve = CommandRows::items("budget", o.source);
    ASSERT_EQ(rowIds(approve), std::vector<std::string>{"i-i2"});
    EXPECT_EQ(approve[0].subtitle, "Inbox · " + std::string(label(InboxKind::approval)));
    // An inbox row leads to the inbox page and carries no id of the item it shows.
    EXPECT_EQ(approve[0].run, CommandAction::go(Route::page(Route::Kind::inbox)));
}

TEST(CommandRowsTest, CommandSubtitlesFollowTheOffice) {
    Office o;
    // Builds the rows anew on each call, so the changes made to o.source between the expectations
    // take effect. "(missing)" tells an absent row apart from one with an empty subtitle.
    auto subtitle = [&](const std::string& id) {
        for (const auto& r : CommandRows::actions(o.source))
            if (r.id == id) return r.subtitle;
        return std::string("(missing)");
    };
    EXPECT_EQ(subtitle("go-inbox"), "2 open");
    EXPECT_EQ(subtitle("go-git"), "App");
    // With no count set the row shows nothing, whereas an empty inbox does say "0 open" further
    // down.
    EXPECT_EQ(subtitle("go-docs"), "");
    EXPECT_EQ(subtitle("newproject"), "Ctrl+Shift+P");
    o.source.docsFiles = 1;
    EXPECT_EQ(subtitle("go-docs"), "1 document");
    o.source.docsFiles = 7;
    EXPECT_EQ(subtitle("go-docs"), "7 documents");
    o.source.projectInbox.clear();
    o.source.currentProject = nullptr;
    EXPECT_EQ(subtitle("go-inbox"), "0 open");
    EXPECT_EQ(subtitle("go-git"), "");
}

TEST(CommandRowsTest, SmallRules) {
    struct Icon {
        const char* query;
        const char* icon;
    };
    // The icon goes by the raw first character. "  @ma" keeps the magnifying glass although
    // items() trims the same text and lists people for it.
    for (const auto& c : std::vector<Icon>{{"@ma", "paperplane"},
                                           {"/hire", "plus.square"},
                                           {"  @ma", "magnifyingglass"},
                                           {"", "magnifyingglass"}})
        EXPECT_EQ(CommandRows::queryIcon(c.query), c.icon) << c.query;

    struct Memory {
        const char* query;
        bool searched;
    };
    // At least three characters as the reader sees them are needed. The thumb with a skin tone
    // plus "a" is three scalars but two characters, so counting scalars would let it through. As
    // with the icon, the prefix test doesn't trim, hence " @abc" searches.
    for (const auto& c : std::vector<Memory>{{"ab", false},
                                             {"abc", true},
                                             {"e\u0301ab", true},   // three characters, four scalars
                                             {"👍🏽a", false},        // two characters
                                             {"@abc", false},
                                             {"/abc", false},
                                             {">abc", false},
                                             {" @abc", true}})
        EXPECT_EQ(CommandRows::searchesMemory(c.query), c.searched) << c.query;

    struct Move {
        int selection, delta, count, expected;
    };
    // The selection wraps at both ends: 2 + 1 of 3 gives 0, and 0 - 1 gives 2. A selection beyond
    // the list comes back into it, 5 + 1 of 3 giving 0, and an empty list gives 0.
    for (const auto& c : std::vector<Move>{{0, 1, 3, 1}, {2, 1, 3, 0}, {0, -1, 3, 2}, {5, 1, 3, 0}, {0, 1, 0, 0}})
        EXPECT_EQ(CommandRows::moved(c.selection, c.delta, c.count), c.expected);

    // Unicode blanks such as the no-break space and the em space go as well, but only at the ends.
    // Line breaks stay, and that is what turns "\n@ma" into a search above.
    EXPECT_EQ(trimmedKeepingLineBreaks("\u00a0 a b\t\u2003"), "a b");
    EXPECT_EQ(trimmedKeepingLineBreaks("\na\n"), "\na\n");
}

// ---- On a model over the office alone (no engine, no server)

// A workspace of two (Nora, its chief of staff, and Iris Chen) with five memories about the
// pricing tiers, and the window open on it.
struct PaletteFixture : ::testing::Test {
    void SetUp() override {
        office = std::make_shared<FakeOffice>();
        // The lambda fills the fixture's company by reference, and SetUp uses its id below to open
        // the workspace.
        office->call([&](OfficeService& s) {
            company = s.createCompany("Kestrel", "", SpaceTheme::defaultTheme(), std::string("Nora"),
                                      "divozo-opus-5-5", "App", std::nullopt);
            HireSpec spec;
            spec.companyId = company.id;
            spec.name = "Iris Chen";
            spec.title = "Senior Engineer";
            spec.model = "divozo-opus-5-5";
            s.hire(spec, Caller::human(), false);
            for (const char* text : {"The pricing tier for teams is 49 a seat.", "The beta tier is free until June.",
                                     "Brand colours stay teal and sand.", "CI runs on every push to main.",
                                     "The enterprise tier needs a call first."})
                s.remember(Caller::human(), text, MemoryKind::fact, MemoryScope::company, {}, 3, company.id,
                           std::nullopt);
        });
        // The settings live in a file inside the test's own temporary folder, so runs don't share
        // them.
        settings = std::make_unique<AppSettings>(QString::fromStdString((dir.path() / "settings.ini").string()));
        AppServices services;
        services.office = office;
        services.timers = timers;
        app = std::make_unique<AppModel>(std::move(services), *settings, StartEnvironment{});
        app->enterWorkspace(company.id);
        // The snapshot fills some time after the workspace is entered. Tests read its employees
        // and current project straight away, so SetUp ends only once both people and a project
        // have arrived.
        ASSERT_TRUE(waitUntil([&] { return app->snap().employees.size() == 2 && !app->snap().projects.empty(); }));
    }
    // Waits until the bar has no reads under way, so that hits and file counts are final. A failed
    // ASSERT here leaves only this helper, and the calling test goes on.
    void settle(CommandBarModel& bar) {
        ASSERT_TRUE(waitUntil([&] { return bar.pendingReads() == 0; }));
    }

    // Members are destroyed in reverse order: app goes first, then the settings, timers and office
    // it was built from, and dir last, since the settings file lies in it.
    TempDir dir;
    std::shared_ptr<FakeOffice> office;
    Company company;
    // Shared with the model's services, so a test can move time forward by hand instead of
    // sleeping.
    std::shared_ptr<ManualUiTimers> timers = std::make_shared<ManualUiTimers>();
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<AppModel> app;
};

TEST_F(PaletteFixture, ShowingAppliesTheSeedAndClosingDiscardsTheState) {
    CommandBarModel bar(app.get(), office.get());
    // The seed is set before the palette is shown, because showing is the moment it becomes the
    // query. "@no" matches Nora alone, hence one row.
    app->setCommandSeed("@no");
    app->setShowCommandBar(true);
    EXPECT_EQ(bar.query(), "@no");
    EXPECT_EQ(bar.selection(), 0);
    EXPECT_EQ(bar.count(), 1);
    bar.setQuery("");
    // Moving up from the first row wraps to the last one. That leaves a selection other than 0, so
    // the next change of text can be seen to reset it.
    bar.move(-1);
    EXPECT_EQ(bar.selection(), static_cast<int>(bar.items().size()) - 1);
    bar.setQuery("g");
    EXPECT_EQ(bar.selection(), 0);
    // Closing clears the seed too. Otherwise the next opening would start with "@no" again.
    bar.close();
    EXPECT_FALSE(app->showCommandBar());
    EXPECT_EQ(app->commandSeed(), "");
    EXPECT_EQ(bar.query(), "");
}

TEST_F(PaletteFixture, NewTaskRowKeepsThePaletteOpenWithTheTaskPrefix) {
    CommandBarModel bar(app.get(), office.get());
    app->setShowCommandBar(true);
    bar.setQuery("new task");
    ASSERT_EQ(bar.items().front().id, "newtask");
    bar.run(false);
    // This row doesn't finish the command. It replaces the text with "/task " and waits for a
    // title, so the palette must stay open.
    EXPECT_TRUE(app->showCommandBar());
    EXPECT_EQ(bar.query(), "/task ");
    EXPECT_EQ(bar.selection(), 0);
    // "/task" alone closes without creating anything.
    auto before = app->snap().tasks.size();
    bar.run(false);
    EXPECT_FALSE(app->showCommandBar());
    // Lets work waiting on the manual timers run before the tasks are counted, so that a task
    // created late would show.
    timers->advance(std::chrono::seconds(1));
    EXPECT_EQ(app->snap().tasks.size(), before);
}

TEST_F(PaletteFixture, TaskCommandCreatesATodoInTheCurrentProjectAndOpensIt) {
    CommandBarModel bar(app.get(), office.get());
    app->setShowCommandBar(true);
    bar.setQuery("/TASK Write the launch post");
    bar.run(false);
    // The task is opened only after it has been created, so the id appearing in the navigation is
    // the sign that the row exists in the database.
    ASSERT_TRUE(waitUntil([&] { return app->navigation().openTaskId().has_value(); }));
    // Reads the stored row and not the snapshot, which shows the values that were really written.
    // The prefix was typed in capitals, yet the title keeps its own case.
    auto created = office->read([id = *app->navigation().openTaskId()](Connection& c) { return Q::byId<WorkTask>(c, id); });
    ASSERT_TRUE(created);
    EXPECT_EQ(created->title, "Write the launch post");
    EXPECT_EQ(created->status, TaskStatus::todo);
    EXPECT_EQ(created->priority, 2);
    EXPECT_EQ(created->projectId, app->currentProject()->id);
    EXPECT_FALSE(created->assigneeId);
}

TEST_F(PaletteFixture, PersonRowsOpenThePageOrTheSplitView) {
    CommandBarModel bar(app.get(), office.get());
    const auto& iris = *std::find_if(app->snap().employees.begin(), app->snap().employees.end(),
                                     [](const Employee& e) { return e.name == "Iris Chen"; });
    // Keeps the page from before, because the split view must open beside it without changing the
    // route.
    auto before = app->navigation().route();
    app->setShowCommandBar(true);
    bar.setQuery("iris");
    bar.run(true);
    EXPECT_EQ(app->navigation().splitEmployeeId(), iris.id);
    EXPECT_EQ(app->navigation().route(), before);
    app->setShowCommandBar(true);
    bar.setQuery("iris");
    bar.run(false);
    // Opening the person's page ends the split view, so Iris isn't shown in both places.
    EXPECT_FALSE(app->navigation().splitEmployeeId());
    EXPECT_EQ(app->navigation().route(), Route::employee(iris.id));
    // Ctrl+Return on a command row does what Return does.
    app->setShowCommandBar(true);
    bar.setQuery("go to board");
    bar.run(true);
    EXPECT_EQ(app->navigation().route(), Route::page(Route::Kind::board));
}

TEST_F(PaletteFixture, MessageRowSendsTheBodyAndOpensThePerson) {
    CommandBarModel bar(app.get(), office.get());
    app->setShowCommandBar(true);
    bar.setQuery("@nora  Ship it today ");
    ASSERT_EQ(bar.count(), 1);
    // The row's title shows the body with its second leading blank, but the message is stored as
    // "Ship it today". The remaining trimming happens between running the row and saving it.
    EXPECT_EQ(bar.items()[0].title, "Send to Nora: “ Ship it today”");
    bar.run(false);
    auto nora = app->snap().company->chiefOfStaffId.value();
    EXPECT_EQ(app->navigation().route(), Route::employee(nora));
    // The route changes at once while the message is stored later, so the database is polled until
    // the row turns up.
    ASSERT_TRUE(waitUntil([&] {
        return office->read([&](Connection& c) {
            return c.fetchOne<Message>("SELECT * FROM message WHERE toId = ? AND bodyMD = ?",
                                       dbArgs(nora, std::string("Ship it today")))
                .has_value();
        });
    }));
}

TEST_F(PaletteFixture, SelectionOutsideTheListRunsNothingUntilMoved) {
    CommandBarModel bar(app.get(), office.get());
    app->setShowCommandBar(true);
    bar.setQuery("go to inbox");
    ASSERT_EQ(bar.count(), 1);
    // Only row 0 exists, so selecting 5 points at nothing. The palette stays open and the route is
    // still the floor.
    bar.click(5);
    EXPECT_TRUE(app->showCommandBar());
    EXPECT_EQ(app->navigation().route(), Route::page(Route::Kind::floor));
    // From 5 a step down gives 6, which wraps to 0 in a list of one, and the row can be run again.
    bar.move(1);
    EXPECT_EQ(bar.selection(), 0);
    bar.run(false);
    EXPECT_FALSE(app->showCommandBar());
    EXPECT_EQ(app->navigation().route(), Route::page(Route::Kind::inbox));
}

TEST_F(PaletteFixture, MemorySearchShowsAtMostFourHitsForLongEnoughSearches) {
    CommandBarModel bar(app.get(), office.get());
    app->setShowCommandBar(true);
    // Each of the five memories contains at least one of these words, "CI" in one, "tier" in three
    // and "Brand" in another, so a search that matches any word has more to offer than the four
    // allowed.
    bar.setQuery("ci tier brand beta");
    settle(bar);
    ASSERT_FALSE(bar.memoryHits().empty());
    EXPECT_LE(bar.memoryHits().size(), 4u);
    auto rows = bar.items();
    EXPECT_EQ(rows.back().kind, CommandItem::Kind::memory);
    // "ci" is too short and the other three start with a mode character. The hits of the previous
    // text must go too, and settling first makes sure no earlier search fills them in late.
    for (const char* text : {"ci", "@ci tier", "/ci tier", ">ci tier"}) {
        bar.setQuery(text);
        settle(bar);
        EXPECT_TRUE(bar.memoryHits().empty()) << text;
    }
}

TEST_F(PaletteFixture, MemorySearchReadsBesideAWriteInProgress) {
    CommandBarModel bar(app.get(), office.get());
    app->setShowCommandBar(true);
    // A write transaction holds the writer until the search has answered: a search on
    // the writer would wait for it and never answer.
    std::mutex m;
    std::condition_variable cv;
    bool answered = false, writing = false;
    // Reports writing from inside the transaction, so the test goes on only when the writer is
    // really held. Waiting on cv releases the mutex but keeps the transaction open.
    std::thread writer([&] {
        office->database()->write([&](Connection&) {
            std::unique_lock lock(m);
            writing = true;
            cv.notify_all();
            // Ten seconds is longer than the five the search gets below. A search stuck behind the
            // writer therefore fails before the transaction ends by itself.
            cv.wait_for(lock, std::chrono::seconds(10), [&] { return answered; });
        });
    });
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return writing; });
    }
    bar.setQuery("pricing tier");
    bool found = waitUntil([&] { return !bar.memoryHits().empty(); }, std::chrono::seconds(5));
    {
        // answered is set whether or not the search succeeded, so the writer doesn't sit out its
        // ten seconds. Setting it under the lock keeps the wake-up from being missed.
        std::lock_guard lock(m);
        answered = true;
    }
    cv.notify_all();
    // The thread uses m, cv and the flags by reference, so it must end before they go out of
    // scope. The result is checked only after that.
    writer.join();
    EXPECT_TRUE(found);
}

TEST_F(PaletteFixture, DocsRowCountsTheFilesOfTheDocsFolder) {
    auto dir = app->docsDir();
    ASSERT_TRUE(dir);
    std::filesystem::create_directories(std::filesystem::path(*dir) / "notes" / "old");
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the palette is shown and counts it.
    std::ofstream(std::filesystem::path(*dir) / "notes" / "a.md") << "a";
    std::ofstream(std::filesystem::path(*dir) / ".hidden") << "x";
    CommandBarModel bar(app.get(), office.get());
    app->setShowCommandBar(true);
    settle(bar);
    auto rows = bar.items();
    auto docs = std::find_if(rows.begin(), rows.end(), [](const CommandItem& r) { return r.id == "go-docs"; });
    ASSERT_NE(docs, rows.end());
    // Built from the bar's own count, so the text is checked for one file as well as for several.
    // Only a lower bound is set on the number itself, because the test doesn't fix what else lies
    // in the folder.
    EXPECT_EQ(docs->subtitle, std::to_string(bar.docsFiles()) + (bar.docsFiles() == 1 ? " document" : " documents"));
    EXPECT_GE(bar.docsFiles(), 1);
}

} // namespace
} // namespace didid::test
