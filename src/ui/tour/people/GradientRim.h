#pragma once

// A rounded outline whose colour runs from top to bottom: the rim of the stage's glass
// chips and name cards (a Rectangle's border takes one colour only).

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace didid {

class GradientRim : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // Corner radius; at half the height or more the outline is a capsule.
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY looksChanged)
    Q_PROPERTY(double lineWidth READ lineWidth WRITE setLineWidth NOTIFY looksChanged)
    Q_PROPERTY(QColor topColor READ topColor WRITE setTopColor NOTIFY looksChanged)
    Q_PROPERTY(QColor bottomColor READ bottomColor WRITE setBottomColor NOTIFY looksChanged)

public:
    explicit GradientRim(QQuickItem* parent = nullptr);

    double radius() const { return radius_; }
    void setRadius(double v);
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double v);
    QColor topColor() const { return top_; }
    void setTopColor(const QColor& c);
    QColor bottomColor() const { return bottom_; }
    void setBottomColor(const QColor& c);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void looksChanged();

private:
    void changed();

    double radius_ = 0;
    double lineWidth_ = 1;
    QColor top_ = Qt::white;
    QColor bottom_ = Qt::white;
};

} // namespace didid
