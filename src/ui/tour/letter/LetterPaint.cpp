/*
 * Paints the letter's card and its signature as two Quick items. LetterPaper keeps the costly,
 * unchanging part in an image, made by drawPaper when the pixel size or scale changes, and lays
 * the moving glow and the rim over it on each paint. SignatureStroke draws the leading share of
 * the signature path. Property setters only store the value, signal and request a repaint; the
 * drawing happens later in paint.
 */
#include "ui/tour/letter/LetterPaint.h"
#include "ui/tour/org/StagePaths.h"

#include "ui/design/GrainTile.h"
#include "ui/shared/PickerRules.h"
#include "ui/tour/letter/AppointmentRules.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QQuickWindow>
#include <QRadialGradient>

#include <cmath>

namespace didid {

namespace {

QColor whiteAt(double alpha) { return QColor::fromRgbF(1, 1, 1, static_cast<float>(alpha)); }

QColor greyLevel(double level) {
    auto v = static_cast<float>(level);
    return QColor::fromRgbF(v, v, v, 1);
}

QPainterPath roundedCard(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Draws in points, not pixels, because the target image carries its device pixel ratio. Nothing
// here may depend on the glow, as the result is reused while the pointer moves.
void drawPaper(QPainter& p, QSizeF size) {
    QRectF rect(QPointF(0, 0), size);
    p.setRenderHint(QPainter::Antialiasing);
    // Stays in force to the end, so ground, grain and crescent all stop at the rounded corners.
    p.setClipPath(roundedCard(rect, appointment::cardCornerRadius));

    QLinearGradient ground(rect.topLeft(), rect.bottomRight());
    ground.setColorAt(0, greyLevel(0.135));
    ground.setColorAt(1, greyLevel(0.07));
    p.fillRect(rect, ground);

    // One 256-pixel grain tile spans 128 points, as elsewhere in the app.
    double grain = GrainTile::drawnOpacity(0.045);
    QImage tile = GrainTile::overlayImage(GrainTile::overlaySeed, 0.1);
    if (grain > 0 && !tile.isNull()) {
        // Keeps the grain's opacity and half scale from reaching the crescent below.
        p.save();
        p.setOpacity(std::min(grain, 1.0));
        p.scale(0.5, 0.5);
        // Doubled to make up for the half scale: a 460 × 270 card is filled as 920 × 540.
        p.fillRect(QRectF(0, 0, size.width() * 2, size.height() * 2), QBrush(tile));
        p.restore();
    }

    // The crescent, far larger than the card's corner, so its edges cut it off.
    QRectF mark(318, -46, 190, 190);
    auto c = shell::crescent(mark.x(), mark.y(), mark.width(), mark.height(), 1);
    QPainterPath crescent;
    // Leaves the overlap of the two circles empty, which is what cuts the crescent out of the
    // outer one.
    crescent.setFillRule(Qt::OddEvenFill);
    crescent.addEllipse(QPointF(c.outer.cx, c.outer.cy), c.outer.r, c.outer.r);
    crescent.addEllipse(QPointF(c.inner.cx, c.inner.cy), c.inner.r, c.inner.r);
    p.fillPath(crescent, whiteAt(0.04));
    QLinearGradient edge(mark.topLeft(), mark.bottomRight());
    edge.setColorAt(0, whiteAt(0.14));
    edge.setColorAt(1, whiteAt(0));
    p.strokePath(crescent, QPen(QBrush(edge), 1));
}

} // namespace

LetterPaper::LetterPaper(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void LetterPaper::setGlowX(double v) {
    // An unchanged value neither signals nor repaints, so bindings refreshed on each frame cost
    // nothing while the glow is still. Both glow properties share one signal.
    if (v == glowX_) return;
    glowX_ = v;
    Q_EMIT glowChanged();
    update();
}

void LetterPaper::setGlowY(double v) {
    if (v == glowY_) return;
    glowY_ = v;
    Q_EMIT glowChanged();
    update();
}

void LetterPaper::paint(QPainter* painter) {
    QSizeF size(width(), height());
    // An empty size would give a null image, which cannot be painted on.
    if (size.isEmpty()) return;
    double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Rounded up so a fractional size is still covered: 270 points at a ratio of 1.25 are 337.5
    // pixels, stored as 338.
    QSize px(static_cast<int>(std::ceil(size.width() * dpr)), static_cast<int>(std::ceil(size.height() * dpr)));
    // Only the glow moves with the pointer; the rest is painted once per size.
    if (paper_.size() != px || paper_.devicePixelRatio() != dpr) {
        paper_ = QImage(px, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, and the clip leaves the corners unpainted, so they
        // must be cleared first.
        paper_.fill(Qt::transparent);
        // Must precede the painter, so that drawPaper works in points; the check above also
        // compares this ratio on the next paint.
        paper_.setDevicePixelRatio(dpr);
        QPainter p(&paper_);
        drawPaper(p, size);
    }
    QRectF rect(QPointF(0, 0), size);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->drawImage(rect, paper_);

    QPainterPath card = roundedCard(rect, appointment::cardCornerRadius);
    painter->save();
    painter->setClipPath(card);
    // The centre arrives as a fraction of the card, while the radius is a fixed 260 points.
    QRadialGradient glow(QPointF(glowX_ * size.width(), glowY_ * size.height()), 260);
    glow.setColorAt(0, whiteAt(0.10));
    glow.setColorAt(1, whiteAt(0));
    painter->fillRect(rect, glow);
    // Lifts the clip before the rim is stroked.
    painter->restore();

    // The rim, inside the edge.
    QLinearGradient rim(rect.topLeft(), rect.bottomRight());
    rim.setColorAt(0, whiteAt(0.30));
    rim.setColorAt(1, whiteAt(0.06));
    // Half a point of inset puts the 1-point pen wholly inside the card; the radius shrinks by the
    // same half to stay concentric with the corner.
    painter->strokePath(roundedCard(rect.adjusted(0.5, 0.5, -0.5, -0.5), appointment::cardCornerRadius - 0.5),
                        QPen(QBrush(rim), 1));
}

SignatureStroke::SignatureStroke(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void SignatureStroke::setTrim(double v) {
    if (v == trim_) return;
    trim_ = v;
    Q_EMIT trimChanged();
    update();
}

void SignatureStroke::paint(QPainter* painter) {
    // Before the signature starts, nothing is drawn, not even a round cap.
    if (trim_ <= 0) return;
    const QPainterPath whole = appointment::signaturePath(QRectF(0, 0, width(), height()));
    // From 1 upward the whole path is used as it is; below that, only its first share, so 0.5
    // draws the first half.
    QPainterPath drawn = trim_ >= 1 ? whole : trimmedPath(whole, 0, trim_);
    // The round cap also shapes the moving end while the signature is being written.
    QPen pen(whiteAt(0.85), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->strokePath(drawn, pen);
}

} // namespace didid
