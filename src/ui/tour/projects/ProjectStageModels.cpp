/*
 * Carries the staged projects to QML as models and painted items. The carousel, slot and hint
 * models recompute from now() and keep the result, whereas FolderCardModel follows the project and
 * focus it is given and reads the project list on request. FolderCardSurface and
 * StatusGlyphShapeItem paint from the values set on them and ask for a repaint when one changes.
 * pointerPick only reports which index a press asks for; it does not switch the carousel itself.
 */
#include "ui/tour/projects/ProjectStageModels.h"

#include "core/record/Enum.h"
#include "ui/design/DesignTokens.h"
#include "ui/design/ThemeVariant.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace didid {

// Returns an invalid QVariant for no pick, so that index 0 stays a real answer. The index comes
// unwrapped: a long drag to the right from project 0 gives -1.
QVariant ProjectCarouselModel::pointerPick(QPointF pressed, QPointF released) const {
    const auto pick = ProjectCarousel::pointerPick(now(), pressed, released);
    return pick ? QVariant(*pick) : QVariant();
}

void ProjectCarouselModel::recompute() {
    shown_ = ProjectCarousel::shown(now());
    takesInput_ = ProjectCarousel::takesInput(now());
}

// The pose depends on the slot as well as on the clock, so a new slot needs an update of its own.
void CarouselSlotModel::setSlot(int slot) {
    if (slot == slot_) return;
    slot_ = slot;
    update();
}

void CarouselSlotModel::recompute() { pose_ = carouselSlot(now(), slot_); }

void SwipeHintModel::recompute() { pose_ = swipeHint(now()); }

void FolderCardModel::setProject(int project) {
    // Wrapped before the comparison, so 4 after 1 counts as no change and proj() gets an index
    // within the list.
    project = ProjectCarousel::wrap(project);
    if (project == project_) return;
    project_ = project;
    Q_EMIT projectChanged();
}

void FolderCardModel::setFocus(double focus) {
    if (focus == focus_) return;
    focus_ = focus;
    Q_EMIT focusChanged();
}

const ProjectCarousel::Proj& FolderCardModel::proj() const { return ProjectCarousel::projects()[project_]; }

QString FolderCardModel::name() const { return QString::fromStdString(proj().name); }
QString FolderCardModel::path() const { return QString::fromStdString(proj().path); }
double FolderCardModel::hue() const { return proj().hue; }

QVariantList FolderCardModel::work() const {
    QVariantList rows;
    for (const auto& item : proj().work) {
        // An id outside the cast gives null; the row is still listed, with hasAvatar false, an
        // empty name and hue 0.
        const auto* who = workAvatar(item.who);
        rows.push_back(QVariantMap{
            {"title", QString::fromStdString(item.title)},
            {"status", QString::fromUtf8(toString(item.status))},
            {"done", item.status == TaskStatus::done},
            {"hasAvatar", who != nullptr},
            {"who", who ? QString::fromStdString(who->name) : QString()},
            {"whoHue", who ? who->hue : 0.0},
        });
    }
    return rows;
}

QVariantList FolderCardModel::figures() const {
    const auto& counts = proj().counts;
    QVariantList out;
    // The labels are passed in the plural and made singular by count: Mobile's one chat gets the
    // label chat.
    for (auto [n, label] :
         {std::pair{counts.tasks, "open tasks"}, {counts.docs, "docs"}, {counts.chats, "chats"}})
        out.push_back(QVariantMap{{"number", QString::number(n)},
                                  {"label", QString::fromStdString(folderCountLabel(n, label))}});
    return out;
}

namespace {

QColor hsbColour(double hue, double s, double b, double alpha) {
    return toQColor(Rgba::of(RGB::hsv(hue, s, b), alpha));
}

// Stores the value and tells whether it differed. The setters signal and repaint only on true, so
// setting an equal value costs no paint.
template <class T> bool assignLook(T& field, T value) {
    if (field == value) return false;
    field = value;
    return true;
}

} // namespace

