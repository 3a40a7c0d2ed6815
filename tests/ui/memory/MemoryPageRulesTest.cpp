// The memory page's rules alone: scopes and their keys, files and tabs; the sections by
// kind; the search filter; the empty state; the composer's counting and tags; a card's
// dots and scope label.

#include "ui/memory/MemoryPageRules.h"

#include <gtest/gtest.h>

namespace didid::test {
namespace {

using Sel = MemoryScopeSelection;

// Sets just the fields these tests vary and leaves the rest at their defaults. Scope and owner are
// independent arguments, so a test can build a project entry with no owner, as the search test
// does.
MemoryEntry memoryEntry(std::string id, MemoryKind kind, bool pinned = false,
                        MemoryScope scope = MemoryScope::company, std::optional<std::string> owner = std::nullopt) {
    MemoryEntry e;
    e.id = std::move(id);
    e.kind = kind;
    e.pinned = pinned;
    e.scope = scope;
    e.ownerId = std::move(owner);
    return e;
}

// Reduces entries to their ids in list order, so one comparison checks both which entries are
// present and how they are sorted.
std::vector<std::string> ids(const std::vector<MemoryEntry>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.id);
    return out;
}

// "Moonshot" with the project App, the departments Engineering and "R&D / Labs" and the
// people Ada and Grace.
CompanySnapshot moonshot() {
    // Returned by value, so each test may clear lists or rename things in its own copy. Ids, names
    // and slugs all differ, so an expected string shows which of the three a rule has used.
    CompanySnapshot s;
    Company c;
    c.id = "c1";
    c.name = "Moonshot";
    c.slug = "moonshot";
    s.company = c;
    Project p;
    p.id = "p1";
    p.name = "App";
    p.slug = "app";
    s.projects.push_back(p);
    Department eng;
    eng.id = "d1";
    eng.name = "Engineering";
    eng.icon = "hammer";
    Department labs;
    labs.id = "d2";
    // The ampersand, spaces and slash matter: the mirror file test needs a name that can't serve
    // as a folder name unchanged.
    labs.name = "R&D / Labs";
    labs.icon = "flask";
    // The order here is the order in which the tab test expects the departments, and the same goes
    // for the people below.
    s.departments = {eng, labs};
    Employee ada;
    ada.id = "e1";
    ada.name = "Ada Lovelace";
    ada.slug = "ada-lovelace";
    Employee grace;
    grace.id = "e2";
    grace.name = "Grace Hopper";
    grace.slug = "grace-hopper";
    s.employees = {ada, grace};
    return s;
}

TEST(MemoryPageRules, ScopeSelectionsMapToQueryAndKeys) {
    struct Case {
        Sel sel;
        MemoryScope scope;
        std::optional<std::string> owner;
        std::string key;
    };
    // A key is the scope's word, then a colon and the owner's id; the company has no owner and so
    // no colon. The id "d:1" holds a colon itself, so parsing must split at the first one:
    // "department:d:1" gives back the owner "d:1".
    for (const auto& c : std::vector<Case>{
             {Sel::company(), MemoryScope::company, std::nullopt, "company"},
             {Sel::project("p1"), MemoryScope::project, "p1", "project:p1"},
             {Sel::department("d:1"), MemoryScope::department, "d:1", "department:d:1"},
             {Sel::employee("e1"), MemoryScope::employee, "e1", "employee:e1"},
         }) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.sel.memoryScope(), c.scope);
        EXPECT_EQ(c.sel.owner(), c.owner);
        EXPECT_EQ(c.sel.key(), c.key);
        // The round trip must restore an equal selection, not just one with the same scope.
        EXPECT_EQ(Sel::fromKey(c.key), c.sel);
    }
    // Refused in turn: nothing at all, a company with an owner, an empty owner after the colon, an
    // unknown scope word, and a project without any owner part.
    for (const char* bad : {"", "company:x", "project:", "team:x", "project"})
        EXPECT_FALSE(Sel::fromKey(bad)) << bad;
    // Equality takes in both the scope and the owner: the same scope with another owner differs,
    // and so does the same owner id under another scope.
    EXPECT_NE(Sel::project("A"), Sel::project("B"));
    EXPECT_NE(Sel::project("A"), Sel::department("A"));
    EXPECT_EQ(Sel::company(), Sel::company());
}

