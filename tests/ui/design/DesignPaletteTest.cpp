// Palette, colour maths, tokens, grain and the theme controls' arithmetic, without a window.

#include "ui/design/DesignImages.h"
#include "ui/design/DesignMath.h"
#include "ui/design/DesignTokens.h"
#include "ui/design/GrainTile.h"
#include "ui/design/PaletteModel.h"
#include "ui/design/ThemeControls.h"
#include "ui/design/TokensQml.h"

#include <gtest/gtest.h>

#include <cmath>

namespace didid {
namespace {

// Checks the theme arithmetic against worked numbers. The palette tests build a SpaceTheme, often
// through themeWith, hand it to Palette::make together with whether the system is dark, and
// compare the colours and opacities that come out. Later groups call other pieces directly: status
// colours, spring curves, grain bytes and images, and the functions that turn pointer positions
// into canvas, slider and dial values. MotionSingleton is shared by the whole process, so the test
// that switches it puts the old setting back.
constexpr double kTol = 0.00006; // the worked examples are rounded to four places

// Compares channel by channel, so a failure names the one that is off. The default tolerance sits
// just above 0.00005, the largest error of rounding to four places.
void expectRgb(const RGB& c, double r, double g, double b, double tol = kTol) {
    EXPECT_NEAR(c.r, r, tol);
    EXPECT_NEAR(c.g, g, tol);
    EXPECT_NEAR(c.b, b, tol);
}

void expectRgba(const Rgba& c, double r, double g, double b, double a, double tol = kTol) {
    EXPECT_NEAR(c.r, r, tol);
    EXPECT_NEAR(c.g, g, tol);
    EXPECT_NEAR(c.b, b, tol);
    EXPECT_NEAR(c.a, a, 1e-9);
}

SpaceTheme themeWith(ThemeMode mode, std::vector<ThemeColor> colors, double grain = 0.5, double intensity = 0.55) {
    return SpaceTheme::make(mode, std::move(colors), grain, intensity);
}

TEST(DesignPalette, DefaultThemeUnderDarkSystem) {
    auto p = Palette::make(SpaceTheme::defaultTheme(), true);
    EXPECT_TRUE(p.isDark);
    ASSERT_EQ(p.tints.size(), 1u);
    expectRgb(p.tints[0], 0.3005, 0.1946, 0.3270);
    // Tint opacity runs from 0.3 at intensity 0 to 0.98 at 1, so 0.3 + 0.68 × 0.55 = 0.674.
    EXPECT_NEAR(p.tintOpacity, 0.674, 1e-9);
    EXPECT_NEAR(p.grainOpacity, 0.055, 1e-9);
    // The composite is the tint laid over a base colour at the tint opacity. For red the numbers
    // fit a dark base of 0.1: 0.1 × 0.326 + 0.3005 × 0.674 = 0.2351.
    expectRgb(p.composite, 0.2351, 0.1637, 0.2595);
    EXPECT_NEAR(p.composite.luminance(), 0.030, 0.0005);
    EXPECT_EQ(p.onGlass, Rgba::white());
    expectRgba(p.accent, 0.8372, 0.5060, 0.9200, 1);
    expectRgba(p.cardFill, 0.1066, 0.0960, 0.1182, 0.9);
    EXPECT_EQ(p.cardStroke, Rgba::white(0.10));
    EXPECT_EQ(p.selection, Rgba::white(0.18));
    ASSERT_EQ(p.dotPositions.size(), 1u);
    EXPECT_DOUBLE_EQ(p.dotPositions[0].x, 0.8);
}

TEST(DesignPalette, DefaultThemeUnderLightSystem) {
    auto p = Palette::make(SpaceTheme::defaultTheme(), false);
    EXPECT_FALSE(p.isDark);
    expectRgb(p.tints[0], 0.8441, 0.5644, 0.9140);
    expectRgb(p.composite, 0.8721, 0.6836, 0.9225);
    EXPECT_NEAR(p.composite.luminance(), 0.52, 0.005);
    EXPECT_EQ(p.onGlass, Rgba::grey(0.08));
    EXPECT_EQ(p.onGlassSecondary, Rgba::grey(0.08, 0.62));
    expectRgba(p.accent, 0.5518, 0.2790, 0.6200, 1);
    expectRgba(p.cardFill, 0.9765, 0.9598, 0.9807, 0.86);
    EXPECT_EQ(p.hover, Rgba::black(0.07));
    EXPECT_EQ(p.selection, Rgba::white(0.55));
    EXPECT_EQ(p.hairline, Rgba::black(0.08));
    // A bright light palette labels its selected row in pure black.
    EXPECT_EQ(p.selectedLabel(), Rgba::black());
}

TEST(DesignPalette, ModeOverridesTheSystem) {
    EXPECT_FALSE(Palette::make(themeWith(ThemeMode::light, {}), true).isDark);
    EXPECT_TRUE(Palette::make(themeWith(ThemeMode::dark, {}), false).isDark);
}

// Two separate decisions feed a palette. Light or dark mode settles the tint, the accent's
// brightness and the card fill; the luminance of the composite settles white or dark for text,
// hover, strokes and hairlines. This theme pulls the two apart.
TEST(DesignPalette, ContrastFollowsLuminanceNotMode) {
    // Deep blue on a light theme: light glass and card, white text and lines.
    auto p = Palette::make(themeWith(ThemeMode::light, {{0.66, 0}}, 0.5, 1), false);
    EXPECT_FALSE(p.isDark);
    expectRgb(p.tints[0], 0.1607, 0.1892, 0.8732);
    expectRgb(p.composite, 0.1761, 0.2040, 0.8745);
    // Green weighs 0.7152 in relative luminance and blue only 0.0722, so blue at 0.8745 adds about
    // 0.053, green 0.025 and red 0.006.
    EXPECT_NEAR(p.composite.luminance(), 0.083, 0.0005);
    EXPECT_EQ(p.onGlass, Rgba::white());
    EXPECT_EQ(p.hover, Rgba::white(0.07));
    EXPECT_EQ(p.cardStroke, Rgba::white(0.10));
    EXPECT_EQ(p.hairline, Rgba::white(0.08));
    EXPECT_NEAR(p.accent.b, 0.62, 1e-9); // accent value of a light palette
    EXPECT_NEAR(p.cardFill.a, 0.86, 1e-9);
    EXPECT_EQ(p.selectedLabel(), p.onGlass); // dark background: not black
}

TEST(DesignPalette, EmptyColourListRendersLikeTheDefault) {
    auto empty = themeWith(ThemeMode::automatic, {}, 0.5, 0.55);
    for (bool dark : {false, true}) EXPECT_EQ(Palette::make(empty, dark), Palette::make(SpaceTheme::defaultTheme(), dark));
}

// One number serves as both grain and intensity, so each row checks two ranges. Input is clamped
// to 0 to 1: −1 gives the results of 0, and 2 those of 1.
TEST(DesignPalette, IntensityAndGrainBounds) {
    struct Case {
        double in;
        double tint;
        double grain;
    } cases[] = {{-1, 0.3, 0}, {0, 0.3, 0}, {0.5, 0.64, 0.055}, {1, 0.98, 0.11}, {2, 0.98, 0.11}};
    for (const auto& c : cases) {
        auto p = Palette::make(themeWith(ThemeMode::dark, {{0.2, 0.5}}, c.in, c.in), true);
        EXPECT_NEAR(p.tintOpacity, c.tint, 1e-9) << c.in;
        EXPECT_NEAR(p.grainOpacity, c.grain, 1e-9) << c.in;
    }
}

TEST(DesignPalette, HueWrapsAndStrengthEnds) {
    // Returns the tint by value: plain auto drops the reference, so the colour is copied out
    // before the temporary Palette is destroyed.
    auto tint = [](double x, double y, bool dark) {
        return Palette::make(themeWith(ThemeMode::automatic, {{x, y}}), dark).tints[0];
    };
    EXPECT_EQ(tint(1.0, 0.3, false), tint(0.0, 0.3, false));
    auto a = tint(-0.25, 0.3, true), b = tint(0.75, 0.3, true);
    expectRgb(a, b.r, b.g, b.b, 1e-12);
    // y = 1: nearly grey; y = 0: saturation 0.816 light, 0.864 dark.
    auto pale = tint(0.3, 1, false);
    EXPECT_LT(std::max({pale.r, pale.g, pale.b}) - std::min({pale.r, pale.g, pale.b}), 0.04);
    auto strong = tint(0.0, 0, false); // red: s = (v − min) / v
    EXPECT_NEAR((strong.r - strong.b) / strong.r, 0.816, 1e-9);
    auto strongDark = tint(0.0, 0, true);
    EXPECT_NEAR((strongDark.r - strongDark.b) / strongDark.r, 0.864, 1e-9);
}

TEST(DesignPalette, HsvSectorsAndLuminance) {
    expectRgb(RGB::hsv(0, 1, 1), 1, 0, 0, 1e-12);
    expectRgb(RGB::hsv(1.0 / 3, 1, 1), 0, 1, 0, 1e-12);
    expectRgb(RGB::hsv(2.0 / 3, 1, 1), 0, 0, 1, 1e-12);
    expectRgb(RGB::hsv(5.5 / 6, 1, 1), 1, 0, 0.5, 1e-12);
    EXPECT_NEAR((RGB{1, 1, 1}).luminance(), 1, 1e-12);
    EXPECT_NEAR((RGB{0.03928, 0.03928, 0.03928}).luminance(), 0.03928 / 12.92, 1e-12);
    expectRgb(RGB{0, 0, 0}.mix({1, 0.5, 0}, 0.5), 0.5, 0.25, 0, 1e-12);
}

// The mesh is a 3 × 3 grid stored row by row, so index 2 is the top right and 8 the bottom right.
// Without tints the nine points are clear, with one tint they equal it, and with more they are
// mixes that favour a nearby dot.
TEST(DesignPalette, MeshColours) {
    auto none = Palette{};
    EXPECT_EQ(none.meshColors(), std::vector<Rgba>(9, Rgba::clear()));
    auto one = Palette::make(SpaceTheme::defaultTheme(), true);
    EXPECT_EQ(one.meshColors(), std::vector<Rgba>(9, Rgba::of(one.tints[0])));

    // Three dots; (0, 0) sits on dot 0: that tint dominates, the others still mix in.
    auto p = Palette::make(themeWith(ThemeMode::light, {{0.0, 0.0}, {0.33, 1.0}, {0.66, 0.5}}), false);
    // Moves the dots onto exact grid corners once the palette is made, so the expected winner at
    // each is clear. The positions pair up with the tints by index.
    p.dotPositions = {{0, 0}, {1, 1}, {1, 0}};
    auto mesh = p.meshColors();
    ASSERT_EQ(mesh.size(), 9u);
    EXPECT_NEAR(mesh[0].r, p.tints[0].r, 0.05);
    EXPECT_NE(mesh[0], Rgba::of(p.tints[0]));
    EXPECT_NEAR(mesh[8].g, p.tints[1].g, 0.05); // bottom right: dot 1
    EXPECT_NEAR(mesh[2].b, p.tints[2].b, 0.05); // top right: dot 2
}

TEST(DesignPalette, EqualThemesGiveEqualPalettes) {
    auto t = themeWith(ThemeMode::automatic, {{0.1, 0.2}, {0.5, 0.6}});
    EXPECT_EQ(Palette::make(t, true), Palette::make(t, true));
    EXPECT_NE(Palette::make(t, true), Palette::make(t, false));
}

TEST(DesignPalette, SwatchOfAPoint) {
    // c = 0.45, v = 0.88 − 0.054.
    auto s = swatchOf({0.0, 51.0 / 92});
    expectRgb(s, 0.826, 0.826 * (1 - 0.45), 0.826 * (1 - 0.45), 1e-9);
}

// Employee and task states draw on shared colours through overloads of statusColor. Offline is the
// paused colour at alpha 0.6, so raising its alpha to 1 must give paused exactly.
TEST(DesignTokens, MeasuresAndStatusColours) {
    EXPECT_LE(tokens::sidebarMin, tokens::sidebarWidth);
    EXPECT_LE(tokens::sidebarWidth, tokens::sidebarMax);
    EXPECT_EQ(tokens::statusColor(EmployeeStatus::working), tokens::statusColor(TaskStatus::inProgress));
    EXPECT_EQ(tokens::statusColor(EmployeeStatus::offline).a, 0.6);
    EXPECT_EQ(tokens::statusColor(EmployeeStatus::paused).a, 1);
    EXPECT_EQ(tokens::statusColor(EmployeeStatus::offline).withAlpha(1), tokens::statusColor(EmployeeStatus::paused));
    EXPECT_EQ(tokens::statusColor(TaskStatus::backlog), tokens::statusColor(TaskStatus::cancelled));
    EXPECT_EQ(tokens::statusColor(TaskStatus::todo), Rgba::grey(0.6));
    EXPECT_EQ(tokens::statusColor(EmployeeStatus::waitingOnHuman), (Rgba{1.0, 0.72, 0.25, 1}));
}

TEST(DesignMotion, SpringsSettleAndAnimationSwitchesOff) {
    for (double d : {0.82, 0.85, 0.86}) {
        EXPECT_DOUBLE_EQ(SpringCurve::value(d, 0), 0);
        EXPECT_DOUBLE_EQ(SpringCurve::value(d, 1), 1);
        EXPECT_GT(SpringCurve::value(d, 0.5), 0.9); // most of the way by half time
        auto c = SpringCurve::curve(d);
        EXPECT_NEAR(c.valueForProgress(0.25), SpringCurve::value(d, 0.25), 1e-9);
    }
    // The 0.85 spring's small overshoot stays below 1 %.
    double peak = 0;
    for (int i = 0; i <= 100; ++i) peak = std::max(peak, SpringCurve::value(0.85, i / 100.0));
    EXPECT_LT(peak, 1.01);
    // A longer response takes longer; the shared spring settles in about 0.4 s.
    EXPECT_NEAR(SpringCurve::settlingSeconds(0.35, 0.85), 0.406, 0.01);
    EXPECT_GT(SpringCurve::settlingSeconds(0.5, 0.86), SpringCurve::settlingSeconds(0.35, 0.85));

    auto& motion = MotionSingleton::instance();
    // Remembered so that it can be put back at the end. The checks in between use EXPECT, which
    // carries on after a failure; an ASSERT would return early and leave animation off for later
    // tests in this process.
    bool was = motion.enabled();
    motion.setEnabled(true);
    EXPECT_EQ(motion.quick().duration, 150);
    EXPECT_GT(motion.spring().duration, 300);
    motion.setEnabled(false);
    EXPECT_EQ(motion.quick().duration, 0);
    EXPECT_EQ(motion.spring().duration, 0);
    EXPECT_EQ(motion.easeInOut(0.4).duration, 0);
    motion.setEnabled(was);
}

TEST(DesignGrain, BytesForASeed) {
    auto first = GrainTile::bytes(0, 1);
    ASSERT_EQ(first.size(), 1u);
    // The level is the average of the two lowest bytes of z: 0xAF is 175, 0xCD is 205, and 380 / 2
    // = 190. Averaging two evenly spread bytes is what makes levels cluster around mid-grey.
    EXPECT_EQ(first[0], (0xAF + 0xCD) / 2); // from z = 0xE220A8397B1DCDAF
    EXPECT_EQ(first[0], 190);
    EXPECT_TRUE(GrainTile::bytes(0, 0).empty());
    auto a = GrainTile::bytes(GrainTile::overlaySeed, 256);
    EXPECT_EQ(a.size(), 65536u);
    EXPECT_EQ(a, GrainTile::bytes(GrainTile::overlaySeed, 256));
    EXPECT_NE(a, GrainTile::bytes(GrainTile::overlaySeed + 1, 256));
    // Triangular around mid-grey.
    double mean = 0;
    for (auto b : a) mean += b;
    mean /= static_cast<double>(a.size());
    // Dropping the remainder when halving lowers the expected mean to about 127.25. One level
    // spreads by about 52, so over 65536 levels the mean strays by only about 0.2.
    EXPECT_NEAR(mean, 127.5, 1.5);
}

TEST(DesignGrain, TileImageIsCachedAndMatchesTheBytes) {
    QImage img = GrainTile::image(7);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(256, 256));
    EXPECT_EQ(img.format(), QImage::Format_Grayscale8);
    auto bytes = GrainTile::bytes(7, 256);
    EXPECT_EQ(img.constScanLine(3)[5], bytes[3 * 256 + 5]);
    EXPECT_EQ(GrainTile::image(7).constBits(), img.constBits()); // the same cached image
    // Overlay tile over mid-grey: brighter levels become white, darker black, by distance
    // from mid-grey. Over a light base the dark grains are weaker, over a dark base the
    // light ones, as with the overlay blend.
    QImage mid = GrainTile::overlayImage(7, 0.5);
    // At a base of 0.875 the overlay can only move a pixel by up to 0.125, while full black would
    // move it by 0.875, so dark grains get 0.125 / 0.875 = 1/7 of the alpha. At 0.125 the same
    // ratio holds for white grains.
    QImage light = GrainTile::overlayImage(7, 0.875);
    QImage dark = GrainTile::overlayImage(7, 0.125);
    for (int i = 0; i < 64; ++i) {
        int level = bytes[static_cast<size_t>(i)];
        int alpha = qAlpha(mid.pixel(i, 0));
        EXPECT_NEAR(alpha, std::abs(level - 127.5) / 127.5 * 255, 1) << i;
        EXPECT_EQ(qRed(mid.pixel(i, 0)) > 0, level >= 128);
        if (level >= 128) {
            EXPECT_EQ(qAlpha(light.pixel(i, 0)), alpha);
            EXPECT_NEAR(qAlpha(dark.pixel(i, 0)), alpha / 7.0, 1);
        } else {
            EXPECT_NEAR(qAlpha(light.pixel(i, 0)), alpha / 7.0, 1);
            EXPECT_EQ(qAlpha(dark.pixel(i, 0)), alpha);
        }
    }
    EXPECT_EQ(GrainTile::overlayImage(7, 0.5).constBits(), mid.constBits());
    EXPECT_EQ(GrainTile::drawnOpacity(0.001), 0);
    EXPECT_NEAR(GrainTile::drawnOpacity(0.002), 0.009, 1e-12);
}

TEST(DesignImagesTest, MeshPassesThroughItsColours) {
    std::vector<Rgba> nine;
    for (int i = 0; i < 9; ++i) nine.push_back({i / 8.0, 1 - i / 8.0, 0.5, 1});
    // A side of 41 puts the three grid lines exactly on pixels 0, 20 and 40, so no interpolation
    // blurs the comparison. Pixel (40, 20) is row 1, column 2, which is index 1 × 3 + 2 = 5.
    QImage img = DesignImages::meshImage(nine, 41);
    ASSERT_EQ(img.size(), QSize(41, 41));
    auto check = [&](int px, int py, int i) {
        QColor c = img.pixelColor(px, py);
        EXPECT_NEAR(c.redF(), nine[static_cast<size_t>(i)].r, 0.01) << i;
        EXPECT_NEAR(c.greenF(), nine[static_cast<size_t>(i)].g, 0.01) << i;
    };
    check(0, 0, 0);
    check(20, 0, 1);
    check(40, 20, 5);
    check(40, 40, 8);
    EXPECT_EQ(DesignImages::fromId(QStringLiteral("mesh/") + DesignImages::meshId(nine)).size(), QSize(48, 48));
    EXPECT_TRUE(DesignImages::fromId(QStringLiteral("mesh/zz")).isNull());
}

// The corner is a fraction of the side, so 0.26 at 80 pixels is a radius of about 21. With a
// corner the requested size is followed but kept within 16 to 512, and an unset QSize falls back
// to 48.
TEST(DesignImagesTest, RoundedMeshIsCutAtTheSizeAskedFor) {
    std::vector<Rgba> nine(9, Rgba{0.2, 0.4, 0.8, 1});
    QString id = QStringLiteral("mesh/") + DesignImages::meshId(nine);
    struct Case {
        QSize requested;
        int side;
    };
    for (const auto& c : std::vector<Case>{{QSize(80, 80), 80}, {QSize(), 48}, {QSize(4, 4), 16}, {QSize(4000, 4000), 512}}) {
        QImage img = DesignImages::fromId(id + QStringLiteral("?corner=0.26"), c.requested);
        ASSERT_EQ(img.size(), QSize(c.side, c.side)) << c.side;
        int last = c.side - 1;
        for (auto [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}})
            EXPECT_EQ(qAlpha(img.pixel(x, y)), 0) << c.side << " " << x << "," << y;
        // Along the edges away from the corners, and inside, the mesh is whole.
        for (auto [x, y] : {std::pair{c.side / 2, 0}, {0, c.side / 2}, {c.side / 2, c.side / 2}})
            EXPECT_EQ(qAlpha(img.pixel(x, y)), 255) << c.side << " " << x << "," << y;
        EXPECT_NEAR(QColor(img.pixel(c.side / 2, c.side / 2)).blueF(), 0.8, 0.01);
    }
    // Without the corner the mesh stays the plain square it always was.
    QImage plain = DesignImages::fromId(id, QSize(80, 80));
    EXPECT_EQ(plain.size(), QSize(48, 48));
    EXPECT_EQ(qAlpha(plain.pixel(0, 0)), 255);
}

