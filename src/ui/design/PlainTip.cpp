/*
 * Shows text tips through one tooltip object per QML engine, shared by the items that use it. The
 * attached object keeps its own text, delay and timeout and copies them to the tooltip in show,
 * which also moves it over the item. Whether a tip belongs to an item is read from the tooltip's
 * current parent, so updates and closing leave a tip shown elsewhere alone.
 */
#include "ui/design/PlainTip.h"

#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QVariant>

namespace didid {

namespace {

// Where an engine keeps its shared tooltip.
constexpr const char* sharedTipProperty = "_didid_plainToolTip";

// Drops a width or height set during an earlier use, so the shared tip can size itself to the new
// text. Properties the object lacks are skipped.
void resetSize(QObject* tip) {
    const QMetaObject* meta = tip->metaObject();
    for (const char* name : {"width", "height"}) {
        const int index = meta->indexOfProperty(name);
        if (index >= 0) meta->property(index).reset(tip);
    }
}

} // namespace

PlainTipAttached::PlainTipAttached(QObject* parent) : QObject(parent) {}

// With create false this just looks the tooltip up and may return null. Null also comes back when
// the parent belongs to no QML engine or the component fails to load.
QObject* PlainTipAttached::instance(bool create) const {
    QQmlEngine* engine = qmlEngine(parent());
    if (!engine) return nullptr;
    auto* tip = engine->property(sharedTipProperty).value<QObject*>();
    if (tip || !create) return tip;
    QQmlComponent component(engine);
    component.setData("import Didid\nPlainToolTip {}\n", QUrl());
    tip = component.create();
    if (!tip) {
        qWarning("PlainTip: %s", qPrintable(component.errorString()));
        return nullptr;
    }
    // The created object is the caller's to free; as a child of the engine it is deleted along
    // with it.
    tip->setParent(engine);
    engine->setProperty(sharedTipProperty, QVariant::fromValue(tip));
    return tip;
}

// Reads the QML property "parent", the item the tip is over. The QObject parent is the engine.
bool PlainTipAttached::shownHere(QObject* tip) const {
    return tip && tip->property("parent").value<QObject*>() == parent();
}

void PlainTipAttached::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    Q_EMIT textChanged();
    // instance cannot be null here, since isVisible has just found the tooltip.
    if (isVisible()) instance(false)->setProperty("text", text_);
}

// Stored for the next show; a tip already open keeps its delay. The timeout works the same way.
void PlainTipAttached::setDelay(int ms) {
    if (ms == delay_) return;
    delay_ = ms;
    Q_EMIT delayChanged();
}

void PlainTipAttached::setTimeout(int ms) {
    if (ms == timeout_) return;
    timeout_ = ms;
    Q_EMIT timeoutChanged();
}

bool PlainTipAttached::isVisible() const {
    QObject* tip = instance(false);
    return shownHere(tip) && tip->property("visible").toBool();
}

void PlainTipAttached::setVisible(bool visible) {
    if (visible)
        show(text_);
    else
        hide();
}

void PlainTipAttached::show(const QString& text, int ms) {
    auto* item = qobject_cast<QQuickItem*>(parent());
    QObject* tip = instance(true);
    if (!tip || !item) return;
    resetSize(tip);
    tip->setProperty("parent", QVariant::fromValue(item));
    tip->setProperty("delay", delay_);
    // A negative ms means the item's own timeout; zero or more replaces it for this showing.
    tip->setProperty("timeout", ms >= 0 ? ms : timeout_);
    tip->setProperty("text", text);
    // The tip's own closing (its timeout, Escape) tells this item too, as long as it is
    // shown here.
    if (!tipVisible_)
        tipVisible_ = connect(tip, SIGNAL(visibleChanged()), this, SLOT(tipVisibleChanged()));
    QMetaObject::invokeMethod(tip, "open");
}

void PlainTipAttached::tipVisibleChanged() {
    Q_EMIT visibleChanged();
    // Shown over another item since: this one no longer follows it.
    if (!shownHere(instance(false))) {
        // Clearing the handle lets the next show connect again. While it is set, show adds no
        // second connection, which would emit visibleChanged twice.
        disconnect(tipVisible_);
        tipVisible_ = {};
    }
}

// Does nothing when the tip has moved to another item, so a late hide cannot close that item's
// tip.
void PlainTipAttached::hide() {
    QObject* tip = instance(false);
    if (!shownHere(tip)) return;
    QMetaObject::invokeMethod(tip, "close");
}

} // namespace didid
