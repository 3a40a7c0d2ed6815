/*
 * Converts pointer positions to theme values and values back to drawing coordinates for the colour
 * canvas, sliders and dial, and does the list and page arithmetic behind the buttons and preset
 * pager. The functions keep no state: a drag lives in the DragState that dragChanged takes and
 * returns, so the caller passes each result into the next call.
 */
#include "ui/design/ThemeControls.h"

#include <algorithm>
#include <cmath>

namespace didid::themectl {

namespace {
double clamp01(double v) { return std::min(std::max(v, 0.0), 1.0); }
// Never below 1, so normalise can divide by it. At a width of 236 the travel is 200: x 0.5 is
// centred at 118, and a pointer at 118 gives 0.5 again.
double travel(double extent) {
    double d = extent - 2 * canvasInset;
    return d <= 1 ? 1 : d;
}
} // namespace

Point discCenter(const ThemeColor& c, double w, double h) {
    return {c.x * (w - 2 * canvasInset) + canvasInset, c.y * (h - 2 * canvasInset) + canvasInset};
}

Point normalise(double lx, double ly, double w, double h) {
    return {(lx - canvasInset) / travel(w), (ly - canvasInset) / travel(h)};
}

int nearest(const std::vector<ThemeColor>& colors, Point at, double w, double h) {
    int best = 0;
    double bestD = INFINITY;
    for (size_t i = 0; i < colors.size(); ++i) {
        double d = std::hypot(w * (colors[i].x - at.x), h * (colors[i].y - at.y));
        if (d < bestD) {
            bestD = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

DragState dragChanged(DragState s, double lx, double ly, double w, double h) {
    Point p = normalise(lx, ly, w, h);
    ThemeColor clamped{clamp01(p.x), clamp01(p.y)};
    // The disc is chosen once and dragIndex then holds it, so a disc dragged across another keeps
    // moving. Nothing here clears the index; a new drag has to start with it empty.
    if (!s.dragIndex) {
        if (!s.colors.empty()) {
            s.dragIndex = nearest(s.colors, p, w, h);
        } else {
            s.colors = {clamped};
            s.dragIndex = 0;
        }
    }
    if (s.dragIndex && *s.dragIndex >= 0 && static_cast<size_t>(*s.dragIndex) < s.colors.size())
        s.colors[static_cast<size_t>(*s.dragIndex)] = clamped;
    return s;
}

bool canMinus(const std::vector<ThemeColor>& colors) { return colors.size() >= 2; }
bool canPlus(const std::vector<ThemeColor>& colors) { return colors.size() <= 2; }

std::vector<ThemeColor> minus(std::vector<ThemeColor> colors) {
    if (colors.size() > 1) colors.pop_back();
    return colors;
}

std::vector<ThemeColor> plus(std::vector<ThemeColor> colors) {
    if (colors.size() >= SpaceTheme::maxColors) return colors;
    ThemeColor base = colors.empty() ? ThemeColor{0.5, 0.5} : colors.back();
    // x wraps round while y stops at 0.1: from (0.9, 0.2) the new colour lands at (0.17, 0.1).
    double x = base.x + 0.27;
    x = clamp01(x - std::floor(x));
    double y = std::min(std::max(base.y - 0.15, 0.1), 1.0);
    colors.push_back({x, y});
    return colors;
}

int pageCount() {
    int n = static_cast<int>(SpaceTheme::presets().size());
    return std::max(1, (n + perPage - 1) / perPage);
}
// Adding the count before the remainder makes page 0 wrap to the last page instead of giving −1.
int previousPage(int page) { return (page - 1 + pageCount()) % pageCount(); }
int nextPage(int page) { return (page + 1) % pageCount(); }

std::optional<int> presetAt(int page, int slot) {
    int i = page * perPage + slot;
    // Without the slot check, slot 9 of page 0 would pass for slot 0 of page 1.
    if (slot < 0 || slot >= perPage || i < 0 || i >= static_cast<int>(SpaceTheme::presets().size())) return std::nullopt;
    return i;
}

std::vector<ThemeColor> choosePreset(std::vector<ThemeColor> colors, const ThemeColor& preset) {
    if (colors.empty()) return {preset};
    colors.front() = preset;
    return colors;
}

// Tracks too narrow for their thumb map every position to 0 instead of dividing by zero.
double sliderValue(double lx, double w) { return w - 28 <= 0 ? 0 : clamp01((lx - 14) / (w - 28)); }
double thumbCenter(double value, double w) { return value * (w - 28) + 14; }
double waveAmplitude(double value) { return value * 9 + 3; }

std::vector<Point> wavePoints(double progress, double amplitude, double w, double m) {
    double end = progress * (w - 28) + 14;
    std::vector<Point> out{{12, m}};
    for (double x = 12; x <= end; x += 1)
        out.push_back({x, m + amplitude * std::sin((x - 12) / 26 * 2 * M_PI)});
    return out;
}

std::vector<Dot> dialLayout(double value, double w, double h) {
    double cx = w / 2, cy = h / 2;
    double r = std::min(w, h) / 2 - 5;
    std::vector<Dot> out;
    for (int i = 0; i < dialDots; ++i) {
        double f = static_cast<double>(i) / (dialDots - 1);
        double a = (f * 270 + 135) * M_PI / 180;
        // The margin absorbs rounding in f. Value 0 still lights the first dot, and 0.5 lights 12.
        out.push_back({{cx + r * std::cos(a), cy + r * std::sin(a)}, f <= value + 0.0001});
    }
    return out;
}

double dialValue(double lx, double ly, double w, double h) {
    // With y growing downwards the angle runs clockwise from the right, and the arc starts at
    // 135°. Straight above the centre gives −90, then 270, then 135 of 270, so 0.5.
    double t = std::atan2(ly - h / 2, lx - w / 2) * 180 / M_PI;
    if (t < 0) t += 360;
    t -= 135;
    if (t < 0) t += 360;
    // The 90° gap at the bottom is split in its middle: up to 315 snaps to full, beyond that to 0.
    if (t > 270) t = t > 315 ? 0 : 270;
    return t / 270;
}

double intensityValue(double px, double w) { return w - 18 <= 0 ? 0 : clamp01((px - 9) / (w - 18)); }
double intensityKnobCenter(double value, double w) { return (w - 18) * value + 9; }

double adjust(double value, int direction) { return clamp01(value + (direction > 0 ? 0.1 : -0.1)); }

std::string percentText(double value) {
    return std::to_string(static_cast<long long>(std::trunc(value * 100))) + " percent";
}

} // namespace didid::themectl
