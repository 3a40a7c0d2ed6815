#pragma once

#include "core/model/Theme.h"

namespace didid {

// A computed sRGB colour, channels meant to lie in 0…1.
struct RGB {
    double r = 0;
    double g = 0;
    double b = 0;

    // From hue (wrapped into 0…1), saturation and value. The hue must be finite.
    static RGB hsv(double h, double s, double v);
    // WCAG 2.0 relative luminance.
    double luminance() const;
    // self + t × (other − self), channel by channel.
    RGB mix(const RGB& other, double t) const;

    bool operator==(const RGB&) const = default;
};

// A colour with opacity: an sRGB colour, or the named white, black and clear at an opacity.
struct Rgba {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    static Rgba of(const RGB& c, double alpha = 1) { return {c.r, c.g, c.b, alpha}; }
    static Rgba white(double alpha = 1) { return {1, 1, 1, alpha}; }
    static Rgba black(double alpha = 1) { return {0, 0, 0, alpha}; }
    static Rgba grey(double level, double alpha = 1) { return {level, level, level, alpha}; }
    static Rgba clear() { return {0, 0, 0, 0}; }
    Rgba withAlpha(double alpha) const { return {r, g, b, alpha}; }

    bool operator==(const Rgba&) const = default;
};

// Strength of a colour point: y = 0 is the strongest colour (0.96), y = 1 the palest (0.04).
inline double strengthOf(const ThemeColor& c) { return (1 - c.y) * 0.92 + 0.04; }

// The colour pickers show for a point.
RGB swatchOf(const ThemeColor& c);

} // namespace didid
