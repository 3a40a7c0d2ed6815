/*
 * Gives QML plain functions for avatar initials, badge texts, glow addresses and the theme
 * controls. Apart from the dot grid, the control arithmetic comes from themectl: the methods here
 * turn QML values into C++ ones, call it and turn the result back, with colour lists passing
 * through colorsFromVariant and colorsToVariant. The object keeps no state, so a changed colour
 * list is returned and the caller has to hold on to it. create() adds the image provider to the
 * engine, which the addresses from glowSource rely on.
 */
#include "ui/design/DesignMath.h"

#include "ui/design/DesignImages.h"
#include "ui/design/ThemeControls.h"
#include "ui/design/ThemeVariant.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace didid {

QString initialsOf(const QString& name) {
    QString out;
    int kept = 0;
    // Skipping empty parts keeps doubled spaces from counting as words: "ada  lovelace king" gives
    // "AL", and a blank name gives an empty text.
    for (const auto& part : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (kept++ == 2) break;
        // Cutting at a grapheme boundary keeps an emoji sequence or a letter with combining marks
        // whole, where taking one QChar could split it.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, part);
        qsizetype end = finder.toNextBoundary();
        out += part.left(end < 0 ? part.size() : end);
    }
    return out.toUpper();
}

double initialsPixelSize(double diameter) {
    // Written as a negation so that NaN is caught too, along with zero and negative diameters.
    if (!(diameter > 0)) return 1;
    // At 40 across the result is 16.8. At 20, 0.42 gives 8.4, so the floor of 9 wins. At 16 that
    // floor would be too wide, so 0.46 gives 7.36. The last term keeps tiny avatars at one pixel
    // or more.
    return std::max({0.42 * diameter, std::min(9.0, 0.46 * diameter), 1.0});
}

