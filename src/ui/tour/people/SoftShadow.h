#pragma once

// A soft shadow of a rounded shape, blurred on the processor: the software scene graph of
// headless runs draws no shader effects, and the stage's screenshots come from there.
// The item covers the shape and `spread` more on every side; the shape is drawn inset by
// `spread` and blurred by `blur` (about twice the standard deviation).

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace didid {

class SoftShadow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY looksChanged)
    Q_PROPERTY(double blur READ blur WRITE setBlur NOTIFY looksChanged)
    Q_PROPERTY(double spread READ spread WRITE setSpread NOTIFY looksChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY looksChanged)

public:
    explicit SoftShadow(QQuickItem* parent = nullptr);

    double radius() const { return radius_; }
    void setRadius(double v);
    double blur() const { return blur_; }
    void setBlur(double v);
    double spread() const { return spread_; }
    void setSpread(double v);
    QColor color() const { return color_; }
    void setColor(const QColor& c);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void looksChanged();

private:
    void changed();

    double radius_ = 0;
    double blur_ = 10;
    double spread_ = 20;
    QColor color_ = Qt::black;
    // The blurred shape, kept while its size and looks stay.
    QImage cached_;
    QString cacheKey_;
};

// Three box blurs of the alpha channel approximate a Gaussian of that standard deviation.
void blurAlpha(QImage& image, double sigma);

} // namespace didid
