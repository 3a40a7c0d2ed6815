#include "ui/design/SpaceLook.h"

#include "ui/design/CpuRaster.h"
#include "ui/design/DesignImages.h"
#include "ui/design/GrainTile.h"
#include "ui/design/GrainTiles.h"

#include <QHash>
#include <QPainter>
#include <QQuickWindow>
#include <QRegion>
#include <QSGImageNode>
#include <QSGTransformNode>
#include <QSGTexture>

#include <algorithm>
#include <cmath>

namespace didid {

namespace {

// The spaces of each window, in the order they were made.
QHash<const QQuickWindow*, QList<QPointer<SpaceLook>>>& spaces() {
    static QHash<const QQuickWindow*, QList<QPointer<SpaceLook>>> all;
    return all;
}

// The backdrops of each window, in the order they came into it.
QHash<const QQuickWindow*, QList<QPointer<CardBackdrop>>>& backdrops() {
    static QHash<const QQuickWindow*, QList<QPointer<CardBackdrop>>> all;
    return all;
}

// Keeps `list` of `window`, under `all`, holding `item` only while it is in `window`.
template <class T>
void keep(QHash<const QQuickWindow*, QList<QPointer<T>>>& all, T* item, QPointer<QQuickWindow>& was,
          QQuickWindow* window) {
    if (was) {
        auto& list = all[was.data()];
        list.removeAll(QPointer<T>(item));
        list.removeAll(QPointer<T>());
        if (list.isEmpty()) all.remove(was.data());
    }
    was = window;
    if (window) all[window].append(item);
}

// The whole device pixels of the window inside a box of `size` points at `at` of the scene.
QRect wholePixels(QPointF at, QSizeF size, double ratio) {
    return QRect(QPoint(int(std::ceil(at.x() * ratio - 1e-6)), int(std::ceil(at.y() * ratio - 1e-6))),
                 QPoint(int(std::floor((at.x() + size.width()) * ratio + 1e-6)) - 1,
                        int(std::floor((at.y() + size.height()) * ratio + 1e-6)) - 1));
}

const QString kMeshPrefix = QStringLiteral("image://design/");

// What a picture of the space is composed from: its layers' values, and its place.
struct SpaceInputs {
    QColor glass;
    QString mesh;
    double meshOpacity = 0, grain = 0, grainBase = 0, ratio = 0;
    QPointF at;
    QSizeF size;
    QRect pixels;
    bool operator==(const SpaceInputs&) const = default;
};

SpaceInputs inputsOf(const SpaceLook& space, double ratio) {
    const QPointF at = space.mapToScene(QPointF(0, 0));
    return {space.glass(), space.meshSource(), space.meshOpacity(), space.grain(), space.grainBase(), ratio, at,
            space.size(), wholePixels(at, space.size(), ratio)};
}

// The picture, and one image node on it for each part of the space no backdrop covers. A
// transform node (of no transform): the software renderer places parts added later by the
// state it keeps of such nodes, where under a plain node it would place them on the window.
class SpaceNode : public QSGTransformNode {
public:
    ~SpaceNode() override { delete texture; }
    QSGTexture* texture = nullptr;
    SpaceInputs inputs;
    std::vector<QRect> parts;
};

// What a backdrop's picture was composed from: composed again only when one of them changed.
struct BackdropInputs {
    SpaceInputs space;
    QColor shade, fill;
    QRect pixels;
    bool operator==(const BackdropInputs&) const = default;
};

// The inputs live in the node, so they go whenever the picture does and a new node starts by
// composing.
class BackdropNode : public QSGNode {
public:
    QSGImageNode* image = nullptr;
    BackdropInputs inputs;
};

} // namespace

SpaceLook::SpaceLook(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
    connect(this, &SpaceLook::lookChanged, this, [this] {
        if (pictured_) update();
    });
}

// Leaves the registry before QObject announces the destruction: backdrops answer that signal with
// follow(), which must no longer find this space.
SpaceLook::~SpaceLook() { enrol(nullptr); }

// The setters share one signal and request no repaint here: this item draws nothing itself, and
// backdrops listen to lookChanged.
void SpaceLook::setGlass(const QColor& v) {
    if (v == glass_) return;
    glass_ = v;
    Q_EMIT lookChanged();
}

void SpaceLook::setMeshSource(const QString& v) {
    if (v == meshSource_) return;
    meshSource_ = v;
    Q_EMIT lookChanged();
}

void SpaceLook::setMeshOpacity(double v) {
    if (v == meshOpacity_) return;
    meshOpacity_ = v;
    Q_EMIT lookChanged();
}

void SpaceLook::setGrain(double v) {
    if (v == grain_) return;
    grain_ = v;
    Q_EMIT lookChanged();
}

void SpaceLook::setGrainBase(double v) {
    if (v == grainBase_) return;
    grainBase_ = v;
    Q_EMIT lookChanged();
}

void SpaceLook::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange) enrol(data.window);
    if (change == ItemDevicePixelRatioHasChanged && pictured_) update();
}

