/*
 * Connects the pose functions to what is on screen. Each model's `recompute` reads the clock and
 * stores a pose; for models with strokes, `setStrokes` raises a revision when the strokes differ
 * from the last ones. A `StageStrokes` item listens to its source's frame signal and on a frame
 * repaints only if that revision is not the one it last painted.
 */
#include "ui/tour/org/OrgStageModels.h"

#include <QPainter>
#include <algorithm>

namespace didid {

void StrokeElement::setStrokes(std::vector<StageStroke> strokes) {
    if (strokes == strokes_) return;
    strokes_ = std::move(strokes);
    ++revision_;
}

StageStrokes::StageStrokes(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setOpaquePainting(false);
}

void StageStrokes::setSource(StrokeElement* source) {
    if (source == source_) return;
    // The old source's connection has to go first, or its frames would keep reaching this item.
    disconnect(frame_);
    source_ = source;
    if (source)
        frame_ = connect(source, &StageElement::frame, this, [this] {
            if (source_ && source_->revision() != painted_) update();
        });
    Q_EMIT sourceChanged();
    update();
}

void StageStrokes::setBlur(double blur) {
    if (blur == blur_) return;
    blur_ = blur;
    Q_EMIT blurChanged();
    update();
}

void StageStrokes::paint(QPainter* painter) {
    if (!source_) return;
    painted_ = source_->revision();
    // Strokes are laid out in canvas points: an item placed at (70, 186) shifts by (-70, -186), so
    // that canvas point falls on its top left corner.
    painter->translate(-x(), -y());
    canvas_.paint(*painter, source_->strokes(), blur_);
}

OrgEdgesModel::OrgEdgesModel(QObject* parent) : StrokeElement(parent) { recompute(); }

void OrgEdgesModel::recompute() {
    const auto& c = now();
    look_ = orgEdgesLook(c);
    setStrokes(orgStrokes(c));
    // Lines are drawn plain, pulses with a glow.
    const auto& drawn = strokes();
    lines_ = static_cast<int>(
        std::count_if(drawn.begin(), drawn.end(), [](const auto& s) { return s.glow <= 0; }));
}

DepartmentsModel::DepartmentsModel(QObject* parent) : StageElement(parent) { recompute(); }

void DepartmentsModel::recompute() { boxes_ = departmentBoxes(now()); }

SubAgentsModel::SubAgentsModel(QObject* parent) : StrokeElement(parent) { recompute(); }

void SubAgentsModel::recompute() {
    pose_ = subAgents(now());
    setStrokes(subAgentStrokes(pose_));
}

PromptPillModel::PromptPillModel(QObject* parent) : StageElement(parent) { recompute(); }

void PromptPillModel::recompute() { pose_ = promptPill(now()); }

} // namespace didid
