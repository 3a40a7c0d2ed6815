/*
 * Checks the search behind an add row: which catalogue roles a query finds, how the row is
 * labelled, and how the highlight moves over the results. Results are indexes into the role
 * catalogue, so the expected lists are worked out from the catalogue itself by a simple filter and
 * stay right when roles are added. The highlight test keeps one search object through a run of
 * steps, each starting from the state the last one left.
 */
#include "ui/wizard/firsthires/AddRowSearch.h"

#include "core/templates/RoleTemplates.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace didid {
namespace {

const auto& roles() { return TeamPreset::roles(); }

// The catalogue's indexes whose role passes `keep`, in order, at most six.
std::vector<int> firstSix(const std::function<bool(const TeamPreset::Role&)>& keep) {
    std::vector<int> out;
    for (size_t i = 0; i < roles().size() && out.size() < 6; ++i)
        if (keep(roles()[i])) out.push_back(int(i));
    return out;
}

TEST(AddRowSearchTest, MatchesPutTheLeadersDepartmentFirstAndIgnoreCase) {
    // Only the role's text is lowered, so the needle must be given in lower case. Title, duties
    // and department are searched as one text.
    auto contains = [](const TeamPreset::Role& r, const std::string& needle) {
        auto text =
            QString::fromStdString(r.seat.title + " " + r.seat.owns + " " + r.department.name).toLower();
        return text.contains(QString::fromStdString(needle));
    };
    const std::string growth = "Growth";
    // Takes up to six matches from Growth, then fills the places left with matches from elsewhere,
    // each part in catalogue order. With two Growth matches, for example, at most four others
    // follow.
    auto departmentFirst = [&](std::function<bool(const TeamPreset::Role&)> keep) {
        auto in = firstSix([&](const TeamPreset::Role& r) { return r.department.name == growth && keep(r); });
        for (int i :
             firstSix([&](const TeamPreset::Role& r) { return r.department.name != growth && keep(r); }))
            if (in.size() < 6) in.push_back(i);
        return in;
    };
    auto all = [](const TeamPreset::Role&) { return true; };
    auto engineer = [&](const TeamPreset::Role& r) { return contains(r, "engineer"); };
    struct Case {
        const char* query;
        std::optional<std::string> department;
        std::vector<int> expected;
    };
    // A query of nothing but white space filters nothing, and case and surrounding spaces make no
    // difference, so three spellings of "engineer" share one expected list.
    const Case cases[] = {
        {"", std::nullopt, firstSix(all)},
        {" \t ", std::nullopt, firstSix(all)},
        {"", growth, departmentFirst(all)},
        {"ENGINEER", std::nullopt, firstSix(engineer)},
        {"  engineer ", std::nullopt, firstSix(engineer)},
        {"engineer", growth, departmentFirst(engineer)},
        {"research", std::nullopt,
         firstSix([&](const TeamPreset::Role& r) { return contains(r, "research"); })},
        {"no role is called this", std::nullopt, {}},
    };
    // Without a Growth role the department cases would match the plain ones, and with fewer than
    // two engineers their order would go untested, so the catalogue is checked first.
    ASSERT_GT(firstSix([&](const TeamPreset::Role& r) { return r.department.name == growth; }).size(), 0u);
    ASSERT_GT(firstSix(engineer).size(), 1u);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.query + "' in " + c.department.value_or("none"));
        EXPECT_EQ(addRowMatches(c.query, c.department), c.expected);
    }
    // A department's name finds its roles.
    for (int i : addRowMatches("growth", std::nullopt)) EXPECT_TRUE(contains(roles()[size_t(i)], "growth"));
}

TEST(AddRowSearchTest, LabelNamesTheLeaderBelowTheTopLevel) {
    struct Case {
        int depth;
        std::string leader;
        std::optional<std::string> department;
        std::string label;
    };
    // The general label needs both the first level and no department. A deeper level or a
    // department is enough to name the leader, as the last two rows show.
    const Case cases[] = {
        {1, "Maya", std::nullopt, "Add someone"},
        {2, "Ada", "Engineering", "Add to Ada\u2019s team"},
        {2, "the Chief of Staff", std::nullopt, "Add to the Chief of Staff\u2019s team"},
        {1, "Ada", "Engineering", "Add to Ada\u2019s team"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(addRowLabel(c.depth, c.leader, c.department), c.label) << c.depth << c.leader;
}

TEST(AddRowSearchTest, ArrowsStayWithinTheResultsAndTypingHighlightsTheFirst) {
    AddRowSearch search;
    search.setQuery("engineer");
    auto count = int(search.matchIndexes().size());
    ASSERT_GT(count, 1);
    struct Step {
        std::function<void()> act;
        int highlighted;
    };
    // The order matters. Up at the first result stays at 0, and ten Downs outrun the six results
    // at most and stop at the last. A new query returns the highlight to 0, where it also stays
    // when nothing matches.
    const Step steps[] = {
        {[&] { search.up(); }, 0},
        {[&] { search.down(); }, 1},
        {[&] {
             for (int i = 0; i < 10; ++i) search.down();
         },
         count - 1},
        {[&] { search.setQuery("engineers"); }, 0},
        {[&] { search.setQuery("nobody at all"); }, 0},
        {[&] { search.down(); }, 0},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        steps[i].act();
        EXPECT_EQ(search.highlighted(), steps[i].highlighted) << "step " << i;
    }
    // The query still matches nobody here, so even position 0 has no role. With matches, the
    // position just past the end and a negative one give -1 as well.
    EXPECT_EQ(search.roleAt(0), -1);
    search.setQuery("engineer");
    EXPECT_EQ(search.roleAt(count), -1);
    EXPECT_EQ(search.roleAt(-1), -1);
    EXPECT_EQ(search.roleAt(1), search.matchIndexes()[1]);
    // The entry's roleIndex leads back to the catalogue, which is how its title and symbol are
    // compared with their source.
    auto first = search.matches().at(0).toMap();
    const auto& role = roles()[size_t(first.value("roleIndex").toInt())];
    EXPECT_EQ(first.value("title").toString().toStdString(), role.seat.title);
    EXPECT_EQ(first.value("symbol").toString().toStdString(),
              RoleTemplate::named(role.seat.templateId)->symbol);
    // A role whose template can't be found still gets a symbol, the general "person".
    TeamPreset::Role stranger;
    stranger.seat.templateId = "no-such-template";
    EXPECT_EQ(roleSymbol(stranger), "person");
}

} // namespace
} // namespace didid
