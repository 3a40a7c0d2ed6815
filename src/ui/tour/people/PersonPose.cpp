/*
 * Works out where each person stands on the stage and how they look, purely from the clock.
 * `personPose` sends the candidate to `candidatePose` and the others to a helper for the current
 * scene; both share `rowPose` and `dimmedInChart`. Neighbouring scenes meet in matching numbers,
 * so changing an end value in one means changing the start value in the next. `nodeFrame` then
 * turns a pose into the sizes of the avatar and its card.
 */
#include "ui/tour/people/PersonPose.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace didid {

namespace {

using Scene = OnboardingState::Scene;

const QPointF stageCentre{500, 322};
const QPointF chiefRaised{500, 250};
// Where the hire proposal shows the candidate's portrait.
const QPointF proposalPortrait{358, 297};

// `p` is not clamped, so a value past 1 carries the point beyond `to`.
QPointF mixPoint(QPointF from, QPointF to, double p) { return from + (to - from) * p; }

// Fades and blurs by the same amounts as `orgEdgesLook`, so people and lines recede together.
PersonPose dimmedInChart(const StageClock& c, QPointF org, double size) {
    const double dim = orgDim(c);
    return {org, 1, size, 1 - dim, 3 * dim};
}

PersonPose chiefScene(const StageClock& c, const TourPerson& person) {
    const double t = c.t;
    const double w = Stage::settle((t - 4.8) / 0.9); // the ring widening at the end of the scene
    // Ends at y 250 and size 96, where `teamScene` picks the chief up.
    if (person.id == TourCast::chief)
        return {{500, 322 - 72 * w}, 0, 52 + 44 * w, Stage::eased(t, 2.55, 2.95), 0};
    // Members leave the centre one after another: index 4 starts 0.22 s after index 0.
    const double lag = 0.055 * teamIndex(person.id);
    const double a = Stage::settle(t - 2.85 - lag);
    const double b = Stage::eased(t, 2.85 + lag, 3.15 + lag);
    const QPointF r = TourPerson::ringAt(person.id);
    const QPointF at{500 + a * (r.x() - 500) * (1 + 0.42 * w), 322 + a * (r.y() - 322) * (1 - 0.1 * w)};
    // With `w` at 1 this settles at opacity 0.38 and blur 1.5, the values `teamScene` starts from.
    return {at, 0, 46 + 6 * a, (1 - 0.62 * w) * std::min(3 * a, 1.0) * b, 1.5 * w};
}

PersonPose teamScene(const StageClock& c, const TourPerson& person, QPointF org) {
    const double t = c.t;
    const double level = person.level;
    // Lower levels set off later: level 2 begins to move at 0.38 s, and its card opens from 0.54
    // to 1.24 s.
    const double s = Stage::settle((t - 0.1 - 0.14 * level) / 1.1);
    const double card = Stage::eased(t, 0.3 + 0.12 * level, 1.0 + 0.12 * level);
    if (person.id == TourCast::chief) return {mixPoint(chiefRaised, org, s), card, 96 - 44 * s, 1, 0};
    const double u = Stage::eased(t, 0, 0.5);
    // Where the chief scene left the ring: stretched wide and flattened.
    const QPointF r = TourPerson::ringAt(person.id);
    const QPointF ring{500 + (r.x() - 500) * 1.42, 322 + (r.y() - 322) * 0.9};
    return {mixPoint(ring, org, s), card, 52, 0.38 + 0.62 * u, 1.5 * (1 - u)};
}

} // namespace

int teamIndex(std::string_view id) {
    const auto& team = TourPerson::team();
    for (std::size_t i = 0; i < team.size(); ++i)
        if (team[i].id == id) return int(i);
    // An unknown id shares index 0 with the first member.
    return 0;
}

PersonPose personPose(const StageClock& c, const TourPerson& person) {
    const QPointF org = TourPerson::orgAt(person.id, hiredShift(c));
    if (person.id == TourCast::candidate) return candidatePose(c, org);
    switch (c.scene) {
    case Scene::hello: return {stageCentre, 0, 52, 0, 0};
    case Scene::chief: return chiefScene(c, person);
    case Scene::team: return teamScene(c, person, org);
    case Scene::hire:
    case Scene::engine: return dimmedInChart(c, org, 52);
    case Scene::projects:
    // The row is entered from the chart's fully shifted places, whatever `hiredShift` gives now.
    case Scene::welcome: return rowPose(c, person, TourPerson::orgAt(person.id, 1));
    }
    return {stageCentre, 0, 52, 0, 0};
}

