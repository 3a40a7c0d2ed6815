#pragma once

// Where each staged person stands, how large, how visible and how far unfolded into a name
// card, and the CEO's own chip above the chart: closed-form functions of the stage clock,
// so every frame of every scene can be computed on its own.

#include "ui/tour/StageClock.h"

#include <QPointF>
#include <QString>
#include <string_view>

namespace didid {

struct PersonPose {
    QPointF position; // the node's centre on the canvas
    double card = 0;  // 0 a bare avatar, 1 an open name card
    double size = 52; // avatar diameter while bare
    double opacity = 0;
    double blur = 0;
};

// The person's place in the team (the chief of staff 0); 0 for anyone outside it.
int teamIndex(std::string_view id);

// The pose of a cast member (the candidate included) for the clock.
PersonPose personPose(const StageClock& clock, const TourPerson& person);
// In the projects row (and fading out in welcome), coming from the chart point `from`.
PersonPose rowPose(const StageClock& clock, const TourPerson& person, QPointF from);
// The hire candidate, whose chart point is `from`: hidden until hired, then flying in.
PersonPose candidatePose(const StageClock& clock, QPointF from);

// Whether the node shows its working badge (the tech lead, and the designer in bursts).
bool personWorking(const StageClock& clock, std::string_view id);
// The badge pulses while working.
double badgeOpacity(const StageClock& clock, bool working);

// What a pose draws: the avatar shrinks to 28 as the card opens to 120 wide.
struct NodeFrame {
    double avatar = 0;
    double width = 0;
    double height = 0;
    double textOpacity = 0;
    double shadowOpacity = 0;
    bool badge = false; // the status badge shows once the card is more than half open
};
NodeFrame nodeFrame(const PersonPose& pose);

// The name the node shows, and the key of its portrait (the chief's portrait stays the
// same whatever the CEO names it).
QString nodeFirstName(const StageClock& clock, const TourPerson& person);
QString avatarKey(const TourPerson& person);

struct YouChipPose {
    double appear = 0; // the spring of its entrance, may overshoot 1
    double scale = 0.85;
    double opacity = 0;
    double blur = 0;
    QString name;
    QString initial;
};
YouChipPose youChipPose(const StageClock& clock);
inline constexpr QPointF youChipCentre{500, 178};

} // namespace didid