void SpaceLook::geometryChange(const QRectF& next, const QRectF& previous) {
    QQuickItem::geometryChange(next, previous);
    if (pictured_) update();
}

void SpaceLook::enrol(QQuickWindow* window) {
    if (window_ == window) return;
    disconnect(raster_);
    keep(spaces(), this, window_, window);
    if (window) {
        raster_ = connect(CpuRaster::of(window), &CpuRaster::cpuChanged, this, &SpaceLook::seePictured);
        // Cards made before it lie on it now.
        for (auto* backdrop : CardBackdrop::in(window)) backdrop->follow();
    }
    seePictured();
}

void SpaceLook::seePictured() {
    const bool now = window_ && CpuRaster::of(window_)->cpu();
    if (now == pictured_) return;
    pictured_ = now;
    update();
    Q_EMIT picturedChanged();
}

QSGNode* SpaceLook::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<SpaceNode*>(old);
    auto* win = window();
    const double ratio = win ? win->effectiveDevicePixelRatio() : 1;
    const SpaceInputs inputs = inputsOf(*this, ratio);
    const QPointF at = inputs.at;
    const QRect pixels = inputs.pixels;
    if (!pictured_ || !win || pixels.isEmpty()) {
        delete node;
        return nullptr;
    }
    if (!node) node = new SpaceNode;
    if (!(node->inputs == inputs) || !node->texture) {
        QImage picture(pixels.size(), QImage::Format_RGB32);
        {
            QPainter painter(&picture);
            painter.translate(-pixels.topLeft());
            painter.scale(ratio, ratio);
            painter.translate(at);
            paint(painter, ratio);
        }
        // Without an alpha channel: the renderer counts it as covering what lies behind it.
        while (auto* child = node->firstChild()) {
            node->removeChildNode(child);
            delete child;
        }
        delete node->texture;
        node->texture = win->createTextureFromImage(picture);
        node->inputs = inputs;
        node->parts.clear();
    }
    // Where a backdrop's picture lies on the window as it is, its pixels hide the space's.
    QRegion shown(pixels);
    for (auto* backdrop : CardBackdrop::in(win)) {
        const auto facts = backdrop->facts();
        if (facts.drawn && facts.space == this) shown -= facts.pixels;
    }
    std::vector<QRect> parts(shown.begin(), shown.end());
    if (parts != node->parts || !node->firstChild()) {
        while (auto* child = node->firstChild()) {
            node->removeChildNode(child);
            delete child;
        }
        for (const QRect& part : parts) {
            auto* image = win->createImageNode();
            image->setOwnsTexture(false);
            image->setFiltering(QSGTexture::Nearest);
            image->setTexture(node->texture);
            image->setSourceRect(QRectF(part.translated(-pixels.topLeft())));
            image->setRect(QRectF(part.x() / ratio - at.x(), part.y() / ratio - at.y(), part.width() / ratio,
                                  part.height() / ratio));
            node->appendChildNode(image);
        }
        node->parts = std::move(parts);
    }
    return node;
}

SpaceLook* SpaceLook::under(const QQuickItem* item) {
    if (!item || !item->window()) return nullptr;
    auto found = spaces().constFind(item->window());
    if (found == spaces().cend()) return nullptr;
    // The item's top left corner alone decides which space it lies on.
    const QPointF at = item->mapToScene(QPointF(0, 0));
    for (auto it = found->crbegin(); it != found->crend(); ++it) {
        SpaceLook* space = it->data();
        if (!space || !space->isVisible()) continue;
        if (space->mapRectToScene(QRectF(0, 0, space->width(), space->height())).contains(at)) return space;
    }
    return nullptr;
}

