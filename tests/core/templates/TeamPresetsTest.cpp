/*
 * Checks the ready-made teams, from their exact contents to the rules that let them be applied. A
 * preset holds departments, seats and rhythms that refer to each other by text keys, which the
 * compiler can't check, so one test follows every such link and the tables pin the actual values.
 * Two features built on the presets are covered as well: the list of single roles gathered from
 * their seats, and the suggestion that turns a purpose text into a team and a reason. All presets
 * are shared objects, so the test that changes a seat takes a copy first.
 */
#include "core/model/Cron.h"
#include "core/record/Codec.h"
#include "core/templates/ModelCatalogue.h"
#include "core/templates/RoleTemplates.h"
#include "core/templates/TeamPresets.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

using namespace didid;

namespace {

// A newline at the end adds no extra line, but a blank line inside the text comes back as an empty
// string and would fail the bullet check.
std::vector<std::string> presetLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

} // namespace

TEST(TeamPreset, AllInMenuOrder) {
    struct Row {
        // Held by reference so that the address taken in the loop is that of the object the
        // accessor returned, not of a copy in this table.
        const TeamPreset& preset;
        const char *id, *name, *symbol;
        int headcount;
    } rows[] = {
        {TeamPreset::solo(), "solo", "Just your Chief of Staff", "person", 1},
        {TeamPreset::productEngineering(), "product-engineering", "Product engineering", "hammer", 6},
        {TeamPreset::launch(), "launch", "Launch a product", "paperplane", 6},
        {TeamPreset::codebaseCare(), "codebase-care", "Codebase care", "wrench.and.screwdriver", 6},
        {TeamPreset::researchDesk(), "research-desk", "Research desk", "magnifyingglass", 6},
        {TeamPreset::contentStudio(), "content-studio", "Content studio", "doc.richtext", 6},
    };
    const auto& all = TeamPreset::all();
    ASSERT_EQ(all.size(), std::size(rows));
    for (size_t i = 0; i < all.size(); ++i) {
        // Compares addresses, so the named accessors must return the very elements of all(), in
        // this order.
        EXPECT_EQ(&all[i], &rows[i].preset);
        EXPECT_EQ(all[i].id, rows[i].id);
        EXPECT_EQ(all[i].name, rows[i].name);
        EXPECT_EQ(all[i].symbol, rows[i].symbol);
        // The headcount includes the Chief of Staff, who has no seat in the preset: solo has no
        // seats and counts 1, while launch has five seats and counts 6.
        EXPECT_EQ(all[i].headcount(), rows[i].headcount) << rows[i].id;
    }
    const auto& solo = TeamPreset::solo();
    EXPECT_TRUE(solo.departments.empty() && solo.seats.empty() && solo.rhythms.empty());
    // These texts are pinned word for word, so changing the wording means changing it here too.
    EXPECT_EQ(TeamPreset::productEngineering().bestFor,
              "Building and shipping a software product from a repo on this computer.");
    EXPECT_EQ(TeamPreset::codebaseCare().summary, "Steady upkeep for an existing codebase: bugs fixed with tests, "
                                                  "flaky tests gone, dependencies current, docs true.");
}

// Finds the shared preset by its exact id. A missing, empty, unknown or differently capitalised id
// gives null, not a default team.
TEST(TeamPreset, NamedMatchesIdExactly) {
    EXPECT_EQ(TeamPreset::named("launch"), &TeamPreset::launch());
    EXPECT_EQ(TeamPreset::named("research-desk"), &TeamPreset::researchDesk());
    EXPECT_EQ(TeamPreset::named(std::nullopt), nullptr);
    EXPECT_EQ(TeamPreset::named("Launch"), nullptr);
    EXPECT_EQ(TeamPreset::named("first-hires"), nullptr);
    EXPECT_EQ(TeamPreset::named(""), nullptr);
}