QString countBadgeText(long long count) {
    if (count < 1) return {};
    return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

DesignMath* DesignMath::create(QQmlEngine* engine, QJSEngine*) {
    // Runs on every call, outside the static, because each engine needs the provider while the
    // object below is made once.
    DesignImages::install(engine);
    static DesignMath* one = new DesignMath;
    // Without this the engine could take ownership of the returned object and delete it, leaving
    // the static pointer dangling for the next engine.
    QJSEngine::setObjectOwnership(one, QJSEngine::CppOwnership);
    return one;
}

QString DesignMath::glowSource(const QColor& tone, double alpha, QPointF centre, double radius) const {
    return QStringLiteral("image://design/glow/%1?alpha=%2&x=%3&y=%4&radius=%5")
        .arg(tone.name().mid(1))
        .arg(alpha)
        .arg(centre.x())
        .arg(centre.y())
        .arg(radius);
}

QString DesignMath::avatarSeed(const QString& name, const QVariant& avatar) const {
    auto m = avatar.toMap();
    auto seed = m.value(QStringLiteral("glyphSeed"));
    // A missing or null seed falls back to the name, as does an avatar that is no map, since
    // toMap() is then empty. An empty string is a real seed and passes through.
    if (!seed.isValid() || seed.isNull()) return name;
    return seed.toString();
}

QString DesignMath::avatarEmoji(const QVariant& avatar) const {
    auto e = avatar.toMap().value(QStringLiteral("emoji"));
    return e.isNull() ? QString() : e.toString();
}

QPointF DesignMath::discCenter(double x, double y, double w, double h) const {
    auto p = themectl::discCenter({x, y}, w, h);
    return {p.x, p.y};
}

QVariantMap DesignMath::dragChanged(const QVariant& colors, int dragIndex, double lx, double ly, double w,
                                    double h) const {
    // QML passes a plain int, so any negative index becomes "no disc held" here, and an unset
    // index goes back as -1 below. The caller feeds the returned dragIndex into the next change to
    // keep hold of the same disc.
    themectl::DragState s{colorsFromVariant(colors), dragIndex >= 0 ? std::optional<int>(dragIndex) : std::nullopt};
    s = themectl::dragChanged(std::move(s), lx, ly, w, h);
    return {{QStringLiteral("colors"), colorsToVariant(s.colors)}, {QStringLiteral("dragIndex"), s.dragIndex.value_or(-1)}};
}

QVariantList DesignMath::plus(const QVariant& colors) const { return colorsToVariant(themectl::plus(colorsFromVariant(colors))); }
QVariantList DesignMath::minus(const QVariant& colors) const {
    return colorsToVariant(themectl::minus(colorsFromVariant(colors)));
}
bool DesignMath::canPlus(const QVariant& colors) const { return themectl::canPlus(colorsFromVariant(colors)); }
bool DesignMath::canMinus(const QVariant& colors) const { return themectl::canMinus(colorsFromVariant(colors)); }

QVariantList DesignMath::dotGrid(double w, double h) const {
    QVariantList out;
    // Dots sit 9 apart, starting half a step in, row by row. A 20 × 10 area gets x = 4.5 and 13.5
    // on the single row y = 4.5, and an area of 4.5 or less either way gets none.
    for (double y = 4.5; y < h; y += 9)
        for (double x = 4.5; x < w; x += 9) out.append(QPointF(x, y));
    return out;
}

int DesignMath::pageCount() const { return themectl::pageCount(); }
int DesignMath::previousPage(int page) const { return themectl::previousPage(page); }
int DesignMath::nextPage(int page) const { return themectl::nextPage(page); }

QVariant DesignMath::presetAt(int page, int slot) const {
    auto i = themectl::presetAt(page, slot);
    // A slot without a preset has no index, so this check must come before the index is used on
    // the preset table.
    if (!i) return {};
    const auto& p = SpaceTheme::presets()[static_cast<size_t>(*i)];
    return QVariantMap{{QStringLiteral("x"), p.x}, {QStringLiteral("y"), p.y}};
}

QVariantList DesignMath::choosePreset(const QVariant& colors, const QVariant& preset) const {
    // Wrapping the preset in a one-element list lets it go through the same conversion as the
    // colours. If nothing comes out of it, the colours are handed back as they came.
    auto p = colorsFromVariant(QVariantList{preset});
    if (p.empty()) return colors.toList();
    return colorsToVariant(themectl::choosePreset(colorsFromVariant(colors), p.front()));
}

bool DesignMath::isFirst(const QVariant& colors, const QVariant& preset) const {
    auto c = colorsFromVariant(colors);
    auto p = colorsFromVariant(QVariantList{preset});
    // The empty checks must come first, as front() on an empty vector is undefined. Both sides
    // have been through the same conversion, so they compare as equal types.
    return !c.empty() && !p.empty() && c.front() == p.front();
}

double DesignMath::sliderValue(double lx, double w) const { return themectl::sliderValue(lx, w); }
double DesignMath::thumbCenter(double value, double w) const { return themectl::thumbCenter(value, w); }
double DesignMath::waveAmplitude(double value) const { return themectl::waveAmplitude(value); }

QVariantList DesignMath::wavePoints(double progress, double amplitude, double w, double m) const {
    QVariantList out;
    for (const auto& p : themectl::wavePoints(progress, amplitude, w, m)) out.append(QPointF(p.x, p.y));
    return out;
}

QVariantList DesignMath::dialLayout(double value, double w, double h) const {
    QVariantList out;
    for (const auto& d : themectl::dialLayout(value, w, h))
        out.append(QVariantMap{{QStringLiteral("x"), d.center.x}, {QStringLiteral("y"), d.center.y},
                               {QStringLiteral("lit"), d.lit}});
    return out;
}

double DesignMath::dialValue(double lx, double ly, double w, double h) const { return themectl::dialValue(lx, ly, w, h); }
double DesignMath::intensityValue(double px, double w) const { return themectl::intensityValue(px, w); }
double DesignMath::intensityKnobCenter(double value, double w) const { return themectl::intensityKnobCenter(value, w); }
double DesignMath::adjust(double value, int direction) const { return themectl::adjust(value, direction); }
QString DesignMath::percentText(double value) const { return QString::fromStdString(themectl::percentText(value)); }

QString DesignMath::modeTitle(const QString& mode) const {
    if (mode.isEmpty()) return {};
    // Only the first character changes, so capitals later in a case name survive.
    return mode.left(1).toUpper() + mode.mid(1);
}

} // namespace didid
