/*
 * Supplies the letter's timing, texts, lean and signature outline. The entrance functions map
 * scene time to a pose or a share, each with its own delay, so card, name and signature follow one
 * another. For the lean, tiltAt turns a pointer position into a target, a TiltSpring per axis
 * moves toward it, and tiltPose turns the sprung value into shifts, rotation and glow. State lives
 * only in the springs and in the date, which is fixed on first use.
 */
#include "ui/tour/letter/AppointmentRules.h"

#include "ui/views/ViewValues.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace didid::appointment {

double appearance(const StageClock& c) {
    if (c.scene != StageClock::Scene::welcome) return 0;
    return Stage::settle((c.t - 0.35) / 0.9);
}

// Halfway in, a = 0.5 gives scale 0.95, opacity 0.7 and drop 15. Past 1, opacity and drop are
// capped, so the overshoot shows only in the scale.
CardPose cardPose(const StageClock& c) {
    double a = appearance(c);
    CardPose pose;
    // The overshoot may swell the card a little, never more than 0.2 %.
    pose.scale = 0.9 + 0.1 * std::min(a, 1.02);
    pose.opacity = std::min(1.4 * a, 1.0);
    pose.drop = 30 - 30 * std::min(a, 1.0);
    // Depends on the scene alone, so the card can already lean while it is still springing in.
    pose.interactive = c.scene == StageClock::Scene::welcome;
    return pose;
}

double nameReveal(double t) { return Stage::clamp01((t - 0.7) / 0.7); }

// Runs from 1.3 s to 2.4 s, starting just before the name is complete at 1.4 s.
double signatureTrim(double t) { return Stage::ease(Stage::clamp01((t - 1.3) / 1.1)); }

QString appointee(const std::string& name) {
    // Only an empty name is missing: spaces typed are the CEO's to keep.
    if (name.empty()) return QCoreApplication::translate("AppointmentCard", "You");
    return QString::fromStdString(name);
}

QString signerLine(const std::string& chief) {
    QString signer = chief.empty() ? QCoreApplication::translate("AppointmentCard", "Your")
                                   : QString::fromStdString(chief);
    // The signer is inserted after translation, so a translation can place the name where its
    // grammar needs it.
    return QCoreApplication::translate("AppointmentCard", "%1, Chief of Staff").arg(signer);
}

QString letterDate(const QDate& day, const QLocale& locale) {
    return locale.toString(day, QStringLiteral("d MMMM yyyy"));
}

const QString& appointmentDate() {
    // The locale is read in the same one-time initialisation, so a later change of language does
    // not reach the date either.
    static const QString date = letterDate(QDate::currentDate(), QLocale(QString::fromStdString(userLocale())));
    return date;
}

QPointF tiltAt(QPointF pointer) {
    // A pointer at (345, 135) gives (0.5, 0). Points outside the card give values beyond ±1.
    return {(pointer.x() / cardWidth - 0.5) * 2, (pointer.y() / cardHeight - 0.5) * 2};
}

TiltPose tiltPose(QPointF tilt) {
    TiltPose pose;
    pose.shiftX = 8 * tilt.x();
    pose.shiftY = 6 * tilt.y();
    pose.rotation = 1.2 * tilt.x();
    pose.glow = {0.5 + 0.5 * tilt.x(), 0.3 + 0.4 * tilt.y()};
    return pose;
}

void TiltSpring::retarget(double target, double now, double response, double damping) {
    // Value and velocity must both be read before any field changes, since they are computed from
    // those fields.
    double x = value(now);
    double v = velocity(now);
    from_ = x;
    v0_ = v;
    target_ = target;
    start_ = now;
    // A response of 0.5 s gives about 12.57 radians per second; the lower bound keeps a zero
    // response from dividing by zero.
    omega_ = 2 * std::numbers::pi / std::max(response, 0.001);
    zeta_ = std::max(damping, 0.0);
}

void TiltSpring::rest(double now, double at) {
    target_ = at;
    from_ = at;
    v0_ = 0;
    start_ = now;
    // Zero marks the spring as resting: value then returns from_ and velocity returns 0, so the
    // next retarget starts from a standstill.
    omega_ = 0;
}

double TiltSpring::value(double now) const {
    double tau = now - start_;
    // At rest, or asked about a moment before the move began (a clock that went back).
    if (omega_ <= 0) return from_;
    if (tau < 0) return target_;
    double a = from_ - target_;
    double decay = std::exp(-zeta_ * omega_ * tau);
    // At a damping of 1, wd would be 0 and b would divide by it, so this case has its own form.
    if (zeta_ >= 1) return target_ + decay * (a + (v0_ + omega_ * a) * tau);
    double wd = omega_ * std::sqrt(1 - zeta_ * zeta_);
    // Chosen so that the slope at tau = 0 equals v0_, which carries the old speed into the new
    // move.
    double b = (v0_ + zeta_ * omega_ * a) / wd;
    return target_ + decay * (a * std::cos(wd * tau) + b * std::sin(wd * tau));
}

// The time derivative of value, branch by branch; a change to one formula must be made in the
// other too, or retargeting will jolt.
double TiltSpring::velocity(double now) const {
    double tau = now - start_;
    if (omega_ <= 0 || tau < 0) return 0;
    double a = from_ - target_;
    double decay = std::exp(-zeta_ * omega_ * tau);
    if (zeta_ >= 1) {
        double k = v0_ + omega_ * a;
        return decay * (k - omega_ * (a + k * tau));
    }
    double wd = omega_ * std::sqrt(1 - zeta_ * zeta_);
    double b = (v0_ + zeta_ * omega_ * a) / wd;
    double c = std::cos(wd * tau);
    double s = std::sin(wd * tau);
    return decay * (-zeta_ * omega_ * (a * c + b * s) + wd * (b * c - a * s));
}

// Eight curves, each starting where the last ended, in fractions of the rectangle: at 120 × 36 the
// pen starts at (2.4, 25.2). Their order is the writing order, which a partly drawn signature
// depends on.
QPainterPath signaturePath(const QRectF& r) {
    auto at = [&](double fx, double fy) { return QPointF(r.left() + fx * r.width(), r.top() + fy * r.height()); };
    QPainterPath path;
    path.moveTo(at(0.02, 0.70));
    path.cubicTo(at(0.08, 0.60), at(0.10, 0.10), at(0.16, 0.12));
    path.cubicTo(at(0.22, 0.15), at(0.16, 0.90), at(0.20, 0.85));
    path.cubicTo(at(0.25, 0.80), at(0.30, 0.40), at(0.36, 0.45));
    path.cubicTo(at(0.42, 0.50), at(0.38, 0.80), at(0.44, 0.70));
    path.cubicTo(at(0.50, 0.60), at(0.52, 0.35), at(0.56, 0.40));
    path.cubicTo(at(0.60, 0.45), at(0.60, 0.78), at(0.66, 0.72));
    path.cubicTo(at(0.72, 0.66), at(0.74, 0.30), at(0.80, 0.35));
    path.cubicTo(at(0.86, 0.40), at(0.90, 0.62), at(0.98, 0.55));
    return path;
}

} // namespace didid::appointment
