/*
 * Works out positions, opacities, blurs and colours for the tour's effects from numbers passed in,
 * keeping nothing between calls. Text goes through glyphStep, whose share glyphPose turns into a
 * look. For the backdrop, fieldLevels and fieldPoints supply nine values each in the same
 * row-major order, meshSample interpolates both, and fieldColour tints the resulting level.
 * FieldTransition is the one piece of state, held by its owner, and it blends the levels of two
 * scenes.
 */
#include "ui/tour/fx/TourFxMath.h"

#include "ui/tour/StageClock.h"

#include <algorithm>
#include <cmath>

namespace didid::tourfx {

// With n = 4 and window = 0.4, glyph 2 starts at 0.6 * 2 / 4 = 0.3 and ends at 0.7. The last glyph
// ends at 0.85, before progress reaches 1, because i / n stays below 1.
double glyphStep(double progress, double window, int i, int n) {
    if (n <= 0 || i < 0 || i >= n) return 0;
    double d = n >= 2 ? n : 1;
    // A window of 0 (or less) shows each glyph whole once its start has passed.
    if (!(window > 0)) return progress > static_cast<double>(i) / d ? 1 : 0;
    // A window above 1 would make 1 - window negative and start later glyphs before progress 0; at
    // 1 they all start together.
    window = std::min(window, 1.0);
    double raw = (progress - (1 - window) * i / d) / window;
    if (std::isnan(raw)) return 0;
    return Stage::eased(raw, 0, 1);
}

// A glyph halfway in is dimmed, blurred and dropped together: e = 0.25 with rise 8 and blur 4
// gives opacity 0.25, blur 3 and drop 6. An index out of range gives step 0, so the pose stays
// undrawn.
GlyphPose glyphPose(double progress, double window, double rise, double blur, int i, int n) {
    GlyphPose pose;
    double e = glyphStep(progress, window, i, n);
    if (e <= 0) return pose;
    pose.drawn = true;
    if (e >= 1) {
        // Blur and drop keep their default 0, so a finished glyph needs no effect.
        pose.plain = true;
        pose.opacity = 1;
        return pose;
    }
    pose.opacity = e;
    pose.blur = blur * (1 - e);
    pose.drop = rise * (1 - e);
    return pose;
}

Levels fieldLevels(OnboardingState::Scene scene) {
    using S = OnboardingState::Scene;
    switch (scene) {
    case S::hello:
    case S::welcome:
        return {0.1, 0.125, 0.1, 0.085, 0.16, 0.085, 0.065, 0.075, 0.065};
    case S::chief:
    case S::team:
    case S::hire:
        return {0.1, 0.12, 0.1, 0.08, 0.15, 0.08, 0.06, 0.085, 0.06};
    case S::engine:
    case S::projects:
        return {0.095, 0.115, 0.11, 0.075, 0.14, 0.12, 0.06, 0.08, 0.075};
    }
    // Reached only by a value outside the listed scenes; hello has its own case, so the recursion
    // stops after one call.
    return fieldLevels(S::hello);
}

std::array<QPointF, 9> fieldPoints(double t) {
    // Computed in double, kept in single precision as the mesh takes them.
    auto f = [](double v) { return static_cast<double>(static_cast<float>(v)); };
    // Corners stay fixed and edge midpoints slide only along their own edge, so the mesh always
    // fills the unit square. Only the centre, index 4, moves both ways.
    return {QPointF(0, 0),
            QPointF(f(0.5 + 0.12 * std::sin(0.31 * t)), 0),
            QPointF(1, 0),
            QPointF(0, f(0.5 + 0.12 * std::sin(0.27 * t + 1))),
            QPointF(f(0.5 + 0.14 * std::sin(0.37 * t + 2)), f(0.5 + 0.12 * std::cos(0.29 * t))),
            QPointF(1, f(0.5 + 0.12 * std::cos(0.33 * t + 0.5))),
            QPointF(0, 1),
            QPointF(f(0.5 + 0.12 * std::cos(0.25 * t + 2)), 1),
            QPointF(1, 1)};
}

double fieldBlend(double elapsed) { return Stage::eased(elapsed, 0, 1.4); }

Levels mixLevels(const Levels& from, const Levels& to, double e) {
    Levels out{};
    // At e = 0.5, levels of 0.085 and 0.12 give 0.1025.
    for (size_t i = 0; i < out.size(); ++i) out[i] = from[i] + e * (to[i] - from[i]);
    return out;
}

FieldTransition FieldTransition::showing(OnboardingState::Scene scene) {
    FieldTransition f;
    f.from = fieldLevels(scene);
    // With both ends equal, levelsAt gives the scene's levels whatever the blend.
    f.to = f.from;
    return f;
}

Levels FieldTransition::levelsAt(double now) const { return mixLevels(from, to, fieldBlend(now - changedAt)); }

void FieldTransition::change(OnboardingState::Scene scene, double now) {
    // Must come first: levelsAt reads from, to and changedAt, and overwriting any of them earlier
    // would make the backdrop jump.
    from = levelsAt(now);
    to = fieldLevels(scene);
    changedAt = now;
}

namespace {

// Cubic Hermite through three values at 0, ½ and 1, with Catmull-Rom slopes: smooth
// across the middle, exact at the three points.
double hermite3(double a, double b, double c, double u) {
    u = std::clamp(u, 0.0, 1.0);
    double p0, p1, m0, m1, s;
    if (u <= 0.5) {
        // Slopes are per half, since s runs 0 to 1 within each. Both halves use (c - a) / 2 at the
        // middle, which is what hides the join. For 0, 1, 0 at u = 0.25, s is 0.5 and the result
        // 0.625.
        p0 = a, p1 = b, m0 = b - a, m1 = (c - a) / 2, s = u * 2;
    } else {
        p0 = b, p1 = c, m0 = (c - a) / 2, m1 = c - b, s = u * 2 - 1;
    }
    double s2 = s * s, s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * p0 + (s3 - 2 * s2 + s) * m0 + (-2 * s3 + 3 * s2) * p1 + (s3 - s2) * m1;
}

// Interpolates along the three rows at u, then down through the three results at w.
double grid3(const std::array<double, 9>& v, double u, double w) {
    double r0 = hermite3(v[0], v[1], v[2], u);
    double r1 = hermite3(v[3], v[4], v[5], u);
    double r2 = hermite3(v[6], v[7], v[8], u);
    return hermite3(r0, r1, r2, w);
}

} // namespace

MeshSample meshSample(const std::array<QPointF, 9>& points, const Levels& levels, double u, double v) {
    std::array<double, 9> xs{}, ys{};
    for (size_t i = 0; i < 9; ++i) {
        xs[i] = points[i].x();
        ys[i] = points[i].y();
    }
    MeshSample s;
    s.pos = QPointF(grid3(xs, u, v), grid3(ys, u, v));
    // The curve can dip below its inputs: 0, 0, 1 gives -0.0625 at u = 0.25. A brightness must
    // not.
    s.level = std::max(0.0, grid3(levels, u, v));
    return s;
}

std::array<double, 3> fieldColour(double level) {
    return {std::clamp(0.97 * level, 0.0, 1.0), std::clamp(0.985 * level, 0.0, 1.0),
            std::clamp(1.06 * level, 0.0, 1.0)};
}

// Amount 0 leaves the content untouched; 1 gives blur 18, opacity 0, the full dx and scale 0.97.
HazePose haze(double amount, double dx) {
    return {18 * amount, 1 - amount, amount * dx, 1 - 0.03 * amount};
}

EntrancePose buttonEntrance(double t) {
    double s = Stage::settle(t / 0.6);
    // Opacity is full after 0.25 s, while drop and scale follow the spring unclamped: s = 1.1
    // lifts the button 1 point above its place at scale 1.006.
    return {std::clamp(4 * t, 0.0, 1.0), (1 - s) * 10, 0.94 + 0.06 * s};
}

CoronaPose corona(double t, double bloom, double w, double h) {
    CoronaPose p;
    p.centre = QPointF(w / 2, h / 2);
    double base = w - 180;
    p.haloRadius = 0.36 * base;
    // The pulse swings between 0.7 and 1 times its peak of 0.14 * bloom.
    p.haloOpacity = bloom * 0.14 * (0.85 + 0.15 * std::sin(1.1 * t));
    p.innerRadius = 0.43 * base;
    p.outerRadius = 0.49 * base;
    p.orbitOpacity = bloom * 0.05;
    // Angles grow clockwise, as y runs down. The inner satellite starts at the upper right and
    // circles in about 20 s, the outer one 2.4 radians ahead in about 29 s.
    double a1 = 0.32 * t - M_PI / 4;
    double a2 = 0.22 * t + 2.4 - M_PI / 4;
    p.inner = p.centre + QPointF(p.innerRadius * std::cos(a1), p.innerRadius * std::sin(a1));
    p.outer = p.centre + QPointF(p.outerRadius * std::cos(a2), p.outerRadius * std::sin(a2));
    p.glowOpacity = bloom * 0.6;
    p.dotOpacity = bloom;
    return p;
}

} // namespace didid::tourfx
