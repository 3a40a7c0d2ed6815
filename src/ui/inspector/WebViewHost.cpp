/*
 * Shows a browser session's single page item by asking the session to attach it to an inner stage,
 * which is scaled to the host's width. `sync` decides whether to take the page; it runs after a
 * change of session, floating flag or open windows, and does nothing until the component is
 * complete. Holding is not stored but read from the page's parent item, so it stays right when
 * another host takes the page.
 */
#include "ui/inspector/WebViewHost.h"

#include "ui/app/AppModel.h"
#include "ui/app/Navigation.h"
#include "ui/app/PageContext.h"
#include "ui/model/FloatingBrowsers.h"

#include <QMouseEvent>
#include <QWheelEvent>

namespace didid {

WebViewHost::WebViewHost(QQuickItem* parent) : QQuickItem(parent), stage_(new QQuickItem(this)) {
    stage_->setSize(QSizeF(pageWidth, pageHeight));
    // Scaling around the default centre would move the page away from the host's top left corner.
    stage_->setTransformOrigin(QQuickItem::TopLeft);
    stage_->setEnabled(false);
    // The scale follows the width alone, so a host that is too low for the scaled page cuts off
    // its bottom.
    setClip(true);
    setAcceptedMouseButtons(Qt::AllButtons);
}

// Runs before QML assigns the properties, so the registry is known by the time the first `sync`
// takes effect.
void WebViewHost::classBegin() {
    QQuickItem::classBegin();
    // The floating windows of the application of the engine that made this host.
    if (auto* model = page_context::of(this)) setFloats(&model->navigation().floating());
}

// The stage still exists at this point, so `holding` can compare against it and the page can be
// parked before the host is gone.
WebViewHost::~WebViewHost() { release(); }

void WebViewHost::setFloats(FloatingBrowsers* floats) {
    if (floatsChanged_) disconnect(floatsChanged_);
    floats_ = floats;
    if (floats) floatsChanged_ = connect(floats, &FloatingBrowsers::openChanged, this, &WebViewHost::sync);
    sync();
}

void WebViewHost::setSession(QObject* s) {
    if (s == session_) return;
    if (session_) disconnect(session_, nullptr, this, nullptr);
    // Must come before `session_` changes, because it ends control and parks the page through the
    // old session.
    release();
    session_ = s;
    if (s && s->metaObject()->indexOfSignal("userInControlChanged()") >= 0)
        connect(s, SIGNAL(userInControlChanged()), this, SLOT(followControl()));
    followControl();
    Q_EMIT sessionChanged();
    sync();
}

void WebViewHost::setFloating(bool v) {
    if (v == floating_) return;
    floating_ = v;
    Q_EMIT floatingChanged();
    sync();
}

QQuickItem* WebViewHost::page() const {
    return session_ ? qobject_cast<QQuickItem*>(session_->property("webView").value<QObject*>()) : nullptr;
}

bool WebViewHost::holding() const {
    auto* p = page();
    return p && p->parentItem() == stage_;
}

void WebViewHost::componentComplete() {
    QQuickItem::componentComplete();
    sync();
}

void WebViewHost::sync() {
    if (!session_ || !isComponentComplete()) return;
    bool before = holding();
    auto id = session_->property("employeeId").toString().toStdString();
    // Only a host that is not floating gives way, and only to an open window for the same
    // employee.
    bool yields = !floating_ && floats_ && floats_->isOpen(id);
    if (!yields && !before) QMetaObject::invokeMethod(session_, "attach", Q_ARG(QQuickItem*, stage_));
    // Compared with the state before the call, so the signal is sent only if `attach` really moved
    // the page.
    if (holding() != before) Q_EMIT holdingChanged();
}

void WebViewHost::followControl() {
    // Watch-only until the CEO takes control: the page gets no mouse or keys.
    stage_->setEnabled(session_ && session_->property("userInControl").toBool());
}

void WebViewHost::release() {
    // If another host has taken the page, its parent is no longer this stage, and the other host's
    // control must be left alone.
    if (!session_ || !holding()) return;
    session_->setProperty("userInControl", false);
    QMetaObject::invokeMethod(session_, "park");
}

void WebViewHost::mousePressEvent(QMouseEvent* event) { event->accept(); }

void WebViewHost::wheelEvent(QWheelEvent* event) { event->accept(); }

void WebViewHost::geometryChange(const QRectF& next, const QRectF& before) {
    QQuickItem::geometryChange(next, before);
    // A width of 640 gives 640 / 1280 = 0.5, so the page appears 640 by 400. A width of zero, as
    // before layout, keeps the scale at 1.
    stage_->setScale(next.width() > 0 ? next.width() / pageWidth : 1);
}

} // namespace didid
