/*
 * Turns raw numbers into theme colours and whole themes. Colour coordinates go through one clamp,
 * so a value out of range is pulled to 0 or 1, while grain and intensity are stored as given. The
 * default theme and the presets are built on first use, and later calls return the same object.
 */
#include "core/model/Theme.h"

#include <utility>

namespace didid {

namespace {
double clamped(double v) { return v <= 0 ? 0 : (v > 1 ? 1 : v); }
} // namespace

ThemeColor ThemeColor::fromXY(double x, double y) { return {clamped(x), clamped(y)}; }

// The inverse of ThemeColor::saturation(): 0.96 lands on y = 0 and 0.04 on y = 1, with anything
// beyond clamped. A saturation of 0.45 gives 1 - 0.41 / 0.92, about 0.554.
ThemeColor ThemeColor::fromHueSaturation(double hue, double saturation) {
    return {clamped(hue), clamped(1 - (saturation - 0.04) / 0.92)};
}

SpaceTheme SpaceTheme::make(ThemeMode mode, std::vector<ThemeColor> colors, double grain, double intensity) {
    // The size test matters: resize alone would pad a shorter list with default colours.
    if (colors.size() > maxColors) colors.resize(maxColors);
    return {mode, std::move(colors), grain, intensity};
}

const SpaceTheme& SpaceTheme::defaultTheme() {
    static const SpaceTheme theme =
        make(ThemeMode::automatic, {ThemeColor::fromHueSaturation(0.8, 0.45)}, 0.5, 0.55);
    return theme;
}

const std::vector<ThemeColor>& SpaceTheme::presets() {
    static const std::vector<ThemeColor> points = [] {
        const std::pair<double, double> hueSaturation[] = {
            {0.08, 0.06}, {0.93, 0.38}, {0.83, 0.32}, {0, 0.62},    {0.06, 0.66}, {0.13, 0.62}, {0.38, 0.52},
            {0.56, 0.45}, {0.64, 0.22}, {0.75, 0.75}, {0.68, 0.8},  {0.5, 0.75},  {0.45, 0.7},  {0.3, 0.7},
            {0.1, 0.85},  {0.02, 0.8},  {0.95, 0.7},  {0.88, 0.65}, {0.07, 0.35}, {0.11, 0.28}, {0.2, 0.22},
            {0.33, 0.2},  {0.52, 0.18}, {0.6, 0.12},  {0.72, 0.15}, {0, 0.04},    {0.6, 0.04}};
        std::vector<ThemeColor> out;
        for (auto [h, s] : hueSaturation) out.push_back(ThemeColor::fromHueSaturation(h, s));
        return out;
    }();
    return points;
}

} // namespace didid
