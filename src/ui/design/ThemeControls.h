#pragma once

// The arithmetic of the theme controls (colour canvas, preset pager, wavy slider, dotted
// dial, intensity slider), kept apart from drawing so it is tested without a window.

#include "core/model/Theme.h"

#include <optional>
#include <string>
#include <vector>

namespace didid::themectl {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

// ---- Colour canvas (W × H points; discs travel over the canvas inset by 18)
inline constexpr double canvasInset = 18;

// Where a colour point's disc is centred.
Point discCenter(const ThemeColor& c, double w, double h);
// The pointer position on the unit square, unclamped.
Point normalise(double lx, double ly, double w, double h);
// Index of the point nearest to the unclamped position, weighted by the canvas size; the
// lower index wins a tie. Needs at least one point.
int nearest(const std::vector<ThemeColor>& colors, Point at, double w, double h);

struct DragState {
    std::vector<ThemeColor> colors;
    std::optional<int> dragIndex;
};
// One change of the canvas drag with the pointer at (lx, ly).
DragState dragChanged(DragState state, double lx, double ly, double w, double h);
// The minus button: removes the last colour when more than one is left.
std::vector<ThemeColor> minus(std::vector<ThemeColor> colors);
// The plus button: adds a colour derived from the last one, up to three.
std::vector<ThemeColor> plus(std::vector<ThemeColor> colors);
bool canMinus(const std::vector<ThemeColor>& colors);
bool canPlus(const std::vector<ThemeColor>& colors);

// ---- Preset pager
inline constexpr int perPage = 9;
int pageCount();
int previousPage(int page);
int nextPage(int page);
// Index into the presets of slot k of a page, none past the end.
std::optional<int> presetAt(int page, int slot);
// Choosing a preset replaces the first colour (or makes the list of that colour alone).
std::vector<ThemeColor> choosePreset(std::vector<ThemeColor> colors, const ThemeColor& preset);

// ---- Wavy slider (W wide; the thumb travels 14…W − 14, the line runs 12…W − 12)
double sliderValue(double lx, double w);
double thumbCenter(double value, double w);
double waveAmplitude(double value);
// The polyline of the wave: (12, m), then x = 12, 13, … while x ≤ thumb centre.
std::vector<Point> wavePoints(double progress, double amplitude, double w, double m);

// ---- Dotted dial (24 dots on a 270° arc)
inline constexpr int dialDots = 24;
struct Dot {
    Point center;
    bool lit = false;
};
std::vector<Dot> dialLayout(double value, double w, double h);
double dialValue(double lx, double ly, double w, double h);

// ---- Intensity slider (knob 18 wide)
double intensityValue(double px, double w);
double intensityKnobCenter(double value, double w);

// ---- Accessibility of the value controls
double adjust(double value, int direction);
// "55 percent": the whole number of value × 100, truncated.
std::string percentText(double value);

} // namespace didid::themectl
