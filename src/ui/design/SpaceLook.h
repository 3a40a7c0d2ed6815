#pragma once

// The window's themed space as a card sees it, and the card's inner part drawn from it.
//
// The content card is see-through: beneath its content lie the space (the glass colour, the
// tint mesh, the grain tiles), the shadow's darkening and the card's own fill. The software
// renderer blends all of them again wherever the content changes, and sorts its changed
// rectangles against every one of their nodes. `CardBackdrop` is that stack composed once
// into one opaque picture: the renderer treats it as covering what lies behind it, draws
// one copy of pixels where it blended five layers, and leaves the layers behind it out of
// each frame's bookkeeping. Only under the software renderer: a graphics card blends the
// layers for next to nothing, and the picture would hold a copy of the card's pixels.
//
// `SpaceLook` is the space's root item: it says what the space shows now (its layers'
// animated values, bound in QML) and paints the same in its own coordinates.

#include <QColor>
#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

class QPainter;

namespace didid {

class SpaceLook : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The opaque glass colour under everything.
    Q_PROPERTY(QColor glass READ glass WRITE setGlass NOTIFY lookChanged)
    // image://design/mesh/… stretched over the space, or empty; at meshOpacity.
    Q_PROPERTY(QString meshSource READ meshSource WRITE setMeshSource NOTIFY lookChanged)
    Q_PROPERTY(double meshOpacity READ meshOpacity WRITE setMeshOpacity NOTIFY lookChanged)
    // The grain tiles' opacity as drawn (0: none) and the grey level they are made for.
    Q_PROPERTY(double grain READ grain WRITE setGrain NOTIFY lookChanged)
    Q_PROPERTY(double grainBase READ grainBase WRITE setGrainBase NOTIFY lookChanged)

public:
    explicit SpaceLook(QQuickItem* parent = nullptr);
    ~SpaceLook() override;

    QColor glass() const { return glass_; }
    void setGlass(const QColor& v);
    QString meshSource() const { return meshSource_; }
    void setMeshSource(const QString& v);
    double meshOpacity() const { return meshOpacity_; }
    void setMeshOpacity(double v);
    double grain() const { return grain_; }
    void setGrain(double v);
    double grainBase() const { return grainBase_; }
    void setGrainBase(double v);

    // Paints the space as its layers draw it, in its own coordinates, on a painter already
    // scaled to `ratio` device pixels per point.
    void paint(QPainter& painter, double ratio);
    // The visible space of `item`'s window that lies under it (the last made, if several).
    static SpaceLook* under(const QQuickItem* item);

Q_SIGNALS:
    void lookChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    void enrol(QQuickWindow* window);

    QColor glass_;
    QString meshSource_;
    double meshOpacity_ = 0;
    double grain_ = 0;
    double grainBase_ = 0.5;
    QImage mesh_;
    QString meshMadeFor_;
    QPointer<QQuickWindow> window_;
};

class CardBackdrop : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The shadow's darkening beneath the card, then the card's fill, over the space.
    Q_PROPERTY(QColor shade READ shade WRITE setShade NOTIFY shadeChanged)
    Q_PROPERTY(QColor fill READ fill WRITE setFill NOTIFY fillChanged)

public:
    explicit CardBackdrop(QQuickItem* parent = nullptr);

    QColor shade() const { return shade_; }
    void setShade(const QColor& v);
    QColor fill() const { return fill_; }
    void setFill(const QColor& v);

    // How many times the picture was composed (for tests).
    int composed() const { return composed_; }
    // Follows the moves of the items it lies in and the changes of its window's spaces: any
    // of them changes what lies beneath it.
    void follow();

Q_SIGNALS:
    void shadeChanged();
    void fillChanged();

protected:
    void geometryChange(const QRectF& next, const QRectF& previous) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    QColor shade_;
    QColor fill_;
    int composed_ = 0;
    std::vector<QMetaObject::Connection> followed_;
};

} // namespace didid
