/*
 * Paints a crescent, cut from two circles, as a blurred shadow, a translucent body, a rim and an
 * optional moving sheen. Setters store a value, emit its signal and ask for a repaint where the
 * value shows; paint works from the stored values. The shadow is kept as an image under a string
 * key, because blurring walks over its pixels six times, while the other layers are drawn anew on
 * each paint.
 */
#include "ui/kit/CrescentMark.h"

#include "ui/shared/PickerRules.h"

#include <QLinearGradient>
#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <vector>

namespace didid {

namespace {

// Odd-even filling keeps the points covered by just one of the two circles, so the inner circle
// cuts a hole where it overlaps the outer one. At a reveal of 0 or less the path stays empty.
QPainterPath crescentPath(const QRectF& rect, double reveal) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    if (reveal <= 0) return path;
    auto c = shell::crescent(rect.x(), rect.y(), rect.width(), rect.height(), reveal);
    path.addEllipse(QPointF(c.outer.cx, c.outer.cy), c.outer.r, c.outer.r);
    path.addEllipse(QPointF(c.inner.cx, c.inner.cy), c.inner.r, c.inner.r);
    return path;
}

// Replaces the colour's own alpha rather than scaling it, so a half-transparent tint gives the
// same body and rim as an opaque one.
QColor withAlpha(QColor c, double a) {
    c.setAlphaF(static_cast<float>(std::clamp(a, 0.0, 1.0)));
    return c;
}

// Three box passes each way come close to a Gaussian blur of that radius.
void blurAlpha(QImage& image, int radius) {
    if (radius < 1) return;
    int w = image.width();
    int h = image.height();
    std::vector<int> line(static_cast<size_t>(std::max(w, h)));
    // One pass averages 2 * box + 1 pixels: a radius of 4 gives box 2 and a window of 5. Three
    // passes spread the alpha by up to 3 * box = 6 pixels, which the margin in paint has to hold.
    int box = std::max(1, radius / 2);
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < w; ++x)
                line[static_cast<size_t>(x)] = qAlpha(row[x]);
            // The window slides by adding the pixel that enters and dropping the one that leaves,
            // so the cost doesn't grow with the box. Indexes past either end are clamped and
            // repeat the edge pixel. Alphas 0, 0, 255, 255, 255 sum to 765 and give 153.
            int sum = 0;
            for (int x = -box; x <= box; ++x)
                sum += line[static_cast<size_t>(std::clamp(x, 0, w - 1))];
            for (int x = 0; x < w; ++x) {
                row[x] = qRgba(0, 0, 0, sum / (2 * box + 1));
                sum += line[static_cast<size_t>(std::clamp(x + box + 1, 0, w - 1))] -
                       line[static_cast<size_t>(std::clamp(x - box, 0, w - 1))];
            }
        }
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y)
                line[static_cast<size_t>(y)] = qAlpha(reinterpret_cast<QRgb*>(image.scanLine(y))[x]);
            int sum = 0;
            for (int y = -box; y <= box; ++y)
                sum += line[static_cast<size_t>(std::clamp(y, 0, h - 1))];
            for (int y = 0; y < h; ++y) {
                reinterpret_cast<QRgb*>(image.scanLine(y))[x] = qRgba(0, 0, 0, sum / (2 * box + 1));
                sum += line[static_cast<size_t>(std::clamp(y + box + 1, 0, h - 1))] -
                       line[static_cast<size_t>(std::clamp(y - box, 0, h - 1))];
            }
        }
    }
}

} // namespace

