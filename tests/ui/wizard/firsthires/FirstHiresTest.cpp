/*
 * Exercises the firstHires functions, which edit the team of a CompanyDraft held in memory. Most
 * cases start from one small team, apply a single change and compare the result with a copy or a
 * table of expected managers. Hires refer to each other by id through reportsTo, and no value
 * there means the chief, who is not in the hires list. The same links decide how rows are
 * indented, which moves would close a loop and where reports go when their manager is removed, so
 * those tests check one tree from several sides. Only the suggestion test touches the disk, in a
 * temporary folder it deletes at the end.
 */
#include "ui/wizard/firsthires/FirstHires.h"

#include "core/templates/RoleTemplates.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <random>

namespace didid {
namespace {

using Kind = FirstHireRow::Kind;

// The name fills the first two fields and the rest are fixed, so two calls with the same name give
// equal departments.
TeamPreset::Department dept(const std::string& name) { return {name, name, "folder", 0.3, ""}; }

// The id doubles as the seat key, and the seat name and the person's name are built from it, so
// "M" gives "M Seat" and "M Person". reportsTo takes another hire's id; std::nullopt puts the hire
// directly under the chief. sourceKey is not filled in, as these hires come from no preset.
FirstHire hireOf(const std::string& id, EmployeeKind kind, const std::string& department,
                 std::optional<std::string> reportsTo, std::string model = "divozo-opus-5-5") {
    FirstHire h;
    h.id = id;
    h.seat.key = id;
    h.seat.name = id + " Seat";
    h.seat.kind = kind;
    h.seat.templateId = "software-engineer";
    h.department = dept(department);
    h.name = id + " Person";
    h.reportsTo = std::move(reportsTo);
    h.model = std::move(model);
    // A set effort lets the setEveryone test see it emptied for a model that has none.
    h.effort = "high";
    return h;
}

// A manager with two reports and a top-level non-manager.
CompanyDraft smallTeam() {
    // The order matters: tests reach into hires by position, with M at 0, A at 1, B at 2 and W at
    // 3. W is in another department, which the move and add tests rely on.
    CompanyDraft d;
    d.cosName = "Maya Chen";
    d.hires = {hireOf("M", EmployeeKind::manager, "Eng", std::nullopt),
               hireOf("A", EmployeeKind::ic, "Eng", "M"), hireOf("B", EmployeeKind::ic, "Eng", "M"),
               hireOf("W", EmployeeKind::ic, "Growth", std::nullopt)};
    return d;
}

// Keyed by id, so a comparison ignores the order of hires; ids() below covers the order.
std::map<std::string, std::optional<std::string>> managers(const CompanyDraft& d) {
    std::map<std::string, std::optional<std::string>> out;
    for (const auto& h : d.hires) out[h.id] = h.reportsTo;
    return out;
}

std::vector<std::string> ids(const CompanyDraft& d) {
    std::vector<std::string> out;
    for (const auto& h : d.hires) out.push_back(h.id);
    return out;
}

// Keeps the key and depth of each row and drops the rest, so a whole layout can be written as a
// short list of pairs.
std::vector<std::pair<std::string, int>> outline(const CompanyDraft& d) {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& r : firstHires::rows(d)) out.emplace_back(r.key, r.depth);
    return out;
}

// What decides is the hiresSeeded flag together with the present team. A team that is already
// there is kept but still marks the draft as seeded, and a draft seeded before stays empty even
// with no hires.
TEST(FirstHiresTest, SeedFillsAnEmptyTeamOnlyOnce) {
    struct Case {
        const char* name;
        bool seededBefore;
        bool teamBefore;
        std::optional<std::string> source; // after seeding; none: the team is as it was
    };
    const Case cases[] = {
        {"new draft takes the suggestion", false, false, "research-desk"},
        {"a team filled earlier is kept", false, true, std::nullopt},
        {"an emptied team stays empty", true, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CompanyDraft d;
        // With no project path set, this text is what leads the suggestion to "research-desk" in
        // the first case.
        d.mission = "Market research for a new espresso machine";
        d.hiresSeeded = c.seededBefore;
        if (c.teamBefore) d.hires = smallTeam().hires;
        // A copy taken before seeding, since the kept cases must match it hire for hire, ids
        // included.
        auto before = d.hires;
        firstHires::seed(d);
        EXPECT_TRUE(d.hiresSeeded);
        EXPECT_EQ(d.teamSource, c.source);
        if (c.source) {
            EXPECT_EQ(d.hires.size(), TeamPreset::researchDesk().seats.size());
            // Showing the step again after everybody was removed leaves nobody.
            d.hires.clear();
            // The list is empty again here, so only the flag set by the first call can keep the
            // second from refilling it.
            firstHires::seed(d);
            EXPECT_TRUE(d.hires.empty());
        } else {
            EXPECT_EQ(d.hires, before);
        }
    }
}

TEST(FirstHiresTest, SuggestionCountsAProjectWithAGitEntryAsARepository) {
    // The random suffix keeps two runs on the same machine from sharing a folder and deleting each
    // other's files.
    auto dir =
        std::filesystem::temp_directory_path() / ("firsthires-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir / "plain");
    std::filesystem::create_directories(dir / "folder" / ".git");
    std::filesystem::create_directories(dir / "file");
    // Git itself writes .git as a plain file in linked worktrees and submodules, so the check must
    // accept a file as well as a folder.
    std::ofstream(dir / "file" / ".git") << "gitdir: elsewhere\n";
    struct Case {
        std::optional<std::string> path;
        bool hasRepo;
    };
    const Case cases[] = {{std::nullopt, false},
                          {(dir / "plain").string(), false},
                          {(dir / "folder").string(), true},
                          {(dir / "file").string(), true},
                          {(dir / "missing").string(), false}};
    // If both answers were the same preset, every case below would pass whatever the code found on
    // disk. This stops the test before that can happen.
    ASSERT_NE(TeamPreset::suggested("", true), TeamPreset::suggested("", false));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.value_or("none"));
        CompanyDraft d;
        // The mission is left alone, so the only thing that differs between cases is whether the
        // path holds a .git entry. A path that does not exist counts as no repository rather than
        // as an error.
        d.projectPath = c.path;
        EXPECT_EQ(firstHires::suggestion(d), TeamPreset::suggested("", c.hasRepo));
    }
    std::filesystem::remove_all(dir);
}

TEST(FirstHiresTest, UseReplacesTheTeamWithThePresetNamedApart) {
    const auto& preset = TeamPreset::productEngineering();
    CompanyDraft d = smallTeam();
    d.cosName = preset.seats[0].name; // the chief carries the first seat's name
    firstHires::use(d, preset);
    EXPECT_EQ(d.teamSource, preset.id);
    ASSERT_EQ(d.hires.size(), preset.seats.size());
    // The seat's own name is taken by the chief, so the hire gets the first name suggested by the
    // seat's role template.
    EXPECT_EQ(d.hires[0].name, RoleTemplate::named(preset.seats[0].templateId)->suggestedNames.at(0));
    // Starting with the chief's name means a hire sharing it fails the insert below, just as two
    // hires sharing a name would.
    std::set<std::string> names{d.cosName};
    std::map<std::string, std::string> idOfSeat;
    for (const auto& h : d.hires) {
        EXPECT_TRUE(names.insert(h.name).second) << h.name;
        // A preset links its seats by seat key, while the draft links hires by their own ids. This
        // map translates from one to the other for the check of managers below. Each hire made
        // from a preset must carry a sourceKey for it to work.
        idOfSeat[*h.sourceKey] = h.id;
        EXPECT_TRUE(h.apps.empty());
    }
    // Hires must come in the order of the seats, since both lists are read with the same index.
    for (size_t i = 0; i < preset.seats.size(); ++i) {
        const auto& seat = preset.seats[i];
        EXPECT_EQ(d.hires[i].sourceKey, seat.key);
        EXPECT_EQ(d.hires[i].reportsTo,
                  seat.reportsTo ? std::optional<std::string>(idOfSeat.at(*seat.reportsTo)) : std::nullopt);
    }
}

// The order of choice is the wanted name, then the template's suggestions, then the spare names,
// and last the wanted name with a numeral added.
TEST(FirstHiresTest, UniqueNameTriesTheTemplateThenTheSpareNames) {
    const auto& suggested = RoleTemplate::named("engineering-manager")->suggestedNames;
    // The cases index the first two suggestions and treat the list as fully used up, so its length
    // is pinned first.
    ASSERT_EQ(suggested.size(), 3u);
    std::set<std::string> allSuggested(suggested.begin(), suggested.end());
    std::set<std::string> everything = allSuggested;
    for (auto spare : firstHires::spareNames()) everything.insert(std::string(spare));
    everything.insert("Ann Lee");
    struct Case {
        const char* name;
        std::string templateId;
        std::set<std::string> taken;
        std::string expected;
    };
    const std::string spare0(firstHires::spareNames()[0]);
    const std::string spare1(firstHires::spareNames()[1]);
    // Names are compared exactly, so "ann lee" does not block "Ann Lee". An unknown template has
    // no suggestions and goes straight to the spare names: with "Ann Lee" and the first spare
    // taken, the second spare is the answer. When all of those are taken too, the result is "Ann
    // Lee II".
    const Case cases[] = {
        {"free", "engineering-manager", {"Bob Stone"}, "Ann Lee"},
        {"case differs", "engineering-manager", {"ann lee"}, "Ann Lee"},
        {"taken", "engineering-manager", {"Ann Lee"}, suggested[0]},
        {"first suggestion taken", "engineering-manager", {"Ann Lee", suggested[0]}, suggested[1]},
        {"all suggestions taken", "engineering-manager",
         [&] {
             // Works on a copy, leaving allSuggested as it was.
             auto t = allSuggested;
             t.insert("Ann Lee");
             return t;
         }(),
         spare0},
        {"unknown template", "no-such-template", {"Ann Lee", spare0}, spare1},
        {"everything taken", "engineering-manager", everything, "Ann Lee II"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(firstHires::unique("Ann Lee", c.templateId, c.taken), c.expected);
    }
    // A set drops repeats, so a size of eight shows that the spare names are eight different ones.
    std::set<std::string> spares;
    for (auto spare : firstHires::spareNames()) spares.insert(std::string(spare));
    EXPECT_EQ(spares.size(), 8u);
}

// The list walks the tree depth first. In the plain team, M is at depth 1, its reports A and B at
// 2, and then "add-M" at 2, because an add row sits at the depth of the person it would add. A
// manager has an add row even without reports; a non-manager gets one only once somebody reports
// to them. A hire whose manager id matches nobody is listed at depth 1, so a stale link never
// hides a person.
TEST(FirstHiresTest, RowsListEachPersonFollowedByItsOwnLevel) {
    using Outline = std::vector<std::pair<std::string, int>>;
    struct Case {
        const char* name;
        std::function<void(CompanyDraft&)> change;
        Outline expected;
    };
    const Case cases[] = {
        {"manager with two reports",
         [](CompanyDraft&) {},
         {{"chief", 0}, {"M", 1}, {"A", 2}, {"B", 2}, {"add-M", 2}, {"W", 1}, {"add-chief", 1}}},
        {"manager without reports keeps its level",
         [](CompanyDraft& d) { d.hires.resize(1); },
         {{"chief", 0}, {"M", 1}, {"add-M", 2}, {"add-chief", 1}}},
        {"a non-manager with a report gains a level",
         [](CompanyDraft& d) { d.hires[2].reportsTo = "W"; },
         {{"chief", 0},
          {"M", 1},
          {"A", 2},
          {"add-M", 2},
          {"W", 1},
          {"B", 2},
          {"add-W", 2},
          {"add-chief", 1}}},
        {"a manager that names nobody sits at the top",
         [](CompanyDraft& d) { d.hires[1].reportsTo = "gone"; },
         {{"chief", 0}, {"M", 1}, {"B", 2}, {"add-M", 2}, {"A", 1}, {"W", 1}, {"add-chief", 1}}},
        {"nobody", [](CompanyDraft& d) { d.hires.clear(); }, {{"chief", 0}, {"add-chief", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = smallTeam();
        c.change(d);
        EXPECT_EQ(outline(d), c.expected);
    }
    // The positions follow the plain outline: chief, M, A, B, add-M, W, add-chief. An add row
    // carries the id of the leader it adds under, and the closing one has no id because it adds
    // under the chief.
    auto rows = firstHires::rows(smallTeam());
    EXPECT_EQ(rows[0].kind, Kind::chief);
    EXPECT_EQ(rows[1].kind, Kind::person);
    EXPECT_EQ(rows[1].id, "M");
    EXPECT_EQ(rows[4].kind, Kind::add);
    EXPECT_EQ(rows[4].id, "M");
    EXPECT_EQ(rows.back().id, std::nullopt);
}

// A move is refused when the person is unknown, is the target, or is found above the target on the
// way up. A target id that names nobody is accepted, and rows() then lists the person at the top
// level.
TEST(FirstHiresTest, ReparentRefusesSelfUnknownAndLoops) {
    struct Case {
        const char* name;
        std::string id;
        std::optional<std::string> target;
        bool moved;
    };
    // Chain: M <- A <- X (X reports to A).
    const Case cases[] = {
        {"onto its own report", "M", "A", false},
        {"onto a report of a report", "M", "X", false},
        {"onto itself", "A", "A", false},
        {"unknown person", "nobody", "M", false},
        {"onto the chief", "M", std::nullopt, true},
        {"onto a peer", "B", "A", true},
        {"onto another department's person", "X", "W", true},
        {"onto an id that names nobody", "B", "gone", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = smallTeam();
        // Without this M would already report to the chief, and the move onto the chief would
        // change nothing.
        d.hires[0].reportsTo = "W"; // M itself sits under W
        d.hires.push_back(hireOf("X", EmployeeKind::ic, "Eng", "A"));
        auto before = d;
        EXPECT_EQ(firstHires::reparent(d, c.id, c.target), c.moved);
        if (!c.moved) {
            // Compares the whole draft, so a refused move may not leave anything half changed.
            EXPECT_EQ(d, before);
            continue;
        }
        auto expected = managers(before);
        // Only the moved person's link may differ; their own reports keep following them.
        expected[c.id] = c.target;
        EXPECT_EQ(managers(d), expected);
        EXPECT_EQ(ids(d), ids(before));
        // Moving X under W, who is in Growth, leaves X in Eng: reparent changes the manager and
        // not the department.
        EXPECT_EQ(firstHires::find(d, c.id)->department, firstHires::find(before, c.id)->department);
    }
}

// The loop check has to climb the full chain. For length 3 it starts at h2 and passes h1 before it
// meets h0; the longer chains would expose a climb that gives up after a fixed number of steps.
TEST(FirstHiresTest, ReparentSeesLoopsThroughChainsOfAnyLength) {
    for (int length : {3, 30, 31, 45}) {
        SCOPED_TRACE(length);
        CompanyDraft d;
        // h0 at the top, each next one under the one before.
        for (int i = 0; i < length; ++i)
            d.hires.push_back(
                hireOf("h" + std::to_string(i), EmployeeKind::manager, "Eng",
                       i == 0 ? std::nullopt : std::optional<std::string>("h" + std::to_string(i - 1))));
        auto before = d;
        EXPECT_FALSE(firstHires::reparent(d, "h0", "h" + std::to_string(length - 1)));
        EXPECT_EQ(managers(d), managers(before));
        // Every hire still shows.
        EXPECT_EQ(firstHires::rows(d).size(), size_t(length) + 2 + size_t(length));
    }
}

// Climbing from A goes to B and back to A without ever reaching the chief, so the climb needs its
// own way to stop. W is not on that loop and may be moved onto it, while moving A under B is still
// refused because B reports to A.
TEST(FirstHiresTest, ReparentOntoALoopAlreadyInTheDraftEnds) {
    auto d = smallTeam();
    d.hires[1].reportsTo = "B"; // A and B report to each other
    d.hires[2].reportsTo = "A";
    EXPECT_TRUE(firstHires::reparent(d, "W", "A"));
    EXPECT_EQ(firstHires::find(d, "W")->reportsTo, "A");
    EXPECT_FALSE(firstHires::reparent(d, "A", "B"));
}

// Reports of the removed person pass to that person's own manager: without A, X goes to M, and
// without M, both A and B go to the chief. Deeper links stay as they are, so X still reports to A
// once M is gone.
TEST(FirstHiresTest, RemoveMovesReportsUpAndKeepsTheOrder) {
    struct Case {
        const char* name;
        std::string id;
        std::vector<std::string> left;
        std::map<std::string, std::optional<std::string>> managers;
    };
    const Case cases[] = {
        {"top manager",
         "M",
         {"A", "B", "W", "X"},
         {{"A", std::nullopt}, {"B", std::nullopt}, {"W", std::nullopt}, {"X", "A"}}},
        {"middle",
         "A",
         {"M", "B", "W", "X"},
         {{"M", std::nullopt}, {"B", "M"}, {"W", std::nullopt}, {"X", "M"}}},
        {"unknown",
         "nobody",
         {"M", "A", "B", "W", "X"},
         {{"M", std::nullopt}, {"A", "M"}, {"B", "M"}, {"W", std::nullopt}, {"X", "A"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = smallTeam();
        d.hires.push_back(hireOf("X", EmployeeKind::ic, "Eng", "A"));
        d.teamSource = "launch";
        // The result tells whether the id was found; an unknown id changes nothing.
        EXPECT_EQ(firstHires::remove(d, c.id), c.id != "nobody");
        EXPECT_EQ(ids(d), c.left);
        EXPECT_EQ(managers(d), c.managers);
        // Editing a team by hand does not clear the preset it came from.
        EXPECT_EQ(d.teamSource, "launch");
    }
}

// A manager added directly under the chief takes over the department's non-managers who have no
// manager yet. Adding the same manager under M, or adding a non-manager, moves nobody.
TEST(FirstHiresTest, AddAppendsANamedHireAndATopManagerGathersItsDepartment) {
    TeamPreset::Role lead{hireOf("lead", EmployeeKind::manager, "Eng", std::nullopt).seat, dept("Eng")};
    lead.seat.name = "Maya Chen"; // the chief's name
    lead.seat.templateId = "engineering-manager";
    // A seat without an effort must turn into an empty string on the hire, which is checked below.
    lead.seat.effort = std::nullopt;
    lead.seat.model = "divozo-sonnet-5-5";
    lead.seat.fast = true;
    struct Case {
        const char* name;
        TeamPreset::Role role;
        std::optional<std::string> leader;
        std::map<std::string, std::optional<std::string>>
            managers; // of the hires there before; "new": the new one
    };
    auto ic = lead;
    // Differs from lead in the kind alone, so any difference in the outcome comes from that.
    ic.seat.kind = EmployeeKind::ic;
    const Case cases[] = {
        {"manager at the top",
         lead,
         std::nullopt,
         // C: an unplaced Eng non-manager; M: a manager; W: another department.
         {{"M", std::nullopt}, {"A", "M"}, {"B", "M"}, {"W", std::nullopt}, {"C", "new"}, {"D", "new"}}},
        {"manager under a leader",
         lead,
         "M",
         {{"M", std::nullopt},
          {"A", "M"},
          {"B", "M"},
          {"W", std::nullopt},
          {"C", std::nullopt},
          {"D", std::nullopt}}},
        {"non-manager at the top",
         ic,
         std::nullopt,
         {{"M", std::nullopt},
          {"A", "M"},
          {"B", "M"},
          {"W", std::nullopt},
          {"C", std::nullopt},
          {"D", std::nullopt}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = smallTeam();
        d.hires.push_back(hireOf("C", EmployeeKind::ic, "Eng", std::nullopt));
        d.hires.push_back(hireOf("D", EmployeeKind::ic, "Eng", std::nullopt));
        d.teamSource = "launch";
        auto id = firstHires::add(d, c.role, c.leader);
        // Four from the small team, C and D, and the new one, which must be last.
        ASSERT_EQ(d.hires.size(), 7u);
        const auto& added = d.hires.back();
        EXPECT_EQ(added.id, id);
        // 36 characters is the length of a UUID written with its hyphens, and the next check wants
        // its letters in upper case.
        EXPECT_EQ(id.size(), 36u);
        EXPECT_TRUE(std::none_of(id.begin(), id.end(), [](unsigned char ch) { return std::islower(ch); }));
        EXPECT_EQ(added.name, RoleTemplate::named("engineering-manager")->suggestedNames.at(0));
        EXPECT_EQ(added.reportsTo, c.leader);
        EXPECT_EQ(added.model, "divozo-sonnet-5-5");
        EXPECT_EQ(added.effort, "");
        EXPECT_TRUE(added.fast);
        EXPECT_EQ(added.sourceKey, std::nullopt);
        EXPECT_EQ(d.teamSource, "launch");
        auto got = managers(d);
        got.erase(id);
        // The new id differs on each run, so links to it are rewritten to "new" before the
        // comparison. The new hire's own entry is dropped first, as the table lists only the
        // earlier hires.
        for (auto& [who, manager] : got)
            if (manager == id) manager = "new";
        EXPECT_EQ(got, c.managers);
    }
}

// The name is cut to its first word with leading spaces skipped, while the department is the
// leader's own. No leader, or an id that names nobody, gives the chief's name and no department.
TEST(FirstHiresTest, LeaderNameAndDepartmentFallBackToTheChief) {
    struct Case {
        std::string cosName;
        std::string hireName;
        std::optional<std::string> leader;
        std::string name;
        std::optional<std::string> department;
    };
    // An empty name becomes "the Chief of Staff", even for a hire's empty name when the chief has
    // one; the department still comes from that hire. A name of spaces alone has no first word and
    // comes back unchanged.
    const Case cases[] = {
        {"Maya Chen", "  Ada  Lovelace King", "M", "Ada", "Eng"},
        {"Maya Chen", "Ada", std::nullopt, "Maya", std::nullopt},
        {"Maya Chen", "Ada", "gone", "Maya", std::nullopt},
        {"", "Ada", std::nullopt, "the Chief of Staff", std::nullopt},
        {"   ", "Ada", std::nullopt, "   ", std::nullopt},
        {"Maya", "", "M", "the Chief of Staff", "Eng"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cosName + "/" + c.hireName);
        auto d = smallTeam();
        d.cosName = c.cosName;
        d.hires[0].name = c.hireName;
        EXPECT_EQ(firstHires::leaderName(d, c.leader), c.name);
        EXPECT_EQ(firstHires::department(d, c.leader), c.department);
    }
}

// Setting one model for all also drops the settings that model cannot take: the effort goes empty
// where it has none, and a hire's fast flag is cleared where it has no fast mode. A model missing
// from the catalogue is treated as having neither.
TEST(FirstHiresTest, SetEveryoneFitsEffortAndFastToTheModel) {
    struct Case {
        std::string model;
        std::string effort; // every hire's and the chief's after
        bool hireFast;      // a hire that ran fast
    };
    const Case cases[] = {
        {"divozo-opus-5-5", "high", true},    // efforts and fast mode
        {"divozo-sonnet-5-5", "high", false}, // efforts, no fast mode
        {"divozo-haiku-4-5", "", false},      // neither
        {"someone-elses-model", "", false},   // not in the catalogue
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        auto d = smallTeam();
        d.cosEffort = "high";
        d.cosFast = true;
        d.hires[1].fast = true;
        // Puts B on a different model from the other hires, so there is no common model to report
        // before the change.
        d.hires[2].model = "divozo-fable-5-1";
        EXPECT_EQ(firstHires::everyoneModel(d), std::nullopt);
        firstHires::setEveryone(d, c.model);
        EXPECT_EQ(firstHires::everyoneModel(d), c.model);
        EXPECT_EQ(d.cosEffort, c.effort);
        // The chief's fast flag stays set for every model here, unlike the flag of a hire.
        EXPECT_TRUE(d.cosFast);
        for (const auto& h : d.hires) {
            EXPECT_EQ(h.model, c.model);
            EXPECT_EQ(h.effort, c.effort);
        }
        EXPECT_EQ(d.hires[1].fast, c.hireFast);
    }
    // With no hires, the chief's model alone is the common one.
    CompanyDraft alone;
    alone.cosModel = "divozo-haiku-4-5";
    EXPECT_EQ(firstHires::everyoneModel(alone), "divozo-haiku-4-5");
}

// Empty names and outer spaces are stored untouched. An unknown id returns false and leaves the
// whole draft equal to its copy.
TEST(FirstHiresTest, RenameWritesTheNameAsTyped) {
    auto d = smallTeam();
    d.teamSource = "launch";
    for (const char* name : {"Ada King", "", "  x  "}) {
        EXPECT_TRUE(firstHires::rename(d, "A", name));
        EXPECT_EQ(firstHires::find(d, "A")->name, name);
    }
    auto before = d;
    EXPECT_FALSE(firstHires::rename(d, "nobody", "Zed"));
    EXPECT_EQ(d, before);
    EXPECT_EQ(d.teamSource, "launch");
}

} // namespace
} // namespace didid
