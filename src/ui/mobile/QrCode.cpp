#include "ui/mobile/QrCode.h"

#include <QPainter>
#include <QQuickWindow>

#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace didid {

QImage qrImage(const QString& text) {
    if (text.isEmpty()) return {};
    const QByteArray bytes = text.toUtf8();
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(QRcode_encodeData(static_cast<int>(bytes.size()),
                                                                      reinterpret_cast<const unsigned char*>(bytes.constData()),
                                                                      0, QR_ECLEVEL_H),
                                                    QRcode_free);
    if (!code) return {};
    // The white card around the code is its quiet zone.
    QImage image(code->width, code->width, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < code->width; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1) line[x] = 0;
    }
    return image;
}

QrCodeItem::QrCodeItem(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(false); }

void QrCodeItem::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    image_ = qrImage(text);
    Q_EMIT textChanged();
    update();
}

void QrCodeItem::paint(QPainter* painter) {
    if (image_.isNull()) return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Whole device pixels per module where the item is large enough, centred.
    const QRectF area = boundingRect();
    const qreal side = std::min(area.width(), area.height());
    const qreal scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    qreal module = side / image_.width();
    if (module * scale >= 1) module = std::floor(module * scale) / scale;
    const qreal drawn = module * image_.width();
    painter->drawImage(QRectF(area.center().x() - drawn / 2, area.center().y() - drawn / 2, drawn, drawn), image_);
}

} // namespace didid