// ---- Theme controls

using CanvasPoint = themectl::Point;

TEST(DesignControls, CanvasDragPicksNearestAndClamps) {
    // Disc centres stay 18 away from the edges, so positions 0 to 1 span 336 − 36 = 300 across and
    // 300 − 36 = 264 down.
    const double w = 336, h = 300;
    // Empty: a click creates the first colour at the clamped position.
    auto s = themectl::dragChanged({}, 5, 400, w, h);
    ASSERT_EQ(s.colors.size(), 1u);
    EXPECT_EQ(s.colors[0], (ThemeColor{0, 1}));
    EXPECT_EQ(s.dragIndex, 0);

    // Equal weighted distance: the lower index moves.
    std::vector<ThemeColor> two{{0.25, 0.5}, {0.75, 0.5}};
    // No index means the drag is just starting and a point has to be picked. This position is
    // (0.5, 0.5), exactly 0.25 from both points.
    auto tie = themectl::dragChanged({two, std::nullopt}, 18 + 0.5 * (w - 36), 18 + 0.5 * (h - 36), w, h);
    EXPECT_EQ(tie.dragIndex, 0);
    EXPECT_EQ(tie.colors[0], (ThemeColor{0.5, 0.5}));
    EXPECT_EQ(tie.colors[1], two[1]);

    // Far from every point, the nearest still moves; once picked it stays the dragged one.
    auto far = themectl::dragChanged({two, std::nullopt}, w, 0, w, h);
    EXPECT_EQ(far.dragIndex, 1);
    EXPECT_EQ(far.colors[1], (ThemeColor{1, 0}));
    // Passing the earlier result back in carries the drag index along. The new position is nearer
    // to point 0, yet point 1 keeps moving, so a drag does not jump between discs.
    auto next = themectl::dragChanged(far, 0, h, w, h);
    EXPECT_EQ(next.dragIndex, 1);
    EXPECT_EQ(next.colors[1], (ThemeColor{0, 1}));

    // A stale index is not written.
    auto stale = themectl::dragChanged({two, 5}, 100, 100, w, h);
    EXPECT_EQ(stale.colors, two);

    // A canvas too small for its discs still gives finite positions.
    auto tiny = themectl::dragChanged({}, 20, 20, 30, 30);
    EXPECT_TRUE(std::isfinite(tiny.colors[0].x));
    EXPECT_EQ(themectl::discCenter({1, 1}, w, h), (CanvasPoint{w - 18, h - 18}));
}

