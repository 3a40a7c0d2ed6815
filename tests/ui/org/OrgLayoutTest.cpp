// The org chart's geometry over small hand-made orgs: node frames, department boxes and
// their order, the chart's size, the connector elbows, pulse routes and points along them,
// and orgs with reporting loops (stored or in a damaged index) that must end the walk.

#include "ui/org/OrgLayout.h"

#include <gtest/gtest.h>
#include <map>

namespace didid::test {
namespace {

using P = OrgLayout::Point;
using R = OrgLayout::Rect;
using PathStep = OrgLayout::PathStep;
using SK = OrgLayout::PathStep::Kind;

// Builds small orgs in memory, lays them out and compares the result with coordinates worked out
// by hand. orgPerson() makes the people, and layoutOf() turns them into an OrgSnapshot and passes
// OrgLayout a lookup for department names. The constructor fills the frames, groups, children and
// parents; connectors() and route() then work from that layout, while pointAlong() needs only a
// list of points. Nothing here needs a window or a database.
Employee orgPerson(const std::string& id, std::optional<std::string> manager = std::nullopt,
                   std::optional<std::string> department = std::nullopt, int64_t sort = 0,
                   const std::string& name = "") {
    Employee e;
    e.id = id;
    // The id stands in for a missing name, so siblings with equal sort and no name given are
    // ordered by id.
    e.name = name.empty() ? id : name;
    e.reportsToId = std::move(manager);
    e.departmentId = std::move(department);
    e.sort = sort;
    return e;
}

OrgLayout layoutOf(const std::vector<Employee>& people) {
    // Static, so the lambda uses it without a capture and stays valid however long it is held. Any
    // id but d1 and d2 has no name, which is how a test gets a department that cannot be named.
    static const std::map<std::string, std::string> names{{"d1", "Engineering"}, {"d2", "Growth"}};
    return OrgLayout(OrgSnapshot(people), [](const std::string& id) -> std::optional<std::string> {
        auto it = names.find(id);
        if (it == names.end()) return std::nullopt;
        return it->second;
    });
}

const std::string root(OrgLayout::rootId);

// The expected numbers share one set of measures: a person is 180 by 54, the root 112 by 32,
// levels are 62 apart and siblings 12. A department box adds 10 at the sides and bottom and 26 on
// top. For one person in a department that gives a width of 10 + 180 + 10 = 200, a box top of 94 -
// 26 = 68 and a height of 26 + 54 + 10 = 90.
TEST(OrgLayoutTest, FramesGroupsAndSizesOfSmallOrgs) {
    struct Case {
        const char* what;
        std::vector<Employee> people;
        OrgLayout::Size size;
        std::map<std::string, R> frames;
        std::vector<OrgLayout::Group> groups;
    };
    auto fired = orgPerson("boss");
    // A default time is enough: having a value is what marks the person as fired, so they get no
    // frame.
    fired.firedAt = Timestamp{};
    const std::vector<Case> cases = {
        {"nobody", {}, {112, 32}, {{root, {0, 0, 112, 32}}}, {}},
        {"one without a department",
         {orgPerson("a")},
         {180, 148},
         {{root, {34, 0, 112, 32}}, {"a", {0, 94, 180, 54}}},
         {}},
        {"one in a department",
         {orgPerson("a", std::nullopt, "d1")},
         {200, 158},
         {{root, {44, 0, 112, 32}}, {"a", {10, 94, 180, 54}}},
         {{"a", "Engineering", {0, 68, 200, 90}}}},
        {"a department that cannot be named starts no box",
         {orgPerson("a", std::nullopt, "gone")},
         {180, 148},
         {{root, {34, 0, 112, 32}}, {"a", {0, 94, 180, 54}}},
         {}},
        {"two siblings",
         {orgPerson("b", std::nullopt, std::nullopt, 1), orgPerson("a", std::nullopt, std::nullopt, 0)},
         {372, 148},
         {{root, {130, 0, 112, 32}}, {"a", {0, 94, 180, 54}}, {"b", {192, 94, 180, 54}}},
         {}},
        {"a head with a report of its own department and one of another",
         {orgPerson("h", std::nullopt, "d1"), orgPerson("x", "h", "d1", 0), orgPerson("y", "h", "d2", 1)},
         {412, 284},
         {{root, {150, 0, 112, 32}},
          {"h", {116, 94, 180, 54}},
          {"x", {10, 210, 180, 54}},
          {"y", {212, 210, 180, 54}}},
         {{"h", "Engineering", {0, 68, 412, 216}}, {"y", "Growth", {202, 184, 200, 90}}}},
        {"a chain in one department",
         {orgPerson("h", std::nullopt, "d1"), orgPerson("x", "h", "d1")},
         {200, 274},
         {{root, {44, 0, 112, 32}}, {"h", {10, 94, 180, 54}}, {"x", {10, 210, 180, 54}}},
         {{"h", "Engineering", {0, 68, 200, 206}}}},
        {"two who report to each other",
         {orgPerson("a", "b"), orgPerson("b", "a")},
         {112, 32},
         {{root, {0, 0, 112, 32}}},
         {}},
        {"someone who reports to themself", {orgPerson("a", "a")}, {112, 32}, {{root, {0, 0, 112, 32}}}, {}},
        {"someone whose manager is fired hangs under the root",
         {fired, orgPerson("a", "boss")},
         {180, 148},
         {{root, {34, 0, 112, 32}}, {"a", {0, 94, 180, 54}}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto layout = layoutOf(c.people);
        EXPECT_EQ(layout.size, c.size);
        // Copied into an ordered map so that it compares directly with the expected one.
        std::map<std::string, R> frames(layout.frames.begin(), layout.frames.end());
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(layout.groups, c.groups);
        // Each placed node has an entry in children, even an empty one, while parents lacks the
        // root. People in a closed loop are not reached from the root and appear in neither.
        EXPECT_EQ(layout.children.size(), c.frames.size());
        EXPECT_EQ(layout.parents.size(), c.frames.size() - 1);
    }
}

TEST(OrgLayoutTest, SiblingsGoBySortThenNameAndReportsHangUnderTheirManagers) {
    auto layout = layoutOf({orgPerson("z", std::nullopt, std::nullopt, 0, "Zed"),
                            orgPerson("m", std::nullopt, std::nullopt, 0, "Mia"),
                            orgPerson("a", std::nullopt, std::nullopt, 5, "Abe"), orgPerson("r", "m")});
    // Mia and Zed share sort 0, so the name decides between them; Abe comes last with sort 5
    // although his name is first.
    EXPECT_EQ(layout.children.at(root), (std::vector<std::string>{"m", "z", "a"}));
    EXPECT_EQ(layout.children.at("m"), std::vector<std::string>{"r"});
    EXPECT_TRUE(layout.children.at("r").empty());
    EXPECT_EQ(layout.parents.at("r"), "m");
    EXPECT_EQ(layout.parents.at("m"), root);
    EXPECT_FALSE(layout.parents.contains(root));
    EXPECT_LT(layout.frames.at("m").x, layout.frames.at("z").x);
    EXPECT_LT(layout.frames.at("z").x, layout.frames.at("a").x);
}

// A damaged index whose lists go round (A under B, B under A) below someone reachable: the
// walk ends and places each once.
TEST(OrgLayoutTest, ALoopInTheReportsIndexEndsTheWalk) {
    // The snapshot is built from sound data and its index is then overwritten, so the loop sits
    // below someone the walk does reach.
    OrgSnapshot org(std::vector<Employee>{orgPerson("a"), orgPerson("b", "a")});
    org.reportsIndex[std::optional<std::string>("b")] = {"a"};
    // A also lists itself, so the walk has to skip a node that is its own report as well as one
    // met again further down.
    org.reportsIndex[std::optional<std::string>("a")] = {"b", "a"};
    OrgLayout layout(org, [](const std::string&) { return std::optional<std::string>(); });
    EXPECT_EQ(layout.frames.size(), 3u);
    EXPECT_EQ(layout.children.at("a"), std::vector<std::string>{"b"});
    EXPECT_TRUE(layout.children.at("b").empty());
    // Three levels, each person placed once: 32 + 62 + 54 + 62 + 54 = 264.
    EXPECT_EQ(layout.size, (OrgLayout::Size{180, 264}));
    EXPECT_EQ(layout.route("b", root).size(), 8u);
}

TEST(OrgLayoutTest, ConnectorsAreRoundedElbowsOrStraightLines) {
    EXPECT_TRUE(layoutOf({}).connectors().empty());
    // The root's middle is 34 + 56 = 90, the same as the person's, so no bend is needed.
    EXPECT_EQ(layoutOf({orgPerson("a")}).connectors(),
              (std::vector<PathStep>{{SK::move, {90, 32}, {}}, {SK::line, {90, 94}, {}}}));

    auto two = layoutOf(
        {orgPerson("a", std::nullopt, std::nullopt, 0), orgPerson("b", std::nullopt, std::nullopt, 1)});
    auto path = two.connectors();
    // Six steps for each child: move, line, bend, line, bend, line.
    ASSERT_EQ(path.size(), 12u);
    std::vector<PathStep> first(path.begin(), path.begin() + 6);
    // The root's middle is at 130 + 56 = 186 and the child's at 90. The crossbar runs at 32 + 22 =
    // 54, and with a radius of 7 the line stops at 47, bends to 179, runs to 97 and bends down to
    // 61.
    EXPECT_EQ(first, (std::vector<PathStep>{{SK::move, {186, 32}, {}},
                                        {SK::line, {186, 47}, {}},
                                        {SK::quad, {179, 54}, {186, 54}},
                                        {SK::line, {97, 54}, {}},
                                        {SK::quad, {90, 61}, {90, 54}},
                                        {SK::line, {90, 94}, {}}}));
    // To the right the bends turn the other way.
    EXPECT_EQ(path[8], (PathStep{SK::quad, {193, 54}, {186, 54}}));
    EXPECT_EQ(path[10], (PathStep{SK::quad, {282, 61}, {282, 54}}));

    // A small offset: the radius is half of it.
    OrgLayout nudged = layoutOf({orgPerson("a")});
    // connectors() reads the frames when called, so moving one after the layout is enough. The
    // offset of 4 gives a radius of 2: the line stops at 54 - 2 = 52 and the bend ends at 90 + 2 =
    // 92.
    nudged.frames.at("a").x += 4;
    auto bent = nudged.connectors();
    ASSERT_EQ(bent.size(), 6u);
    EXPECT_EQ(bent[1], (PathStep{SK::line, {90, 52}, {}}));
    EXPECT_EQ(bent[2], (PathStep{SK::quad, {92, 54}, {90, 54}}));
}

TEST(OrgLayoutTest, RoutesGoUpToTheNearestCommonManagerAndDown) {
    auto two = layoutOf(
        {orgPerson("a", std::nullopt, std::nullopt, 0), orgPerson("b", std::nullopt, std::nullopt, 1)});
    // Each hop gives four points, up from a and then down to b. The root's bottom point therefore
    // appears twice, as the end of one hop and the start of the next.
    EXPECT_EQ(two.route("a", "b"),
              (std::vector<P>{
                  {90, 94}, {90, 54}, {186, 54}, {186, 32}, {186, 32}, {186, 54}, {282, 54}, {282, 94}}));
    EXPECT_EQ(two.route(root, "a"), (std::vector<P>{{186, 32}, {186, 54}, {90, 54}, {90, 94}}));
    // No way to go and an unknown end both give an empty route.
    EXPECT_TRUE(two.route("a", "a").empty());
    EXPECT_TRUE(two.route("a", "nobody").empty());
    EXPECT_TRUE(two.route("nobody", root).empty());

    // Cousins meet at their common manager, not at the root: two hops up, two down.
    auto tree = layoutOf({orgPerson("m"), orgPerson("x", "m", std::nullopt, 0),
                          orgPerson("y", "m", std::nullopt, 1), orgPerson("x1", "x"), orgPerson("y1", "y")});
    auto route = tree.route("x1", "y1");
    // Four hops of four points. Points 7 and 8 are where the way up ends and the way down starts,
    // both at the bottom of m.
    ASSERT_EQ(route.size(), 16u);
    const auto& m = tree.frames.at("m");
    EXPECT_EQ(route[7], (P{m.midX(), m.maxY()}));
    EXPECT_EQ(route[8], (P{m.midX(), m.maxY()}));
    EXPECT_EQ(route.back(), (P{tree.frames.at("y1").midX(), tree.frames.at("y1").y}));
}

TEST(OrgLayoutTest, PointsAlongAPolyline) {
    // The repeated first point makes a segment of length zero, which must not upset the share of
    // the way: half of 10 is still (5, 0).
    const std::vector<P> line{{0, 0}, {0, 0}, {10, 0}};
    struct Case {
        std::vector<P> points;
        double t;
        std::optional<P> expected;
    };
    // t is a share of the whole length and is held between 0 and 1. On the path of length 20, 0.75
    // is 15 along: 10 down the first segment and 5 into the second, at (5, 10).
    const std::vector<Case> cases = {
        {line, 0.5, P{5, 0}},
        {line, -1, P{0, 0}},
        {line, 2, P{10, 0}},
        {{}, 0.5, std::nullopt},
        {{{3, 4}}, 0.7, P{3, 4}},
        {{{0, 0}, {0, 10}, {10, 10}}, 0.75, P{5, 10}},
        {{{0, 0}, {0, 10}, {10, 10}}, 0.5, P{0, 10}},
    };
    for (const auto& c : cases) EXPECT_EQ(OrgLayout::pointAlong(c.points, c.t), c.expected) << c.t;
}

} // namespace
} // namespace didid::test
