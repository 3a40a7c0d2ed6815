#pragma once

// The letter of appointment's pose for the frame on screen: the card's spring into place,
// the name's reveal, the signature's trim, the texts, and its lean toward the pointer. The
// lean is the card's one motion of its own: a spring toward where the pointer is, timed by
// the stage clock, so it too is a function of the clock once the pointer has moved.

#include "ui/tour/TourStageTypes.h"
#include "ui/tour/letter/AppointmentRules.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace didid {

class AppointmentCardModel : public StageElement {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString appointee READ appointee NOTIFY frame)
    Q_PROPERTY(QString signerLine READ signerLine NOTIFY frame)
    Q_PROPERTY(QString date READ date CONSTANT)
    Q_PROPERTY(double cardScale READ cardScale NOTIFY frame)
    Q_PROPERTY(double cardOpacity READ cardOpacity NOTIFY frame)
    Q_PROPERTY(double drop READ drop NOTIFY frame)
    Q_PROPERTY(bool interactive READ interactive NOTIFY frame)
    Q_PROPERTY(double nameReveal READ nameReveal NOTIFY frame)
    Q_PROPERTY(double signatureTrim READ signatureTrim NOTIFY frame)
    Q_PROPERTY(double tiltX READ tiltX NOTIFY frame)
    Q_PROPERTY(double tiltY READ tiltY NOTIFY frame)
    Q_PROPERTY(double shiftX READ shiftX NOTIFY frame)
    Q_PROPERTY(double shiftY READ shiftY NOTIFY frame)
    Q_PROPERTY(double tiltRotation READ tiltRotation NOTIFY frame)
    Q_PROPERTY(double glowX READ glowX NOTIFY frame)
    Q_PROPERTY(double glowY READ glowY NOTIFY frame)

public:
    explicit AppointmentCardModel(QObject* parent = nullptr);

    // The pointer at a point of the card's own frame (0…460 across, 0…270 down); ignored
    // while the card takes no pointer.
    Q_INVOKABLE void pointerAt(double x, double y);
    Q_INVOKABLE void pointerLeft();

    QString appointee() const { return appointee_; }
    QString signerLine() const { return signerLine_; }
    QString date() const { return appointment::appointmentDate(); }
    double cardScale() const { return pose_.scale; }
    double cardOpacity() const { return pose_.opacity; }
    double drop() const { return pose_.drop; }
    bool interactive() const { return pose_.interactive; }
    double nameReveal() const { return nameReveal_; }
    double signatureTrim() const { return signatureTrim_; }
    double tiltX() const { return tilt_.x(); }
    double tiltY() const { return tilt_.y(); }
    double shiftX() const { return tiltPose_.shiftX; }
    double shiftY() const { return tiltPose_.shiftY; }
    double tiltRotation() const { return tiltPose_.rotation; }
    double glowX() const { return tiltPose_.glow.x(); }
    double glowY() const { return tiltPose_.glow.y(); }

protected:
    void recompute() override;

private:
    void follow(QPointF target, double response, double damping);

    appointment::CardPose pose_;
    QString appointee_;
    QString signerLine_;
    double nameReveal_ = 0;
    double signatureTrim_ = 0;
    appointment::TiltSpring springX_;
    appointment::TiltSpring springY_;
    QPointF tilt_;
    appointment::TiltPose tiltPose_;
    // The clock's last moment, to notice a new scene or a clock set back.
    StageClock::Scene lastScene_ = StageClock::Scene::hello;
    double lastT_ = 0;
};

} // namespace didid
