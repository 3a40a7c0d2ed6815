// The org chart page's arithmetic: zoom steps, zooming about an anchor, pinch and wheel,
// fitting, the header and dialog texts, drop rules and the dots of a pulse at given ages.

#include "ui/org/OrgChartRules.h"

#include <cmath>
#include <gtest/gtest.h>


namespace didid::test {
namespace {

using P = OrgLayout::Point;

// The id doubles as the name and no other field is set, so these people differ only in who they
// report to; with no manager given, `reportsToId` stays empty and the person sits directly under
// the CEO.
Employee rulesPerson(const std::string& id, std::optional<std::string> manager = std::nullopt) {
    Employee e;
    e.id = id;
    e.name = id;
    e.reportsToId = std::move(manager);
    return e;
}

// Compares within 1e-9 because offsets such as 26.88 come out of floating-point products. A
// failure is reported at these lines, not at the caller's, so the looping tests add a
// `SCOPED_TRACE` to tell which case it was.
void expectView(const OrgChartRules::View& actual, const OrgChartRules::View& expected) {
    EXPECT_NEAR(actual.zoom, expected.zoom, 1e-9);
    EXPECT_NEAR(actual.offset.x, expected.offset.x, 1e-9);
    EXPECT_NEAR(actual.offset.y, expected.offset.y, 1e-9);
}

TEST(OrgChartRulesTest, ZoomStepsSkipNearbyStepsAndStopAtTheEnds) {
    struct Case {
        double zoom;
        std::optional<double> in, out;
    };
    // A step closer than a small tolerance counts as already reached. From 1.095, zooming in
    // passes over 1.1 and gives 1.25, and from 0.355, zooming out finds nothing because 0.35 is
    // too near. A zoom below the range, 0.2, still steps in to 0.35.
    const std::vector<Case> cases = {
        {1.0, 1.1, 0.9},           {1.095, 1.25, 1.0},        {0.355, 0.5, std::nullopt},
        {0.35, 0.5, std::nullopt}, {1.8, std::nullopt, 1.5},  {1.795, std::nullopt, 1.5},
        {0.6, 0.67, 0.5},          {0.2, 0.35, std::nullopt},
    };
    for (const auto& c : cases) {
        // Compared exactly, with no tolerance: the step has to come back as the listed value
        // itself, and an empty optional means there is no further step that way.
        EXPECT_EQ(OrgChartRules::stepIn(c.zoom), c.in) << c.zoom;
        EXPECT_EQ(OrgChartRules::stepOut(c.zoom), c.out) << c.zoom;
    }
}

TEST(OrgChartRulesTest, ZoomingKeepsItsAnchorInPlace) {
    struct Case {
        const char* what;
        OrgChartRules::View from;
        double z;
        P anchor;
        OrgChartRules::View expected;
    };
    // The new offset is anchor - (anchor - offset) * new zoom / old zoom: 400 - 400 * 1.5 = -200.
    // The ratio must use the clamped zoom: asking for 3.0 gives 1.8, so the offset 100 becomes
    // 180, not 300.
    const std::vector<Case> cases = {
        {"in about the centre", {1.0, {0, 0}}, 1.5, {400, 300}, {1.5, {-200, -150}}},
        {"clamped above", {1.0, {100, 50}}, 3.0, {0, 0}, {1.8, {180, 90}}},
        {"clamped below", {0.7, {70, 0}}, 0.1, {0, 0}, {0.35, {35, 0}}},
        {"the same zoom moves nothing", {1.25, {13, -7}}, 1.25, {500, 500}, {1.25, {13, -7}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Found without a qualifier through the type of its `View` argument. The call with a
        // braced view in the next test has no such type to go by and must spell out
        // `OrgChartRules::`.
        OrgChartRules::View v = zoomAbout(c.from, c.z, c.anchor);
        expectView(v, c.expected);
        // The anchor's layout point is drawn where it was.
        P before{(c.anchor.x - c.from.offset.x) / c.from.zoom, (c.anchor.y - c.from.offset.y) / c.from.zoom};
        // A layout point is drawn at offset + zoom * point. In the "clamped above" case the point
        // under the anchor is x = -100, and 180 + 1.8 * -100 is 0 again.
        EXPECT_NEAR(v.offset.x + v.zoom * before.x, c.anchor.x, 1e-9);
        EXPECT_NEAR(v.offset.y + v.zoom * before.y, c.anchor.y, 1e-9);
    }
}

TEST(OrgChartRulesTest, PinchAndWheelZoomAboutTheirPointWithinTheRange) {
    OrgChartRules::View start{1.0, {20, 10}};
    // The pinch factor multiplies the starting zoom, and the offset follows the same anchor rule:
    // 220 - (220 - 20) * 1.5 = -80. The next two factors run past the ends and stop at 1.8 and
    // 0.35.
    expectView(pinch(start, 1.5, {220, 110}), {1.5, {-80, -40}});
    expectView(pinch(start, 10, {0, 0}), {1.8, {36, 18}});
    expectView(pinch(start, 0.01, {0, 0}), {0.35, {7, 3.5}});

    // A delta of 120 multiplies the zoom by 1.15, and other deltas act as powers of it, so -240
    // divides by 1.15 twice.
    OrgChartRules::View up = wheel(start, 120, {120, 60});
    EXPECT_NEAR(up.zoom, 1.15, 1e-9);
    // At the start, x = 120 lies over layout x = (120 - 20) / 1.0 = 100, which must still be drawn
    // there.
    EXPECT_NEAR(up.offset.x + up.zoom * 100, 120, 1e-9);
    OrgChartRules::View down = wheel(start, -240, {120, 60});
    EXPECT_NEAR(down.zoom, 1 / (1.15 * 1.15), 1e-9);
    EXPECT_EQ(OrgChartRules::wheel({1.8, {0, 0}}, 1200, {5, 5}).zoom, 1.8);
}

TEST(OrgChartRulesTest, FittingCentresTheChartAndNeverMagnifies) {
    struct Case {
        const char* what;
        OrgLayout::Size viewport, chart;
        std::optional<OrgChartRules::View> expected;
    };
    // Sideways the free space is halved; vertically 42% of it goes above the chart, so (600 - 100)
    // * 0.42 = 210. Fitting the height leaves 64 free: (600 - 64) / 1072 = 0.5. At the 0.35 floor
    // a chart may overflow: 4000 * 0.35 = 1400 wide starts at (800 - 1400) / 2 = -300, while the
    // top offset does not go below 24.
    const std::vector<Case> cases = {
        {"no area", {0, 600}, {200, 100}, std::nullopt},
        {"no height", {800, 0}, {200, 100}, std::nullopt},
        {"small chart stays at actual size", {800, 600}, {200, 100}, OrgChartRules::View{1.0, {300, 210}}},
        {"tall chart shrinks to the height", {800, 600}, {400, 1072}, OrgChartRules::View{0.5, {300, 26.88}}},
        {"very tall chart keeps 24 from the top", {800, 600}, {300, 4000}, OrgChartRules::View{0.35, {347.5, 24}}},
        {"very wide chart stops at the floor and overflows both sides",
         {800, 600},
         {4000, 300},
         OrgChartRules::View{0.35, {-300, 207.9}}},
        {"the empty chart", {1000, 700}, {112, 32}, OrgChartRules::View{1.0, {444, 280.56}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto v = OrgChartRules::fit(c.viewport, c.chart);
        // Must be an ASSERT: the next line dereferences `c.expected` whenever `v` holds a view.
        ASSERT_EQ(v.has_value(), c.expected.has_value());
        if (v) expectView(*v, *c.expected);
    }
}

TEST(OrgChartRulesTest, TextsOfTheZoomControlTheHeaderAndTheDialog) {
    EXPECT_EQ(OrgChartRules::zoomText(1.0), "100%");
    EXPECT_EQ(OrgChartRules::zoomText(0.35), "35%");
    EXPECT_EQ(OrgChartRules::zoomText(1.8), "180%");
    // 12.5 rounds up to 13, while 114.49 on the next line rounds down.
    EXPECT_EQ(OrgChartRules::zoomText(0.125), "13%");
    EXPECT_EQ(OrgChartRules::zoomText(1.1449), "114%");

    EXPECT_EQ(OrgChartRules::subtitle(0, 0), "0 people · 0 departments · Drag someone onto a manager to reorganize");
    EXPECT_EQ(OrgChartRules::subtitle(1, 1), "1 person · 1 department · Drag someone onto a manager to reorganize");
    EXPECT_EQ(OrgChartRules::subtitle(8, 2), "8 people · 2 departments · Drag someone onto a manager to reorganize");

    EXPECT_EQ(OrgChartRules::confirmTitle("Iris Chen", std::string("Theo Park")), "Move Iris Chen under Theo Park?");
    EXPECT_EQ(OrgChartRules::confirmTitle("Iris Chen", std::nullopt), "Move Iris Chen under you (CEO)?");
}

TEST(OrgChartRulesTest, DropsOnAnEmployeeRefuseItselfAndLoopsAndAskOtherwise) {
    // boss ← mid ← low; side stands alone; loop1 and loop2 report to each other.
    OrgSnapshot org(std::vector<Employee>{rulesPerson("boss"), rulesPerson("mid", "boss"),
                                          rulesPerson("low", "mid"), rulesPerson("side"),
                                          rulesPerson("loop1", "loop2"), rulesPerson("loop2", "loop1")});
    struct Case {
        std::optional<std::string> item;
        std::string target;
        OrgChartRules::Drop expected;
    };
    // A drop is a loop when the target sits anywhere below the dragged person, not just directly.
    // An unknown id still asks, since it is nobody's manager here, and so does a drop onto the
    // present manager. "side" on "loop1" also checks that the answer comes back although the chain
    // above loop1 never reaches a root.
    const std::vector<Case> cases = {
        {std::nullopt, "boss", OrgChartRules::Drop::refused},
        {"mid", "mid", OrgChartRules::Drop::refused},
        {"boss", "mid", OrgChartRules::Drop::loop},
        {"boss", "low", OrgChartRules::Drop::loop},
        {"mid", "low", OrgChartRules::Drop::loop},
        {"low", "boss", OrgChartRules::Drop::confirm},
        {"low", "mid", OrgChartRules::Drop::confirm},
        {"side", "low", OrgChartRules::Drop::confirm},
        {"nobody", "side", OrgChartRules::Drop::confirm},
        {"loop1", "loop2", OrgChartRules::Drop::loop},
        {"side", "loop1", OrgChartRules::Drop::confirm},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OrgChartRules::dropOnEmployee(c.item, c.target, org), c.expected)
            << c.item.value_or("-") << " on " << c.target;
}

TEST(OrgChartRulesTest, APulseRunsAlongTheTreeAndFadesOut) {
    auto layout = OrgLayout(OrgSnapshot(std::vector<Employee>{rulesPerson("a")}),
                            [](const std::string&) { return std::optional<std::string>(); });
    // From the CEO to a: down the one straight connector, (90, 32) to (90, 94).
    struct Case {
        double age;
        size_t count;
        double headY;
        double fade;
    };
    // A pulse lasts 1.5. At 1.35, nine tenths of that, the head is already 0.98 of the way down
    // the 62 long connector, so its travel is eased, and it has begun to fade. At age 0 there are
    // just the three head dots; under way, twelve trail dots come before them.
    const std::vector<Case> cases = {
        {0, 3, 32, 1}, {0.75, 15, 32 + 62 * 0.5, 1}, {1.35, 15, 32 + 62 * 0.98, 2.0 / 3}, {1.5, 0, 0, 0},
        {3, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        auto dots = OrgChartRules::pulseDots(layout, std::nullopt, "a", c.age);
        ASSERT_EQ(dots.size(), c.count);
        // Past its end a pulse has no dots, and `back()` and the `size() - 3` index below need at
        // least three.
        if (dots.empty()) continue;
        const auto& head = dots.back();
        EXPECT_NEAR(head.centre.x, 90, 1e-9);
        EXPECT_NEAR(head.centre.y, c.headY, 1e-9);
        EXPECT_DOUBLE_EQ(head.radius, 2.6);
        EXPECT_NEAR(head.opacity, c.fade, 1e-9);
        // The last three dots share the head's fade: a wide faint one, a stronger one, then the
        // solid head, which comes last.
        EXPECT_NEAR(dots[dots.size() - 3].radius, 11, 1e-9);
        EXPECT_NEAR(dots[dots.size() - 3].opacity, 0.08 * c.fade, 1e-9);
        EXPECT_NEAR(dots[dots.size() - 2].opacity, 0.2 * c.fade, 1e-9);
        if (c.count == 15) {
            // The farthest trail dot first, the nearest last.
            EXPECT_NEAR(dots[0].radius, 1.0, 1e-9);
            EXPECT_NEAR(dots[0].opacity, c.fade * 0.3 / 13, 1e-9);
            EXPECT_NEAR(dots[11].radius, 2.1, 1e-9);
            EXPECT_NEAR(dots[11].opacity, c.fade * 0.3 * 12 / 13, 1e-9);
        }
    }
    // An empty id stands for the CEO, so this is the CEO to themself. Like a person to themself or
    // an unknown sender, it has no route and gives no dots.
    EXPECT_TRUE(OrgChartRules::pulseDots(layout, std::nullopt, std::nullopt, 0.5).empty());
    EXPECT_TRUE(OrgChartRules::pulseDots(layout, "a", "a", 0.5).empty());
    EXPECT_TRUE(OrgChartRules::pulseDots(layout, "gone", std::nullopt, 0.5).empty());
    // The other way round, the route starts at a's end of the connector.
    EXPECT_EQ(OrgChartRules::pulseDots(layout, "a", std::nullopt, 0).back().centre, (P{90, 94}));
}

} // namespace
} // namespace didid::test