// The invariants the office service relies on when it applies a team.
TEST(TeamPreset, EveryPresetIsConsistent) {
    for (const auto& preset : TeamPreset::all()) {
        // Adds the preset id to any failure in this pass, since the messages below name only the
        // seat, department or rhythm.
        SCOPED_TRACE(preset.id);
        // Keys need to be unique only within a preset; "lead" is a seat in launch, codebase-care
        // and research-desk alike. The pointers refer to the shared preset's seats and are used
        // only within this pass.
        std::map<std::string, const TeamPreset::Seat*> seats;
        std::set<std::string> departments, names;
        // Departments come first because the seat loop looks each seat's department up in the set
        // filled here.
        for (const auto& d : preset.departments) {
            EXPECT_TRUE(departments.insert(d.key).second) << d.key;
            EXPECT_GE(d.hue, 0.0);
            EXPECT_LE(d.hue, 1.0);
        }
        for (const auto& s : preset.seats) {
            EXPECT_TRUE(seats.emplace(s.key, &s).second) << "duplicate seat " << s.key;
            EXPECT_TRUE(names.insert(s.name).second) << "duplicate name " << s.name;
            // The Chief of Staff is counted on top of the seats, so a seat of this kind would give
            // the company a second one.
            EXPECT_NE(s.kind, EmployeeKind::chiefOfStaff);
            EXPECT_EQ(s.model, "divozo-opus-5-5");
            EXPECT_EQ(s.profile, PermissionProfile::senior);
            EXPECT_FALSE(s.fast);
            // Stops before the next line reads the optional's value.
            ASSERT_TRUE(s.effort.has_value());
            // Effort is stored as text, so a misspelt level would compile. Parsing it here is what
            // catches that.
            EXPECT_TRUE(fromString<EffortLevel>(*s.effort).has_value()) << *s.effort;
            EXPECT_NE(RoleTemplate::named(s.templateId), nullptr) << s.templateId;
            ASSERT_TRUE(s.department.has_value());
            EXPECT_TRUE(departments.contains(*s.department)) << s.key;
            auto lines = presetLines(s.persona);
            // Too few lines ends the test, because lines[0] is read below; too many is only
            // recorded. The range allows an opening sentence and two to five bullets.
            ASSERT_GE(lines.size(), 3u) << s.key;
            EXPECT_LE(lines.size(), 6u) << s.key;
            EXPECT_TRUE(lines[0].starts_with("You ")) << s.key;
            for (size_t i = 1; i < lines.size(); ++i) EXPECT_TRUE(lines[i].starts_with("- ")) << s.key;
        }
        // A second pass, because a seat may report to one that stands later in the list. The key
        // map has to be complete before any chain is followed.
        for (const auto& s : preset.seats) {
            // Following reportsTo ends at the Chief of Staff without a loop.
            std::set<std::string> visited{s.key};
            // In codebase-care, "fixer" leads to "lead", whose reportsTo is empty, and the walk
            // ends. The step calls seats.at only after the body has confirmed that the key exists.
            // Since visited starts with the seat's own key, a seat reporting to itself fails at
            // once, and a longer cycle fails when a key comes round again, so the walk can't run
            // forever.
            for (auto up = s.reportsTo; up; up = seats.at(*up)->reportsTo) {
                ASSERT_TRUE(seats.contains(*up)) << s.key << " reports to unknown " << *up;
                ASSERT_TRUE(visited.insert(*up).second) << "reporting loop at " << s.key;
            }
        }
        for (const auto& r : preset.rhythms) {
            EXPECT_TRUE(seats.contains(r.seat)) << r.name;
            // Building the expression is the whole check: a text the constructor rejects by
            // throwing fails here. The Rhythms test pins the exact schedules.
            EXPECT_NO_THROW(CronExpression{r.cron}) << r.cron;
        }
    }
}

