#pragma once

// Draws a decoded picture the model holds, scaled into the item with smooth filtering.

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace didid {

class PreviewImageItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)

public:
    explicit PreviewImageItem(QQuickItem* parent = nullptr) : QQuickPaintedItem(parent) {}
    QImage image() const { return image_; }
    void setImage(const QImage& image) {
        if (image.cacheKey() == image_.cacheKey()) return;
        image_ = image;
        Q_EMIT imageChanged();
        update();
    }
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void imageChanged();

private:
    QImage image_;
};

// The fitted size of a picture of w × h points in an area of W × H: 20 points of margin
// each side (never under 10 of room), never enlarged.
QSizeF fitImage(QSizeF area, QSizeF image);

} // namespace didid
