/*
 * Composes what a card covers of the themed space, with the card's shade and fill on top, into a
 * single opaque picture for the software renderer. Spaces enrol themselves in a registry kept per
 * window; a backdrop connects to those spaces and to its ancestors, and any change they signal
 * merely asks for an update. The update then looks up the space beneath, compares the inputs with
 * those of the last picture and has the space paint itself again only if they differ.
 */
#include "ui/design/SpaceLook.h"

#include "ui/design/DesignImages.h"
#include "ui/design/GrainTile.h"
#include "ui/design/GrainTiles.h"

#include <QHash>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRendererInterface>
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

const QString kMeshPrefix = QStringLiteral("image://design/");

// What a backdrop's picture was composed from: composed again only when one of them changed.
struct BackdropInputs {
    QColor glass, shade, fill;
    QString mesh;
    double meshOpacity = 0, grain = 0, grainBase = 0, ratio = 0;
    // In the window's points, unlike pixels below, which counts device pixels; ratio leads from
    // one to the other.
    QPointF spaceAt;
    QSizeF spaceSize;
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

SpaceLook::SpaceLook(QQuickItem* parent) : QQuickItem(parent) {}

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
    // The window is null when the item leaves its scene, which only takes it off the list.
    if (change == ItemSceneChange) enrol(data.window);
}

// Moves the space from its old window's list to the end of the new one's. That order matters, as
// under() prefers the latest.
void SpaceLook::enrol(QQuickWindow* window) {
    if (window_ == window) return;
    if (window_) {
        auto& list = spaces()[window_.data()];
        list.removeAll(QPointer<SpaceLook>(this));
        list.removeAll(QPointer<SpaceLook>());
        if (list.isEmpty()) spaces().remove(window_.data());
    }
    window_ = window;
    if (!window) return;
    spaces()[window].append(this);
    // Cards made before it lie on it now.
    for (auto* backdrop : window->contentItem()->findChildren<CardBackdrop*>()) backdrop->follow();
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

void CardBackdrop::setShade(const QColor& v) {
    if (v == shade_) return;
    shade_ = v;
    Q_EMIT shadeChanged();
    update();
}

void CardBackdrop::setFill(const QColor& v) {
    if (v == fill_) return;
    fill_ = v;
    Q_EMIT fillChanged();
    update();
}

// Covers the backdrop's own moves and resizes; those of its ancestors arrive through follow().
void CardBackdrop::geometryChange(const QRectF& next, const QRectF& previous) {
    QQuickItem::geometryChange(next, previous);
    update();
}

void CardBackdrop::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange || change == ItemParentHasChanged || change == ItemVisibleHasChanged) follow();
    if (change == ItemDevicePixelRatioHasChanged) update();
}

// Drops the old connections first, so it can be called repeatedly without doubling them. It runs
// again when the parent, window or visibility changes, or a space joins or dies.
void CardBackdrop::follow() {
    for (const auto& c : followed_) disconnect(c);
    followed_.clear();
    update();
    if (!window()) return;
    auto again = [this] { update(); };
    for (QQuickItem* up = parentItem(); up; up = up->parentItem()) {
        followed_.push_back(connect(up, &QQuickItem::xChanged, this, again));
        followed_.push_back(connect(up, &QQuickItem::yChanged, this, again));
    }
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

QSGNode* CardBackdrop::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<BackdropNode*>(old);
    auto* win = window();
    // A graphics card blends the layers for next to nothing: the picture is for the
    // software renderer alone.
    const bool software = win && win->rendererInterface() &&
                          win->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    // Left null for a graphics card, which leads to the branch below that drops the node. Reading
    // other items here relies on Qt blocking the main thread during this call.
    SpaceLook* space = software ? SpaceLook::under(this) : nullptr;
    const double ratio = win ? win->effectiveDevicePixelRatio() : 1;
    // The whole device pixels inside the backdrop, in the window's pixels: a picture on
    // them lines up with the layers drawn around it.
    const QPointF at = mapToScene(QPointF(0, 0));
    // First edges round up and last edges down, with 1e-6 absorbing floating point noise. The
    // corner is inclusive, hence the - 1: at ratio 1.5, x 10 and width 101 span 15 to 166.5, so
    // pixels 15 to 165.
    const QRect pixels(QPoint(int(std::ceil(at.x() * ratio - 1e-6)), int(std::ceil(at.y() * ratio - 1e-6))),
                       QPoint(int(std::floor((at.x() + width()) * ratio + 1e-6)) - 1,
                              int(std::floor((at.y() + height()) * ratio + 1e-6)) - 1));
    // The old node is ours to delete when it is not returned. With shade and fill both fully
    // transparent there is no card to draw.
    if (!space || pixels.isEmpty() || (shade_.alpha() == 0 && fill_.alpha() == 0)) {
        delete node;
        return nullptr;
    }
    BackdropInputs inputs{space->glass(), shade_, fill_, space->meshSource(), space->meshOpacity(), space->grain(),
                          space->grainBase(), ratio, space->mapToScene(QPointF(0, 0)), space->size(), pixels};
    if (!node) {
        node = new BackdropNode;
        node->image = win->createImageNode();
        // Replaced textures are then freed by the node. Nearest suits a picture that maps one to
        // one onto device pixels.
        node->image->setOwnsTexture(true);
        node->image->setFiltering(QSGTexture::Nearest);
        node->appendChildNode(node->image);
    }
    // Updates are requested freely, so this comparison is what keeps them cheap.
    if (node->inputs == inputs && node->image->texture()) return node;

    QImage picture(pixels.size(), QImage::Format_RGB32);
    {
        QPainter painter(&picture);
        // The last transform applies first: a space point is moved to its place in the window,
        // scaled to device pixels, then shifted to the picture's corner. With spaceAt.x 0, ratio
        // 1.5 and pixels.x 15, space x 10 lands on picture x 0.
        painter.translate(-pixels.topLeft());
        painter.scale(ratio, ratio);
        painter.translate(inputs.spaceAt);
        space->paint(painter, ratio);
        // Shade and fill cover the picture in its own pixels, in the order the layers lie: the
        // darkening under the card's fill.
        painter.resetTransform();
        painter.fillRect(picture.rect(), shade_);
        painter.fillRect(picture.rect(), fill_);
    }
    // Without an alpha channel: the renderer counts it as covering what lies behind it.
    node->image->setTexture(win->createTextureFromImage(picture));
    node->image->setSourceRect(QRectF(QPointF(0, 0), QSizeF(picture.size())));
    // Back to points in the item's coordinates. At ratio 1 an item at x 10.5 has its first whole
    // pixel at 11, so the picture starts at 0.5.
    node->image->setRect(QRectF(pixels.x() / ratio - at.x(), pixels.y() / ratio - at.y(), pixels.width() / ratio,
                                pixels.height() / ratio));
    node->inputs = inputs;
    ++composed_;
    return node;
}

} // namespace didid
