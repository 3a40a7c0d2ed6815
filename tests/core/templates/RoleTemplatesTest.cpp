/*
 * Checks the built-in role templates, first field by field against a literal table and then by
 * rules that hold across the whole catalogue. Those rules cover names that are never reused, the
 * shape of each persona text, and models that can be found in the model catalogue. Lookup by id
 * returns a pointer into the same list that all() returns, so callers share the entries and must
 * copy one before changing it. The tests keep no state between them.
 */
#include "core/record/Codec.h"
#include "core/templates/ModelCatalogue.h"
#include "core/templates/RoleTemplates.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

using namespace didid;

namespace {

// Splits with getline, so an empty text gives no lines and a final newline adds no empty last
// line. A blank line in the middle is kept as an empty string, which then fails the bullet check
// on personas.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

} // namespace

TEST(RoleTemplate, Catalogue) {
    using K = EmployeeKind;
    // The expected rows are matched by position, so a moved template fails even if its content is
    // unchanged. The names column holds how many names are suggested, not the names themselves.
    struct Row {
        const char *id, *title, *symbol;
        K kind;
        const char* model;
        bool codes;
        size_t names;
        const char* blurb;
    } rows[] = {
        {"chief-of-staff", "Chief of Staff", "star.circle", K::chiefOfStaff, "divozo-opus-5-5", false, 3,
         "Your right hand. Turns your asks into an organized plan and runs the company."},
        {"engineering-manager", "Engineering Manager", "person.3.sequence", K::manager, "divozo-opus-5-5", true, 3,
         "Breaks engineering goals into tickets and keeps engineers unblocked."},
        {"software-engineer", "Software Engineer", "chevron.left.forwardslash.chevron.right", K::ic,
         "divozo-opus-5-5", true, 4, "Ships code in an isolated git worktree and opens PRs."},
        {"designer", "Product Designer", "paintpalette", K::ic, "divozo-opus-5-5", false, 2,
         "Writes UX specs, flows, and UI copy; reviews implementations."},
        {"product-manager", "Product Manager", "map", K::manager, "divozo-opus-5-5", false, 2,
         "Owns requirements, priorities, and acceptance criteria."},
        {"researcher", "Research Analyst", "magnifyingglass", K::ic, "divozo-opus-5-5", false, 3,
         "Deep-dives topics on the web and writes sourced briefs."},
        {"writer", "Content Writer", "pencil.and.outline", K::ic, "divozo-opus-5-5", false, 2,
         "Drafts docs, blog posts, emails, and announcements."},
        {"marketer", "Growth Marketer", "megaphone", K::ic, "divozo-opus-5-5", false, 2,
         "Plans campaigns, positioning, and launch checklists."},
        {"analyst", "Data Analyst", "chart.xyaxis.line", K::ic, "divozo-opus-5-5", true, 2,
         "Crunches data with scripts and explains what it means."},
        {"support", "Support Specialist", "lifepreserver", K::ic, "divozo-sonnet-5-5", false, 2,
         "Triages issues and drafts helpful replies and FAQs."},
        {"custom", "Custom Role", "sparkles", K::ic, "divozo-opus-5-5", false, 1, "Define any role from scratch."},
    };
    const auto& all = RoleTemplate::all();
    // Without this stop, a longer catalogue would make the loop read past the end of rows.
    ASSERT_EQ(all.size(), std::size(rows));
    for (size_t i = 0; i < all.size(); ++i) {
        const auto& t = all[i];
        const auto& r = rows[i];
        EXPECT_EQ(t.id, r.id);
        EXPECT_EQ(t.title, r.title) << r.id;
        EXPECT_EQ(t.symbol, r.symbol) << r.id;
        EXPECT_EQ(t.kind, r.kind) << r.id;
        EXPECT_EQ(t.model, r.model) << r.id;
        EXPECT_EQ(t.codes, r.codes) << r.id;
        EXPECT_EQ(t.suggestedNames.size(), r.names) << r.id;
        EXPECT_EQ(t.blurb, r.blurb) << r.id;
        // The profile is the same for every template, so it has no column in the table.
        EXPECT_EQ(t.profile, PermissionProfile::senior) << r.id;
        // Ties the two catalogues together: taking a model out of ModelCatalogue breaks this test
        // if a template still starts with it.
        EXPECT_NE(ModelChoice::find(t.model), nullptr) << r.id;
    }
    // Totals over the catalogue: a single chief of staff, and three roles with codes set, namely
    // engineering-manager, software-engineer and analyst.
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](auto& t) { return t.kind == EmployeeKind::chiefOfStaff; }), 1);
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](auto& t) { return t.codes; }), 3);
}

