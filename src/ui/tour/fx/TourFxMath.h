#pragma once

// The closed forms behind the tour's backdrop, text reveal and small effects. Each frame of
// these effects is a function of a few numbers (a time in seconds, an amount, a progress),
// so they live here, apart from the items that draw them.

#include "ui/model/OnboardingState.h"

#include <QPointF>

#include <array>

namespace didid::tourfx {

// How far glyph `i` of `n` is revealed (0 hidden … 1 plain) at `progress`: glyphs start one
// after another over the first 1 − window of the progress and each takes `window`.
double glyphStep(double progress, double window, int i, int n);

struct GlyphPose {
    bool drawn = false;   // false: nothing of the glyph is drawn
    bool plain = false;   // true: drawn as laid out, no effect
    double opacity = 0;
    double blur = 0;      // radius in points
    double drop = 0;      // points below its place
};
GlyphPose glyphPose(double progress, double window, double rise, double blur, int i, int n);

// The backdrop: nine brightness levels per scene (row-major 3 × 3), the nine drifting
// control points at an absolute time, and the blend of a scene change.
using Levels = std::array<double, 9>;
Levels fieldLevels(OnboardingState::Scene scene);
std::array<QPointF, 9> fieldPoints(double seconds);
// Eased share of a 1.4-second change after `elapsed` seconds (0 before it starts).
double fieldBlend(double elapsed);
Levels mixLevels(const Levels& from, const Levels& to, double e);

// The transition state of one backdrop: from, to and when the change began. A new field
// shows its first scene at once.
struct FieldTransition {
    Levels from{};
    Levels to{};
    double changedAt = -1e18; // seconds, long past

    static FieldTransition showing(OnboardingState::Scene scene);
    Levels levelsAt(double now) const;
    // A change starts from what is on screen at `now`, so a change during a change does not jump.
    void change(OnboardingState::Scene scene, double now);
};

// A point and level of the smooth 3 × 3 mesh at parameter (u, v) in the unit square.
struct MeshSample {
    QPointF pos;
    double level = 0;
};
MeshSample meshSample(const std::array<QPointF, 9>& points, const Levels& levels, double u, double v);

// The colour of a level: a dark, slightly blue grey (red, green, blue, each 0…1).
std::array<double, 3> fieldColour(double level);

// The content leaving a scene: blur, fade, shift and shrink by one amount.
struct HazePose {
    double blur = 0;
    double opacity = 1;
    double dx = 0;
    double scale = 1;
};
HazePose haze(double amount, double dx);

// A button springing into place `t` seconds after it became available.
struct EntrancePose {
    double opacity = 0;
    double drop = 10;
    double scale = 0.94;
};
EntrancePose buttonEntrance(double t);

// The glow behind the brand mark on a canvas of width `w` (the frame plus 88 points a side).
struct CoronaPose {
    QPointF centre;
    double haloRadius = 0;
    double haloOpacity = 0;
    double innerRadius = 0;
    double outerRadius = 0;
    double orbitOpacity = 0;
    QPointF inner; // the satellites
    QPointF outer;
    double glowOpacity = 0;
    double dotOpacity = 0;
};
CoronaPose corona(double t, double bloom, double w, double h);

} // namespace didid::tourfx