TEST(TeamPreset, SeatsAndDepartments) {
    struct Row {
        const char *preset, *key, *title;
        EmployeeKind kind;
        // A null reportsTo marks a seat with no manager among the seats, which means it answers to
        // the Chief of Staff. The effort is compared as text, the way a seat stores it.
        const char *reportsTo, *department, *templateId, *effort;
    };
    using K = EmployeeKind;
    const Row rows[] = {
        {"product-engineering", "pm", "Product Manager", K::manager, nullptr, "product", "product-manager", "high"},
        {"product-engineering", "em", "Engineering Manager", K::manager, nullptr, "eng", "engineering-manager", "high"},
        {"product-engineering", "senior", "Senior Engineer", K::ic, "em", "eng", "software-engineer", "xhigh"},
        {"product-engineering", "engineer", "Software Engineer", K::ic, "em", "eng", "software-engineer", "high"},
        {"product-engineering", "qa", "QA Engineer", K::ic, "em", "eng", "software-engineer", "high"},
        {"launch", "lead", "Tech Lead", K::manager, nullptr, "eng", "engineering-manager", "xhigh"},
        {"launch", "fullstack", "Full-stack Engineer", K::ic, "lead", "eng", "software-engineer", "high"},
        {"launch", "growth", "Growth Lead", K::manager, nullptr, "growth", "marketer", "high"},
        {"launch", "writer", "Content Writer", K::ic, "growth", "growth", "writer", "medium"},
        {"launch", "research", "Research Analyst", K::ic, "growth", "growth", "researcher", "high"},
        {"codebase-care", "lead", "Tech Lead", K::manager, nullptr, "eng", "engineering-manager", "high"},
        {"codebase-care", "fixer", "Software Engineer", K::ic, "lead", "eng", "software-engineer", "high"},
        {"codebase-care", "tests", "Test Engineer", K::ic, "lead", "eng", "software-engineer", "high"},
        {"codebase-care", "deps", "Dependencies & Security", K::ic, "lead", "eng", "software-engineer", "high"},
        {"codebase-care", "docs", "Docs Writer", K::ic, "lead", "eng", "writer", "medium"},
        {"research-desk", "lead", "Research Lead", K::manager, nullptr, "research", "researcher", "xhigh"},
        {"research-desk", "market", "Market Analyst", K::ic, "lead", "research", "researcher", "high"},
        {"research-desk", "technical", "Technical Analyst", K::ic, "lead", "research", "researcher", "high"},
        {"research-desk", "data", "Data Analyst", K::ic, "lead", "research", "analyst", "high"},
        {"research-desk", "editor", "Editor", K::ic, "lead", "research", "writer", "medium"},
        {"content-studio", "editor", "Managing Editor", K::manager, nullptr, "editorial", "writer", "high"},
        {"content-studio", "longform", "Writer, long-form", K::ic, "editor", "editorial", "writer", "medium"},
        {"content-studio", "short", "Writer, short-form", K::ic, "editor", "editorial", "writer", "medium"},
        {"content-studio", "seo", "SEO & Distribution", K::ic, "editor", "editorial", "marketer", "high"},
        {"content-studio", "factcheck", "Researcher & Fact-checker", K::ic, "editor", "editorial", "researcher",
         "high"},
    };
    // Counts the rows used so far for each preset. A preset seen for the first time starts at 0,
    // because operator[] creates the missing entry.
    std::map<std::string, size_t> next;
    for (const auto& r : rows) {
        const auto& seats = TeamPreset::named(r.preset)->seats;
        // Takes the current position and then moves on. The third product-engineering row reads 2,
        // is compared with seats[2], "senior", and leaves 3 behind. Rows of one preset must
        // therefore follow its seat order.
        size_t i = next[r.preset]++;
        // A row too many for its preset stops here instead of reading past its seats.
        ASSERT_LT(i, seats.size()) << r.preset;
        const auto& s = seats[i];
        EXPECT_EQ(s.key, r.key) << r.preset;
        EXPECT_EQ(s.id(), r.key);
        EXPECT_EQ(s.title, r.title) << r.key;
        EXPECT_EQ(s.kind, r.kind) << r.key;
        // The null pointer has to be turned into nullopt first, since a std::string must not be
        // built from a null char pointer.
        EXPECT_EQ(s.reportsTo, r.reportsTo ? std::optional<std::string>(r.reportsTo) : std::nullopt) << r.key;
        EXPECT_EQ(s.department, r.department) << r.key;
        EXPECT_EQ(s.templateId, r.templateId) << r.key;
        EXPECT_EQ(s.effort, r.effort) << r.key;
    }
    // Catches seats that have no row. Solo never appears in the table, so its lookup creates a 0,
    // which matches its empty seat list.
    for (const auto& p : TeamPreset::all()) EXPECT_EQ(next[p.id], p.seats.size()) << p.id;

    // A department key has meaning only within its preset: "eng" in codebase-care has another icon
    // and hue than "eng" in launch.
    struct Dept {
        const char *preset, *key, *name, *icon;
        double hue;
    } depts[] = {
        {"product-engineering", "eng", "Engineering", "chevron.left.forwardslash.chevron.right", 0.58},
        {"product-engineering", "product", "Product", "map", 0.78},
        {"launch", "eng", "Engineering", "chevron.left.forwardslash.chevron.right", 0.58},
        {"launch", "growth", "Growth", "megaphone", 0.07},
        {"codebase-care", "eng", "Engineering", "wrench.and.screwdriver", 0.52},
        {"research-desk", "research", "Research", "magnifyingglass", 0.40},
        {"content-studio", "editorial", "Editorial", "doc.richtext", 0.90},
    };
    std::map<std::string, size_t> nextDept;
    for (const auto& d : depts) {
        const auto& list = TeamPreset::named(d.preset)->departments;
        // Works like the seat counter above: each preset's rows are matched with its departments
        // in order.
        size_t i = nextDept[d.preset]++;
        ASSERT_LT(i, list.size());
        EXPECT_EQ(list[i].key, d.key);
        EXPECT_EQ(list[i].name, d.name);
        EXPECT_EQ(list[i].icon, d.icon);
        // The doubles are compared exactly, so a hue that is merely close fails.
        EXPECT_EQ(list[i].hue, d.hue);
    }
    // Every department needs a row as well; solo again compares 0 with 0.
    for (const auto& p : TeamPreset::all()) EXPECT_EQ(nextDept[p.id], p.departments.size()) << p.id;
}

