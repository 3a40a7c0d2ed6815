#include "ui/tour/letter/AppointmentCardModel.h"

namespace didid {

AppointmentCardModel::AppointmentCardModel(QObject* parent) : StageElement(parent) {
    // The date is fixed on the stage's first frame, long before the letter shows.
    (void)appointment::appointmentDate();
    recompute();
}

void AppointmentCardModel::recompute() {
    const auto& c = now();
    if (c.scene != lastScene_) {
        // A new scene starts the card at rest; the pointer, if still there, moves it again.
        springX_.rest(c.t, 0);
        springY_.rest(c.t, 0);
    } else if (c.t < lastT_) {
        // The springs are timed by the scene's clock: set back, they stop where they were headed.
        springX_.rest(c.t, springX_.target());
        springY_.rest(c.t, springY_.target());
    }
    lastScene_ = c.scene;
    lastT_ = c.t;
    pose_ = appointment::cardPose(c);
    appointee_ = appointment::appointee(c.name);
    signerLine_ = appointment::signerLine(c.chief);
    nameReveal_ = appointment::nameReveal(c.t);
    signatureTrim_ = appointment::signatureTrim(c.t);
    tilt_ = {springX_.value(c.t), springY_.value(c.t)};
    tiltPose_ = appointment::tiltPose(tilt_);
}

void AppointmentCardModel::follow(QPointF target, double response, double damping) {
    double t = now().t;
    springX_.retarget(target.x(), t, response, damping);
    springY_.retarget(target.y(), t, response, damping);
    update();
}

void AppointmentCardModel::pointerAt(double x, double y) {
    if (!pose_.interactive) return;
    follow(appointment::tiltAt({x, y}), 0.5, 0.8);
}

void AppointmentCardModel::pointerLeft() {
    if (!pose_.interactive) return;
    follow({0, 0}, 0.6, 0.8);
}

} // namespace didid
