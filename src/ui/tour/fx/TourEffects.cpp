/*
 * Paints the tour's backdrop, corona, capsule shadow and glass tile on the CPU, taking the moving
 * values from the closed forms in tourfx. The backdrop rasterises a small picture for each update
 * and hands it to the scene graph as a texture, while the other items draw with a QPainter. Corona
 * and shadow keep their blurred pictures under a text key and vary just the opacity between
 * rebuilds. Setters return early on an unchanged value, otherwise store it, signal and ask for an
 * update. Blurring goes through one shared routine that works on alpha and fills in the colour
 * afterwards.
 */
#include "ui/tour/fx/TourEffects.h"

#include <QDateTime>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <algorithm>
#include <cmath>

namespace didid {

namespace {

// White with the opacity held to 0 … 1, as QColor rejects components outside that range.
QColor white(double opacity) {
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
}

// Cells along each side of the backdrop mesh: 25 × 25 vertices and 24 × 24 × 2 = 1152 triangles.
constexpr int meshSteps = 24;

} // namespace

// Expects a picture with 32 bits per pixel, since rows are read as QRgb. The result has the same
// size and pixel ratio, so the shape needs enough clear border for the blur to spread into.
QImage tourfx::blurredCoverage(const QImage& coverage, const QColor& color, int radius) {
    const int w = coverage.width();
    const int h = coverage.height();
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(coverage.devicePixelRatio());
    if (w == 0 || h == 0) return out;
    std::vector<int> a(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(coverage.constScanLine(y));
        for (int x = 0; x < w; ++x) a[static_cast<size_t>(y * w + x)] = qAlpha(row[x]);
    }
    // Half-width of each pass. A radius of 6 gives 3 and a span of 7 values; radii 0 and 1 still
    // give 1, so some softening always happens.
    const int box = std::max(1, radius / 2);
    const int span = 2 * box + 1;
    // Scratch space for one row or column, sized for the longer of the two.
    std::vector<int> line(static_cast<size_t>(std::max(w, h)));
    // One pass along a line of `count` values `stride` apart; outside the line is clear.
    auto pass = [&](int* start, int count, int stride) {
        // The pass writes in place, so the old values are copied first; otherwise later sums would
        // take in values already blurred.
        for (int k = 0; k < count; ++k) line[static_cast<size_t>(k)] = start[k * stride];
        auto at = [&](int k) { return k < 0 || k >= count ? 0 : line[static_cast<size_t>(k)]; };
        int sum = 0;
        for (int k = -box; k <= box; ++k) sum += at(k);
        for (int k = 0; k < count; ++k) {
            start[k * stride] = sum / span;
            sum += at(k + box + 1) - at(k - box);
        }
    };
    // Each round widens the shape by box pixels on each side, so three rounds reach 3 × box, at
    // most 1.5 times the radius for radii of 2 and more.
    for (int round = 0; round < 3; ++round) {
        // Rows are stepped through by 1 and columns by w, both in the same array.
        for (int y = 0; y < h; ++y) pass(a.data() + static_cast<size_t>(y * w), w, 1);
        for (int x = 0; x < w; ++x) pass(a.data() + x, h, w);
    }
    const int r = color.red(), g = color.green(), b = color.blue(), alpha = color.alpha();
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Coverage times the colour's own alpha. The channels are then scaled by it, as the
            // premultiplied format requires: full coverage with an alpha of 128 gives 128, and a
            // red of 255 is stored as 128.
            int cover = a[static_cast<size_t>(y * w + x)] * alpha / 255;
            row[x] = qRgba(r * cover / 255, g * cover / 255, b * cover / 255, cover);
        }
    }
    return out;
}

// The keys are what QML reads by name, so renaming one here leaves its bindings undefined.
QVariantMap TourEffects::haze(double amount, double dx) const {
    auto p = tourfx::haze(amount, dx);
    return {{QStringLiteral("blur"), p.blur},
            {QStringLiteral("opacity"), p.opacity},
            {QStringLiteral("dx"), p.dx},
            {QStringLiteral("scale"), p.scale}};
}

