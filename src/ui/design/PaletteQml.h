#pragma once

// The palette as QML reads it: `ThemePalette.current` (and the same fields directly on
// `ThemePalette`) is the palette of the theme in force under the system's appearance;
// `ThemePalette.make(theme, systemDark)` computes any other. Each QML engine has its own,
// following the theme in force of that engine's model; the system's appearance and a theme
// override are the process's, shared by all. (QtQuick has a type named Palette of its own,
// which would shadow ours in every file that imports QtQuick.)

#include "ui/design/PaletteModel.h"

#include <QColor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace didid {

class AppModel;

class PaletteValue {
    Q_GADGET
    QML_VALUE_TYPE(spacePalette)
    Q_PROPERTY(bool isDark READ isDark CONSTANT)
    Q_PROPERTY(bool darkBackground READ darkBackground CONSTANT)
    Q_PROPERTY(QVariantList tints READ tints CONSTANT)
    Q_PROPERTY(QVariantList dotPositions READ dotPositions CONSTANT)
    Q_PROPERTY(int tintCount READ tintCount CONSTANT)
    Q_PROPERTY(double tintOpacity READ tintOpacity CONSTANT)
    Q_PROPERTY(double grainOpacity READ grainOpacity CONSTANT)
    Q_PROPERTY(QColor composite READ composite CONSTANT)
    Q_PROPERTY(double compositeLuminance READ compositeLuminance CONSTANT)
    // Mean channel of the composite: the grey level the grain is drawn over.
    Q_PROPERTY(double compositeLevel READ compositeLevel CONSTANT)
    Q_PROPERTY(QColor onGlass READ onGlass CONSTANT)
    Q_PROPERTY(QColor onGlassSecondary READ onGlassSecondary CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor cardFill READ cardFill CONSTANT)
    Q_PROPERTY(QColor cardStroke READ cardStroke CONSTANT)
    Q_PROPERTY(QColor hover READ hover CONSTANT)
    Q_PROPERTY(QColor selection READ selection CONSTANT)
    Q_PROPERTY(QColor hairline READ hairline CONSTANT)
    Q_PROPERTY(QColor selectedLabel READ selectedLabel CONSTANT)
    Q_PROPERTY(QColor baseGlass READ baseGlass CONSTANT)
    // The system's primary and secondary text colours and window colour in the palette's
    // scheme (dark when isDark): what pages inside the content card draw with.
    Q_PROPERTY(QColor primary READ primary CONSTANT)
    Q_PROPERTY(QColor secondary READ secondary CONSTANT)
    Q_PROPERTY(QColor windowBackground READ windowBackground CONSTANT)
    Q_PROPERTY(QVariantList meshColors READ meshColors CONSTANT)
    Q_PROPERTY(QString meshSource READ meshSource CONSTANT)

public:
    PaletteValue() : p_(Palette::make(SpaceTheme::defaultTheme(), true)) {}
    explicit PaletteValue(Palette p) : p_(std::move(p)) {}
    const Palette& palette() const { return p_; }

    bool isDark() const { return p_.isDark; }
    bool darkBackground() const { return p_.darkBackground(); }
    QVariantList tints() const;
    QVariantList dotPositions() const;
    int tintCount() const { return static_cast<int>(p_.tints.size()); }
    double tintOpacity() const { return p_.tintOpacity; }
    double grainOpacity() const { return p_.grainOpacity; }
    QColor composite() const;
    double compositeLuminance() const { return p_.composite.luminance(); }
    double compositeLevel() const { return (p_.composite.r + p_.composite.g + p_.composite.b) / 3; }
    QColor onGlass() const;
    QColor onGlassSecondary() const;
    QColor accent() const;
    QColor cardFill() const;
    QColor cardStroke() const;
    QColor hover() const;
    QColor selection() const;
    QColor hairline() const;
    QColor selectedLabel() const;
    // The glass colour under the tints (the window backdrop without blur).
    QColor baseGlass() const;
    QColor primary() const;
    QColor secondary() const;
    QColor windowBackground() const;
    QVariantList meshColors() const;
    // image://design/mesh/… of the smoothly interpolated mesh (empty without tints).
    QString meshSource() const;

    bool operator==(const PaletteValue& o) const { return p_ == o.p_; }

private:
    Palette p_;
};

