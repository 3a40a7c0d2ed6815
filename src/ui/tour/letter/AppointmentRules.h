#pragma once

// The letter of appointment that closes the tour: how it springs into place, when the
// CEO's name and the signature appear, how it leans toward the pointer, and the texts and
// path it is drawn from. Pure functions of the stage clock (and of the pointer for the
// lean), so every frame can be checked without a window.

#include "ui/tour/StageClock.h"

#include <QDate>
#include <QLocale>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <string>

namespace didid::appointment {

inline constexpr double cardWidth = 460;
inline constexpr double cardHeight = 270;
inline constexpr double cardCornerRadius = 22;
// Where the card's centre sits on the canvas.
inline constexpr double cardCentreX = 500;
inline constexpr double cardCentreY = 318;
inline constexpr double signatureWidth = 120;
inline constexpr double signatureHeight = 36;

// The card's spring into place: 0 outside the welcome scene and until 0.35 s into it,
// overshooting to about 1.118 near 0.61 s, 1 from 1.25 s.
double appearance(const StageClock& c);

struct CardPose {
    double scale = 0.9;   // about the card's centre
    double opacity = 0;
    double drop = 30;     // points below its place
    bool interactive = false; // takes the pointer
};
CardPose cardPose(const StageClock& c);

// How much of the CEO's name is revealed (0…1) at scene time t.
double nameReveal(double t);
// How much of the signature's length is drawn (0…1) at scene time t.
double signatureTrim(double t);

// The name on the card: the typed name as it is, or "You" when nothing was typed.
QString appointee(const std::string& name);
// The line under the signature: the chief's typed name, or "Your", then ", Chief of Staff".
QString signerLine(const std::string& chief);

// A day as the letter prints it: day without leading zero, full month name, four-digit year.
QString letterDate(const QDate& day, const QLocale& locale);
// Today's date in the user's locale, formatted the first time it is asked for and kept for
// the rest of the run (a tour past midnight keeps the earlier date).
const QString& appointmentDate();

// Where the pointer is over the card, each component −1…1 ((0, 0) at the centre), from a
// point in the card's own coordinates.
QPointF tiltAt(QPointF pointer);

struct TiltPose {
    double shiftX = 0;   // points across
    double shiftY = 0;   // points down
    double rotation = 0; // degrees, clockwise
    QPointF glow{0.5, 0.3}; // centre of the glow as a unit point of the card
};
TiltPose tiltPose(QPointF tilt);

// A damped spring, in closed form, that follows a moving target without a jump:
// retargeting keeps the current value and velocity. Times are seconds of any monotonic clock.
class TiltSpring {
public:
    // Move toward `target` from time `now`, with the spring's response (seconds per cycle
    // of its undamped oscillation) and damping fraction.
    void retarget(double target, double now, double response, double damping);
    double value(double now) const;
    double velocity(double now) const;
    double target() const { return target_; }
    // Stops dead at `at` (a clock that went back, a new scene).
    void rest(double now, double at);

private:
    double from_ = 0;
    double v0_ = 0;
    double target_ = 0;
    double start_ = 0;
    double omega_ = 0; // 0: at rest on the target
    double zeta_ = 1;
};

// The signature, a fixed stroke scaled to the rectangle it is drawn in; left open.
QPainterPath signaturePath(const QRectF& rect);

} // namespace didid::appointment