TEST(DesignControls, PlusAndMinus) {
    // A new colour is the last one with 0.27 added to x, wrapped at 1, and 0.15 taken from y,
    // which stops at 0.1 because 0.2 − 0.15 would be 0.05. The expected x is written as the same
    // sum since the comparison is exact.
    EXPECT_EQ(themectl::plus({{0.9, 0.2}}).back(), (ThemeColor{0.9 + 0.27 - 1, 0.1}));
    auto p = themectl::plus({{0.5, 0.9}}).back();
    EXPECT_NEAR(p.x, 0.77, 1e-12);
    EXPECT_NEAR(p.y, 0.75, 1e-12);
    auto fromEmpty = themectl::plus({});
    ASSERT_EQ(fromEmpty.size(), 1u);
    EXPECT_NEAR(fromEmpty[0].x, 0.77, 1e-12);
    EXPECT_NEAR(fromEmpty[0].y, 0.35, 1e-12);
    std::vector<ThemeColor> three{{0.1, 0.1}, {0.2, 0.2}, {0.3, 0.3}};
    // Three colours are the limit and one is the floor. At the limit plus returns the list
    // unchanged, and at the floor minus does.
    EXPECT_FALSE(themectl::canPlus(three));
    EXPECT_EQ(themectl::plus(three), three);
    EXPECT_EQ(themectl::minus(three), (std::vector<ThemeColor>{{0.1, 0.1}, {0.2, 0.2}}));
    EXPECT_FALSE(themectl::canMinus({{0.1, 0.1}}));
    EXPECT_EQ(themectl::minus({{0.1, 0.1}}).size(), 1u);
    EXPECT_TRUE(themectl::canPlus({}));
    EXPECT_FALSE(themectl::canMinus({}));
}