class PaletteSingleton : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ThemePalette)
    QML_SINGLETON
    Q_PROPERTY(didid::PaletteValue current READ current NOTIFY changed)
    Q_PROPERTY(bool systemDark READ systemDark WRITE setSystemDark NOTIFY systemDarkChanged)
    // A theme to show instead of the one in force (null: the theme in force).
    Q_PROPERTY(QVariant themeOverride READ themeOverride WRITE setThemeOverride NOTIFY themeOverrideChanged)
    Q_PROPERTY(QVariantMap theme READ theme NOTIFY changed)
    Q_PROPERTY(bool isDark READ isDark NOTIFY changed)
    Q_PROPERTY(QColor onGlass READ onGlass NOTIFY changed)
    Q_PROPERTY(QColor onGlassSecondary READ onGlassSecondary NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QColor cardFill READ cardFill NOTIFY changed)
    Q_PROPERTY(QColor cardStroke READ cardStroke NOTIFY changed)
    Q_PROPERTY(QColor hover READ hover NOTIFY changed)
    Q_PROPERTY(QColor selection READ selection NOTIFY changed)
    Q_PROPERTY(QColor hairline READ hairline NOTIFY changed)
    Q_PROPERTY(QColor selectedLabel READ selectedLabel NOTIFY changed)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY changed)
    Q_PROPERTY(QColor windowBackground READ windowBackground NOTIFY changed)
    Q_PROPERTY(double tintOpacity READ tintOpacity NOTIFY changed)
    Q_PROPERTY(double grainOpacity READ grainOpacity NOTIFY changed)

public:
    // The process's: the system's appearance and the theme override every engine's palette
    // takes (set them here or on any of them). It follows no model.
    static PaletteSingleton& instance();
    // The palette of `engine`'s QML, made on its first use, following the theme in force of
    // the model installed on that engine (ui/app/PageContext); the engine owns it.
    static PaletteSingleton* create(QQmlEngine* engine, QJSEngine*);
    // That same palette (made now when QML has not used it yet).
    static PaletteSingleton* of(QQmlEngine& engine);
    // One following the colour scheme of the settings portal on `bus` (tests use a private bus).
    explicit PaletteSingleton(QDBusConnection bus);

    PaletteValue current() const { return current_; }
    bool systemDark() const;
    void setSystemDark(bool dark);
    QVariant themeOverride() const;
    void setThemeOverride(const QVariant& theme);
    QVariantMap theme() const;

    bool isDark() const { return current_.isDark(); }
    QColor onGlass() const { return current_.onGlass(); }
    QColor onGlassSecondary() const { return current_.onGlassSecondary(); }
    QColor accent() const { return current_.accent(); }
    QColor cardFill() const { return current_.cardFill(); }
    QColor cardStroke() const { return current_.cardStroke(); }
    QColor hover() const { return current_.hover(); }
    QColor selection() const { return current_.selection(); }
    QColor hairline() const { return current_.hairline(); }
    QColor selectedLabel() const { return current_.selectedLabel(); }
    QColor primary() const { return current_.primary(); }
    QColor secondary() const { return current_.secondary(); }
    QColor windowBackground() const { return current_.windowBackground(); }
    double tintOpacity() const { return current_.tintOpacity(); }
    double grainOpacity() const { return current_.grainOpacity(); }

    Q_INVOKABLE didid::PaletteValue make(const QVariant& theme, bool systemDark) const;
    Q_INVOKABLE QColor swatch(double x, double y) const;
    Q_INVOKABLE QColor hsv(double h, double s, double v) const;
    Q_INVOKABLE double luminance(const QColor& c) const;
    Q_INVOKABLE QVariantMap defaultTheme() const;
    Q_INVOKABLE QVariantList presets() const;

Q_SIGNALS:
    void changed();
    void systemDarkChanged();
    void themeOverrideChanged();

private Q_SLOTS:
    void onPortalSetting(const QDBusMessage& message);

private:
    PaletteSingleton();
    // An engine's: the appearance and override of `shared`, the theme of `model`.
    PaletteSingleton(PaletteSingleton& shared, AppModel* model, QObject* parent);
    // The one holding the appearance and the override: the process's, or this one.
    const PaletteSingleton& shared() const { return shared_ ? *shared_ : *this; }
    void applyScheme(const QVariant& value);
    void recompute();
    void readSystemAppearance(QDBusConnection bus);
    SpaceTheme themeInForce() const;

    PaletteSingleton* shared_ = nullptr;
    bool systemDark_ = false;
    bool appearanceFixed_ = false;
    QVariant override_;
    QPointer<AppModel> model_;
    PaletteValue current_;
};

} // namespace didid
