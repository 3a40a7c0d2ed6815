#pragma once

// The window's themed space as a card sees it, and the card's inner part drawn from it.
//
// The content card is see-through: beneath its content lie the space (the glass colour, the
// tint mesh, the grain tiles), the shadow's darkening and the card's own fill. Where the
// processor draws the window (`CpuRaster`) every frame costs it each of those layers' pixels
// again (and the software renderer sorts its changed rectangles against every one of their
// nodes), so there `CardBackdrop` is that stack composed once into one opaque picture, and
// the space is one picture of its layers with the backdrops' places left out: each pixel
// beneath the card's content is drawn once, a copy, where five layers were blended. The
// card then draws its shade and fill only as the rims around its backdrop. A graphics card
// blends the layers for next to nothing, and the pictures would hold copies of the pixels.
//
// `SpaceLook` is the space's root item: it says what the space shows now (its layers'
// animated values, bound in QML), paints the same in its own coordinates, and says whether
// it draws itself as that picture (`pictured`; its layers are then hidden).

#include <QColor>
#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QRect>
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
    // Whether it draws itself as one picture of its layers (the processor draws the window).
    Q_PROPERTY(bool pictured READ pictured NOTIFY picturedChanged)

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
    bool pictured() const { return pictured_; }

    // Paints the space as its layers draw it, in its own coordinates, on a painter already
    // scaled to `ratio` device pixels per point.
    void paint(QPainter& painter, double ratio);
    // The visible space of `item`'s window that lies under it (the last made, if several).
    static SpaceLook* under(const QQuickItem* item);

Q_SIGNALS:
    void lookChanged();
    void picturedChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& next, const QRectF& previous) override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    void enrol(QQuickWindow* window);
    void seePictured();

    QColor glass_;
    QString meshSource_;
    double meshOpacity_ = 0;
    double grain_ = 0;
    double grainBase_ = 0.5;
    QImage mesh_;
    QString meshMadeFor_;
    QPointer<QQuickWindow> window_;
    QMetaObject::Connection raster_;
    bool pictured_ = false;
};

class CardBackdrop : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The shadow's darkening beneath the card, then the card's fill, over the space.
    Q_PROPERTY(QColor shade READ shade WRITE setShade NOTIFY shadeChanged)
    Q_PROPERTY(QColor fill READ fill WRITE setFill NOTIFY fillChanged)
    // Whether it draws its picture: the card's shade and fill need then only their rims.
    Q_PROPERTY(bool drawn READ drawn NOTIFY drawnChanged)

public:
    explicit CardBackdrop(QQuickItem* parent = nullptr);
    ~CardBackdrop() override;

    QColor shade() const { return shade_; }
    void setShade(const QColor& v);
    QColor fill() const { return fill_; }
    void setFill(const QColor& v);
    bool drawn() const { return drawn_; }

    // What it draws, as its item stands now: the space it lies on, the whole device pixels
    // of the window its picture fills, and whether it draws it, which it does only where the
    // picture is on the window as it is (unfaded, unscaled, not cut by an item it lies in):
    // the space beneath need not draw those pixels.
    struct Facts {
        SpaceLook* space = nullptr;
        QRect pixels;
        bool drawn = false;
    };
    Facts facts() const;
    // The window's backdrops, in the order they came into it.
    static QList<CardBackdrop*> in(const QQuickWindow* window);

    // How many times the picture was composed (for tests).
    int composed() const { return composed_; }
    // Follows the moves of the items it lies in and the changes of its window's spaces: any
    // of them changes what lies beneath it.
    void follow();

Q_SIGNALS:
    void shadeChanged();
    void fillChanged();
    void drawnChanged();

protected:
    void geometryChange(const QRectF& next, const QRectF& previous) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    // Something it is drawn from changed: drawn again, and the space beneath told.
    void changed();
    void enrol(QQuickWindow* window);

    QColor shade_;
    QColor fill_;
    int composed_ = 0;
    // Whether it draws, and where on which space, as last told.
    bool drawn_ = false;
    QPointer<SpaceLook> toldSpace_;
    QRect toldPixels_;
    QPointer<QQuickWindow> window_;
    std::vector<QMetaObject::Connection> followed_;
};

} // namespace didid
