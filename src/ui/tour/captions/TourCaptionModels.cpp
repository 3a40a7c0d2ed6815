/*
 * Turns scene time and a few inputs into the poses that the tour's captions and naming fields
 * show, with the calculations themselves left to TourCaptions. The two naming models are given
 * their time by setT and recompute on each changed input, while the overlay is a StageElement that
 * follows the stage's clock. In all three, a setter that receives its current value stops early,
 * so bindings cause no needless work or signals.
 */
#include "ui/tour/captions/TourCaptionModels.h"

#include "ui/model/Text.h"

namespace didid {

// Computes once here so that the pose is valid before QML sets a property.
HelloSceneModel::HelloSceneModel(QObject* parent) : QObject(parent) { recompute(); }

void HelloSceneModel::setT(double t) {
    if (t == t_) return;
    t_ = t;
    recompute();
}

void HelloSceneModel::setName(const QString& name) {
    if (name == name_) return;
    name_ = name;
    recompute();
}

bool HelloSceneModel::accepts(const QString& name) const { return TourCaptions::helloAccepts(name.toStdString()); }

void HelloSceneModel::recompute() {
    pose_ = TourCaptions::helloPose(t_, name_.toStdString());
    Q_EMIT changed();
}

ChiefNamerModel::ChiefNamerModel(QObject* parent)
    : QObject(parent), suggestions_(TourCaptions::chiefSuggestions()) {
    recompute();
}

void ChiefNamerModel::setT(double t) {
    if (t == t_) return;
    t_ = t;
    recompute();
}

void ChiefNamerModel::setName(const QString& name) {
    if (name == name_) return;
    name_ = name;
    recompute();
}

QStringList ChiefNamerModel::suggestions() const {
    QStringList out;
    for (const auto& s : suggestions_) out << qText(s);
    return out;
}

void ChiefNamerModel::setSuggestions(const QStringList& names) {
    std::vector<std::string> all;
    for (const auto& n : names) all.push_back(n.toStdString());
    auto cut = TourCaptions::firstSuggestions(all);
    // Compared after firstSuggestions has run, so a different input that yields the same list
    // changes nothing.
    if (cut == suggestions_) return;
    suggestions_ = std::move(cut);
    Q_EMIT suggestionsChanged();
    // The pose is computed from the suggestions too, so it has to follow them even though time and
    // name are the same.
    recompute();
}

QStringList ChiefNamerModel::labels() const {
    QStringList out;
    for (const auto& s : suggestions_) out << qText(TourCaptions::chipLabel(s));
    return out;
}

QVariantList ChiefNamerModel::chipOpacity() const {
    QVariantList out;
    for (double o : pose_.chipOpacity) out << o;
    return out;
}

void ChiefNamerModel::recompute() {
    pose_ = TourCaptions::namerPose(t_, name_.toStdString(), suggestions_);
    Q_EMIT changed();
}

// The hasSub role tells a missing subtitle from an empty one, since sub gives empty text for both.
// The explicit recompute is needed because the base constructor cannot reach this class's
// override; with no clock set yet, it uses the hello scene at 0.
StageOverlayModel::StageOverlayModel(QObject* parent)
    : StageElement(parent),
      captions_(new KeyedListModel<CaptionRow>(
          [](const CaptionRow& r) { return qText(r.caption.title); },
          {
              {"title", [](const CaptionRow& r) { return QVariant(qText(r.caption.title)); }},
              {"sub", [](const CaptionRow& r) { return QVariant(qText(r.caption.sub.value_or(""))); }},
              {"hasSub", [](const CaptionRow& r) { return QVariant(r.caption.sub.has_value()); }},
              {"shown", [](const CaptionRow& r) { return QVariant(r.pose.shown); }},
              {"fade", [](const CaptionRow& r) { return QVariant(r.pose.opacity); }},
              {"blur", [](const CaptionRow& r) { return QVariant(r.pose.blur); }},
              {"lift", [](const CaptionRow& r) { return QVariant(r.pose.lift); }},
              {"titleProgress", [](const CaptionRow& r) { return QVariant(r.pose.titleProgress); }},
              {"subProgress", [](const CaptionRow& r) { return QVariant(r.pose.subProgress); }},
              {"centreY", [](const CaptionRow& r) { return QVariant(r.pose.centreY); }},
          },
          this)) {
    recompute();
}

void StageOverlayModel::setChiefName(const QString& name) {
    if (name == chiefName_) return;
    chiefName_ = name;
    Q_EMIT inputsChanged();
    // Uses update rather than recompute, so that frame is emitted and the new action is shown
    // without waiting for the next tick.
    update();
}

void StageOverlayModel::setToolsReady(bool ready) {
    if (ready == toolsReady_) return;
    toolsReady_ = ready;
    Q_EMIT inputsChanged();
    update();
}

void StageOverlayModel::setEmpty(bool empty) {
    if (empty == empty_) return;
    empty_ = empty;
    Q_EMIT inputsChanged();
    update();
}

QString StageOverlayModel::actionKind() const {
    switch (action_.kind) {
    case TourCaptions::ActionKind::none:
        return QStringLiteral("none");
    case TourCaptions::ActionKind::button:
        return QStringLiteral("button");
    case TourCaptions::ActionKind::tools:
        return QStringLiteral("tools");
    }
    // Reached only by a value outside the named kinds; the switch has no default, which lets a
    // compiler point out a kind added later.
    return QStringLiteral("none");
}

double StageOverlayModel::scaleFor(double width, double height) const {
    return TourCaptions::stageScale(width, height);
}

void StageOverlayModel::recompute() {
    const auto& clock = now();
    std::vector<CaptionRow> rows;
    for (auto& c : TourCaptions::captions(clock)) {
        // The pose must be computed before the caption is moved into its row, as c is not to be
        // read afterwards.
        auto pose = TourCaptions::captionPose(c, clock.t);
        rows.push_back({std::move(c), pose});
    }
    captions_->setItems(std::move(rows));
    // Taken from the same clock value as the captions, so the action and the text above always
    // belong to one moment.
    action_ = TourCaptions::sceneAction(clock, chiefName_.toStdString(), toolsReady_, empty_);
}

} // namespace didid