TEST(MemoryPageRules, SectionsFollowTheKindsWithPinnedEntriesFirst) {
    // Kinds are mixed and a lesson comes first, so the section order can't come from the order of
    // the rows.
    std::vector<MemoryEntry> rows = {
        memoryEntry("l1", MemoryKind::lesson),         memoryEntry("f1", MemoryKind::fact),
        memoryEntry("f2", MemoryKind::fact, true),     memoryEntry("p1", MemoryKind::procedure, true),
        memoryEntry("f3", MemoryKind::fact),           memoryEntry("f4", MemoryKind::fact, true),
        memoryEntry("d1", MemoryKind::decision),
    };
    // Sections hold indices into the rows passed in, not entries, so they are only meaningful
    // against that same list in the same order.
    auto sections = MemoryPage::sections(rows);
    std::vector<std::pair<std::string, std::vector<std::string>>> shown;
    for (const auto& s : sections) {
        std::vector<MemoryEntry> members;
        for (size_t i : s.members) members.push_back(rows[i]);
        shown.push_back({std::string(MemoryPage::sectionTitle(s.kind)), ids(members)});
    }
    // Within a section pinned entries come first and both groups keep their incoming order: facts
    // arrive as f1, f2, f3, f4 with f2 and f4 pinned, and are shown as f2, f4, f1, f3.
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::vector<std::string>>>{
                         {"Facts", {"f2", "f4", "f1", "f3"}},
                         {"Decisions", {"d1"}},
                         {"Lessons", {"l1"}},
                         {"Procedures", {"p1"}},
                     }));
    // With no entries there are no sections at all, rather than four empty ones with titles.
    EXPECT_TRUE(MemoryPage::sections({}).empty());
}

TEST(MemoryPageRules, SearchKeepsOnlyTheProjectInView) {
    // Two projects, one entry from each other scope, and a project entry without an owner, to show
    // that the filter looks at the owner of project entries alone.
    std::vector<MemoryEntry> found = {
        memoryEntry("other", MemoryKind::fact, false, MemoryScope::project, "p2"),
        memoryEntry("mine", MemoryKind::fact, false, MemoryScope::project, "p1"),
        memoryEntry("company", MemoryKind::fact, false, MemoryScope::company),
        memoryEntry("dept", MemoryKind::fact, false, MemoryScope::department, "d1"),
        memoryEntry("person", MemoryKind::fact, false, MemoryScope::employee, "e9"),
        memoryEntry("ownerless", MemoryKind::fact, false, MemoryScope::project),
    };
    struct Case {
        std::optional<std::string> project;
        std::vector<std::string> kept;
    };
    for (const auto& c : std::vector<Case>{
             {"p1", {"mine", "company", "dept", "person"}},
             {"p2", {"other", "company", "dept", "person"}},
             // No project in view and no owner count as the same.
             {std::nullopt, {"company", "dept", "person", "ownerless"}},
         }) {
        SCOPED_TRACE(c.project.value_or("none"));
        // What is kept stays in the order it was found. The person e9 remains whichever project is
        // in view, because the owner of a non-project entry isn't compared.
        EXPECT_EQ(ids(MemoryPage::keepCurrentProject(found, c.project)), c.kept);
    }
}

TEST(MemoryPageRules, SearchingAndTheEmptyState) {
    struct Case {
        std::string query;
        bool searching;
        std::string symbol, title;
    };
    // Only spaces and tabs count as blank here, so a lone newline is already a search. The title
    // quotes the query exactly as typed, with its outer spaces and any markup characters.
    for (const auto& c : std::vector<Case>{
             {"", false, "brain", "Nothing remembered yet"},
             {" \t ", false, "brain", "Nothing remembered yet"},
             {"\n", true, "magnifyingglass", "No matches for \u201c\n\u201d"},
             {"  beta ", true, "magnifyingglass", "No matches for \u201c  beta \u201d"},
             {"<b>x</b>", true, "magnifyingglass", "No matches for \u201c<b>x</b>\u201d"},
         }) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(MemoryPage::searching(c.query), c.searching);
        auto e = MemoryPage::emptyState(c.query);
        EXPECT_EQ(e.symbol, c.symbol);
        EXPECT_EQ(e.title, c.title);
    }
    // The message depends only on whether a search is on; unlike the title, it doesn't repeat the
    // query.
    EXPECT_EQ(MemoryPage::emptyState("").message,
              "Employees save facts, decisions and lessons here as they work. You can add your own with + Add.");
    EXPECT_EQ(MemoryPage::emptyState("x").message,
              "Search looks across this project, the workspace, departments and people. Try fewer or different words.");
    // The text to search for loses its outer spaces and tabs but keeps those between words,
    // whereas the empty title quotes the untrimmed query.
    EXPECT_EQ(MemoryPage::searchText("\t beta gamma  "), "beta gamma");
}

