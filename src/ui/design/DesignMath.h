#pragma once

// The design system's small rules for QML: avatar initials and seeds, badge texts, and
// the theme controls' arithmetic over colour lists as QML holds them ([{x, y}]).

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace didid {

// First grapheme of each of the first two space-separated words, upper-cased.
QString initialsOf(const QString& name);
// The pixel size of the initials on an avatar `diameter` across: 0.42 of it, and never
// under 9 pixels (the smallest that reads) unless two wide letters would then overflow
// the circle (0.46 of it).
double initialsPixelSize(double diameter);
// The text of a count badge: empty below 1, "99+" from 100.
QString countBadgeText(long long count);

class DesignMath : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static DesignMath* create(QQmlEngine* engine, QJSEngine*);

    Q_INVOKABLE QString initials(const QString& name) const { return initialsOf(name); }
    Q_INVOKABLE double initialsSize(double diameter) const { return initialsPixelSize(diameter); }
    // The glyph seed of an avatar ({emoji, symbol, hue, glyphSeed}): its glyphSeed when
    // present (an empty one included), else the name.
    Q_INVOKABLE QString avatarSeed(const QString& name, const QVariant& avatar) const;
    // The emoji to show, or empty.
    Q_INVOKABLE QString avatarEmoji(const QVariant& avatar) const;
    Q_INVOKABLE QString countText(double count) const { return countBadgeText(static_cast<long long>(count)); }
    // The address of a picture with a round glow of `tone` at `alpha` at `centre` (fractions
    // of the picture's size), gone `radius` pixels out.
    Q_INVOKABLE QString glowSource(const QColor& tone, double alpha, QPointF centre, double radius) const;

    // Colour canvas
    Q_INVOKABLE QPointF discCenter(double x, double y, double w, double h) const;
    // {colors, dragIndex} after one change of a drag (dragIndex −1 = none).
    Q_INVOKABLE QVariantMap dragChanged(const QVariant& colors, int dragIndex, double lx, double ly, double w,
                                        double h) const;
    Q_INVOKABLE QVariantList plus(const QVariant& colors) const;
    Q_INVOKABLE QVariantList minus(const QVariant& colors) const;
    Q_INVOKABLE bool canPlus(const QVariant& colors) const;
    Q_INVOKABLE bool canMinus(const QVariant& colors) const;
    Q_INVOKABLE QVariantList dotGrid(double w, double h) const;

    // Preset pager
    Q_INVOKABLE int pageCount() const;
    Q_INVOKABLE int previousPage(int page) const;
    Q_INVOKABLE int nextPage(int page) const;
    // The preset {x, y} of a slot, or null.
    Q_INVOKABLE QVariant presetAt(int page, int slot) const;
    Q_INVOKABLE QVariantList choosePreset(const QVariant& colors, const QVariant& preset) const;
    Q_INVOKABLE bool isFirst(const QVariant& colors, const QVariant& preset) const;

    // Value controls
    Q_INVOKABLE double sliderValue(double lx, double w) const;
    Q_INVOKABLE double thumbCenter(double value, double w) const;
    Q_INVOKABLE double waveAmplitude(double value) const;
    Q_INVOKABLE QVariantList wavePoints(double progress, double amplitude, double w, double m) const;
    Q_INVOKABLE QVariantList dialLayout(double value, double w, double h) const;
    Q_INVOKABLE double dialValue(double lx, double ly, double w, double h) const;
    Q_INVOKABLE double intensityValue(double px, double w) const;
    Q_INVOKABLE double intensityKnobCenter(double value, double w) const;
    Q_INVOKABLE double adjust(double value, int direction) const;
    Q_INVOKABLE QString percentText(double value) const;
    // "Auto", "Light", "Dark" from a mode's case name.
    Q_INVOKABLE QString modeTitle(const QString& mode) const;

private:
    DesignMath() = default;
};

} // namespace didid
