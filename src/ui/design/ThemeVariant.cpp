/*
 * Carries themes between the C++ model and the variant maps and lists that QML handles. Writing is
 * a direct copy of the fields; reading checks each key and fills gaps from the default theme
 * before SpaceTheme::make builds the result.
 */
#include "ui/design/ThemeVariant.h"

#include "core/record/Enum.h"

namespace didid {

QVariantList colorsToVariant(const std::vector<ThemeColor>& colors) {
    QVariantList list;
    for (const auto& c : colors) list.append(QVariantMap{{QStringLiteral("x"), c.x}, {QStringLiteral("y"), c.y}});
    return list;
}

std::vector<ThemeColor> colorsFromVariant(const QVariant& value) {
    std::vector<ThemeColor> out;
    for (const auto& item : value.toList()) {
        auto m = item.toMap();
        // Drops an entry that lacks a coordinate, so the result can be shorter than the list. A
        // coordinate that is present but not numeric becomes 0.
        if (!m.contains(QStringLiteral("x")) || !m.contains(QStringLiteral("y"))) continue;
        out.push_back({m.value(QStringLiteral("x")).toDouble(), m.value(QStringLiteral("y")).toDouble()});
    }
    return out;
}

QVariantMap themeToVariant(const SpaceTheme& theme) {
    return {{QStringLiteral("mode"), QString::fromUtf8(std::string(toString(theme.mode)).c_str())},
            {QStringLiteral("colors"), colorsToVariant(theme.colors)},
            {QStringLiteral("grain"), theme.grain},
            {QStringLiteral("intensity"), theme.intensity}};
}

SpaceTheme themeFromVariant(const QVariant& value) {
    auto m = value.toMap();
    const auto& def = SpaceTheme::defaultTheme();
    auto mode = fromString<ThemeMode>(m.value(QStringLiteral("mode")).toString().toStdString()).value_or(def.mode);
    // A list that is present but empty stays empty here; only a missing key brings in the default
    // colours.
    auto colors = m.contains(QStringLiteral("colors")) ? colorsFromVariant(m.value(QStringLiteral("colors"))) : def.colors;
    bool ok = false;
    double grain = m.value(QStringLiteral("grain")).toDouble(&ok);
    if (!ok) grain = def.grain;
    double intensity = m.value(QStringLiteral("intensity")).toDouble(&ok);
    if (!ok) intensity = def.intensity;
    return SpaceTheme::make(mode, std::move(colors), grain, intensity);
}

QColor toQColor(const Rgba& c) { return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(c.a)); }

} // namespace didid