TEST(DesignControls, PresetPaging) {
    EXPECT_EQ(themectl::pageCount(), 3);
    EXPECT_EQ(themectl::previousPage(0), 2);
    EXPECT_EQ(themectl::nextPage(2), 0);
    // A page holds nine presets: 2 × 9 + 8 = 26. A page past the last gives an empty result.
    EXPECT_EQ(themectl::presetAt(2, 8), 26);
    EXPECT_FALSE(themectl::presetAt(3, 0));
    std::vector<ThemeColor> three{{0.1, 0.1}, {0.2, 0.2}, {0.3, 0.3}};
    auto chosen = themectl::choosePreset(three, SpaceTheme::presets()[4]);
    EXPECT_EQ(chosen[0], SpaceTheme::presets()[4]);
    EXPECT_EQ(chosen[1], three[1]);
    EXPECT_EQ(themectl::choosePreset({}, SpaceTheme::presets()[0]).size(), 1u);
}

TEST(DesignControls, WavySlider) {
    const double w = 230;
    EXPECT_EQ(themectl::sliderValue(14, w), 0);
    EXPECT_EQ(themectl::sliderValue(w - 14, w), 1);
    EXPECT_EQ(themectl::sliderValue(-50, w), 0);
    EXPECT_EQ(themectl::sliderValue(w + 50, w), 1);
    EXPECT_EQ(themectl::waveAmplitude(0), 3);
    EXPECT_EQ(themectl::waveAmplitude(0.5), 7.5);
    EXPECT_EQ(themectl::waveAmplitude(1), 12);
    auto atZero = themectl::wavePoints(0, 3, w, 20);
    ASSERT_EQ(atZero.size(), 4u); // the start, then x = 12, 13, 14
    EXPECT_EQ(atZero.back().x, 14);
    auto atOne = themectl::wavePoints(1, 12, w, 20);
    EXPECT_EQ(atOne.back().x, w - 14);
    // Starts on the middle line and bends downwards first.
    EXPECT_EQ(atOne[1].y, 20);
    EXPECT_GT(atOne[5].y, 20);
    EXPECT_EQ(themectl::wavePoints(-1, 3, w, 20).size(), 1u);
    // A track no wider than its thumb travel gives 0, not a division by zero.
    EXPECT_EQ(themectl::sliderValue(20, 28), 0);
    EXPECT_EQ(themectl::sliderValue(20, 10), 0);
}

