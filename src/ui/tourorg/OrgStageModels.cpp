/*
 * Computes the poses and white strokes of the org stage from the current stage state, and paints
 * the strokes. A model's recompute() reads now() and stores the result; the stroke-based ones pass
 * their lines to setStrokes(), which raises a revision when the lines differ. StageStrokes listens
 * to its source's frame signal and compares that revision with the one it last painted, so frames
 * that move nothing cost no repaint.
 */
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

// A soft fall-off of about `radius` either side of a line: three wider, fainter strokes whose
// strengths add up to `opacity` in the middle (blurring the picture every frame would cost
// far more).
constexpr double softShares[] = {0.2, 0.3, 0.5};
constexpr double softReach[] = {1.0, 0.6, 0.3};

void paintSoft(QPainter& p, const QPainterPath& path, double width, double radius, double opacity) {
    for (int k = 0; k < 3; ++k) {
        // With width 2 and radius 10 the three pens are 22, 14 and 8 wide, at 0.2, 0.3 and 0.5 of
        // the opacity, so the widest and faintest lies underneath.
        QPen pen(whiteAt(opacity * softShares[k]), width + 2 * radius * softReach[k], Qt::SolidLine,
                 Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.drawPath(path);
    }
}

} // namespace

void StrokeElement::setStrokes(std::vector<StageStroke> strokes) {
    // Equal strokes must leave the revision alone, since a new revision is what makes StageStrokes
    // repaint.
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
    // Without this the previous source would go on triggering repaints of an item that no longer
    // shows it.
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
    // Noted at paint time rather than at update(), so several changes before one paint are settled
    // together.
    painted_ = source_->revision();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    for (const auto& s : source_->strokes()) {
        if (s.path.isEmpty() || s.opacity <= 0) continue;
        if (s.glow > 0 && s.glowOpacity > 0) paintSoft(*painter, s.path, s.width, s.glow, s.glowOpacity);
        if (blur_ > 0.1) {
            // The line's ink spread over the blurred width.
            const double spread = s.width / (s.width + blur_);
            // At width 2 and blur 2 the spread is 0.5, so the line gets half its opacity. This
            // takes the place of the plain stroke, and dashes are not applied to it.
            paintSoft(*painter, s.path, s.width, blur_, s.opacity * spread);
            continue;
        }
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

// Computing once here gives the model valid values before any frame arrives.
OrgEdgesModel::OrgEdgesModel(QObject* parent) : StrokeElement(parent) { recompute(); }

void OrgEdgesModel::recompute() {
    const auto& c = now();
    look_ = orgEdgesLook(c);
    setStrokes(orgStrokes(c));
    // Lines are drawn plain, pulses with a glow.
    const auto& drawn = strokes();
    // Relies on the glow being zero for lines and positive for pulses.
    lines_ = static_cast<int>(
        std::count_if(drawn.begin(), drawn.end(), [](const auto& s) { return s.glow <= 0; }));
}

DepartmentsModel::DepartmentsModel(QObject* parent) : StageElement(parent) { recompute(); }

void DepartmentsModel::recompute() { boxes_ = departmentBoxes(now()); }

SubAgentsModel::SubAgentsModel(QObject* parent) : StrokeElement(parent) { recompute(); }

void SubAgentsModel::recompute() {
    // The strokes are derived from the pose just stored, so this order keeps the two from the same
    // moment.
    pose_ = subAgents(now());
    setStrokes(subAgentStrokes(pose_));
}

PromptPillModel::PromptPillModel(QObject* parent) : StageElement(parent) { recompute(); }

void PromptPillModel::recompute() { pose_ = promptPill(now()); }

} // namespace didid