QVariantMap TourEffects::entrance(double t) const {
    auto p = tourfx::buttonEntrance(t);
    return {{QStringLiteral("opacity"), p.opacity},
            {QStringLiteral("drop"), p.drop},
            {QStringLiteral("scale"), p.scale}};
}

// ---- LightFieldMesh

LightFieldMesh::LightFieldMesh(QQuickItem* parent) : QQuickItem(parent) {
    // Without this flag the scene graph never calls updatePaintNode().
    setFlag(ItemHasContents, true);
    setAcceptedMouseButtons(Qt::NoButton);
}

double LightFieldMesh::systemTime() {
    // 1 January 2001, 00:00:00 UTC, in seconds since 1970.
    constexpr double reference = 978307200.0;
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - reference;
}

void LightFieldMesh::setScene(const QString& v) {
    if (v == scene_) return;
    scene_ = v;
    // A name that sceneNamed() doesn't know falls back to the hello scene, though scene() still
    // returns the name as given.
    auto scene = OnboardingState::sceneNamed(v.toStdString()).value_or(OnboardingState::Scene::hello);
    // Until the field is on screen its scene shows at once; afterwards a change blends.
    if (shown_)
        transition_.change(scene, now());
    else
        transition_ = tourfx::FieldTransition::showing(scene);
    Q_EMIT sceneChanged();
    update();
}

// Takes effect while live is off. When live is on, now() reads the system clock and the next frame
// overwrites time_.
void LightFieldMesh::setTime(double v) {
    if (v == time_) return;
    time_ = v;
    Q_EMIT timeChanged();
    update();
}

void LightFieldMesh::setLive(bool v) {
    if (v == live_) return;
    live_ = v;
    // Connects or disconnects the frame callback. After switching off, time_ keeps the last
    // frame's moment, so the picture stops where it was instead of jumping.
    follow();
    Q_EMIT liveChanged();
    update();
}

QVariantList LightFieldMesh::levels() const {
    QVariantList out;
    for (double l : transition_.levelsAt(now())) out.append(l);
    return out;
}

void LightFieldMesh::componentComplete() {
    QQuickItem::componentComplete();
    // QML assigns initial properties before this call, so a scene set in the declaration shows at
    // once and later ones blend.
    shown_ = true;
    follow();
}

void LightFieldMesh::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickItem::itemChange(change, data);
    // The frame callback belongs to one window, so it is made anew when the item enters, leaves or
    // changes windows.
    if (change == ItemSceneChange) follow();
}

void LightFieldMesh::follow() {
    // Dropping the old connection first keeps at most one, however often this is called.
    QObject::disconnect(frames_);
    auto* w = window();
    if (!live_ || !w) return;
    // The points drift all the time, so every frame asks for the next.
    frames_ = connect(w, &QQuickWindow::afterAnimating, this, [this] {
        // afterAnimating comes on the GUI thread before the scene graph is synchronised, so the
        // new time already counts for this frame.
        time_ = systemTime();
        Q_EMIT timeChanged();
        update();
        if (auto* win = window()) win->update();
    });
    // Asks for the first frame; from then on the callback keeps the chain going.
    w->update();
}