void SpaceLook::paint(QPainter& painter, double ratio) {
    const QRectF whole(0, 0, width(), height());
    painter.setOpacity(1);
    painter.fillRect(whole, glass_);
    if (!meshSource_.isEmpty() && meshOpacity_ > 0 && meshSource_.startsWith(kMeshPrefix)) {
        // Remembered by source, even when the result is null: a mesh that could not be had is
        // asked for again only after the source changes.
        if (meshMadeFor_ != meshSource_) {
            // The picture the mesh's image shows, stretched smoothly as it stretches it.
            mesh_ = DesignImages::fromId(meshSource_.mid(kMeshPrefix.size()));
            meshMadeFor_ = meshSource_;
        }
        if (!mesh_.isNull()) {
            painter.setOpacity(meshOpacity_);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(whole, mesh_, QRectF(QPointF(0, 0), mesh_.size()));
        }
    }
    if (grain_ > 0) {
        // As the grain tiles draw it: one pixel of the tile per pixel of the screen, nearest.
        const int pixels = GrainTile::pixelsFor(ratio);
        QImage tile = GrainTile::overlayImage(GrainTile::overlaySeed, GrainTile::baseStep(grainBase_) / 16.0, pixels);
        if (!tile.isNull()) {
            // Tile pixels per point: slices come in points, while the source rectangle must be in
            // the tile's own pixels.
            const double density = pixels / GrainTile::span;
            painter.setOpacity(std::min(1.0, grain_));
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            for (const auto& slice : GrainTiles::tiles(whole.size(), GrainTile::span))
                painter.drawImage(slice.rect, tile, QRectF(slice.from * density, slice.rect.size() * density));
        }
    }
    // The caller goes on with the same painter, and resetting its transform would not undo the
    // mesh's or grain's opacity.
    painter.setOpacity(1);
}

// Without this flag the scene graph would not call updatePaintNode.
CardBackdrop::CardBackdrop(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

CardBackdrop::~CardBackdrop() {
    for (const auto& c : followed_) disconnect(c);
    followed_.clear();
    if (toldSpace_) toldSpace_->update();
    enrol(nullptr);
}

QList<CardBackdrop*> CardBackdrop::in(const QQuickWindow* window) {
    QList<CardBackdrop*> out;
    for (const auto& backdrop : backdrops().value(window))
        if (backdrop) out.append(backdrop.data());
    return out;
}

void CardBackdrop::enrol(QQuickWindow* window) {
    if (window_ == window) return;
    keep(backdrops(), this, window_, window);
    // Known early: asked on the main thread, never first from the render thread.
    if (window) CpuRaster::of(window);
}

void CardBackdrop::setShade(const QColor& v) {
    if (v == shade_) return;
    shade_ = v;
    Q_EMIT shadeChanged();
    changed();
}

void CardBackdrop::setFill(const QColor& v) {
    if (v == fill_) return;
    fill_ = v;
    Q_EMIT fillChanged();
    changed();
}

void CardBackdrop::geometryChange(const QRectF& next, const QRectF& previous) {
    QQuickItem::geometryChange(next, previous);
    changed();
}

void CardBackdrop::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange) enrol(data.window);
    if (change == ItemSceneChange || change == ItemParentHasChanged || change == ItemVisibleHasChanged) follow();
    if (change == ItemDevicePixelRatioHasChanged) changed();
}

void CardBackdrop::follow() {
    for (const auto& c : followed_) disconnect(c);
    followed_.clear();
    changed();
    if (!window()) return;
    auto again = [this] { changed(); };
    // Its place on the window, and whether it is seen there as it is.
    for (QQuickItem* up = parentItem(); up; up = up->parentItem()) {
        followed_.push_back(connect(up, &QQuickItem::xChanged, this, again));
        followed_.push_back(connect(up, &QQuickItem::yChanged, this, again));
        followed_.push_back(connect(up, &QQuickItem::opacityChanged, this, again));
        followed_.push_back(connect(up, &QQuickItem::scaleChanged, this, again));
        followed_.push_back(connect(up, &QQuickItem::rotationChanged, this, again));
        followed_.push_back(connect(up, &QQuickItem::clipChanged, this, again));
    }
    followed_.push_back(connect(this, &QQuickItem::opacityChanged, this, again));
    followed_.push_back(connect(CpuRaster::of(window()), &CpuRaster::cpuChanged, this, again));
    // Which space lies beneath is seen when drawing: a space shows and hides with its layer.
    for (const auto& space : spaces().value(window())) {
        if (!space) continue;
        followed_.push_back(connect(space, &SpaceLook::lookChanged, this, again));
        followed_.push_back(connect(space, &QQuickItem::widthChanged, this, again));
        followed_.push_back(connect(space, &QQuickItem::heightChanged, this, again));
        followed_.push_back(connect(space, &QQuickItem::visibleChanged, this, again));
        followed_.push_back(connect(space, &QObject::destroyed, this, [this] { follow(); }));
    }
}

