// The tour's effects as functions of their numbers, at the moments where their rules turn.

#include "ui/tour/fx/TourEffects.h"
#include "ui/tour/fx/TourFxMath.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>

namespace didid::tourfx {
namespace {

using Scene = OnboardingState::Scene;

// The expected values follow one rule: glyph i starts at (1 − window) × i/n and its step rises
// linearly from 0 to 1 over the next window of progress. With window 0.5 the last of 5 glyphs
// starts at 0.4 and is whole at 0.9, so progress 1 shows the full text with room to spare. With
// window 0 there is no ramp: glyph 1 of 2 starts at 0.5 and is still hidden at 0.3.
TEST(GlyphRevealStep, SlicesStartInTurnAndEachTakesTheWindow) {
    struct Case {
        double progress, window;
        int i, n;
        double e;
    } cases[] = {
        {0, 0.5, 0, 5, 0},          // nothing at 0
        {1, 0.5, 4, 5, 1},          // everything at 1
        {1, 0.35, 0, 1, 1},
        {0.25, 0.5, 0, 1, 0.5},     // one glyph: fades in from 0 to the window
        {0.5, 0.5, 0, 1, 1},
        {0.5, 1, 0, 4, 0.5},        // window 1: all together
        {0.5, 1, 3, 4, 0.5},
        {0.2, 0.5, 2, 5, 0},        // glyph 2 of 5 starts at 0.5 × 2/5 = 0.2
        {0.45, 0.5, 2, 5, 0.5},     // and is halfway 0.25 later
        {0.7, 0.5, 2, 5, 1},
        {-1, 0.5, 0, 3, 0},         // out of range progress is clamped
        {2, 0.5, 2, 3, 1},
        {0.5, 0.5, 0, 0, 0},        // no glyphs
        {0.3, 0, 0, 2, 1},          // window 0: whole once its start has passed
        {0.3, 0, 1, 2, 0},
        {0, 0, 0, 2, 0},
    };
    // The tolerance absorbs rounding in quotients such as (0.45 − 0.2) / 0.5; the cases themselves
    // are meant as exact values.
    for (const auto& c : cases)
        EXPECT_NEAR(glyphStep(c.progress, c.window, c.i, c.n), c.e, 1e-12)
            << "progress " << c.progress << " window " << c.window << " glyph " << c.i << "/" << c.n;
}

// The third and fourth arguments are the full rise and the full blur, and a glyph keeps the share
// it has not yet covered: at step 0.5 that is 12 × 0.5 = 6 of drop and 10 × 0.5 = 5 of blur. Their
// sizes differ, so swapping the two would fail here.
TEST(GlyphRevealStep, PartlyShownGlyphsCarryOpacityBlurAndRise) {
    auto half = glyphPose(0.5, 1, 12, 10, 2, 5);
    EXPECT_TRUE(half.drawn);
    EXPECT_FALSE(half.plain);
    EXPECT_DOUBLE_EQ(half.opacity, 0.5);
    EXPECT_DOUBLE_EQ(half.blur, 5);
    EXPECT_DOUBLE_EQ(half.drop, 6);

    auto hidden = glyphPose(0, 1, 12, 10, 0, 5);
    EXPECT_FALSE(hidden.drawn);
    // Glyph 4 of 5 with window 0.3 starts at 0.7 × 4/5 = 0.56 and ends at 0.86, so at 1 it is
    // plain: drawn with no blur and no drop left.
    auto whole = glyphPose(1, 0.3, 12, 10, 4, 5);
    EXPECT_TRUE(whole.plain);
    EXPECT_DOUBLE_EQ(whole.blur, 0);
    EXPECT_DOUBLE_EQ(whole.drop, 0);
}

TEST(LightFieldLevels, ScenesShareTheirRowsOfTheTable) {
    EXPECT_EQ(fieldLevels(Scene::hello), fieldLevels(Scene::welcome));
    EXPECT_EQ(fieldLevels(Scene::team), fieldLevels(Scene::hire));
    EXPECT_EQ(fieldLevels(Scene::engine), fieldLevels(Scene::projects));
    // Levels run row by row over the 3 × 3 control points, so index 4 is the centre and index 5
    // the middle of the right edge.
    EXPECT_DOUBLE_EQ(fieldLevels(Scene::hello)[4], 0.16);
    EXPECT_DOUBLE_EQ(fieldLevels(Scene::chief)[4], 0.15);
    EXPECT_DOUBLE_EQ(fieldLevels(Scene::engine)[5], 0.12);
}

TEST(LightFieldLevels, ChangesBlendOverOnePointFourSecondsFromWhatIsShown) {
    // First shown for engine: the engine levels at once.
    auto engine = FieldTransition::showing(Scene::engine);
    // Compared exactly: a transition made by showing() has nothing to blend from, whatever time it
    // is asked about.
    EXPECT_EQ(engine.levelsAt(0), fieldLevels(Scene::engine));

    auto f = FieldTransition::showing(Scene::hello);
    f.change(Scene::chief, 100);
    // A time before the change still gives the old levels and a time past the end keeps the new
    // ones, so the blend is clamped on both sides. Halfway, at 100.7, the centre is (0.16 + 0.15)
    // / 2 = 0.155.
    struct Case {
        double at, centre;
    } cases[] = {{99, 0.16}, {100, 0.16}, {100.7, 0.155}, {101.4, 0.15}, {150, 0.15}};
    for (auto c : cases) EXPECT_NEAR(f.levelsAt(c.at)[4], c.centre, 1e-12) << c.at;
    EXPECT_DOUBLE_EQ(fieldBlend(0.7), 0.5);

    // team to hire: nothing moves.
    auto team = FieldTransition::showing(Scene::team);
    team.change(Scene::hire, 5);
    for (double at : {5.0, 5.5, 7.0}) EXPECT_EQ(team.levelsAt(at), fieldLevels(Scene::team));

    // A second change 0.5 s into the first starts from the levels then on screen.
    auto g = FieldTransition::showing(Scene::hello);
    g.change(Scene::chief, 10);
    // Read before the second change, because that change replaces the levels the blend starts
    // from. Equality at the same instant proves there is no jump; the new blend then takes its own
    // full 1.4 s, ending at 11.9.
    auto shown = g.levelsAt(10.5);
    g.change(Scene::engine, 10.5);
    EXPECT_EQ(g.levelsAt(10.5), shown);
    EXPECT_NEAR(g.levelsAt(10.5 + 1.4)[5], 0.12, 1e-12);
}

// Points 1 and 7 may move only along x and points 3 and 5 only along y, which keeps the outline on
// the unit square. The exact comparisons also hold at 7.9e8, so the fixed coordinates must not
// pick up rounding from a large time.
TEST(LightFieldPoints, CornersStayEdgesSlideTheCentreWanders) {
    for (double t : {0.0, 1.0, 7.5, 7.9e8}) {
        auto p = fieldPoints(t);
        EXPECT_EQ(p[0], QPointF(0, 0));
        EXPECT_EQ(p[2], QPointF(1, 0));
        EXPECT_EQ(p[6], QPointF(0, 1));
        EXPECT_EQ(p[8], QPointF(1, 1));
        EXPECT_EQ(p[1].y(), 0);
        EXPECT_EQ(p[3].x(), 0);
        EXPECT_EQ(p[5].x(), 1);
        EXPECT_EQ(p[7].y(), 1);
    }
    auto p = fieldPoints(0);
    EXPECT_FLOAT_EQ(p[1].x(), 0.5f);
    // Time 0 is not a symmetrical rest position: the waves carry phase offsets, so the centre
    // starts at about 0.627 across and point 7 at about 0.450.
    EXPECT_FLOAT_EQ(p[4].x(), static_cast<float>(0.5 + 0.14 * std::sin(2.0)));
    EXPECT_FLOAT_EQ(p[4].y(), 0.62f);
    EXPECT_FLOAT_EQ(p[7].x(), static_cast<float>(0.5 + 0.12 * std::cos(2.0)));
}

TEST(LightFieldMesh, PassesThroughItsControlPointsAndStaysInsideTheSquare) {
    auto points = fieldPoints(3.3);
    auto levels = fieldLevels(Scene::engine);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Steps of 0.5 in u (across) and v (down) land on the control points: r = 1, c = 2
            // samples (1, 0.5) and must return point 5 with its level.
            auto s = meshSample(points, levels, c * 0.5, r * 0.5);
            size_t k = static_cast<size_t>(r * 3 + c);
            EXPECT_NEAR(s.pos.x(), points[k].x(), 1e-9);
            EXPECT_NEAR(s.pos.y(), points[k].y(), 1e-9);
            EXPECT_NEAR(s.level, levels[k], 1e-9);
        }
    // The outline stays the unit square, so the mesh fills the window edge to edge.
    for (double u : {0.1, 0.3, 0.7, 0.9}) {
        EXPECT_NEAR(meshSample(points, levels, u, 0).pos.y(), 0, 1e-12);
        EXPECT_NEAR(meshSample(points, levels, u, 1).pos.y(), 1, 1e-12);
        EXPECT_NEAR(meshSample(points, levels, 0, u).pos.x(), 0, 1e-12);
        EXPECT_NEAR(meshSample(points, levels, 1, u).pos.x(), 1, 1e-12);
    }
    // A level is a brightness with a slight blue tint: red, green and blue are 0.97, 0.985 and
    // 1.06 times the level.
    auto colour = fieldColour(0.1);
    EXPECT_NEAR(colour[0], 0.097, 1e-12);
    EXPECT_NEAR(colour[1], 0.0985, 1e-12);
    EXPECT_NEAR(colour[2], 0.106, 1e-12);
}

TEST(LightFieldPicture, EveryPixelIsCoveredAndEachControlPointShowsItsColour) {
    auto points = fieldPoints(50);
    auto levels = fieldLevels(Scene::engine);
    const QSize size(200, 120);
    QImage image = LightFieldMesh::paintField(points, levels, size);
    ASSERT_EQ(image.size(), size);
    // No gaps between the mesh's triangles: the picture starts black.
    int uncovered = 0;
    // Blue is the strongest channel of the tint, so it is the last to round down to 0 and the best
    // sign that a pixel was painted. One total is asserted rather than 24,000 separate pixels.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) uncovered += qBlue(image.pixel(x, y)) == 0;
    EXPECT_EQ(uncovered, 0);
    for (size_t k = 0; k < 9; ++k) {
        // A point at x = 1 maps to column 200 of a picture whose last column is 199, hence the
        // clamp; the same goes for the bottom row.
        int x = std::clamp(static_cast<int>(points[k].x() * size.width()), 0, size.width() - 1);
        int y = std::clamp(static_cast<int>(points[k].y() * size.height()), 0, size.height() - 1);
        QRgb got = image.pixel(x, y);
        auto want = fieldColour(levels[k]);
        EXPECT_NEAR(qRed(got), want[0] * 255, 2) << k;
        EXPECT_NEAR(qGreen(got), want[1] * 255, 2) << k;
        EXPECT_NEAR(qBlue(got), want[2] * 255, 2) << k;
    }
}

TEST(HazeAndEntrance, AmountsAndTimesWhereTheyTurn) {
    auto none = haze(0, 40);
    EXPECT_EQ(none.blur, 0);
    EXPECT_EQ(none.opacity, 1);
    EXPECT_EQ(none.dx, 0);
    EXPECT_EQ(none.scale, 1);
    // Blur reaches 18 and opacity falls to 0 at amount 1, so half of each is left at 0.5. The
    // scale has lost 0.015 by then.
    auto half = haze(0.5, 0);
    EXPECT_DOUBLE_EQ(half.blur, 9);
    EXPECT_DOUBLE_EQ(half.opacity, 0.5);
    EXPECT_DOUBLE_EQ(half.scale, 0.985);
    auto full = haze(1, 30);
    EXPECT_DOUBLE_EQ(full.opacity, 0);
    EXPECT_DOUBLE_EQ(full.dx, 30);
    EXPECT_DOUBLE_EQ(full.blur, 18);

    // A drop or scale of −1 means not checked here: at 0.25 the button is already opaque while its
    // position and size are still moving. A real negative drop therefore cannot go in this table,
    // so the overshoot is tested separately below.
    struct Case {
        double t, opacity, drop, scale;
    } cases[] = {{-1, 0, 10, 0.94}, {0, 0, 10, 0.94}, {0.25, 1, -1, -1}, {0.6, 1, 0, 1}, {3, 1, 0, 1}};
    for (auto c : cases) {
        auto e = buttonEntrance(c.t);
        EXPECT_DOUBLE_EQ(e.opacity, c.opacity) << c.t;
        if (c.drop >= 0) EXPECT_DOUBLE_EQ(e.drop, c.drop) << c.t;
        if (c.scale >= 0) EXPECT_DOUBLE_EQ(e.scale, c.scale) << c.t;
    }
    // It overshoots on the way: above its place and larger than 1 near 0.18 s.
    auto over = buttonEntrance(0.18);
    EXPECT_LT(over.drop, 0);
    EXPECT_GT(over.scale, 1.005);
}

TEST(CoronaPose, BloomScalesEveryOpacityAndTheSatellitesStartWhereTheyShould) {
    // Bloom multiplies the opacities, so at 0 they are exactly 0 at any time, here 4.2.
    auto dark = corona(4.2, 0, 446, 446);
    for (double o : {dark.haloOpacity, dark.orbitOpacity, dark.glowOpacity, dark.dotOpacity}) EXPECT_EQ(o, 0);

    auto p = corona(0, 1, 446, 446);
    // The radii are fractions of 266, not of the 446 passed as width and height; the centre is at
    // 446 / 2 = 223.
    EXPECT_DOUBLE_EQ(p.innerRadius, 0.43 * 266);
    EXPECT_DOUBLE_EQ(p.outerRadius, 0.49 * 266);
    EXPECT_DOUBLE_EQ(p.haloRadius, 0.36 * 266);
    EXPECT_NEAR(p.haloOpacity, 0.14 * 0.85, 1e-12);
    // Inner at −π/4: upper right; outer at 2.4 − π/4: just left of the bottom.
    EXPECT_GT(p.inner.x(), 223);
    EXPECT_LT(p.inner.y(), 223);
    EXPECT_NEAR(p.inner.x() - 223, 223 - p.inner.y(), 1e-9);
    EXPECT_LT(p.outer.x(), 223);
    EXPECT_GT(p.outer.y(), 223);
    // With y pointing down, a quarter turn of π/2 ≈ 1.571 is straight below the centre; 2.4 − π/4
    // ≈ 1.615 is slightly past it, to the left.
    EXPECT_NEAR(std::atan2(p.outer.y() - 223, p.outer.x() - 223), 2.4 - M_PI / 4, 1e-9);
    // Clockwise on screen: the inner satellite's angle grows with time (y down).
    auto later = corona(1, 1, 446, 446);
    EXPECT_NEAR(std::atan2(later.inner.y() - 223, later.inner.x() - 223), 0.32 - M_PI / 4, 1e-9);
}

} // namespace
} // namespace didid::tourfx