FolderCardSurface::FolderCardSurface(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void FolderCardSurface::setHue(double v) {
    if (!assignLook(hue_, v)) return;
    Q_EMIT lookChanged();
    update();
}
void FolderCardSurface::setGlow(double v) {
    if (!assignLook(glow_, v)) return;
    Q_EMIT lookChanged();
    update();
}
void FolderCardSurface::setRimTop(double v) {
    if (!assignLook(rimTop_, v)) return;
    Q_EMIT lookChanged();
    update();
}

void FolderCardSurface::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, width(), height());
    constexpr double radius = 20;
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);

    QLinearGradient slab(box.topLeft(), box.bottomLeft());
    slab.setColorAt(0, toQColor(Rgba::grey(0.14)));
    slab.setColorAt(1, toQColor(Rgba::grey(0.085)));
    painter->fillPath(shape, slab);

    // The glow fades to its own colour at no opacity, so its edge does not darken the slab.
    const QColor glow = hsbColour(hue_, 0.5, 0.95, glow_);
    QColor glowEnd = glow;
    glowEnd.setAlphaF(0);
    // The centre scales with the box while the radius stays 280: on a box of 340 by 214 the centre
    // is at (34, 10.7).
    QRadialGradient halo(QPointF(box.width() * 0.1, box.height() * 0.05), 280);
    halo.setColorAt(0, glow);
    halo.setColorAt(1, glowEnd);
    painter->fillPath(shape, halo);

    // A one-point rim inside the edge.
    const QRectF rim = box.adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient rimFade(box.topLeft(), box.bottomLeft());
    rimFade.setColorAt(0, toQColor(Rgba::white(rimTop_)));
    rimFade.setColorAt(1, toQColor(Rgba::white(0.05)));
    painter->setPen(QPen(QBrush(rimFade), 1));
    painter->setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the half-point inset keeps the whole stroke inside the box,
    // and the radius shrinks by the same half point to keep the corners parallel to the card's.
    painter->drawRoundedRect(rim, radius - 0.5, radius - 0.5);
}

StatusGlyphShapeItem::StatusGlyphShapeItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(13, 13);
}

void StatusGlyphShapeItem::setStatus(const QString& status) {
    if (status == status_) return;
    status_ = status;
    // Text that names no status falls back to the default shape, the dashed ring.
    const auto s = fromString<TaskStatus>(status.toStdString());
    shape_ = s ? statusGlyphShape(*s) : StatusGlyphShape{};
    colour_ = toQColor(s ? tokens::statusColor(*s) : tokens::grey);
    Q_EMIT statusChanged();
    update();
}

void StatusGlyphShapeItem::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    constexpr double line = 1.5;
    // Inset by half the line, so the outer edge of the stroke meets the box instead of being cut
    // off at the item's border.
    const QRectF ring = box.adjusted(line / 2, line / 2, -line / 2, -line / 2);
    switch (shape_.kind) {
    case StatusGlyphShape::disc:
        painter->setPen(Qt::NoPen);
        painter->setBrush(colour_);
        painter->drawEllipse(box);
        return;
    case StatusGlyphShape::ring: {
        painter->setPen(QPen(colour_, line));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(ring);
        // Clockwise from twelve o'clock, closed by the chord between the arc's ends.
        painter->setPen(Qt::NoPen);
        painter->setBrush(colour_);
        // Qt counts angles in sixteenths of a degree from three o'clock, positive
        // counter-clockwise. So 90 * 16 is the top, and a fill of 0.75 sweeps -4320, three
        // quarters of a turn clockwise. The inset of 3 leaves a gap of 1.5 between the ring's
        // inner edge and the filled part.
        painter->drawChord(box.adjusted(3, 3, -3, -3), 90 * 16, -qRound(shape_.fill * 360 * 16));
        return;
    }
    case StatusGlyphShape::dashed: {
        QPen pen(toQColor(Rgba::white(0.35)), line, Qt::CustomDashLine, Qt::FlatCap);
        // Dash lengths are measured in pen widths: 2 / 1.5 at a width of 1.5 gives dashes and gaps
        // of 2 points. The flat caps matter here, since square or round ones would lengthen each
        // dash.
        pen.setDashPattern({2 / line, 2 / line});
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(ring);
        return;
    }
    }
}

} // namespace didid
