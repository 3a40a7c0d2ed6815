#pragma once

#include "core/record/Enum.h"
#include "core/record/Fields.h"

#include <vector>

namespace didid {

// Light, dark or follow the system ("auto"; the case needs another name in C++).
enum class ThemeMode { automatic, light, dark };

DIDID_ENUM_CASES(ThemeMode, {ThemeMode::automatic, "auto"}, {ThemeMode::light, "light"}, {ThemeMode::dark, "dark"});

// A colour point of a theme: x is the hue, y the height on the colour field (0 is the
// most saturated). Decoding keeps stored values as they are; the constructors clamp.
struct ThemeColor {
    double x = 0;
    double y = 0;

    // Each coordinate clamped into 0…1.
    static ThemeColor fromXY(double x, double y);
    static ThemeColor fromHueSaturation(double hue, double saturation);

    double hue() const { return x; }
    double saturation() const { return 0.04 + 0.92 * (1 - y); }

    bool operator==(const ThemeColor&) const = default;
};

template <> struct RecordInfo<ThemeColor> {
    static constexpr std::string_view name = "ThemeColor";
    static constexpr std::string_view table = "";
    static constexpr auto fields = fieldList(field("x", &ThemeColor::x), field("y", &ThemeColor::y));
};

// The look of a workspace or a project.
struct SpaceTheme {
    ThemeMode mode = ThemeMode::automatic;
    std::vector<ThemeColor> colors;
    double grain = 0;
    double intensity = 0;

    static constexpr size_t maxColors = 3;

    // Keeps the first `maxColors` colour points.
    static SpaceTheme make(ThemeMode mode, std::vector<ThemeColor> colors, double grain, double intensity);
    static const SpaceTheme& defaultTheme();
    // The colour points offered when a theme is designed.
    static const std::vector<ThemeColor>& presets();

    bool operator==(const SpaceTheme&) const = default;
};

template <> struct RecordInfo<SpaceTheme> {
    static constexpr std::string_view name = "SpaceTheme";
    static constexpr std::string_view table = "";
    static constexpr auto fields =
        fieldList(field("mode", &SpaceTheme::mode), field("colors", &SpaceTheme::colors),
                        field("grain", &SpaceTheme::grain), field("intensity", &SpaceTheme::intensity));
};

} // namespace didid