// Samples the mesh on a regular grid, scales the vertices to the picture and fills two triangles
// per cell. Pixels that no triangle covers stay black.
QImage LightFieldMesh::paintField(const std::array<QPointF, 9>& points, const tourfx::Levels& levels,
                                  QSize size) {
    QImage image(size, QImage::Format_RGB32);
    if (size.isEmpty()) return image;
    image.fill(Qt::black);
    constexpr int side = meshSteps + 1;
    struct Vertex {
        double x, y, level;
    };
    std::vector<Vertex> grid(static_cast<size_t>(side * side));
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            auto s = tourfx::meshSample(points, levels, static_cast<double>(c) / meshSteps,
                                        static_cast<double>(r) / meshSteps);
            grid[static_cast<size_t>(r * side + c)] = {s.pos.x() * size.width(), s.pos.y() * size.height(),
                                                       s.level};
        }
    // A level to a pixel: the colour rule is linear in the level (well below its clamp).
    const auto half = tourfx::fieldColour(0.5);
    // The rule is sampled once at level 0.5, doubled to a slope and scaled to bytes: 2 × 255 =
    // 510. A channel of 0.25 there gives 127.5 per unit of level, so level 0.5 becomes 63.75,
    // rounded to 64. This avoids a call to fieldColour() per pixel.
    const double fr = half[0] * 510, fg = half[1] * 510, fb = half[2] * 510;
    auto pixel = [&](double level) {
        auto byte = [](double v) { return static_cast<int>(std::clamp(v, 0.0, 255.0) + 0.5); };
        return qRgb(byte(level * fr), byte(level * fg), byte(level * fb));
    };
    // Each cell as two triangles, the level interpolated across each (pixel centres).
    auto fill = [&](const Vertex& a, const Vertex& b, const Vertex& c) {
        // Twice the signed area. The weights are divided by it, so both winding orders work; a
        // triangle squeezed flat is skipped, as it would divide by almost zero.
        double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        if (std::abs(area) < 1e-12) return;
        const double inv = 1 / area;
        // The triangle's bounding box, clipped to the picture because drifting points may lie
        // outside it.
        int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
        int x1 = std::min(size.width() - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
        int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
        int y1 = std::min(size.height() - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
        // A small tolerance, so that rounding can't leave a pixel on a shared edge to neither
        // triangle. Being drawn by both does no harm.
        constexpr double edge = -1e-9;
        for (int y = y0; y <= y1; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            double py = y + 0.5;
            for (int x = x0; x <= x1; ++x) {
                double px = x + 0.5;
                // Weights of the three corners at the pixel centre, adding up to 1; a negative one
                // means outside. For a (0,0), b (4,0) and c (0,4), the first pixel's centre (0.5,
                // 0.5) gives 12/16 = 0.75, 2/16 = 0.125 and 0.125.
                double wa = ((b.x - px) * (c.y - py) - (c.x - px) * (b.y - py)) * inv;
                double wb = ((c.x - px) * (a.y - py) - (a.x - px) * (c.y - py)) * inv;
                double wc = 1 - wa - wb;
                if (wa < edge || wb < edge || wc < edge) continue;
                row[x] = pixel(wa * a.level + wb * b.level + wc * c.level);
            }
        }
    };
    for (int r = 0; r < meshSteps; ++r)
        for (int c = 0; c < meshSteps; ++c) {
            const auto& a = grid[static_cast<size_t>(r * side + c)];
            const auto& b = grid[static_cast<size_t>(r * side + c + 1)];
            const auto& d = grid[static_cast<size_t>((r + 1) * side + c)];
            const auto& e = grid[static_cast<size_t>((r + 1) * side + c + 1)];
            // Both triangles share the diagonal from b to d, so the cell is covered without a gap.
            fill(a, b, d);
            fill(b, e, d);
        }
    return image;
}

// Called during scene graph synchronisation, while the GUI thread waits, so members can be read
// directly. The picture has between 8 and 400 pixels a side: an item of 1200 × 800 points is
// painted at 200 × 134 and stretched.
QSGNode* LightFieldMesh::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGImageNode*>(old);
    auto* win = window();
    if (!win || width() <= 0 || height() <= 0) {
        // An item without area or window gives up its node, and returning null tells the scene
        // graph so.
        delete node;
        return nullptr;
    }
    if (!node) {
        node = win->createImageNode();
        // Every update sets a new texture; owning it makes the node delete the previous one, which
        // would otherwise pile up.
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
    }
    // About one picture pixel per six points, enough for a gradient this soft.
    QSize size(std::clamp(static_cast<int>(std::ceil(width() / 6)), 8, 400),
               std::clamp(static_cast<int>(std::ceil(height() / 6)), 8, 400));
    // Read once, so points and levels belong to the same moment.
    double t = now();
    QImage image = paintField(tourfx::fieldPoints(t), transition_.levelsAt(t), size);
    node->setTexture(win->createTextureFromImage(image));
    node->setRect(boundingRect());
    return node;
}

