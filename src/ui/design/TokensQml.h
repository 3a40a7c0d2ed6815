#pragma once

// Tokens, Motion and Symbols as QML singletons: the shared measures, fonts and status
// colours; the animation tokens as durations and easing curves (switchable off for
// screenshots); and the one map from platform symbol names to the icon font.

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace didid {

// One animation: a duration in milliseconds (0 while animation is off) and its curve.
class AnimationToken {
    Q_GADGET
    QML_VALUE_TYPE(animationToken)
    Q_PROPERTY(int duration MEMBER duration CONSTANT)
    Q_PROPERTY(QEasingCurve easing MEMBER easing CONSTANT)
public:
    int duration = 0;
    QEasingCurve easing;
    bool operator==(const AnimationToken& o) const { return duration == o.duration && easing == o.easing; }
};

// A damped spring's step response as an easing curve over its settling time.
struct SpringCurve {
    // Settling time in seconds of a spring with this response (s) and damping fraction.
    static double settlingSeconds(double response, double damping);
    // The curve of the damping fraction (0.5…0.99; others are clamped into that range).
    static QEasingCurve curve(double damping);
    // The response of the curve of `damping` at progress u (0…1): 0 at 0, 1 at 1.
    static double value(double damping, double u);
};

class MotionSingleton : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Motion)
    QML_SINGLETON
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(didid::AnimationToken quick READ quick NOTIFY enabledChanged)
    Q_PROPERTY(didid::AnimationToken spring READ spring NOTIFY enabledChanged)
    // Named animations of particular changes.
    Q_PROPERTY(didid::AnimationToken projectSwitch READ projectSwitch NOTIFY enabledChanged)
    Q_PROPERTY(didid::AnimationToken pickerSpring READ pickerSpring NOTIFY enabledChanged)
    Q_PROPERTY(didid::AnimationToken wizardStepSpring READ wizardStepSpring NOTIFY enabledChanged)
    Q_PROPERTY(didid::AnimationToken backgroundFade READ backgroundFade NOTIFY enabledChanged)
    Q_PROPERTY(didid::AnimationToken cardFillFade READ cardFillFade NOTIFY enabledChanged)

public:
    static MotionSingleton& instance();
    static MotionSingleton* create(QQmlEngine* engine, QJSEngine*);

    // Off when DIDID_ANIMATIONS is "0" at start, or when set so (screenshots).
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // Whether an item is in view: shown, in a window that is neither hidden nor minimised
    // (a QWindow::Visibility). Looping animations run only then.
    Q_INVOKABLE static bool seen(bool visible, int windowVisibility);

    AnimationToken quick() const { return easeOut(0.15); }
    AnimationToken spring() const { return springToken(0.35, 0.85); }
    // Selecting a project and stepping through workspaces: ease-in-out, 0.35 s.
    AnimationToken projectSwitch() const { return easeInOut(0.35); }
    // Showing and hiding the workspace picker: spring 0.5 s, damping 0.86.
    AnimationToken pickerSpring() const { return springToken(0.5, 0.86); }
    // Project-wizard steps: spring 0.45 s, damping 0.86.
    AnimationToken wizardStepSpring() const { return springToken(0.45, 0.86); }
    // A change of the window background's palette: ease-in-out, 0.4 s.
    AnimationToken backgroundFade() const { return easeInOut(0.4); }
    // The content card's see-through fill: ease-in-out, 0.35 s.
    AnimationToken cardFillFade() const { return easeInOut(0.35); }
    Q_INVOKABLE didid::AnimationToken springToken(double response, double damping) const;
    Q_INVOKABLE didid::AnimationToken easeOut(double seconds) const;
    Q_INVOKABLE didid::AnimationToken easeInOut(double seconds) const;
    Q_INVOKABLE didid::AnimationToken linear(double seconds) const;

Q_SIGNALS:
    void enabledChanged();

private:
    MotionSingleton();
    int ms(double seconds) const;
    bool enabled_ = true;
};

class TokensSingleton : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Tokens)
    QML_SINGLETON
    Q_PROPERTY(double sidebarWidth READ sidebarWidth CONSTANT)
    Q_PROPERTY(double sidebarMin READ sidebarMin CONSTANT)
    Q_PROPERTY(double sidebarMax READ sidebarMax CONSTANT)
    Q_PROPERTY(double cardInset READ cardInset CONSTANT)
    Q_PROPERTY(double cardRadius READ cardRadius CONSTANT)
    Q_PROPERTY(double rowHeight READ rowHeight CONSTANT)
    Q_PROPERTY(double rowRadius READ rowRadius CONSTANT)
    Q_PROPERTY(QColor indigo READ indigo CONSTANT)
    Q_PROPERTY(QColor grey READ grey CONSTANT)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QString monoFamily READ monoFamily CONSTANT)
    Q_PROPERTY(QString emojiFamily READ emojiFamily CONSTANT)
    Q_PROPERTY(QFont sidebar READ sidebar CONSTANT)
    Q_PROPERTY(QFont sidebarSection READ sidebarSection CONSTANT)
    Q_PROPERTY(QFont cardTitle READ cardTitle CONSTANT)
    Q_PROPERTY(QFont mono READ mono CONSTANT)
    Q_PROPERTY(didid::AnimationToken quick READ quick NOTIFY motionChanged)
    Q_PROPERTY(didid::AnimationToken spring READ spring NOTIFY motionChanged)

public:
    static TokensSingleton* create(QQmlEngine* engine, QJSEngine*);

    double sidebarWidth() const;
    double sidebarMin() const;
    double sidebarMax() const;
    double cardInset() const;
    double cardRadius() const;
    double rowHeight() const;
    double rowRadius() const;
    QColor indigo() const;
    QColor grey() const;
    QString fontFamily() const { return QStringLiteral("Inter"); }
    QString monoFamily() const { return QStringLiteral("DejaVu Sans Mono"); }
    QString emojiFamily() const { return QStringLiteral("Noto Color Emoji"); }
    QFont sidebar() const { return font(13, QFont::Medium); }
    QFont sidebarSection() const { return font(11.5, QFont::DemiBold); }
    QFont cardTitle() const { return font(22, QFont::DemiBold); }
    QFont mono() const;
    AnimationToken quick() const { return MotionSingleton::instance().quick(); }
    AnimationToken spring() const { return MotionSingleton::instance().spring(); }

    // The text font at a size in points (one point is one pixel here) and weight.
    Q_INVOKABLE QFont font(double size, int weight = QFont::Normal) const;
    // Colour of an employee status or task status by its case name (grey for unknown).
    Q_INVOKABLE QColor employeeStatusColor(const QString& status) const;
    Q_INVOKABLE QColor taskStatusColor(const QString& status) const;
    Q_INVOKABLE bool isActiveStatus(const QString& status) const;

Q_SIGNALS:
    void motionChanged();

private:
    TokensSingleton();
};

class SymbolsSingleton : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Symbols)
    QML_SINGLETON
    Q_PROPERTY(QString family READ family CONSTANT)

public:
    static SymbolsSingleton* create(QQmlEngine* engine, QJSEngine*);
    QString family() const;
    // The icon-font text of a platform symbol name; an unmapped name gives the fallback glyph.
    Q_INVOKABLE QString glyph(const QString& name) const;
    Q_INVOKABLE bool has(const QString& name) const;
    Q_INVOKABLE QStringList names() const;

private:
    SymbolsSingleton() = default;
};

} // namespace didid