void CardBackdrop::changed() {
    update();
    const Facts now = facts();
    const bool drawnBefore = drawn_;
    if (now.space != toldSpace_.data() || now.pixels != toldPixels_ || now.drawn != drawn_) {
        // The space beneath leaves out the pixels it covers: drawn again as they change.
        if (toldSpace_) toldSpace_->update();
        if (now.space) now.space->update();
        toldSpace_ = now.space;
        toldPixels_ = now.pixels;
        drawn_ = now.drawn;
    }
    if (drawn_ != drawnBefore) Q_EMIT drawnChanged();
}

CardBackdrop::Facts CardBackdrop::facts() const {
    Facts f;
    auto* win = window();
    if (!win || !isVisible() || !CpuRaster::of(win)->cpu()) return f;
    f.space = SpaceLook::under(this);
    const double ratio = win->effectiveDevicePixelRatio();
    const QPointF at = mapToScene(QPointF(0, 0));
    f.pixels = wholePixels(at, size(), ratio);
    f.drawn = f.space && !f.pixels.isEmpty() && (shade_.alpha() != 0 || fill_.alpha() != 0);
    if (!f.drawn) return f;
    const QRectF box(at, size());
    const QPointF far = mapToScene(QPointF(width(), height()));
    const QPointF side = mapToScene(QPointF(width(), 0));
    // Faded, turned or cut, the layers are drawn as they are instead: the picture would show
    // the space beneath it, or blend as one what they blend each on its own.
    bool plain = std::abs(far.x() - box.right()) < 1e-6 && std::abs(far.y() - box.bottom()) < 1e-6 &&
                 std::abs(side.y() - at.y()) < 1e-6;
    for (const QQuickItem* up = this; up && plain; up = up->parentItem()) {
        plain = up->opacity() >= 1;
        if (plain && up != this && up->clip())
            plain = up->mapRectToScene(QRectF(0, 0, up->width(), up->height())).contains(box);
    }
    f.drawn = plain;
    return f;
}

QSGNode* CardBackdrop::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<BackdropNode*>(old);
    auto* win = window();
    const Facts facts = this->facts();
    if (!facts.drawn) {
        delete node;
        return nullptr;
    }
    SpaceLook* space = facts.space;
    const QRect pixels = facts.pixels;
    const double ratio = win->effectiveDevicePixelRatio();
    const QPointF at = mapToScene(QPointF(0, 0));
    const BackdropInputs inputs{inputsOf(*space, ratio), shade_, fill_, pixels};
    if (!node) {
        node = new BackdropNode;
        node->image = win->createImageNode();
        node->image->setOwnsTexture(true);
        node->image->setFiltering(QSGTexture::Nearest);
        node->appendChildNode(node->image);
    }
    if (node->inputs == inputs && node->image->texture()) return node;
    QImage picture(pixels.size(), QImage::Format_RGB32);
    {
        QPainter painter(&picture);
        painter.translate(-pixels.topLeft());
        painter.scale(ratio, ratio);
        painter.translate(inputs.space.at);
        space->paint(painter, ratio);
        painter.resetTransform();
        painter.fillRect(picture.rect(), shade_);
        painter.fillRect(picture.rect(), fill_);
    }
    // Without an alpha channel: the renderer counts it as covering what lies behind it.
    node->image->setTexture(win->createTextureFromImage(picture));
    node->image->setSourceRect(QRectF(QPointF(0, 0), QSizeF(picture.size())));
    node->image->setRect(QRectF(pixels.x() / ratio - at.x(), pixels.y() / ratio - at.y(), pixels.width() / ratio,
                                pixels.height() / ratio));
    node->inputs = inputs;
    ++composed_;
    return node;
}

} // namespace didid