TEST(DesignControls, DottedDial) {
    // Counts lit dots by adding the flag as 0 or 1. The 24 dots have 23 gaps between them: value 0
    // still lights the first, and 0.5 reaches 11.5 gaps, which lights dots 0 to 11.
    auto lit = [](double v) {
        int n = 0;
        for (const auto& d : themectl::dialLayout(v, 92, 92)) n += d.lit;
        return n;
    };
    EXPECT_EQ(lit(0), 1);
    EXPECT_EQ(lit(1), 24);
    EXPECT_EQ(lit(0.5), 12);
    auto dots = themectl::dialLayout(0, 92, 92);
    EXPECT_NEAR(dots[0].center.x, 46 - 41 * std::sqrt(0.5), 1e-9); // lower left
    EXPECT_NEAR(dots[0].center.y, 46 + 41 * std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(dots[23].center.x, 46 + 41 * std::sqrt(0.5), 1e-9); // lower right

    // The dial covers 270 degrees clockwise from the lower left, so straight up is 135 / 270 =
    // 0.5. The remaining 90 degrees at the bottom hold no values, and a pointer there snaps to an
    // end.
    EXPECT_NEAR(themectl::dialValue(46, 0, 92, 92), 0.5, 1e-12);      // straight up
    EXPECT_NEAR(themectl::dialValue(92, 46, 92, 92), 225.0 / 270, 1e-12); // right
    EXPECT_EQ(themectl::dialValue(40, 92, 92, 92), 0);                // gap, left of down
    EXPECT_EQ(themectl::dialValue(52, 92, 92, 92), 1);                // gap, right of down
    EXPECT_EQ(themectl::dialValue(46, 92, 92, 92), 1);                // straight down
    EXPECT_NEAR(themectl::dialValue(46, 46, 92, 92), 225.0 / 270, 1e-12); // the centre reads as right
}

TEST(DesignControls, IntensitySliderAndAccessibility) {
    // The knob centre stays 9 from each end: 9 + 182 × value at a width of 200. At a width of 18
    // no travel is left, and the value is 0.
    EXPECT_EQ(themectl::intensityKnobCenter(0, 200), 9);
    EXPECT_EQ(themectl::intensityKnobCenter(1, 200), 191);
    EXPECT_EQ(themectl::intensityValue(-10, 200), 0);
    EXPECT_EQ(themectl::intensityValue(300, 200), 1);
    EXPECT_EQ(themectl::intensityValue(5, 18), 0);
    EXPECT_EQ(themectl::adjust(0.95, 1), 1);
    EXPECT_EQ(themectl::adjust(0.05, -1), 0);
    EXPECT_EQ(themectl::percentText(0.55), "55 percent");
    EXPECT_EQ(themectl::percentText(0.999), "99 percent");
}

TEST(DesignMathTest, InitialsGrowWithTheAvatarAndStayReadable) {
    struct Case {
        double diameter, pixels;
    };
    // Sizes follow 0.42 of the diameter, but small avatars get up to 0.46 of it, capped at 9. At
    // 20 that is 8.4 against 9.2, so 9 is used; at 16 it is 7.36. The result is at least 1, also
    // for negative and NaN diameters.
    for (const auto& c : std::vector<Case>{{64, 26.88}, {40, 16.8}, {28, 11.76}, {20, 9}, {18, 8.28}, {16, 7.36}, {10, 4.6},
                                           {1, 1}, {0, 1}, {-4, 1}, {std::nan(""), 1}})
        EXPECT_NEAR(initialsPixelSize(c.diameter), c.pixels, 1e-9) << c.diameter;
}

TEST(DesignAvatarText, InitialsAndBadges) {
    EXPECT_EQ(initialsOf(QStringLiteral("zir lee young")), QStringLiteral("ZL"));
    EXPECT_EQ(initialsOf(QStringLiteral("  x")), QStringLiteral("X"));
    EXPECT_EQ(initialsOf(QString()), QString());
    EXPECT_EQ(initialsOf(QStringLiteral("éva o\u0301scar")), QStringLiteral("ÉO\u0301")); // whole graphemes
    EXPECT_EQ(countBadgeText(0), QString());
    EXPECT_EQ(countBadgeText(-3), QString());
    EXPECT_EQ(countBadgeText(7), QStringLiteral("7"));
    EXPECT_EQ(countBadgeText(99), QStringLiteral("99"));
    EXPECT_EQ(countBadgeText(100), QStringLiteral("99+"));
    EXPECT_EQ(countBadgeText(2500), QStringLiteral("99+"));
}

} // namespace
} // namespace didid