TEST(TeamPreset, Rhythms) {
    struct Row {
        const char *preset, *seat, *name;
        RoutineKind kind;
        // Five cron fields: minute, hour, day of month, month, day of week. "30 9 * * 1-5" is half
        // past nine from Monday to Friday, and "0 10 * * 3" is ten o'clock on Wednesdays.
        const char* cron;
    } rows[] = {
        {"product-engineering", "em", "Engineering standup", RoutineKind::standup, "30 9 * * 1-5"},
        {"product-engineering", "pm", "Weekly priorities", RoutineKind::report, "0 10 * * 1"},
        {"launch", "growth", "Launch check-in", RoutineKind::checkIn, "0 16 * * 1-5"},
        {"codebase-care", "lead", "Weekly triage", RoutineKind::recurringTask, "0 9 * * 1"},
        {"codebase-care", "deps", "Dependency check", RoutineKind::recurringTask, "0 10 * * 3"},
        {"content-studio", "editor", "Editorial planning", RoutineKind::recurringTask, "0 9 * * 1"},
    };
    // Joins the rhythms of all presets in menu order, so the rows above have to follow that order
    // too. Solo and research-desk have no rows, and a rhythm added to either would break the size
    // check.
    std::vector<TeamPreset::Rhythm> actual;
    for (const auto& p : TeamPreset::all()) actual.insert(actual.end(), p.rhythms.begin(), p.rhythms.end());
    ASSERT_EQ(actual.size(), std::size(rows));
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].seat, rows[i].seat);
        EXPECT_EQ(actual[i].name, rows[i].name);
        EXPECT_EQ(actual[i].kind, rows[i].kind);
        EXPECT_EQ(actual[i].cron, rows[i].cron);
    }
    // Prompts are compared in full, so any edit to their wording has to be repeated here.
    EXPECT_EQ(TeamPreset::productEngineering().rhythms[0].prompt,
              "Check the engineering board. Unblock anyone stuck, rebalance work if someone is idle, and send the "
              "Chief of Staff three lines: shipped, in progress, blocked.");
    EXPECT_EQ(TeamPreset::codebaseCare().rhythms[0].prompt,
              "Triage the week: review open issues and failing or flaky tests, assign the top items, and send the "
              "Chief of Staff a short health report (what got fixed, what's risky).");
}