CrescentMark::CrescentMark(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void CrescentMark::setReveal(double v) {
    if (v == reveal_) return;
    reveal_ = v;
    Q_EMIT revealChanged();
    update();
}

// The shadow is black and its key leaves the tint out, so a new tint repaints without blurring
// again.
void CrescentMark::setTint(const QColor& v) {
    if (v == tint_) return;
    tint_ = v;
    Q_EMIT tintChanged();
    update();
}

void CrescentMark::setSheen(bool v) {
    if (v == sheen_) return;
    sheen_ = v;
    Q_EMIT sheenChanged();
    update();
}

void CrescentMark::setSheenTurn(double v) {
    if (v == sheenTurn_) return;
    sheenTurn_ = v;
    Q_EMIT sheenTurnChanged();
    // Paint reads the turn just for the sheen, so an animation running with the sheen off causes
    // no repaints.
    if (sheen_) update();
}

void CrescentMark::paint(QPainter* painter) {
    double size = std::min(width(), height());
    if (size <= 0 || reveal_ <= 0) return;
    QRectF square((width() - size) / 2, (height() - size) / 2, size, size);
    QPainterPath shape = crescentPath(square, reveal_);
    double e = shell::markEdge(size);
    painter->setRenderHint(QPainter::Antialiasing);

    // 1. Shadow: the crescent in black at 0.3, moved down and blurred.
    double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    double blur = size * 0.035;
    // Room for the blur and the downward shift, in item units. At size 100 the blur is 3.5 and the
    // shift 2.5, so the margin is ceil(9.5) + 2 = 12.
    int margin = static_cast<int>(std::ceil(blur * 2 + size * 0.025)) + 2;
    QString key = QStringLiteral("%1/%2/%3/%4").arg(size).arg(reveal_).arg(dpr).arg(width());
    if (key != shadowKey_) {
        QSize px(static_cast<int>(std::ceil((width() + 2 * margin) * dpr)),
                 static_cast<int>(std::ceil((height() + 2 * margin) * dpr)));
        QImage img(px, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(dpr, dpr);
            p.translate(margin, margin + size * 0.025);
            p.fillPath(shape, QColor(0, 0, 0, 255));
        }
        blurAlpha(img, static_cast<int>(std::round(blur * dpr)));
        // Set after painting, because the painter above was scaled by hand and a ratio set earlier
        // would scale it twice. From here on the image draws at its size in item units.
        img.setDevicePixelRatio(dpr);
        shadow_ = img;
        shadowKey_ = key;
    }
    painter->save();
    painter->setOpacity(0.3);
    painter->drawImage(QPointF(-margin, -margin), shadow_);
    painter->restore();

    // 2. Body: a gradient of the tint from top to bottom.
    QLinearGradient body(square.topLeft(), square.bottomLeft());
    body.setColorAt(0, withAlpha(tint_, 0.24));
    body.setColorAt(1, withAlpha(tint_, 0.13));
    painter->fillPath(shape, body);

    // 3. Rim: the outline stroked 2e wide, only its inner half (clipped to the crescent).
    painter->save();
    painter->setClipPath(shape);
    QLinearGradient rim(square.topLeft(), square.bottomRight());
    rim.setColorAt(0, withAlpha(tint_, 0.95));
    rim.setColorAt(0.5, withAlpha(tint_, 0.3));
    rim.setColorAt(1, withAlpha(tint_, 0.14));
    QPen pen(QBrush(rim), 2 * e, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter->strokePath(shape, pen);
    painter->restore();

    // 4. Sheen: a band of the tint along the inside of the rim, shown only along an arc of
    // an angular mask that turns clockwise.
    if (sheen_) {
        QSize px(static_cast<int>(std::ceil(width() * dpr)), static_cast<int>(std::ceil(height() * dpr)));
        // The sheen needs a layer of its own: the mask below erases destination pixels, and on the
        // item's painter it would take the shadow, body and rim with it.
        QImage layer(px, QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            QPainter p(&layer);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(dpr, dpr);
            p.setClipPath(shape);
            QPen band(tint_, 2.6 * e, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
            band.setMiterLimit(10);
            p.strokePath(shape, band);
            p.setClipping(false);
            // Qt's angular gradient runs anticlockwise; its stops are mirrored to run clockwise.
            QConicalGradient mask(QPointF(width() / 2, height() / 2), -sheenTurn_ * 360.0);
            // The band is hidden up to 0.78 of the circle, rises to alpha 216 at 0.9 and falls
            // back to 0 at 1, so the visible arc spans 22% of the circle. A turn of 0.25 starts
            // the gradient at -90 degrees, a quarter turn clockwise.
            mask.setColorAt(0, QColor(255, 255, 255, 0));
            mask.setColorAt(0.78, QColor(255, 255, 255, 0));
            mask.setColorAt(0.9, QColor(255, 255, 255, static_cast<int>(0.85 * 255)));
            mask.setColorAt(1, QColor(255, 255, 255, 0));
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.fillRect(QRectF(0, 0, width(), height()), mask);
        }
        layer.setDevicePixelRatio(dpr);
        painter->drawImage(QPointF(0, 0), layer);
    }
}

} // namespace didid
