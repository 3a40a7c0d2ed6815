#pragma once

// The grain over an item: the seeded grain tile (one spans 128 points) with one tile pixel
// per pixel of the screen, laid out as a tiled picture lays it out (one tile centred on the
// item, so grains of items of different sizes do not line up and add), cut at the item's
// edges. Each tile is a picture node of its own rather than one picture tiled over the
// item: the software renderer blends a tiled picture row by row and hands every such fill
// of more than 96 rows to Qt's thread pool and waits for it, where a picture of its own is
// one blit. Opacity is the item's own.

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace didid {

class GrainTiles : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // Grey level (0…1) of what lies beneath (see GrainTile::overlayImage).
    Q_PROPERTY(double base READ base WRITE setBase NOTIFY baseChanged)

public:
    explicit GrainTiles(QQuickItem* parent = nullptr);

    double base() const { return base_; }
    void setBase(double v);

    // What of one tile lies over the item: its rectangle there, and where in the tile it starts.
    struct Slice {
        QRectF rect;
        QPointF from;
        bool operator==(const Slice&) const = default;
    };
    // The slices of tiles of `span` points over an item of `size` points, row by row: one
    // tile centred on the item, the others around it, those at the edges cut.
    static std::vector<Slice> tiles(QSizeF size, double span);

Q_SIGNALS:
    void baseChanged();

protected:
    void geometryChange(const QRectF& next, const QRectF& previous) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    double base_ = 0.5;
};

} // namespace didid
