#pragma once

#include "ui/design/Rgb.h"

#include <vector>

namespace didid {

struct DotPosition {
    double x = 0;
    double y = 0;
    bool operator==(const DotPosition&) const = default;
};

// Every colour a screen draws with, computed from a theme and the system's appearance.
struct Palette {
    bool isDark = false;
    std::vector<RGB> tints;
    std::vector<DotPosition> dotPositions;
    double tintOpacity = 0;
    double grainOpacity = 0;
    RGB composite;
    Rgba onGlass;
    Rgba onGlassSecondary;
    Rgba accent;
    Rgba cardFill;
    Rgba cardStroke;
    Rgba hover;
    Rgba selection;
    Rgba hairline;

    // Pure: the same theme and flag always give an equal palette.
    static Palette make(const SpaceTheme& theme, bool systemDark);
    // The nine colours of the 3×3 background mesh, row by row from the top left.
    std::vector<Rgba> meshColors() const;
    // Whether the background counts as dark for text and lines (luminance below 0.36).
    bool darkBackground() const;
    // The label colour of a selected sidebar row.
    Rgba selectedLabel() const;

    bool operator==(const Palette&) const = default;
};

inline constexpr double kContrastLuminance = 0.36;

} // namespace didid