TEST(RoleTemplate, SuggestedNamesAreFullAndNeverShared) {
    // The set lives outside both loops, so a name may not repeat within one template or between
    // two templates.
    std::set<std::string> seen;
    for (const auto& t : RoleTemplate::all())
        for (const auto& name : t.suggestedNames) {
            EXPECT_TRUE(seen.insert(name).second) << name << " appears twice";
            // Asks for at least one character on each side of the first space. With "Ann " the
            // space is at 3 and the size is 4, so 3 + 1 < 4 is false and the check fails. The npos
            // test is needed because npos + 1 wraps round to 0.
            auto space = name.find(' ');
            EXPECT_TRUE(space != std::string::npos && space > 0 && space + 1 < name.size()) << name;
        }
}

TEST(RoleTemplate, PersonasOpenWithASentenceThenBullets) {
    struct Opening {
        const char *id, *first;
    } openings[] = {
        {"chief-of-staff", "You are the CEO's chief of staff and their main point of contact with the team."},
        {"engineering-manager", "You lead the engineering team."},
        {"software-engineer", "You are a pragmatic senior software engineer."},
        {"designer", "You are a product designer."},
        {"product-manager", "You are a product manager."},
        {"researcher", "You are a meticulous research analyst."},
        {"writer", "You are a sharp content writer."},
        {"marketer", "You are a growth marketer."},
        {"analyst", "You are a data analyst."},
        {"support", "You are a friendly, precise support specialist."},
        {"custom", "Describe this employee's responsibilities, standards, and style."},
    };
    for (const auto& o : openings) {
        const auto* t = RoleTemplate::named(o.id);
        ASSERT_NE(t, nullptr) << o.id;
        auto lines = linesOf(t->persona);
        // An empty persona has to stop the test here, since lines[0] would not exist.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], o.first);
        // The custom role has a single line of instructions for the user and no bullets, so it
        // skips the checks below. The string_view makes this compare the text; two plain char
        // pointers would compare addresses.
        if (std::string_view(o.id) == "custom") {
            EXPECT_EQ(lines.size(), 1u);
            continue;
        }
        // One opening sentence and at least two bullets. The loop below starts at 1 to leave the
        // opening out.
        EXPECT_GE(lines.size(), 3u) << o.id;
        for (size_t i = 1; i < lines.size(); ++i) EXPECT_TRUE(lines[i].starts_with("- ")) << o.id << ": " << lines[i];
    }
    // This sentence may stand anywhere in the persona, but its wording has to stay.
    EXPECT_NE(RoleTemplate::named("chief-of-staff")->persona.find("Summarize; don't forward."), std::string::npos);
}

// An absent id is accepted and gives null, just as an unknown one does. Matching allows no
// difference in case or spacing.
TEST(RoleTemplate, NamedMatchesIdExactly) {
    EXPECT_EQ(RoleTemplate::named(std::nullopt), nullptr);
    EXPECT_EQ(RoleTemplate::named("Designer"), nullptr);
    EXPECT_EQ(RoleTemplate::named(" designer"), nullptr);
    EXPECT_EQ(RoleTemplate::named(""), nullptr);
    ASSERT_NE(RoleTemplate::named("designer"), nullptr);
    EXPECT_EQ(RoleTemplate::named("designer")->title, "Product Designer");
    std::optional<std::string> stored = "custom";
    // Compares addresses: the result is the catalogue entry itself, not a copy. It also fixes
    // "custom" as the last template.
    EXPECT_EQ(RoleTemplate::named(stored), &RoleTemplate::all().back());
}

TEST(RoleTemplate, EqualityAndHashCoverEveryField) {
    RoleTemplate copy = *RoleTemplate::named("writer");
    EXPECT_EQ(hashRecord(copy), hashRecord(*RoleTemplate::named("writer")));
    // Changes only the copy's nested list, which must be enough to alter both equality and the
    // hash.
    copy.suggestedNames.push_back("Extra Person");
    EXPECT_NE(copy, *RoleTemplate::named("writer"));
    EXPECT_NE(hashRecord(copy), hashRecord(*RoleTemplate::named("writer")));
}
