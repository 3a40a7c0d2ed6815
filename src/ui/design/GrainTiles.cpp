#include "ui/design/GrainTiles.h"

#include "ui/design/GrainTile.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGNode>
#include <QSGTexture>

#include <algorithm>
#include <cmath>
#include <memory>

namespace didid {

namespace {

// Holds the texture its tiles share, and what it and they were made for. A transform node
// (left as is): the software renderer gives tiles added under it later the opacity and clip
// of their place; under a plain node they would be drawn at full opacity.
class GrainNode : public QSGTransformNode {
public:
    ~GrainNode() override { dropTiles(); } // before the texture they draw

    void dropTiles() {
        while (QSGNode* child = firstChild()) {
            removeChildNode(child);
            delete child;
        }
    }

    std::unique_ptr<QSGTexture> texture;
    int step = -1;
    int pixels = 0;
    QSizeF size;
};

} // namespace

GrainTiles::GrainTiles(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

void GrainTiles::setBase(double v) {
    if (v == base_) return;
    base_ = v;
    Q_EMIT baseChanged();
    update();
}

std::vector<GrainTiles::Slice> GrainTiles::tiles(QSizeF size, double span) {
    std::vector<Slice> out;
    if (!(span > 0) || !(size.width() > 0) || !(size.height() > 0)) return out;
    // Where the first tile starts (at or before 0) for one centred on a side.
    auto first = [span](double side) {
        double start = std::fmod(side / 2 - span / 2, span);
        return start > 0 ? start - span : start;
    };
    const double x0 = first(size.width()), y0 = first(size.height());
    for (int row = 0; y0 + row * span < size.height(); ++row)
        for (int column = 0; x0 + column * span < size.width(); ++column) {
            const double x = x0 + column * span, y = y0 + row * span;
            const double left = std::max(x, 0.0), top = std::max(y, 0.0);
            const double right = std::min(x + span, size.width()), bottom = std::min(y + span, size.height());
            if (right > left && bottom > top)
                out.push_back({QRectF(left, top, right - left, bottom - top), QPointF(left - x, top - y)});
        }
    return out;
}

void GrainTiles::geometryChange(const QRectF& next, const QRectF& previous) {
    QQuickItem::geometryChange(next, previous);
    if (next.size() != previous.size()) update();
}

void GrainTiles::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemDevicePixelRatioHasChanged) update();
}

QSGNode* GrainTiles::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<GrainNode*>(old);
    auto* win = window();
    if (!win || width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    if (!node) node = new GrainNode;
    const int pixels = GrainTile::pixelsFor(win->effectiveDevicePixelRatio());
    const int step = GrainTile::baseStep(base_);
    const bool newTexture = !node->texture || step != node->step || pixels != node->pixels;
    if (!newTexture && node->size == size()) return node;

    node->dropTiles();
    if (newTexture) {
        QImage image = GrainTile::overlayImage(GrainTile::overlaySeed, step / 16.0, pixels);
        if (image.isNull()) {
            delete node;
            return nullptr;
        }
        node->texture.reset(win->createTextureFromImage(image, QQuickWindow::TextureHasAlphaChannel));
        node->step = step;
        node->pixels = pixels;
    }
    node->size = size();
    const double density = pixels / GrainTile::span; // tile pixels per point
    for (const Slice& slice : tiles(size(), GrainTile::span)) {
        QSGImageNode* tile = win->createImageNode();
        tile->setTexture(node->texture.get());
        tile->setOwnsTexture(false);
        tile->setFiltering(QSGTexture::Nearest);
        tile->setRect(slice.rect);
        tile->setSourceRect(QRectF(slice.from * density, slice.rect.size() * density));
        node->appendChildNode(tile);
    }
    return node;
}

} // namespace didid