TEST(MemoryPageRules, TabsGroupTheWorkspaceProjectDepartmentsAndPeople) {
    auto snap = moonshot();
    // Flattens a tab to one line, with "| " in front where a divider precedes it. People have an
    // empty symbol, which is why their expected lines end in a space.
    auto describe = [](const std::vector<MemoryPage::ScopeTab>& tabs) {
        std::vector<std::string> out;
        for (const auto& t : tabs) out.push_back((t.dividerBefore ? "| " : "") + t.key + " " + t.title + " " + t.symbol);
        return out;
    };
    // The divider belongs to the first tab of each group after the workspace, so Engineering has
    // one and the second department doesn't.
    EXPECT_EQ(describe(MemoryPage::scopeTabs(snap, &snap.projects[0])),
              (std::vector<std::string>{"company Workspace building.2", "| project:p1 App folder",
                                        "| department:d1 Engineering hammer", "department:d2 R&D / Labs flask",
                                        "| employee:e1 Ada Lovelace ", "employee:e2 Grace Hopper "}));
    // No project in view, no departments: the people follow the workspace directly.
    snap.departments.clear();
    // The snapshot still contains the project App; its tab is missing because the project comes
    // from the pointer argument, not from the snapshot's list.
    EXPECT_EQ(describe(MemoryPage::scopeTabs(snap, nullptr)),
              (std::vector<std::string>{"company Workspace building.2", "| employee:e1 Ada Lovelace ",
                                        "employee:e2 Grace Hopper "}));
    snap.employees.clear();
    EXPECT_EQ(describe(MemoryPage::scopeTabs(snap, nullptr)), (std::vector<std::string>{"company Workspace building.2"}));
}

TEST(MemoryPageRules, AProjectSelectionFollowsTheProjectInView) {
    struct Case {
        Sel from;
        std::optional<std::string> project;
        Sel to;
    };
    // Only a project selection moves. It switches to the new project, or falls back to the company
    // when none is in view; the other scopes stay put even if the project goes away.
    for (const auto& c : std::vector<Case>{
             {Sel::project("p1"), "p2", Sel::project("p2")},
             {Sel::project("p1"), std::nullopt, Sel::company()},
             {Sel::company(), "p2", Sel::company()},
             {Sel::department("d1"), "p2", Sel::department("d1")},
             {Sel::employee("e1"), std::nullopt, Sel::employee("e1")},
         }) {
        SCOPED_TRACE(c.from.key());
        EXPECT_EQ(MemoryPage::followProject(c.from, c.project), c.to);
    }
}

TEST(MemoryPageRules, MirrorFilesAreNamedBySlugsAndTheDepartmentsName) {
    auto snap = moonshot();
    Paths paths("/support", "/root");
    struct Case {
        Sel sel;
        std::optional<std::string> file;
    };
    // The department's folder is made from its name: lower case, with each run of other characters
    // turned into one hyphen, so "R&D / Labs" becomes "r-d-labs". The other scopes use stored
    // slugs. An id the snapshot doesn't know gives no path instead of a guessed one.
    for (const auto& c : std::vector<Case>{
             {Sel::company(), "/root/moonshot/COMPANY.md"},
             {Sel::project("p1"), "/root/moonshot/projects/app/PROJECT.md"},
             {Sel::department("d2"), "/root/moonshot/departments/r-d-labs/DEPARTMENT.md"},
             {Sel::employee("e2"), "/root/moonshot/people/grace-hopper/MEMORY.md"},
             {Sel::project("gone"), std::nullopt},
             {Sel::department("gone"), std::nullopt},
             {Sel::employee("fired"), std::nullopt},
         }) {
        SCOPED_TRACE(c.sel.key());
        auto file = MemoryPage::mirrorFile(c.sel, snap, paths);
        EXPECT_EQ(file ? std::optional(file->string()) : std::nullopt, c.file);
    }
    // Every path starts with the company's slug, so without a company even the company selection
    // has no file.
    snap.company.reset();
    EXPECT_FALSE(MemoryPage::mirrorFile(Sel::company(), snap, paths));
}

TEST(MemoryPageRules, TheComposerCountsWhatTheReaderSees) {
    // Three emoji held together by two joiners: eight UTF-16 units that a reader sees as one
    // character. The flag below takes four units and also counts as one.
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString flag = QString::fromUtf8("\U0001F1EB\U0001F1F7");
    struct Case {
        const char* name;
        QString text;
        int count;
        bool canRemember;
    };
    // The limit of 1000 is inclusive and applies to the untrimmed text: 999 letters and two
    // newlines make 1001 and are refused. Blank text is counted in full, five here, yet can't be
    // remembered.
    for (const auto& c : std::vector<Case>{
             {"empty", "", 0, false},
             {"blanks and newlines", " \n\t\n ", 5, false},
             {"1000 characters", QString(1000, 'a'), 1000, true},
             {"1001 characters", QString(1001, 'a'), 1001, false},
             {"999 and two newlines", QString(999, 'a') + "\n\n", 1001, false},
             {"a family of four code points", family, 1, true},
             {"999 and a flag", QString(999, 'a') + flag, 1000, true},
             {"999 and an accent made of two", QString(999, 'a') + QString::fromUtf8("e\u0301"), 1000, true},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MemoryPage::characterCount(c.text), c.count);
        EXPECT_EQ(MemoryPage::counterText(c.text), QString::number(c.count) + "/1000");
        EXPECT_EQ(MemoryPage::canRemember(c.text), c.canRemember);
    }
}

