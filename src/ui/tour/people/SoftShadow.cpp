/*
 * Paints the shadow in two stages: a costly one that draws the rounded shape in black and blurs
 * its alpha, and a cheap one that lays the colour on. paint keeps the result of the first stage
 * under a text key made of size, radius, blur and spread, and repeats it only when that key
 * differs. The setters just store a value and ask for a repaint. blurAlpha smooths through
 * repeated calls of boxPass, alternating rows and columns.
 */
#include "ui/tour/people/SoftShadow.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace didid {

namespace {

// One box blur of the alpha bytes along rows (step 4) or columns (step 4 * width).
void boxPass(std::vector<int>& alpha, int w, int h, int r, bool rows) {
    const int lines = rows ? h : w;
    const int length = rows ? w : h;
    std::vector<int> line(length);
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> int& { return rows ? alpha[l * w + i] : alpha[i * w + l]; };
        // Copied first, because at(i) overwrites pixels the window still has to subtract.
        for (int i = 0; i < length; ++i) line[i] = at(i);
        // The window starts centred on pixel 0 and then slides, so the cost per pixel does not
        // grow with r. Pixels beyond the ends count as 0 while the divisor stays 2r + 1. With r =
        // 1, a lone 255 in mid-line becomes 85, 85, 85.
        int sum = 0;
        for (int i = -r; i <= r; ++i) sum += (i >= 0 && i < length) ? line[i] : 0;
        for (int i = 0; i < length; ++i) {
            at(i) = (sum + r) / (2 * r + 1); // rounded, so six passes lose no weight
            const int out = i - r;
            const int in = i + r + 1;
            if (out >= 0) sum -= line[out];
            if (in < length) sum += line[in];
        }
    }
}

} // namespace

void blurAlpha(QImage& image, double sigma) {
    // A tiny sigma leaves the image as it is, format and colours included; past this line its
    // colours give way to black.
    if (sigma <= 0.1 || image.isNull()) return;
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    // Box width for three passes of the same size: sqrt(12 sigma^2 / 3 + 1).
    const int r = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    std::vector<int> alpha(std::size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const auto* px = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) alpha[std::size_t(y) * w + x] = qAlpha(px[x]);
    }
    // For sigma 5 the radius is 4.52 rounded to 5, a window of 11 pixels.
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(alpha, w, h, r, true);
        boxPass(alpha, w, h, r, false);
    }
    for (int y = 0; y < h; ++y) {
        auto* px = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = alpha[std::size_t(y) * w + x];
            px[x] = qRgba(0, 0, 0, a); // a mask; the colour is put on when drawn
        }
    }
}

SoftShadow::SoftShadow(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void SoftShadow::changed() {
    update();
    Q_EMIT looksChanged();
}

void SoftShadow::setRadius(double v) {
    if (v == radius_) return;
    radius_ = v;
    changed();
}

void SoftShadow::setBlur(double v) {
    if (v == blur_) return;
    blur_ = v;
    changed();
}

void SoftShadow::setSpread(double v) {
    if (v == spread_) return;
    spread_ = v;
    changed();
}

void SoftShadow::setColor(const QColor& c) {
    if (c == color_) return;
    color_ = c;
    changed();
}

void SoftShadow::paint(QPainter* painter) {
    const int w = int(std::ceil(width()));
    const int h = int(std::ceil(height()));
    if (w <= 0 || h <= 0 || color_.alpha() == 0) return;
    const QString key = QStringLiteral("%1 %2 %3 %4 %5").arg(w).arg(h).arg(radius_).arg(blur_).arg(spread_);
    // The colour is left out of the key, so a change of colour tints again without another blur.
    if (key != cacheKey_) {
        QImage mask(w, h, QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            QPainter p(&mask);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            const QRectF shape =
                QRectF(0, 0, width(), height()).adjusted(spread_, spread_, -spread_, -spread_);
            const double r = std::clamp(radius_, 0.0, std::min(shape.width(), shape.height()) / 2);
            if (!shape.isEmpty()) p.drawRoundedRect(shape, r, r);
        }
        // The block above has ended its painter by now, which matters because blurAlpha replaces
        // the image.
        blurAlpha(mask, blur_ / 2);
        cached_ = mask;
        cacheKey_ = key;
    }
    // Tint the mask: keep its alpha, take the colour.
    QImage tinted = cached_;
    {
        // Painting on the copy detaches it from cached_, which stays black for the next tint.
        // SourceIn multiplies the alphas: a half-opaque colour over a mask alpha of 128 leaves
        // about 64.
        QPainter p(&tinted);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(tinted.rect(), color_);
    }
    painter->drawImage(QPointF(0, 0), tinted);
}

} // namespace didid