TEST(TeamPreset, RolesTakeEachTitleOnceThenTwoExtras) {
    // Walks the presets in menu order and keeps the first seat with each title. The five staffed
    // presets have 25 seats, but "Software Engineer" and "Tech Lead" occur twice, which leaves 23.
    // Product Designer and Support Specialist are added at the end and bring the list back to 25.
    const auto& roles = TeamPreset::roles();
    const std::vector<std::string> titles{
        "Product Manager",    "Engineering Manager",      "Senior Engineer",   "Software Engineer",
        "QA Engineer",        "Tech Lead",                "Full-stack Engineer", "Growth Lead",
        "Content Writer",     "Research Analyst",         "Test Engineer",     "Dependencies & Security",
        "Docs Writer",        "Research Lead",            "Market Analyst",    "Technical Analyst",
        "Data Analyst",       "Editor",                   "Managing Editor",   "Writer, long-form",
        "Writer, short-form", "SEO & Distribution",       "Researcher & Fact-checker", "Product Designer",
        "Support Specialist"};
    ASSERT_EQ(roles.size(), titles.size());
    for (size_t i = 0; i < roles.size(); ++i) EXPECT_EQ(roles[i].seat.title, titles[i]);

    // Seats keep their source preset's data; departments come from that preset.
    const auto& techLead = roles[5];
    // Both launch and codebase-care have a Tech Lead. Launch comes first in the menu, so its seat
    // is the one kept, with effort "xhigh" where the other has "high".
    EXPECT_EQ(techLead.seat, TeamPreset::launch().seats[0]);
    EXPECT_EQ(techLead.department, TeamPreset::launch().departments[0]);
    // The Full-stack Engineer keeps its manager's key as it was in launch. That key refers to a
    // seat of the source preset, so code that uses a role on its own can't assume the manager is
    // there.
    EXPECT_EQ(roles[6].seat.reportsTo, "lead");
    for (const auto& role : roles) EXPECT_NE(role.seat.owns, "Bugs: reproduce, test, fix");

    // Index 23 is the first entry after the 23 gathered titles. The positions used here and for
    // support shift if a preset gains or loses a title.
    const auto& designer = roles[23];
    EXPECT_EQ(designer.seat.key, "designer");
    EXPECT_EQ(designer.seat.templateId, "designer");
    EXPECT_EQ(designer.seat.effort, "high");
    // The designer has no seat in any preset and borrows the second department of
    // product-engineering, "Product".
    EXPECT_EQ(designer.department, TeamPreset::productEngineering().departments[1]);

    const auto& support = roles[24];
    EXPECT_EQ(support.seat.key, "support");
    // Preset seats all use Opus 5.5; this extra role is the exception.
    EXPECT_EQ(support.seat.model, "divozo-sonnet-5-5");
    EXPECT_EQ(support.seat.effort, "medium");
    EXPECT_EQ(support.seat.reportsTo, std::nullopt);
    // No preset has a support department, so the role brings its own and every field is spelled
    // out here.
    EXPECT_EQ(support.department,
              (TeamPreset::Department{"support", "Support", "lifepreserver", 0.33,
                                      "Answer customers quickly and accurately, and turn what they report into fixes."}));
    // The extras belong to no preset, so the consistency test above doesn't reach them. Some of
    // its rules are repeated here.
    for (const auto& extra : {designer, support}) {
        EXPECT_EQ(extra.seat.profile, PermissionProfile::senior);
        EXPECT_FALSE(extra.seat.fast);
        // The seat's department key must match the department delivered with it, or the link
        // between the two would be broken.
        EXPECT_EQ(extra.seat.department, extra.department.key);
        EXPECT_FALSE(extra.seat.name.empty());
    }
}