PersonPose rowPose(const StageClock& c, const TourPerson& person, QPointF from) {
    const double k = TourPerson::rowIndex(person.id);
    QPointF r = TourPerson::rowAt(person.id);
    const double t = c.t;
    if (c.scene == Scene::welcome) return {r, 0, 34, 1 - Stage::eased(t, 0, 0.35), 0};
    if (c.switched) {
        // Each hops up and back a moment after its left neighbour.
        const double e = Stage::eased(*c.switched, 0.035 * k, 0.035 * k + 0.42);
        // Sine of minus pi times `e` lifts by 14 points at e = 0.5 and is back at zero when `e`
        // reaches 1.
        r.setY(r.y() + 14 * std::sin(-std::numbers::pi * e));
    }
    const double a = Stage::settle(t - 0.2 - 0.04 * k);
    // Starts at size 28 with the card open, the avatar size `nodeFrame` gives an open card, so
    // nobody jumps on leaving the chart.
    return {mixPoint(from, r, a), 1 - Stage::eased(t, 0.15, 0.6), 28 + 6 * a, 1, 0};
}

PersonPose candidatePose(const StageClock& c, QPointF from) {
    switch (c.scene) {
    case Scene::hello:
    case Scene::chief:
    case Scene::team: break;
    case Scene::hire: {
        // Until the hire is made the candidate stays at opacity 0, through the return at the end.
        if (!c.hired) break;
        const double h = *c.hired;
        const double m = Stage::settle((h - 0.45) / 0.9);
        // The portrait appears at 0.4 to 0.5 s, just as it starts to travel at 0.45 s, and shrinks
        // from 64 to 28 on the way to the chart.
        return {mixPoint(proposalPortrait, from, m), Stage::eased(h, 0.7, 1.2), 64 - 36 * m,
                Stage::eased(h, 0.4, 0.5), 0};
    }
    case Scene::engine: return dimmedInChart(c, from, 28);
    case Scene::projects:
    case Scene::welcome: {
        const auto* candidate = TourPerson::find(TourCast::candidate);
        return candidate ? rowPose(c, *candidate, from) : PersonPose{from, 1, 28, 0, 0};
    }
    }
    return {from, 1, 28, 0, 0};
}

bool personWorking(const StageClock& c, std::string_view id) {
    if (c.scene != Scene::team || c.t <= 1.5) return false;
    // The tech lead works without pause, the designer in the second half of every 6 seconds, first
    // from 3 to 6 s.
    return id == TourCast::techLead || (id == TourCast::designer && std::fmod(c.t, 6) > 3);
}

double badgeOpacity(const StageClock& c, bool working) {
    // Swings between 0.1 and 1 about every 1.57 s.
    return working ? 0.55 + 0.45 * std::sin(4 * c.t) : 1;
}

NodeFrame nodeFrame(const PersonPose& pose) {
    NodeFrame f;
    // The more the card opens, the less `size` counts: size 52 gives an avatar of 40 in a frame 80
    // wide at card 0.5, and 28 in 120 at card 1.
    f.avatar = pose.size + (28 - pose.size) * pose.card;
    f.width = f.avatar + pose.card * (120 - f.avatar);
    f.height = std::max(f.avatar, 38.0);
    f.textOpacity = Stage::eased(pose.card, 0.55, 1.0);
    f.shadowOpacity = 0.3 * pose.card;
    f.badge = pose.card > 0.5;
    return f;
}

QString nodeFirstName(const StageClock& c, const TourPerson& person) {
    return QString::fromStdString(person.id == TourCast::chief ? c.chiefFirst() : person.first());
}

QString avatarKey(const TourPerson& person) {
    // A fixed key for the chief, so it does not change with the name the clock supplies.
    return person.id == TourCast::chief ? QStringLiteral("Chief of Staff")
                                        : QString::fromStdString(person.name);
}

YouChipPose youChipPose(const StageClock& c) {
    YouChipPose p;
    switch (c.scene) {
    case Scene::team: p.appear = Stage::settle((c.t - 0.15) / 0.8); break;
    case Scene::hire:
    case Scene::engine: p.appear = 1; break;
    default: p.appear = 0;
    }
    const double dim = orgDim(c);
    // The scale may pass 1 slightly, up to 1.0075, while the opacity below stops at 1.
    p.scale = 0.85 + 0.15 * std::min(p.appear, 1.05);
    p.opacity = std::min(p.appear, 1.0) * (1 - dim);
    p.blur = 3 * dim;
    p.name = c.name.empty() ? QStringLiteral("You") : QString::fromStdString(c.name);
    // The first character, a surrogate pair kept whole.
    const qsizetype first = p.name.size() > 1 && p.name.at(0).isHighSurrogate() ? 2 : 1;
    p.initial = p.name.left(first).toUpper();
    return p;
}

} // namespace didid
