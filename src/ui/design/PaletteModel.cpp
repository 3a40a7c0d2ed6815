/*
 * Turns a theme and the system's dark flag into finished colours. make first settles dark or
 * light, then derives tints from the theme's points, averages them and lays that mean over a base
 * to get the composite. Text, lines and hover are chosen by the composite's luminance, so that
 * step has to follow the mix. meshColors and the two label helpers work from the stored result and
 * need no theme.
 */
#include "ui/design/PaletteModel.h"

#include <algorithm>
#include <cmath>

namespace didid {

Palette Palette::make(const SpaceTheme& theme, bool systemDark) {
    Palette p;
    p.isDark = theme.mode == ThemeMode::automatic ? systemDark : theme.mode == ThemeMode::dark;
    const auto& points = theme.colors.empty() ? SpaceTheme::defaultTheme().colors : theme.colors;

    // A point's x serves twice: it is the hue of the tint and, with y, the dot's place. A strength
    // of 1 gives saturation 0.9 and value 0.36 when dark, 0.85 and 0.87 when light.
    for (const auto& point : points) {
        double c = strengthOf(point);
        double s = p.isDark ? std::min(0.9 * c, 1.0) : std::min(0.85 * c, 1.0);
        double v = p.isDark ? 0.3 + 0.06 * c : 0.95 - 0.08 * c;
        p.tints.push_back(RGB::hsv(point.x, s, v));
        p.dotPositions.push_back({point.x, point.y});
    }

    // An intensity of 0.5 gives 0.3 + 0.34 = 0.64. The ends are held at 0.3 and 0.98, so some base
    // shows through even at full intensity.
    double i = theme.intensity;
    p.tintOpacity = i <= 0 ? 0.3 : i > 1 ? 0.98 : 0.3 + 0.68 * i;
    double g = theme.grain;
    p.grainOpacity = g <= 0 ? 0 : std::min(g, 1.0) * 0.11;

    RGB mean;
    if (!p.tints.empty()) {
        for (const auto& t : p.tints) {
            mean.r += t.r;
            mean.g += t.g;
            mean.b += t.b;
        }
        double n = static_cast<double>(p.tints.size());
        mean = {mean.r / n, mean.g / n, mean.b / n};
    }
    RGB base = p.isDark ? RGB{0.10, 0.10, 0.12} : RGB{0.93, 0.93, 0.94};
    p.composite = base.mix(mean, p.tintOpacity);

    // Judged by the composite, not by isDark: deep tints in a light theme can still call for white
    // text.
    bool darkBg = p.composite.luminance() < kContrastLuminance;
    p.onGlass = darkBg ? Rgba::white() : Rgba::grey(0.08);
    p.onGlassSecondary = p.onGlass.withAlpha(0.62);

    // The accent takes the first point's hue. The saturation floor keeps it coloured when that
    // point is weak.
    double c0 = points.empty() ? 0.45 : strengthOf(points.front());
    double x0 = points.empty() ? 0 : points.front().x;
    p.accent = p.isDark ? Rgba::of(RGB::hsv(x0, std::max(c0, 0.45), 0.92))
                        : Rgba::of(RGB::hsv(x0, std::max(c0, 0.55), 0.62));

    RGB card = p.isDark ? RGB{0.085, 0.085, 0.095} : RGB{0.985, 0.985, 0.985};
    p.cardFill = Rgba::of(card.mix(mean, p.isDark ? 0.1 : 0.06), p.isDark ? 0.9 : 0.86);

    p.cardStroke = darkBg ? Rgba::white(0.10) : Rgba::black(0.08);
    p.hover = darkBg ? Rgba::white(0.07) : Rgba::black(0.07);
    p.selection = darkBg ? Rgba::white(0.18) : Rgba::white(0.55);
    p.hairline = darkBg ? Rgba::white(0.08) : Rgba::black(0.08);
    return p;
}

bool Palette::darkBackground() const { return composite.luminance() < kContrastLuminance; }

// Differs from onGlass in light mode above the threshold, where pure black replaces the 0.08 grey.
Rgba Palette::selectedLabel() const {
    return !isDark && composite.luminance() > kContrastLuminance ? Rgba::black() : onGlass;
}

std::vector<Rgba> Palette::meshColors() const {
    if (tints.empty()) return std::vector<Rgba>(9, Rgba::clear());
    if (tints.size() == 1) return std::vector<Rgba>(9, Rgba::of(tints.front()));
    std::vector<Rgba> out;
    out.reserve(9);
    for (double y : {0.0, 0.5, 1.0}) {
        for (double x : {0.0, 0.5, 1.0}) {
            double sw = 0, r = 0, g = 0, b = 0;
            for (size_t k = 0; k < tints.size(); ++k) {
                const auto& pos = k < dotPositions.size() ? dotPositions[k] : DotPosition{};
                double d = std::hypot(x - pos.x, y - pos.y);
                // Inverse-distance weight: at 0.5 away it is about 4.6. Distances under 0.05 count
                // as 0.05, which avoids dividing by zero when a dot sits on a mesh point and caps
                // the weight near 728.
                double w = std::pow(1 / std::max(d, 0.05), 2.2);
                sw += w;
                r += w * tints[k].r;
                g += w * tints[k].g;
                b += w * tints[k].b;
            }
            out.push_back({r / sw, g / sw, b / sw, 1});
        }
    }
    return out;
}

} // namespace didid
