// The org chart's lines, pulses and department boxes, the sub-agents and the typed prompt,
// at the moments where their rules turn.

#include "ui/tour/org/OrgPoses.h"

#include <QLineF>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <optional>

namespace didid {
namespace {

using Scene = OnboardingState::Scene;

// Feeds hand-built stage clocks to the functions that turn a moment into drawing data and compares
// the results with numbers worked out by hand. A clock made here holds a scene, the seconds into
// it and optionally the seconds since the hire, and each check passes its own, so no case relies
// on the one before it. The path helpers come first, because edges and connectors are later
// measured with them. Tables then probe starts, midpoints and ends of the movements, and one sweep
// over time guards the painted areas.
StageClock posesAt(Scene scene, double t, std::optional<double> hired = std::nullopt) {
    StageClock c;
    c.scene = scene;
    c.t = t;
    c.hired = hired;
    return c;
}

// The last element of a QPainterPath is its end point even when it ends in a curve, since the
// control points are stored before it. The path must not be empty, or the index would be -1.
QPointF endOf(const QPainterPath& path) { return path.elementAt(path.elementCount() - 1); }
QPointF startOf(const QPainterPath& path) { return path.elementAt(0); }

// The default tolerance suits points taken straight from coordinates. Callers pass 1e-3 where the
// point comes from cutting a curved path by length, which is less exact.
void expectPoint(QPointF got, double x, double y, double tolerance = 1e-6) {
    EXPECT_NEAR(got.x(), x, tolerance);
    EXPECT_NEAR(got.y(), y, tolerance);
}

TEST(TourStagePaths, ElbowTurnsOnlyWhenTheEndsAreAPointApartAcross) {
    // Straight down: the line from the CEO chip to the chief of staff.
    auto straight = elbowPath({500, 196}, {500, 244});
    EXPECT_EQ(straight.elementCount(), 2);
    EXPECT_NEAR(pathLength(straight), 48, 1e-9);
    // Less than a point across: still one straight, slightly slanted line.
    auto slant = elbowPath({100, 0}, {100.5, 100});
    EXPECT_EQ(slant.elementCount(), 2);
    expectPoint(endOf(slant), 100.5, 100);
    // An elbow both ways: halfway along it is the middle of the horizontal run.
    for (auto [x1, x2] : {std::pair{294.0, 166.0}, {294.0, 422.0}, {500.0, 706.0}}) {
        // From 294 to 166 the path drops from 372 to 396, runs across and drops again to 420. Its
        // halves mirror each other, so half the length falls at (230, 396) whatever the radius of
        // the turns.
        auto elbow = elbowPath({x1, 372}, {x2, 420});
        expectPoint(endOf(elbow), x2, 420);
        expectPoint(endOf(trimmedPath(elbow, 0, 0.5)), (x1 + x2) / 2, 396, 1e-3);
        EXPECT_NEAR(elbow.boundingRect().top(), 372, 1e-9);
        EXPECT_NEAR(elbow.boundingRect().bottom(), 420, 1e-9);
    }
    // A turn is at most half the run across: 4 points apart turn with radius 2.
    auto narrow = elbowPath({0, 0}, {4, 100});
    // With 4 points across, two turns of radius 2 use up the whole horizontal run. A larger radius
    // would push the path out of that width.
    EXPECT_NEAR(narrow.boundingRect().width(), 4, 1e-9);
}

TEST(TourStagePaths, TrimmedToFractionsOfTheLength) {
    // Two legs of 100 give a length of 200, so fractions convert by hand: 0.4 is 80 along the
    // first leg, and 0.75 is 150, which lies 50 down the second.
    QPainterPath line({0, 0});
    line.lineTo(100, 0);
    line.lineTo(100, 100);
    struct Case {
        double from, to;
        std::optional<QPointF> start, end; // none: nothing left
    } cases[] = {
        {0, 0.25, QPointF(0, 0), QPointF(50, 0)},  {0.4, 0.75, QPointF(80, 0), QPointF(100, 50)},
        {-1, 2, QPointF(0, 0), QPointF(100, 100)}, {0.5, 0.5, std::nullopt, std::nullopt},
        {0.7, 0.2, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto cut = trimmedPath(line, c.from, c.to);
        SCOPED_TRACE(testing::Message() << c.from << "…" << c.to);
        // An empty cut has no first or last element to read, so these cases stop here. An empty
        // range and a reversed one both have to give an empty path, not a backwards piece.
        if (!c.start) {
            EXPECT_TRUE(cut.isEmpty());
            continue;
        }
        expectPoint(startOf(cut), c.start->x(), c.start->y());
        expectPoint(endOf(cut), c.end->x(), c.end->y());
        // Fractions outside 0 to 1 count as clamped: -1 to 2 must keep the full 200, while 0.4 to
        // 0.75 keeps 70.
        EXPECT_NEAR(pathLength(cut), 200 * (std::clamp(c.to, 0.0, 1.0) - std::clamp(c.from, 0.0, 1.0)), 1e-9);
    }
}

TEST(TourOrgEdges, NineLinesFromTheChipAndEveryManager) {
    auto edges = orgEdges(posesAt(Scene::team, 3));
    // ASSERT ends the test if an edge is missing, since the fixed indexes below would then read
    // past the end.
    ASSERT_EQ(edges.size(), 9u);
    expectPoint(edges[0].from, 500, 196);
    expectPoint(edges[0].to, 500, 244);
    EXPECT_EQ(edges[0].level, 0);
    // The engineer (index 4) hangs straight under the eng manager before the hire.
    expectPoint(edges[4].from, 294, 372);
    expectPoint(edges[4].to, 294, 420);
    EXPECT_EQ(edges[4].level, 2);
    // Once the hire has settled, the eng manager's reports sit 64 points further left.
    auto hired = orgEdges(posesAt(Scene::engine, 0));
    // The clock carries no hire time; the engine scene by itself counts as after the hire. The
    // reports stay centred on their manager: the first moves from 166 to 102, the candidate takes
    // 486, and (102 + 486) / 2 is 294 again.
    expectPoint(hired[3].to, 102, 420);
    expectPoint(hired[8].to, 486, 420);
}

TEST(TourOrgEdges, LinesGrowLevelByLevelAndTheCandidatesOnlyAfterTheHire) {
    // In the team scene a line grows for 0.55 s and each level starts 0.22 s after the one above:
    // level 0 runs from 0.55 to 1.1, level 1 from 0.77 to 1.32, level 2 from 0.99 to 1.54. The
    // candidate's line, edge 8, follows the hire instead, from 0.9 to 1.4 s after it.
    struct Case {
        StageClock clock;
        int edge;
        double grow;
    } cases[] = {
        {posesAt(Scene::chief, 9), 0, 0},        {posesAt(Scene::team, 0.55), 0, 0},   {posesAt(Scene::team, 0.825), 0, 0.5},
        {posesAt(Scene::team, 1.1), 0, 1},       {posesAt(Scene::team, 0.77), 1, 0},   {posesAt(Scene::team, 1.32), 2, 1},
        {posesAt(Scene::team, 0.99), 3, 0},      {posesAt(Scene::team, 1.54), 7, 1},   {posesAt(Scene::team, 30), 8, 0},
        {posesAt(Scene::hire, 5), 3, 1},         {posesAt(Scene::hire, 5), 8, 0},      {posesAt(Scene::hire, 5, 0.9), 8, 0},
        {posesAt(Scene::hire, 5, 1.15), 8, 0.5}, {posesAt(Scene::hire, 5, 1.4), 8, 1}, {posesAt(Scene::engine, 0), 8, 1},
        {posesAt(Scene::welcome, 0), 8, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << OnboardingState::sceneName(c.clock.scene) << " t=" << c.clock.t
                                        << " edge " << c.edge);
        EXPECT_NEAR(orgEdges(c.clock)[static_cast<std::size_t>(c.edge)].grow, c.grow, 1e-9);
    }
}

TEST(TourOrgEdges, PulsesLapBackAndForthOnlyWhileTheTeamWorks) {
    // A lap lasts 2.6 s and edge 1 runs 0.61 s ahead of edge 0. At 2.6 s it has done (2.6 + 0.61)
    // / 2.6 laps, and this is the part beyond the first full one, about 0.235.
    const double second = 0.61 / 2.6;
    struct Case {
        StageClock clock;
        int edge;
        // A pulse covers a fifth of the line and its opacity is a half sine over the lap, so it is
        // gone where the direction flips. Going down at 0.654 it spans 0.454 to 0.654; going up at
        // 1.5 laps its head is at 0.5 and its tail behind it at 0.7.
        double opacity, from, to;
    } cases[] = {
        {posesAt(Scene::team, 1.4), 0, 0, 0, 0},
        {posesAt(Scene::hire, 3.9), 0, 0, 0, 0},
        // Halfway through the first fade-in, at J = 1.7 / 2.6, going down.
        {posesAt(Scene::team, 1.7), 0, 0.5 * std::sin(std::numbers::pi * 1.7 / 2.6), 1.7 / 2.6 - 0.2, 1.7 / 2.6},
        // A lap ends where the next begins: invisible.
        {posesAt(Scene::team, 2.6), 0, 0, 0, 0},
        // Lap 2 (1 + its index) runs down from the start.
        {posesAt(Scene::team, 2.6), 1, std::sin(std::numbers::pi * second), 0.03461538461538, second},
        // Lap 1 runs back up, brightest halfway.
        {posesAt(Scene::team, 3.9), 0, 1, 0.5, 0.7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << OnboardingState::sceneName(c.clock.scene) << " t=" << c.clock.t
                                        << " edge " << c.edge);
        auto pulse = edgePulse(c.clock, c.edge);
        EXPECT_NEAR(pulse.opacity, c.opacity, 1e-9);
        // The ends of an invisible pulse do not matter, so they are left unchecked.
        if (c.opacity > 0) {
            EXPECT_NEAR(pulse.from, c.from, 1e-9);
            EXPECT_NEAR(pulse.to, c.to, 1e-9);
        }
    }
}

TEST(TourOrgEdges, StrokesPerSceneAndTheLayersLook) {
    // Pulses are told from lines by their glow, which a line does not have.
    auto lines = [](const std::vector<StageStroke>& s) {
        return std::count_if(s.begin(), s.end(), [](const auto& x) { return x.glow == 0; });
    };
    EXPECT_TRUE(orgStrokes(posesAt(Scene::hello, 5)).empty());
    EXPECT_TRUE(orgStrokes(posesAt(Scene::chief, 5)).empty());
    // Eight lines with a pulse each; the candidate takes neither.
    auto busy = orgStrokes(posesAt(Scene::team, 3));
    EXPECT_EQ(busy.size(), 16u);
    EXPECT_EQ(lines(busy), 8);
    for (const auto& s : busy)
        EXPECT_GT(QLineF(endOf(s.path), QPointF(486, 420)).length(), 1) << "nothing at the candidate's slot";
    // The pulse may run beyond the part of a line grown so far.
    auto growing = orgStrokes(posesAt(Scene::team, 1.5));
    EXPECT_EQ(lines(growing), 8);
    // Hire: all nine lines, no pulses.
    EXPECT_EQ(orgStrokes(posesAt(Scene::hire, 1, 2)).size(), 9u);

    // Blur rises as opacity falls, by 3 × (1 - opacity): 0.3 gives 2.1, 0.14 gives 2.58, and a
    // hidden chart has the full 3.
    struct Look {
        StageClock clock;
        double opacity, blur;
    } looks[] = {
        {posesAt(Scene::team, 3), 1, 0},           {posesAt(Scene::hire, 0.6), 0.3, 2.1},
        {posesAt(Scene::engine, 0.6), 0.14, 2.58}, {posesAt(Scene::projects, 0), 0, 3},
        {posesAt(Scene::welcome, 0), 0, 3},
    };
    for (const auto& l : looks) {
        auto look = orgEdgesLook(l.clock);
        EXPECT_NEAR(look.opacity, l.opacity, 1e-9) << OnboardingState::sceneName(l.clock.scene);
        EXPECT_NEAR(look.blur, l.blur, 1e-9) << OnboardingState::sceneName(l.clock.scene);
    }
}

// The painted layers cover only their areas: every stroke, with its width, glow and the
// strongest softening, stays inside at every moment, the hire's overshoot included.
TEST(TourOrgEdges, StrokesStayInsideThePaintedArea) {
    auto inside = [](const std::vector<StageStroke>& strokes, const QRectF& area, double blur) {
        for (const auto& s : strokes) {
            // A stroke paints half its width to either side of its path, and glow and blur spread
            // further, so the bounds grow by the sum before they are compared.
            const double reach = s.width / 2 + s.glow + blur;
            auto bounds = s.path.boundingRect().adjusted(-reach, -reach, reach, reach);
            if (!area.contains(bounds)) return false;
        }
        return true;
    };
    for (auto scene : {Scene::team, Scene::hire, Scene::engine}) {
        for (double t = 0; t < 16; t += 0.05) {
            // Each moment runs twice, without a hire and with one made as the scene began, so the
            // sweep also passes through the chart's widening.
            for (std::optional<double> hired : {std::optional<double>(), std::optional<double>(t)}) {
                auto c = posesAt(scene, t, hired);
                SCOPED_TRACE(testing::Message() << OnboardingState::sceneName(scene) << " t=" << t);
                ASSERT_TRUE(inside(orgStrokes(c), orgStrokesArea(), orgEdgesLook(c).blur));
                ASSERT_TRUE(inside(subAgentStrokes(subAgents(c)), subAgentStrokesArea(), 0));
            }
        }
    }
}

TEST(TourDepartments, BoxesFadeInAndEngineeringWidensWithTheHire) {
    struct Case {
        StageClock clock;
        // Engineering stays centred on 294 and gains 64 on each side: 96 to 492 is 396 wide, 32 to
        // 556 is 524. That still leaves 16 points to the growth box, whose left edge stays at 572.
        double opacity, engLeft, engRight;
    } cases[] = {
        {posesAt(Scene::hello, 3), 0, 96, 492},
        {posesAt(Scene::chief, 3), 0, 96, 492},
        {posesAt(Scene::team, 0.9), 0, 96, 492},
        {posesAt(Scene::team, 1.2), 0.5, 96, 492},
        {posesAt(Scene::team, 1.5), 1, 96, 492},
        // Before the hire the chart is already pushed back behind the card.
        {posesAt(Scene::hire, 0.6), 0.3, 96, 492},
        {posesAt(Scene::hire, 9, 1.3), 1, 32, 556},
        {posesAt(Scene::engine, 0.6), 0.14, 32, 556},
        {posesAt(Scene::projects, 0), 0, 32, 556},
        {posesAt(Scene::welcome, 0), 0, 32, 556},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << OnboardingState::sceneName(c.clock.scene) << " t=" << c.clock.t);
        auto boxes = departmentBoxes(c.clock);
        EXPECT_NEAR(boxes.opacity, c.opacity, 1e-9);
        EXPECT_NEAR(boxes.engineeringX - boxes.engineeringWidth / 2, c.engLeft, 1e-9);
        EXPECT_NEAR(boxes.engineeringX + boxes.engineeringWidth / 2, c.engRight, 1e-9);
        EXPECT_NEAR(boxes.growthX - boxes.growthWidth / 2, 572, 1e-9);
        EXPECT_NEAR(boxes.growthX + boxes.growthWidth / 2, 840, 1e-9);
        EXPECT_NEAR(boxes.centreY - boxes.height / 2, 313, 1e-9);
        EXPECT_NEAR(boxes.centreY + boxes.height / 2, 481, 1e-9);
    }
    // The spring overshoots: briefly wider than its final 524.
    EXPECT_GT(departmentBoxes(posesAt(Scene::hire, 9, 0.3 + 0.293)).engineeringWidth, 530);
}

TEST(TourSubAgents, ChipsPopInWorkFinishAndRetractEachCycle) {
    // The first cycle starts at 1.9 s and the next 6.4 s later, at 8.3. Growing takes 0.5 s, so
    // 2.15 and 8.55 are both half grown. At 8.0 the chips have retracted but still count as shown,
    // in the gap before the second cycle.
    struct Case {
        StageClock clock;
        bool shown;
        double grow;
        bool done;
    } cases[] = {
        {posesAt(Scene::chief, 3), false, 0, false},
        {posesAt(Scene::team, 1.9), false, 0, false},
        {posesAt(Scene::team, 1.9001), true, 0, false},
        {posesAt(Scene::team, 2.15), true, 0.5, false},
        {posesAt(Scene::team, 5.4), true, 1, false},
        {posesAt(Scene::team, 5.6), true, 1, true},
        {posesAt(Scene::team, 7.6), true, 0.5, true},
        {posesAt(Scene::team, 8.0), true, 0, true},
        // The second cycle starts from nothing and works again.
        {posesAt(Scene::team, 8.55), true, 0.5, false},
        {posesAt(Scene::hire, 3), false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << OnboardingState::sceneName(c.clock.scene) << " t=" << c.clock.t);
        auto pose = subAgents(c.clock);
        EXPECT_EQ(pose.shown, c.shown);
        EXPECT_NEAR(pose.grow, c.grow, 1e-3);
        EXPECT_EQ(pose.done, c.done);
        EXPECT_EQ(subAgentStrokes(pose).size(), pose.grow > 0 ? 2u : 0u);
    }
}

TEST(TourSubAgents, ConnectorsHangFromTheTechLeadToTheChipsTops) {
    auto pose = subAgents(posesAt(Scene::team, 4));
    expectPoint(pose.chips[0], 114, 520);
    expectPoint(pose.chips[1], 218, 520);
    auto strokes = subAgentStrokes(pose);
    ASSERT_EQ(strokes.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        // A chip centred on y 520 has its top at 509, so the elbow's middle lies at (460 + 509) /
        // 2 = 484.5. For the chip at 114 its x is (166 + 114) / 2 = 140, the point the half-grown
        // line below must reach.
        const auto& s = strokes[static_cast<std::size_t>(i)];
        expectPoint(startOf(s.path), 166, 460, 1e-6);
        expectPoint(endOf(s.path), pose.chips[static_cast<std::size_t>(i)].x(), 509, 1e-6);
        expectPoint(endOf(trimmedPath(s.path, 0, 0.5)),
                    (166 + pose.chips[static_cast<std::size_t>(i)].x()) / 2, 484.5, 1e-3);
        EXPECT_EQ(s.dash, (QList<qreal>{3, 4}));
    }
    // Half grown: the dashed lines reach halfway.
    auto half = subAgentStrokes(subAgents(posesAt(Scene::team, 2.15)));
    ASSERT_EQ(half.size(), 2u);
    expectPoint(endOf(half[0].path), 140, 484.5, 1e-3);
}

TEST(TourPromptPill, ArrivesTypesBlinksAndShuts) {
    struct Case {
        StageClock clock;
        const char* typed;
        // After typing, the cursor is lit while the whole part of t × 2.2 is even: 1.81 gives 3.98
        // and is off, 1.82 gives 4.004 and is on. At 1.53 the product is 3.37, yet the cursor is
        // lit, because the blink has not taken over.
        bool cursorOn;
        double opacity;
        double width;
    } cases[] = {
        {posesAt(Scene::hello, 5), "", true, 0, 120},
        {posesAt(Scene::chief, 0.55), "", true, 0, 120},
        {posesAt(Scene::chief, 1.05), "", true, -1, -1},
        {posesAt(Scene::chief, 1.14), "d", true, -1, -1},
        {posesAt(Scene::chief, 1.2), "d", true, 1, 330},
        {posesAt(Scene::chief, 1.53), "divozo", true, 1, 330},
        // The blink starts with an off phase; back on at 4 / 2.2 s.
        {posesAt(Scene::chief, 1.6), "divozo", false, 1, 330},
        {posesAt(Scene::chief, 1.81), "divozo", false, 1, 330},
        {posesAt(Scene::chief, 1.82), "divozo", true, 1, 330},
        {posesAt(Scene::chief, 2.4), "divozo", false, 1, 330},
        {posesAt(Scene::chief, 3.0), "divozo", true, 0, -1},
        {posesAt(Scene::engine, 0), "divozo", false, 0, 60},
        {posesAt(Scene::welcome, 0), "divozo", false, 0, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << OnboardingState::sceneName(c.clock.scene) << " t=" << c.clock.t);
        auto pose = promptPill(c.clock);
        EXPECT_EQ(pose.typed, c.typed);
        EXPECT_EQ(pose.cursorOn, c.cursorOn);
        // A table value of -1 marks a quantity left unchecked while it is still moving.
        if (c.opacity >= 0) EXPECT_NEAR(pose.opacity, c.opacity, 1e-9);
        if (c.width >= 0) EXPECT_NEAR(pose.width, c.width, 1e-9);
    }
    // The shutting spring overshoots: narrower than tall, contents gone throughout.
    auto squeezed = promptPill(posesAt(Scene::chief, 2.4 + 0.293 * 0.7));
    // The width falls from 330 towards a resting 60 and dips to about 28 on the way.
    EXPECT_NEAR(squeezed.width, 28, 1.5);
    EXPECT_EQ(squeezed.contentOpacity, 0);
    // Arrival grows and sharpens it quickly.
    auto arriving = promptPill(posesAt(Scene::chief, 0.8));
    EXPECT_GT(arriving.arrival, 0.5);
    // Scale and width follow one arrival value: 0 gives 0.9 and 120, 1 gives 1.0 and the open
    // width of 330.
    EXPECT_NEAR(arriving.scale, 0.9 + 0.1 * arriving.arrival, 1e-9);
    EXPECT_NEAR(arriving.width, 120 + 210 * arriving.arrival, 1e-9);
}

} // namespace
} // namespace didid
