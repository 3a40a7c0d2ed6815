#pragma once

#include "core/model/Theme.h"
#include "ui/design/Rgb.h"

#include <QColor>
#include <QVariant>

namespace didid {

// A theme as QML sees it: {mode: "auto"|"light"|"dark", colors: [{x, y}], grain, intensity}.
QVariantMap themeToVariant(const SpaceTheme& theme);
// Missing or malformed keys take the default theme's values; more than 3 colours keep the first 3.
SpaceTheme themeFromVariant(const QVariant& value);
QVariantList colorsToVariant(const std::vector<ThemeColor>& colors);
std::vector<ThemeColor> colorsFromVariant(const QVariant& value);

QColor toQColor(const Rgba& c);
inline QColor toQColor(const RGB& c) { return toQColor(Rgba::of(c)); }

} // namespace didid
