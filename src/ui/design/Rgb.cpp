/*
 * Turns hue, saturation and value into sRGB, and measures and blends the result. Swatches take the
 * point's x as hue and its y as strength.
 */
#include "ui/design/Rgb.h"

#include <cmath>

namespace didid {

RGB RGB::hsv(double h, double s, double v) {
    double wrapped = h - std::floor(h);
    double scaled = wrapped * 6;
    int sector = static_cast<int>(std::floor(scaled));
    // Hue 1.25 wraps to 0.25, giving scaled 1.5, sector 1 and f 0.5; at full s and v that is {0.5,
    // 1, 0}.
    double f = scaled - sector;
    if (sector > 5) sector = 5; // wrapped is below 1, but rounding can reach 6.0
    double p = v * (1 - s);
    double q = v * (1 - s * f);
    double t = v * (1 - s * (1 - f));
    switch (sector) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
    }
}

double RGB::luminance() const {
    auto lin = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

RGB RGB::mix(const RGB& o, double t) const { return {r + t * (o.r - r), g + t * (o.g - g), b + t * (o.b - b)}; }

RGB swatchOf(const ThemeColor& c) {
    double strength = strengthOf(c);
    // Stronger colours are shown slightly darker: y = 0 gives value 0.7648, y = 1 gives 0.8752.
    return RGB::hsv(c.x, strength, 0.88 - 0.12 * strength);
}

} // namespace didid
