#include "ui/tourorg/OrgStageModels.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace didid {

namespace {

QColor whiteAt(double opacity) {
    QColor c(Qt::white);
    c.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

// A soft halo of about `radius` around a stroke: wider, fainter strokes under it, their
// strengths summing to the halo's opacity (a blurred shadow per frame would cost far more).
void paintHalo(QPainter& p, const StageStroke& s) {
    constexpr double shares[] = {0.2, 0.3, 0.5};
    constexpr double reach[] = {1.0, 0.6, 0.3};
    for (int k = 0; k < 3; ++k) {
        QPen pen(whiteAt(s.glowOpacity * shares[k]), s.width + 2 * s.glow * reach[k], Qt::SolidLine, Qt::RoundCap,
                 Qt::RoundJoin);
        p.setPen(pen);
        p.drawPath(s.path);
    }
}

} // namespace

StageStrokes::StageStrokes(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setOpaquePainting(false);
}

void StageStrokes::setSource(StrokeElement* source) {
    if (source == source_) return;
    disconnect(frame_);
    source_ = source;
    if (source) frame_ = connect(source, &StageElement::frame, this, [this] { update(); });
    Q_EMIT sourceChanged();
    update();
}

void StageStrokes::paint(QPainter* painter) {
    if (!source_) return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    for (const auto& s : source_->strokes()) {
        if (s.path.isEmpty() || s.opacity <= 0) continue;
        if (s.glow > 0 && s.glowOpacity > 0) paintHalo(*painter, s);
        QPen pen(whiteAt(s.opacity), s.width, Qt::SolidLine, s.cap, s.join);
        pen.setMiterLimit(10);
        if (!s.dash.isEmpty()) {
            // A pen's dashes are counted in line widths.
            QList<qreal> dashes;
            for (auto d : s.dash) dashes.push_back(d / s.width);
            pen.setDashPattern(dashes);
        }
        painter->setPen(pen);
        painter->drawPath(s.path);
    }
}

OrgEdgesModel::OrgEdgesModel(QObject* parent) : StrokeElement(parent) { recompute(); }

void OrgEdgesModel::recompute() {
    const auto& c = now();
    look_ = orgEdgesLook(c);
    strokes_ = orgStrokes(c);
    // Lines are drawn thin and faint, pulses thicker.
    lines_ = static_cast<int>(std::count_if(strokes_.begin(), strokes_.end(), [](const auto& s) { return s.glow <= 0; }));
}

DepartmentsModel::DepartmentsModel(QObject* parent) : StageElement(parent) { recompute(); }

void DepartmentsModel::recompute() { boxes_ = departmentBoxes(now()); }

SubAgentsModel::SubAgentsModel(QObject* parent) : StrokeElement(parent) { recompute(); }

void SubAgentsModel::recompute() {
    pose_ = subAgents(now());
    strokes_ = subAgentStrokes(pose_);
}

PromptPillModel::PromptPillModel(QObject* parent) : StageElement(parent) { recompute(); }

void PromptPillModel::recompute() { pose_ = promptPill(now()); }

} // namespace didid
