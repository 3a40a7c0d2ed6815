/*
 * Resolves a staged person's id against the cast and, for a clock reading, derives the pose first,
 * then the card's frame from the pose and the name and badge from the same clock.
 */
#include "ui/tour/people/TourPeopleModels.h"

namespace didid {

namespace {

const TourPerson* castMember(const QString& id) { return TourPerson::find(id.toStdString()); }

} // namespace

void PersonNodeModel::setPerson(const QString& id) {
    if (id == id_) return;
    id_ = id;
    Q_EMIT personChanged();
    update();
}

QString PersonNodeModel::role() const {
    const auto* p = castMember(id_);
    return p ? QString::fromStdString(p->role) : QString();
}

double PersonNodeModel::hue() const {
    const auto* p = castMember(id_);
    return p ? p->hue : 0;
}

QString PersonNodeModel::avatarName() const {
    const auto* p = castMember(id_);
    return p ? avatarKey(*p) : QString();
}

void PersonNodeModel::recompute() {
    const auto* p = castMember(id_);
    found_ = p != nullptr;
    // An unknown id keeps the previous pose and frame; found_ alone makes opacity() read 0.
    if (!p) return;
    const auto& clock = now();
    pose_ = personPose(clock, *p);
    frame_ = nodeFrame(pose_);
    firstName_ = nodeFirstName(clock, *p);
    working_ = personWorking(clock, p->id);
    // Qualified because the member badgeOpacity() hides the free function.
    badgeOpacity_ = didid::badgeOpacity(clock, working_);
}

} // namespace didid
