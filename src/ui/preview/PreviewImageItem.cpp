/*
 * Stretches the held picture over the whole item, so its proportions hold only when the item has
 * the fitted size computed here.
 */
#include "ui/preview/PreviewImageItem.h"

#include <QPainter>

#include <algorithm>

namespace didid {

void PreviewImageItem::paint(QPainter* painter) {
    if (image_.isNull()) return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(0, 0, width(), height()), image_);
}

QSizeF fitImage(QSizeF area, QSizeF image) {
    double aw = std::max(area.width() - 40, 10.0), ah = std::max(area.height() - 40, 10.0);
    // An 800 × 600 picture in 440 × 440 has 400 of room, so 0.5 wins: 400 × 300.
    double scale = std::min({1.0, aw / std::max(image.width(), 1.0), ah / std::max(image.height(), 1.0)});
    return {image.width() * scale, image.height() * scale};
}

} // namespace didid
