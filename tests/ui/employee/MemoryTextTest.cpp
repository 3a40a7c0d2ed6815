// The memory tab's words and arithmetic: shelf texts, the in-memory search, the grouping
// by kind and a row's provenance line.

#include "ui/employee/MemoryText.h"

#include <gtest/gtest.h>

#include <chrono>


namespace didid::test {
namespace {

MemoryEntry memoryTextEntry(std::string body, MemoryKind kind = MemoryKind::fact, std::vector<std::string> tags = {}) {
    MemoryEntry e;
    // Must come before the body is moved from on the next line, or the id would be taken from an
    // emptied string. Entries with different bodies thus get different ids.
    e.id = body;
    e.body = std::move(body);
    e.kind = kind;
    e.tags = std::move(tags);
    return e;
}

// Noon UTC of a day in 2026, so the local day is the same in any zone within ±11 hours.
Timestamp memoryTextNoon(int month, int day) {
    using namespace std::chrono;
    // Adding hours to a day gives a time counted in hours, so it is cast to the milliseconds that
    // Timestamp is built from.
    auto d = sys_days(year(2026) / month / day) + hours(12);
    return Timestamp(duration_cast<milliseconds>(d.time_since_epoch()));
}

TEST(MemoryText, ShelfWords) {
    struct Case {
        MemoryText::Shelf shelf;
        std::optional<std::string> project, workspace;
        std::string label, explainer, placeholder, hint;
    };
    // Besides the three shelves, two cases leave a name out. Without a project the label is just
    // "Project", with no separator, and the explainer says "this project"; without a workspace
    // name it says "the workspace".
    std::vector<Case> cases = {
        {MemoryText::Shelf::own, "App", "Acme", "Ada's own",
         "Only Ada reads these. They're saved while working and read before anything substantial.",
         "Teach Ada something worth remembering\u2026",
         "Ada saves facts, decisions and lessons here while working. Add your own above."},
        {MemoryText::Shelf::project, "App", "Acme", "Project \u00b7 App",
         "Everyone working on App reads these: conventions, decisions and facts about the project.",
         "Something everyone on this project should know\u2026",
         "Add what everyone should know above, or ask Ada to remember something for the team."},
        {MemoryText::Shelf::project, std::nullopt, "Acme", "Project",
         "Everyone working on this project reads these: conventions, decisions and facts about the project.",
         "Something everyone on this project should know\u2026",
         "Add what everyone should know above, or ask Ada to remember something for the team."},
        {MemoryText::Shelf::workspace, "App", "Acme", "Whole workspace",
         "Everyone in Acme reads these: how the team works and what it's for.",
         "Something everyone on the team should know\u2026",
         "Add what everyone should know above, or ask Ada to remember something for the team."},
        {MemoryText::Shelf::workspace, "App", std::nullopt, "Whole workspace",
         "Everyone in the workspace reads these: how the team works and what it's for.",
         "Something everyone on the team should know\u2026",
         "Add what everyone should know above, or ask Ada to remember something for the team."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label + " " + c.explainer);
        EXPECT_EQ(shelfLabel(c.shelf, "Ada", c.project), c.label);
        EXPECT_EQ(shelfExplainer(c.shelf, "Ada", c.project, c.workspace), c.explainer);
        EXPECT_EQ(composerPlaceholder(c.shelf, "Ada"), c.placeholder);
        EXPECT_EQ(emptyHint(c.shelf, "Ada", ""), c.hint);
        // Any search text silences the hint, whatever the shelf: an empty result then says nothing
        // about the shelf being empty.
        EXPECT_EQ(emptyHint(c.shelf, "Ada", "x"), "");
        // Each shelf's key must lead back to the same shelf, since the tab is given its shelf by
        // name.
        EXPECT_EQ(MemoryText::shelfNamed(shelfKey(c.shelf)), c.shelf);
    }
    // Keys are matched with their case, and an unknown one gives no shelf instead of a default.
    EXPECT_FALSE(MemoryText::shelfNamed("Own"));
    EXPECT_EQ(MemoryText::emptyTitle(""), "Nothing here yet");
    // The title does not trim: only a truly empty query reads "Nothing here yet", and blanks are
    // quoted as typed.
    EXPECT_EQ(MemoryText::emptyTitle("  "), "Nothing matches \u201c  \u201d");
    EXPECT_EQ(MemoryText::emptyTitle("Deploy"), "Nothing matches \u201cDeploy\u201d");
}

TEST(MemoryText, SearchIgnoresCaseInBodiesAndTakesTagsAsStored) {
    auto entries = MemoryText::searchable({
        memoryTextEntry("Deploys go out on TUESDAYS"),
        memoryTextEntry("Ünïcode Straße notes"),
        memoryTextEntry("lunch", MemoryKind::fact, {"ops", "OnCall"}),
        memoryTextEntry("two\nlines"),
    });
    struct Case {
        std::string query;
        std::vector<size_t> kept;
    };
    // The kept numbers are positions in the list above. Blanks and tabs at the ends are trimmed,
    // but a line break is not: "two\n" fits inside "two\nlines", "\ntwo" does not. Lowercasing
    // goes beyond ASCII, so "üNÏ" finds "Ünïcode". "call" misses the tag "OnCall" because of its
    // capital C, while "all" matches the letters after it. "o" reaches "lunch" only through its
    // tags.
    std::vector<Case> cases = {
        {"", {0, 1, 2, 3}},
        {"   \t", {0, 1, 2, 3}},
        {"  tuesdays\t", {0}},
        {"DEPLOYS", {0}},
        {"üNÏ", {1}},
        {"straße", {1}},
        {"ops", {2}},
        // The tag is stored with capitals: nothing typed can match them.
        {"oncall", {}},
        {"OnCall", {}},
        {"call", {}},
        {"all", {2}},
        {"o", {0, 1, 2, 3}},
        // Line breaks are part of the needle.
        {"two\n", {3}},
        {"\ntwo", {}},
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("query: " + c.query);
        EXPECT_EQ(visible(entries, c.query), c.kept);
    }
}

TEST(MemoryText, GroupsComeInTheTabsKindOrderKeepingListOrder) {
    auto entries = MemoryText::searchable({
        memoryTextEntry("l1", MemoryKind::lesson),
        memoryTextEntry("p1", MemoryKind::procedure),
        memoryTextEntry("f1", MemoryKind::fact),
        memoryTextEntry("l2", MemoryKind::lesson),
        memoryTextEntry("f2", MemoryKind::fact),
        memoryTextEntry("d1", MemoryKind::decision),
    });
    // Members are positions in the full entry list: f1 and f2 are at 2 and 4. Groups follow the
    // tab's kind order although a lesson comes first in the list, and a kind without entries, here
    // preference, gets no group.
    auto groups = grouped(entries, visible(entries, ""));
    std::vector<std::pair<MemoryKind, std::vector<size_t>>> got;
    for (const auto& g : groups) got.emplace_back(g.kind, g.members);
    EXPECT_EQ(got, (std::vector<std::pair<MemoryKind, std::vector<size_t>>>{{MemoryKind::fact, {2, 4}},
                                                                           {MemoryKind::decision, {5}},
                                                                           {MemoryKind::procedure, {1}},
                                                                           {MemoryKind::lesson, {0, 3}}}));
    // Only what the search keeps.
    auto some = grouped(entries, visible(entries, "2"));
    // "2" keeps l2 at 3 and f2 at 4. Facts still come before lessons, and the kinds with no match
    // are left out.
    ASSERT_EQ(some.size(), 2u);
    EXPECT_EQ(some[0].kind, MemoryKind::fact);
    EXPECT_EQ(some[1].kind, MemoryKind::lesson);

    std::vector<std::string> chips, titles;
    // The same order drives the chips and the group titles, so a kind added or moved in kindOrder
    // changes both lists below.
    for (auto k : MemoryText::kindOrder) {
        chips.emplace_back(MemoryText::kindChip(k));
        titles.emplace_back(MemoryText::groupTitle(k));
    }
    EXPECT_EQ(chips, (std::vector<std::string>{"Fact", "Decision", "Preference", "How-to", "Lesson"}));
    EXPECT_EQ(titles, (std::vector<std::string>{"Things to know", "Decisions made", "Preferences",
                                                "How things are done", "Lessons learned"}));
}

TEST(MemoryText, ProvenanceNamesWhoSavedItAndWhenItLastChanged) {
    struct Case {
        ActorKind author;
        std::optional<std::string> firstName;
        std::string meta;
    };
    // A missing first name is no error: an employee's entry then reads "Saved". For human and
    // system authors the wording is fixed and needs no name.
    std::vector<Case> cases = {
        {ActorKind::human, std::nullopt, "Added by you \u00b7 Mar 4"},
        {ActorKind::employee, "Ada", "Ada \u00b7 Mar 4"},
        // Fired, or not in this workspace's snapshot.
        {ActorKind::employee, std::nullopt, "Saved \u00b7 Mar 4"},
        {ActorKind::system, std::nullopt, "Didid \u00b7 Mar 4"},
    };
    for (const auto& c : cases) {
        auto e = memoryTextEntry("x");
        e.authorKind = c.author;
        // The two dates differ on purpose: "Mar 4" in the expected lines can only come from
        // updatedAt, never from the creation day, Jan 20.
        e.createdAt = memoryTextNoon(1, 20);
        e.updatedAt = memoryTextNoon(3, 4);
        // The locale is passed in, so the month names don't depend on the machine's settings.
        EXPECT_EQ(MemoryText::meta(e, c.firstName, "en_US"), c.meta);
    }
    EXPECT_EQ(MemoryText::dayText(memoryTextNoon(12, 25), "en_US"), "Dec 25");
    EXPECT_EQ(MemoryText::tagsLine({}), "");
    // Each tag gets its own "#", with the given order kept and one space between; no tags give an
    // empty line, not a lone "#".
    EXPECT_EQ(MemoryText::tagsLine({"ops", "deploy"}), "#ops #deploy");
}

} // namespace
} // namespace didid::test