TEST(MemoryPageRules, TagsAreSplitAtCommasAndTrimmed) {
    struct Case {
        std::string text;
        std::vector<std::string> tags;
    };
    // Empty pieces are dropped, and trimming removes spaces and tabs but not newlines, so "\n"
    // survives as a tag. Case and a leading # are kept at this step.
    for (const auto& c : std::vector<Case>{
             {"", {}},
             {",  , a , b ,,#C", {"a", "b", "#C"}},
             {"\tops\t,Release Notes", {"ops", "Release Notes"}},
             {"a,\n", {"a", "\n"}},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MemoryPage::splitTags(c.text), c.tags);
    }
}

TEST(MemoryPageRules, ACardsDotsScopeAndAuthor) {
    struct Dots {
        int64_t importance;
        int lit;
        std::string tip;
    };
    // A lower number means more important, so the dots run the other way: 1 lights three, 2 lights
    // two, 3 lights one. Values outside 1 to 3 take the nearest end, so -3 reads as high and 9 as
    // low.
    for (const auto& d : std::vector<Dots>{{-3, 3, "High importance"},
                                           {0, 3, "High importance"},
                                           {1, 3, "High importance"},
                                           {2, 2, "Normal importance"},
                                           {3, 1, "Low importance"},
                                           {9, 1, "Low importance"}}) {
        EXPECT_EQ(MemoryPage::litDots(d.importance), d.lit) << d.importance;
        EXPECT_EQ(MemoryPage::importanceTip(d.importance), d.tip) << d.importance;
    }

    auto snap = moonshot();
    struct Scope {
        MemoryScope scope;
        std::optional<std::string> owner;
        std::string label;
    };
    // An owner missing from the snapshot, such as someone since removed, gets a generic label
    // instead of an empty one. The company's label is the fixed word Workspace, not the name
    // Moonshot.
    for (const auto& s : std::vector<Scope>{
             {MemoryScope::company, std::nullopt, "Workspace"},
             {MemoryScope::project, "p1", "App"},
             {MemoryScope::project, "p9", "Project"},
             {MemoryScope::department, "d1", "Engineering"},
             {MemoryScope::department, "d9", "Department"},
             {MemoryScope::employee, "e1", "Ada Lovelace\u2019s notes"},
             {MemoryScope::employee, "fired", "Personal"},
         }) {
        EXPECT_EQ(MemoryPage::scopeLabel(memoryEntry("x", MemoryKind::fact, false, s.scope, s.owner), snap), s.label);
    }

    struct Target {
        Sel sel;
        std::string phrase;
    };
    // These phrases are written to sit inside a sentence, as in the composer's heading "New memory
    // for the whole workspace", so their fallbacks start in lower case, unlike the card labels.
    for (const auto& t : std::vector<Target>{
             {Sel::company(), "the whole workspace"},
             {Sel::project("p1"), "the App project"},
             {Sel::project("p9"), "this project"},
             {Sel::department("d2"), "R&D / Labs"},
             {Sel::department("d9"), "this department"},
             {Sel::employee("e2"), "Grace Hopper\u2019s personal notes"},
             {Sel::employee("fired"), "this person"},
         }) {
        EXPECT_EQ(MemoryPage::target(t.sel, snap), t.phrase) << t.sel.key();
    }

    // A rename changes the names labels read; a status line doesn't.
    auto renamed = snap;
    // Each copy differs from the original in a single field, so the comparisons below show the
    // effect of that field alone.
    renamed.departments[0].name = "Platform";
    auto busy = snap;
    busy.employees[0].status = EmployeeStatus::working;
    EXPECT_NE(MemoryPage::scopeNames(renamed), MemoryPage::scopeNames(snap));
    EXPECT_EQ(MemoryPage::scopeNames(busy), MemoryPage::scopeNames(snap));

    // An employee's kind alone doesn't say which employee it is, so the text is empty for it.
    EXPECT_EQ(MemoryPage::authorText(ActorKind::human), "You");
    EXPECT_EQ(MemoryPage::authorText(ActorKind::system), "Didid");
    EXPECT_EQ(MemoryPage::authorText(ActorKind::employee), "");
    // Here a newline does count as blank, unlike in the search rule, while outer blanks around
    // real text don't prevent saving.
    EXPECT_FALSE(MemoryPage::canSave(" \n\t"));
    EXPECT_TRUE(MemoryPage::canSave(" x\n"));
}

} // namespace
} // namespace didid::test
