#pragma once

// Where an agent browser's one web view is shown: the host takes the page from wherever
// it is, lays it out at the browser's fixed 1280 by 800 and scales it to its own width.
// The page takes the mouse and keys only while the CEO is in control; until then the
// host takes them and does nothing. A host that goes
// away while it holds the page ends the CEO's control and parks the page; one that no
// longer holds it leaves both alone. The inspector's host leaves the page to a floating
// window of the same browser. Main thread only.

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace didid {

class FloatingBrowsers;

class WebViewHost : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QObject* session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(bool floating READ floating WRITE setFloating NOTIFY floatingChanged)
    Q_PROPERTY(bool holding READ holding NOTIFY holdingChanged)

public:
    static constexpr double pageWidth = 1280;
    static constexpr double pageHeight = 800;

    explicit WebViewHost(QQuickItem* parent = nullptr);
    ~WebViewHost() override;

    QObject* session() const { return session_; }
    void setSession(QObject* s);
    bool floating() const { return floating_; }
    void setFloating(bool v);
    // Whether the page is inside this host now.
    bool holding() const;
    // The item the page is placed in (scaled to the host).
    QQuickItem* stage() const { return stage_; }
    // Takes the page unless a floating window owns it.
    Q_INVOKABLE void sync();
    // Tests and headless tools: which registry of floating windows to heed.
    void setFloats(FloatingBrowsers* floats);

Q_SIGNALS:
    void sessionChanged();
    void floatingChanged();
    void holdingChanged();

protected:
    void classBegin() override;
    void componentComplete() override;
    void geometryChange(const QRectF& next, const QRectF& before) override;
    // While the page is watch-only, presses and scrolling over it end here, so they move
    // neither the page nor the window.
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private Q_SLOTS:
    void followControl();

private:
    QQuickItem* page() const;
    void release();

    QPointer<QObject> session_;
    bool floating_ = false;
    QQuickItem* stage_;
    QPointer<FloatingBrowsers> floats_;
    QMetaObject::Connection floatsChanged_;
};

} // namespace didid
