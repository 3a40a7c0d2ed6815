#include "ui/mobile/QrCode.h"

#include "core/util/SharedLibrary.h"

#include <QPainter>
#include <QQuickWindow>

#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace didid {

namespace {

// The functions of libqrencode, opened with the first code: a start does not map it.
struct QrencodeFunctions {
    decltype(&::QRcode_encodeData) encodeData;
    decltype(&::QRcode_free) codeFree;
};

// Opened once per library; a failed load is tried again with the next code.
const QrencodeFunctions& qrencodeFunctions(const std::string& library) {
    return SharedLibrary::tableOf<QrencodeFunctions>(library, [](const SharedLibrary& lib, QrencodeFunctions& f) {
        lib.resolve(f.encodeData, "QRcode_encodeData");
        lib.resolve(f.codeFree, "QRcode_free");
    });
}

} // namespace

QImage qrImage(const QString& text, QString* why, const char* library) {
    if (why) why->clear();
    if (text.isEmpty()) return {};
    const QrencodeFunctions* qr = nullptr;
    try {
        qr = &qrencodeFunctions(library);
    } catch (const SharedLibraryError& e) {
        if (why) *why = QString::fromUtf8(e.what());
        return {};
    }
    const QByteArray bytes = text.toUtf8();
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        qr->encodeData(static_cast<int>(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                       QR_ECLEVEL_H),
        qr->codeFree);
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
    QString why;
    image_ = qrImage(text, &why);
    if (!why.isEmpty()) qWarning("No QR code: %s", qPrintable(why));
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