// ---- CoronaCanvas

CoronaCanvas::CoronaCanvas(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
}

void CoronaCanvas::setT(double v) {
    if (v == t_) return;
    t_ = v;
    Q_EMIT tChanged();
    update();
}

void CoronaCanvas::setBloom(double v) {
    if (v == bloom_) return;
    bloom_ = v;
    Q_EMIT bloomChanged();
    update();
}

void CoronaCanvas::paint(QPainter* painter) {
    const double w = width();
    const double h = height();
    if (bloom_ <= 0 || w <= 0 || h <= 0) return;
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    auto pose = tourfx::corona(t_, bloom_, w, h);
    painter->setRenderHint(QPainter::Antialiasing);

    // The pictures are rebuilt when size or pixel ratio changes. They take centre and haloRadius
    // from the pose at that moment, so these must not depend on t_ or bloom_; anything that moves
    // or fades has to be applied when drawing.
    QString key = QStringLiteral("%1x%2@%3").arg(w).arg(h).arg(dpr);
    if (key != cacheKey_) {
        cacheKey_ = key;
        halo_ = QImage(static_cast<int>(std::ceil(w * dpr)), static_cast<int>(std::ceil(h * dpr)),
                       QImage::Format_ARGB32_Premultiplied);
        halo_.setDevicePixelRatio(dpr);
        halo_.fill(Qt::transparent);
        {
            QPainter p(&halo_);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(Qt::white, 26));
            p.drawEllipse(pose.centre, pose.haloRadius, pose.haloRadius);
        }
        // At a pixel ratio of 2 the radius is 56 pixels, which spreads the 26-point ring by up to
        // 42 points on each side.
        halo_ = tourfx::blurredCoverage(halo_, Qt::white, static_cast<int>(std::lround(28 * dpr)));
        // A tile of 20 points with a dot of radius 4 in its middle. At ratio 2 the blur reaches
        // 4.5 points further, 8.5 in all, so it fits within the 10 available.
        int g = static_cast<int>(std::ceil(20 * dpr));
        glow_ = QImage(g, g, QImage::Format_ARGB32_Premultiplied);
        glow_.setDevicePixelRatio(dpr);
        glow_.fill(Qt::transparent);
        {
            QPainter p(&glow_);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(10, 10), 4, 4);
        }
        glow_ = tourfx::blurredCoverage(glow_, Qt::white, static_cast<int>(std::lround(3 * dpr)));
    }

    painter->setOpacity(std::clamp(pose.haloOpacity, 0.0, 1.0));
    painter->drawImage(QPointF(0, 0), halo_);
    // Back to full, as the orbit lines carry their opacity in the pen's colour.
    painter->setOpacity(1);

    auto orbit = [&](double r) {
        painter->setPen(QPen(white(pose.orbitOpacity), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(pose.centre, r, r);
    };
    auto satellite = [&](QPointF at) {
        painter->setOpacity(std::clamp(pose.glowOpacity, 0.0, 1.0));
        // The glow's middle is at (10, 10) in its tile, so this offset centres it on the
        // satellite.
        painter->drawImage(at - QPointF(10, 10), glow_);
        painter->setOpacity(1);
        // The orbit's pen is still set and would otherwise outline the dot.
        painter->setPen(Qt::NoPen);
        painter->setBrush(white(pose.dotOpacity));
        painter->drawEllipse(at, 1.6, 1.6);
    };
    // Each orbit is drawn before its satellite, so the line runs beneath the dot.
    orbit(pose.innerRadius);
    satellite(pose.inner);
    orbit(pose.outerRadius);
    satellite(pose.outer);
}

// ---- CapsuleShadow

CapsuleShadow::CapsuleShadow(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
}

#define DIDID_SHADOW_SETTER(name, member)                                                                         \
    void CapsuleShadow::name(double v) {                                                                          \
        if (v == member) return;                                                                                  \
        member = v;                                                                                               \
        Q_EMIT shapeChanged();                                                                                    \
        update();                                                                                                 \
    }
// Each line generates one setter; all four share the shapeChanged signal, so a change to one
// re-evaluates bindings on the others too.
DIDID_SHADOW_SETTER(setSpread, spread_)
DIDID_SHADOW_SETTER(setBlur, blur_)
DIDID_SHADOW_SETTER(setOffsetY, offsetY_)
DIDID_SHADOW_SETTER(setStrength, strength_)
#undef DIDID_SHADOW_SETTER

void CapsuleShadow::paint(QPainter* painter) {
    const double w = width();
    const double h = height();
    // The item's box less the spread, moved down by the offset. An item of 248 × 92 with a spread
    // of 24 and an offset of 4 gives a capsule of 200 × 44 at (24, 28).
    QRectF capsule(spread_, spread_ + offsetY_, w - 2 * spread_, h - 2 * spread_);
    if (capsule.width() <= 0 || capsule.height() <= 0 || strength_ <= 0) return;
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // The hover spring moves the blur a little each frame; quarter points are close enough.
    double blur = std::round(std::max(0.0, blur_) * 4) / 4;
    // The key uses the rounded blur, so a move from 8.0 to 8.1 still reads 8 and keeps the
    // picture.
    QString key = QStringLiteral("%1x%2@%3/%4/%5").arg(w).arg(h).arg(dpr).arg(blur).arg(offsetY_);
    if (key != cacheKey_) {
        cacheKey_ = key;
        image_ = QImage(static_cast<int>(std::ceil(w * dpr)), static_cast<int>(std::ceil(h * dpr)),
                        QImage::Format_ARGB32_Premultiplied);
        image_.setDevicePixelRatio(dpr);
        image_.fill(Qt::transparent);
        {
            QPainter p(&image_);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            // Half the height as corner radius makes the ends half circles.
            double r = capsule.height() / 2;
            p.drawRoundedRect(capsule, r, r);
        }
        image_ = tourfx::blurredCoverage(image_, Qt::black, static_cast<int>(std::lround(blur * dpr)));
    }
    // Strength is applied as opacity while drawing, so fading the shadow needs no new blur.
    painter->setOpacity(std::clamp(strength_, 0.0, 1.0));
    painter->drawImage(QPointF(0, 0), image_);
}

// ---- GlassTile

GlassTile::GlassTile(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
}

void GlassTile::setRadius(double v) {
    if (v == radius_) return;
    radius_ = v;
    Q_EMIT radiusChanged();
    update();
}

void GlassTile::paint(QPainter* painter) {
    QRectF box(0, 0, width(), height());
    if (box.isEmpty()) return;
    painter->setRenderHint(QPainter::Antialiasing);
    // The radius is held to half the shorter side: 16 in a box 20 high becomes 10.
    double r = std::min({radius_, box.width() / 2, box.height() / 2});
    painter->setPen(Qt::NoPen);
    painter->setBrush(white(0.07));
    painter->drawRoundedRect(box, r, r);
    // The rim lies inside the edge.
    QLinearGradient rim(box.topLeft(), box.bottomRight());
    rim.setColorAt(0, white(0.32));
    rim.setColorAt(1, white(0.06));
    painter->setPen(QPen(QBrush(rim), 1));
    painter->setBrush(Qt::NoBrush);
    // A 1-point line is centred on its path, so moving the path in by half a point keeps the whole
    // stroke inside the box. The radius shrinks by the same half, 16 to 15.5, which keeps the rim
    // parallel to the edge, and stops at 0 for square corners.
    QRectF inner = box.adjusted(0.5, 0.5, -0.5, -0.5);
    painter->drawRoundedRect(inner, std::max(0.0, r - 0.5), std::max(0.0, r - 0.5));
}

} // namespace didid