// A keyword in the purpose decides the team and also supplies the word quoted in the reason. Only
// when no keyword is found does hasRepo count: true gives product-engineering, false gives solo.
// An empty purpose takes that same second path.
TEST(TeamPreset, SuggestedFromPurpose) {
    struct Case {
        // Matching ignores case and works on whole words, with some plurals allowed. "app2" splits
        // at the digit and yields "app", while "app-store" stays one word and matches nothing.
        // "blogging" and "toolЯ" fail because the keyword is only the start of a longer word.
        std::string purpose;
        bool hasRepo;
        const char* team;
        // The quoted word isn't always the user's own. "Analyse" is reported as "analysis" and
        // "Blogs" as "blog", whereas "bugs" and "customers" keep their plural. The article follows
        // the word, giving "an app" but "a website", and "API" appears in lower case.
        std::string reason;
    } cases[] = {
        {"A weekly newsletter about climate", false, "content-studio",
         "You mentioned newsletter; an editorial team plans, writes and fact-checks on a schedule."},
        // A keyword wins whatever hasRepo says.
        {"A weekly newsletter about climate", true, "content-studio",
         "You mentioned newsletter; an editorial team plans, writes and fact-checks on a schedule."},
        {"Build an iOS app", false, "product-engineering", "You're building an app, so start with a small product team."},
        {"We are building internal dashboards", false, "product-engineering",
         "You're building something, so start with a small product team."},
        {"A website for my bakery", false, "product-engineering",
         "You're building a website, so start with a small product team."},
        {"Research the market before we launch", false, "research-desk",
         "Your purpose is about research, so start with people who find and check evidence."},
        {"Data analysis for our sales team", false, "research-desk",
         "Your purpose is about analysis, so start with people who find and check evidence."},
        {"Analyse competitor pricing", false, "research-desk",
         "Your purpose is about analysis, so start with people who find and check evidence."},
        {"Investigate a vendor", false, "research-desk",
         "Your purpose is about investigation, so start with people who find and check evidence."},
        {"Evaluating databases", false, "research-desk",
         "Your purpose is about evaluation, so start with people who find and check evidence."},
        {"Due diligence on a startup", false, "research-desk",
         "Your purpose is about due diligence, so start with people who find and check evidence."},
        {"Fix the bugs in our old tool", false, "codebase-care",
         "You mentioned bugs; this team keeps an existing codebase healthy."},
        {"Pay down tech debt", false, "codebase-care",
         "You mentioned tech debt; this team keeps an existing codebase healthy."},
        {"Blogs about cooking", false, "content-studio",
         "You mentioned blog; an editorial team plans, writes and fact-checks on a schedule."},
        {"go-to-market plan", false, "launch", "You mentioned go-to-market; this team builds it and brings it to market."},
        {"GO TO MARKET", false, "launch", "You mentioned go to market; this team builds it and brings it to market."},
        {"Find customers for our shop", false, "launch",
         "You mentioned customers; this team builds it and brings it to market."},
        {"We sell shoes", false, "launch", "You mentioned sell; this team builds it and brings it to market."},
        {"An API for weather data", false, "product-engineering",
         "You're building an api, so start with a small product team."},
        {"A Mac utility", false, "product-engineering", "You're building a mac, so start with a small product team."},
        // Digits and apostrophes separate words; hyphens join them.
        {"app2", false, "product-engineering", "You're building an app, so start with a small product team."},
        {"the saas's future", false, "product-engineering",
         "You're building a saas, so start with a small product team."},
        // Letters of any script form words; "tools" matches "tool" by its plural.
        {"Инструменты: tools", false, "product-engineering",
         "You're building a tool, so start with a small product team."},
        // No keyword: hasRepo decides.
        {"blogging", false, "solo", "Start lean: your Chief of Staff proposes hires as real work shows up."},
        {"toolЯ", false, "solo", "Start lean: your Chief of Staff proposes hires as real work shows up."},
        {"app-store", false, "solo", "Start lean: your Chief of Staff proposes hires as real work shows up."},
        {"web3", false, "solo", "Start lean: your Chief of Staff proposes hires as real work shows up."},
        {"", false, "solo", "Start lean: your Chief of Staff proposes hires as real work shows up."},
        {"", true, "product-engineering",
         "Your first project is a code repository, so start with a small product team."},
        {"Make people happy", true, "product-engineering",
         "Your first project is a code repository, so start with a small product team."},
    };
    // Some purposes hold more than one keyword: "Fix the bugs in our old tool" must give
    // codebase-care, although "tool" alone points to product-engineering. A new keyword can
    // therefore change the outcome of existing rows.
    for (const auto& c : cases) {
        auto s = TeamPreset::suggested(c.purpose, c.hasRepo);
        EXPECT_EQ(s.team.id, c.team) << c.purpose;
        EXPECT_EQ(s.reason, c.reason) << c.purpose;
    }
}

TEST(TeamPreset, SeatIsAValueThatCanBeRetuned) {
    // Declared as a value, so this copies the shared seat, here launch's Full-stack Engineer. With
    // a reference, the edits below would be aimed at the preset itself.
    TeamPreset::Seat seat = TeamPreset::launch().seats[1];
    seat.model = "divozo-sonnet-5-5";
    seat.effort = "low";
    seat.fast = true;
    EXPECT_NE(seat, TeamPreset::launch().seats[1]);
    // The hash has to follow the edits too, so that a retuned seat and its preset version can be
    // told apart by hash.
    EXPECT_NE(hashRecord(seat), hashRecord(TeamPreset::launch().seats[1]));
    // The shared preset still has its own model, which shows that the edits stayed in the copy.
    EXPECT_EQ(TeamPreset::launch().seats[1].model, "divozo-opus-5-5");
    // A whole preset must survive the trip to JSON and back, including its nested lists and
    // optional fields. Launch covers both forms of reportsTo: empty for "lead" and set for
    // "fullstack".
    EXPECT_EQ(fromJson<TeamPreset>(toJson(TeamPreset::launch())), TeamPreset::launch());
}
